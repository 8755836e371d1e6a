#include "Hud/CGadgetAwareness.h"

#include <cmath>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Hud/HudProjection.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;
using V3 = GVec3<float>;

constexpr float kPulseLow = 0.7f;
constexpr float kPulseHigh = 1.0f;
constexpr float kTicksPerSecond = 30.0f;
// Steps of a few milliseconds add up with rounding: an end within this counts as reached, so that the
// swing keeps its 300 ms halves.
constexpr float kPulseSlack = 1e-4f;

float StatOr(const CEntity* entity, u32 stat, float def) {
  const float v = entity->GetStat(stat, def);
  return std::isfinite(v) ? v : def;
}

bool Finite(const V3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

CGadgetAwareness::CGadgetAwareness(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  if (drawer) mResolution = drawer->GetReferenceResolution();
  mCentre = mResolution * 0.5f;
  mAspect = mResolution.y > 0.0f ? mResolution.x / mResolution.y : 1.0f;
  mFont = config.DictFind("font").AsInt(0);
  mArrow = FindSprite("arrow");
  mBackground = FindSprite("background");
  mHud = hud;
  if (hud) {
    hud->RegisterCallback<TMsgEntityCreated>(this, &CGadgetAwareness::OnEntityCreated);
    hud->RegisterCallback<TMsgDestroyEntity>(this, &CGadgetAwareness::OnDestroyEntity);
  }
  mStats.RegisterCallback<TMsgStatChanged>(this, &CGadgetAwareness::OnStatChanged);
}

CGadgetAwareness::~CGadgetAwareness() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CChannel* local = mLocalChannel.Get()) local->RemoveAllCallbacks(this);
  for (TGadgetMarker& m : mMarkers)
    if (CChannel* channel = m.mChannel.Get()) channel->RemoveAllCallbacks(this);
}

void CGadgetAwareness::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity) return;
  const s32 type = entity->GetType();
  if (type == ENTITY_TYPE_PLAYER) {
    if (CChannel* old = mLocalChannel.Get()) old->RemoveAllCallbacks(this);
    mLocalId = entity->mId;
    if (Finite(msg->mPlacement.mPosition)) mLocalPosition = msg->mPlacement.mPosition;
    mExtraRadius = StatOr(entity, STAT_GRENADE_AWARENESS_EXTRA_RADIUS, 0.0f);
    mLocalChannel = &entity->mChannel;
    entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CGadgetAwareness::OnEntityMoved);
    return;
  }
  if (type != ENTITY_TYPE_PROJECTILE || !entity->mDescription) return;
  const CProjectileDesc* projectile = entity->mDescription->GetComponent<CProjectileDesc>();
  if (!projectile || projectile->mExplodeOnCollision || !projectile->mShowOnHud) return;
  TGadgetMarker m;
  m.mEntityId = u32(entity->mId);
  const float ttl = StatOr(entity, STAT_TIME_TO_LIVE, 0.0f);
  m.mSecondsLeft = ttl != 0.0f ? ttl : StatOr(entity, STAT_TIME_TO_ACTIVATE, 0.0f);
  if (m.mSecondsLeft < 0.0f) m.mSecondsLeft = 0.0f;
  const float radius = StatOr(entity, STAT_OUTER_RADIUS, 0.0f) + mExtraRadius;
  m.mDangerRadiusSq = radius * radius;
  if (Finite(msg->mPlacement.mPosition)) m.mPosition = msg->mPlacement.mPosition;
  m.mEnabled = StatOr(entity, STAT_DISABLE_AWARENESS, 0.0f) == 0.0f;
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  if (stats) {
    m.mStatsTableId = stats->GetSerial();
    stats->RegisterToStatChanges(STAT_DISABLE_AWARENESS, &mStats);
  }
  m.mChannel = &entity->mChannel;
  entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CGadgetAwareness::OnEntityMoved);
  entity->mChannel.RegisterCallback<TMsgProjectileStatus>(this, &CGadgetAwareness::OnProjectileStatus);
  mMarkers.push_back(m);
}

void CGadgetAwareness::OnDestroyEntity(const TMsgDestroyEntity* msg) {
  if (msg->mEntityType == ENTITY_TYPE_PLAYER) {
    mLocalId = -1;
    return;
  }
  if (msg->mEntityType != ENTITY_TYPE_PROJECTILE) return;
  for (u32 i = 0; i < mMarkers.size(); ++i) {
    if (mMarkers[i].mEntityId != u32(msg->mEntityId)) continue;
    if (CChannel* channel = mMarkers[i].mChannel.Get()) channel->RemoveAllCallbacks(this);
    mMarkers.erase(mMarkers.begin() + i);
    return;
  }
}

void CGadgetAwareness::OnEntityMoved(const TMsgEntityMoved* msg) {
  if (!Finite(msg->mPlacement.mPosition)) return;
  if (mLocalId != -1 && msg->mEntityId == mLocalId) {
    mLocalPosition = msg->mPlacement.mPosition;
    return;
  }
  for (TGadgetMarker& m : mMarkers) {
    if (m.mEntityId != u32(msg->mEntityId)) continue;
    m.mPosition = msg->mPlacement.mPosition;
    return;
  }
}

void CGadgetAwareness::OnProjectileStatus(const TMsgProjectileStatus* msg) {
  // The counters travel as unsigned 16-bit ticks.
  const u16 first = u16(msg->mTicksToExplode);
  const u16 ticks = first != 0 ? first : u16(msg->mActivationTicks);
  for (TGadgetMarker& m : mMarkers) {
    if (m.mEntityId != u32(msg->mEntityId)) continue;
    m.mShownTime = kShowDelayMs;
    m.mSecondsLeft = float(ticks) / kTicksPerSecond;
  }
}

void CGadgetAwareness::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId != STAT_DISABLE_AWARENESS) return;
  for (TGadgetMarker& m : mMarkers)
    if (m.mStatsTableId == msg->mTableSerial) m.mEnabled = msg->mNewValue == 0.0f;
}

void CGadgetAwareness::DrawScaled(const V2& at, s32 sprite, float angle, float scale) {
  const gfxGuiSpriteDesc* s = GetSprite(sprite);
  if (s && GetDrawer())
    GetDrawer()->DrawSprite(at, *s, GColor<float>(1.0f, 1.0f, 1.0f, 1.0f), angle, V2(scale, scale), 0.0f);
}

void CGadgetAwareness::Update(u32 elapsedMs) {
  if (mLocalId == -1) return;
  const float e = float(elapsedMs > (1u << 30) ? (1u << 30) : elapsedMs);
  if (mGrowing && mPulse < kPulseHigh) {
    mPulse += e / 1000.0f;
    if (mPulse >= kPulseHigh - kPulseSlack) {
      mPulse = kPulseHigh;
      mGrowing = false;
    }
  } else if (!mGrowing && mPulse > kPulseLow) {
    mPulse -= e / 1000.0f;
    if (mPulse <= kPulseLow + kPulseSlack) {
      mPulse = kPulseLow;
      mGrowing = true;
    }
  }
  // Without a camera every point would land on the centre: the fuses run on, nothing is drawn.
  const gfxScnCam camera = GetHUDCamera();
  const gfxGuiSpriteDesc* background = GetSprite(mBackground);
  const float h = background ? background->mHeight : 0.0f;
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  for (TGadgetMarker& m : mMarkers) {
    if (!m.mEnabled || m.mEntityId == 0xFFFFFFFFu) continue;
    m.mSecondsLeft -= e / 1000.0f;
    if (!(m.mSecondsLeft > 0.0f)) m.mSecondsLeft = 0.0f;
    m.mShownTime += e;
    if (m.mShownTime <= kShowDelayMs) continue;
    const V3 to = m.mPosition - mLocalPosition;
    if (to.x * to.x + to.y * to.y + to.z * to.z > m.mDangerRadiusSq) continue;
    if (camera.IsEmpty()) continue;
    THUDProjection proj = ProjectForHUD(camera, m.mPosition);
    const V2 ndc(Clamp1(proj.mNdc.x), Clamp1(proj.mNdc.y));
    const V2 p = HUDScreenPoint(ndc, mResolution);
    V2 numberAt;
    if (proj.mInView) {
      DrawScaled(p, mArrow, 0.0f, 1.0f);
      numberAt = V2(p.x, p.y - h / 2.0f);
      DrawScaled(numberAt, mBackground, 0.0f, mPulse);
    } else {
      numberAt = HUDPinTowardsCentre(mCentre, p, h / 2.0f);
      DrawScaled(numberAt, mBackground, 0.0f, mPulse);
      DrawScaled(p, mArrow, HUDEdgeAngle(ndc, mAspect), 1.0f);
    }
    const s32 n = s32(std::ceil(m.mSecondsLeft < 1e6f ? m.mSecondsLeft : 1e6f));
    GVec2<float> size;
    if (IHUDDrawer* d = GetDrawer()) d->MeasureNumber(size, n, mFont, 0, false);
    DrawNumber(numberAt - size * 0.5f, n, white, mFont, 0);
  }
}

CHUDElement* CreateGadgetAwareness(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                                   IHUDDrawer* drawer) {
  return cfg::CreateObject<CGadgetAwareness>(0, {}, name, id, config, hud, drawer);
}

}  // namespace qoz::game
