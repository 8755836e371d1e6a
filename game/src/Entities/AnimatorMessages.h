#pragma once
// What the animator, its detectors and the presentation say to each other on an entity's channel:
// the animation a layer plays and its speed, effects launched and cancelled along an animation, the
// layer files, and the gameplay messages only the detectors read.
#include "Entities/CPositionDesc.h"
#include "gfx/api/Handles.h"
#include "qot/types.h"
#include "res/resFileId.h"

namespace qoz::game {

class CAnimation;

// To the presentation. start, speed, loop and fractional are the animation module's play
// parameters; blendTime is in seconds, frames in ticks (-1 no limit). direct plays on the object's
// root animation; forceStop fades a layer out even when its animation asks to be kept.
struct TMsgSetAnimation {
  s32 mEvent = -1;
  const CAnimation* mAnimation = nullptr;
  s32 mLayer = 0;
  float mStart = 0.0f;
  float mSpeed = 1.0f;
  bool mLoop = false;
  bool mFractional = true;
  float mBlendTime = 0.0f;
  s32 mFrames = -1;
  bool mDirect = false;
  bool mForceStop = false;
};

struct TMsgSetAnimSpeed {
  const CAnimation* mAnimation = nullptr;
  s32 mLayer = 0;
  float mSpeed = 1.0f;
};

// The receiver writes the id of the effect instance it started into mInstance (-1: none).
struct TMsgLaunchEffect {
  const char* mName = nullptr;
  GVec3<float> mPosition;
  GVec3<float> mOffset;
  s32 mEntityId = -1;
  s32 mInstance = -1;
};

struct TMsgCancelEffect {
  s32 mInstance = -1;
};

// Moves a running effect's animated object (its target dummy when it has one). restart 1 gives it
// its whole time again; mFound is set when a running animated object has that id.
struct TMsgUpdateEffect {
  s32 mInstance = -1;
  s32 mEntityId = -1;
  GVec3<float> mPosition;
  u8 mRestart = 0;
  u8 mFound = 0;  // out
};

struct TMsgCreateAnimLayer {
  s32 mLayer = 0;
  resFileId mFile;
};

struct TMsgEnableAnimator {
  bool mEnabled = true;
};

// An animation event raised by whoever knows it (scripts, cut scenes) as it stands.
struct TMsgNotifyAnimEvent {
  s32 mEvent = -1;
  s32 mFrames = -1;
  float mSpeed = -1.0f;
};

// Cover transitions: 0 entering, 1 from cover to aiming, 2 leaving, 3 from aiming back to cover.
struct TMsgEntityInCover {
  s32 mEntityId = -1;
  s32 mFrames = 0;
  s32 mState = 0;
};

// ---- presentation ----

// To the level presentation: where its camera stands and looks. Modes: 1 look from mPosition
// towards mLookAt, 2 turn (mPosition holds pitch and heading in radians), 3 move to mPosition,
// 4 set the field of view to mFov. mUp is not read there.
struct TMsgSetCameraParams {
  s32 mMode = 1;
  GVec3<float> mPosition;
  GVec3<float> mLookAt;
  GVec3<float> mUp{0.0f, 0.0f, 1.0f};
  float mFov = 0.0f;
};

struct TMsgAnimateCameraRotation {
  float mYaw = 0.0f;
  float mPitch = 0.0f;
  s32 mDurationMs = 0;
};

// Answered in place: the frame of that name under the entity's scene object (empty when absent).
struct TMsgGetEntityNode {
  const char* mName = nullptr;
  gfxScnFrame* mFrame = nullptr;
};

struct TMsgSetEntityScale {
  GVec3<float> mScale{1.0f, 1.0f, 1.0f};
};

}  // namespace qoz::game
