// The graphics synthetic test's 90 x 90 layer drawn on the headless device (llvmpipe): one draw call
// for the layer against one queued per quad (8,100 queued; the batcher joins their contiguous index
// ranges, so the device still sees one call, and the difference is the queueing). Timed is the frame: queueing, the batcher's flush,
// the GL calls and the software rasteriser's work, read back at the end so that it is all done. The
// performance screen's per-frame cost is measured beside it: its drawing (the page's texts and boxes
// given to the debug drawer) and its step, with the once-a-second sample among them; the debug
// drawer's own rendering of the texts is not counted.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gut/CEngine.h"
#include "gut/CGalSyntheticTestModule.h"
#include "gut/CGeneralPerformanceModule.h"
#include "gut/GutModule.h"
#include "qot/modules/Services.h"
#include "support/HeadlessGraphics.h"

namespace {
using namespace qoz;

CEngine* gEngine = nullptr;

void SetUp() {
  qoz::test::StartHeadlessGraphics();
  gut::GetModule();
  if (qot::LoadModules("res anm gal gfx gut") != 0) return;
  static CEngine engine;
  if (engine.Configure(qot::GetResManager(), resLock(), true)) gEngine = &engine;
}
const bench::TSetUp kSetUp(&SetUp);

gal::CRenderTarget* Target() {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetMainTarget() : nullptr;
}

void BM_SyntheticLayer(benchmark::State& state) {
  gal::CRenderTarget* target = Target();
  if (!gEngine || !target) {
    state.SkipWithError("the headless device did not start");
    return;
  }
  CGalSyntheticTestModule module(nullptr);
  module.SetSingleDraw(state.range(0) == 1);
  state.SetLabel(module.GetSingleDraw() ? "one call per layer" : "one call per quad");
  if (module.Init() != 1 || module.GetPass() < 0) {
    state.SkipWithError("the module did not start");
    return;
  }
  u8 pixel[4];
  gal::CRenderTarget::TReadBack readBack;
  readBack.width = readBack.height = 1;
  readBack.buffer = pixel;
  for (auto _ : state) {
    target->BeginFrame(16);
    target->Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
    module.Draw(*target);
    // Reading a pixel waits for the device to finish the frame.
    target->ReadPixels(readBack);
    target->EndFrame(nullptr);
  }
  state.counters["draw_calls"] = double(gal::Stats().mFrame.mDraws);
  state.counters["triangles"] = double(gal::Stats().mFrame.mPrimitives);
  module.End();
}
BENCHMARK(BM_SyntheticLayer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One frame of the performance screen in a page (1 compact, 2 frame rate, 3 resources): its step of
// 16 ms and its drawing.
void BM_PerformanceScreenFrame(benchmark::State& state) {
  if (!gEngine) {
    state.SkipWithError("the engine did not start");
    return;
  }
  CGeneralPerformanceModule screen;
  screen.SetDisplayMode(s32(state.range(0)));
  const gfxDebugDrawer& drawer = gEngine->GetDebugDrawer();
  for (auto _ : state) {
    screen.Update(16);
    screen.Draw(16, drawer);
    drawer.Clear();
  }
  state.counters["samples"] = double(screen.GetSampleCount());
}
BENCHMARK(BM_PerformanceScreenFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
