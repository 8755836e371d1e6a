#include "Hud/CDamageMarks.h"

#include <cmath>

#include "Data/CStatsTable.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Hud/HudConfig.h"
#include "Hud/HudProjection.h"
#include "Level/LevelMessages.h"
#include "gfx/api/CScnCam.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

constexpr float kHalfPi = float(M_PI) * 0.5f;
// The owner slot of an entity id: entities made on a player's behalf carry the player's.
constexpr u32 kOwnerMask = 0xF0000000u;

float Finite(float v, float def) { return std::isfinite(v) ? v : def; }

// A time key in ms: negative values and values that are not numbers are 0.
u32 ReadTime(const resLock& value, s32 def) {
  const s32 t = value.AsInt(def);
  return t > 0 ? u32(t) : 0u;
}

u32 Less(u32 time, u32 elapsed) { return time > elapsed ? time - elapsed : 0u; }

}  // namespace

// ---- the damage marks ----

CDamageMarks::CDamageMarks(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mMarkTime = ReadTime(config.DictFind("blood_max_time"), 1);
  const float low = Finite(config.DictFind("min_life").AsFloat(0.0f), 0.0f) / 100.0f;
  mLowLife = low < 0.0f ? 0.0f : (low > 1.0f ? 1.0f : low);
  if (drawer) mSize = drawer->GetReferenceResolution();
  mCentre = V2(mSize.x * 0.5f, mSize.y * 0.5f);
  if (hud) hud->RegisterCallback<TMsgPlayerCreated>(this, &CDamageMarks::OnPlayerCreated);
  mHud = hud;
}

CDamageMarks::~CDamageMarks() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CChannel* player = mPlayer.Get()) player->RemoveAllCallbacks(this);
}

void CDamageMarks::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  // A respawn is a new entity: the previous one's registrations go first.
  if (CChannel* old = mPlayer.Get()) old->RemoveAllCallbacks(this);
  CChannel* channel = &entity->mChannel;
  mPlayer = channel;
  channel->RegisterCallback<TMsgDamageDone>(this, &CDamageMarks::OnDamageDone);
  channel->RegisterCallback<TMsgEntityMoved>(this, &CDamageMarks::OnPlayerMoved);
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  if (stats) stats->RegisterToStatChanges(STAT_LIFE, channel);
  channel->RegisterCallback<TMsgStatChanged>(this, &CDamageMarks::OnStatChanged);
  mLife = stats ? Finite(stats->GetStat(STAT_LIFE, 0.0f), 0.0f) : 0.0f;
  mMaxLife = stats ? Finite(stats->GetStat(STAT_LIFE_MAX, 0.0f), 0.0f) : 0.0f;
  mPlayerId = entity->mId;
}

void CDamageMarks::OnPlayerMoved(const TMsgEntityMoved* msg) {
  const CPositionDesc& p = msg->mPlacement;
  if (std::isfinite(p.mPosition.x) && std::isfinite(p.mPosition.y) && std::isfinite(p.mPosition.z))
    mPlayerPosition = p.mPosition;
  if (std::isfinite(p.mDirection.x) && std::isfinite(p.mDirection.y)) mPlayerDirection = p.mDirection;
}

void CDamageMarks::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId == STAT_LIFE && std::isfinite(msg->mNewValue)) mLife = msg->mNewValue;
}

// Without a maximum there is no fraction: life then never counts as low.
bool CDamageMarks::LifeIsLow() const { return mMaxLife > 0.0f && mLife / mMaxLife <= mLowLife; }

void CDamageMarks::OnDamageDone(const TMsgDamageDone* msg) {
  const GVec3<float>& origin = msg->mVector;
  const float damage = Finite(msg->mDamage, 0.0f);
  bool matched = false;
  for (TDamageMark& mark : mMarks) {
    const GVec3<float> d = mark.mPosition - origin;
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.25f) {
      mark.mTimeLeft = mMarkTime;
      if (damage > 0.0f) mark.mSprite = kMark;
      matched = true;
      break;
    }
  }
  const bool finite = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z);
  if (!matched && finite && msg->mAttackerId != mPlayerId && mMarks.size() < kMaxMarks) {
    TDamageMark mark;
    mark.mPosition = origin;
    mark.mTimeLeft = mMarkTime;
    mark.mSprite = damage > 0.0f ? kMark : kHarmlessMark;
    mMarks.push_back(mark);
  }
  mRefreshRequested = true;
  float a = mMaxLife > 0.0f ? damage / mMaxLife : 0.0f;
  if (damage > 0.0f) a += 1.0f;
  a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  if (a > mCornerAlpha) mCornerAlpha = a;
  if (LifeIsLow()) mCornerAlpha = 1.0f;
  mCornerTimeLeft = mMarkTime;
}

void CDamageMarks::Refresh(u32 elapsedMs) {
  const gfxScnCam camera = GetHUDCamera();
  if (camera.IsEmpty()) return;
  const float h0 = AngleOfVector(GVec3<float>(mPlayerDirection.x, mPlayerDirection.y, 0.0f));
  const float band = camera.GetFov(gfx::CScnCam::kVertical) - 0.1746f;
  u32 kept = 0;
  for (u32 i = 0; i < mMarks.size(); ++i) {
    TDamageMark mark = mMarks[i];
    if (mark.mTimeLeft <= elapsedMs) continue;
    const GVec3<float> d = mark.mPosition - mPlayerPosition;
    const float h = AngleDifference(AngleOfVector(GVec3<float>(d.x, d.y, 0.0f)), h0);
    if (band > 0.0f && h >= -band && h <= band) {
      // The band in front of the player is stretched onto the half circle ahead.
      mark.mAngle = h * kHalfPi / band;
    } else if (h > 0.0f && h < kHalfPi) {
      mark.mAngle = kHalfPi;
    } else if (h < 0.0f && h > -kHalfPi) {
      mark.mAngle = -kHalfPi;
    } else {
      mark.mAngle = h;
    }
    mark.mTimeLeft -= elapsedMs;
    mMarks[kept++] = mark;
  }
  mMarks.resize(kept);
}

void CDamageMarks::Reset() {
  CHUDElement::Reset();
  mMarks.clear();
  mCornerAlpha = 0.0f;
}

void CDamageMarks::Update(u32 elapsedMs) {
  if (mRefreshCountdown < 1 || mRefreshRequested) {
    mRefreshRequested = false;
    Refresh(elapsedMs);
    mRefreshCountdown = 33;
  } else {
    mRefreshCountdown -= elapsedMs < 33u ? s32(elapsedMs) : 33;
  }
  for (TDamageMark& mark : mMarks) {
    // A lifetime of 0 leaves nothing to fade from: such a mark is not seen.
    const float alpha = mMarkTime > 0 ? float(mark.mTimeLeft) / float(mMarkTime) : 0.0f;
    DrawSprite(mCentre, mark.mSprite, GColor<float>(1.0f, 1.0f, 1.0f, alpha), mark.mAngle);
    mark.mTimeLeft = Less(mark.mTimeLeft, elapsedMs);
  }
  if (!LifeIsLow()) {
    if (mCornerTimeLeft > elapsedMs) {
      mCornerTimeLeft -= elapsedMs;
      mCornerAlpha -= mMarkTime > 0 ? float(elapsedMs) / float(mMarkTime) : 1.0f;
    } else {
      mCornerTimeLeft = 0;
      mCornerAlpha = 0.0f;
    }
    if (mCornerAlpha <= 0.000001f) mCornerAlpha = 0.0f;
  } else {
    mCornerAlpha = 1.0f;
  }
  if (GetSpriteCount() >= 2 && mCornerAlpha > 0.00390625f) {
    const GColor<float> colour(1.0f, 1.0f, 1.0f, mCornerAlpha);
    DrawSprite(V2(0.0f, 0.0f), kCorner, colour, 0.0f);
    DrawSprite(V2(mSize.x, 0.0f), kCorner, colour, kHalfPi);
    DrawSprite(V2(mSize.x, mSize.y), kCorner, colour, float(M_PI));
    DrawSprite(V2(0.0f, mSize.y), kCorner, colour, 3.0f * kHalfPi);
  }
}

// ---- the hit marker ----

CEnemyDamagedMark::CEnemyDamagedMark(const char* name, u32 id, const resLock& config, CChannel* hud,
                                     const resLock& parameters, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mHitTime = ReadTime(HUDConfigured(config, "time", parameters), 100);
  mKillTime = ReadTime(HUDConfigured(config, "death_time", parameters), 100);
  mHarmlessTime = ReadTime(HUDConfigured(config, "hit_time", parameters), 100);
  mSpeed = Finite(HUDConfigured(config, "speed", parameters).AsFloat(0.0f), 0.0f);
  mKillSpeed = Finite(HUDConfigured(config, "death_speed", parameters).AsFloat(0.0f), 0.0f);
  if (drawer) {
    const V2 size = drawer->GetReferenceResolution();
    mCentre = V2(size.x * 0.5f, size.y * 0.5f);
  }
  if (hud) hud->RegisterCallback<TMsgPlayerCreated>(this, &CEnemyDamagedMark::OnPlayerCreated);
  mHud = hud;
}

CEnemyDamagedMark::~CEnemyDamagedMark() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CChannel* damages = mDamages.Get()) damages->RemoveAllCallbacks(this);
}

void CEnemyDamagedMark::OnPlayerCreated(const TMsgPlayerCreated* msg, CChannel* channel) {
  CEntity* entity = msg->mEntity;
  if (!entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  mPlayerId = entity->mId;
  if (mRegistered || !channel) return;
  channel->RegisterCallback<TMsgDamageDone>(this, &CEnemyDamagedMark::OnDamageDone);
  mDamages = channel;
  mRegistered = true;
}

void CEnemyDamagedMark::OnDamageDone(const TMsgDamageDone* msg) {
  const u32 owner = msg->mAttackerId & kOwnerMask;
  const u32 victim = u32(msg->mVictimId);
  // Hurting oneself, with one's own grenade as much as by hand, is no hit.
  if (owner != mPlayerId || victim == owner || victim == msg->mAttackerId) return;
  const float damage = Finite(msg->mDamage, 0.0f);
  mKill = !(msg->mLife > 0.0f);
  mHarmless = false;
  if (mKill) {
    mTimeLeft = s32(mKillTime > 0x7FFFFFFFu ? 0x7FFFFFFFu : mKillTime);
  } else {
    const u32 t = damage > 0.0f ? mHitTime : mHarmlessTime;
    mTimeLeft = s32(t > 0x7FFFFFFFu ? 0x7FFFFFFFu : t);
    CEntityDescLibrary* library = CEntityDescLibrary::Get();
    const CEntityDesc* desc = library ? library->GetDesc(msg->mSourceIndex) : nullptr;
    const CWeaponDesc* weapon = desc ? desc->GetComponent<CWeaponDesc>() : nullptr;
    if (weapon && weapon->mShootType != SHOOT_DUMMY) mHarmless = damage == 0.0f;
  }
  mSpread = 2.0f;
}

void CEnemyDamagedMark::Update(u32 elapsedMs) {
  if (mTimeLeft < 1) return;
  const float d = mSpread * 0.70710677f;
  // A kill fades over its time; a kill time of 0 never shows, so it is never divided by.
  float alpha = 1.0f;
  if (mKill) alpha = mKillTime > 0 ? float(mTimeLeft) / float(mKillTime) : 0.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  const GColor<float> colour(1.0f, 1.0f, 1.0f, alpha);
  const V2 c = mCentre;
  DrawSprite(V2(c.x + d, c.y + d), kArm, colour, 0.7853982f);
  DrawSprite(V2(c.x - d, c.y + d), kArm, colour, 2.3561945f);
  DrawSprite(V2(c.x - d, c.y - d), kArm, colour, 3.926991f);
  DrawSprite(V2(c.x + d, c.y - d), kArm, colour, 5.4977875f);
  if (mHarmless) DrawSprite(V2(c.x, c.y - 5.0f), kHarmless, colour, 0.0f);
  mSpread += float(elapsedMs) / 1000.0f * (mKill ? mKillSpeed : mSpeed);
  mTimeLeft = elapsedMs >= u32(mTimeLeft) ? 0 : mTimeLeft - s32(elapsedMs);
}

CHUDElement* CreateDamageMarks(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                               IHUDDrawer* drawer) {
  return cfg::CreateObject<CDamageMarks>(0, {}, name, id, config, hud, drawer);
}

CHUDElement* CreateEnemyDamagedMark(const char* name, u32 id, const resLock& config, CChannel* hud,
                                    const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CEnemyDamagedMark>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
