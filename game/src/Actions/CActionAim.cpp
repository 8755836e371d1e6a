#include "Actions/CActionAim.h"

#include <math.h>

#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Level/NetMessages.h"

namespace qoz::game {

namespace {

constexpr s32 kZoneHead = 4;

s32 SecondsToTicks(float seconds) { return ClampFloatToInt(truncf(seconds * 30.0f)); }

// The per-tick step from one value to another over the ticks of a transition. A transition shorter
// than a tick would divide by zero: it then takes the whole way in its first update.
float StepOver(float from, float to, s32 ticks) {
  if (from == to) return 0.0f;
  return ticks > 0 ? (to - from) / float(ticks) : to - from;
}

}  // namespace

// ---- aim ----

bool CActionAim::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  if (!entity || !own) return false;
  mEnterTime = entity->GetStat(STAT_ENTER_AIM_TIME, 0.0f);
  mExitTime = entity->GetStat(STAT_EXIT_AIM_TIME, 0.0f);
  mFovIdle = entity->GetStat(STAT_FOV_IDLE, 0.0f);
  mFovAim = entity->GetStat(STAT_FOV_AIM, mFovIdle);
  mCameraIdle = entity->GetStat(STAT_CAMERA_DISTANCE_IDLE, 0.0f);
  mCameraAim = entity->GetStat(STAT_CAMERA_DISTANCE_AIM, mCameraIdle);
  const s32 enter = SecondsToTicks(mEnterTime), exit = SecondsToTicks(mExitTime);
  mFovStepIn = StepOver(mFovIdle, mFovAim, enter);
  mFovStepOut = StepOver(mFovAim, mFovIdle, exit);
  mCameraStepIn = StepOver(mCameraIdle, mCameraAim, enter);
  mCameraStepOut = StepOver(mCameraAim, mCameraIdle, exit);
  own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionAim::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionAim::Announce(CChannel* channel, bool aiming, float seconds) const {
  if (channel) channel->SendMessage(TMsgEntityAimChanged{GetEntityId(), aiming, SecondsToTicks(seconds)});
}

bool CActionAim::SetView(CChannel* channel, float fov, float camera) {
  if (!channel) return true;
  WeakPtr<CAction> alive(this);
  channel->SendMessage(TMsgSetStat{STAT_FOV, fov, false});
  if (!alive.Get()) return false;
  channel->SendMessage(TMsgSetStat{STAT_CAMERA_DISTANCE, camera, false});
  return alive.Get() != nullptr;
}

bool CActionAim::StepView(CChannel* channel, float fovStep, float cameraStep) {
  WeakPtr<CAction> alive(this);
  channel->SendMessage(TMsgAddStatBonus{STAT_FOV, fovStep, false});
  if (!alive.Get()) return false;
  channel->SendMessage(TMsgAddStatBonus{STAT_CAMERA_DISTANCE, cameraStep, false});
  return alive.Get() != nullptr;
}

void CActionAim::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  const CEntity* entity = GetEntity();
  switch (state) {
    case STATE_ENTERING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eEntering", "OnEnter");
        Announce(channel, true, mEnterTime);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eEntering", "OnUpdate");
        if (!channel || !entity || !StepView(channel, mFovStepIn, mCameraStepIn)) break;
        if (entity->GetStat(STAT_FOV, 0.0f) <= mFovAim) {
          ChangeState(STATE_AIMING);
          SetView(channel, mFovAim, mCameraAim);
        }
      }
      break;
    case STATE_LEAVING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eLeaving", "OnEnter");
        Announce(channel, false, mExitTime);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eLeaving", "OnUpdate");
        if (!channel || !entity || !StepView(channel, mFovStepOut, mCameraStepOut)) break;
        if (entity->GetStat(STAT_FOV, 0.0f) >= mFovIdle) {
          SetFinished(true);
          SetView(channel, mFovIdle, mCameraIdle);
        }
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent == ACTION_EVENT_AIM) ChangeState(event->mFlag ? STATE_ENTERING : STATE_LEAVING);
      } else if (Is<TMsgCancelAction>(type)) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        if (static_cast<const TMsgCancelAction*>(message)->mActionId != GetId()) break;
        const s32 id = GetEntityId();
        if (SetView(channel, mFovIdle, mCameraIdle) && channel)
          channel->SendMessage(TMsgEntityAimChanged{id, false, 0});
      }
      break;
    default:
      break;
  }
}

// ---- accuracy ----

bool CActionAccuracy::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* own = manager->GetEntityChannel();
  if (!own) return false;
  own->RegisterCallback<TMsgEntityAimChanged>(this, &CAction::HandleMessage);
  own->RegisterCallback<TMsgEntityCrouchChanged>(this, &CAction::HandleMessage);
  own->RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  own->RegisterCallback<TMsgSetAutotarget>(this, &CAction::HandleMessage);
  mPosture = 0;
  return true;
}

void CActionAccuracy::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgEntityAimChanged>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgEntityCrouchChanged>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgSetAutotarget>(this, &CAction::HandleMessage);
}

void CActionAccuracy::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state == 0) {
    if (Is<TMsgActionUpdateState>(type)) {
      log.Handled("eStart", "OnUpdate");
      UpdateAccuracy();
    }
    return;
  }
  if (state != GLOBAL_STATE) return;
  if (Is<TMsgEntityAimChanged>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityAimChanged");
    SetPosture(POSTURE_AIMING, static_cast<const TMsgEntityAimChanged*>(message)->mAiming);
  } else if (Is<TMsgEntityCrouchChanged>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityCrouchChanged");
    SetPosture(POSTURE_CROUCHED, static_cast<const TMsgEntityCrouchChanged*>(message)->mCrouching != 0);
  } else if (Is<TMsgEntityMoved>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityMoved");
    const GVec3<float>& v = static_cast<const TMsgEntityMoved*>(message)->mVelocity;
    SetPosture(POSTURE_MOVING, v.x != 0.0f || v.y != 0.0f || v.z != 0.0f);
  } else if (Is<TMsgSetAutotarget>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgSetAutotarget");
    const auto* target = static_cast<const TMsgSetAutotarget*>(message);
    if (target->mEntity && target->mZone == kZoneHead) {
      if (!(mPosture & POSTURE_HEAD_TARGET)) {
        const CEntity* entity = GetEntity();
        const bool hasStats = entity && entity->GetComponent<CStatsTable>();
        mRecoveryCounter = 0;
        const s32 ticks = hasStats ? SecondsToTicks(entity->GetStat(STAT_HEADSHOT_ACCURACY_RECOVERY_TIME, 0.0f)) : 0;
        mRecoveryTicks = ticks > 0 ? u32(ticks) : 0u;
      }
      SetPosture(POSTURE_HEAD_TARGET, true);
    } else {
      SetPosture(POSTURE_HEAD_TARGET, false);
    }
  }
}

void CActionAccuracy::UpdateAccuracy() {
  CEntity* entity = GetEntity();
  CStatsTable* stats = entity ? entity->GetComponent<CStatsTable>() : nullptr;
  if (!stats) return;
  const bool aiming = mPosture & POSTURE_AIMING, crouched = mPosture & POSTURE_CROUCHED;
  u32 stat = STAT_ACCURACY;
  if (mPosture & POSTURE_MOVING) stat = aiming ? STAT_MOVE_AIM_ACCURACY : crouched ? STAT_MOVE_CROUCH_ACCURACY : STAT_MOVE_ACCURACY;
  else if (aiming) stat = STAT_AIM_ACCURACY;
  else if (crouched) stat = STAT_CROUCH_ACCURACY;
  const float value = stats->GetStat(stat, 0.0f);
  const float base = value > 0.0f ? value : 0.0f;

  float m = 1.0f;
  if ((mPosture & POSTURE_HEAD_TARGET) && !aiming && mRecoveryCounter < mRecoveryTicks) {
    ++mRecoveryCounter;
    const float t = float(mRecoveryCounter) / float(mRecoveryTicks);
    m = t + (1.0f - t) * stats->GetStat(STAT_HEADSHOT_ACCURACY, 1.0f);
  }
  const CStatsTable::TStat* current = stats->FindStat(STAT_CURRENT_ACCURACY);
  if (current && current->mValue == base * m) return;
  stats->DefineStat(STAT_CURRENT_ACCURACY, base, m, current ? current->mFlags : 0u);
}

}  // namespace qoz::game
