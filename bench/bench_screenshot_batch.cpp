// The screenshot batch's shot: a 512 x 512 frame drawn off screen on the headless device (llvmpipe),
// read back, the crop (448 x 480 from (32, 16)) copied out as 24-bit pixels and written as a TGA file
// named after the combination's digest, as TScreenshotData::TakeScreenshot does for each combination.
// The application and its engine are made outside the timed part; the frame holds the engine's own
// layers over its clear colour (the screenshot room's few objects add little next to the pixels the
// software rasteriser fills and the read-back moves). Target: at least 4 shots a second.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Modules/Shop/TScreenshotData.h"
#include "Data/CGameParams.h"
#include "Game/CSingletonRepository.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/IModule.h"
#include "res/CRes.h"
#include "qot/streams/CMemInputStream.h"
#include "res/ResFile.h"
#include "sal/platform.h"
#include "support/HeadlessGraphics.h"

namespace {
using namespace qoz;

std::string gFolder;
std::string gCfg;
CGameApp* gApp = nullptr;
res::CRes gParams;
bool gReady = false;

void SetUp() {
  qoz::test::StartHeadlessGraphics();
  gut::GetModule();
  gFolder = bench::MakeScratchFolder("screenshot_batch");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(gFolder.c_str()));
  if (qot::LoadModules("res anm gal gfx gut") != 0) return (void)std::fprintf(stderr, "modules did not load\n");
  gCfg = gFolder + "shots.cfg";
  std::ofstream(gCfg) << "{ .Engine { .Display { .Width 512 .Height 512 } .ClearColor [0.8 0.85 0.8 1.0] } }";
  static const char* args[] = {"bench_screenshot_batch", "-cfg", nullptr};
  args[2] = gCfg.c_str();
  sal::SetCommandLine(3, args);
  gApp = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), true);
  if (!gApp || !gApp->Init()) return (void)std::fprintf(stderr, "the application did not start\n");
  const std::string text =
      "{ .unlock_price_mods { } .screenshot_params { .resolution [ 512 512 ] .crop_origin [ 32 16 ] .crop_size [ 448 480 ] } }";
  game::CGameParams* params = game::CGameParams::Get();
  params->CreateData();
  qot::CMemInputStream in(text.data(), u32(text.size()));
  if (!res::ParseTextToRes(&in, gParams)) return (void)std::fprintf(stderr, "the parameters did not read\n");
  params->Load(resLock(&gParams));
  gReady = params->GetScreenshotParams().mResolution[0] == 512;
  if (!gReady) std::fprintf(stderr, "no screenshot parameters\n");
}
const bench::TSetUp kSetUp(&SetUp);

void BM_ScreenshotShot512(benchmark::State& state) {
  if (!gReady) {
    state.SkipWithError("no headless graphics or application");
    return;
  }
  game::TScreenshotData data;
  const std::string folder = gFolder + "Large";
  u32 written = 0;
  for (auto _ : state) written += u32(data.TakeScreenshot(folder.c_str()));
  if (written != state.iterations()) state.SkipWithError("a shot was not written");
  state.counters["shots_per_second"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenshotShot512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
