#pragma once
// Actions that reach the player's eyes: "launch_fx" starts named effects through the level's effect
// manager, "fade_screen" sends one screen fade to the HUD, "enable_physics" turns its entity's
// physics on or off. The last two act on their first update and finish.
#include "Actions/CAction.h"
#include "Data/StatIds.h"
#include "Entities/CPositionDesc.h"
#include "Game/CTagList.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/string.h"

namespace qoz::game {

class CActionInfoLaunchFX : public CActionInfo {
 public:
  static constexpr u32 kMaxNames = 5;

  CActionInfoLaunchFX() = default;
  ~CActionInfoLaunchFX() override;
  // Fails when "name" gives neither a name nor "get_from_entity", lists more names than there are
  // effect slots, or when "tags" or "direction" do not load.
  bool Load(const char* name, const resLock& value) override;
  const char* GetEffectName(u32 i) const { return i < mNameCount ? mNames[i].c_str() : nullptr; }

  dtl::string mNames[kMaxNames];
  u32 mNameCount = 0;
  bool mFinishOnLaunch = true;
  GVec3<float> mDirection;
  bool mNameFromEntity = false;
  bool mUpdateTargetPos = false;
  bool mUpdateResetTimer = false;
  bool mUseEventPos = false;
  CTagList* mTags = nullptr;  // owned; null without "tags"
  bool mUpdateTargetIsEventEntity = false;
};

class CActionInfoFadeScreen : public CActionInfo {
 public:
  // Fails without a known "fade_type", for an unknown "time_stat" and for numbers that are not finite.
  bool Load(const char* name, const resLock& value) override;

  s32 mFadeType = 0;
  u32 mTimeStat = kInvalidStatId;
  bool mAutoDisable = true;
  GColor<float> mColor{0.0f, 0.0f, 0.0f, 0.0f};
  float mTime = 0.0f;
  dtl::string mSourceTemplate;  // empty for the owner's stats
};

class CActionInfoEnablePhysics : public CActionInfo {
 public:
  bool Load(const char* name, const resLock& value) override;
  bool mEnabled = false;
};

// Launches its effects on its first update, at the entity (or at the launching event's place), then
// either finishes, leaving them to the effect manager, or keeps steering them every update until it
// is cancelled; only a cancel stops them.
class CActionLaunchFX : public CAction {
 public:
  enum EState : s32 { STATE_LAUNCHING = 0, STATE_WAITING = 1 };
  static constexpr u32 kSlots = CActionInfoLaunchFX::kMaxNames;

  // Fails when it must launch at the event's place and the event's entity lacks the tags.
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  // -1 for a slot whose effect did not start or was cancelled.
  s32 GetEffectId(u32 slot) const { return slot < kSlots ? mEffects[slot] : -1; }

 private:
  const CActionInfoLaunchFX* Info() const { return static_cast<const CActionInfoLaunchFX*>(GetInfo()); }
  GVec3<float> LaunchPosition() const;
  // Each returns false once the action is gone (a listener ended it).
  bool Launch();
  bool UpdateEffects();
  bool CancelEffects();

  s32 mEffects[kSlots] = {-1, -1, -1, -1, -1};
  GVec3<float> mTargetPoint;
  bool mTargetPointSet = false;
  s32 mPositionSource = -1;  // 0 the entity, 1 the launching event
  CPositionDesc mEventPlacement;
  s32 mUpdateEntityId = -1;
};

class CActionFadeScreen : public CAction {
 public:
  enum EState : s32 { STATE_LAUNCHING = 0 };
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

class CActionEnablePhysics : public CAction {
 public:
  enum EState : s32 { STATE_RUNNING = 0 };
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

}  // namespace qoz::game
