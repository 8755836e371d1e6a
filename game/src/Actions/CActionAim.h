#pragma once
// The aiming state of an entity, kept in its stats. "aim" zooms the view in and out on the "aim"
// event: "fov" and "camera_distance" move a step a tick between their idle and aim values, and the
// change is announced with TMsgEntityAimChanged. "accuracy" works out "current_accuracy" every
// tick from the posture (aiming, crouched, moving) and a penalty that fades while the auto-target
// sits on a head; the shoot action reads it as the spread of its shots (larger is less precise).
// Both take every value from stats and read their descriptions through the common keys only.
#include "Actions/CAction.h"

namespace qoz::game {

class CActionAim : public CAction {
 public:
  enum EState : s32 { STATE_START = 0, STATE_ENTERING = 1, STATE_AIMING = 2, STATE_LEAVING = 3 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  float GetFovStepIn() const { return mFovStepIn; }
  float GetFovStepOut() const { return mFovStepOut; }
  float GetCameraStepIn() const { return mCameraStepIn; }

 private:
  void Announce(CChannel* channel, bool aiming, float seconds) const;
  // Each sends the field of view's message, then the camera distance's; false when what heard them
  // ended the entity, and this action with it.
  bool SetView(CChannel* channel, float fov, float camera);
  bool StepView(CChannel* channel, float fovStep, float cameraStep);

  float mFovStepIn = 0.0f;
  float mFovStepOut = 0.0f;
  float mFovIdle = 0.0f;
  float mFovAim = 0.0f;
  float mCameraIdle = 0.0f;
  float mCameraAim = 0.0f;
  float mCameraStepIn = 0.0f;
  float mCameraStepOut = 0.0f;
  float mEnterTime = 0.0f;
  float mExitTime = 0.0f;
};

class CActionAccuracy : public CAction {
 public:
  enum EPosture : u32 { POSTURE_AIMING = 1, POSTURE_CROUCHED = 2, POSTURE_MOVING = 4, POSTURE_HEAD_TARGET = 8 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  void UpdateAccuracy();
  u32 GetPosture() const { return mPosture; }

 private:
  void SetPosture(u32 bit, bool on) { mPosture = on ? (mPosture | bit) : (mPosture & ~bit); }

  u32 mPosture = 0;
  u32 mRecoveryTicks = 0;
  u32 mRecoveryCounter = 0;
};

}  // namespace qoz::game
