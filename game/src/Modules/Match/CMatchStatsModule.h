#pragma once
// What the local player did in the current match, counted in a stats table of the module's own
// ("match_stats") that the metrics collector reads when the match ends: kills, head shots, grenade and
// explosive-barrel kills, grenades, mines and dynamite used, pauses and deaths at someone else's hand.
// It also offers the once-per-install first-time events (first shot, walk, grenade throw, barrel or
// grenade kill, barrel explosion, death, and the survival time after the first respawn) to the
// collector, whose markers keep each to one sending.
//
// The module is created inactive; the match states enable it, and each enabling starts the counts
// again. The level of this game is made after the match state enabled its modules, so the module
// also follows the level's creation on "Application" and listens on each level channel once, however
// often it is enabled within one level.
#include "Game/WeakPtr.h"
#include "gut/IGameModule.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CStatsTable;
struct TMsgEntityCreated;
struct TMsgEntityMoved;
struct TMsgExplosion;
struct TMsgLevelStatusChanged;
struct TMsgPauseGame;
struct TMsgPlayerKilled;
struct TMsgShoot;

class CMatchStatsModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "MatchStatsModule";
  static constexpr u32 kTicksPerSecond = 30;

  struct TData {
    CStatsTable* mStats = nullptr;
    WeakPtr<CEntity> mPlayer;
    // Its entity id, kept apart: the match's word of the player's death may come after the entity
    // is gone.
    s32 mPlayerId = -1;
    s32 mMatchTicks = 0;
    s32 mRespawnTicks = 0;
    s32 mLocalDeaths = 0;
    bool mPaused = false;
    bool mFirstShootSeen = false;
    bool mFirstBarrelExplodeSeen = false;
    bool mFirstWalkSeen = false;
    // The level channel the level callbacks are on, and the player channel the entity's are on.
    WeakPtr<CChannel> mLevelChannel;
    WeakPtr<CChannel> mPlayerChannel;
  };

  CMatchStatsModule();
  ~CMatchStatsModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CMatchStatsModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The stat's value in "match_stats"; 0 for one never counted.
  float GetStat(u32 statId) const;
  float GetStat(const char* statName) const;
  const TData* GetData() const { return mData; }

  // "(ticks / 30 / 5) x 5" seconds, the survival time's text: 900 ticks read "30", 899 "25".
  static s32 SurvivalSeconds(s32 ticks);

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnExplosion(const TMsgExplosion* msg);
  void OnShoot(const TMsgShoot* msg);
  void OnEntityMoved(const TMsgEntityMoved* msg);
  void OnPauseGame(const TMsgPauseGame* msg);

 private:
  void ListenOnLevel(CChannel* level);
  void StopListeningOnLevel();
  void StopListeningOnPlayer();
  void Count(const char* statName);

  TData* mData = nullptr;
};

}  // namespace qoz::game
