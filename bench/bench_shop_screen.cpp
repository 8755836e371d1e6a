// The shop screen opening on a category: the slot's items listed into the shop provider as the shop
// module lists them (the catalogue's slot listing in shop order, each item added, the worn one
// selected) and the first frame of the shop's list (data/ui/shop.ui's rows: a raised box, the
// picture, name, level, price and the owned, worn, tried-on and rental marks), laid out, refreshed
// and drawn by the GUI. Two catalogues: the sample's (data/qzb/entities_table.txt)
// and one of 2,000 weapons. The layout is loaded and released in each iteration, as a state entered
// loads its layouts. Not included: the live events' claimable-prize queries (no event runs here) and
// the dressing room's 3D scene beside the list.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <fstream>
#include <iterator>
#include <string>

#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"
#include "GuiControls/CInformationDisplay.h"
#include "Shop/CShopInventory.h"
#include "Shop/CShopProvider.h"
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
using namespace qoz::game;
using NS = qot::HashStringNS;

u32 gNow = 1000;
u32 Now() { return gNow; }
bool gReady = false;

// The rows of data/ui/shop.ui's list, without the coin pictures (packed files the bench has not).
const char* const kLayout =
    "{ .reference_width 480 .reference_height 320 .layout [\n"
    "  { .type InformationDisplay .name items .x 8 .y 46 .width 352 .height 185 .provider ShopProvider\n"
    "    .mode verticalgrid .itemheight 37 .selectionmode highlight .focused true .selectedoption 0\n"
    "    .templates [\n"
    "      { .boxes [ { .x 2 .y 2 .width 348 .height 33 .mode raised .color [ 52 64 112 255 ] .border 0 } ]\n"
    "        .stats [ { .stat icon .mode image .x 20 .y 18 .width 26 .height 26 }\n"
    "                 { .stat name .mode text .translate false .x 40 .y 16 .color [ 255 255 255 255 ] }\n"
    "                 { .stat level .mode text .translate false .x 40 .y 29 .color [ 170 176 200 255 ] } ] }\n"
    "      { .if { .owned 0 .real_money 0 }\n"
    "        .stats [ { .stat price .mode number .x 262 .y 22 .font 2 .color [ 255 255 255 255 ] } ] }\n"
    "      { .if { .owned 0 .real_money 1 }\n"
    "        .stats [ { .stat price .mode text .translate false .x 262 .y 22 .font 2 .color [ 255 255 255 255 ] } ] }\n"
    "      { .if { .owned 1 } .stats [ { .stat owned .mode text .x 262 .y 16 .color [ 120 220 140 255 ] } ] }\n"
    "      { .if { .equipped 1 }\n"
    "        .boxes [ { .x 2 .y 2 .width 348 .height 33 .color [ 0 0 0 0 ] .bordercolor [ 255 200 0 255 ] .border 2 .layer 1 } ]\n"
    "        .stats [ { .stat equipped .mode text .x 262 .y 29 .color [ 255 200 0 255 ] .layer 2 } ] }\n"
    "      { .if { .previewed 1 } .stats [ { .stat previewed .mode text .x 176 .y 29 .color [ 80 200 255 255 ] } ] }\n"
    "      { .if { .rented 1 }\n"
    "        .stats [ { .stat rental_time_left .mode text .translate false .x 176 .y 16 .color [ 80 200 255 255 ] } ] }\n"
    "    ] } ] }\n";

std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 2,000 weapons with levels, prices and coins varying as a real shop's do.
std::string LargeCatalogue() {
  const char* const coins[] = {"Grind", "Premium", "Grind", "RealMoney"};
  std::string text = "{ .shop_items {";
  for (u32 i = 0; i < 2000; ++i) {
    const std::string name = "weapon_" + std::to_string(i);
    text += " ." + name + " { .name \"" + name + "\" .display_name \"Weapon " + std::to_string(i) + "\" .level " +
            std::to_string((i * 7) % 40) + " .price " + std::to_string((i * 131) % 5000) + " .coin " + coins[i % 4] +
            " .slot weapon" + (i % 17 == 0 ? " .sort_priority 2" : "") + " }";
  }
  return text + " } }";
}

struct TDoc {
  res::CRes res;
  bool ok = false;
  explicit TDoc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    ok = !text.empty() && res::ParseTextToRes(&in, res);
  }
};

void SetUp() {
  qoz::test::StartHeadlessGraphics();
  gut::GetModule();
  gui::GetModule();
  const std::string folder = bench::MakeScratchFolder("shop_screen");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(folder.c_str()));
  if (qot::LoadModules("res anm gal gfx") != 0 || qot::LoadModules("gut") != 0 || qot::LoadModules("gui") != 0) return;
  std::ofstream(folder + "qva20.font", std::ios::binary) << ReadText(QOZ_DATA_DIR "/fonts/qva20.font");
  std::ofstream(folder + "shop_list.ui") << kLayout;
  gReady = gui::CGuiSystem::Get() != nullptr;
  if (gReady)
    guiAPI(gui::CGuiSystem::Get()).RegisterControlType(NS("InformationDisplay"), &CInformationDisplay::Create, true);
}
const bench::TSetUp kSetUp(&SetUp);

// range(0): 0 the sample catalogue's coin packs, 1 the 2,000 weapons.
void BM_ShopScreenOpens(benchmark::State& state) {
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  bool fonts = gReady && system;
  for (s32 font = 0; fonts && font < 4; ++font)
    fonts = system->GetFontManager()->SetFont(font, resFileId("qva20.font"));
  if (!fonts) {
    state.SkipWithError("the GUI did not start");
    return;
  }
  system->SetClock(&Now);
  InitStatIds();
  TDoc doc(state.range(0) == 0 ? ReadText(QOZ_DATA_DIR "/qzb/entities_table.txt") : LargeCatalogue());
  CShopInventory* shop = CShopInventory::Get();
  shop->Clear();
  if (!doc.ok || !shop->Load(resLock(&doc.res))) {
    state.SkipWithError("the catalogue did not read");
    return;
  }
  CShopProvider* list = new CShopProvider();
  gui::IInformationProvider::Register(NS("ShopProvider"), list);
  const s32 slot = state.range(0) == 0 ? 6 : 0;
  dtl::vector<u32> ids;
  u32 rows = 0;
  for (auto _ : state) {
    // What the shop module does for the page: the slot's items in shop order, the worn one selected.
    list->Clear();
    shop->GetItemsOfSlot(-1, slot, &ids, true, -1, -1, false, false, nullptr);
    for (const u32 id : ids) {
      const CShopDesc* item = shop->FindItemById(id);
      if (item && item->GetHidden() != 2) list->AddItem(id, -1);
    }
    list->SelectItemById(CShopProvider::kNoItem);
    list->SetShownSlot(slot);
    list->MarkChanged();
    // The state's layout loaded and its first frame drawn.
    gui::CLayout* layout = system->LoadLayout(NS("shop"), resFileId("shop_list.ui"));
    if (!layout) {
      state.SkipWithError("the layout did not load");
      break;
    }
    gNow += gui::CGuiSystem::kStepMs;
    system->Update();
    system->Render();
    state.PauseTiming();
    rows = list->GetItemCount();
    system->DestroyLayout(layout);
    state.ResumeTiming();
  }
  state.counters["items"] = double(rows);
  system->Reset();
  CSingletonRepository::GetInstance().DestroyAll();
  gui::IInformationProvider::Unregister(list);
  delete list;
  system->GetFontManager()->Clear();
}
BENCHMARK(BM_ShopScreenOpens)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
