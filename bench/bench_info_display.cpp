// The game's information display (the control every layout's "InformationDisplay" gets) of 1,000 or
// 10,000 items in a vertical grid, scrolled 1,000 px a frame, as a
// fast fling through a long list does: every frame shows cells never shown before, so each frame
// builds the displays of the visible items (a framed box, a number rendered into a text texture) and
// draws them. Displays far from the view are given back, so when the fling wraps from the list's end
// to its top the cells there are new again. Timed is the GUI's work for the frame (the control's
// refresh and the layout's batch); the cost should follow what is visible, not how long the list is.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <fstream>
#include <iterator>
#include <string>

#include "Game/CSingletonRepository.h"
#include "GuiControls/CInformationDisplay.h"
#include "gui/CCustomControlBase.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiModule.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/GutModule.h"
#include "qot/modules/Services.h"
#include "support/HeadlessGraphics.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using TD = game::CInformationDisplay;

u32 gNow = 1000;
u32 Now() { return gNow; }
bool gReady = false;

struct TList : gui::IInformationProvider {
  s32 count = 0, current = 0;
  s32 GetCount() override { return count; }
  void SetCurrentItem(s32 index) override { current = index; }
  float GetValue(const NS&) override { return float(current); }
};

void SetUp() {
  qoz::test::StartHeadlessGraphics();
  gut::GetModule();
  gui::GetModule();
  const std::string folder = bench::MakeScratchFolder("info_display");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(folder.c_str()));
  if (qot::LoadModules("res anm gal gfx") != 0 || qot::LoadModules("gut") != 0 || qot::LoadModules("gui") != 0) return;
  std::ifstream font(QOZ_DATA_DIR "/fonts/qva20.font", std::ios::binary);
  std::ofstream(folder + "qva20.font", std::ios::binary) << std::string(std::istreambuf_iterator<char>(font), {});
  std::ofstream(folder + "list.ui")
      << "{ .layout [ { .type InformationDisplay .name list .width 480 .height 320 .provider list\n"
         "  .mode verticalgrid .itemheight 40 .autoresetscroll false\n"
         "  .template { .boxes [ { .x 2 .y 2 .width 476 .height 36 .mode raised .color [ 40 60 160 255 ] } ]\n"
         "              .stats [ { .stat n .x 12 .y 28 .color [ 255 255 0 255 ] } ] } } ] }\n";
  gReady = gui::CGuiSystem::Get() != nullptr;
  if (gReady) guiAPI(gui::CGuiSystem::Get()).RegisterControlType(NS("InformationDisplay"), &TD::Create, true);
}
const bench::TSetUp kSetUp(&SetUp);

void BM_InformationDisplayScroll(benchmark::State& state) {
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  if (!gReady || !system || !system->GetFontManager()->SetFont(0, resFileId("qva20.font"))) {
    state.SkipWithError("the GUI did not start");
    return;
  }
  system->SetClock(&Now);
  TList list;
  list.count = s32(state.range(0));
  list.MarkChanged();
  gui::IInformationProvider::Register(NS("list"), &list);
  gui::CLayout* layout = system->LoadLayout(NS("bench"), resFileId("list.ui"));
  auto* host = layout ? dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("list"))) : nullptr;
  auto* info = host ? dynamic_cast<TD*>(host->GetCustom()) : nullptr;
  if (!info) {
    state.SkipWithError("the layout did not load");
    return;
  }
  system->Update();
  system->Render();
  const float extent = 40.0f * float(list.count) - 320.0f;
  float position = 0.0f;
  const u32 builds = info->GetBuildCount();
  for (auto _ : state) {
    position += 1000.0f;
    if (position > extent) position = 0.0f;
    host->SetFloatProperty(gui::CCustomControlBase::kPropertyOffset + TD::PROP_OFFSET, -position, true);
    gNow += gui::CGuiSystem::kStepMs;
    system->Update();
    system->Render();
  }
  state.counters["builds_per_frame"] =
      benchmark::Counter(double(info->GetBuildCount() - builds) / double(state.iterations()));
  state.counters["displays_held"] = double(info->GetBuiltCount());
  system->Reset();
  // The pictures cache holds textures: it goes while the device is there.
  game::CSingletonRepository::GetInstance().DestroyAll();
  gui::IInformationProvider::Unregister(&list);
  system->GetFontManager()->Clear();
}
BENCHMARK(BM_InformationDisplayScroll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
