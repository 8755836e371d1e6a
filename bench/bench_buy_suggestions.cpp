// One buy-suggestion evaluation as the match results ask for it: a slot with every detector kind
// (none of which proposes anything here, the costly case) falling back to a default pack of the whole
// 1,000-item catalogue, each item tested by a dry-run purchase answered on "Application", then the
// weighted choice among them.
#include <benchmark/benchmark.h>

#include <string>

#include "App/AppMessages.h"
#include "Modules/Shop/CBuySuggestionSlot.h"
#include "Modules/Shop/CBuySuggestionsLibrary.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr u32 kItems = 1000;

res::CRes Parse(const std::string& text) {
  res::CRes out;
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::ParseTextToRes(&in, out);
  return out;
}

// The shop's side of the dry run (every item could be bought) and the profile's balance, above every
// interval of the coins detector.
struct TShop : CWeakRefTarget {
  void OnQueryCoins(const TMsgQueryCoins* m) { const_cast<TMsgQueryCoins*>(m)->mBalance = 1000000; }
  void OnBuyRequest(const TMsgBuyRequest* m) {
    TMsgBuyResponse response;
    response.mItemId = m->mItem;
    response.mResult = 0;
    if (m->mReplyChannel) m->mReplyChannel->SendMessage(response);
  }
};

void BM_GetBestSuggestion(benchmark::State& state) {
  InitStatIds();
  std::string catalogue = "{ .shop_items {", pack = "[";
  for (u32 i = 0; i < kItems; ++i) {
    const std::string name = "item_" + std::to_string(i);
    catalogue += " ." + name + " { .name \"" + name + "\" .level 1 .price " + std::to_string(10 + i) + " .coin Grind .slot head }";
    pack += " " + name;
  }
  catalogue += " } }";
  pack += " ]";
  res::CRes shopDoc = Parse(catalogue);
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(resLock(&shopDoc));
  res::CRes libraryDoc = Parse("{ .all { .items " + pack + " } }");
  res::CRes slotDoc = Parse(
      "{ .detectors { .k { .type killer_weapons } .s { .type item_supply .item item_3 }"
      " .c { .type coins .currency Grind .intervals [ [ 0 item_1 ] ] } .m { .type mission .mission_slot skill } }"
      " .default_suggestions [ all ] }");
  CChannel application("Application");
  TShop shop;
  application.RegisterCallback<TMsgBuyRequest>(&shop, &TShop::OnBuyRequest);
  application.RegisterCallback<TMsgQueryCoins>(&shop, &TShop::OnQueryCoins);
  CBuySuggestionsLibrary library;
  library.Load(resLock(&libraryDoc));
  CBuySuggestionSlot slot(&library);
  if (!slot.Load("respawn", resLock(&slotDoc)) || slot.GetData()->mDetectors.size() != 4) {
    state.SkipWithError("the slot did not load");
    return;
  }
  // Every evaluation reaches the defaults: the detectors propose nothing.
  if (slot.GetBestSuggestion() == kNoSuggestion || slot.GetData()->mCandidates.size() != kItems) {
    state.SkipWithError("the evaluation did not test the whole pack");
    return;
  }
  u32 found = 0;
  for (auto _ : state) found += slot.GetBestSuggestion() != kNoSuggestion;
  benchmark::DoNotOptimize(found);
  application.RemoveAllCallbacks(&shop);
  CSingletonRepository::GetInstance().DestroyAll();
}
BENCHMARK(BM_GetBestSuggestion)->Unit(benchmark::kMicrosecond);

}  // namespace
