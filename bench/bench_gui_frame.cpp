// A GUI frame of a layout of 500 game controls that all change every step, as a busy menu or HUD page
// does: one fixed step (each control's tick invalidates it) and one refresh, in which every control
// redraws its panel, its gradient band and its icon (1,500 quads) and the layout rebuilds its one
// sprite batch. Timed is the GUI's work; the device's drawing is not (llvmpipe would time the software
// rasteriser). The draw calls the batch issues for the frame are counted once, outside the loop: the
// batch breaks its draw into runs of one texture, so controls that interleave the white texel, a
// gradient and an icon cost a call per quad, and controls drawing from one texture (or one atlas) one
// call for the whole layout.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <fstream>
#include <string>

#include "gal/CRenderAPI.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CCustomControlBase.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiModule.h"
#include "gui/widgets/CLabelMenu.h"
#include "gut/GutModule.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "support/HeadlessGraphics.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;

constexpr u32 kControls = 500;
u32 gNow = 1000;
u32 Now() { return gNow; }
galTexture gIcon;
galTexture Icon(const resFileId&) { return gIcon; }
bool gReady = false;
bool gOneTexture = false;
std::string gFolder;  // the file system's base

class Tile : public gui::CCustomControlBase {
 public:
  void Tick() override { Invalidate(); }
  void Draw(const guiCanvas& canvas) override {
    const GVec2<float> size = GetSize();
    if (gOneTexture) {
      // Panel, band and frame all from the one white texel: the batch draws them in one run.
      canvas.DrawRect(0, 0, size.x, size.y, GColor<float>(0.2f, 0.3f, 0.8f, 1.0f));
      canvas.DrawRect(0, 0, size.x, size.y * 0.5f, GColor<float>(1, 1, 1, 0.5f));
      canvas.DrawRect(2, 2, size.x - 4, size.y - 4, GColor<float>(1, 1, 1, 1));
      return;
    }
    canvas.DrawRect(0, 0, size.x, size.y, GColor<float>(0.2f, 0.3f, 0.8f, 1.0f));
    canvas.DrawGradientRect(0, 0, size.x, size.y * 0.5f, 3, GColor<float>(1, 1, 1, 0.5f));
    canvas.DrawSpriteRect(2, 2, GetSprite(resFileId("img/icon.png")), size.x - 4, size.y - 4,
                          GColor<float>(1, 1, 1, 1), 0.0f);
  }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<Tile>(0); }
};

void SetUp() {
  qoz::test::StartHeadlessGraphics();
  gut::GetModule();
  gui::GetModule();
  const std::string folder = gFolder = bench::MakeScratchFolder("gui_frame");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(folder.c_str()));
  if (qot::LoadModules("res anm gal gfx") != 0 || qot::LoadModules("gut") != 0 || qot::LoadModules("gui") != 0) return;
  std::ofstream out(folder + "tiles.ui");
  out << "{ .layout [\n";
  for (u32 i = 0; i < kControls; ++i)
    out << "  { .type tile .name t" << i << " .x " << (i % 25) * 19 << " .y " << (i / 25) * 16
        << " .width 18 .height 15 }\n";
  out << "] }\n";
  gReady = gui::CGuiSystem::Get() != nullptr;
}
const bench::TSetUp kSetUp(&SetUp);

void BM_GuiFrame500(benchmark::State& state) {
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  if (!gReady || !system) {
    state.SkipWithError("the GUI did not start");
    return;
  }
  gOneTexture = state.range(0) == 1;
  state.SetLabel(gOneTexture ? "one texture" : "three textures per control");
  system->SetClock(&Now);
  gal::CTexture::TRef texture = gal::CTexture::Create(NS("icon"), gal::TResourceLoader(), dtl::any(), false);
  gIcon.InitCreated(texture.get());
  const u8 texels[16 * 4] = {255};
  const gal::gles20::TMipEntry entry{texels, texels + sizeof texels};
  gIcon.Upload2D(GVec2<u32>(4, 4), 2, &entry, false);
  system->GetAssetManager()->SetLoader(&Icon);
  system->RegisterControlType(NS("tile"), &Tile::Make, true);
  gui::CLayout* layout = system->LoadLayout(NS("bench"), resFileId("tiles.ui"));
  if (!layout || layout->GetControlCount() != kControls) {
    state.SkipWithError("the layout did not load");
    return;
  }
  system->Update();
  system->Render();
  for (auto _ : state) {
    gNow += gui::CGuiSystem::kStepMs;
    system->Update();
    system->Render();
  }
  const gfxGuiSpriteBatch batch = layout->GetCanvas()->GetBatch();
  const u32 quads = batch ? batch.Get()->GetDrawCount() : 0;
  // The draw calls of one frame: the batch drawn once into the main target.
  u32 calls = 0;
  gal::CRenderAPI* api = qot::GetRenderAPI();
  if (batch && api && api->GetMainTarget() && api->GetMainTarget()->BeginFrame(0)) {
    batch.Get()->Render(*api->GetMainTarget());
    calls = batch.Get()->GetPrimitiveCount();
    api->GetMainTarget()->EndFrame(nullptr);
  }
  state.counters["quads"] = double(quads);
  // What the layout put on its 2D layer: its sprite batches.
  state.counters["batches"] = double(layout->GetCanvas()->GetLayer().GetObjectCount());
  state.counters["draw_calls"] = double(calls);
  system->Reset();
  system->GetAssetManager()->SetLoader(nullptr);
  gIcon = galTexture();
}
BENCHMARK(BM_GuiFrame500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A label menu redrawn whole, its options many: the items' placing walks them once a redraw, so the
// time per item (items/s) stays put from 256 options to the 1,024 a menu builds at most. No font is
// set, so what is timed is the menu's own walk, not the texts' quads.
void BM_LabelMenuRedraw(benchmark::State& state) {
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  if (!gReady || !system) {
    state.SkipWithError("the GUI did not start");
    return;
  }
  const u32 options = u32(state.range(0));
  {
    std::ofstream out(gFolder + "menu.ui");
    out << "{ .layout [ { .type labelmenu .name m .width 200 .height 400 .options [";
    for (u32 i = 0; i < options; ++i) out << " o" << i;
    out << " ] } ] }\n";
  }
  gui::CLayout* layout = system->LoadLayout(NS("menu"), resFileId("menu.ui"));
  gui::CControl* menu = layout ? layout->FindControl(NS("m")) : nullptr;
  if (!menu) {
    state.SkipWithError("the menu did not load");
    return;
  }
  system->Render();
  for (auto _ : state) {
    menu->Invalidate();
    system->Render();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * options);
  system->Reset();
}
BENCHMARK(BM_LabelMenuRedraw)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
