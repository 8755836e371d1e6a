// The script functions that leave multiplayer or a match, report multiplayer errors, hand the game
// session and the party to the network adapter and release them, and quit the program. Leaving goes
// through the exit-flow module: a selector raises its "Ok" event only when its flow may start.
#include "App/AppInternal.h"
#include "App/AppStandIns.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Level/CNetAdapter.h"
#include "Profile/CUserProfile.h"
#include "Social/notifications/PushNotifications.h"
#include "com/comPlayerInfo.h"
#include "gut/CExitFlowModule.h"
#include "gut/CSettings.h"
#include "qot/network.h"

namespace qoz::game::script {
namespace {

bool SelectFlow(const NS& category, const char* flow, const NS& text, const NS& developerText, const NS& title) {
  CExitFlowModule* exits = ExitFlows();
  return exits && exits->SelectExitFlow(category, NS(flow), text, developerText, title) == 1;
}

// A "Multiplayer" flow with the leaving text; the event when it may start.
void SelectLeavingFlow(const char* flow, const char* title, const char* event) {
  if (SelectFlow(NS("Multiplayer"), flow, NS("LEAVING_TEXT"), NS(), NS(title))) Raise(event);
}

void EnterMainMenuFromMultiplayerMenu() {
  SelectLeavingFlow("EXIT_MULTIPLAYER", "EXIT_MULTIPLAYER_TEXT", "TARVOCK_Enter_MainMenu_From_Multiplayer_Menu_Ok");
}
void RestartProfileFromMultiplayerMenu() {
  SelectLeavingFlow("EXIT_MULTIPLAYER_RESTART_PROFILE", "EXIT_MULTIPLAYER_TEXT",
                    "TARVOCK_RestartProfileFromMultiplayerMenu_OK");
}
void DoExitSession() { SelectLeavingFlow("EXIT_SESSION", "EXITMATCH_TEXT", "TARVOCK_DoExitSession_Ok"); }

void DoEndGameLeaveGame(const CPropTable& arguments) {
  if (!SelectFlow(NS("Multiplayer"), "END_GAME_LEAVE_GAME", NS("LEAVING_TEXT"), NS(), NS("EXITMATCH_TEXT"))) return;
  const NS ask = GetPropHashString(NS("ask_confirmation"), arguments, NS("true"));
  Raise(ask == NS("false") ? "TARVOCK_DoEND_GAME_LEAVE_GAME_NO_CONFIRMATION_Ok" : "TARVOCK_DoEND_GAME_LEAVE_GAME_Ok");
}

// The flow's category is the multiplayer module's name: without the module there is none to select.
void DoEndGameError() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent) return;
  if (SelectFlow(multiplayer.mName, "MULTIPLAYER_SESSION_ERROR", NS("SESSION_ERROR"), NS("End Game Error"),
                 NS("MULTIPLAYER_ERROR")))
    Raise("TARVOCK_DoEND_GAME_Error_Ok");
}

void CancelFlow(const char* flow) {
  if (CExitFlowModule* exits = ExitFlows()) exits->CancelExitFlow(NS("Multiplayer"), NS(flow));
}
void CancelFlowExitSession() { CancelFlow("EXIT_SESSION"); }
void CancelFlowEndGameLeaveGame() { CancelFlow("END_GAME_LEAVE_GAME"); }

void DoCheckProcesoErrorMultiplayer() {
  CGameApp* app = App();
  if (CSettings* settings = app ? app->GetService<CSettings>() : nullptr)
    settings->SetString(NS("Reachability_Error"), IsNetworkAvailable() ? "" : "REACHABILITY_ERROR_NO_CONNECTION");
  if (!ExitFlows()) return;
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent) return;
  SelectMultiplayerErrorFlow(multiplayer);
}

CNetAdapter* ExistingNetAdapter() { return CSingleton<CNetAdapter>::Exists() ? CSingleton<CNetAdapter>::Get() : nullptr; }

void DoAttachSession() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  comGameSession session;
  if (multiplayer.mPresent && multiplayer.mConnected && multiplayer.mSession.IsValid()) {
    session = multiplayer.mSession;
    if (!session.IsHost()) {
      const s32 mode = MatchModeFromName(comTableInfo::GetGameMode(session.GetMatchInfo()).c_str());
      if (mode >= 0) SendDefaultMatchConfig(GAME_MODE_MULTIPLAYER, mode, false);
    }
  }
  CNetAdapter::Get()->AttachGameSession(session);
}

void DoAttachParty() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent) return;
  CNetAdapter::Get()->AttachParty(multiplayer.mConnected ? multiplayer.mParty : comParty());
}

void DoFreeSession() {
  if (CChannel* application = Channel("Application")) application->SendMessage(TMsgFreeSession{});
  if (CNetAdapter* adapter = ExistingNetAdapter()) adapter->DetachGameSession();
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent || !multiplayer.mActive) Raise("TARVOCK_DoFreeSession_singleplayer_Ok");
  else if (multiplayer.mSession.IsValid() || multiplayer.mRunState == TMultiplayerView::kRunStateCancelGameSession)
    Raise("TARVOCK_DoFreeSession_multiplayer_with_gamesession_Ok");
  else Raise("TARVOCK_DoFreeSession_multiplayer_without_gamesession_Ok");
}

void DoLogout() {
  if (CNetAdapter* adapter = ExistingNetAdapter()) adapter->DetachParty();
  const TMultiplayerView multiplayer = ReadMultiplayer();
  const bool with = multiplayer.mPresent && multiplayer.mActive &&
                    (multiplayer.mConnected || multiplayer.mRunState == TMultiplayerView::kRunStateLogout);
  Raise(with ? "TARVOCK_DoLogout_with_multiplayer_Ok" : "TARVOCK_DoLogout_without_multiplayer_Ok");
}

bool WithMultiplayer() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  return multiplayer.mPresent && multiplayer.mActive && multiplayer.mConnected;
}
void DoSessionFinish() {
  Raise(WithMultiplayer() ? "TARVOCK_DoSessionFinish_with_multiplayer_Ok" : "TARVOCK_DoSessionFinish_without_multiplayer_Ok");
}
void DoProcessFinish() {
  Raise(WithMultiplayer() ? "TARVOCK_DoProcessFinish_with_multiplayer_Ok" : "TARVOCK_DoProcessFinish_without_multiplayer_Ok");
}

// The start-up flow's branch between the character screens and the main menu. Without a profiles
// module there is no player profile either.
void CheckForAvailableProfiles() {
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  const CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  Raise(user && user->GetPlayerProfileCount() > 0 ? "PROFILES_PRESENT" : "NO_AVAILABLE_PROFILES");
}
// The device's push address becomes the player's push-notification token (the profiles module
// keeps it in the user profile, which takes it to the online profile where friends find it).
void SetPushNotificationToken() {
  const social::notifications::IPushNotifications* push = social::notifications::GetPushNotifications();
  CChannel* application = push ? Channel("Application") : nullptr;
  if (!application) return;
  const char* token = push->GetDeviceToken();
  application->SendMessage(TMsgTokenSet{TOKEN_TYPE_PUSH_NOTIFICATION, qot::HashStringCS(token ? token : "")});
}

void ExitGame() {
  if (CGameApp* app = App()) app->RequestQuit();
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_Enter_MainMenu_From_Multiplayer_Menu", &EnterMainMenuFromMultiplayerMenu, nullptr},
    {"TARVOCK_RestartProfileFromMultiplayerMenu", &RestartProfileFromMultiplayerMenu, nullptr},
    {"TARVOCK_DoExitSession", &DoExitSession, nullptr},
    {"TARVOCK_DoEND_GAME_LEAVE_GAME", nullptr, &DoEndGameLeaveGame},
    {"TARVOCK_DoEND_GAME_Error", &DoEndGameError, nullptr},
    {"TARVOCK_CancelFlow_EXIT_SESSION", &CancelFlowExitSession, nullptr},
    {"TARVOCK_CancelFlow_END_GAME_LEAVE_GAME", &CancelFlowEndGameLeaveGame, nullptr},
    {"TARVOCK_DoCheckProcesoErrorMultiplayer", &DoCheckProcesoErrorMultiplayer, nullptr},
    {"TARVOCK_DoAttachSession", &DoAttachSession, nullptr},
    {"TARVOCK_DoAttachParty", &DoAttachParty, nullptr},
    {"TARVOCK_DoFreeSession", &DoFreeSession, nullptr},
    {"TARVOCK_DoLogout", &DoLogout, nullptr},
    {"TARVOCK_DoSessionFinish", &DoSessionFinish, nullptr},
    {"TARVOCK_DoProcessFinish", &DoProcessFinish, nullptr},
    {"TARVOCK_CheckForAvailableProfiles", &CheckForAvailableProfiles, nullptr},
    {"TARVOCK_SetPushNotificationToken", &SetPushNotificationToken, nullptr},
    {"TARVOCK_ExitGame", &ExitGame, nullptr},
};

}  // namespace

void SelectMultiplayerErrorFlow(const TMultiplayerView& multiplayer) {
  const char* metric = nullptr;
  const char* flow = ErrorFlowFor(multiplayer.mErrorCategory, multiplayer.mErrorDescription, &metric);
  if (metric) CTarvockMetrics::Get()->SendInvitationAccepted(metric);
  const NS title = multiplayer.mErrorTitle.IsEmpty() ? NS("MULTIPLAYER_ERROR") : multiplayer.mErrorTitle;
  if (SelectFlow(multiplayer.mName, flow, multiplayer.mErrorDescription, multiplayer.mErrorDeveloperText, title))
    Raise("TARVOCK_DoCheckProcesoErrorMultiplayer_No");
}

TScriptFunctionTable GetSessionScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
