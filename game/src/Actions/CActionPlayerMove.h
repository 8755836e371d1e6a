#pragma once
// The player's own movement, turned from the touch controls' action events into motor orders:
// - "player_move": the movement stick moves the entity relative to where it faces (x forward, y to
//   the side, the stick's length its speed), or, with a "dest", walks it to that point and ends on
//   arrival;
// - "player_rotate": a rotation drag turns the entity; when the drag ends it eases back to the
//   heading it had when the action started;
// - "player_dizzy": adds up how much the player turns and raises "player_dizzy" when the total
//   passes the limit before it has had time to cool down.
#include "Actions/CAction.h"
#include "Entities/ComponentMessages.h"

namespace qoz::game {

class CActionInfoPlayerMove : public CActionInfo {
 public:
  bool Load(const char* name, const resLock& value) override;

  bool mHasDestination = false;
  GVec3<float> mDestination;
};

class CActionInfoPlayerRotate : public CActionInfo {
 public:
  bool Load(const char* name, const resLock& value) override;

  float mReturnSpeed = 10.0f * 3.14159265358979f / 180.0f;  // radians per tick
};

class CActionInfoPlayerDizzy : public CActionInfo {
 public:
  bool Load(const char* name, const resLock& value) override;

  s32 mTicksBeforeCooldown = 0;
  float mCooldownRate = 0.0f;
  float mDizzinessLimit = 0.0f;
};

class CActionPlayerMove : public CAction {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_RUNNING = 1, STATE_GOING_TO_DEST = 2 };
  // Arrival: the squared distance to the destination below this.
  static constexpr float kArrivalDistanceSq = 0.05f;

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  const GVec3<float>& GetForward() const { return mForward; }

 private:
  const CActionInfoPlayerMove* Info() const { return static_cast<const CActionInfoPlayerMove*>(GetInfo()); }
  void ApplyInput(CChannel* channel) const;
  // A "movement" event's stick becomes the input; false for another event or a stick that is no number.
  bool TakeStick(const TMsgActionEvent& event);

  float mInputX = 0.0f;
  float mInputY = 0.0f;
  GVec3<float> mForward;
};

class CActionPlayerRotate : public CAction {
 public:
  enum EState : s32 { STATE_ROTATING = 0, STATE_RETURNING = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  float GetHeading() const { return mHeading; }
  float GetBaseHeading() const { return mBaseHeading; }

 private:
  const CActionInfoPlayerRotate* Info() const { return static_cast<const CActionInfoPlayerRotate*>(GetInfo()); }

  float mHeading = 0.0f;
  float mBaseHeading = 0.0f;
  float mReturnRate = 0.0f;
  float mReturnProgress = 0.0f;
};

class CActionPlayerDizzy : public CAction {
 public:
  enum EState : s32 { STATE_RUNNING = 0, STATE_COOLING_DOWN = 1 };
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  float GetDizziness() const { return mDizziness; }
  s32 GetCountdown() const { return mCountdown; }

 private:
  const CActionInfoPlayerDizzy* Info() const { return static_cast<const CActionInfoPlayerDizzy*>(GetInfo()); }

  float mDizziness = 0.0f;
  s32 mCountdown = -1;
};

}  // namespace qoz::game
