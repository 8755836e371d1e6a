#pragma once
// One player's persistent state: identity (name, alias, body type), stats, what the player owns and
// wears, the marks on new items, the Grind coin wallets, the missions state and the claimed mission
// rewards, and when the rating last changed. The user profile owns the device's player profiles,
// saves each one as a dictionary of the profile save tree and keeps one of them active: attached to
// "Application", where it answers coin and missions messages. Profiles of other players travel in
// the compact network form of WriteNet / ReadNet and are never attached.
//
// Parts are components found by type: the stats table ("Player Profile"), TNewItems,
// TEquipmentList, the Grind CCoinWallets and TMissionsRewardsClaimed from the start, TMissionsData
// once there is a missions state.
#include "Data/CStatsTable.h"
#include "Game/CChannel.h"
#include "Game/CComponentContainer.h"
#include "Game/WeakPtr.h"
#include "Profile/CCoinWallets.h"
#include "Profile/ProfileTypes.h"
#include "qot/dtl/map.h"
#include "qot/dtl/set.h"
#include "qot/dtl/svector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CEntityDesc;
class CShopDesc;
class CShopInventory;
struct TMsgAddCoins;
struct TMsgAmmoConsumed;
struct TMsgBuyResponse;
struct TMsgFinishedMatchResults;
struct TMsgLevelStatusChanged;
struct TMsgPlayerCreated;
struct TMsgPlayerLevelUp;
struct TMsgRefTimeUpdated;
struct TMsgEquipRequest;
struct TMsgRemoveCoins;
struct TMsgSetMissionsData;
struct TMsgQueryMissionsData;
struct TMsgStatChanged;

// The ids of the mission rewards already claimed.
struct TMissionsRewardsClaimed : dtl::set<int> {};

class CPlayerProfile : public CComponentContainer, public CWeakRefTarget {
 public:
  // A name or alias read from the network form is cut to this many bytes, terminator included.
  static constexpr u32 kMaxNetNameBytes = 256;

  // Shop item ids marked as new, in marking order, without duplicates.
  struct TNewItems : dtl::svector<u32> {
    // An array of item names: each one the shop knows is appended; false for another node.
    bool Load(const resLock& node);
  };

  // What the player owns, unlocked ahead of level, wears and rents, and each item's skin, by
  // equipment slot type (0 "weapon" ... 17 "armor_skin").
  struct TEquipmentList {
    static constexpr u32 kSlotCount = 18;
    static constexpr u32 kMaxPositions = 1;
    static constexpr u32 kEmpty = 0xFFFFFFFFu;
    using TOwned = dtl::svector<dtl::pair<u32, float>>;  // by ascending id

    dtl::svector<u32> mUnlocked[kSlotCount];
    TOwned mOwned[kSlotCount];
    u32 mPositions[kSlotCount][kMaxPositions];
    s32 mPreview[kSlotCount];
    dtl::map<u32, u32> mActiveRentals;          // item id -> expiry (Unix seconds)
    dtl::map<u32, u32> mExpiredRentalsPending;  // item id -> expiry
    // Rented items the player owned before their rental: its end leaves them.
    dtl::set<u32> mRentalsKept;
    dtl::map<u32, u32> mSkins;                  // item id -> skin item id
    const CShopDesc* mResolved[kSlotCount][kMaxPositions];

    TEquipmentList();

    // Weapon, head, body, legs, gadget, bundle, armor and the six skin types have one position, the
    // others none; 0 outside the table.
    static u32 GetPositionCount(s32 slot);
    static bool IsSkinSlot(s32 slot) { return slot >= 12 && slot < s32(kSlotCount); }

    // Fills the empty positions of the slot type with owned items not yet in place, drawn with the
    // game's random source; no message, no schedule.
    void AutoEquipRandomItemOnSlot(s32 slot);
    // The OR of "overrides_slots" of every item in a position that the shop knows.
    u32 GetBlockedSlots() const;

    // The owned entry, null when the item has none in that slot type.
    const float* FindOwned(s32 slot, u32 id) const;
    void SetOwnedCount(s32 slot, u32 id, float count);
    // Stores nothing for a slot type without that position.
    void SetPosition(s32 slot, u32 position, u32 id);
    // The first position of the slot type holding the item; -1 when none.
    s32 FindPosition(s32 slot, u32 id) const;

    // The "equipment" node: a dictionary, else false and nothing read.
    bool Load(const resLock& node, s32 full);
    // Adds "equipment" to the profile's dictionary; false for an empty reference.
    bool Save(res::CEditResRef& parent, s32 full) const;
  };

  // The missions state the mission game module keeps in the profile, stored whole.
  struct TMissionsData : res::CRes {
    TMissionsData() = default;
    // A standalone copy of the locked subtree.
    explicit TMissionsData(const resLock& tree) : res::CRes(tree) {}
  };

  explicit CPlayerProfile(const char* name = nullptr);
  ~CPlayerProfile();
  CPlayerProfile(const CPlayerProfile&) = delete;
  CPlayerProfile& operator=(const CPlayerProfile&) = delete;

  // Fills a fresh profile from a player-profile dictionary (full = 1, else the reduced form). False
  // when the body type is missing or unknown (the stats are then not read), or when "new_items" or
  // "equipment" cannot be read; what was read stays.
  bool Load(const resLock& dictionary, s32 full);
  // Writes the dictionary; false without a name (only the empty stats, missions, timestamps and
  // wallets are written then).
  bool Save(res::CEditResRef& dictionary, s32 full) const;

  // Attaches the profile to the channel (the level set from its XP, its handlers registered, the
  // activation sent, its free shop items asked for) or detaches it.
  void SetActive(bool active, CChannel* channel);
  CChannel* GetAttachedChannel() const { return mAttached; }

  float GetStat(u32 statId, float def) const;
  // Experience stops at the last level's threshold; a change of 0 does nothing.
  void AddStat(u32 statId, float amount, const char* reason);
  void SetStat(u32 statId, float value);
  // Only when an alias exists.
  void SetAlias(const char* text);
  // The character's name (the player names it at creation); false, the old name kept, without memory.
  bool SetName(const char* text);

  void MarkChanged(s32 saveClass);
  bool IsUploadDue() const;
  void ResetUploadTimer();
  u64 GetLastChangeTime() const { return mLastChange; }
  u64 GetUploadDue() const { return mUploadDue; }

  const char* GetName() const { return mName; }
  const char* GetAlias() const { return mAlias; }
  s32 GetBodyType() const { return mBodyType; }
  // Profiles made in code (the screenshot batch's) have no dictionary to read it from.
  void SetBodyType(s32 bodyType) { mBodyType = bodyType; }
  u64 GetRatingTimestamp() const { return mRatingTimestamp; }

  CStatsTable* GetStats() const { return GetComponent<CStatsTable>(); }
  // The wallets when their coin type is Grind; null otherwise.
  CCoinWallets* GetGrindWallets() const;
  TEquipmentList* GetEquipment() const { return GetComponent<TEquipmentList>(); }
  const TNewItems* GetNewItems() const { return GetComponent<TNewItems>(); }
  const TMissionsData* GetMissionsData() const { return GetComponent<TMissionsData>(); }

  bool IsNewItem(u32 itemId) const;
  void SetNewItem(u32 itemId, bool isNew);
  bool HasNewItems() const;
  bool HasNewItemsInSlot(s32 slot) const;
  bool IsMissionRewardClaimed(s32 missionId) const;
  void SetMissionRewardClaimed(s32 missionId, bool claimed);

  // The level of the profile's experience in the level table.
  u32 GetLevel() const;

  // ---- owned, unlocked and worn items ----
  // The owned count in the slot type; 0 without an entry.
  float GetItemCount(s32 slot, u32 itemId) const;
  // The item in a position of the slot type (blocking by other items not applied); -1 when empty.
  s32 GetPositionItem(s32 slot, u32 position) const;
  // An owned count above 0; slot -1 is the item's own slot type (an item the shop does not know is
  // then not owned).
  bool IsItemOwned(s32 slot, u32 itemId) const;
  bool IsItemUnlocked(s32 slot, u32 itemId) const;
  // Owned, unlocked ahead of its level, or (known to the shop) its level reached or sold for real
  // money.
  bool IsItemAvailable(s32 slot, u32 itemId) const;
  bool IsItemLevelReached(u32 itemId) const;
  // The item in a position; -1 for a slot type without positions, a position out of range, an empty
  // position, or (unless ignoring blocking) a slot type that a worn item blocks. For a skin slot type
  // the position is the id of the item the skin dresses, and the answer its chosen skin.
  s32 GetEquippedItem(s32 slot, u32 position, bool ignoreBlocking) const;
  // Appends the slot type's owned ids, ascending; true when out is then not empty.
  bool GetOwnedItemsOfSlot(s32 slot, dtl::vector<u32>* out) const;
  // An item in a position of the slot type (-1: any) has an entity description named like it that
  // carries the tag.
  bool HasEquippedItemWithTag(const qot::HashStringNS& tag, s32 slot) const;
  bool IsPreviewed(s32 slot, s32 itemId) const;
  bool HasPreview() const;
  void SetPreview(s32 slot, s32 itemId);
  // Everything owned, unlocked, worn and previewed goes.
  void ClearEquipment();
  // Head, body, legs and weapon filled at random from what is owned.
  void AutoEquipDefaults();
  // Adds to the owned count; a gadget also resupplies the running match's player.
  void AddOwnedItem(s32 slot, u32 itemId, u32 count);
  // The item is no longer owned: its position takes the first other owned item of its slot type, or
  // is emptied when there is none.
  void RemoveOwnedItem(u32 itemId);
  bool IsRentalActive(u32 itemId) const;
  // The chosen skin, else the default skin ("no_<skin slot>") of the item's skin slot type; -1 when
  // the item's slot type has no skin type.
  s32 GetSkinOfItem(u32 itemId) const;
  // The skin chosen for the item when it has entity templates of its own (a look); null otherwise.
  const CShopDesc* ChosenSkinLook(const CShopDesc* item) const;
  // The default skin of the item's skin slot type, then each candidate owned in that slot type.
  void GetOwnedSkins(const CShopDesc* item, dtl::vector<u32>* out, const dtl::vector<u32>& candidates) const;
  bool IsSkillOwned(const qot::HashStringNS& skillName) const;
  bool IsSkillIdOwned(u32 skillId) const;
  // Some skill needs a level, and the player has reached it.
  bool HasSkillForLevel() const;

  // Equips, previews or clears previews; answers with TMsgEquipResponse on the channel.
  void OnEquipRequest(const TMsgEquipRequest* msg, CChannel* channel);
  // Takes off every worn item that blocks a slot type used by the item or its bundle parts; true
  // when something was taken off.
  bool UnequipBlockers(const CShopDesc* item, CChannel* channel);
  // The percentages the worn items' "powerup_health", "powerup_accuracy" and "powerup_speed" add up to.
  void GetPowerupAmounts(float* health, float* accuracy, float* speed) const;
  // Body type, worn (or previewed) items' templates, the profile's stats and the armour's powerups.
  void ApplyEquipmentToEntityDesc(bool usePreviews, CEntityDesc* description);
  // The owned skills, but those another owned skill supersedes.
  void ApplySkillsToEntityDesc(CEntityDesc* description) const;
  // The chosen skin's name as a tag of a description made for a shop item.
  void ApplySkinToEntityDesc(CEntityDesc* description) const;

  // The network form, little-endian: name, alias, body type, the worn, skin and skill items with
  // their counts, rating and experience. Cut to the capacity; the bytes written.
  u32 WriteNet(u8* buffer, u32 capacity) const;
  // Fills a fresh profile from the network form of a peer; every field is cut to what is there. The
  // bytes read.
  u32 ReadNet(const u8* buffer, u32 length);

  // The handlers of the active profile.
  void OnAddCoins(const TMsgAddCoins* msg, CChannel* channel);
  void OnRemoveCoins(const TMsgRemoveCoins* msg);
  void OnSetMissionsData(const TMsgSetMissionsData* msg);
  void OnQueryMissionsData(const TMsgQueryMissionsData* msg);
  void OnRatingChanged(const TMsgStatChanged* msg);
  // Purchases, rentals and the match's rewards.
  void OnBuyResponse(const TMsgBuyResponse* msg, CChannel* channel);
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnAmmoConsumed(const TMsgAmmoConsumed* msg);
  // The character's experience and score; the profile's own rating goes to OnRatingChanged.
  void OnMatchStatChanged(const TMsgStatChanged* msg);
  void OnPlayerLevelUp(const TMsgPlayerLevelUp* msg, CChannel* channel);
  void OnFinishedMatchResults(const TMsgFinishedMatchResults* msg);
  void OnRefTimeUpdated(const TMsgRefTimeUpdated* msg, CChannel* channel);

 private:
  // Only on a reference time from the time server; each part of the rental (and of a bundle part)
  // is extended by the rental's "amount" of days.
  void StartRental(const CShopDesc* rental, bool equip);
  void ExtendRental(const CShopDesc* part, u32 now, u32 days, bool equip);
  void ApplyMatchBonus(u32 grind, u32 xp);

  void FreeTexts();
  static char* CopyText(const char* text);

  char* mName = nullptr;
  char* mAlias = nullptr;
  s32 mBodyType = BODY_TYPE_NONE;
  CChannel* mAttached = nullptr;
  CChannel mOwnChannel;
  WeakPtr<CChannel> mLevelChannel;   // where the match's player creations are heard
  WeakPtr<CChannel> mPlayerChannel;  // the local player's character, for its gadgets
  u64 mRatingTimestamp = 0;
  u64 mLastChange = 0;
  u64 mUploadDue = 0;
  // While the shop answers the free items a profile starts with: what a player is given to begin
  // with was neither bought nor gifted, and is not reported as either.
  bool mTakingFreeItems = false;
};

// A player's profile as it travels with the player's id.
struct TPlayerProfileNet {
  CPlayerProfile* mProfile = nullptr;
  qotNetInt64 mPlayerId;
};

// The 8 bytes of the id (fewer when the capacity is smaller), then the profile's network form.
u32 WritePlayerProfileNet(u8* buffer, u32 capacity, const TPlayerProfileNet& record);
// Reads the id, then a new profile made for the record (the caller owns it); the bytes read.
u32 ReadPlayerProfileNet(TPlayerProfileNet* record, const u8* buffer, u32 length);

}  // namespace qoz::game
