#pragma once
// The network relays: senders, on an entity this device simulates, hand its movement, shots,
// explosions and damage to the network adapter's "NetOutputChannel"; receivers, on another device's
// entity, take what the adapter posts on "NetInputChannel" and give it to their entity. They hold no
// game logic, stay in their one state for the life of the entity, and use the base description.
#include "Actions/CAction.h"
#include "Entities/CPositionDesc.h"

namespace qoz::game {

// "move_sender": the entity's movement, thinned out: starts, stops, speed changes, sharp turns and
// jumps at once, a steady movement every 6 ticks, nothing while it stands where it was last sent.
class CActionMoveSender : public CAction {
 public:
  static constexpr s32 kRefreshTicks = 6;
  static constexpr float kSpeedChange = 0.02f;

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  // The number the next move of this device will carry; every sender shares it.
  static u16 PeekSequence();
  static void SetSequence(u16 next);

 private:
  GVec3<float> mLastVelocity;
  GVec3<float> mLastDisplacement;
  CPositionDesc mLastPlacement;
  u32 mLastSendTick = 0;
  CChannel* mOutput = nullptr;
};

// "move_receiver": the other device's moves for this entity, as motor orders, oldest dropped.
class CActionMoveReceiver : public CAction {
 public:
  // A move heard this long after the last one taken is taken whatever its number (3 s).
  static constexpr u32 kSilenceTicks = 90;

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  // Whether a move numbered `sequence` is not older than `last`: numbers wrap round after 65,535,
  // so they compare as serial numbers (the nearer way round the circle wins).
  static bool IsNotOlder(u16 sequence, u16 last) { return s16(u16(sequence - last)) >= 0; }

 private:
  u16 mLastSequence = 0;
  u32 mLastTakenTick = 0;
  bool mAccepted = false;  // nothing taken yet: the first move is taken whatever its number
};

// "shoot_sender" and "explosion_sender": the entity's own shot results or explosions, unchanged.
class CActionNetEventSender : public CAction {
 public:
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

 private:
  CChannel* mOutput = nullptr;
};

// "shoot_receiver": the other device's shots of this entity, fired again here at the same point.
class CActionShootReceiver : public CAction {
 public:
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

// "damage_sender": every damage report of the entity.
class CActionDamageSender : public CAction {
 public:
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

 private:
  CChannel* mOutput = nullptr;
};

// "damage_receiver": the other device's damage reports of this entity, mirrored here.
class CActionDamageReceiver : public CAction {
 public:
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

}  // namespace qoz::game
