#pragma once
// The state conditions of objectives: satisfied while a state of the match holds (the player has not
// died, has taken no damage, plays with the required equipment and without forbidden weapons, keeps
// firing) and failed by the event that ends it. None of them counts or saves anything.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Missions/CObjectiveConditionCounting.h"

namespace qoz::game {

class CStatsTable;
struct TMsgActionEvent;
struct TMsgDamageDone;
struct TMsgItem;
struct TMsgPlayerKilled;
struct TMsgShoot;
struct TMsgStatChanged;

// Type "death": do not die.
class CObjectiveConditionDeath final : public CObjectiveCondition {
 public:
  void OnStartMatch(const TMsgStartMatch& message, CChannel* levelChannel) override;
  void OnPlayerCreated(CEntity*) override { SetSatisfied(true); }
  void OnReset() override { SetSatisfied(true); }
  void OnPlayerKilled(const TMsgPlayerKilled* msg);

 private:
  WeakPtr<CChannel> mLevelChannel;
};

// Type "player_undamaged": take no damage.
class CObjectiveConditionPlayerUndamaged final : public CObjectiveConditionOnPlayer {
 public:
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override { SetSatisfied(true); }
  void OnDamageDone(const TMsgDamageDone* msg);
};

// Type "equipment": play with the required equipment and without the forbidden weapons.
class CObjectiveConditionEquipment final : public CObjectiveConditionOnPlayer {
 public:
  void OnStartMatch(const TMsgStartMatch&, CChannel*) override { SetSatisfied(true); }
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override;
  void OnShoot(const TMsgShoot* msg);

 private:
  const CObjectiveConditionInfoEquipment* Info() const;
  // Every include tag is carried by an equipped item of the profile.
  bool WearsIncludeTags() const;
  WeakPtr<CEntity> mPlayer;
};

// Type "shoot_pressed": keep firing once firing started.
class CObjectiveConditionShootPressed final : public CObjectiveConditionOnPlayer {
 public:
  ~CObjectiveConditionShootPressed() override;
  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  void OnPlayerCreated(CEntity* player) override;
  void OnStatChanged(const TMsgStatChanged* msg);
  void OnItem(const TMsgItem* msg);
  void OnActionEvent(const TMsgActionEvent* msg);
  bool IsHolding() const { return mHolding; }

 private:
  void Release();
  void LeaveStats();
  bool mHolding = false;
  CChannel mStatChannel;
  WeakPtr<CStatsTable> mStats;
};

CObjectiveCondition* MakeDeathCondition();
CObjectiveCondition* MakePlayerUndamagedCondition();
CObjectiveCondition* MakeEquipmentCondition();
CObjectiveCondition* MakeShootPressedCondition();

}  // namespace qoz::game
