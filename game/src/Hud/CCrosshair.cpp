#include "Hud/CCrosshair.h"

#include <cmath>

#include "Actions/ActionMessages.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Hud/CTouchButton.h"
#include "Hud/HudConfig.h"
#include "Hud/HudProjection.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

constexpr const char* kTypeNames[CCrosshair::kTypeCount] = {"none", "assault", "ally"};

float Finite(float v, float def) { return std::isfinite(v) ? v : def; }

// An opening worked out of finite stats can still overflow (a tiny accuracy distance divides a large
// accuracy past the float range); it is refused, so the reticle never turns to NaN for good.
void Keep(float& field, float value) {
  if (std::isfinite(value)) field = value;
}

GColor<float> Rgb(const GVec4<float>& c) { return GColor<float>(c.x, c.y, c.z, c.w); }

}  // namespace

CCrosshair::CCrosshair(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                       IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mAccuracyToPixel = Finite(HUDConfigured(config, "AccuracyToPixel", parameters).AsFloat(1.0f), 1.0f);
  mNoiseOnShoot = Finite(HUDConfigured(config, "noise_on_shoot", parameters).AsFloat(0.0f), 0.0f);
  mMinDistance = Finite(HUDConfigured(config, "min_distance", parameters).AsFloat(0.0f), 0.0f);
  mAnimationSpeed = Finite(HUDConfigured(config, "animation_speed", parameters).AsFloat(500.0f), 500.0f);
  mFadeTime = Finite(HUDConfigured(config, "fade_out_time", parameters).AsFloat(1.0f), 1.0f);
  if (drawer) mReference = drawer->GetReferenceResolution();
  mCentre = V2(mReference.x * 0.5f, mReference.y * 0.5f);
  if (const CGameParams* params = CGameParams::Get()) {
    mOwnTeamColour = Rgb(params->GetFirstTeamColor());
    mEnemyColour = Rgb(params->GetSecondTeamColor());
  }
  for (s32 t = 0; t < kTypeCount; ++t) mSprites[t] = FindSprite(kTypeNames[t]);
  if (hud) {
    hud->RegisterCallback<TMsgEntityCreated>(this, &CCrosshair::OnEntityCreated);
    hud->RegisterCallback<TMsgPlayerCreated>(this, &CCrosshair::OnPlayerCreated);
    hud->RegisterCallback<TMsgEnemyOnTarget>(this, &CCrosshair::OnEnemyOnTarget);
  }
  mHud = hud;
}

CCrosshair::~CCrosshair() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CEntity* player = mPlayer.Get()) player->mChannel.RemoveAllCallbacks(this);
}

void CCrosshair::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity) return;
  const s32 type = entity->GetType();
  if (type == ENTITY_TYPE_PLAYER || !IsCharacterType(type)) return;
  // Characters that died leave their entries: they go here so that a long match keeps only the living.
  for (u32 i = mCharacters.size(); i-- > 0;)
    if (!mCharacters.at_index(i).second.Get()) mCharacters.erase(mCharacters.begin() + i);
  mCharacters.set(entity->mId, WeakPtr<CEntity>(entity));
}

void CCrosshair::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* player = msg->mEntity;
  if (!player || !msg->mLocal) return;
  // A respawn is a new entity: the previous one's registrations go first.
  if (CEntity* old = mPlayer.Get()) old->mChannel.RemoveAllCallbacks(this);
  mPlayer = player;
  CChannel* channel = &player->mChannel;
  channel->RegisterCallback<TMsgSwapWeapon>(this, &CCrosshair::OnSwapWeapon);
  channel->RegisterCallback<TMsgEntityAimChanged>(this, &CCrosshair::OnAimChanged);
  channel->RegisterCallback<TMsgShoot>(this, &CCrosshair::OnShoot);
  channel->RegisterCallback<TMsgReload>(this, &CCrosshair::OnReload);
  channel->RegisterCallback<TMsgActionNotification>(this, &CCrosshair::OnActionNotification);
  channel->RegisterCallback<TMsgItemEquipped>(this, &CCrosshair::OnItemEquipped);
  if (CStatsTable* stats = player->GetComponent<CStatsTable>()) {
    stats->RegisterToStatChanges(STAT_CURRENT_ACCURACY, channel);
    stats->RegisterToStatChanges(STAT_ACCURACY_DISTANCE, channel);
    channel->RegisterCallback<TMsgStatChanged>(this, &CCrosshair::OnStatChanged);
    mOwnFaction = Finite(stats->GetStat(STAT_FACTION, 0.0f), 0.0f);
  } else {
    mOwnFaction = 0.0f;
  }
}

void CCrosshair::OnEnemyOnTarget(const TMsgEnemyOnTarget* msg) {
  mTarget = nullptr;
  mTargetZone = -1;
  mType = mWeaponType;
  if (msg->mEntityId == -1) {
    mColour = GColor<float>(1.0f, 1.0f, 1.0f, mColour.a);
    return;
  }
  const WeakPtr<CEntity>* known = mCharacters.get(u32(msg->mEntityId));
  CEntity* entity = known ? known->Get() : nullptr;
  if (!entity) return;
  const CStatsTable* stats = entity->GetComponent<CStatsTable>();
  const float faction = stats ? stats->GetStat(STAT_FACTION, 0.0f) : 0.0f;
  if (faction == mOwnFaction) {
    mType = kAlly;
    mColour = GColor<float>(mOwnTeamColour.r, mOwnTeamColour.g, mOwnTeamColour.b, mColour.a);
    return;
  }
  mColour = GColor<float>(mEnemyColour.r, mEnemyColour.g, mEnemyColour.b, mColour.a);
  mTarget = entity;
  mTargetZone = msg->mZone;
}

void CCrosshair::OnItemEquipped(const TMsgItemEquipped* msg) {
  if (msg->mDescIndex == -1) return;
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* desc = library ? library->GetDesc(msg->mDescIndex) : nullptr;
  const CWeaponDesc* weapon = desc ? desc->GetComponent<CWeaponDesc>() : nullptr;
  if (!weapon) return;
  mWeaponType = weapon->mCrosshair;
  if (mWeaponType != kNone && (u32(mWeaponType) >= u32(kTypeCount) || mSprites[mWeaponType] < 0))
    mWeaponType = kNone;
  mWeaponScale = Finite(weapon->GetAccuracyToPixelModifier(), 1.0f);
  CChannel* item = msg->mItemChannel;
  if (!item) return;
  TMsgGetStats get{};
  for (u32& stat : get.mStatIds) stat = kInvalidStatId;
  get.mStatIds[0] = STAT_ACCURACY;
  get.mStatIds[1] = STAT_ACCURACY_DISTANCE;
  get.mCount = 2;
  item->SendMessage(get);
  if (!get.mAnswered) return;
  const float accuracy = get.mValues[0];
  const float distance = get.mValues[1];
  if (!std::isfinite(accuracy) || !std::isfinite(distance)) return;
  mAccuracyDistance = distance;
  if (distance > 0.0f) {
    Keep(mSpread, accuracy / distance);
    Keep(mTargetSpread, mSpread / distance);
  }
}

void CCrosshair::OnStatChanged(const TMsgStatChanged* msg) {
  const float value = msg->mNewValue;
  if (!std::isfinite(value)) return;
  if (msg->mStatId == STAT_CURRENT_ACCURACY) {
    if (mAccuracyDistance > 0.0f) Keep(mTargetSpread, value / mAccuracyDistance);
  } else if (msg->mStatId == STAT_ACCURACY_DISTANCE) {
    const float spread = mSpread * mAccuracyDistance;
    mAccuracyDistance = value;
    Keep(mSpread, value > 0.0f ? spread / value : spread);
  }
}

void CCrosshair::OnShoot(const TMsgShoot*) {
  // A scale of 0 would make the kick infinite: the shot then only opens to the target.
  const float pixels = mAccuracyToPixel * mWeaponScale;
  const float kick = pixels != 0.0f ? mNoiseOnShoot / pixels : 0.0f;
  Keep(mSpread, mTargetSpread + (std::isfinite(kick) ? kick : 0.0f));
  if (mReloadFadePending) {
    mFadingIn = true;
    mFadeDuration = mFadeTime;
    mReloadFadePending = false;
  }
}

void CCrosshair::StartFade(bool out, bool in) {
  if (out) mFadingOut = true;
  if (in) mFadingIn = true;
  mFadeDuration = mFadeTime;
}

void CCrosshair::OnReload(const TMsgReload* msg) {
  if (msg->mState == 0) {
    StartFade(true, false);
    mReloadFadePending = true;
  } else if (msg->mState == 3) {
    StartFade(false, true);
    mReloadFadePending = false;
  }
}

void CCrosshair::OnActionNotification(const TMsgActionNotification* msg) {
  bool reloading = true;
  FollowReload(msg, reloading);
  if (reloading) return;
  mFadingOut = false;
  mFadingIn = false;
  mColour.a = 1.0f;
}

void CCrosshair::OnSwapWeapon(const TMsgSwapWeapon* msg) {
  if (msg->mState == 0) StartFade(true, false);
  if (msg->mState == 1) StartFade(false, true);
}

void CCrosshair::OnAimChanged(const TMsgEntityAimChanged* msg) {
  mAiming = msg->mAiming;
  if (mAiming) {
    mFadingOut = true;
    mFadingIn = false;
    mFadeDuration = float(s64(msg->mTicks) * 1000 / 30);
  } else {
    mFadingOut = false;
    mFadingIn = true;
  }
}

V2 CCrosshair::AimPoint() const {
  CEntity* target = mTarget.Get();
  if (!target || mTargetZone == -1) return mCentre;
  TMsgGetEntityZonePos ask;
  ask.mEntityId = -1;
  ask.mZone = mTargetZone;
  target->mChannel.SendMessage(ask);
  if (!ask.mFound) return mCentre;
  const gfxScnCam camera = GetHUDCamera();
  if (camera.IsEmpty()) return mCentre;
  const THUDProjection p = ProjectForHUD(camera, ask.mPosition);
  return p.mZ <= 1.0f ? HUDScreenPoint(p.mNdc, mReference) : mCentre;
}

void CCrosshair::Update(u32 elapsedMs) {
  const float elapsed = float(elapsedMs);
  // A frame longer than the easing time lands on the target instead of overshooting it.
  float ease = mAnimationSpeed > 0.0f ? elapsed / mAnimationSpeed : 1.0f;
  if (!(ease < 1.0f)) ease = 1.0f;
  Keep(mSpread, mSpread + (mTargetSpread - mSpread) * ease);
  // A fade of no length (or a negative one) ends at once instead of dividing by it.
  const float step = mFadeDuration > 0.0f ? elapsed / mFadeDuration : 1.0f;
  if (mFadingOut) {
    mColour.a -= step;
    if (!(mColour.a > 0.0f)) {
      mColour.a = 0.0f;
      mFadingOut = false;
    }
  } else if (mFadingIn) {
    mColour.a += step;
    if (!(mColour.a < 1.0f)) {
      mColour.a = 1.0f;
      mFadingIn = false;
    }
  }
  if (mType == kNone || u32(mType) >= u32(kTypeCount)) return;
  const V2 p = AimPoint();
  const s32 sprite = mSprites[mType];
  if (mType == kAlly) {
    DrawSprite(p, sprite, mColour, 0.0f);
    return;
  }
  const float s = mSpread * mAccuracyToPixel * mWeaponScale;
  const float half = float(M_PI) * 0.5f;
  DrawSprite(V2(p.x + s, p.y), sprite, mColour, 0.0f);
  DrawSprite(V2(p.x, p.y + s), sprite, mColour, half);
  DrawSprite(V2(p.x - s, p.y), sprite, mColour, float(M_PI));
  DrawSprite(V2(p.x, p.y - s), sprite, mColour, -half);
}

CHUDElement* CreateCrosshair(const char* name, u32 id, const resLock& config, CChannel* hud,
                             const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CCrosshair>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
