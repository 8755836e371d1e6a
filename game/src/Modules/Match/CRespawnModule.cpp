#include "Modules/Match/CRespawnModule.h"

#include <math.h>
#include <stdio.h>

#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/EntityData.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudText.h"
#include "Level/CLevel.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kRespawnDelayFrames = 1;
const char* const kNoName = "<>";

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  return translate ? translate->Translate(key) : key;
}

// The description of the weapon of the recorded kill, and its shop item (found by the description's
// name); null when either is unknown.
const CEntityDesc* KillWeapon(s32 index) {
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  return library ? library->GetDesc(index) : nullptr;
}
const CShopDesc* ShopItemOf(const CEntityDesc* weapon) {
  const CShopInventory* shop = CShopInventory::Get();
  return weapon && weapon->GetName() && shop ? shop->FindItemByName(weapon->GetName()) : nullptr;
}

// The delay of the game parameters in whole seconds: truncated, never below 0 nor past a day (a NaN
// is 0), so that the tick count cannot overflow.
u32 RespawnSeconds(float seconds) {
  if (!(seconds > 0.0f)) return 0;
  if (seconds >= float(CRespawnModule::kMaxSeconds)) return CRespawnModule::kMaxSeconds;
  return u32(seconds);
}

}  // namespace

// ---- the GUI's data ----

float CRespawnModule::TData::GetFloat(const gui::CGameDataQuery& query) {
  const TName& key = query.mKey;
  if (key == TName("respawn_remaining_seconds")) return float(mShownSeconds);
  if (key == TName("label_alpha")) return IsRed() ? 0.0f : 1.0f;
  if (key == TName("red_label_alpha")) return IsRed() ? 1.0f : 0.0f;
  if (key == TName("timer_alpha")) return mRespawning && !IsRed() ? 1.0f : 0.0f;
  if (key == TName("red_timer_alpha")) return IsRed() ? 1.0f : 0.0f;
  if (key == TName("who_killed_me_alpha")) return mKillerName ? 1.0f : 0.0f;
  if (key == TName("with_alpha")) return mKillerName && mKillerNetId.IsValid() ? 1.0f : 0.0f;
  return 0.0f;
}

const char* CRespawnModule::TData::GetString(const gui::CGameDataQuery& query) {
  const TName& key = query.mKey;
  mText[0] = 0;
  if (key == TName("respawn_remaining_seconds")) {
    snprintf(mText, sizeof mText, "%d", int(mShownSeconds));
  } else if (key == TName("who_killed_me")) {
    CopyTextCut(mText, sizeof mText, mKillerName ? mKillerName : Translate("YOU_KILLED_YOURSELF"));
  } else if (key == TName("kill_weapon_info")) {
    if (!(mKillFlags & kSelfOrNoKiller)) {
      // A translation is data: its one placeholder is filled in here, never handed to printf.
      const CShopDesc* item = mKilled ? ShopItemOf(KillWeapon(mWeaponIndex)) : nullptr;
      const char* name = item ? (item->GetDisplayName() && *item->GetDisplayName() ? item->GetDisplayName() : item->GetName()) : nullptr;
      const char* names[1] = {name && *name ? Translate(name) : kNoName};
      FormatNames(mText, sizeof mText, Translate("YOU_WERE_KILLED_BY_WEAPON"), names, 1);
    }
  } else if (key == TName("kill_weapon_picture")) {
    const char* picture = kSelfKillPicture;
    if (!(mKillFlags & kSelfOrNoKiller)) {
      const CEntityDesc* weapon = mKilled ? KillWeapon(mWeaponIndex) : nullptr;
      const CShopDesc* item = ShopItemOf(weapon);
      if (item && item->GetIcon() && *item->GetIcon()) picture = item->GetIcon();
      else if (weapon && weapon->GetIconFile() && *weapon->GetIconFile()) picture = weapon->GetIconFile();
    }
    CopyTextCut(mText, sizeof mText, picture);
  } else if (key == TName("respawn_timer_label")) {
    CopyTextCut(mText, sizeof mText, mRespawning ? "SPAWN IN..." : "THE MATCH HAS STARTED");
  }
  return mText;
}

// ---- messages ----

void CRespawnModule::TData::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus == kLevelCreated) {
    CChannel* level = msg->mLevel ? msg->mLevel->GetLevelChannel() : nullptr;
    CChannel* previous = mLevelChannel.Get();
    if (previous && previous != level) StopListening(previous);
    if (level && level != previous) {
      level->RegisterCallback<TMsgPlayerDead>(this, &TData::OnPlayerDead);
      level->RegisterCallback<TMsgPlayerKilled>(this, &TData::OnPlayerKilled);
      level->RegisterCallback<TMsgOnTick>(this, &TData::OnTick);
    }
    mLevelChannel = level;
    if (msg->mLevel) mLocalNetId = msg->mLevel->GetLocalNetId();
  } else if (msg->mStatus == kLevelGoingAway) {
    if (CChannel* level = mLevelChannel.Get()) StopListening(level);
    mLevelChannel = nullptr;
  } else {
    return;
  }
  mRespawning = false;
  mCountdown = 0;
  mKilled = false;
  Touch();
}

void CRespawnModule::TData::StopListening(CChannel* level) {
  level->RemoveCallback<TMsgPlayerDead>(this, &TData::OnPlayerDead);
  level->RemoveCallback<TMsgPlayerKilled>(this, &TData::OnPlayerKilled);
  level->RemoveCallback<TMsgOnTick>(this, &TData::OnTick);
}

void CRespawnModule::TData::OnPauseGame(const TMsgPauseGame* msg) { mPaused = msg->mPaused; }

void CRespawnModule::TData::OnPlayerDead(const TMsgPlayerDead*) {
  mRespawning = true;
  Touch();
}

void CRespawnModule::TData::SetKillerName(const char* name) { ReplaceText(&mKillerName, name); }

void CRespawnModule::TData::OnPlayerKilled(const TMsgPlayerKilled* msg, CChannel* channel) {
  if (!(msg->mFlags & TMsgPlayerKilled::kVictimIsLocal)) return;
  mKillerNetId = msg->mKillerNetId;
  mVictimNetId = msg->mVictimNetId;
  mKillerEntityId = msg->mKillerEntityId;
  mVictimEntityId = msg->mVictimEntityId;
  mWeaponIndex = msg->mSourceIndex;
  mBodyPart = msg->mBodyPart;
  mKillPlacement = msg->mVictimPlacement;
  mWeaponItem = msg->mWeaponItem;
  // The match sets bit 0 when this peer's player is the killer, which for a victim of this peer is a
  // self-kill. A kill by neither a player nor an entity has no bit of its own there, and names nobody
  // either.
  mKillFlags = msg->mFlags;
  if (!mKillerNetId.IsValid() && mKillerEntityId == -1) mKillFlags |= kSelfOrNoKiller;
  mKilled = true;
  const CGameParams* params = CGameParams::Get();
  const u32 seconds = RespawnSeconds(params ? params->GetParamByName("respawn_time_in_secs") : 0.0f);
  mShownSeconds = s32(seconds);
  mCountdown = s32(seconds * kTicksPerSecond);
  SetKillerName(nullptr);
  Touch();
  if (mKillFlags & kSelfOrNoKiller) return;
  const char* found = nullptr;
  if (mKillerNetId.IsValid()) {
    found = FindPlayerName(&mKillerNetId);
  } else if (mKillerEntityId != -1 && channel) {
    TMsgFindEntity find;
    find.mMode = TMsgFindEntity::kById;
    find.mEntityId = mKillerEntityId;
    channel->SendMessage(find);
    if (find.mResult) found = Translate(find.mResult->mName);
  }
  SetKillerName(found ? found : kNoName);
}

void CRespawnModule::TData::OnTick(const TMsgOnTick*) {
  if (!mRespawning) return;
  if (mCountdown >= 0) {
    mCountdown = mCountdown > 0 ? mCountdown - 1 : 0;
    const s32 seconds = s32(float(mCountdown) / float(kTicksPerSecond));
    if (mShownSeconds > seconds) mShownSeconds = seconds;
    Touch();
    if (mCountdown > 0) return;
  }
  // Without a level the respawn waits; the next tick asks again.
  CChannel* level = mLevelChannel.Get();
  if (!level) return;
  mRespawning = false;
  Touch();
  level->DelayMessage(TMsgRespawnPlayer{mLocalNetId}, kRespawnDelayFrames);
}

// ---- the module ----

CRespawnModule::CRespawnModule() {
  mData = cfg::CreateObject<TData>(0);
  if (!mData) return;
  mData->mApplicationChannel = CChannelRegistry::Get()->FindChannel("Application");
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(mData);
  if (CChannel* application = mData->mApplicationChannel) {
    application->RegisterCallback<TMsgLevelStatusChanged>(mData, &TData::OnLevelStatusChanged);
    application->RegisterCallback<TMsgPauseGame>(mData, &TData::OnPauseGame);
  }
}

CRespawnModule::~CRespawnModule() {
  if (!mData) return;
  if (gui::CGameDataManager* manager = GetGameDataManager())
    if (manager->IsRegistered(mData)) manager->UnregisterProvider(mData);
  mData->SetKillerName(nullptr);
  // Its handlers on the channels go with its weak references.
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CRespawnModule::Init() {
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(TName("TARVOCK_CheckIsRespawning"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CRespawnModule::CheckIsRespawning)));
    states->RegisterTrigger(TName("TARVOCK_CheckGameIsPaused"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CRespawnModule::CheckGameIsPaused)));
  }
  return 1;
}

void CRespawnModule::End() {
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(TName("TARVOCK_CheckIsRespawning"));
    states->UnregisterTrigger(TName("TARVOCK_CheckGameIsPaused"));
  }
  if (mData) {
    if (CChannel* level = mData->mLevelChannel.Get()) mData->StopListening(level);
    mData->mLevelChannel = nullptr;
  }
}

void CRespawnModule::CheckIsRespawning() {
  CGameStates* states = GetGameStatesService();
  if (!states || !mData) return;
  states->RaiseAction(TName(mData->mRespawning ? "TARVOCK_RespawnActive" : "TARVOCK_RespawnInactive"));
}

void CRespawnModule::CheckGameIsPaused() {
  CGameStates* states = GetGameStatesService();
  if (states && mData && mData->mPaused) states->RaiseAction(TName("Go_Shopping"));
}

}  // namespace qoz::game
