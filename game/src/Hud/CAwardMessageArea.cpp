#include "Hud/CAwardMessageArea.h"

#include <cmath>
#include <cstdio>

#include "Data/CGameParams.h"
#include "Entities/CEntity.h"
#include "Game/CChannel.h"
#include "Hud/HudConfig.h"
#include "Hud/HudText.h"
#include "Level/LevelMessages.h"
#include "gui/guiAPI.h"
#include "gut/CGameApp.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "res/resFileId.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;
const GVec2<float> kNoPosition{0.0f, 0.0f};

// The pop-up's life in ms from the game parameter in seconds; 0 for none, zero, negative or
// non-finite values, and at most a day.
u32 AwardDuration() {
  const CGameParams* params = CGameParams::Get();
  const float seconds = params ? params->GetParamByName("award_messages_duration") : 0.0f;
  if (!(seconds > 0.0f)) return 0;
  const float ms = seconds * 1000.0f;
  return ms < 86400000.0f ? u32(ms) : 86400000u;
}

}  // namespace

void CAwardMessageArea::FormatAward(char (&out)[kTextSize], const TMsgAwardGiven& award) {
  out[0] = 0;
  if (award.mText && award.mText[0]) {
    CGameApp* app = CGameApp::GetInstance();
    CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
    // A name cut by the line's end leaves no room for the amount.
    if (!AppendText(out, kTextSize,
                    translate ? translate->GetProvider().Translate(qot::HashStringNS(award.mText)) : award.mText) ||
        !AppendText(out, kTextSize, " "))
      return;
  }
  s32 amount = 0;
  if (award.mMatchScore >= 1.0f)
    amount = award.mMatchScore < 2.0e9f ? s32(award.mMatchScore) : 2000000000;
  else if (award.mPendingAmount >= 1)
    amount = award.mPendingAmount;
  else if (award.mPremiumCoins >= 1)
    amount = award.mPremiumCoins;
  if (amount < 1) return;
  char number[16];
  std::snprintf(number, sizeof(number), " %+d ", amount);
  AppendText(out, kTextSize, number);
}

void CAwardMessageArea::TData::OnAwardGiven(const TMsgAwardGiven* msg) {
  if (mPopUps.size() >= kMaxQueued) return;
  TMessage m;
  char text[kTextSize];
  FormatAward(text, *msg);
  s32 size[2] = {0, 0};
  if (mDrawer) mDrawer->MakeTextSprite(m.mTextSprite, text, 0, 3, 1, size);
  m.mTextSprite.mOffsetX = m.mTextSprite.mWidth / 2.0f;
  m.mTextSprite.mOffsetY = float(size[1]) / 2.0f;
  m.mTextCentre = V2(mSize.x / 2.0f, mSize.y / 2.0f);
  m.mDuration = AwardDuration();
  if (msg->mIcon && mDrawer && guiAPI::IsAvailable()) {
    qot::HashStringNS atlas;
    mDrawer->GetAtlasName(atlas);
    m.mIconSprite = guiAPI::Get().GetSprite(resFileId(atlas.GetText(), msg->mIcon));
    if (!m.mIconSprite.mTexture.IsEmpty()) {
      m.mIconSprite.mOffsetX = m.mIconSprite.mWidth;
      m.mIconSprite.mOffsetY = m.mIconSprite.mHeight / 2.0f;
      m.mTextCentre.x += m.mIconSprite.mWidth / 2.0f;
    }
    m.mIconOffset[0] = -(size[0] / 2);
  }
  mPopUps.push_back(m);
}

CAwardMessageArea::CAwardMessageArea(const char* name, u32 id, const resLock& config, CChannel* hud,
                                     const resLock& parameters, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  mData = cfg::CreateObject<TData>(0);
  if (!mData) return;
  mData->mDrawer = drawer;
  ReadSize2(HUDConfigured(config, "Size", parameters), mData->mSize, V2(1024.0f, 256.0f));
  if (hud) hud->RegisterCallback<TMsgPlayerCreated>(this, &CAwardMessageArea::OnPlayerCreated);
  mHud = hud;
}

CAwardMessageArea::~CAwardMessageArea() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  cfg::DestroyObject(0, mData);
}

void CAwardMessageArea::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!mData || !msg->mLocal || !msg->mEntity) return;
  // Each spawn is a new entity: only the latest one's awards are followed.
  if (CChannel* old = mData->mPlayer.Get()) old->RemoveAllCallbacks(mData);
  CChannel* player = &msg->mEntity->mChannel;
  player->RegisterCallback<TMsgAwardGiven>(mData, &TData::OnAwardGiven);
  mData->mPlayer = player;
}

void CAwardMessageArea::SetPosition(const V2& position) {
  if (mData) mData->mPosition = position;
}

const V2& CAwardMessageArea::GetPosition() const { return mData ? mData->mPosition : kNoPosition; }

void CAwardMessageArea::Update(u32 elapsedMs) {
  if (!mData || mData->mPopUps.empty()) return;
  TMessage& m = mData->mPopUps[0];
  // A pop-up without a life (no parameter, zero or negative) goes at once instead of dividing by it.
  if (m.mDuration == 0) {
    mData->mPopUps.erase(mData->mPopUps.begin());
    return;
  }
  const V2 p = mData->mPosition;
  const V2 scale(m.mScale, m.mScale);
  if (IHUDDrawer* drawer = GetDrawer()) {
    if (!m.mIconSprite.mTexture.IsEmpty())
      drawer->DrawSprite(V2(p.x + m.mTextCentre.x + float(m.mIconOffset[0]) * m.mScale,
                            p.y + m.mTextCentre.y + float(m.mIconOffset[1]) * m.mScale),
                         m.mIconSprite, m.mColour, 0.0f, scale, 0.0f);
    if (!m.mTextSprite.mTexture.IsEmpty())
      drawer->DrawSprite(V2(p.x + m.mTextCentre.x, p.y + m.mTextCentre.y), m.mTextSprite, m.mColour, 0.0f, scale,
                         0.0f);
  }
  const float d = float(m.mDuration);
  const float dt = float(elapsedMs);
  m.mElapsed = m.mElapsed + elapsedMs < m.mElapsed ? UINT32_MAX : m.mElapsed + elapsedMs;
  const float e = float(m.mElapsed);
  if (e < 0.2f * d) {
    const float x = e / (0.2f * d);
    m.mScale = 2.0f * x - x * x;
  } else if (e > 0.8f * d) {
    m.mScale -= dt / (0.3f * d);
  } else {
    m.mScale = 1.0f;
  }
  if (e > 0.5f * d) {
    m.mColour.a -= dt / (0.5f * d);
    if (m.mColour.a <= 0.0f) mData->mPopUps.erase(mData->mPopUps.begin());
  }
}

CHUDElement* CreateAwardMessageArea(const char* name, u32 id, const resLock& config, CChannel* hud,
                                    const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CAwardMessageArea>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
