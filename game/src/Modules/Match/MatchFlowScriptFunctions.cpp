// The script functions of a match's flow: the HUD cleaned, pause and resume, the end of the game
// session, where the player goes after the match, the loading screen, and single messages to the
// level, the player and the HUD.
#include "App/AppMessages.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Entities/AnimatorMessages.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Hud/HudMessages.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"
#include "Multiplayer/CMultiplayerGameModule.h"
#include "gui/guiAPI.h"
#include "gut/CGameStates.h"
#include "sal/crt.h"

namespace qoz::game::script {
namespace {

constexpr u32 kEventNameSize = 128;

void DisableHUD() {
  CChannel* controls = Channel("Controls");
  if (!controls) return;
  controls->SendMessage(TMsgCancelHUDControls{-1});
  controls->SendMessage(TMsgHUDSetLayout{NS("clean"), 1});
}

void DiscardHUDChanges() {
  if (CChannel* controls = Channel("Controls")) controls->SendMessage(TMsgHUDDiscardControlAreaChanges{});
}

// The pause functions are called from in-match states; outside a match there is no game mode to
// pause and nothing is sent.
bool SendPause(bool paused) {
  CTarvockGameModule* match = MatchModule();
  CChannel* application = Channel("Application");
  if (!match || !application) return false;
  application->SendMessage(TMsgPauseGame{paused, match->GetMatchSetup()->mGameMode});
  return true;
}
void DoPauseGame() { SendPause(true); }
void DoResumeGame() { SendPause(false); }
void SingleplayerDoGameSessionCancel() {
  if (SendPause(true)) Raise("TARVOCK_Singleplayer_DoGameSessionCancel_Ok");
}

void GameSessionEndGame() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (multiplayer.mPresent && multiplayer.mActive && MatchModule()) {
    if (multiplayer.mSession.IsValid()) multiplayer.mSession.EndGame();
    return;
  }
  Raise("TARVOCK_EndGame_SinglePlayer");
}

void EndGameGoBackLobby() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent || !multiplayer.mActive || !MatchModule() || !multiplayer.mSession.IsValid()) return;
  // The quick-match filter carries the player's skill, which comes with the player profiles: until
  // they land the session keeps the value it has.
  multiplayer.mSession.BackToLobby();
}

// Where the player goes after the match; with `lookAtLoading` a loading error decides first.
void DecideWhereTo(const char* prefix, bool lookAtLoading) {
  char event[kEventNameSize];
  CTarvockGameModule* match = MatchModule();
  const TMultiplayerView multiplayer = ReadMultiplayer();
  const char* what = "ERROR";
  if (match && !(multiplayer.mPresent && multiplayer.mActive && !multiplayer.mConnected)) {
    if (lookAtLoading && match->GetLoadingError() != CTarvockGameModule::kNoLoadingError)
      what = CTarvockGameModule::GetLoadingErrorName(match->GetLoadingError());
    else if (match->GetEndReason() != kEndMatchEnded)
      what = GetEndMatchReasonName(match->GetEndReason());
    else
      what = MatchModeName(match->GetMatchSetup()->mMatchMode);
  }
  sal::SPrintf(event, s32(sizeof event), "%s%s", prefix, what);
  Raise(event);
}
void EndGameWhereGo() { DecideWhereTo("TARVOCK_EndGame_WhereGo_", true); }
void EndGameWhereContinue() { DecideWhereTo("TARVOCK_EndGame_WhereContinue_", false); }

void UserWantLeaveGame() {
  if (!CSingleton<CNetAdapter>::Exists()) return;
  CSingleton<CNetAdapter>::Get()->GetInputChannel().SendMessage(TMsgEndMatch{kEndMatchLeaveGame, 0});
}

void TriggerGoBackLobby() { Raise("GO_BACK_LOBBY"); }

// The flow gave up waiting for the new host: the player is told as of any other failure of the
// session (the module's notification, whose screen and exit the flow chooses).
void HostMigrationFailed() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent || !multiplayer.mModule) return;
  multiplayer.mModule->SendNotification("MultiplayerNotificationCategory_ErrorClassB",
                                        "MultiplayerNotificationType_SessionError", "HOST_MIGRATION_FAILED",
                                        HashStringCS("the new host never said it was ready"), HashStringCS());
}

void GUIKillLeaving() { guiAPI::Get().KillLeaving(); }

void SelectLoadingScreenType() {
  CTarvockGameModule* match = MatchModule();
  const bool migration = match && match->GetEndReason() == kEndMatchHostMigration;
  Raise(migration ? "LOADING_SCREEN_HOSTMIGRATION" : "LOADING_SCREEN");
}

void CheckBossInMatch() {
  if (!States()) return;
  TMsgQueryIsBossMatch query;
  if (CChannel* level = Channel("Level")) level->SendMessage(query);
  Raise(query.mIsBoss ? "TARVOCK_BossInMatch" : "TARVOCK_NoBossInMatch");
}

void DoCheckNoErrorsWhileLoading() {
  if (CChannel* level = Channel("Level")) level->SendMessage(TMsgLevelStatusChanged{7, qotNetInt64(-1LL), nullptr});
}

void SendNetworkProfile() {
  if (CChannel* level = Channel("Level")) level->SendMessage(TMsgSendNetworkProfile{});
}

void SendEnableAnimator(bool enabled) {
  if (CChannel* player = Channel("PlayerChannel")) player->SendMessage(TMsgEnableAnimator{enabled});
}
void EnableAnimator() { SendEnableAnimator(true); }
void DisableAnimator() { SendEnableAnimator(false); }

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_DisableHUD", &DisableHUD, nullptr},
    {"TARVOCK_DiscardHUDChanges", &DiscardHUDChanges, nullptr},
    {"TARVOCK_DoPauseGame", &DoPauseGame, nullptr},
    {"TARVOCK_DoResumeGame", &DoResumeGame, nullptr},
    {"TARVOCK_Singleplayer_DoGameSessionCancel", &SingleplayerDoGameSessionCancel, nullptr},
    {"TARVOCK_GameSessionEndGame", &GameSessionEndGame, nullptr},
    {"TARVOCK_EndGame_GoBackLobby", &EndGameGoBackLobby, nullptr},
    {"TARVOCK_EndGame_WhereGo", &EndGameWhereGo, nullptr},
    {"TARVOCK_EndGame_WhereContinue", &EndGameWhereContinue, nullptr},
    {"TARVOCK_UserWant_LeaveGame", &UserWantLeaveGame, nullptr},
    {"TARVOCK_Trigger_GO_BACK_LOBBY", &TriggerGoBackLobby, nullptr},
    {"TARVOCK_HostMigrationFailed", &HostMigrationFailed, nullptr},
    {"TARVOCK_GUIKillLeaving", &GUIKillLeaving, nullptr},
    {"TARVOCK_SelectLoadingScreenType", &SelectLoadingScreenType, nullptr},
    {"TARVOCK_CheckBossInMatch", &CheckBossInMatch, nullptr},
    {"TARVOCK_DoCheckNoErrorsWhileLoading", &DoCheckNoErrorsWhileLoading, nullptr},
    {"TARVOCK_SendNetworkProfile", &SendNetworkProfile, nullptr},
    {"TARVOCK_EnableAnimator", &EnableAnimator, nullptr},
    {"TARVOCK_DisableAnimator", &DisableAnimator, nullptr},
};

}  // namespace

TScriptFunctionTable GetMatchFlowScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
