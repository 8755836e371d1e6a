#include "Actions/CActionPresentation.h"

#include <math.h>

#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CStatsLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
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
