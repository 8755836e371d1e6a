#include "Actions/CActionDamageMod.h"

#include <math.h>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Game/CChannel.h"
#include "qot/dtl/TypeId.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

}  // namespace

bool TDamageMod::Load(const resLock& value) {
  if (value.GetType() != res::TYPE_DICT) return false;
  if (value.DictFind("type").AsId(TName()) != TName("weapon_tags")) return false;
  mType = 0;
  if (mTags.Load(value.DictFind("tags")) <= 0 || mTags.GetCount() == 0) return false;
  resLock amount = value.DictFind("damage_reduction");
  mKind = KIND_REDUCTION;
  if (amount.IsEmpty()) {
    amount = value.DictFind("damage_amplification");
    mKind = KIND_AMPLIFICATION;
  }
  if (amount.IsEmpty()) return false;
  const u32 type = amount.GetType();
  if (type == res::TYPE_STRING || type == res::TYPE_ID) {
    // A name that is no stat would count -1 in every reduction: the entry is dropped instead.
    const TName name = amount.AsId(TName());
    mStat = FindStatId(name.c_str());
    if (mStat == kInvalidStatId) return false;
  } else {
    const float v = amount.AsFloat(NAN);
    if (!isfinite(v)) return false;
    if (mKind == KIND_REDUCTION ? !(v >= 0.0f && v <= 1.0f) : !(v > 1.0f)) return false;
    mValue = v;
  }
  const resLock target = value.DictFind("target");
  const TName targetName = target.IsEmpty() ? TName("received") : target.AsId(TName());
  if (targetName == TName("received")) mTarget = TARGET_RECEIVED;
  else if (targetName == TName("emitted")) mTarget = TARGET_EMITTED;
  else return false;
  return true;
}

bool TDamageMod::Apply(s32 sourceIndex) const {
  if (mType != 0) return false;
  if (mTags.Contains(TName("any"))) return true;
  const CEntityDescLibrary* library = sourceIndex >= 0 ? CEntityDescLibrary::Get() : nullptr;
  const CEntityDesc* desc = library ? library->GetDesc(sourceIndex) : nullptr;
  if (!desc) return false;
  for (u32 i = 0; i < mTags.GetCount(); ++i)
    if (desc->HasTag(mTags.GetTag(i))) return true;
  return false;
}

bool CActionInfoDamageMod::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock list = value.DictFind("modifiers");
  if (list.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    mModifiers.push_back(TDamageMod());
    if (!mModifiers.back().Load(list.Item(i))) mModifiers.pop_back();
  }
  return !mModifiers.empty();
}

float CActionInfoDamageMod::GetModifier(u32 own, const TMsgApplyDamageMod* msg, const CStatsTable* stats) const {
  float sum = 0.0f;
  for (const TDamageMod& mod : mModifiers) {
    if (mod.mTarget == TDamageMod::TARGET_RECEIVED ? own != u32(msg->mVictimId) : own != msg->mAttackerOwnerId)
      continue;
    if (!mod.Apply(msg->mSourceIndex)) continue;
    float v = mod.mValue;
    if (mod.mStat != kInvalidStatId) {
      if (!stats) continue;
      v = stats->GetStat(mod.mStat, 0.0f);
      if (mod.mKind == TDamageMod::KIND_AMPLIFICATION ? !(v > 1.0f) : !(v >= 0.0f && v <= 1.0f)) continue;
    }
    if (msg->mQuery == TMsgApplyDamageMod::kReduction && mod.mKind == TDamageMod::KIND_REDUCTION && v <= 1.0f)
      sum += v;
    else if (msg->mQuery == TMsgApplyDamageMod::kAmplification && mod.mKind == TDamageMod::KIND_AMPLIFICATION &&
             v > 1.0f)
      sum += v - 1.0f;
  }
  return sum;
}

bool CActionDamageMod::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* own = manager->GetEntityChannel();
  if (!own) return false;
  own->RegisterCallback<TMsgApplyDamageMod>(this, &CAction::HandleMessage);
  return true;
}

void CActionDamageMod::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgApplyDamageMod>(this, &CAction::HandleMessage);
}

void CActionDamageMod::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != GLOBAL_STATE || type != dtl::TypeId<TMsgApplyDamageMod>::Id()) return;
  log.Handled("GLOBAL_STATE", "OnMsg TMsgApplyDamageMod");
  auto* msg = const_cast<TMsgApplyDamageMod*>(static_cast<const TMsgApplyDamageMod*>(message));
  const CEntity* entity = GetEntity();
  const CStatsTable* stats = entity ? entity->GetComponent<CStatsTable>() : nullptr;
  msg->mValue += static_cast<const CActionInfoDamageMod*>(GetInfo())->GetModifier(u32(GetEntityId()), msg, stats);
}

}  // namespace qoz::game
