#pragma once
// The information provider behind every list of shop items the game shows: slot pages, bundle
// contents, the rental item, coin packs, deals, event prizes and recommended items. Its owner fills
// it with catalogue ids, each with an amount; views read per item numbers and texts by key: owning
// and wearing, price, translated name and description, stats and power-ups, rental and claim times,
// the bonus of a coin pack against its currency's reference pack.
//
// Subclasses (deals, event prizes) answer keys of their own in GetItemValue and GetText and hand the
// others on. Texts are written into a buffer of the provider: one stays valid until its next answer.
// Translations are data: a translation that fills a number gets it only in the one integer
// conversion the key expects; a translation with other conversions shows as it is.
#include "Game/CTagList.h"
#include "Shop/CoinTypes.h"
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

class CShopDesc;
class CStatsTable;

// The store's localized price text read as a number: "$1,299" 1299, "12,99 EUR" 12.99, "1.234,56"
// 1234.56. At most 31 digits and separators are taken; null gives 0.
float ParseStorePrice(const char* text);

// A translation that fills one number: "%%" and one integer conversion (d, i, u with flags and a
// width) are taken; a text with any other conversion, or more than one, is written as it stands.
void FormatTranslatedInteger(char* out, u32 size, const char* format, s64 value);

// Entity stats live above the shop: the entity library enters how to find a description's stats by
// its name, and takes it back as it goes.
using TEntityStatsLookup = const CStatsTable* (*)(const char* entityName);
void SetEntityStatsLookup(TEntityStatsLookup lookup);

// The active player profile lives above the shop: the module that owns the shop's screens enters how
// to read what the player owns, wears, tries on and rents and which skins he chose, and takes it back
// (an empty view) as it goes. Without one the keys that need a profile answer as any other key, and
// there is no skin cycle.
struct TPlayerView {
  bool (*mActive)() = nullptr;                 // an active player profile exists
  bool (*mOwns)(s32 slot, u32 itemId) = nullptr;
  s32 (*mChosen)(u32 itemId) = nullptr;        // the chosen skin, else the empty one; -1 for none
  float (*mCount)(s32 slot, u32 itemId) = nullptr;
  bool (*mNew)(u32 itemId) = nullptr;
  bool (*mRented)(u32 itemId) = nullptr;       // a running rental
  bool (*mWorn)(s32 slot, u32 itemId) = nullptr;  // in one of the slot type's wear positions
  bool (*mPreviewed)(s32 slot, u32 itemId) = nullptr;
  bool (*mAvailable)(s32 slot, u32 itemId) = nullptr;
};
void SetPlayerView(const TPlayerView& view);

class CShopProvider : public gui::IInformationProvider {
 public:
  enum EOption : u32 {
    OPTION_BUTTONS = 0x1,
    OPTION_RENTAL = 0x2,
    OPTION_PREVIEW = 0x4,
  };
  static constexpr u32 kTextSize = 256;
  static constexpr u32 kNoItem = 0xFFFFFFFFu;

  struct TData;

  CShopProvider();
  ~CShopProvider() override;

  s32 GetCount() override;
  // Not checked here: every answer checks it.
  void SetCurrentItem(s32 index) override;
  void SetHighlightObject(s32 index) override;
  s32 GetHighlightObject() override;
  float GetValue(const TKey& key) override { return GetItemValue(key); }
  float GetMaxValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CShopProvider>::Get(); }
  // Records the item as seen (once) when it is listed and in the catalogue.
  void OnItemVisible(s32 index) override;
  // The numeric answers for the current item.
  virtual float GetItemValue(const TKey& key);

  void SetOption(u32 mask, bool on);
  u32 GetOptions() const { return mOptions; }

  // Empties items, amounts and timers and forgets the container item; the seen list, indices,
  // reference time and rates and what the list was filled for stay.
  void Clear();
  // Duplicates are kept. amount -1: none.
  void AddItem(u32 id, s32 amount);
  bool ContainsItem(u32 id) const;
  u32 GetItemCount() const;
  // -1 outside the list.
  s32 GetItemIdAt(s32 index) const;
  s32 GetCurrentIndex() const;
  // -1 when the current index is outside the list.
  s32 GetCurrentItemId() const;
  s32 GetCurrentItemAmount() const;
  s32 GetSelectedItemId() const;
  // Highlights the first entry of the id (entry 0 when none has it) and tells the views so.
  void SelectItemById(u32 id);

  // What the owner filled the list for.
  void SetShownSlot(s32 slot);
  s32 GetShownSlot() const;
  void SetShowAll(bool all);
  bool GetShowAll() const;
  const CTagList* GetShownTags() const;
  // Null empties the recorded tags.
  void SetShownTags(const CTagList* tags);

  // The ids views have shown, each once, in the order first shown.
  const dtl::vector<u32>* GetSeenItems() const;
  void ClearSeenItems();

  // -1: none.
  void SetContainerItem(s32 id);
  // The reference time is the list's (for every item); the end time the item's.
  void SetItemTimer(u32 id, u32 referenceTime, u32 endTime);
  // Seconds from the reference time to the item's end, 0 once the end has passed; false for -1 or
  // an item without timer.
  bool GetTimeLeft(s32 id, u32& seconds) const;
  u32 GetReferenceTime() const;

  // The item at the index becomes current and sets its currency's rate of coins per unit of money.
  void SetReferencePack(s32 index, ECoinType coin);
  // Below 1 when the pack gives more coins for its money than its currency's reference pack:
  // 1 - reference rate / own rate. 1 otherwise, and whenever the store does not answer.
  float GetValueRatio(s32 id) const;
  // The store's price text; the empty text without item, channel or answer.
  const char* GetStorePriceText(s32 id) const;

  // The item's entity stats: for a skin of one item, that item's. Null when none.
  static const CStatsTable* GetItemStats(const CShopDesc* item);
  // The item's empty skin and the skins of it the active player owns, by ascending sort priority.
  static void GetSkinCycle(const CShopDesc* item, dtl::vector<u32>& out);
  // The skin after / before the one the active player chose for the item; -1 when none.
  static s32 GetNextSkin(const CShopDesc* item);
  static s32 GetPrevSkin(const CShopDesc* item);

 protected:
  // The current item; null outside the list or for an id the catalogue lacks.
  const CShopDesc* CurrentItem() const;
  // The provider's text buffer, for subclasses' answers.
  char* TextBuffer();

 private:
  TData* mData;
  u32 mOptions = OPTION_BUTTONS | OPTION_PREVIEW;
};

}  // namespace qoz::game
