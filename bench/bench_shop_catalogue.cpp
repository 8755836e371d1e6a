// The shop catalogue on the paths a game meets: reading a catalogue of 10,000 item records (the
// document already loaded, as the resource manager hands it over), listing a slot of 2,000 items in
// shop order, and looking items up by id.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"
#include "Shop/CShopInventory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr u32 kRecords = 10000;
constexpr u32 kWeapons = 2000;
const char* const kSlots[] = {"head", "body", "legs", "gadget", "armor", "weapon_skin", "head_skin", "bundle"};
const char* const kCoins[] = {"Grind", "Premium", "Grind", "RealMoney"};

// The first kWeapons records are weapons; the rest spread over other slots. Levels, prices, coins and
// priorities vary as a real shop's do; every tenth record carries tags, bundles or templates.
std::string CatalogueText() {
  std::string text = "{ .shop_items {";
  for (u32 i = 0; i < kRecords; ++i) {
    const std::string name = "item_" + std::to_string(i);
    text += " ." + name + " { .name \"" + name + "\" .level " + std::to_string((i * 7) % 40) + " .price " +
            std::to_string((i * 131) % 5000) + " .coin " + kCoins[i % 4] + " .slot " +
            (i < kWeapons ? "weapon" : kSlots[i % 8]) + (i % 17 == 0 ? " .sort_priority 2" : "");
    if (i % 10 == 0) text += " .tags [ starter sale ] .bundles [ item_1 [ \"item_2\" 3 ] ] .entity_template { .weapon [ w ] }";
    text += " }";
  }
  return text + " } }";
}

struct TCatalogueDoc {
  res::CRes res;
  TCatalogueDoc() {
    const std::string text = CatalogueText();
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::ParseTextToRes(&in, res);
  }
};

TCatalogueDoc& Document() {
  static TCatalogueDoc doc;
  return doc;
}

CShopInventory* FilledShop() {
  InitStatIds();
  CShopInventory* shop = CShopInventory::Get();
  shop->Clear();
  shop->Load(resLock(&Document().res));
  return shop;
}

void BM_ShopCatalogueLoad10000(benchmark::State& state) {
  InitStatIds();
  const resLock root(&Document().res);
  CShopInventory* shop = CShopInventory::Get();
  for (auto _ : state) {
    shop->Clear();
    benchmark::DoNotOptimize(shop->Load(root));
    // The id index is built on the first lookup: part of what a load costs.
    benchmark::DoNotOptimize(shop->FindItemById(0));
  }
  if (shop->GetItemCount() != kRecords) state.SkipWithError("records were not all read");
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ShopCatalogueLoad10000)->Unit(benchmark::kMillisecond);

void BM_ShopSlotListing2000(benchmark::State& state) {
  CShopInventory* shop = FilledShop();
  CShopInventory::TIdList ids;
  for (auto _ : state) {
    shop->GetItemsOfSlot(-1, 0, &ids, true, -1, -1, false, false, nullptr);
    benchmark::DoNotOptimize(ids.data());
  }
  if (ids.size() != kWeapons) state.SkipWithError("the slot does not list its 2,000 items");
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kWeapons);
}
BENCHMARK(BM_ShopSlotListing2000)->Unit(benchmark::kMicrosecond);

void BM_ShopFindItemById(benchmark::State& state) {
  CShopInventory* shop = FilledShop();
  std::vector<u32> ids;
  for (u32 i = 0; i < kRecords; ++i) ids.push_back(shop->GetItem((i * 7919u) % kRecords)->GetId());
  for (auto _ : state) {
    u32 found = 0;
    for (u32 id : ids) found += shop->FindItemById(id) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ShopFindItemById)->Unit(benchmark::kMicrosecond);

}  // namespace
