#include "Actions/CActionPresentation.h"

#include <math.h>

#include <string.h>

#include "Actions/CActionManager.h"
#include "Data/DataReaders.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/CStatsLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const char* TextOf(const resLock& lock) {
  const u32 type = lock.GetType();
  return type == res::TYPE_STRING || type == res::TYPE_ID ? lock.AsString(nullptr) : nullptr;
}

// Exactly n finite numbers.
bool ReadNumbers(const resLock& lock, float* out, u32 n) {
  if (lock.GetType() != res::TYPE_ARRAY || lock.GetSize() != n) return false;
  for (u32 i = 0; i < n; ++i) {
    const resLock item = lock.Item(i);
    const u32 type = item.GetType();
    if (type != res::TYPE_FLOAT && type != res::TYPE_INT && type != res::TYPE_UINT) return false;
    out[i] = item.AsFloat(0.0f);
    if (!isfinite(out[i])) return false;
  }
  return true;
}

}  // namespace

// ---- launch_fx ----

CActionInfoLaunchFX::~CActionInfoLaunchFX() { cfg::DestroyObject(0, mTags); }

bool CActionInfoLaunchFX::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock names = value.DictFind("name");
  if (names.GetType() == res::TYPE_ARRAY) {
    // The effects go into five slots: a longer list is refused rather than cut or overrun.
    if (names.GetSize() > kMaxNames) return false;
    for (u32 i = 0; i < names.GetSize(); ++i) {
      const char* text = TextOf(names.Item(i));
      if (!text) return false;
      if (text[0]) mNames[mNameCount++] = text;
    }
  } else if (const char* text = TextOf(names)) {
    if (TName(text) == TName("get_from_entity")) mNameFromEntity = true;
    else if (text[0]) mNames[mNameCount++] = text;
  }
  if (mNameCount == 0 && !mNameFromEntity) return false;
  const resLock tags = value.DictFind("tags");
  if (!tags.IsEmpty()) {
    const u32 type = tags.GetType();
    if (type != res::TYPE_ARRAY && type != res::TYPE_STRING && type != res::TYPE_ID) return false;
    mTags = cfg::CreateObject<CTagList>(0);
    if (!mTags || !mTags->Load(tags)) return false;
  }
  mFinishOnLaunch = value.DictFind("finish_on_launch").AsBool(true);
  const resLock direction = value.DictFind("direction");
  if (!direction.IsEmpty()) {
    float d[3];
    if (!ReadNumbers(direction, d, 3)) return false;
    mDirection = GVec3<float>(d[0], d[1], d[2]);
  }
  mUpdateTargetPos = value.DictFind("update_target_pos").AsBool(false);
  mUpdateResetTimer = value.DictFind("update_reset_timer").AsBool(false);
  mUseEventPos = value.DictFind("use_event_pos_desc").AsBool(false);
  mUpdateTargetIsEventEntity = value.DictFind("update_target").AsId(TName()) == TName("entity_from_event");
  return true;
}

bool CActionLaunchFX::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoLaunchFX* d = Info();
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  CChannel* level = manager->GetLevelChannel();
  if (d->mUseEventPos && cause) {
    TMsgQueryEntityHasTags query;
    query.mEntityId = cause->mValue;
    query.mTags = d->mTags;
    query.mMode = TMsgQueryEntityHasTags::kAnyDescTag;
    if (level) level->SendMessage(query);
    if (!query.mResult) return false;
    mPositionSource = 1;
    mEventPlacement = cause->mPlacement;
  }
  if (d->mUpdateTargetIsEventEntity && cause) mUpdateEntityId = cause->mValue;
  if (mPositionSource < 0) mPositionSource = 0;
  if (level) level->RegisterCallback<TMsgShootResult>(this, &CAction::HandleMessage);
  return true;
}

void CActionLaunchFX::Unsubscribe(CChannel*, CChannel* level) {
  if (level) level->RemoveCallback<TMsgShootResult>(this, &CAction::HandleMessage);
}

GVec3<float> CActionLaunchFX::LaunchPosition() const {
  if (mPositionSource == 1) return mEventPlacement.mPosition;
  const CEntity* entity = GetEntity();
  if (!entity) return GVec3<float>();
  if (EntityTypeHasMotor(entity->GetType()))
    if (const CMotor* motor = entity->GetComponent<CMotor>()) return motor->GetPosition().mPosition;
  if (const CProjectileController* projectile = entity->GetComponent<CProjectileController>())
    return projectile->GetPosition();
  if (const CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) return placement->mPosition;
  // Nothing places it: the level's origin.
  return GVec3<float>();
}

bool CActionLaunchFX::Launch() {
  const CActionInfoLaunchFX* d = Info();
  CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr;
  const GVec3<float> position = LaunchPosition();
  // Until the owner's first shot is heard, steered effects point where they started.
  if (!mTargetPointSet) mTargetPoint = position;
  const CEntity* owner = GetEntity();
  const s32 ownerId = GetEntityId();
  WeakPtr<CAction> alive(this);
  auto launch = [&](u32 slot, const char* name) {
    TMsgLaunchEffect msg{name, position, d->mDirection, ownerId, -1};
    if (level) level->SendMessage(msg);
    if (!alive.Get()) return false;
    mEffects[slot] = msg.mInstance;
    return true;
  };
  if (d->mNameFromEntity) {
    // "barrel_03" launches "barrel"; a name with no underscore past its first letter is taken whole.
    char name[sizeof owner->mName] = {};
    if (owner) {
      memcpy(name, owner->mName, sizeof name - 1);
      char* cut = strrchr(name, '_');
      if (cut && cut != name) *cut = '\0';
    }
    if (!launch(0, name)) return false;
  } else {
    for (u32 i = 0; i < d->mNameCount && i < kSlots; ++i)
      if (!launch(i, d->GetEffectName(i))) return false;
  }
  return true;
}

bool CActionLaunchFX::UpdateEffects() {
  const CActionInfoLaunchFX* d = Info();
  CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr;
  if (!level) return true;
  WeakPtr<CAction> alive(this);
  for (u32 slot = 0; slot < kSlots; ++slot) {
    if (mEffects[slot] == -1) continue;
    TMsgUpdateEffect msg;
    msg.mInstance = mEffects[slot];
    msg.mRestart = d->mUpdateResetTimer ? 1 : 0;
    if (mUpdateEntityId == -1) {
      if (!d->mUpdateTargetPos && !d->mUpdateResetTimer) continue;
      msg.mPosition = mTargetPoint;
    } else {
      msg.mEntityId = mUpdateEntityId;
    }
    level->SendMessage(msg);
    if (!alive.Get()) return false;
  }
  return true;
}

bool CActionLaunchFX::CancelEffects() {
  CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr;
  WeakPtr<CAction> alive(this);
  for (s32& effect : mEffects) {
    if (effect == -1) continue;
    // Emptied first, so a cancel heard again while this one is sent stops nothing twice.
    const s32 id = effect;
    effect = -1;
    if (level) level->SendMessage(TMsgCancelEffect{id});
    if (!alive.Get()) return false;
  }
  return true;
}

void CActionLaunchFX::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  switch (state) {
    case STATE_LAUNCHING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eLaunching", "OnUpdate");
        if (!Launch()) return;
        if (Info()->mFinishOnLaunch) SetFinished(true);
        else ChangeState(STATE_WAITING);
        UpdateEffects();
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaiting", "OnUpdate");
        UpdateEffects();
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgShootResult>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgShootResult");
        const auto* shot = static_cast<const TMsgShootResult*>(message);
        // Another peer's shot arrives from the wire: a point that is not finite steers nothing.
        const GVec3<float>& p = shot->mPoint;
        if (shot->mFirerId != -1 && shot->mFirerId == GetEntityId() && isfinite(p.x) && isfinite(p.y) && isfinite(p.z)) {
          mTargetPoint = shot->mPoint;
          mTargetPointSet = true;
        }
      } else if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        CancelEffects();
      }
      break;
    default:
      break;
  }
}

// ---- fade_screen ----

bool CActionInfoFadeScreen::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const TName type = value.DictFind("fade_type").AsId(TName());
  if (type == TName("color_to_scene")) mFadeType = 0;
  else if (type == TName("scene_to_color")) mFadeType = 1;
  else return false;
  const resLock stat = value.DictFind("time_stat");
  if (!stat.IsEmpty()) {
    const TName id = stat.AsId(TName());
    mTimeStat = id.IsEmpty() ? kInvalidStatId : FindStatId(id.c_str());
    if (mTimeStat == kInvalidStatId) return false;
    if (const char* source = TextOf(value.DictFind("source_template"))) mSourceTemplate = source;
  }
  mTime = value.DictFind("time").AsFloat(0.0f);
  if (!isfinite(mTime)) return false;
  mAutoDisable = value.DictFind("auto_disable").AsBool(true);
  const resLock color = value.DictFind("color");
  if (!color.IsEmpty()) {
    float c[4];
    if (!ReadNumbers(color, c, 4)) return false;
    mColor = GColor<float>(c[0], c[1], c[2], c[3]);
  }
  return true;
}

void CActionFadeScreen::OnState(s32 state, u32 type, const void*, CChannel*) {
  CStateLog log(*this);
  if (state != STATE_LAUNCHING || !Is<TMsgActionUpdateState>(type)) return;
  log.Handled("eLaunching", "OnUpdate");
  const auto* d = static_cast<const CActionInfoFadeScreen*>(GetInfo());
  float time = d->mTime;
  if (d->mTimeStat != kInvalidStatId) {
    if (!d->mSourceTemplate.empty()) {
      // A template the library does not know fades at once.
      const CStatsTable* stats = CStatsLibrary::Get()->GetTemplate(d->mSourceTemplate.c_str());
      time = stats ? stats->GetStat(d->mTimeStat, 0.0f) : 0.0f;
    } else {
      const CEntity* owner = GetEntity();
      time = owner ? owner->GetStat(d->mTimeStat, 0.0f) : 0.0f;
    }
  }
  WeakPtr<CAction> alive(this);
  if (CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr)
    level->SendMessage(TMsgFadeScreen{d->mFadeType, time, d->mAutoDisable, d->mColor});
  if (alive.Get()) SetFinished(true);
}

// ---- enable_physics ----

bool CActionInfoEnablePhysics::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mEnabled = value.DictFind("enabled").AsBool(false);
  return true;
}

void CActionEnablePhysics::OnState(s32 state, u32 type, const void*, CChannel*) {
  CStateLog log(*this);
  if (state != STATE_RUNNING || !Is<TMsgActionUpdateState>(type)) return;
  log.Handled("eRunning", "OnUpdate");
  const bool enabled = static_cast<const CActionInfoEnablePhysics*>(GetInfo())->mEnabled;
  WeakPtr<CAction> alive(this);
  if (CChannel* own = GetManager() ? GetManager()->GetEntityChannel() : nullptr)
    own->SendMessage(TMsgSetPhysicsEnabled{enabled});
  if (alive.Get()) SetFinished(true);
}

}  // namespace qoz::game
