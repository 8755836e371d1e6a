#include "Hud/CWeaponControl.h"

#include <cmath>

#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Hud/CTouchButton.h"
#include "Hud/HudConfig.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "gui/guiAPI.h"
#include "qot/mem/CreateObjects.h"
#include "res/resFileId.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

// The ids are handed out at start-up, after static initialisation: read them when used.
u32 AmmoStat(u32 i) {
  return i == 0 ? STAT_CURRENT_AMMO : (i == 1 ? STAT_CARTRIDGE_CAPACITY : STAT_EXTRA_AMMO);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

bool WeaponIds(const CEntity* player, dtl::vector<s32>& ids) {
  const CInventory* inventory = player ? player->GetComponent<CInventory>() : nullptr;
  if (!inventory) return false;
  inventory->GetItemIdsInSlot(qot::HashStringNS("weapon"), &ids, false);
  return true;
}

}  // namespace

CWeaponControl::CWeaponControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer)
    : CTouchControl(name, id, config, hud, parameters, drawer) {
  ReadSize2(HUDConfigured(config, "Size", parameters), mHalfSize, V2(0.0f, 0.0f));
  mIconOffset = HUDReadPair(HUDConfigured(config, "Weapon_Position", parameters));
  // Times not above 0 switch at once instead of dividing by them.
  mSwapTime = HUDConfigured(config, "Weapon_Swap_Animation_time", parameters).AsInt(1);
  mTapTime = HUDConfigured(config, "Weapon_Tap_Animation_time", parameters).AsInt(1);
  mUntapTime = HUDConfigured(config, "Weapon_UnTap_Animation_time", parameters).AsInt(1);
  mBarOffset = HUDReadPair(HUDConfigured(config, "ammo_bar_position", parameters));
  mCountOffset = HUDReadPair(HUDConfigured(config, "ammo_numbers_position", parameters));
  const s32 flash = HUDConfigured(config, "ammo_flash_effect_time", parameters).AsInt(0);
  mFlashTime = flash > 0 ? flash : 0;
  mFlashTimer = mFlashTime;
  if (const gfxGuiSpriteDesc* bar = GetSprite(kBarFrame)) mBarSize = V2(bar->mWidth, bar->mHeight);
  if (const gfxGuiSpriteDesc* icon = GetSprite(kFirstIcon)) mIconSize = V2(icon->mWidth, icon->mHeight);
  SetPosition(V2(-1.0f, -1.0f));
  if (hud) {
    hud->RegisterCallback<TMsgPlayerCreated>(this, &CWeaponControl::OnPlayerCreated);
    hud->RegisterCallback<TMsgPlayerKilled>(this, &CWeaponControl::OnPlayerKilled);
  }
  mHud = hud;
}

CWeaponControl::~CWeaponControl() {
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
  if (CEntity* player = mPlayer.Get()) player->mChannel.RemoveAllCallbacks(this);
  if (CChannel* ammo = mAmmoChannel.Get()) ammo->RemoveAllCallbacks(this);
}

void CWeaponControl::LoadIcons(CEntity* player) {
  dtl::vector<s32> ids;
  const CInventory* inventory = player->GetComponent<CInventory>();
  if (!WeaponIds(player, ids) || !guiAPI::IsAvailable()) return;
  struct TRow {
    s32 mSprite, mWeapon, mVariant;
  };
  static const TRow kRows[] = {{6, 0, 0}, {7, 0, 1}, {8, 1, 0}, {9, 1, 1}};
  for (const TRow& row : kRows) {
    if (u32(row.mWeapon) >= ids.size()) continue;
    const CEntity* weapon = inventory->GetItem(ids[row.mWeapon]);
    const CWeaponDesc* desc =
        weapon && weapon->mDescription ? weapon->mDescription->GetComponent<CWeaponDesc>() : nullptr;
    const char* path = desc ? desc->GetHudIconPath(row.mVariant) : nullptr;
    if (!path || !path[0]) continue;
    ReplaceSprite(row.mSprite, guiAPI::Get().GetSprite(resFileId(path)));
  }
}

void CWeaponControl::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* player = msg->mEntity;
  if (!player || player->GetType() != ENTITY_TYPE_PLAYER) return;
  // A respawn is a new entity: the previous one's registrations go first.
  if (CEntity* old = mPlayer.Get()) old->mChannel.RemoveAllCallbacks(this);
  player->mChannel.RegisterCallback<TMsgItemEquipped>(this, &CWeaponControl::OnItemEquipped);
  player->mChannel.RegisterCallback<TMsgReload>(this, &CWeaponControl::OnReload);
  player->mChannel.RegisterCallback<TMsgActionNotification>(this, &CWeaponControl::OnActionNotification);
  mPlayer = player;
  LoadIcons(player);
}

void CWeaponControl::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  CEntity* player = mPlayer.Get();
  if (!player || msg->mVictimEntityId != player->mId) return;
  if (CChannel* ammo = mAmmoChannel.Get()) ammo->RemoveAllCallbacks(this);
  mAmmoChannel = nullptr;
}

void CWeaponControl::ListenToAmmo(CChannel* channel, u32 mode) {
  TMsgRegisterToStatChanges listen{};
  for (u32& stat : listen.mStatIds) stat = kInvalidStatId;
  for (u32 i = 0; i < 3; ++i) listen.mStatIds[i] = AmmoStat(i);
  listen.mCount = 3;
  listen.mMode = mode;
  listen.mChannel = channel;
  channel->SendMessage(listen);
}

void CWeaponControl::OnItemEquipped(const TMsgItemEquipped* msg) {
  if (msg->mItemId == -1) return;
  dtl::vector<s32> ids;
  if (!WeaponIds(mPlayer.Get(), ids)) return;
  // The weapons held may have changed whatever is equipped: a swipe slides only with two or more.
  mWeaponCount = s32(ids.size());
  s32 position = -1;
  for (u32 i = 0; i < ids.size(); ++i)
    if (ids[i] == msg->mItemId) {
      position = s32(i);
      break;
    }
  // A gadget or any other item equipped leaves the weapon's icons and ammunition as they are.
  if (position < 0) return;
  if (CChannel* ammo = mAmmoChannel.Get()) {
    ammo->RemoveAllCallbacks(this);
    ListenToAmmo(ammo, 1);
  }
  if (CChannel* item = msg->mItemChannel) {
    TMsgGetStats get{};
    for (u32 i = 0; i < 3; ++i) get.mStatIds[i] = AmmoStat(i);
    get.mCount = 3;
    item->SendMessage(get);
    mClipAmmo = get.mAnswered ? HUDStatCount(get.mValues[0]) : 0;
    mClipCapacity = get.mAnswered ? HUDStatCount(get.mValues[1]) : 0;
    mReserveAmmo = get.mAnswered ? HUDStatCount(get.mValues[2]) : 0;
    ListenToAmmo(item, 0);
    item->RegisterCallback<TMsgStatChanged>(this, &CWeaponControl::OnStatChanged);
  }
  mAmmoChannel = msg->mItemChannel;
  mSwapLock = false;
  mCurrentPair = position != 0 ? kSecondIcon : kFirstIcon;
  mOtherPair = position != 0 ? kFirstIcon : kSecondIcon;
  mSlide = 0.5f;
}

void CWeaponControl::OnStatChanged(const TMsgStatChanged* msg) {
  s32* field = msg->mStatId == STAT_CURRENT_AMMO         ? &mClipAmmo
               : msg->mStatId == STAT_CARTRIDGE_CAPACITY ? &mClipCapacity
               : msg->mStatId == STAT_EXTRA_AMMO         ? &mReserveAmmo
                                                         : nullptr;
  if (!field || !std::isfinite(msg->mNewValue)) return;
  const s32 n = HUDStatCount(msg->mNewValue);
  if (n > *field) mFlashTimer = mFlashTime;
  *field = n;
}

void CWeaponControl::OnReload(const TMsgReload* msg) { FollowReload(msg, mReloading); }

void CWeaponControl::OnActionNotification(const TMsgActionNotification* msg) { FollowReload(msg, mReloading); }

bool CWeaponControl::IsInside(float x, float y) const {
  return x >= mMin.x && x <= mMax.x && y >= mMin.y && y <= mMax.y;
}

void CWeaponControl::SetPosition(const V2& position) {
  if (position.x == mPosition.x && position.y == mPosition.y) return;
  mPosition = position;
  mMin = V2(position.x - mHalfSize.x, position.y - mHalfSize.y);
  mMax = V2(position.x + mHalfSize.x, position.y + mHalfSize.y);
}

void CWeaponControl::GetBounds(V2& centre, V2& extent) const {
  centre = mPosition;
  extent = mHalfSize;
}

void CWeaponControl::Cancel() {
  mTracking = false;
  mTouch = nullptr;
  Report(kControlReleasedOutside);
}

bool CWeaponControl::OnTouch(const qot::input::TInputEventTouch& event) {
  if (mSwapLock) return false;
  const float x = float(event.mX), y = float(event.mY);
  if (event.mPhase == qot::input::ETouchPhase_Began && !mTracking && IsInside(x, y)) {
    mTracking = true;
    mTouch = event.mTouchId;
    mTouchStart = V2(x, y);
    Report(kControlPressed);
    return true;
  }
  if (!mTracking || event.mTouchId != mTouch) return false;
  if (event.mPhase == qot::input::ETouchPhase_Moved) {
    if (!mSwipeCommitted && mWeaponCount >= 2) {
      const float dx = x - mTouchStart.x, dy = y - mTouchStart.y;
      // The swipe is measured against the icon's width; an icon of no width takes the panel's.
      const float width = mIconSize.x > 0.0f ? mIconSize.x : 2.0f * mHalfSize.x;
      if (width > 0.0f) {
        float s = (dx * dx + dy * dy) / (width * width);
        if (!(s < 1.0f)) s = 1.0f;
        if (dx < 0.0f) s = -s;
        mSlide = Clamp01(0.5f + s);
      }
    }
    return true;
  }
  if (event.mPhase != qot::input::ETouchPhase_Ended) return false;
  mTracking = false;
  mTouch = nullptr;
  if (std::fabs(0.5f - mSlide) < kSlideDeadZone) {
    mSlide = 0.5f;
    Report(IsInside(x, y) ? kControlReleasedInside : kControlReleasedOutside);
  } else {
    mSwipeCommitted = true;
    Report(kControlSwiped);
    mSwapLock = true;
    mSwapLockTimer = kSwapLockMs;
  }
  return true;
}

float CWeaponControl::ClipFraction() const {
  if (mClipCapacity <= 0) return 0.0f;
  return Clamp01(float(mClipAmmo) / float(mClipCapacity));
}

s32 CWeaponControl::GetMarkerSprite() const {
  if (mReloading) return kMarkerReloading;
  return float(mClipAmmo) < 0.3f * float(mClipCapacity) ? kMarkerLow : kMarker;
}

s32 CWeaponControl::GetFillSprite() const { return ClipFraction() > 0.3f ? kBarFill : kBarFillLow; }

void CWeaponControl::Update(u32 elapsedMs) {
  const s32 elapsed = elapsedMs > 0x3fffffffu ? 0x3fffffff : s32(elapsedMs);
  const float dt = float(elapsed);
  if (mSwapLock) {
    mSwapLockTimer -= elapsed;
    if (mSwapLockTimer <= 0) {
      mSwapLock = false;
      mSlide = 0.5f;
    }
  }
  if (mTracking)
    mHighlight = mTapTime > 0 ? mHighlight + dt / float(mTapTime) : 1.0f;
  else
    mHighlight = mUntapTime > 0 ? mHighlight - dt / float(mUntapTime) : 0.0f;
  mHighlight = Clamp01(mHighlight);
  const float h = mHighlight;
  const GColor<float> white(1.0f, 1.0f, 1.0f, 1.0f);
  auto alpha = [](float a) { return GColor<float>(1.0f, 1.0f, 1.0f, a); };
  if (mReloading) {
    DrawSprite(mPosition, kBackgroundReloading, white, 0.0f);
  } else {
    DrawSprite(mPosition, kBackground, alpha(1.0f - h), 0.0f);
    DrawSprite(mPosition, kBackgroundPressed, alpha(h), 0.0f);
  }
  DrawSprite(V2(mPosition.x + 54.0f, mPosition.y - 8.0f), GetMarkerSprite(), white, 0.0f);

  const V2 c(mPosition.x + mIconOffset.x, mPosition.y + mIconOffset.y);
  if (mSlide == 0.5f) {
    DrawSprite(c, mCurrentPair, alpha(1.0f - h), 0.0f);
    DrawSprite(c, mCurrentPair + 1, alpha(h), 0.0f);
    mSwipeCommitted = false;
  } else {
    if (mSwipeCommitted) {
      const float step = mSwapTime > 0 ? dt / float(mSwapTime) : 1.0f;
      mSlide = Clamp01(mSlide > 0.5f ? mSlide + step : mSlide - step);
    }
    const V2 clipMin(c.x - mIconSize.x / 2.0f, c.y - mIconSize.y / 2.0f);
    const V2 clipMax(c.x + mIconSize.x / 2.0f, c.y + mIconSize.y / 2.0f);
    const float a = 1.0f - std::fabs(2.0f * mSlide - 1.0f);
    const V2 current(c.x + mIconSize.x * (2.0f * mSlide - 1.0f), c.y);
    DrawSpriteClipped(clipMin, clipMax, current, mCurrentPair, alpha(a * (1.0f - h)));
    DrawSpriteClipped(clipMin, clipMax, current, mCurrentPair + 1, alpha(a * h));
    float t = mSlide + 0.5f;
    if (t > 1.0f) t -= 1.0f;
    const V2 other(c.x + mIconSize.x * (2.0f * t - 1.0f), c.y);
    DrawSpriteClipped(clipMin, clipMax, other, mOtherPair, alpha((1.0f - a) * (1.0f - h)));
    DrawSpriteClipped(clipMin, clipMax, other, mOtherPair + 1, alpha((1.0f - a) * h));
  }

  const V2 b(mMin.x + mBarOffset.x, mMin.y + mBarOffset.y);
  DrawSprite(b, kBarFrame, white, 0.0f);
  const float r = ClipFraction();
  DrawSpriteClipped(b, V2(b.x + r * mBarSize.x, b.y + mBarSize.y), b, GetFillSprite(), white);

  if (IHUDDrawer* drawer = GetDrawer()) {
    V2 size;
    drawer->MeasureNumber(size, mClipAmmo, kCountFont, 0, false);
    const V2 at(mMin.x + mCountOffset.x - size.x / 2.0f,
                mMin.y + mCountOffset.y - 1.1f * float(drawer->GetFontLineHeight(kCountFont)));
    drawer->DrawNumber(at, mClipAmmo, white, kCountFont, 0, false);
    if (mFlashTimer >= 1 && mFlashTime >= 1) {
      drawer->SetSpriteMode(2);
      drawer->DrawNumber(at, mClipAmmo, alpha(float(mFlashTimer) / float(mFlashTime)), kCountFont, 0, false);
      drawer->SetSpriteMode(1);
      mFlashTimer = mFlashTimer - elapsed > 0 ? mFlashTimer - elapsed : 0;
    }
  }
  if (mSwipeCommitted && !mTracking && (mSlide == 0.0f || mSlide == 1.0f)) mSwipeCommitted = false;
}

CHUDElement* CreateWeaponControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                 const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CWeaponControl>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
