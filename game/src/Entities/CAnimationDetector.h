#pragma once
// Animation detectors: small listeners that turn an entity's gameplay messages into one pending
// animation event (with a frame count and a speed) that the animator reads and clears once a tick.
// The movement and ammunition detectors also switch animation modes directly.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "qot/types.h"

namespace qoz::game {

class CEntity;
struct TMsgEntityMoved;
struct TMsgDamageDone;
struct TMsgShoot;
struct TMsgEntityInCover;
struct TMsgReload;
struct TMsgEntityCrouchChanged;
struct TMsgSwapWeapon;
struct TMsgEntityAimChanged;
struct TMsgNotifyAnimEvent;
struct TMsgEntityFalling;
struct TMsgStatChanged;

class CAnimationDetector : public CWeakRefTarget {
 public:
  enum EKind : s32 {
    kMovement = 0,
    kDeath,
    kShoot,
    kReload,
    kCrouch,
    kSwapWeapon,
    kCover,
    kAim,
    kCustomEvent,
    kFall,
    kNoAmmo,
    kKindCount
  };

  virtual ~CAnimationDetector() = default;
  // Null for a kind outside 0 to 10 or a detector that does not initialise.
  static CAnimationDetector* Create(CEntity* entity, s32 kind);
  static void Destroy(CAnimationDetector* detector);
  // Case-insensitive; -1 for an unknown or null name.
  static s32 GetKindByName(const char* name);

  // Subscribes to what the kind needs; false without an entity.
  virtual bool Init(CEntity* entity) { return entity != nullptr; }
  virtual void Update() {}
  virtual void RaiseEvent(s32 event, s32 frames, float speed) {
    mEvent = event;
    mFrames = frames;
    mSpeed = speed;
  }

  s32 mKind = -1;
  s32 mEvent = -1;
  s32 mFrames = -1;
  float mSpeed = -1.0f;
};

class CAnimDetectorMovement : public CAnimationDetector {
 public:
  // Mode names by direction; 0 is no mode.
  static const char* const kDirectionModes[4];
  bool Init(CEntity* entity) override;
  void OnMoved(const TMsgEntityMoved* msg, CChannel* channel);
  bool SendModeAlive(CChannel* channel, const char* mode, bool on);
  bool mMoving = false;
  s32 mDirection = 0;
  float mLastSpeed = 0.0f;
  float mStrafeCos = 0.0f;
  float mBackwardsCos = 0.0f;
};

class CAnimDetectorDeath : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnDamage(const TMsgDamageDone* msg);
};

class CAnimDetectorShoot : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnShoot(const TMsgShoot* msg);
  void OnCover(const TMsgEntityInCover* msg);
  bool mInCover = false;
};

class CAnimDetectorReload : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnReload(const TMsgReload* msg);
};

class CAnimDetectorCrouch : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnCrouch(const TMsgEntityCrouchChanged* msg);
};

class CAnimDetectorSwapWeapon : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnSwap(const TMsgSwapWeapon* msg);
};

class CAnimDetectorCover : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnCover(const TMsgEntityInCover* msg);
};

class CAnimDetectorAim : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnAim(const TMsgEntityAimChanged* msg);
};

class CAnimDetectorCustomEvent : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnEvent(const TMsgNotifyAnimEvent* msg);
};

class CAnimDetectorFall : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnFalling(const TMsgEntityFalling* msg);
};

class CAnimDetectorNoAmmo : public CAnimationDetector {
 public:
  bool Init(CEntity* entity) override;
  void OnStatChanged(const TMsgStatChanged* msg);
  CChannel mChannel;
  CEntity* mEntity = nullptr;
};

}  // namespace qoz::game
