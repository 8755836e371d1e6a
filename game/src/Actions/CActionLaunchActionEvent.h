#pragma once
// "launch_action_event": sends one action event and finishes: to the entity's own actions, to an
// item of its inventory, or to the entity whose id the launching event carried (then with the
// sender's placement and id, so the receiver can react to where the sender is).
#include "Actions/CAction.h"
#include "qot/dtl/string.h"

namespace qoz::game {

class CActionInfoLaunchActionEvent : public CActionInfo {
 public:
  // Fails without a known "action_event".
  bool Load(const char* name, const resLock& value) override;

  s32 mActionEvent = -1;
  dtl::string mTargetWeapon;  // empty: none
  bool mTargetEntity = false;
};

class CActionLaunchActionEvent : public CAction {
 public:
  enum EState : s32 { STATE_START = 0, STATE_LAUNCHING = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetTargetEntityId() const { return mTargetEntityId; }

 private:
  const CActionInfoLaunchActionEvent* Info() const {
    return static_cast<const CActionInfoLaunchActionEvent*>(GetInfo());
  }
  void Launch(CChannel* own);
  void OnFound(CEntity* target);

  s32 mRequestId = -1;
  s32 mTargetEntityId = -1;
};

}  // namespace qoz::game
