#pragma once
// Where a player enters or re-enters the level. The resolver gathers the level's spawn-point
// entities, puts those whose name carries "spawn_point_" and a letter into the group of that letter,
// and answers each placement request of the match controller:
// - a name set by TMsgSetPlayerSpawn wins over everything;
// - in a team match each faction holds one group, leaves it after enough deaths or when enough
//   enemies stand near it, and moves to the free group farthest from the others' groups; the first
//   team takes 'a' or 'b' at random and the second the other one;
// - within the group (or among every point in a free-for-all match), the point not used recently
//   whose nearest enemy is farthest away; with no enemies, the point unused for longest.
#include "Entities/CPositionDesc.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CEntity;
struct TMsgEntityFound;
struct TMsgNoMoreEntitiesFound;
struct TMsgOnTick;
struct TMsgPlayerKilled;

// Names the spawn point every later placement uses (scripts and tools send it on "Level").
struct TMsgSetPlayerSpawn {
  static constexpr u32 kNameSize = 64;
  char mName[kNameSize] = {};
};

class CSpawnResolver : public CWeakRefTarget {
 public:
  static constexpr u16 kFreeGroup = 0xFFFF;
  // Spawn-point names are looked at through this many characters (the terminator included).
  static constexpr u32 kNameBufferSize = 64;

  struct TSpawnPoint {
    qot::HashStringNS mName;
    CPositionDesc mPlacement;
    u32 mLastUse = 0;  // the level's time, ms; 0 never used
  };

  struct TSpawnGroup {
    u16 mOwner = kFreeGroup;  // the faction that spawns here
    dtl::vector<TSpawnPoint*> mPoints;  // owned by the resolver's point list
    GVec3<float> mCentre{0.0f, 0.0f, 0.0f};
    s32 mDeathsLeft = 0x7FFFFFFF;
  };

  struct TData {
    dtl::vector<TSpawnPoint*> mPoints;  // owned, in the order the level reported them
    dtl::map<char, TSpawnGroup> mGroups;
    CPositionDesc mDefaultPlacement;
    CChannel* mLevelChannel = nullptr;
    s32 mPendingRequest = -1;
    qot::HashStringNS mForcedName;
    float mInvasionRadiusSq = 0.0f;
    s32 mReuseTimeMs = 0;
    u32 mLevelTimeMs = 0;  // the level's time at its last tick: the match's clock
    dtl::vector<u32> mAvailable;
    dtl::vector<CPositionDesc> mEnemyPlacements;
  };

  // Registers on the level channel; reads "respawn_invasion_dist" and "respawn_reuse_time_in_secs".
  explicit CSpawnResolver(CChannel* levelChannel);
  ~CSpawnResolver();
  CSpawnResolver(const CSpawnResolver&) = delete;
  CSpawnResolver& operator=(const CSpawnResolver&) = delete;

  // Forgets every point, group and owner and asks the level for its spawn points again (answered
  // during the call). The placement is the answer whenever no point can be used.
  void CollectSpawnPoints(const CPositionDesc& defaultPlacement);
  // 1 when a spawn point was used; 0 when the default placement was written (nothing for a null
  // out). `players` are the live entities of the other players.
  int GetSpawnPosition(u16 faction, const dtl::vector<CEntity*>& players, CPositionDesc* out);

  // For tests and tools: the points in gathering order and the groups by letter.
  const dtl::vector<TSpawnPoint*>& GetPoints() const { return mData->mPoints; }
  const TSpawnGroup* FindGroup(char letter) const;

  void OnSetPlayerSpawn(const TMsgSetPlayerSpawn* msg);
  void OnEntityFound(const TMsgEntityFound* msg);
  void OnNoMoreEntitiesFound(const TMsgNoMoreEntitiesFound* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnTick(const TMsgOnTick* msg);

 private:
  void DestroyPoints();
  int ChooseGroupPoint(u16 faction, const dtl::vector<CEntity*>& players, CPositionDesc* out);
  int ChoosePoint(u16 faction, const dtl::vector<TSpawnPoint*>& points, const dtl::vector<CEntity*>& players,
                  CPositionDesc* out);
  bool IsInvaded(const TSpawnGroup& group, const dtl::vector<CEntity*>& players) const;
  TSpawnGroup* FarthestGroup(const dtl::vector<TSpawnGroup*>& candidates, const dtl::vector<TSpawnGroup*>& others) const;

  TData* mData;
};

}  // namespace qoz::game
