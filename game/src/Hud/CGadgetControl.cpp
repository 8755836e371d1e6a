#include "Hud/CGadgetControl.h"

#include <cmath>
#include <cstdio>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/EntityTypes.h"
#include "Hud/HudConfig.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

CGadgetControl::CGadgetControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer)
    : CTouchButton(name, id, config, hud, parameters, drawer) {
  mCountOffset = HUDReadPair(HUDConfigured(config, "ammo_position", parameters));
  mAmmoFont = HUDConfigured(config, "ammo_font", parameters).AsInt(0);
  mEmptyFont = HUDConfigured(config, "empty_ammo_font", parameters).AsInt(0);
  mTotalFont = HUDConfigured(config, "total_ammo_font", parameters).AsInt(0);
  const s32 flash = HUDConfigured(config, "flash_effect_time", parameters).AsInt(0);
  mFlashTime = flash > 0 ? flash : 0;
  mMaxAmount = HUDConfigured(config, "max_amount", parameters).AsInt(-1);
  if (hud) hud->RegisterCallback<TMsgPlayerCreated>(this, &CGadgetControl::OnPlayerCreated);
  mHud = hud;
  mStatsChannel.RegisterCallback<TMsgStatChanged>(this, &CGadgetControl::OnStatChanged);
  mSpriteBase = 0;
}

CGadgetControl::~CGadgetControl() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CChannel* item = mItemChannel.Get()) item->RemoveAllCallbacks(this);
}

void CGadgetControl::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* player = msg->mEntity;
  if (!player || player->GetType() != ENTITY_TYPE_PLAYER) return;
  mFlashTimer = 0;
  // A respawn sets up again: the previous item's registration must not double the next one's.
  if (CChannel* old = mItemChannel.Get()) old->RemoveAllCallbacks(this);
  mItemChannel = nullptr;
  const CInventory* inventory = player->GetComponent<CInventory>();
  const char* item = inventory ? inventory->GetItemNameInSlot(qot::HashStringNS("gadget"), false) : nullptr;
  if (!item) {
    SetActive(false);
    return;
  }
  // Without a sprite of the gadget's name no icon is drawn (-1 is no sprite).
  mSpriteBase = FindSprite(item);
  const s32 itemId = inventory->FindItemByName(item, false);
  if (itemId == -1) {
    SetActive(false);
    return;
  }
  TMsgGetStat amount{STAT_GADGET_AMOUNT, false, 0.0f};
  player->mChannel.SendMessage(amount);
  if (amount.mAnswered) mCount = HUDStatCount(amount.mValue);
  CChannel* channel = inventory->GetItemChannel(itemId);
  TMsgGetStat ammo{STAT_CURRENT_AMMO, false, 0.0f};
  if (channel) channel->SendMessage(ammo);
  mCount = ammo.mAnswered ? HUDStatCount(ammo.mValue) : 0;
  if (channel) {
    TMsgRegisterToStatChanges listen{};
    for (u32& stat : listen.mStatIds) stat = kInvalidStatId;
    listen.mStatIds[0] = STAT_CURRENT_AMMO;
    listen.mCount = 1;
    listen.mMode = 0;
    listen.mChannel = channel;
    channel->SendMessage(listen);
    channel->RegisterCallback<TMsgStatChanged>(this, &CGadgetControl::OnStatChanged);
    mItemChannel = channel;
  }
  if (CStatsTable* stats = player->GetComponent<CStatsTable>())
    stats->RegisterToStatChanges(STAT_COOLDOWN_PERCENTAGE, &mStatsChannel);
  mAlpha = 1.0f;
  SetActive(true);
}

void CGadgetControl::OnStatChanged(const TMsgStatChanged* msg) {
  if (!std::isfinite(msg->mNewValue)) return;
  if (msg->mStatId == STAT_CURRENT_AMMO) {
    const s32 n = HUDStatCount(msg->mNewValue);
    if (mCount < n) mFlashTimer = mFlashTime;
    mCount = n;
  } else if (msg->mStatId == STAT_COOLDOWN_PERCENTAGE) {
    if (mAlpha != 1.0f && msg->mNewValue == 1.0f) mFlashTimer = mFlashTime;
    mAlpha = msg->mNewValue;
  }
}

void CGadgetControl::FormatCount(char (&out)[32], s32& font) const {
  if (mMaxAmount >= 1 && mCount > mMaxAmount)
    std::snprintf(out, sizeof(out), "%d+", mMaxAmount);
  else
    std::snprintf(out, sizeof(out), "%d", mCount > 0 ? mCount : 0);
  font = mCount > 0 ? mAmmoFont : mEmptyFont;
}

void CGadgetControl::DrawCount(float alpha) {
  IHUDDrawer* drawer = GetDrawer();
  if (!drawer) return;
  char text[32];
  s32 font = 0;
  FormatCount(text, font);
  GVec2<float> size;
  drawer->MeasureString(size, text, font);
  drawer->DrawString(GVec2<float>(mPosition.x + mCountOffset.x - size.x / 2.0f, mPosition.y + mCountOffset.y), text,
                     GColor<float>(1.0f, 1.0f, 1.0f, alpha), font);
}

void CGadgetControl::Update(u32 elapsedMs) {
  IHUDDrawer* drawer = GetDrawer();
  if (mFlashTimer >= 1 && mFlashTime >= 1) {
    const float flash = float(mFlashTimer) / float(mFlashTime);
    CTouchButton::Update(elapsedMs);
    if (drawer) drawer->SetSpriteMode(2);
    DrawSprite(mPosition, mSpriteBase, GColor<float>(1.0f, 1.0f, 1.0f, flash), 0.0f);
    if (drawer) drawer->SetSpriteMode(1);
    DrawCount(1.0f);
    if (drawer) drawer->SetSpriteMode(2);
    DrawCount(flash);
    if (drawer) drawer->SetSpriteMode(1);
    const s64 left = s64(mFlashTimer) - s64(elapsedMs);
    mFlashTimer = left < 0 ? 0 : s32(left);
    return;
  }
  const gfxGuiSpriteDesc* icon = GetSprite(mSpriteBase);
  if (mAlpha < 1.0f) {
    if (icon && drawer) drawer->DrawQuesito(mPosition.x, mPosition.y, *icon, icon->mWidth, icon->mHeight, mAlpha, false);
  } else {
    CTouchButton::Update(elapsedMs);
  }
  DrawCount(mAlpha);
}

CHUDElement* CreateGadgetControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                 const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CGadgetControl>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
