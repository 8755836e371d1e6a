#include "Entities/CAnimationDetector.h"

#include <cmath>
#include <cstdio>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/AnimationEvents.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Level/NetMessages.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

template <class T>
CAnimationDetector* Make() {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo());
}

const char* const kKindNames[CAnimationDetector::kKindCount] = {
    "movement", "death", "shoot", "reload", "crouch", "swap_weapon", "cover", "aim", "custom_event", "fall", "no_ammo"};

void SendMode(CChannel* channel, const char* mode, bool on) {
  TMsgSetAnimMode msg;
  msg.mMode = mode;
  msg.mEnter = on;
  msg.mFlag = false;
  channel->SendMessage(msg);
}

}  // namespace

const char* const CAnimDetectorMovement::kDirectionModes[4] = {"none", "strafe_left", "strafe_right", "backwards"};

CAnimationDetector* CAnimationDetector::Create(CEntity* entity, s32 kind) {
  CAnimationDetector* detector = nullptr;
  switch (kind) {
    case kMovement: detector = Make<CAnimDetectorMovement>(); break;
    case kDeath: detector = Make<CAnimDetectorDeath>(); break;
    case kShoot: detector = Make<CAnimDetectorShoot>(); break;
    case kReload: detector = Make<CAnimDetectorReload>(); break;
    case kCrouch: detector = Make<CAnimDetectorCrouch>(); break;
    case kSwapWeapon: detector = Make<CAnimDetectorSwapWeapon>(); break;
    case kCover: detector = Make<CAnimDetectorCover>(); break;
    case kAim: detector = Make<CAnimDetectorAim>(); break;
    case kCustomEvent: detector = Make<CAnimDetectorCustomEvent>(); break;
    case kFall: detector = Make<CAnimDetectorFall>(); break;
    case kNoAmmo: detector = Make<CAnimDetectorNoAmmo>(); break;
    default: return nullptr;
  }
  if (!detector) return nullptr;
  if (!detector->Init(entity)) {
    Destroy(detector);
    return nullptr;
  }
  detector->mKind = kind;
  return detector;
}

void CAnimationDetector::Destroy(CAnimationDetector* detector) {
  if (detector) cfg::DestroyObject(0, detector);
}

s32 CAnimationDetector::GetKindByName(const char* name) {
  if (!name) return -1;
  for (s32 i = 0; i < kKindCount; ++i)
    if (sal::StrICmp(name, kKindNames[i]) == 0) return i;
  return -1;
}

// ---- movement ----

bool CAnimDetectorMovement::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CAnimDetectorMovement::OnMoved);
  const double strafe = entity->GetStat(STAT_STRAFE_ANGLE, 60.0f);
  const double backwards = entity->GetStat(STAT_BACKWARDS_ANGLE, 60.0f);
  mStrafeCos = float(std::cos(strafe * 0.5 * M_PI / 180.0));
  mBackwardsCos = float(std::cos(backwards * 0.5 * M_PI / 180.0));
  return true;
}

void CAnimDetectorMovement::OnMoved(const TMsgEntityMoved* msg, CChannel* channel) {
  const GVec3<float>& v = msg->mVelocity;
  const GVec3<float>& f = msg->mPlacement.mDirection;
  const float s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (s > 0.0f) {
    if (!mMoving || s != mLastSpeed) {
      const float g = std::sqrt(v.x * v.x + v.y * v.y);
      const float h = std::sqrt(f.x * f.x + f.y * f.y);
      s32 direction = 0;
      // A vertical velocity or facing has no horizontal direction to compare: no direction mode.
      if (g > 0.0f && h > 0.0f && std::isfinite(g) && std::isfinite(h)) {
        const float c = (v.x / g) * (f.y / h) - (v.y / g) * (f.x / h);
        if (c >= mStrafeCos) direction = 2;
        else if (-c >= mStrafeCos) direction = 1;
        else if (-(v.x * f.x + v.y * f.y) / g >= mBackwardsCos) direction = 3;
      }
      if (direction != mDirection) {
        const s32 old = mDirection;
        mDirection = direction;
        if (old != 0 && !SendModeAlive(channel, kDirectionModes[old], false)) return;
        if (direction != 0 && !SendModeAlive(channel, kDirectionModes[direction], true)) return;
      }
    }
    RaiseEvent(ANIM_EVENT_MOVING, -1, s);
    mMoving = true;
  } else if (mMoving) {
    if (mDirection != 0) {
      const s32 old = mDirection;
      mDirection = 0;
      if (!SendModeAlive(channel, kDirectionModes[old], false)) return;
    }
    RaiseEvent(ANIM_EVENT_STOPPED, -1, -1.0f);
    mMoving = false;
  }
  mLastSpeed = s;
}

// Whoever hears a mode may end the entity, and this detector with it: false then.
bool CAnimDetectorMovement::SendModeAlive(CChannel* channel, const char* mode, bool on) {
  WeakPtr<CAnimDetectorMovement> self(this);
  SendMode(channel, mode, on);
  return self.Get() != nullptr;
}

// ---- the one-message kinds ----

bool CAnimDetectorDeath::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgDamageDone>(this, &CAnimDetectorDeath::OnDamage);
  return true;
}

void CAnimDetectorDeath::OnDamage(const TMsgDamageDone* msg) {
  if (msg->mLife <= 0.0f) RaiseEvent(ANIM_EVENT_DEAD, -1, -1.0f);
}

bool CAnimDetectorShoot::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgShoot>(this, &CAnimDetectorShoot::OnShoot);
  if (entity->GetType() != ENTITY_TYPE_PLAYER)
    entity->mChannel.RegisterCallback<TMsgEntityInCover>(this, &CAnimDetectorShoot::OnCover);
  mInCover = false;
  return true;
}

void CAnimDetectorShoot::OnShoot(const TMsgShoot* msg) {
  RaiseEvent(mInCover ? ANIM_EVENT_SHOOT_FROM_COVER : ANIM_EVENT_SHOOT, msg->mFireInterval, -1.0f);
}

void CAnimDetectorShoot::OnCover(const TMsgEntityInCover* msg) {
  if (msg->mState == 0) mInCover = true;
  else if (msg->mState == 2) mInCover = false;
}

bool CAnimDetectorReload::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgReload>(this, &CAnimDetectorReload::OnReload);
  return true;
}

void CAnimDetectorReload::OnReload(const TMsgReload* msg) {
  switch (msg->mState) {
    case 1: RaiseEvent(ANIM_EVENT_RELOAD, msg->mFrames, -1.0f); break;
    case 3: RaiseEvent(ANIM_EVENT_RELOAD_COMPLETE, msg->mFrames, -1.0f); break;
    case 4: RaiseEvent(ANIM_EVENT_PUMP, msg->mFrames, -1.0f); break;
    default: break;
  }
}

bool CAnimDetectorCrouch::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgEntityCrouchChanged>(this, &CAnimDetectorCrouch::OnCrouch);
  return true;
}

void CAnimDetectorCrouch::OnCrouch(const TMsgEntityCrouchChanged* msg) {
  RaiseEvent(msg->mCrouching ? ANIM_EVENT_CROUCH : ANIM_EVENT_STAND_UP, -1, -1.0f);
}

bool CAnimDetectorSwapWeapon::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgSwapWeapon>(this, &CAnimDetectorSwapWeapon::OnSwap);
  return true;
}

void CAnimDetectorSwapWeapon::OnSwap(const TMsgSwapWeapon* msg) {
  if (msg->mState == 0) RaiseEvent(ANIM_EVENT_WEAPON_DOWN, msg->mFrames, -1.0f);
  else if (msg->mState == 2) RaiseEvent(ANIM_EVENT_WEAPON_UP, msg->mFrames, -1.0f);
}

bool CAnimDetectorCover::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgEntityInCover>(this, &CAnimDetectorCover::OnCover);
  return true;
}

void CAnimDetectorCover::OnCover(const TMsgEntityInCover* msg) {
  static const s32 kEvents[4] = {ANIM_EVENT_ENTER_COVER, ANIM_EVENT_COVER_TO_AIM, ANIM_EVENT_LEAVE_COVER,
                                 ANIM_EVENT_AIM_TO_COVER};
  if (msg->mState >= 0 && msg->mState < 4) RaiseEvent(kEvents[msg->mState], msg->mFrames, -1.0f);
}

bool CAnimDetectorAim::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgEntityAimChanged>(this, &CAnimDetectorAim::OnAim);
  return true;
}

void CAnimDetectorAim::OnAim(const TMsgEntityAimChanged* msg) {
  RaiseEvent(msg->mAiming ? ANIM_EVENT_ENTER_AIM : ANIM_EVENT_LEAVE_AIM, msg->mTicks, -1.0f);
}

bool CAnimDetectorCustomEvent::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgNotifyAnimEvent>(this, &CAnimDetectorCustomEvent::OnEvent);
  return true;
}

void CAnimDetectorCustomEvent::OnEvent(const TMsgNotifyAnimEvent* msg) { RaiseEvent(msg->mEvent, msg->mFrames, msg->mSpeed); }

bool CAnimDetectorFall::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  entity->mChannel.RegisterCallback<TMsgEntityFalling>(this, &CAnimDetectorFall::OnFalling);
  return true;
}

void CAnimDetectorFall::OnFalling(const TMsgEntityFalling* msg) {
  if (msg->mKind == TMsgEntityFalling::kAirborne) RaiseEvent(ANIM_EVENT_FALLING, -1, -1.0f);
  else if (msg->mKind == TMsgEntityFalling::kLanded) RaiseEvent(ANIM_EVENT_STOPPED, -1, -1.0f);
}

// ---- ammunition ----

bool CAnimDetectorNoAmmo::Init(CEntity* entity) {
  if (!CAnimationDetector::Init(entity)) return false;
  mEntity = entity;
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  if (!stats) return true;
  mChannel.RegisterCallback<TMsgStatChanged>(this, &CAnimDetectorNoAmmo::OnStatChanged);
  stats->RegisterToStatChanges(STAT_CURRENT_AMMO, &mChannel);
  TMsgStatChanged now{};
  now.mStatId = STAT_CURRENT_AMMO;
  now.mNewValue = stats->GetStat(STAT_CURRENT_AMMO, 0.0f);
  now.mOldValue = now.mNewValue;
  OnStatChanged(&now);
  return true;
}

void CAnimDetectorNoAmmo::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId != STAT_CURRENT_AMMO || !mEntity) return;
  const CInventory* inventory = mEntity->GetComponent<CInventory>();
  if (!inventory) return;
  // Without a weapon in hand there is no weapon's mode to switch ("(null)_no_ammo" is nobody's).
  const char* weapon = inventory->GetItemNameInSlot(CInventory::TName("weapon"), true);
  if (!weapon || !*weapon) return;
  static char gMode[64];
  std::snprintf(gMode, sizeof gMode, "%s_no_ammo", weapon);
  SendMode(&mEntity->mChannel, gMode, msg->mNewValue == 0.0f);
}

}  // namespace qoz::game
