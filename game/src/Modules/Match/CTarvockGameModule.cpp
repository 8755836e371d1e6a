#include "Modules/Match/CTarvockGameModule.h"

#include <cmath>

#include "Actions/ActionNames.h"
#include "App/AppInternal.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Data/StatIds.h"
#include "App/GameModuleStandIns.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CLocationsRegistry.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "Hud/CPlayerInput.h"
#include "Hud/HudMessages.h"
#include "Level/CLevel.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/MatchMessages.h"
#include "gui/CAssetManager.h"
#include "gui/CGuiSystem.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* const kTriggers[] = {"RestartPlayer",           "RespawnPlayer",
                                 "TARVOCK_HUD_Reset_To_Defaults", "TARVOCK_Develop_MatchEnd",
                                 "TARVOCK_SetDefaultCamera", "TARVOCK_SetLevelVisualsEnabled",
                                 "Ingame_RaiseLevelTrigger", "TARVOCK_HostMigrationServerReady"};

// The enabled module the script triggers act on (one match at a time).
CTarvockGameModule* gModule = nullptr;

CGameModuleManager* Modules() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}

template <class T>
T* FindPresentModule() {
  CGameModuleManager* modules = Modules();
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByType(dtl::TypeId<T>::Id());
  if (index >= modules->GetModuleCount() || modules->GetDesc(index).mState == CGameModuleManager::kRemoved) return nullptr;
  return static_cast<T*>(modules->GetModule(index));
}

void SetGuiCacheBudget(u32 budget) {
  if (gui::CGuiSystem* system = gui::CGuiSystem::Get())
    if (gui::CAssetManager* assets = system->GetAssetManager()) assets->SetCacheBudget(budget);
}

CEngine* Engine() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetEngine() : nullptr;
}

bool IsMultiplayerModuleActive() {
  CGameModuleManager* modules = Modules();
  if (!modules) return false;
  const u32 index = modules->FindModuleByName(NS("Multiplayer"));
  return index < modules->GetModuleCount() && modules->GetDesc(index).mState == CGameModuleManager::kActive;
}

void OnRestartPlayer() {
  if (gModule) gModule->RestartPlayer();
}
void OnRespawnPlayer() {
  if (gModule) gModule->RespawnPlayer();
}
void OnHudReset() {
  if (gModule) gModule->ResetHudToDefaults();
}
void OnDevelopMatchEnd() {
  if (gModule) gModule->DevelopMatchEnd();
}
void OnSetDefaultCamera() {
  if (gModule) gModule->SetDefaultCamera();
}
void OnHostMigrationServerReady() {
  if (gModule) gModule->HostMigrationServerReady();
}
bool ReadFlag(const CPropTable& table, const char* name) {
  if (const float* value = table.FindValue<float>(NS(name))) return *value != 0.0f;
  if (const s32* value = table.FindValue<s32>(NS(name))) return *value != 0;
  return false;
}
void OnSetLevelVisualsEnabled(const CPropTable& arguments) {
  if (!gModule || !gModule->GetLevel()) return;
  gModule->GetLevel()->GetLevelChannel()->SendMessage(
      TMsgSetLevelVisualsEnabled{ReadFlag(arguments, "enabled"), ReadFlag(arguments, "manage_textures")});
}
void OnRaiseLevelTrigger(const CPropTable& arguments) {
  if (!gModule || !gModule->GetLevel()) return;
  const NS* name = arguments.FindValue<NS>(NS("name"));
  if (!name || name->IsEmpty()) return;
  TMsgRaiseLevelTrigger raise;
  raise.mTrigger = *name;
  gModule->GetLevel()->GetLevelChannel()->SendMessage(raise);
}

}  // namespace

// ---- records ----

CTarvockGameModule::TData::~TData() {
  DropSavedPlayerStatus();
  DropSavedLevelCache();
}

void CTarvockGameModule::TData::DropSavedPlayerStatus() {
  cfg::DestroyObject(0, mPlayerStatus);
  mPlayerStatus = nullptr;
}

void CTarvockGameModule::TData::DropSavedLevelCache() {
  cfg::DestroyObject(0, mLevelCache);
  mLevelCache = nullptr;
}

// ---- construction ----

CTarvockGameModule::CTarvockGameModule() {
  mData = cfg::CreateObject<TData>(0);
  mData->mOwner = this;
  mAppChannel = CChannelRegistry::Get()->FindChannel("Application");
  if (CExitFlowModule* exits = FindPresentModule<CExitFlowModule>()) {
    const char* processing = "data/gui/ui/ExitFlow_Processing.ui";
    exits->AddExitFlow(NS(kName), NS("LOADING_ERROR"), 5);
    exits->SetExitFlowLayouts(NS(kName), NS("LOADING_ERROR"), "data/gui/ui/ExitFlow_PreInit_ExitSession.ui", processing,
                              nullptr, processing);
  }
}

CTarvockGameModule::~CTarvockGameModule() {
  DetachFrameCallbacks();
  DestroyMatch();
  if (gModule == this) gModule = nullptr;
  cfg::DestroyObject(0, mData);
}

const char* CTarvockGameModule::GetLoadingErrorName(s32 code) {
  return code == kLoadingErrorGameEnded ? "LOADING_ERROR_GAME_ENDED" : "ERROR_UNKNOWN";
}

s32 CTarvockGameModule::GetTimeLimitMs(s32 option) { return TimeLimitMs(option); }

s32 CTarvockGameModule::GetScoreLimit(s32 option) { return s32(ScoreLimitValue(option)); }

// ---- actions ----

void CTarvockGameModule::QueueAction(const NS& action) {
  if (mActionSink) {
    mActionSink(action, true);
    return;
  }
  if (CGameStates* states = GetGameStatesService()) states->QueueAction(action, 0);
}

void CTarvockGameModule::RaiseAction(const NS& action) {
  if (mActionSink) {
    mActionSink(action, false);
    return;
  }
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(action);
}

void CTarvockGameModule::QueueLevelAction(const char* format) {
  char name[64];
  sal::SPrintf(name, s32(sizeof name), format, mLevelDesc ? mLevelDesc->GetName().c_str() : "");
  QueueAction(NS(name));
}

bool CTarvockGameModule::SelectExitFlow(const char* category, const char* flow, const char* text, const char* title) {
  CExitFlowModule* exits = FindPresentModule<CExitFlowModule>();
  return exits && exits->SelectExitFlow(NS(category), NS(flow), NS(text), NS(), NS(title)) == 1;
}

CChannel* CTarvockGameModule::LevelChannel() const { return mLevel ? mLevel->GetLevelChannel() : nullptr; }
CChannel* CTarvockGameModule::ControlsChannel() const {
  return mPlayerInput ? mPlayerInput->GetControlsChannel() : nullptr;
}

// ---- start and end ----

void CTarvockGameModule::DestroyMatch() {
  cfg::DestroyObject(0, mPlayerInput);
  mPlayerInput = nullptr;
  cfg::DestroyObject(0, mLevel);
  mLevel = nullptr;
}

int CTarvockGameModule::Init() {
  // 1-2.
  DestroyMatch();
  TData& d = *mData;
  d.mLevelStatus = -1;
  d.mBestScore = -1.0f;
  d.mMatchTimeMs = 0;
  d.mSinceTimeLimitSentMs = 0;
  d.mEndSent = false;
  d.mTickCarry = 0;
  d.mLevelTicks = 0;
  mHurryUpSent = false;
  mEndReceived = false;
  // The session names the new host as the migration starts, before the states reload the match:
  // the reloaded match keeps that name (and the early ready reports), or the new host's word that
  // it is ready would never be recognised.
  if (mEndReason != kEndMatchHostMigration) {
    d.mNewHostId = qotNetInt64();
    d.mReadyPeers.clear();
  }
  if (!mAppChannel) mAppChannel = CChannelRegistry::Get()->FindChannel("Application");
  CNetAdapter* adapter = CNetAdapter::Get();
  // 3.
  if (IsMultiplayerModuleActive())
    adapter->GetInputChannel().RegisterCallback<TMsgHostMigrationStatus>(this, &CTarvockGameModule::OnHostMigrationStatus);
  // 4.
  DetachFrameCallbacks();
  if (CEngine* engine = Engine()) {
    engine->AddRenderCallback(dtl::make_delegate(this, &CTarvockGameModule::OnRender));
    engine->GetScene().AddPostUpdateCallback(dtl::make_delegate(this, &CTarvockGameModule::OnPostUpdate));
  }
  // 5.
  gModule = this;
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(NS(kTriggers[0]), gut::TTriggerCallback(&OnRestartPlayer));
    states->RegisterTrigger(NS(kTriggers[1]), gut::TTriggerCallback(&OnRespawnPlayer));
    states->RegisterTrigger(NS(kTriggers[2]), gut::TTriggerCallback(&OnHudReset));
    states->RegisterTrigger(NS(kTriggers[3]), gut::TTriggerCallback(&OnDevelopMatchEnd));
    states->RegisterTrigger(NS(kTriggers[4]), gut::TTriggerCallback(&OnSetDefaultCamera));
    states->RegisterTrigger(NS(kTriggers[5]), gut::TTriggerCallback(&OnSetLevelVisualsEnabled));
    states->RegisterTrigger(NS(kTriggers[6]), gut::TTriggerCallback(&OnRaiseLevelTrigger));
    states->RegisterTrigger(NS(kTriggers[7]), gut::TTriggerCallback(&OnHostMigrationServerReady));
  }
  // 6. A match starts its score and coins from nothing; the profiles answer once they are built.
  if (CProfilesGameModule* profiles = FindPresentModule<CProfilesGameModule>())
    if (CPlayerProfile* active = profiles->GetActivePlayerProfile()) {
      active->SetStat(STAT_MATCH_SCORE, 0.0f);
      active->SetStat(STAT_MATCH_GRIND_COINS, 0.0f);
    }
  // 7. The match's own textures need the memory the menus' cached sprites would hold.
  CGUIAssetsCache::Get()->SetMode(CGUIAssetsCache::MODE_FLUSH);
  SetGuiCacheBudget(0);
  // 8-9.
  d.mMatchSetup = TMatchConfig();
  if (mAppChannel) mAppChannel->SendMessage(TMsgQueryMatchConfig{&d.mMatchSetup});
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  const CLocationDesc* location = d.mMatchSetup.mLocation >= 0 ? locations->GetAvailableLocation(u32(d.mMatchSetup.mLocation)) : nullptr;
  const CLevelDesc* desc = location ? location->GetLevelDesc() : nullptr;
  // 10. Saved level state belongs to the level it was saved from.
  if (mLevelDesc && mLevelDesc != desc) d.DropSavedLevelCache();
  // Nobody sits at a headless single-player match: the bots' brain plays its local player.
  CGameParams::Get()->SetLocalPlayerAi(CTarvockGameApp::IsHeadless() && GameMode() == GAME_MODE_SINGLEPLAYER);
  // 11-12.
  if (desc) mLevel = cfg::CreateObject<CLevel>(0);
  if (mLevel && mLevel->Init(adapter->GetLocalPlayerId(), desc, &d.mMatchSetup)) {
    // 13.
    if (mAppChannel) {
      mAppChannel->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel});
      mAppChannel->SendMessage(TMsgStartMatch{d.mMatchSetup, mLevel->GetLevelChannel()});
    }
    mLevelDesc = desc;
    // 14.
    CChannel* level = mLevel->GetLevelChannel();
    level->RegisterCallback<TMsgLevelStatusChanged>(this, &CTarvockGameModule::OnLevelStatusChanged);
    level->RegisterCallback<TMsgPlayerDead>(this, &CTarvockGameModule::OnPlayerDead);
    level->RegisterCallback<TMsgEntityCreated>(this, &CTarvockGameModule::OnEntityCreated);
    level->RegisterCallback<TMsgPlayerCreated>(this, &CTarvockGameModule::OnPlayerCreated);
    level->RegisterCallback<TMsgQueryPlayerFaction>(this, &CTarvockGameModule::OnQueryPlayerFaction);
    level->RegisterCallback<TMsgLinkCameraToEntity>(this, &CTarvockGameModule::OnLinkCameraToEntity);
    level->RegisterCallback<TMsgQueryMatchTicks>(this, &CTarvockGameModule::OnQueryMatchTicks);
    level->RegisterCallback<TMsgQueryLevelStatus>(this, &CTarvockGameModule::OnQueryLevelStatus);
    mPlayerInput = cfg::CreateObject<CPlayerInput>(0, {}, level);
  }
  if (!mLevel || !mPlayerInput || mLevelDesc != desc) {
    // 16.
    DestroyMatch();
    mPaused = false;
    return 1;
  }
  if (mAppChannel) {
    mAppChannel->RegisterCallback<TMsgEndMatch>(this, &CTarvockGameModule::OnEndMatch);
    mAppChannel->RegisterCallback<TMsgPauseGame>(this, &CTarvockGameModule::OnPauseGame);
    mAppChannel->RegisterCallback<TMsgOnAppFocusChanged>(this, &CTarvockGameModule::OnAppFocusChanged);
    mAppChannel->RegisterCallback<TMsgActionEvent>(this, &CTarvockGameModule::OnActionEvent);
    mAppChannel->RegisterCallback<TMsgFreeSession>(this, &CTarvockGameModule::OnFreeSession);
    if (GameMode() == GAME_MODE_MULTIPLAYER)
      mAppChannel->RegisterCallback<TMsgPlayerInactivity>(this, &CTarvockGameModule::OnPlayerInactivity);
  }
  mPaused = false;
  return 1;
}

void CTarvockGameModule::End() {
  // 1-2.
  if (mAppChannel) mAppChannel->SendMessage(TMsgPauseGame{false, GameMode()});
  if (CChannel* controls = ControlsChannel()) controls->SendMessage(TMsgNotifyPlayerInactivity{0});
  // 3.
  if (CGameStates* states = GetGameStatesService())
    for (const char* trigger : kTriggers) states->UnregisterTrigger(NS(trigger));
  // 4-7.
  CGUIAssetsCache::Get()->SetMode(CGUIAssetsCache::MODE_NORMAL);
  SetGuiCacheBudget(gui::CAssetManager::kDefaultBudget);
  DetachFrameCallbacks();
  cfg::DestroyObject(0, mPlayerInput);
  mPlayerInput = nullptr;
  if (mLevel) {
    if (mAppChannel) mAppChannel->SendMessage(TMsgLevelStatusChanged{kLevelGoingAway, qotNetInt64(), mLevel});
    cfg::DestroyObject(0, mLevel);
    mLevel = nullptr;
  }
  CGameParams::Get()->SetLocalPlayerAi(false);
  // 8-10.
  if (mAppChannel) mAppChannel->RemoveAllCallbacks(this);
  if (!mEndReceived) mEndReason = -1;
  CNetAdapter::Get()->GetInputChannel().RemoveAllCallbacks(this);
  if (gModule == this) gModule = nullptr;
}

// ---- the frame ----

void CTarvockGameModule::Update(u32 ms) {
  TData& d = *mData;
  if (mPaused && GameMode() == GAME_MODE_SINGLEPLAYER) return;
  SendLevelTicks(ms);
  if (mPlayerInput) mPlayerInput->Update();
  if (d.mLevelStatus != kLevelReadyToPlay || mEndReason != -1) return;
  d.mMatchTimeMs += s32(ms);
  const s32 limitMs = GetTimeLimitMs(d.mMatchSetup.mTimeLimit);
  s32 remaining = -1;
  if (limitMs > 0) remaining = s32(std::ceil(float(limitMs - d.mMatchTimeMs) / 1000.0f));
  // A match without a time limit has no last stretch to announce (its -1 would be "at most" any
  // threshold of -1 or more).
  const float hurryUp = CGameParams::Get()->GetParamByName("hurry_up_timer");
  if (!mHurryUpSent && limitMs > 0 && float(remaining) <= hurryUp) {
    mHurryUpSent = true;
    QueueLevelAction("TARVOCK_HurryUp_%s");
    if (mAppChannel) mAppChannel->SendMessage(TMsgMatchHurryUp{remaining});
  }
  if (mAppChannel) mAppChannel->SendMessage(TMsgSetTimeLimit{remaining});
  if (CNetAdapter::Get()->IsHost()) HostEndCheck(ms, remaining);
}

void CTarvockGameModule::SendLevelTicks(u32 elapsedMs) {
  TData& d = *mData;
  // A loading level takes one tick a frame for its loading steps. A playing one steps on the match's
  // time: every tick of 1/30 s the frame's time holds, the rest carried to the next frame, so the
  // level's time stays within a tick of the match clock however long or short the frames are.
  if (d.mLevelStatus < kLevelReadyToPlay) {
    if (CChannel* level = LevelChannel()) level->SendMessage(TMsgOnTick{mFrameCount, mFrameCount * 1000u / 30u});
    ++mFrameCount;
    return;
  }
  d.mTickCarry += u64(elapsedMs) * kLevelTicksPerSecond;
  for (u32 sent = 0; d.mTickCarry >= 1000 && sent < kMaxTicksPerUpdate; ++sent) {
    d.mTickCarry -= 1000;
    ++d.mLevelTicks;
    // Looked up each time: a tick may end the match and take the level with it.
    if (CChannel* level = LevelChannel()) level->SendMessage(TMsgOnTick{mFrameCount, mFrameCount * 1000u / 30u});
    ++mFrameCount;
  }
}

void CTarvockGameModule::HostEndCheck(u32 elapsedMs, s32 remainingSeconds) {
  TData& d = *mData;
  bool end = false;
  // An option outside the table is no limit (its remaining -1 would end the match at once).
  if (GetTimeLimitMs(d.mMatchSetup.mTimeLimit) > 0) {
    d.mSinceTimeLimitSentMs += s32(elapsedMs);
    end = remainingSeconds < 1;
    const s32 interval = s64(remainingSeconds) * 1000 < 15001 ? 2000 : 10000;
    if (remainingSeconds <= 0 || d.mSinceTimeLimitSentMs >= interval) {
      d.mSinceTimeLimitSentMs = 0;
      CNetAdapter::Get()->BroadcastMessage(TMsgSetTimeLimit{remainingSeconds});
    }
  }
  const s32 scoreLimit = GetScoreLimit(d.mMatchSetup.mScoreLimit);
  if (scoreLimit > 0 && d.mBestScore >= float(scoreLimit)) end = true;
  if (end && !d.mEndSent) DeclareEnd();
}

void CTarvockGameModule::DeclareEnd() {
  mData->mEndSent = true;
  const TMsgEndMatch end{kEndMatchEnded, mData->mMatchTimeMs};
  if (mAppChannel) mAppChannel->SendMessage(end);
  CNetAdapter::Get()->BroadcastMessage(end);
}

void CTarvockGameModule::DetachFrameCallbacks() {
  if (CEngine* engine = Engine()) {
    engine->RemoveRenderCallback(dtl::make_delegate(this, &CTarvockGameModule::OnRender));
    engine->GetScene().RemovePostUpdateCallback(dtl::make_delegate(this, &CTarvockGameModule::OnPostUpdate));
  }
}

void CTarvockGameModule::OnPostUpdate(gfxScene, int elapsedMs) {
  if (CChannel* level = LevelChannel(); level && elapsedMs >= 1) level->SendMessage(TMsgOnPostUpdate{elapsedMs});
}

void CTarvockGameModule::OnRender(unsigned elapsedMs) {
  if (mPlayerInput) mPlayerInput->SetInputSuspended(elapsedMs == 0);
  if (CChannel* level = LevelChannel(); level && elapsedMs != 0) level->SendMessage(TMsgOnRender{mPaused ? 0u : elapsedMs});
}

// ---- the level's reports ----

void CTarvockGameModule::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  TData& d = *mData;
  CNetAdapter* adapter = CNetAdapter::Get();
  switch (msg->mStatus) {
    case kLevelInitialised:
      adapter->GetInputChannel().RegisterCallback<TMsgEndMatch>(this, &CTarvockGameModule::OnEndMatch);
      if (adapter->IsHost()) {
        if (d.mMatchSetup.mTimeLimit > 0 && LevelChannel())
          LevelChannel()->RegisterCallback<TMsgLevelLoadedProcessed>(this, &CTarvockGameModule::OnLevelLoadedProcessed);
        if (d.mMatchSetup.mScoreLimit > 0 && mAppChannel)
          mAppChannel->RegisterCallback<TMsgUpdateScoreBoard>(this, &CTarvockGameModule::OnUpdateScoreBoard);
      } else {
        adapter->GetInputChannel().RegisterCallback<TMsgSetTimeLimit>(this, &CTarvockGameModule::OnSetTimeLimit);
      }
      // The player's saved status goes to whoever hosts the continued match (this peer too).
      if (d.mPlayerStatus) {
        adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), *d.mPlayerStatus);
        d.DropSavedPlayerStatus();
      }
      mLoadingError = kNoLoadingError;
      if (CTarvockGameApp* app = CTarvockGameApp::GetInstance()) app->SetLoadingUpdatePeriod();
      break;
    case kLevelLoadingError:
      if (SelectExitFlow(kName, "LOADING_ERROR", "LOADING_ERROR_TEXT", "LOADING_ERROR_TITLE")) RaiseAction(NS("TARVOCK_ErrorWhileLoading"));
      break;
    case kLevelLoadFinished:
      RaiseAction(NS("TARVOCK_LoadFinished"));
      break;
    case kLevelReady:
      mEndReason = -1;
      if (CTarvockGameApp* app = CTarvockGameApp::GetInstance()) app->SetPlayUpdatePeriod();
      if (d.mLevelCache && LevelChannel()) {
        LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{d.mLevelCache});
        d.DropSavedLevelCache();
        LevelChannel()->SendMessage(TMsgLevelCacheDataRestored{});
      }
      break;
    case kLevelReadyToPlay:
      if (mEndReason != -1) break;
      if (adapter->GetGameSession().IsValid()) adapter->GetGameSession().LoadFinished();
      QueueAction(NS("TARVOCK_ReadyToPlay"));
      QueueLevelAction("TARVOCK_ReadyToPlay_%s");
      if (CChannel* level = LevelChannel())
        for (const TMsgProjectileStatus& projectile : d.mProjectiles) level->SendMessage(projectile);
      d.mProjectiles.clear();
      if (CChannel* controls = ControlsChannel()) controls->SendMessage(TMsgNotifyPlayerInactivity{1});
      break;
    default:
      break;
  }
  d.mLevelStatus = msg->mStatus;
}

void CTarvockGameModule::OnEndMatch(const TMsgEndMatch* msg, CChannel* holder) {
  mEndReason = msg->mReason;
  mEndReceived = true;
  if (holder != mAppChannel) {
    // From the network: the local copy, with this peer's match time, goes through "Application".
    if (mAppChannel) mAppChannel->SendMessage(TMsgEndMatch{msg->mReason, mData->mMatchTimeMs});
    return;
  }
  if (CChannel* level = LevelChannel()) level->SendMessage(*msg);
  switch (msg->mReason) {
    case kEndMatchEnded:
      if (mData->mLevelStatus <= kLevelReady && mLoadingError <= 0) mLoadingError = kLoadingErrorGameEnded;
      if (mLevel) {
        TMsgActionEvent event;
        event.mEvent = GetActionEventFromName("match_end");
        mLevel->GetEntitiesChannel()->SendMessage(event);
      }
      if (SelectExitFlow("Multiplayer", "END_GAME_MATCH_ENDED", "LEAVING_TEXT", "EXITMATCH_TEXT")) QueueAction(NS("TARVOCK_EndGame_MatchEnded"));
      break;
    case kEndMatchLeaveGame:
      QueueAction(NS("TARVOCK_EndGame_LeaveGame"));
      break;
    case kEndMatchPlayerInactivity:
      if (SelectExitFlow("Multiplayer", "END_GAME_PLAYER_INACTIVITY", "PLAYERINACTIVITY_TEXT", "EXITMATCH_TEXT")) QueueAction(NS("TARVOCK_EndGame_PlayerInactivity"));
      break;
    case kEndMatchHostMigration:
      QueueAction(NS("TARVOCK_EndGame_HostMigration"));
      break;
    default:
      break;
  }
}

void CTarvockGameModule::DevelopMatchEnd() {
  CNetAdapter* adapter = CNetAdapter::Get();
  if (adapter->IsHost()) {
    if (!mData->mEndSent) DeclareEnd();
    return;
  }
  adapter->GetInputChannel().SendMessage(TMsgEndMatch{kEndMatchEnded, mData->mMatchTimeMs});
}

void CTarvockGameModule::OnPlayerInactivity(const TMsgPlayerInactivity*) {
  if (CChannel* controls = ControlsChannel()) controls->SendMessage(TMsgNotifyPlayerInactivity{0});
  CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgEndMatch{kEndMatchPlayerInactivity, 0});
}

void CTarvockGameModule::OnUpdateScoreBoard(const TMsgUpdateScoreBoard* msg) {
  const u32 count = msg->mCount < TMsgUpdateScoreBoard::kMaxScores ? msg->mCount : TMsgUpdateScoreBoard::kMaxScores;
  for (u32 i = 0; i < count; ++i) {
    const float score = float(u32(msg->mScores[i].mScore));
    if (score >= mData->mBestScore) mData->mBestScore = score;
  }
}

void CTarvockGameModule::OnSetTimeLimit(const TMsgSetTimeLimit* msg) {
  const s32 limitMs = GetTimeLimitMs(mData->mMatchSetup.mTimeLimit);
  // The host's clock without a limit says nothing about this one's.
  if (limitMs < 0 || msg->mElapsedSeconds < 0) return;
  mData->mMatchTimeMs = limitMs - s32(s64(msg->mElapsedSeconds) * 1000 > limitMs ? limitMs : msg->mElapsedSeconds * 1000);
}

// ---- pause and focus ----

void CTarvockGameModule::OnPauseGame(const TMsgPauseGame* msg) {
  if (msg->mPaused != mPaused) {
    mPaused = msg->mPaused;
    if (mLevel) {
      mLevel->GetLevelChannel()->SendMessage(*msg);
      mLevel->GetEntitiesChannel()->SendMessage(*msg);
    }
    if (CChannel* controls = ControlsChannel()) controls->SendMessage(*msg);
    if (GameMode() == GAME_MODE_SINGLEPLAYER) {
      if (CGameApp* app = CGameApp::GetInstance())
        if (CEngine* engine = app->GetEngine()) engine->SetSpeedFactor(mPaused ? 0.0f : 1.0f);
      if (mLevel) mLevel->GetLevelChannel()->SetHold(mPaused);
    }
    QueueAction(NS(mPaused ? "TARVOCK_Pause" : "TARVOCK_ResumeGame"));
  }
  if (CChannel* controls = ControlsChannel())
    controls->SendMessage(TMsgSetHUDDisplayMode{msg->mPaused ? kHUDDisplayPause : kHUDDisplayInGame});
}

void CTarvockGameModule::OnAppFocusChanged(const TMsgOnAppFocusChanged* msg) {
  if (msg->mHasFocus || mData->mLevelStatus < kLevelReadyToPlay || !mAppChannel || mPaused) return;
  TMsgActionEvent event;
  event.mEvent = GetActionEventFromName("pause");
  mAppChannel->SendMessage(event);
}

void CTarvockGameModule::OnActionEvent(const TMsgActionEvent* msg) {
  if (msg->mEvent != GetActionEventFromName("pause") || !mAppChannel) return;
  mAppChannel->SendMessage(TMsgPauseGame{!mPaused, GameMode()});
}

// ---- the level's questions and events ----

void CTarvockGameModule::OnQueryMatchTicks(const TMsgQueryMatchTicks* msg) {
  const_cast<TMsgQueryMatchTicks*>(msg)->mTicks = mData->mMatchTimeMs / kMsPerMatchTick;
}

void CTarvockGameModule::OnQueryLevelStatus(const TMsgQueryLevelStatus* msg) {
  const_cast<TMsgQueryLevelStatus*>(msg)->mStatus = mData->mLevelStatus;
}

void CTarvockGameModule::OnQueryPlayerFaction(const TMsgQueryPlayerFaction* msg) {
  TMsgQueryPlayerFaction* answer = const_cast<TMsgQueryPlayerFaction*>(msg);
  CNetAdapter* adapter = CNetAdapter::Get();
  const bool offline = msg->mPlayerId == CNetAdapter::OfflinePlayerId();
  comGameSession& session = adapter->GetGameSession();
  if (session.IsValid()) {
    const qotNetInt64 local = session.GetLocalPlayerId();
    for (const comPlayerInfo& player : session.GetPlayers()) {
      const qotNetInt64 id = player.GetPlayerId();
      if (id == msg->mPlayerId || (offline && id == local)) {
        answer->mFaction = player.GetFaction();
        return;
      }
    }
    return;
  }
  if (GameMode() == GAME_MODE_SINGLEPLAYER && offline) answer->mFaction = 0;
}

void CTarvockGameModule::OnPlayerDead(const TMsgPlayerDead*) { QueueAction(NS("TARVOCK_PlayerDead")); }

void CTarvockGameModule::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (msg->mEntity && msg->mEntity->GetType() == ENTITY_TYPE_PLAYER) QueueAction(NS("TARVOCK_PlayerCreated"));
}

void CTarvockGameModule::OnEntityCreated(const TMsgEntityCreated* msg) {
  if (msg->mEntity) msg->mEntity->mChannel.SendMessage(TMsgLinkCameraToEntity{mData->mCameraLink});
}

void CTarvockGameModule::OnLinkCameraToEntity(const TMsgLinkCameraToEntity* msg) {
  mData->mCameraLink = msg->mEntityId;
  if (mLevel) mLevel->GetEntitiesChannel()->SendMessage(TMsgLinkCameraToEntity{mData->mCameraLink});
}

// ---- script triggers ----

void CTarvockGameModule::RestartPlayer() {
  CChannel* level = LevelChannel();
  if (!level) return;
  level->SendMessage(TMsgResetTriggers{});
  RespawnPlayer();
}

void CTarvockGameModule::RespawnPlayer() {
  CChannel* level = LevelChannel();
  if (!level) return;
  TMsgRespawnPlayer respawn;
  respawn.mPlayerId = CNetAdapter::Get()->GetLocalPlayerId();
  level->SendMessage(respawn);
}

void CTarvockGameModule::ResetHudToDefaults() {
  if (CChannel* controls = ControlsChannel()) controls->SendMessage(TMsgHUDSetDefaultLayout{});
}

void CTarvockGameModule::SetDefaultCamera() {
  if (CChannel* level = LevelChannel()) level->SendMessage(TMsgSetDefaultCamera{});
}

// ---- host migration ----

void CTarvockGameModule::OnHostMigrationStatus(const TMsgHostMigrationStatus* msg) {
  TData& d = *mData;
  if (!mLevel) return;
  // The new host's ready report may come once this peer's continued match runs again: it ends the
  // migration under way, it does not start another.
  const bool continuedMatchReady = msg->mStage == 0 && d.mNewHostId.IsValid() && msg->mHostId == d.mNewHostId;
  if (mEndReason != kEndMatchHostMigration && mEndReason != -1) return;  // the match ended otherwise
  // Only this peer's own session starts a migration (it names the new host, or says that this peer
  // is it): a peer's word that it is ready, come over the network, is kept for when the session
  // names it, or any peer could end every other peer's match by saying it.
  const bool peersReport = msg->mStage == 0 && msg->mLocalHost == 0;
  if (mEndReason == -1 && !continuedMatchReady && !peersReport) {
    // The migration starts: keep what the continued match needs, then end this one.
    d.DropSavedPlayerStatus();
    d.DropSavedLevelCache();
    d.mProjectiles.clear();
    d.mPlayerStatus = cfg::CreateObject<TMsgPlayerStatusOnMigration>(0);
    // The id travels only with its presence bit, and the new host keeps no record without one.
    d.mPlayerStatus->mPlayerId = CNetAdapter::Get()->GetLocalPlayerId();
    d.mPlayerStatus->mPresence = TMsgPlayerStatusOnMigration::kPlayerId;
    const bool newHost = msg->mLocalHost != 0;
    mLevel->GetLevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{newHost, d.mPlayerStatus, &d.mProjectiles});
    if (newHost) {
      d.mPlayerStatus->mStartTimeMs = u32(d.mMatchTimeMs);
      d.mPlayerStatus->mPresence |= kMigratedTimeBit;
    }
    d.mLevelCache = cfg::CreateObject<TLevelCacheData>(0);
    mLevel->GetLevelChannel()->SendMessage(TMsgFillLevelCacheData{d.mLevelCache, newHost});
    if (mAppChannel) mAppChannel->SendMessage(TMsgEndMatch{kEndMatchHostMigration, d.mMatchTimeMs});
  }
  if (msg->mStage == 1) {
    d.mNewHostId = msg->mHostId;
    for (const qotNetInt64& ready : d.mReadyPeers)
      if (ready == msg->mHostId) {
        QueueAction(NS("TARVOCK_HostMigrationReady"));
        break;
      }
  } else if (msg->mStage == 0) {
    if (msg->mHostId == d.mNewHostId) {
      QueueAction(NS("TARVOCK_HostMigrationReady"));
      return;
    }
    // A peer reports only itself, but as often as it likes: one entry each keeps the list within
    // the session's players.
    for (const qotNetInt64& ready : d.mReadyPeers)
      if (ready == msg->mHostId) return;
    d.mReadyPeers.push_back(msg->mHostId);
  }
}

void CTarvockGameModule::HostMigrationServerReady() {
  CNetAdapter* adapter = CNetAdapter::Get();
  if (!adapter->IsHost()) return;
  TMsgHostMigrationStatus ready;
  ready.mHostId = adapter->GetLocalPlayerId();
  ready.mStage = 0;
  ready.mLocalHost = 0;
  // To every peer of the session, whatever its state: one whose level was still loading when the
  // old host went is not playing, and waits for this word all the same.
  adapter->BroadcastMessage(ready, true, 0);
}

void CTarvockGameModule::OnLevelLoadedProcessed(const TMsgLevelLoadedProcessed* msg) {
  TData& d = *mData;
  const TMsgPlayerStatusOnMigration* status = static_cast<const TMsgPlayerStatusOnMigration*>(msg->mData);
  CNetAdapter* adapter = CNetAdapter::Get();
  // Only the new host's own record carries the old match's time: another peer's record, which that
  // peer wrote, never sets this match's clock.
  if (status && (status->mPresence & kMigratedTimeBit) && msg->mPlayerId == adapter->GetLocalPlayerId())
    d.mMatchTimeMs = s32(status->mStartTimeMs);
  if (!adapter->IsHost()) return;
  const s32 limitMs = GetTimeLimitMs(d.mMatchSetup.mTimeLimit);
  const s32 remaining = limitMs < 0 ? -1 : (limitMs - d.mMatchTimeMs) / 1000;
  adapter->SendMessageToPlayer(msg->mPlayerId, TMsgSetTimeLimit{remaining});
}

void CTarvockGameModule::OnFreeSession(const TMsgFreeSession*) {
  mData->DropSavedPlayerStatus();
  mData->DropSavedLevelCache();
  mData->mProjectiles.clear();
  if (mEndReason == kEndMatchHostMigration) mEndReason = -1;
}

// ---- input ----

int CTarvockGameModule::OnKey(const qot::input::TInputEvent& event) {
  if (!mPlayerInput || event.mKind != qot::input::EInputEventKind_Button) return 0;
  return mPlayerInput->OnKeyEvent(static_cast<const qot::input::TInputEventButton&>(event));
}
int CTarvockGameModule::OnTouch(const qot::input::TInputEvent& event) {
  if (!mPlayerInput || event.mKind != qot::input::EInputEventKind_Touch) return 0;
  return mPlayerInput->OnTouchEvent(static_cast<const qot::input::TInputEventTouch&>(event));
}
int CTarvockGameModule::OnStick(const qot::input::TInputEvent& event) {
  if (!mPlayerInput || event.mKind != qot::input::EInputEventKind_Stick) return 0;
  return mPlayerInput->OnAxisEvent(static_cast<const qot::input::TInputEventStick&>(event));
}

}  // namespace qoz::game
