#pragma once
// One thing a player can own, buy, rent or receive: a weapon, clothing, armour, a skin, a skill, a
// coin pack, a bundle, a rental option or a time-limited deal. The shop catalogue creates every
// description from an item record and hands out read-only pointers to it; the equipment slot says
// what kind of thing it is. The price is the stat "price" of the description's own shop stats, so
// price changes go through the stats table's modifiers.
//
// Records are read in two modes: full (a new item; "level", "coin" and "slot" are required) and
// merge (only the keys present change the item: price campaigns and live events). Texts, template
// lists, bundle lists and tag lists of a record are bounded; a record beyond the bounds fails.
#include "Game/CTagList.h"
#include "Shop/CoinTypes.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CStatsTable;

class CShopDesc {
 public:
  using TName = qot::HashStringNS;
  // A record's texts (names, paths) are shorter than this.
  static constexpr u32 kMaxTextLength = 1024;
  static constexpr u32 kMaxTemplateSlots = 32;
  static constexpr u32 kMaxTemplatesPerSlot = 64;
  static constexpr u32 kMaxBundleItems = 256;
  static constexpr u32 kMaxTags = 64;
  static constexpr u32 kUnresolvedId = 0xFFFFFFFFu;

  // Owned texts: the entity descriptions that present the item when worn in a slot.
  struct TTemplateList : dtl::vector<char*> {};
  // By slot name; ordered by the identity of the interned name, so the order means nothing.
  struct TEntityTemplatesMap : dtl::map<TName, TTemplateList> {};

  struct TBundleItem {
    char* mName = nullptr;   // owned; may be none
    s32 mAmount = -1;        // -1 when not given
    u32 mId = kUnresolvedId; // resolved by name in the catalogue on first use
  };
  // The contents of a bundle or deal, the item a rental rents, the items a skin fits (by the slot of
  // the owning item), in record order.
  struct TBundleInfo : dtl::vector<TBundleItem> {};

  CShopDesc();
  ~CShopDesc();
  CShopDesc(const CShopDesc&) = delete;
  CShopDesc& operator=(const CShopDesc&) = delete;

  // Frees every owned text and table; the scalars stay, and the shop stats table is gone until a read
  // or a copy gives one again.
  void Clear();
  // Reads an item record. With an entity template the name is listed under the item's own slot and
  // the record's "entity_template" is not read. A failure leaves what was read before it, and
  // GetLoadFault says what the record got wrong. Numbers are in range (a float's fraction is
  // dropped): "price" 0 to kMaxPrice, "level", "sort_priority" and "amount" 0 to kMaxCount,
  // "lifetime_secs" -1 (none) or 0 to kMaxCount, a bundle entry's amount -1 (none) or 0 to kMaxCount;
  // a negative, a non-finite number or one past its range is refused, never wrapped or clamped.
  bool Load(const resLock& record, const char* entityTemplate, bool merge);
  // What the last failed Load refused (a fixed text), null after one that read.
  const char* GetLoadFault() const { return mLoadFault; }
  // A number from 0 to max in an unsigned, signed or float cell, a float's fraction dropped as the
  // resource layer reads floats as unsigned (or refused when whole is set); false, *out untouched,
  // for anything else: a negative, a non-finite float, a number past max, a text, no cell.
  static bool ReadNumber(const resLock& cell, u32 max, u32* out, bool whole = false);
  static constexpr u32 kMaxPrice = 0x7FFFFFFF;
  static constexpr u32 kMaxCount = 0x7FFFFFFF;
  // A price campaign's record: only "price" (a whole number from 0 to kMaxCampaignPrice, defined
  // anew) and "shop_stats" (modifiers) change the item. False, and nothing changed, for a price of
  // another kind or range, for "shop_stats" that do not read as stats, or for changes that leave the
  // price outside 0 to kMaxCampaignPrice.
  bool MergePrices(const resLock& record);
  static constexpr u32 kMaxCampaignPrice = kMaxPrice;
  // Writes name, display name, icons, price, level, amount, coin, slot and bundles into the
  // dictionary; false for an empty reference.
  bool Save(res::CEditResRef& dictionary) const;
  // Makes the other a copy of this one, lifetime included; false for a null other.
  bool CopyTo(CShopDesc* other) const;

  // The stat "price" rounded (0 without it).
  s32 GetPrice() const;
  // The bundle list with its ids resolved in the catalogue as far as names are found; null when none.
  const TBundleInfo* GetBundleInfo() const;
  bool BundleContains(u32 itemId) const;

  // The first template under the item's own slot; null when none.
  const char* GetEntityTemplate() const;
  u32 GetTemplateSlotCount() const;
  // The empty name out of range.
  TName GetTemplateSlot(u32 index) const;
  u32 GetTemplateCount(const TName& slot) const;
  const char* GetTemplate(const TName& slot, u32 index) const;
  void AddEntityTemplate(const TName& slot, const char* templateName);

  // Bank and rental items always; elite, bundle and deals items when not unique.
  bool IsConsumable() const;
  // In the tag list, or the item's own name (ignoring case).
  bool HasTag(const TName& tag) const;

  u32 GetId() const { return mId; }
  const char* GetName() const { return mName; }
  const char* GetDisplayName() const { return mDisplayName; }
  const char* GetIcon() const { return mIcon; }
  const char* GetLargeIcon() const { return mLargeIcon; }
  const char* GetAmountIcon() const { return mAmountIcon; }
  const char* GetEquippedIcon() const { return mEquippedIcon; }
  ECoinType GetCoin() const { return mCoin; }
  s32 GetSlot() const { return mSlot; }
  u32 GetOverriddenSlots() const { return mOverriddenSlots; }
  u32 GetLevel() const { return mLevel; }
  u32 GetSortPriority() const { return mSortPriority; }
  u32 GetAmount() const { return mAmount; }
  bool IsUnique() const { return mUnique; }
  bool IsGiftOnUnlock() const { return mGiftOnUnlock; }
  const CStatsTable* GetUserStats() const { return mUserStats; }
  const CStatsTable* GetProfileStats() const { return mProfileStats; }
  const CStatsTable* GetShopStats() const { return mShopStats; }
  CStatsTable* GetShopStats() { return mShopStats; }
  s32 GetBodyType() const { return mBodyType; }
  s32 GetHidden() const { return mHidden; }
  s32 GetLifetime() const { return mLifetime; }
  const CTagList* GetTags() const { return mTags; }
  const TEntityTemplatesMap* GetEntityTemplates() const { return mEntityTemplates; }

 private:
  void FreeTemplates();
  void FreeBundles();
  // Appends a copy; false when the slot's list is full or the text is too long.
  bool AppendTemplate(const TName& slot, const char* templateName);
  bool LoadTemplates(const resLock& templates);
  bool LoadBundles(const resLock& bundles);
  void ResolveBundles() const;

  u32 mId = kUnresolvedId;
  char* mName = nullptr;
  char* mDisplayName = nullptr;
  char* mIcon = nullptr;
  char* mLargeIcon = nullptr;
  TEntityTemplatesMap* mEntityTemplates = nullptr;
  char* mAmountIcon = nullptr;
  char* mEquippedIcon = nullptr;
  ECoinType mCoin = COIN_TYPE_NONE;
  s32 mSlot = -1;
  u32 mOverriddenSlots = 0;
  u32 mLevel = 0;
  u32 mSortPriority = 0;
  u32 mAmount = 1;
  bool mUnique = true;
  bool mGiftOnUnlock = false;
  CStatsTable* mUserStats = nullptr;
  CStatsTable* mProfileStats = nullptr;
  CStatsTable* mShopStats = nullptr;
  s32 mBodyType = -1;
  s32 mHidden = 0;
  s32 mLifetime = 0;
  const char* mLoadFault = nullptr;
  TBundleInfo* mBundleInfo = nullptr;
  CTagList* mTags = nullptr;
};

}  // namespace qoz::game
