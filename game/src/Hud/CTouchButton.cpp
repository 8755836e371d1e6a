#include "Hud/CTouchButton.h"

#include <cstdint>
#include <cstring>

#include "Actions/ActionMessages.h"
#include "Actions/CActionInfo.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudConfig.h"
#include "Hud/HudMessages.h"
#include "Hud/NotificationMessages.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

CTouchButton::CTouchButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                           const resLock& parameters, IHUDDrawer* drawer)
    : CTouchControl(name, id, config, hud, parameters, drawer) {
  ReadSize2(HUDConfigured(config, "Size", parameters), mHalfSize, GVec2<float>(0.0f, 0.0f));
  mConsumeEvents = HUDConfigured(config, "consume_events", parameters).AsBool(true);
  mCrossFade = HUDConfigured(config, "icon", parameters).AsId(qot::HashStringNS()) == qot::HashStringNS("change_on_pressed");
  // A fade time not above 0 switches at once instead of dividing by it.
  mFadeTimeMs = HUDConfigured(config, "on_pressed_fade_time", parameters).AsInt(1);
  if (mFadeTimeMs < 0) mFadeTimeMs = 0;
  mFadeTimer = mFadeTimeMs;
  SetPosition(GVec2<float>(-1.0f, -1.0f));
  if (CChannel* controls = GetControlsChannel())
    controls->RegisterCallback<TMsgTouchButtonFeedback>(this, &CTouchButton::OnFeedback);
}

CTouchButton::~CTouchButton() {
  if (CChannel* controls = GetControlsChannel()) controls->RemoveAllCallbacks(this);
}

void CTouchButton::OnFeedback(const TMsgTouchButtonFeedback* msg) {
  if (msg->mControl == this) mSpriteBase = msg->mState;
}

bool CTouchButton::IsInside(float x, float y) const {
  return x >= mMin.x && x <= mMax.x && y >= mMin.y && y <= mMax.y;
}

bool CTouchButton::OnTouch(const qot::input::TInputEventTouch& event) {
  const float x = float(event.mX), y = float(event.mY);
  if (!mTracking && event.mPhase == qot::input::ETouchPhase_Began && IsInside(x, y)) {
    mTracking = true;
    mTouch = event.mTouchId;
    mPressTime = 0;
    Report(kControlPressed);
    return mConsumeEvents;
  }
  if (!mTracking || event.mTouchId != mTouch) return false;
  if (event.mPhase == qot::input::ETouchPhase_Moved) return mConsumeEvents;
  if (event.mPhase != qot::input::ETouchPhase_Ended) return false;
  mTracking = false;
  mTouch = nullptr;
  if (IsInside(x, y)) {
    if (mPressTime <= kTapTimeMs) Report(kControlTapped);
    Report(kControlReleasedInside);
  } else {
    Report(kControlReleasedOutside);
  }
  return mConsumeEvents;
}

void CTouchButton::Cancel() {
  mTracking = false;
  mTouch = nullptr;
  Report(kControlReleasedOutside);
}

void CTouchButton::Reset() {
  Cancel();
  CTouchControl::Reset();
  mSpriteBase = 0;
}

void CTouchButton::SetPosition(const GVec2<float>& position) {
  mPosition = position;
  mMin = GVec2<float>(position.x - mHalfSize.x, position.y - mHalfSize.y);
  mMax = GVec2<float>(position.x + mHalfSize.x, position.y + mHalfSize.y);
}

void CTouchButton::GetBounds(GVec2<float>& centre, GVec2<float>& extent) const {
  centre = mPosition;
  extent = mHalfSize;
}

float CTouchButton::GetFade() const {
  if (mFadeTimeMs <= 0) return mTracking ? 0.0f : 1.0f;
  return float(mFadeTimer) / float(mFadeTimeMs);
}

void CTouchButton::Update(u32 elapsedMs) {
  const s32 elapsed = elapsedMs > 0x3fffffffu ? 0x3fffffff : s32(elapsedMs);
  if (mTracking && mPressTime < 0x3fffffff - elapsed) mPressTime += elapsed;
  if (GetSpriteCount() == 0) return;
  if (mCrossFade && GetSpriteCount() >= 2) {
    mFadeTimer = StepPressFade(mFadeTimer, mFadeTimeMs, mTracking, elapsedMs);
    const float f = GetFade();
    // A base that is no sprite (a gadget without its icon) has no pressed one either: -1 + 1 would
    // be the list's first. The pair's second index past the last s32 is none too.
    const s32 pressed = mSpriteBase >= 0 && mSpriteBase < INT32_MAX ? mSpriteBase + 1 : -1;
    DrawSprite(mPosition, mSpriteBase, GColor<float>(1.0f, 1.0f, 1.0f, f * mAlpha), 0.0f);
    DrawSprite(mPosition, pressed, GColor<float>(1.0f, 1.0f, 1.0f, (1.0f - f) * mAlpha), 0.0f);
    return;
  }
  DrawSprite(mPosition, mSpriteBase, GColor<float>(1.0f, 1.0f, 1.0f, mAlpha), 0.0f);
}

// ---- the buttons of the player ----

CPlayerButton::CPlayerButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                             const resLock& parameters, IHUDDrawer* drawer)
    : CTouchButton(name, id, config, hud, parameters, drawer) {
  if (hud) hud->RegisterCallback<TMsgEntityCreated>(this, &CPlayerButton::OnEntityCreated);
  mHud = hud;
}

CPlayerButton::~CPlayerButton() {
  if (CChannel* player = mPlayerChannel.Get()) player->RemoveAllCallbacks(this);
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CPlayerButton::OnEntityCreated(const TMsgEntityCreated* msg) {
  if (!msg->mEntity || msg->mEntity->GetType() != ENTITY_TYPE_PLAYER) return;
  if (CChannel* old = mPlayerChannel.Get()) old->RemoveAllCallbacks(this);
  CChannel* player = &msg->mEntity->mChannel;
  mPlayerChannel = player;
  Subscribe(player);
}

void CFireControl::Subscribe(CChannel* player) {
  player->RegisterCallback<TMsgReload>(this, &CFireControl::OnReload);
  player->RegisterCallback<TMsgActionNotification>(this, &CFireControl::OnActionNotification);
}

void FollowReload(const TMsgReload* msg, bool& reloading) {
  if (msg->mState == 0) reloading = true;
  if (msg->mState == 3) reloading = false;
}

void FollowReload(const TMsgActionNotification* msg, bool& reloading) {
  if (msg->mKind == TMsgActionNotification::CANCELLED && msg->mInfo && msg->mInfo->GetName() &&
      std::strcmp(msg->mInfo->GetName(), "reload") == 0)
    reloading = false;
}

void CFireControl::OnReload(const TMsgReload* msg) { FollowReload(msg, mReloading); }

void CFireControl::OnActionNotification(const TMsgActionNotification* msg) { FollowReload(msg, mReloading); }

void CFireControl::Update(u32 elapsedMs) {
  if (!mReloading) {
    CTouchButton::Update(elapsedMs);
    return;
  }
  const float alpha = mAlpha;
  const bool crossFade = mCrossFade;
  mAlpha = 0.5f;
  mCrossFade = false;
  CTouchButton::Update(elapsedMs);
  mAlpha = alpha;
  mCrossFade = crossFade;
}

void CScopeControl::Subscribe(CChannel* player) {
  player->RegisterCallback<TMsgItemEquipped>(this, &CScopeControl::OnItemEquipped);
}

void CScopeControl::OnItemEquipped(const TMsgItemEquipped* msg) {
  if (msg->mDescIndex == -1) return;
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* desc = library ? library->GetDesc(msg->mDescIndex) : nullptr;
  const CWeaponDesc* weapon = desc ? desc->GetComponent<CWeaponDesc>() : nullptr;
  if (!weapon) return;
  const resFileId* scope = weapon->GetScope();
  SetActive(scope && !scope->IsEmpty());
}

// ---- the invite button ----

CInviteNotificationButton::CInviteNotificationButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                                                     const resLock& parameters, IHUDDrawer* drawer)
    : CTouchButton(name, id, config, hud, parameters, drawer) {
  const s32 show = HUDConfigured(config, "show_time", parameters).AsInt(1000);
  mShowTime = show > 0 ? u32(show) : 0;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr) {
    application->RegisterCallback<TMsgShowNotification>(this, &CInviteNotificationButton::OnShow);
    application->RegisterCallback<TMsgCancelNotification>(this, &CInviteNotificationButton::OnCancel);
    mApplication = application;
    if (hud) {
      hud->RegisterCallback<TMsgFillLevelCacheData>(this, &CInviteNotificationButton::OnFillCache);
      hud->RegisterCallback<TMsgRestoreLevelCacheData>(this, &CInviteNotificationButton::OnRestoreCache);
      mHud = hud;
    }
  }
  SetActive(false);
  SetPendingActive(false);
}

CInviteNotificationButton::~CInviteNotificationButton() {
  if (CChannel* application = mApplication.Get()) application->RemoveAllCallbacks(this);
  if (CChannel* hud = mHud.Get()) hud->RemoveAllCallbacks(this);
}

void CInviteNotificationButton::Show(u32 remainingMs) {
  SetActive(true);
  SetPendingActive(true);
  mRemaining = remainingMs;
}

void CInviteNotificationButton::OnShow(const TMsgShowNotification* msg) {
  if (msg->mKind == kNotificationInvite) Show(mShowTime);
}

void CInviteNotificationButton::OnCancel(const TMsgCancelNotification* msg) {
  if (msg->mKind != kNotificationInvite) return;
  SetActive(false);
  SetPendingActive(false);
}

void CInviteNotificationButton::OnFillCache(const TMsgFillLevelCacheData* msg) {
  if (!IsActive() || !msg->mCache) return;
  TNotificationButtonCache* cache = msg->mCache->GetComponent<TNotificationButtonCache>();
  if (!cache) {
    cache = cfg::CreateObject<TNotificationButtonCache>(0, cfg::TMemoryMonitorInfo());
    if (!cache || !msg->mCache->AddComponent(cache)) return;
  }
  cache->mRemaining = mRemaining;
}

void CInviteNotificationButton::OnRestoreCache(const TMsgRestoreLevelCacheData* msg) {
  const TNotificationButtonCache* cache = msg->mCache ? msg->mCache->GetComponent<TNotificationButtonCache>() : nullptr;
  if (cache) Show(cache->mRemaining);
}

void CInviteNotificationButton::Update(u32 elapsedMs) {
  if (mRemaining != 0) CTouchButton::Update(elapsedMs);
  if (mRemaining > elapsedMs) {
    mRemaining -= elapsedMs;
    return;
  }
  mRemaining = 0;
  SetActive(false);
  SetPendingActive(false);
}

CHUDElement* CreateTouchButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CTouchButton>(0, {}, name, id, config, hud, parameters, drawer);
}

CHUDElement* CreateFireControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                               const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CFireControl>(0, {}, name, id, config, hud, parameters, drawer);
}

CHUDElement* CreateScopeControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CScopeControl>(0, {}, name, id, config, hud, parameters, drawer);
}

CHUDElement* CreateInviteNotificationButton(const char* name, u32 id, const resLock& config, CChannel* hud,
                                            const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CInviteNotificationButton>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
