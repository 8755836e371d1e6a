#include "Actions/CActionNetRelay.h"

#include <math.h>

#include "Actions/ActionNames.h"
#include "Data/CGameParams.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/NetMessages.h"

namespace qoz::game {

namespace {

constexpr const char* kOutputName = "NetOutputChannel";
constexpr const char* kInputName = "NetInputChannel";
constexpr const char* kRunning = "eRunning";

// One count for every move sender of the device; each move takes the next number.
u16 gSequence = 0;

CChannel* FindNamed(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

float Length3(const GVec3<float>& v) { return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }

float Dot3(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool Near(const GVec3<float>& a, const GVec3<float>& b, float tolerance) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx <= tolerance && dx >= -tolerance && dy <= tolerance && dy >= -tolerance && dz <= tolerance &&
         dz >= -tolerance;
}

}  // namespace

// ---- move sender ----

u16 CActionMoveSender::PeekSequence() { return gSequence; }
void CActionMoveSender::SetSequence(u16 next) { gSequence = next; }

bool CActionMoveSender::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  mLastSendTick = u32(GetTick());
  mLastVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
  mLastDisplacement = GVec3<float>(0.0f, 0.0f, 0.0f);
  mOutput = FindNamed(kOutputName);
  return mOutput != nullptr;
}

void CActionMoveSender::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
}

void CActionMoveSender::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != 0 || !Is<TMsgEntityMoved>(type)) return;
  log.Handled(kRunning, "OnMsg TMsgEntityMoved");
  const auto* m = static_cast<const TMsgEntityMoved*>(message);
  const GVec3<float>& v = mLastVelocity;
  const GVec3<float>& w = m->mVelocity;
  const float h = Length3(v), l = Length3(w);
  const u32 tick = u32(GetTick());
  const bool rising = m->mDisplacement.z > mLastDisplacement.z;
  const bool stopped = h > 0.0f && l == 0.0f;
  const bool startedOrStopped = stopped || (h == 0.0f && l > 0.0f);
  const CGameParams* params = CGameParams::Get();
  const bool noGuarantee = params && params->GetSendMessagesNoGuarantee();
  const bool guaranteed = rising || !noGuarantee || stopped;

  const float change = l - h;
  const bool due = rising || startedOrStopped || change > kSpeedChange || change < -kSpeedChange ||
                   (h > 0.0f && l > 0.0f && Dot3(w, v) / (l * h) <= 0.0f) || tick - mLastSendTick >= u32(kRefreshTicks);
  if (!due) return;
  if (CPositionDesc::GetChangeMask(m->mPlacement, mLastPlacement) == 0 && Near(w, v, 1e-6f)) return;

  TMsgEntityMovedNetwork out;
  out.mEntityId = u32(GetEntityId());
  out.mSequence = s16(gSequence++);
  out.mPlacement = m->mPlacement;
  out.mVelocity = w;
  out.mDisplacement = m->mDisplacement;
  out.mSendFlag = guaranteed ? 1 : 0;
  // Kept before the send: a listener of the output may end this action.
  mLastSendTick = tick;
  mLastVelocity = w;
  mLastPlacement = m->mPlacement;
  mLastDisplacement = m->mDisplacement;
  if (mOutput) mOutput->SendMessage(out);
}

// ---- move receiver ----

bool CActionMoveReceiver::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* input = FindNamed(kInputName);
  if (!input) return false;
  input->RegisterCallback<TMsgEntityMovedNetwork>(this, &CAction::HandleMessage);
  mLastSequence = 0;
  mAccepted = false;
  return true;
}

void CActionMoveReceiver::Unsubscribe(CChannel*, CChannel*) {
  if (CChannel* input = FindNamed(kInputName)) input->RemoveCallback<TMsgEntityMovedNetwork>(this, &CAction::HandleMessage);
}

void CActionMoveReceiver::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != 0 || !Is<TMsgEntityMovedNetwork>(type)) return;
  log.Handled(kRunning, "OnMsg TMsgEntityMovedNetwork");
  const auto* n = static_cast<const TMsgEntityMovedNetwork*>(message);
  const u16 sequence = u16(n->mSequence);
  if (s32(n->mEntityId) != GetEntityId()) return;
  // The count is shared by every sender of that device: while this entity stood still the others
  // may have moved it more than half way round, where a newer number reads as older. No stale move
  // lags seconds behind, so after a silence the move heard is taken whatever its number.
  const u32 tick = u32(GetTick());
  const bool afterSilence = tick - mLastTakenTick > kSilenceTicks;
  if (mAccepted && !afterSilence && !IsNotOlder(sequence, mLastSequence)) return;
  mLastSequence = sequence;
  mLastTakenTick = tick;
  mAccepted = true;
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!own) return;
  TMsgMoveOrder order;
  order.mType = TMsgMoveOrder::kNetwork;
  order.mPlacement = n->mPlacement;
  order.mVelocity = n->mVelocity;
  order.mDisplacement = n->mDisplacement;
  own->SendMessage(order);
}

// ---- shoot and explosion sender ----

bool CActionNetEventSender::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* level = manager->GetLevelChannel()) {
    if (info->GetType() == ACTION_EXPLOSION_SENDER) level->RegisterCallback<TMsgExplosion>(this, &CAction::HandleMessage);
    else if (info->GetType() == ACTION_SHOOT_SENDER) level->RegisterCallback<TMsgShootResult>(this, &CAction::HandleMessage);
  }
  mOutput = FindNamed(kOutputName);
  return mOutput != nullptr;
}

void CActionNetEventSender::Unsubscribe(CChannel*, CChannel* level) {
  if (!level || !GetInfo()) return;
  if (GetInfo()->GetType() == ACTION_EXPLOSION_SENDER) level->RemoveCallback<TMsgExplosion>(this, &CAction::HandleMessage);
  else if (GetInfo()->GetType() == ACTION_SHOOT_SENDER) level->RemoveCallback<TMsgShootResult>(this, &CAction::HandleMessage);
}

void CActionNetEventSender::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != 0) return;
  if (Is<TMsgShootResult>(type)) {
    log.Handled(kRunning, "OnMsg TMsgShootResult");
    const auto* r = static_cast<const TMsgShootResult*>(message);
    if (r->mFirerId == GetEntityId() && mOutput) mOutput->SendMessage(*r);
  } else if (Is<TMsgExplosion>(type)) {
    log.Handled(kRunning, "OnMsg TMsgExplosion");
    const auto* x = static_cast<const TMsgExplosion*>(message);
    if (x->mEntityId == GetEntityId() && mOutput) mOutput->SendMessage(*x);
  }
}

// ---- shoot receiver ----

bool CActionShootReceiver::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* input = FindNamed(kInputName);
  if (!input) return false;
  if (info->GetType() == ACTION_SHOOT_RECEIVER) input->RegisterCallback<TMsgShootResult>(this, &CAction::HandleMessage);
  return true;
}

void CActionShootReceiver::Unsubscribe(CChannel*, CChannel*) {
  CChannel* input = FindNamed(kInputName);
  if (input && GetInfo() && GetInfo()->GetType() == ACTION_SHOOT_RECEIVER)
    input->RemoveCallback<TMsgShootResult>(this, &CAction::HandleMessage);
}

void CActionShootReceiver::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != 0 || !Is<TMsgShootResult>(type)) return;
  log.Handled(kRunning, "OnMsg TMsgShootResult");
  const auto* r = static_cast<const TMsgShootResult*>(message);
  if (!r->mPrimary || r->mFirerId != GetEntityId()) return;
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!own) return;
  TMsgActionEvent event;
  event.mEvent = ACTION_EVENT_SHOOT_TO_POS;
  event.mPlacement.mPosition = r->mPoint;
  // The record's second vector is the shot's direction.
  event.mPlacement.mDirection = r->mOrigin;
  event.mFlag = false;
  event.mValue = r->mProjectileId;
  own->SendMessage(event);
}

// ---- damage sender ----

bool CActionDamageSender::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  mOutput = FindNamed(kOutputName);
  return mOutput != nullptr;
}

void CActionDamageSender::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
}

void CActionDamageSender::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != 0 || !Is<TMsgDamageDone>(type)) return;
  log.Handled(kRunning, "OnMsg TMsgDamageDone");
  if (mOutput) mOutput->SendMessage(*static_cast<const TMsgDamageDone*>(message));
}

// ---- damage receiver ----

bool CActionDamageReceiver::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* input = FindNamed(kInputName);
  if (!input) return false;
  input->RegisterCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  return true;
}

void CActionDamageReceiver::Unsubscribe(CChannel*, CChannel*) {
  if (CChannel* input = FindNamed(kInputName)) input->RemoveCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
}

void CActionDamageReceiver::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  if (state != 0 || !Is<TMsgDamageDone>(type)) return;
  log.Handled(kRunning, "OnMsg TMsgDamageDone");
  const TMsgDamageDone d = *static_cast<const TMsgDamageDone*>(message);
  if (d.mVictimId != GetEntityId()) return;
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!own) return;
  // Mirroring the report may end the entity, and this action with it.
  const WeakPtr<CChannel> live(own);
  own->SendMessage(d);
  if (!live.Get() || !(d.mDamage > 0.0f) || d.mSourceIndex == -1) return;
  TMsgActionEvent event;
  event.mEvent = 39;  // "damage_received"
  live.Get()->SendMessage(event);
}

}  // namespace qoz::game
