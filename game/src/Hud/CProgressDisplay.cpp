#include "Hud/CProgressDisplay.h"

#include <cmath>

#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

s32 SourceOf(const resLock& cell) {
  const qot::HashStringNS name = cell.AsId(qot::HashStringNS());
  if (name.IsEmpty()) return CProgressDisplay::kSourceNone;
  if (name == qot::HashStringNS("level")) return CProgressDisplay::kSourceLevel;
  if (name == qot::HashStringNS("player_entity")) return CProgressDisplay::kSourcePlayer;
  return CProgressDisplay::kSourceNone;
}

u32 StatOf(const resLock& cell) {
  const qot::HashStringNS name = cell.AsId(qot::HashStringNS());
  return name.IsEmpty() ? kInvalidStatId : FindStatId(name.GetText());
}

// A stat's value as the counter takes it: whole, and only when it fits.
bool Whole(float value, s32& out) {
  if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f) return false;
  out = s32(value);
  return true;
}

}  // namespace

CProgressDisplay::CProgressDisplay(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer), mChannel(name) {
  mHud = hud;
  mChannel.RegisterCallback<TMsgStatChanged>(this, &CProgressDisplay::OnStatChanged);
  mActivation.mId = StatOf(config.DictFind("activation_stat"));
  mActivation.mSource = SourceOf(config.DictFind("activation_source"));
  if (mActivation.mId == kInvalidStatId || mActivation.mSource == kSourceNone) return;
  mProgress.mSource = SourceOf(config.DictFind("progress_source"));
  mProgress.mId = StatOf(config.DictFind("progress_stat"));
  mMaximumId = StatOf(config.DictFind("progress_max_stat"));
  if (mProgress.mSource == kSourceNone || mProgress.mId == kInvalidStatId || mMaximumId == kInvalidStatId) return;
  mTextOffset = config.DictFind("text_offset").AsVec2(GVec2<float>(10.0f, 10.0f));
  if (!std::isfinite(mTextOffset.x) || !std::isfinite(mTextOffset.y)) mTextOffset = GVec2<float>(10.0f, 10.0f);
  mFont = config.DictFind("font").AsInt(2);
  const s32 separation = config.DictFind("char_separation").AsInt(0);
  mSeparation = separation > 0 ? u32(separation) : 0u;
  ReadImage(config, "background", mBackground);
  ReadImage(config, "progress_bar", mBar);
  ReadImage(config, "icon", mIcon);
  ReadImage(config, "flash", mFlash);
  mFlashDuration = config.DictFind("flash").DictFind("speed").AsUInt(500);
  if (hud) {
    hud->RegisterCallback<TMsgLevelStatusChanged>(this, &CProgressDisplay::OnLevelStatusChanged);
    if (mActivation.mSource == kSourcePlayer || mProgress.mSource == kSourcePlayer)
      hud->RegisterCallback<TMsgPlayerCreated>(this, &CProgressDisplay::OnPlayerCreated);
  }
}

CProgressDisplay::~CProgressDisplay() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CProgressDisplay::ReadImage(const resLock& config, const char* key, TImage& image) {
  const resLock entry = config.DictFind(key);
  if (entry.GetType() != res::TYPE_DICT) return;
  const qot::HashStringNS sprite = entry.DictFind("image").AsId(qot::HashStringNS());
  if (!sprite.IsEmpty()) image.mSprite = FindSprite(sprite.GetText());
  image.mOffset = entry.DictFind("position").AsVec2(GVec2<float>(0.0f, 0.0f));
  if (!std::isfinite(image.mOffset.x) || !std::isfinite(image.mOffset.y)) image.mOffset = GVec2<float>(0.0f, 0.0f);
}

void CProgressDisplay::Apply(u32 statId, float value) {
  s32 v = 0;
  if (statId == kInvalidStatId || !Whole(value, v)) return;
  if (statId == mActivation.mId) mActivation.mValue = v;
  if (statId == mProgress.mId) {
    if (v != mProgress.mValue) {
      mProgress.mValue = v;
      if (v > 0) {
        if (mMaximum >= 0 && mMaximum < v)
          mProgress.mValue = mMaximum;
        else
          mFlashLeft = mFlashDuration > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(mFlashDuration);
      }
    }
  }
  if (statId == mMaximumId) {
    mMaximum = v;
    if (v > 0 && v < mProgress.mValue) mProgress.mValue = v;
  }
}

void CProgressDisplay::OnStatChanged(const TMsgStatChanged* msg) { Apply(msg->mStatId, msg->mNewValue); }

void CProgressDisplay::Subscribe(CChannel* owner, s32 source) {
  TMsgRegisterToStatChanges reg{};
  TMsgGetStats get{};
  for (u32& id : reg.mStatIds) id = kInvalidStatId;
  const TStat* stats[] = {&mActivation, &mProgress};
  for (const TStat* s : stats) {
    if (s->mSource != source) continue;
    get.mStatIds[reg.mCount] = s->mId;
    get.mValues[reg.mCount] = s == &mActivation ? 0.0f : -1.0f;
    reg.mStatIds[reg.mCount++] = s->mId;
    if (s == &mProgress) {
      get.mStatIds[reg.mCount] = mMaximumId;
      get.mValues[reg.mCount] = -1.0f;
      reg.mStatIds[reg.mCount++] = mMaximumId;
    }
  }
  if (reg.mCount == 0) return;
  reg.mMode = 0;
  reg.mChannel = &mChannel;
  owner->SendMessage(reg);
  get.mCount = reg.mCount;
  owner->SendMessage(get);
  if (!get.mAnswered) return;
  for (u32 i = 0; i < get.mCount && i < kStatsPerMessage; ++i) Apply(get.mStatIds[i], get.mValues[i]);
}

void CProgressDisplay::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg, CChannel* channel) {
  if (msg->mStatus != kLevelReadyToPlay || !channel) return;
  Subscribe(channel, kSourceLevel);
}

void CProgressDisplay::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!msg->mLocal || !msg->mEntity) return;
  Subscribe(&msg->mEntity->mChannel, kSourcePlayer);
}

void CProgressDisplay::DrawImage(const TImage& image, const GColor<float>& colour) {
  if (image.mSprite >= 0) DrawSprite(mPosition + image.mOffset, image.mSprite, colour, 0.0f);
}

void CProgressDisplay::Update(u32 elapsedMs) {
  if (mActivation.mValue < 1 || mMaximum < 1) return;
  const s32 e = elapsedMs > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(elapsedMs);
  mFlashAlpha = 0.0f;
  if (mFlashLeft >= e && mFlashDuration > 0) {
    mFlashLeft -= e;
    mFlashAlpha = float(mFlashLeft) / float(mFlashDuration);
  } else {
    mFlashLeft = 0;
  }
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  DrawImage(mBackground, white);
  if (mProgress.mValue == -1) return;
  if (const gfxGuiSpriteDesc* bar = GetSprite(mBar.mSprite)) {
    const GVec2<float> a = mPosition + mBar.mOffset;
    const float fraction = float(mProgress.mValue) / float(mMaximum);
    DrawSpriteClipped(a, GVec2<float>(a.x + bar->mWidth * fraction, a.y + bar->mHeight), a, mBar.mSprite, white);
  }
  DrawImage(mIcon, white);
  IHUDDrawer* d = GetDrawer();
  if (!d) return;
  const GVec2<float> t = mPosition + mTextOffset;
  const float sep = float(mSeparation);
  const float w1 = d->DrawNumber(t, mProgress.mValue, white, mFont, 0, false);
  const float w2 = d->DrawSeparator(GVec2<float>(t.x + w1 + sep, t.y), white, mFont, false);
  d->DrawNumber(GVec2<float>(t.x + w1 + sep + w2 + sep, t.y), mMaximum, white, mFont, 0, false);
  if (mFlash.mSprite >= 0 && GetSprite(mFlash.mSprite)) {
    d->SetSpriteMode(2);
    d->DrawSprite(mPosition + mFlash.mOffset, *GetSprite(mFlash.mSprite), GColor<float>(1.0f, 1.0f, 1.0f, mFlashAlpha),
                  0.0f, GVec2<float>(1.0f, 1.0f), 0.0f);
    d->SetSpriteMode(1);
  }
}

CHUDElement* CreateProgressDisplay(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                                   IHUDDrawer* drawer) {
  return cfg::CreateObject<CProgressDisplay>(0, {}, name, id, config, hud, drawer);
}

}  // namespace qoz::game
