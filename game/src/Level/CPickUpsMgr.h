#pragma once
// The items characters drop when they are killed (ammunition, health, dog tags and the like: each an
// ordinary entity made from a description), and who gets them. The match host decides: every peer
// reports the kills of the characters it simulates to the host, which walks the drop selector tree,
// numbers the pick-up, keeps each category under its limit and tells every peer to create it. A
// character that wants an item asks the host, which answers everyone; every peer then removes it.
// Offline the local peer is the host and the same messages come back through the network adapter.
//
// Pick-ups are not respawned: one lives from its drop until it is taken, evicted by a newer drop of
// its category, or destroyed with the level.
#include "Game/WeakPtr.h"
#include "Level/PickUpMessages.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CChannel;
struct TMsgDamageDone;
struct TMsgFillLevelCacheData;
struct TMsgPlayerCreated;
struct TMsgPlayerKilled;
struct TMsgRestoreLevelCacheData;

class CPickUpsMgr : public CWeakRefTarget {
 public:
  using TName = qot::HashStringNS;
  // Pick-up ids count from bit 27 up, below the owner bits of player entity ids.
  static constexpr u32 kFirstSerial = 0x08000000u;
  static constexpr u16 kUnknownFaction = 0xFFFF;
  // A tree deeper than this is taken as a loop or a hostile file: the walk ends with no drop.
  static constexpr u32 kMaxSelectorSteps = 256;

  struct TData {
    dtl::vector<qotNetInt64> mTrackedPlayers;  // characters simulated here: the local player, bots
    dtl::map<TName, TPickUpsList> mPickUps;     // live records by category tag
    dtl::map<TName, u32> mMaxByTag;             // "max_pickups_by_tag"
    dtl::map<u32, s32> mDogTags;                // by player entity id
    s32 mMatchMode = -1;
    resLock mSelector;                          // root of the drop selector tree; empty when none
    resLock mConfigFile;                        // the selector file's root, which keeps it loaded
  };

  CPickUpsMgr();
  // Leaves the network input channel and drops the selector; the level-channel handlers go with the
  // weak references. The pick-up entities belong to the entity manager.
  ~CPickUpsMgr();
  CPickUpsMgr(const CPickUpsMgr&) = delete;
  CPickUpsMgr& operator=(const CPickUpsMgr&) = delete;

  // Registers the handlers, reads the match mode and applies the "pickups_config" game parameter.
  // True only when a drop selector is loaded and "max_pickups_by_tag" named at least one category.
  bool Init(CChannel* levelChannel);
  // Applies a configuration dictionary over the current one; nothing for an empty lock.
  void Configure(const resLock& config);
  // The selector of a loaded file's root: its key "selector" (what Configure does once the file
  // named by "file" is open). An empty root leaves the current selector.
  void SetSelectorFile(const resLock& root);

  // The drop selector's walk for one kill: the entity description to drop, or null for no drop.
  // `parenthood` (may be null) tells whether the pick-up id carries the killer's owner bits.
  const char* Select(u32 killerId, u32 victimId, s32 weaponIndex, s16 killerFaction, s16 victimFaction,
                     bool* parenthood);
  // The name of the highest unlocked gadget of the active profile; empty when there is none.
  TName GetHighestUnlockedGadget() const;
  // Host: drops the oldest record of a category above its limit and tells everyone it is gone.
  void EnforceCategoryLimit(const TName& category);

  // For tests and tools.
  const TData& GetData() const { return *mData; }
  u32 GetNextSerial() const { return mNextSerial; }
  u32 CountPickUps(const TName& category) const;

  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnRequestPickUp(const TMsgRequestPickUp* msg, CChannel* channel);
  void OnRequestPickUpResponse(const TMsgRequestPickUpResponse* msg, CChannel* channel);
  void OnSetDogTagValue(const TMsgSetDogTagValue* msg);
  void OnFillActivePickUps(const TMsgFillActivePickUps* msg);
  void OnFillLevelCacheData(const TMsgFillLevelCacheData* msg);
  void OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg);
  void OnSetPickupsConfig(const TMsgSetPickupsConfig* msg);
  void OnCreatePickUpRequest(const TMsgCreatePickUpRequest* msg);
  void OnCreatePickUpResponse(const TMsgCreatePickUpResponse* msg);
  void OnPickUpDamaged(const TMsgDamageDone* msg);

 private:
  // Creation on this peer of a record the host decided (or a replay or a cache restore).
  void CreatePickUp(const TMsgCreatePickUpResponse& record);
  // The host's answer to a request for the id; requester -1 is an eviction.
  void AnswerRequest(u32 pickUpId, u32 requesterId);
  TMsgCreatePickUpResponse* FindRecord(u32 pickUpId);
  bool IsTracked(const qotNetInt64& player) const;

  TData* mData;
  u32 mNextSerial = kFirstSerial;
  CChannel* mLevelChannel = nullptr;
  u16 mOwnFaction = kUnknownFaction;
};

}  // namespace qoz::game
