#pragma once
// The prizes of a live event's tiers as a shop list, so that the shop's list views show them with
// their icons and states, with the event's own keys: the prize's tier, whether that tier is done or
// still locked, the event's progress and the prize's claim state. For the current prize it also
// fills a second list with the items the prize's tier asks for or shows.
#include "Game/WeakPtr.h"
#include "Shop/CShopProvider.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CEvent;
class CObjectiveInfo;

class CEventPrizesProvider final : public CShopProvider {
 public:
  static constexpr u32 kComposedTextSize = 128;

  struct TPrizeInfo {
    s32 mItem = -1;
    qot::HashStringNS mName;
    u32 mTier = 0;
  };
  struct TPrizesList : dtl::vector<TPrizeInfo> {};

  class CRecommendedItemsProvider final : public CShopProvider {
   public:
    ~CRecommendedItemsProvider() override = default;
  };

  CEventPrizesProvider();
  ~CEventPrizesProvider() override;

  float GetItemValue(const TKey& key) override;
  float GetMaxValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CEventPrizesProvider>::Get(); }

  // Refills the list for the event (null empties it); tier 0 lists every tier, item -1 every item.
  void SetEvent(CEvent* event, u32 tier, s32 itemFilter);
  CRecommendedItemsProvider* GetRecommendedItemsProvider() { return mRecommended; }
  // The tier of the highlighted prize; 0 without one.
  u32 GetSelectedPrizeTier();
  void UpdateRecommendedItems(s32 highlight);
  const TPrizesList* GetPrizes() const { return mPrizes; }

 private:
  // Null without a prize at the current index (or one of tier 0).
  const TPrizeInfo* CurrentPrize() const;
  // The show items of the tier's objective description.
  void ShowItemsOf(u32 tier, dtl::vector<u32>* out) const;
  // The claim query; false when there is no "Application" channel to ask.
  bool QueryClaim(bool withEvent, u32 tier, u32 item, bool* claimable, u32* expiration, bool* expired) const;
  // The show item named by the digit after the prefix; false when the key lacks the prefix, true with
  // *index past the end for a digit outside the list.
  static bool ItemKey(const TKey& key, const char* prefix, u32* index);

  WeakPtr<CEvent> mEvent;
  TPrizesList* mPrizes;
  CRecommendedItemsProvider* mRecommended;
  char mComposed[kComposedTextSize] = {};
};

}  // namespace qoz::game
