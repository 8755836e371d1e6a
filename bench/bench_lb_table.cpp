// The leaderboard table control ("LBTable") of 1,000 rows (three columns, the player's row pinned)
// while the player swipes it: each frame moves the finger 7 units across and redraws. Timed is the
// GUI's work for the frame (the control's update and draw, the layout's batch); the rows' texts
// were rendered when the table was built, and a frame should cost what is in sight, not the
// table's length.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <fstream>
#include <iterator>
#include <string>

#include "Social/controllers/CLBControl.h"
#include "gui/CCustomControlBase.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiModule.h"
#include "gut/GutModule.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "support/HeadlessGraphics.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using social::controllers::CLBControl;

u32 gNow = 1000;
u32 Now() { return gNow; }
bool gReady = false;

void SetUp() {
  qoz::test::StartHeadlessGraphics();
  gut::GetModule();
  gui::GetModule();
  const std::string folder = bench::MakeScratchFolder("lb_table");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(folder.c_str()));
  if (qot::LoadModules("res anm gal gfx") != 0 || qot::LoadModules("gut") != 0 || qot::LoadModules("gui") != 0) return;
  std::ifstream font(QOZ_DATA_DIR "/fonts/qva20.font", std::ios::binary);
  std::ofstream(folder + "qva20.font", std::ios::binary) << std::string(std::istreambuf_iterator<char>(font), {});
  std::ofstream(folder + "lb.ui") << "{ .layout [ { .type LBTable .name lb .width 480 .height 320 .Header_Font 0\n"
                                     "  .Columns [ Ranking Nick Score ] } ] }\n";
  gReady = gui::CGuiSystem::Get() != nullptr;
  if (gReady) guiAPI(gui::CGuiSystem::Get()).RegisterControlType(NS("LBTable"), &CLBControl::Create, true);
}
const bench::TSetUp kSetUp(&SetUp);

void BM_LBTableSwipe(benchmark::State& state) {
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  if (!gReady || !system || !system->GetFontManager()->SetFont(0, resFileId("qva20.font"))) {
    state.SkipWithError("the GUI did not start");
    return;
  }
  system->SetClock(&Now);
  gui::CLayout* layout = system->LoadLayout(NS("bench"), resFileId("lb.ui"));
  auto* host = layout ? dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("lb"))) : nullptr;
  auto* control = host ? dynamic_cast<CLBControl*>(host->GetCustom()) : nullptr;
  if (!control) {
    state.SkipWithError("the layout did not load");
    return;
  }
  const u32 rows = u32(state.range(0));
  res::CRes definitions;
  u32 count = 0;
  {
    std::string text = "{ .t [ { .MaxUsers 1000 } { .MaxUsers 1000 } ] }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::ParseTextToRes(&in, definitions);
  }
  control->mProvider.Load(resLock(&definitions).DictFind("t"), count);
  for (u32 t = 0; t < count; ++t) {
    auto* table = control->mProvider.EditTable(t);
    for (u32 r = 0; r < rows; ++r) {
      table->mScores.push_back(u64(1000000 - r) * 4000);
      table->mNames.push_back(("Brawler number " + std::to_string(r + 1)).c_str());
      table->mRanks.push_back(r + 1);
    }
    table->mUserRow = rows / 2;
    table->mState = social::providers::CLBProvider::kFilled;
  }
  control->BuildTables();
  system->Update();
  system->Render();
  s32 x = 240;
  control->OnTouchDown(x, 100, nullptr);
  s32 direction = -7;
  for (auto _ : state) {
    x += direction;
    if (x < 40 || x > 440) direction = -direction;
    control->OnTouchMove(x, 100, nullptr);
    gNow += gui::CGuiSystem::kStepMs;
    system->Update();
    system->Render();
  }
  state.counters["rows_drawn"] = double(control->mDrawnRows);
  control->OnTouchUp(x, 100, nullptr);
  system->Reset();
  system->GetFontManager()->Clear();
}
BENCHMARK(BM_LBTableSwipe)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
