#include "Hud/CMPClock.h"

#include <cmath>

#include "Data/GameMath.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudConfig.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

// A frame may overrun its second by any amount; the countdown stops one second past it so that
// frames without a new value cannot wrap it.
constexpr s32 kCountdownFloorMs = -1000;

}  // namespace

void CMPClock::Data::OnSetTimeLimit(const TMsgSetTimeLimit* msg) {
  const s32 s = msg->mElapsedSeconds;
  mNoLimit = s < 0;
  if (s < 0) return;
  mSecondsLeft = s;
  // The first limit starts a fresh second at the next frame (s + 1 cannot equal s).
  if (mLastSeconds == -1) mLastSeconds = s < INT32_MAX ? s + 1 : s - 1;
}

void CMPClock::Data::OnHurryUp(const TMsgMatchHurryUp*) { mHurryUp = true; }

CMPClock::CMPClock(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                   IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  (void)hud;
  (void)parameters;
  mData = cfg::CreateObject<Data>(0);
  if (!mData) return;
  mData->mBackgroundOffset = HUDReadPair(config.DictFind("background_offset"));
  mData->mClockOffset = HUDReadPair(config.DictFind("clock_offset"));
  mData->mTextOffset = HUDReadPair(config.DictFind("text_offset"));
  mData->mRedTextOffset = HUDReadPair(config.DictFind("red_text_offset"));
  mData->mGlowOffset = HUDReadPair(config.DictFind("glow_offset"));
  mData->mFont = config.DictFind("font").AsInt(0);
  mData->mRedFont = config.DictFind("font_red").AsInt(0);
  mData->mSeparation = config.DictFind("char_separation").AsInt(0);
  mData->mRedSeparation = config.DictFind("char_separation_red").AsInt(0);
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr) {
    application->RegisterCallback<TMsgSetTimeLimit>(mData, &Data::OnSetTimeLimit);
    application->RegisterCallback<TMsgMatchHurryUp>(mData, &Data::OnHurryUp);
  }
}

CMPClock::~CMPClock() { cfg::DestroyObject(0, mData); }

void CMPClock::DrawDigits(const V2& at, s32 font, s32 separation, s32 minutes, s32 seconds) {
  IHUDDrawer* drawer = GetDrawer();
  if (!drawer) return;
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  const float sep = float(separation);
  const float wm = drawer->DrawNumber(at, minutes, white, font, 0, true);
  const float ws = drawer->DrawSeparator(V2(at.x + wm + sep, at.y), white, font, true);
  drawer->DrawNumber(V2(at.x + wm + ws + 2.0f * sep, at.y), seconds, white, font, 0, true);
}

void CMPClock::Update(u32 elapsedMs) {
  if (!mData || mData->mNoLimit) return;
  Data& d = *mData;
  if (d.mSecondsLeft < 0) d.mSecondsLeft = 0;
  if (d.mSecondsLeft != d.mLastSeconds) {
    d.mCountdown = 1000;
    d.mLastSeconds = d.mSecondsLeft;
  }
  const s64 countdown = s64(d.mCountdown) - s64(elapsedMs);
  d.mCountdown = countdown < kCountdownFloorMs ? kCountdownFloorMs : s32(countdown);
  const s32 minutes = d.mSecondsLeft / 60 < 99 ? d.mSecondsLeft / 60 : 99;
  const s32 seconds = d.mSecondsLeft % 60;
  const V2 p = mPosition;
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  auto at = [&p](const V2& offset) { return V2(p.x + offset.x, p.y + offset.y); };
  if (!d.mHurryUp) {
    DrawSprite(at(d.mBackgroundOffset), kBackground, white, 0.0f);
    DrawSprite(at(d.mClockOffset), kClockIcon, white, 0.0f);
    DrawDigits(at(d.mTextOffset), d.mFont, d.mSeparation, minutes, seconds);
    return;
  }
  const V2 jitter(RandomFloat(-3.0f, 3.0f), RandomFloat(-3.0f, 3.0f));
  const float pulse = float(d.mCountdown) / 1000.0f;
  DrawSprite(at(d.mBackgroundOffset), kHurryUpBackground, white, 0.0f);
  if (IHUDDrawer* drawer = GetDrawer()) drawer->SetSpriteMode(2);
  const V2 glow = at(d.mGlowOffset);
  DrawSprite(V2(glow.x + jitter.x, glow.y + jitter.y), kGlow,
             GColor<float>(1.0f, 1.0f, 1.0f, pulse < 0.0f ? 0.0f : pulse), 0.0f, V2(1.5f, 1.5f));
  if (IHUDDrawer* drawer = GetDrawer()) drawer->SetSpriteMode(1);
  DrawDigits(at(d.mRedTextOffset), d.mRedFont, d.mRedSeparation, minutes, seconds);
  const float k = pulse / 1.5f + 1.0f;
  const V2 icon = at(d.mClockOffset);
  DrawSprite(V2(icon.x + jitter.x, icon.y + jitter.y), kClockIcon, white, 0.0f, V2(k, k));
}

CHUDElement* CreateMPClock(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock& parameters,
                           IHUDDrawer* drawer) {
  return cfg::CreateObject<CMPClock>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
