#pragma once
// The counting conditions of objectives: each counts one kind of action of the player until its
// target is reached (awards received, purchases, completed missions, pick-ups, finished reloads,
// metres run), reporting progress on the way and satisfaction at the end.
#include "Game/WeakPtr.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/ObjectiveConditionInfos.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "numeric/GVec.h"

namespace qoz::game {

struct TMsgAwardGiven;
struct TMsgBuyResponse;
struct TMsgEntityFalling;
struct TMsgEntityFound;
struct TMsgEntityMoved;
struct TMsgMissionEvent;
struct TMsgPickupItem;
struct TMsgReload;

// A condition that listens on one entity's channel at a time: the player's entity changes at each
// spawn, and the handlers leave the previous one.
class CObjectiveConditionOnPlayer : public CObjectiveCondition {
 protected:
  // The channel the handlers go on; the previous player's loses them. Null for a null entity.
  CChannel* FollowPlayer(CEntity* player);

 private:
  WeakPtr<CChannel> mPlayerChannel;
};

// Type "award".
class CObjectiveConditionAward final : public CObjectiveConditionOnPlayer {
 public:
  struct TData {
    // Award name -> count still to receive, in the order of the names' identity.
    dtl::map<qot::HashStringNS, s32> mPending;
    s32 mAwardsTotal = 0;
  };

  CObjectiveConditionAward();
  ~CObjectiveConditionAward() override;
  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override;
  void OnAwardGiven(const TMsgAwardGiven* msg);
  const TData* GetData() const { return mData; }

 private:
  const CObjectiveConditionInfoAward* Info() const;
  TData* mData = nullptr;
};

// Type "buy".
class CObjectiveConditionBuy final : public CObjectiveCondition {
 public:
  struct TData {
    dtl::vector<u32> mBoughtItems;
    dtl::vector<u32> mBoughtSlots;
  };

  CObjectiveConditionBuy();
  ~CObjectiveConditionBuy() override;
  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  void Update() override;
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnReset() override;
  void OnBuyResponse(const TMsgBuyResponse* msg);
  const TData* GetData() const { return mData; }

 private:
  const CObjectiveConditionInfoBuy* Info() const;
  bool AddItem(u32 item);
  bool AddSlot(u32 slot);
  void ReportAdded();
  TData* mData = nullptr;
  bool mCheckPending = true;
};

// Type "mission_event".
class CObjectiveConditionMissionEvent final : public CObjectiveCondition {
 public:
  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnReset() override { mCount = 0; }
  void OnMissionEvent(const TMsgMissionEvent* msg);
  s32 GetCount() const { return mCount; }

 private:
  const CObjectiveConditionInfoMissionEvent* Info() const;
  s32 mCount = 0;
};

// Type "pickups".
class CObjectiveConditionPickups final : public CObjectiveCondition {
 public:
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnStartMatch(const TMsgStartMatch& message, CChannel* levelChannel) override;
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override { mCount = 0; }
  void OnPickupItem(const TMsgPickupItem* msg, CChannel* channel);
  void OnEntityFound(const TMsgEntityFound* msg);
  s32 GetCount() const { return mCount; }

 private:
  const CObjectiveConditionInfoCollect* Info() const;
  u32 mPlayerEntityId = 0xFFFFFFFFu;
  s32 mPlayerFaction = 0;
  s32 mCount = 0;
  WeakPtr<CChannel> mLevelChannel;
  // The search for the picked entity, answered during its send.
  s32 mSearchId = -1;
  CEntity* mFound = nullptr;
};

// Type "reload".
class CObjectiveConditionReload final : public CObjectiveConditionOnPlayer {
 public:
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override;
  void OnReload(const TMsgReload* msg);
  s32 GetCount() const { return mCount; }
  bool IsEligible() const { return mEligible; }

 private:
  const CObjectiveConditionInfoReload* Info() const;
  void UpdateEligibility();
  s32 mCount = 0;
  bool mEligible = false;
};

// Type "run".
class CObjectiveConditionRun final : public CObjectiveConditionOnPlayer {
 public:
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override { mDistance = 0.0f; }
  void OnEntityMoved(const TMsgEntityMoved* msg);
  void OnEntityFalling(const TMsgEntityFalling* msg);
  float GetDistance() const { return mDistance; }
  bool IsEligible() const { return mEligible; }

 private:
  const CObjectiveConditionInfoCollect* Info() const;
  float mDistance = 0.0f;
  bool mFalling = false;
  GVec3<float> mLastPosition{0.0f, 0.0f, 0.0f};
  bool mEligible = true;
};

CObjectiveCondition* MakeAwardCondition();
CObjectiveCondition* MakeBuyCondition();
CObjectiveCondition* MakeMissionEventCondition();
CObjectiveCondition* MakePickupsCondition();
CObjectiveCondition* MakeReloadCondition();
CObjectiveCondition* MakeRunCondition();

}  // namespace qoz::game
