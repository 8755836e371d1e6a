#pragma once
// "ai_state_machine": the whole behaviour of a computer-controlled fighter. It keeps what the bot
// knows of the level (characters, pick-ups, explosive obstacles, grenades in flight), runs six states
// (start, seek, chase, fight, retreat, idle) and turns its decisions into motor orders and action
// events on the bot's own channel; the bot's other actions shoot, throw and animate. What it cannot
// work out alone it asks the level's bot services on "Level": the aggro between characters, the
// tagged areas and the line of sight.
#include "Actions/CAction.h"
#include "Data/CWeightedProbability.h"
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CEntity;
struct TMsgEntityMoved;

// Debug drawing of a bot's mind: bit 1 the view cone, 2 the state's name, 4 the goals, 8 the sight line.
struct TMsgAIDrawInfo {
  u32 mFlags = 0;
};

class CActionAIStateMachineInfo : public CActionInfo {
 public:
  ~CActionAIStateMachineInfo() override;
  bool Load(const char* name, const resLock& value) override;

  TName mGrenadeActionName;
  bool mIgnoreEnemies = false;
  bool mIgnorePickups = false;
  CTagList* mIgnoreTargetTags = nullptr;  // owned; null without the key
};

class CActionAIStateMachine : public CAction {
 public:
  enum EState : s32 { eStart = 0, eSeekOpponent = 1, eBattleChase = 2, eBattleFight = 3, eBattleRetreat = 4, eIdle = 5 };
  enum EGoalType : u32 { kRndLoc = 0, kNewArea = 1, kPatrol = 2, kSighLos = 3, kNoisSrc = 4, kPickup = 5, kPlFind = 6 };
  enum EAttackStrategy : s32 { kHoldPosition = 0, kPushOn = 1, kDefensiveRetreat = 2, kStrafe = 3 };
  enum ETuning : u32 {
    kFov,
    kViewDistance,
    kAccuracy,
    kStrafeInertia,
    kStrafeFixedTime,
    kStrafeRandomTime,
    kReactionTime,
    kHeadTurnSpeedAtSeek,
    kHeadTurnSpeedAtFight,
    kRetreatLifeThreshold,
    kAttackStrategyFixedTime,
    kAttackStrategyRandomTime,
    kCanHearShootDistance,
    kCanHearWalkDistance,
    kWeaponDistFactor,
    kGrenadeLapseFixedTime,
    kGrenadeLapseRandomTime,
    kGrenadeReactionTime,
    kGrenadeLaunchMaxDist,
    kGrenadeAccuracy,
    kExplosiveObstacleUseProb,
    kMatchInitialIdleSeconds,
    kOmniAwarenessRadius,
    kBackwardsUnaccuracyTime,  // game parameter
    kTimeBeforeForcePlayerFind,  // game parameter
    kMaxAttackDistance,
    kTuningCount,
  };
  static constexpr u32 kNotHeard = 100000;
  static constexpr u32 kHeardRecently = 300;

  struct Data : CWeakRefTarget {
    struct TEntityListEntry {
      WeakPtr<CEntity> mEntity;
      u32 mTicksSinceHeard = kNotHeard;
      bool mOutsideView = false;
    };
    struct TGrenadeListEntry {
      WeakPtr<CEntity> mEntity;
      bool mInDanger = false;
    };
    struct TGoal {
      float x = 0.0f, y = 0.0f, z = 0.0f;
      u32 mTicksLeft = 0;
      u32 mType = kRndLoc;
    };

    CChannel* mBotsChannel = nullptr;
    float mTuning[kTuningCount] = {};
    s32 mAreaState = 0;
    s32 mCurrentArea = -1;
    s32 mAreaVisits = 0;
    dtl::vector<TEntityListEntry> mCharacters;
    dtl::vector<TEntityListEntry> mPickups;
    dtl::vector<TEntityListEntry> mObstacles;
    dtl::vector<TGrenadeListEntry> mGrenades;
    dtl::vector<TGoal> mGoals;
    WeakPtr<CEntity> mTarget;
    WeakPtr<CEntity> mObstacleToShoot;
    GVec3<float> mPreviousPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mLastSeenTargetPosition{0.0f, 0.0f, 0.0f};
    float mStrafeSign = -1.0f;
    float mStrafeVelocity = 0.0f;
    float mDangerRadius = 2.0f;
    float mBackwardsInaccuracy = 0.0f;
    u32 mTicks = 0xFFFFFFFFu;
    u32 mStuckTicks = 0;
    u32 mStrafeTimer = 0;
    u32 mEngageTicks = 0;
    u32 mStrategyTicksLeft = 0;
    u32 mTicksSinceGrenadeDecision = 0;
    u32 mGrenadeLapse = 0;
    u32 mGrenadeThreatTicks = 0;
    s32 mFindRequest = -1;
    s32 mAttackStrategy = kHoldPosition;
    s32 mGrenadeMode = 0;
    bool mTargetHeardRecently = false;
    bool mGoalsChanged = false;
    bool mGrenadeLaunched = false;
    CWeightedProbability<u32> mAttackStrategies{0u};
    CWeightedProbability<CTagList::TTag> mTaggedAreas;

    // Each list keeps an entity once.
    void AddPlayerToList(CEntity* e);
    void AddPickupToList(CEntity* e);
    void AddExplosiveObstacleToList(CEntity* e);
    void AddGrenadeToList(CEntity* e);
    void PushGoal(const GVec3<float>& at, u32 ticks, u32 type);
  };

  static const char* GetStateLogName(s32 state);
  static const char* GetGoalName(u32 type);
  static const char* GetTuningName(u32 index);

  ~CActionAIStateMachine() override;
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Shutdown() override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  Data* GetData() const { return mData; }

  // Perception and target choice.
  bool CanSee(CEntity* e, u32 zone, bool reversed);
  void ChooseTarget();
  void HearNoise(u32 sourceId, float radius);
  void SeekPickup();
  void ChooseExplosiveObstacle();
  void RememberTargetPosition();
  bool CheckGrenadeThreat();
  // Counts the ticks since each character was heard, drops the gone and works out who faces away.
  void UpdatePlayerList();
  // Whether none of the ignored target tags is the entity's.
  bool PassesTagFilter(const CEntity* e) const;

  // Movement and combat.
  void FollowGoals();
  void ChooseNewGoal();
  void LookAt(float x, float y, float z, float degreesPerUpdate);
  void LookAtEntity(CEntity* e);
  void ReportMovement();
  void Engage(CEntity* e);
  void ShootAt(CEntity* e);
  void ThrowGrenade(CEntity* e);
  bool HasGrenade();
  void MoveByStrategy();
  void HoldPosition();
  void PushOn();
  void DefensiveRetreat();
  void Strafe();
  void EvadeGrenades();

  // The idle time at the match's start is over.
  bool MayMove() const;

 private:
  const CActionAIStateMachineInfo* Info() const { return static_cast<const CActionAIStateMachineInfo*>(GetInfo()); }
  CChannel* OwnChannel() const;
  CChannel* LevelChannel() const;
  bool PositionOf(CEntity* e, GVec3<float>* position, GVec3<float>* facing = nullptr) const;
  bool BotPosition(GVec3<float>* position, GVec3<float>* facing = nullptr) const;
  void AggroUpdate(s32 update, u32 b, s32 amount = 0, float distanceSq = 0.0f);
  void SendDirection(s32 order, const GVec3<float>& v);
  void RaiseEvent(s32 event, const GVec3<float>& point);
  bool LifeSaysRetreat() const;
  bool TargetDown() const;
  bool TargetPerceived();
  void Attack();
  // The fight and retreat states' second look: the target chosen again (none: back to seeking), the
  // obstacle to shoot and where the target stands.
  bool KeepFighting();
  void UpdateCommon();
  void TurnToWaypoint();
  GVec3<float> AimPoint(CEntity* e) const;
  void SendStrategyMove(const GVec3<float>& direction);
  void DrawInfo(u32 flags);

  void OnGlobal(u32 type, const void* message, CChannel* channel, CStateLog& log);

  Data* mData = nullptr;
};

}  // namespace qoz::game
