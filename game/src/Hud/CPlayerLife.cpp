#include "Hud/CPlayerLife.h"

#include <cmath>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Hud/HudConfig.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

float Finite(float v, float def) { return std::isfinite(v) ? v : def; }

}  // namespace

CPlayerLife::CPlayerLife(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                         IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mThreshold = Finite(config.DictFind("life_red_threshold").AsFloat(0.0f), 0.0f);
  const s32 flash = HUDConfigured(config, "glow_effect_time", parameters).AsInt(1);
  mFlashTimeMs = flash > 0 ? u32(flash) : 0;
  mPulseTimeMs = Finite(config.DictFind("blink_time").AsFloat(1.0f), 1.0f);
  if (hud) hud->RegisterCallback<TMsgEntityCreated>(this, &CPlayerLife::OnEntityCreated);
  mHud = hud;
}

CPlayerLife::~CPlayerLife() {
  if (CChannel* player = mPlayer.Get()) player->RemoveAllCallbacks(this);
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CPlayerLife::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  // Each spawn announces a new entity: only the latest one is followed.
  if (CChannel* old = mPlayer.Get()) old->RemoveAllCallbacks(this);
  CChannel* channel = &entity->mChannel;
  mPlayer = channel;
  channel->RegisterCallback<TMsgStatChanged>(this, &CPlayerLife::OnStatChanged);
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  if (stats) stats->RegisterToStatChanges(STAT_LIFE, channel);
  mLife = stats ? Finite(stats->GetStat(STAT_LIFE, 0.0f), 0.0f) : 0.0f;
  mMaxLife = stats ? Finite(stats->GetStat(STAT_LIFE_MAX, 0.0f), 0.0f) : 0.0f;
  mLifeBeforeLoss = mLife;
}

void CPlayerLife::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId != STAT_LIFE || !std::isfinite(msg->mNewValue)) return;
  const float v = msg->mNewValue;
  if (v > mLife) mLifeBeforeLoss = v;
  if (mLifeBeforeLoss > v) mFlashAlpha = 1.0f;
  mLife = v;
}

void CPlayerLife::Reset() {
  CHUDElement::Reset();
  mFlashAlpha = 0.0f;
}

void CPlayerLife::Update(u32 elapsedMs) {
  // Without a maximum there is no fraction to show.
  if (!(mMaxLife > 0.0f)) return;
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  const float elapsed = float(elapsedMs);
  DrawSprite(mPosition, kBackground, white, 0.0f);
  float f = (mLife > 0.0f ? mLife : 0.0f) / mMaxLife;
  if (f > 1.0f) f = 1.0f;
  const gfxGuiSpriteDesc* background = GetSprite(kBackground);
  const gfxGuiSpriteDesc* fill = GetSprite(kFill);
  if (background && fill) {
    const GVec2<float> clipMin(mPosition.x, mPosition.y + (1.0f - f) * background->mHeight);
    const GVec2<float> clipMax(mPosition.x + fill->mWidth, mPosition.y + fill->mHeight);
    DrawSpriteClipped(clipMin, clipMax, mPosition, f >= mThreshold ? kFill : kLowFill, white);
  }
  if (f <= mThreshold) {
    // A period not above 0 flips the pulse every frame instead of dividing by it.
    const float step = mPulseTimeMs > 0.0f ? elapsed / mPulseTimeMs : 1.0f;
    if (mPulseRising && mPulseAlpha < 1.0f) {
      mPulseAlpha += step;
      if (mPulseAlpha >= 1.0f) {
        mPulseAlpha = 1.0f;
        mPulseRising = false;
      }
    } else if (!mPulseRising && mPulseAlpha > 0.0f) {
      mPulseAlpha -= step;
      if (mPulseAlpha <= 0.0f) {
        mPulseAlpha = 0.0f;
        mPulseRising = true;
      }
    }
    DrawSprite(mPosition, kHighlight, GColor<float>(1.0f, 1.0f, 1.0f, mPulseAlpha), 0.0f);
  }
  if (mFlashAlpha > 0.0f) {
    mFlashAlpha -= mFlashTimeMs > 0 ? elapsed / float(mFlashTimeMs) : 1.0f;
    mFlashAlpha = mFlashAlpha < 0.0f ? 0.0f : (mFlashAlpha > 1.0f ? 1.0f : mFlashAlpha);
    DrawSprite(mPosition, kHighlight, GColor<float>(1.0f, 1.0f, 1.0f, mFlashAlpha), 0.0f);
  } else {
    mLifeBeforeLoss = mLife;
  }
}

CHUDElement* CreatePlayerLife(const char* name, u32 id, const resLock& config, CChannel* hud,
                              const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CPlayerLife>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
