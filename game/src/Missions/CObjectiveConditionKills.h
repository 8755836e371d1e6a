#pragma once
// The runtime condition of type "kills": during a match it hears the level's kills, damage and new
// entities and the local player's reloads, passes every kill the local player made through the
// description's filters (weapon, equipment, skills, body part, range, facing, one shot) and counts
// the kills that pass in one of five ways: all together, per victim until each was killed often
// enough, per victim until one was, one victim in a row, or the tagged targets standing at the start.
#include "Game/WeakPtr.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/ObjectiveConditionInfos.h"
#include "qot/dtl/map.h"
#include "qot/dtl/set.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::game {

class CEntityDesc;
class CPlayerProfile;
struct TMsgDamageDone;
struct TMsgEntityCreated;
struct TMsgEntityFound;
struct TMsgPlayerCreated;
struct TMsgPlayerKilled;
struct TMsgReload;

class CObjectiveConditionKills final : public CObjectiveCondition {
 public:
  // The match's bookkeeping; only the kill count is saved.
  struct TData {
    dtl::map<qotNetInt64, s32> mKillsByPlayer;
    // Sets rather than lists: a match hits and kills many entities, and each report looks them up.
    dtl::set<u32> mSurvivors;
    u32 mPlayerEntityId = 0xFFFFFFFFu;
    WeakPtr<CEntity> mPlayer;
    dtl::set<s32> mUsedWeapons;
    s32 mLastTargetId = -1;
    dtl::set<u32> mTaggedTargets;
    s32 mTaggedTargetsFound = 0;
    s32 mFindQueryId = -1;
  };

  CObjectiveConditionKills();
  ~CObjectiveConditionKills() override;

  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnStartMatch(const TMsgStartMatch& message, CChannel* levelChannel) override;
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override;

  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnEntityFound(const TMsgEntityFound* msg);
  void OnDamageDone(const TMsgDamageDone* msg);
  void OnMatchPlayerCreated(const TMsgPlayerCreated* msg);
  void OnReload(const TMsgReload* msg);

  s32 GetKillCount() const { return mKillCount; }
  bool IsCancelled() const { return mCancelled; }
  const TData* GetData() const { return mData; }

 private:
  const CObjectiveConditionInfoKills* Info() const;
  bool CountsPerPlayer() const;
  void AddTaggedTarget(const CEntity* entity);
  void AddMatchPlayer(const qotNetInt64& id);
  void Fail();
  // The step of the filter after the weapon tests; false ignores the kill.
  bool PassesFilters(const TMsgPlayerKilled& msg, const CEntityDesc* weapon) const;
  bool PassesRange(const TMsgPlayerKilled& msg) const;
  void Count(const TMsgPlayerKilled& msg);

  s32 mKillCount = 0;
  bool mCancelled = false;
  TData* mData = nullptr;
  WeakPtr<CChannel> mLevelChannel;
  WeakPtr<CChannel> mPlayerChannel;
};

// Makes the game's own runtime class of the kills type.
CObjectiveCondition* MakeKillsCondition();

}  // namespace qoz::game
