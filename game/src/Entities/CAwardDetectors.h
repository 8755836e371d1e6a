#pragma once
// Six award detector kinds: assists, pick-ups, resupplies, exposure, damage dealt and end-of-match
// statistics. Each listens on its owner's level channel (through its manager, or with handlers of its
// own that go with the detector) and grants its award with multiplier 1 when its condition is met.
// The kill detector is CAwardKill.h.
#include "Entities/CAwardManager.h"
#include "Game/CTagList.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CChannel;
struct TMsgDamageDone;
struct TMsgDestroyEntity;
struct TMsgEndMatch;
struct TMsgEntityCreated;
struct TMsgEntityExposed;
struct TMsgEntityFound;
struct TMsgPickupItem;
struct TMsgItemEquipped;
struct TMsgLifeFull;
struct TMsgOnTick;
struct TMsgResupplyResponse;

class CAwardAssist : public CAwardDetector {
 public:
  using CAwardDetector::CAwardDetector;
  bool Load(const resLock& description) override;
  void HearDamageDone(const TMsgDamageDone* msg, CChannel* channel) override;
  void HearDestroyEntity(const TMsgDestroyEntity* msg) override;
  void HearLifeFull(const TMsgLifeFull* msg) override;
  const dtl::vector<u32>& GetVictims() const { return mVictims; }

 private:
  void Forget(u32 id);
  dtl::vector<u32> mVictims;
};

class CAwardPickupItem : public CAwardDetector {
 public:
  enum EMode : s32 { kNone = -1, kLoot = 0, kTaggedItem = 1 };
  struct TRequiredTags : dtl::vector<qot::HashStringNS> {};
  using CAwardDetector::CAwardDetector;
  ~CAwardPickupItem() override;
  bool Load(const resLock& description) override;
  void OnPickupItem(const TMsgPickupItem* msg);
  void OnItemFound(const TMsgEntityFound* msg);

  s32 mMode = kNone;
  TRequiredTags* mRequiredTags = nullptr;
  s32 mAllegiance = 2;  // EFactionAllegiance: any

 private:
  void GrantLoot(CEntity* item);
  CEntity* mFoundItem = nullptr;  // the answer of the search for the picked item, while it runs
};

class CAwardResupply : public CAwardDetector {
 public:
  using CAwardDetector::CAwardDetector;
  bool Load(const resLock& description) override;
  void OnResupplyResponse(const TMsgResupplyResponse* msg, CChannel* channel);
  s32 mSupplyType = -1;
};

class CAwardExposed : public CAwardDetector {
 public:
  using CAwardDetector::CAwardDetector;
  bool Load(const resLock& description) override;
  void OnEntityExposed(const TMsgEntityExposed* msg);
  void OnTick(const TMsgOnTick* msg);
  void HearDamageDone(const TMsgDamageDone* msg, CChannel* channel) override;
  // Remaining ticks of the exposed entity; -1 when it has no entry.
  s32 GetRemainingTicks(u32 id) const;

  s32 mExposureKind = 4;

 private:
  dtl::map<u32, s32> mExposed;
};

class CAwardDamage : public CAwardDetector {
 public:
  using CAwardDetector::CAwardDetector;
  bool Load(const resLock& description) override;
  void HearDamageDone(const TMsgDamageDone* msg, CChannel* channel) override;
  void HearDestroyEntity(const TMsgDestroyEntity* msg) override;
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnEntityFound(const TMsgEntityFound* msg);
  void OnItemEquipped(const TMsgItemEquipped* msg);
  const dtl::vector<u32>& GetTargets() const { return mTargets; }

  bool mEquipmentSatisfied = true;
  qot::HashStringNS mTargetTag;
  CTagList mRequiredEquipment;
  CAwardManager::TPoint mPoint;

 private:
  void Consider(CEntity* entity);
  void CheckEquipment();
  dtl::vector<u32> mTargets;
  bool mOwnerHandlersRegistered = false;
};

class CAwardStats : public CAwardDetector {
 public:
  using CAwardDetector::CAwardDetector;
  bool Load(const resLock& description) override;
  void OnEndMatch(const TMsgEndMatch* msg);

  s32 mSource = -1;  // 0 entity, 1 level, 2 event
  s32 mTrigger = -1;
  s32 mComparison = -1;
  u32 mStatId = 0xFFFFFFFFu;
  float mValue = 0.0f;
  u32 mOperandStatId = 0xFFFFFFFFu;  // invalid: compare with mValue
};

}  // namespace qoz::game
