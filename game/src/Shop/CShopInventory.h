#pragma once
// The shop catalogue: the one owner of every shop item of the running game. It is filled at start-up
// from the catalogue document (data-file entry 16, the entity table, with its includes) before the
// entity descriptions, whose "shop" records join it, and holds the store's product table (entry 26,
// "IAP"). Items are never removed one by one; pointers to them stay valid until the catalogue goes.
// Price campaigns and live events change items in place; an event's changes are backed up under an
// override id and reverted from it.
//
// Lookups by name compare without regard to case and answer the first item of that name; lookups by
// id answer the last item added with that id.
#include "Game/CSingleton.h"
#include "Game/CTagList.h"
#include "Shop/CShopDesc.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

// A store product of a real-money item.
struct IAPInfo {
  char* mProductId = nullptr;
  s32 mConsumable = -1;  // 0 consumable, 1 not, -1 not given
  float mPrice = 0.0f;
};

// Sets the settings key "ShopCampaign"; a missing or empty name is "Default".
struct TMsgSetPriceCampaign {
  const char* mName = nullptr;
  u32 mLength = 0;
};

// True when a comes before b in the shop: higher sort priority, then lower level, then Premium items
// before the others and cheaper before dearer among items of the same coin (coin packs of the bank
// slot only among themselves).
bool CompareShopOrder(const CShopDesc* a, const CShopDesc* b);

class CShopInventory {
 public:
  using TIdList = dtl::vector<u32>;
  using TItemList = dtl::vector<const CShopDesc*>;
  static constexpr u32 kNoItem = 0xFFFFFFFFu;
  // How deep includes nest and how many documents one read opens at most.
  static constexpr u32 kMaxIncludeDepth = 16;
  static constexpr u32 kMaxDocumentsPerRead = 256;
  static constexpr u32 kProductIdSize = 256;

  struct TData;

  // Fetches the singleton, creating it first when needed.
  static CShopInventory* Get();

  CShopInventory();
  ~CShopInventory();
  CShopInventory(const CShopInventory&) = delete;
  CShopInventory& operator=(const CShopInventory&) = delete;

  // Empties the catalogue (items, backups, products) for a new read; earlier item pointers are gone.
  void Clear();

  const CShopDesc* FindItemByName(const char* name) const;
  // The same for a name already interned (a document's id): the text is not looked up again.
  const CShopDesc* FindItemByName(const CShopDesc::TName& name) const;
  const CShopDesc* FindItemByEntityTemplate(const char* templateName) const;
  const CShopDesc* FindItemById(u32 id) const { return FindItemById(id, nullptr); }
  // The same, with the item's name as interned (empty for no item): a name written as a key is
  // not looked up again.
  const CShopDesc* FindItemById(u32 id, CShopDesc::TName* name) const;
  u32 GetItemCount() const;
  // In the order added; null past the end.
  const CShopDesc* GetItem(u32 index) const;

  // The ids of the slot's items that pass the filters, in shop order (CompareShopOrder), appended
  // to out. Body type -1 takes only the items made for any body; a level bound below 0 is no bound;
  // tags, when the list holds any, take the items that have one of them; unique leaves out ids
  // already listed. False for a null out or a slot outside the table (out untouched); otherwise
  // whether out holds anything.
  bool GetItemsOfSlot(s32 bodyType, s32 slot, TIdList* out, bool clear, s32 minLevel, s32 maxLevel,
                      bool visibleOnly, bool unique, const CTagList* tags) const;
  // Items not sold for real money whose price is 0, in the order added.
  bool GetFreeItems(TIdList* out) const;
  // In ascending id order.
  bool GetItemIdsByCoin(s32 coin, TIdList* out, bool clear) const;
  bool IsRentable(u32 itemId) const;
  // The rental options that rent the item, in shop order.
  bool GetRentalOptions(u32 itemId, TItemList* out) const;
  // The items of the item's skin slot that fit it.
  void GetSkinsForItem(u32 itemId, TIdList* out) const;
  // The slot's "no_<slot>" item; kNoItem when none.
  u32 GetEmptyItemOfSlot(s32 slot) const;
  // The first item, over the slots of the mask in order and each slot in shop order, whose bundle
  // holds the item; kNoItem when none.
  u32 FindBundleContaining(u32 slotMask, u32 itemId) const;

  // Reads a catalogue document: its includes first, then its "shop_items". False for an empty lock
  // or an "include" that is not an array. Each document is read once per read, however often it is
  // included.
  bool Load(const resLock& document);
  // A new item from a full-mode record; null (nothing added) when the record fails.
  CShopDesc* AddItem(const resLock& record, const char* entityTemplate);
  // Merges each record into the item its "name" names. With backup, the items are first copied into a
  // new backup set whose override id goes to *overrideId (nothing is made when no record names an
  // item).
  void ApplyOverrides(const resLock& records, bool backup, u32* overrideId);
  // A price campaign (downloaded data): each record of a non-empty array changes, in the item its
  // "name" names (ignoring case), only the price keys "price" and "shop_stats", applied to the prices
  // the items had before any campaign (the campaign applied before is undone first); any other key is
  // dropped and reported, as is a record that names no item or whose price does not read. Mode 0
  // is the only one; at most kMaxCampaignRecords records are read. The index of the last record
  // applied goes to *lastApplied (-1 when none). False when nothing was an array to apply.
  bool ApplyItemRecords(const resLock& records, u32 mode, s32* lastApplied);
  static constexpr u32 kMaxCampaignRecords = 65536;
  // Reports of dropped keys and records one campaign prints at most; the rest are counted.
  static constexpr u32 kMaxCampaignReports = 32;

  // Gives the items a campaign changed their prices from before it.
  void RevertCampaign();

  // Restores the items the records name from the set's backups and drops the set.
  void RevertOverrides(u32 overrideId, const resLock& records);

  // Reads the product table of the platform and bundle from data-file entry 26.
  void LoadIAPInfo();
  // The same from a product document.
  void ReadIAPInfo(const resLock& document);
  // The item's product; for an item without one, a product id made of the bundle identifier, the
  // name and the game parameter "IAP_default_suffix" (a record shared by every such answer). Null for
  // a name no item has.
  const IAPInfo* GetIAPInfo(const char* name) const;

 private:
  TData* mData;
};

}  // namespace qoz::game
