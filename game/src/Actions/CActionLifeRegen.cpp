#include "Actions/CActionLifeRegen.h"

#include <math.h>

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Level/NetMessages.h"
#include "qot/dtl/TypeId.h"

namespace qoz::game {

namespace {

bool ReadStat(const resLock& value, const char* key, u32& out) {
  const qot::HashStringNS name = value.DictFind(key).AsId(qot::HashStringNS());
  out = FindStatId(name.c_str());
  return out != kInvalidStatId;
}

}  // namespace

bool CActionInfoLifeRegen::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  if (!ReadStat(value, "life_regen_time_before_start", mStartDelayStat) ||
      !ReadStat(value, "life_regen_amount", mAmountStat) || !ReadStat(value, "life_regen_freq", mIntervalStat) ||
      !ReadStat(value, "life_regen_multiplier", mMultiplierStat))
    return false;
  mMode = value.DictFind("mode").AsId(qot::HashStringNS()) == qot::HashStringNS("leak") ? MODE_LEAK : MODE_RESTORE;
  return true;
}

float CActionLifeRegen::Stat(u32 id) const {
  const CEntity* entity = GetEntity();
  return entity ? entity->GetStat(id, 0.0f) : 0.0f;
}

// Seconds to ticks, truncated; a delay that is negative, huge or not a number saturates.
s32 CActionLifeRegen::Ticks(u32 stat) const { return ClampFloatToInt(truncf(Stat(stat) * 30.0f)); }

bool CActionLifeRegen::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* own = manager->GetEntityChannel();
  if (!own || !GetEntity()) return false;
  own->RegisterCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  const float life = Stat(STAT_LIFE), max = Stat(STAT_LIFE_MAX);
  if (Info()->mMode == CActionInfoLifeRegen::MODE_LEAK) {
    if (!(life > 0.0f)) return false;
  } else {
    own->RegisterCallback<TMsgLifeFull>(this, &CAction::HandleMessage);
    if (!(life < max)) return false;
  }
  ChangeState(STATE_WAITING);
  return true;
}

void CActionLifeRegen::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgLifeFull>(this, &CAction::HandleMessage);
}

void CActionLifeRegen::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_DAMAGE_DONE:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eDamageDone", "OnEnter");
        ChangeState(STATE_WAITING);
      }
      break;
    case STATE_WAITING:
    case STATE_WAITING_TO_REGEN: {
      const char* name = state == STATE_WAITING ? "eWaiting" : "eWaitingToRegen";
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled(name, "OnEnter");
        if (state == STATE_WAITING) {
          mCountdown = Ticks(Info()->mStartDelayStat);
          mStepsDone = 0.0f;
        } else {
          mCountdown = Ticks(Info()->mIntervalStat);
        }
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled(name, "OnUpdate");
        if (mCountdown-- <= 1) ChangeState(STATE_LIFE_REGEN);
      }
      break;
    }
    case STATE_LIFE_REGEN:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eLifeRegen", "OnEnter");
        float a = Stat(Info()->mAmountStat);
        if (Info()->mMode == CActionInfoLifeRegen::MODE_LEAK) a = -a;
        const double m = Stat(Info()->mMultiplierStat);
        const float amount = float(double(a) * pow(m, double(mStepsDone)));
        if (channel) channel->SendMessage(TMsgRestoreHealth{u32(GetEntityId()), amount});
        mStepsDone += 1.0f;
        ChangeState(STATE_WAITING_TO_REGEN);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgDamageDone>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgDamageDone");
        if (static_cast<const TMsgDamageDone*>(message)->mDamage > 0.0f) ChangeState(STATE_DAMAGE_DONE, true);
      } else if (Is<TMsgLifeFull>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgLifeFull");
        SetFinished(true);
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
