#include "Hud/CScopeFrame.h"

#include <cmath>

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/LevelMessages.h"
#include "gui/guiAPI.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

// A band's length in whole units: a scale far out of range (or not a number) gives no overflow.
s32 Units(float v) {
  if (!(v > -2147483520.0f)) return std::isnan(v) ? 0 : INT32_MIN + 1;
  return v < 2147483520.0f ? s32(v) : INT32_MAX;
}

}  // namespace

CScopeFrame::CScopeFrame(const char* name, u32 id, const resLock& config, CChannel* hud, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  const float scale = config.DictFind("Scale").AsFloat(1.0f);
  mScale = std::isfinite(scale) ? scale : 1.0f;
  mFadeTime = config.DictFind("fade_time").AsInt(1);
  if (drawer) mSize = drawer->GetReferenceResolution();
  mCentre = V2(mSize.x * 0.5f, mSize.y * 0.5f);
  if (hud) hud->RegisterCallback<TMsgPlayerCreated>(this, &CScopeFrame::OnPlayerCreated);
  mHud = hud;
}

CScopeFrame::~CScopeFrame() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CEntity* player = mPlayer.Get()) player->mChannel.RemoveAllCallbacks(this);
}

void CScopeFrame::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* player = msg->mEntity;
  if (!player || player->GetType() != ENTITY_TYPE_PLAYER) return;
  // A respawn is a new entity: the previous one's registration goes first.
  if (CEntity* old = mPlayer.Get()) old->mChannel.RemoveAllCallbacks(this);
  mPlayer = player;
  player->mChannel.RegisterCallback<TMsgEntityAimChanged>(this, &CScopeFrame::OnAimChanged);
}

const resFileId* CScopeFrame::EquippedWeaponScope() const {
  const CEntity* player = mPlayer.Get();
  const CInventory* inventory = player ? player->GetComponent<CInventory>() : nullptr;
  if (!inventory) return nullptr;
  const s32 index = inventory->GetItemInSlot(qot::HashStringNS("weapon"), true);
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* desc = library && index >= 0 ? library->GetDesc(index) : nullptr;
  const CWeaponDesc* weapon = desc ? desc->GetComponent<CWeaponDesc>() : nullptr;
  const resFileId* scope = weapon ? weapon->GetScope() : nullptr;
  return scope && !scope->IsEmpty() ? scope : nullptr;
}

void CScopeFrame::OnAimChanged(const TMsgEntityAimChanged* msg) {
  const resFileId* scope = EquippedWeaponScope();
  if (!scope) return;
  if (!(*scope == mScopeFile)) {
    mScopeFile = resFileId();
    mScope = gfxGuiSpriteDesc();
  }
  mScopeFile = *scope;
  if (mScope.mTexture.IsEmpty() && guiAPI::IsAvailable()) {
    mScope = guiAPI::Get().GetSprite(mScopeFile);
    if (!mScope.mTexture.IsEmpty()) {
      mScope.mWidth *= mScale;
      mScope.mHeight *= mScale;
      mScope.mOffsetX = mScope.mWidth * 0.5f;
      mScope.mOffsetY = mScope.mHeight * 0.5f;
    }
  }
  if (!mScope.mTexture.IsEmpty() && msg->mAiming) {
    if (!mActive) {
      mActive = true;
      const s64 ms = s64(msg->mTicks) * 1000 / 30;
      mTransitionLeft = s32(ms > INT32_MAX ? INT32_MAX : (ms < 0 ? 0 : ms));
    }
  } else {
    mActive = false;
  }
}

void CScopeFrame::Reset() {
  CHUDElement::Reset();
  mActive = false;
}

void CScopeFrame::Update(u32 elapsedMs) {
  if (!mActive) return;
  if (mTransitionLeft >= 1)
    mTransitionLeft = elapsedMs >= u32(mTransitionLeft) ? 0 : mTransitionLeft - s32(elapsedMs);
  if (mTransitionLeft != 0 && mTransitionLeft >= mFadeTime) return;
  // A fade time of 0 or less (the transition then being at its end) shows the frame at once.
  float k = mFadeTime > 0 ? float(mTransitionLeft) / float(mFadeTime) : 0.0f;
  k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
  const float alpha = 1.0f - k;
  const float w = mSize.x, h = mSize.y;
  const float mx = (w - mScope.mWidth) * 0.5f, my = (h - mScope.mHeight) * 0.5f;
  if (IHUDDrawer* drawer = GetDrawer()) {
    const GColor<float> black(0.0f, 0.0f, 0.0f, alpha);
    drawer->FillRect(V2(0.0f, 0.0f), Units(mx), Units(h), black);
    drawer->FillRect(V2(w - mx, 0.0f), Units(mx), Units(h), black);
    drawer->FillRect(V2(mx, 0.0f), Units(w - 2.0f * mx), Units(my), black);
    drawer->FillRect(V2(mx, h - my), Units(w - 2.0f * mx), Units(my), black);
    drawer->DrawSprite(mCentre, mScope, GColor<float>(1.0f, 1.0f, 1.0f, alpha), 0.0f, V2(1.0f, 1.0f), 0.0f);
  }
}

CHUDElement* CreateScopeFrame(const char* name, u32 id, const resLock& config, CChannel* hud, const resLock&,
                              IHUDDrawer* drawer) {
  return cfg::CreateObject<CScopeFrame>(0, {}, name, id, config, hud, drawer);
}

}  // namespace qoz::game
