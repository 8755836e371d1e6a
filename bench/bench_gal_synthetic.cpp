// The graphics synthetic test's 90 x 90 layer on the headless device (llvmpipe): one draw call for
// the layer against one queued per quad (8,100). The geometry batcher joins the quads' contiguous
// index ranges, so the device gets one call in both modes: what the modes differ in is the engine's
// work of queueing, sorting and walking the draws, and the driver then draws the same 16,200
// triangles either way.
// - BM_SyntheticSubmit: the CPU cost of submitting the layer as a game frame meets it, with the
//   device's draw calls switched off in the batcher (queueing, the sort, the state binds, the joined
//   index buffer and its upload): what one call per quad costs against one call per layer.
// - BM_SyntheticFrame: the whole frame with the device drawing, read back so that the software
//   rasteriser has finished it: the submission plus llvmpipe's vertex work and fill of the 1024 x 768
//   viewport (the difference of the two is the device's, the same in both modes).
// The performance screen's per-frame cost is measured beside it: its drawing (the page's texts and
// boxes given to the debug drawer) and its step, with the once-a-second sample among them; the
// debug drawer's own rendering of the texts is not counted.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchMain.h"

#include "gal/CGeometryBatcher.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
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

// The module drawing its layer into the main target, one frame per iteration. With `device` off the
// batcher walks and counts everything but issues no draw, and only the module's pass is timed (begin,
// the layer's queueing, the flush) on an idle device; with it on, the whole frame to the read-back.
void SyntheticFrames(benchmark::State& state, bool device) {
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
  gal::CGeometryBatcher& batcher = target->GetBatcher();
  batcher.SetDrawingEnabled(device);
  u8 pixel[4];
  gal::CRenderTarget::TReadBack readBack;
  readBack.width = readBack.height = 1;
  readBack.buffer = pixel;
  using TClock = std::chrono::steady_clock;
  for (auto _ : state) {
    const TClock::time_point frame = TClock::now();
    target->BeginFrame(16);
    target->Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
    // Reading a pixel waits for the device: the software rasteriser runs the clear now rather than
    // inside the timed pass (the first GL call that needs its buffers would wait for it there).
    if (!device) target->ReadPixels(readBack);
    const TClock::time_point pass = TClock::now();
    module.Draw(*target);
    const TClock::time_point drawn = TClock::now();
    // ... and here for the frame to be finished, so that no frame's work is left to the next one.
    target->ReadPixels(readBack);
    target->EndFrame(nullptr);
    const TClock::time_point end = TClock::now();
    state.SetIterationTime(std::chrono::duration<double>(device ? end - frame : drawn - pass).count());
  }
  batcher.SetDrawingEnabled(true);
  const gal::TStats& stats = gal::Stats();
  state.counters["queued"] = double(stats.mFrame.mQueuedItems);
  state.counters["draw_calls"] = double(stats.mFrame.mDraws);
  state.counters["triangles"] = double(stats.mFrame.mPrimitives);
  module.End();
}

void BM_SyntheticSubmit(benchmark::State& state) { SyntheticFrames(state, false); }
BENCHMARK(BM_SyntheticSubmit)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SyntheticFrame(benchmark::State& state) { SyntheticFrames(state, true); }
BENCHMARK(BM_SyntheticFrame)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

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
