// The script functions around the leaderboards screen, the pop-up asking the player to sign in to
// Game Center, and the refresh of the menu screens when the player comes back to them. They change
// GUI state (the leaderboard control's board, a pop-up, a menu's selection and change stamp) or raise
// a named result for the states file to branch on; a missing control, module or Game Center, or
// another state than the one a refresh is for, makes the call do nothing.
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "FrontEnd/CMainMenuGameModule.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/IGameCenter.h"
#include "gui/guiAPI.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileId.h"
#include "qot/network.h"
#include "qot/ptable/CPropTable.h"
#include "sal/clock.h"

namespace qoz::game::script {
namespace {

using social::CCommunityManagerModule;

constexpr const char* kGameCenterPopUp = "data/gui/ui/YouNeedGameCenterPopUp.ui";

// ---- the leaderboard control ----

void ShowLeaderboard(const char* leaderboard) {
  if (!guiAPI::IsAvailable()) return;
  const guiControl control = guiAPI::Get().FindControl(NS("Leaderboards"));
  if (control.IsValid()) control.SetHashStringProperty(NS("Leaderboard"), NS(leaderboard));
}

void ReloadScoreSingle() { ShowLeaderboard("Score_Single"); }
void ReloadScoreMulti() { ShowLeaderboard("Score_Multi"); }
void ReloadKills() { ShowLeaderboard("Kills"); }
void ReloadDeaths() { ShowLeaderboard("Deaths"); }
void ReloadHeadshots() { ShowLeaderboard("Headshots"); }

// ---- the menus ----

bool InState(const char* state) {
  CGameStates* states = States();
  return states && states->GetCurrentState() == NS(state);
}

// The main menu, found by its name; removed counts as absent.
CMainMenuGameModule* MainMenu() {
  CGameModuleManager* modules = Modules();
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByName(NS(CMainMenuGameModule::kName));
  if (index >= modules->GetModuleCount() || modules->GetDesc(index).mState == CGameModuleManager::kRemoved)
    return nullptr;
  return static_cast<CMainMenuGameModule*>(modules->GetModule(index));
}

// The main menu when the current state is the one named.
CMainMenuGameModule* MainMenuIn(const char* state) { return InState(state) ? MainMenu() : nullptr; }

void LeaderboardSelectFirstOption() {
  if (CMainMenuGameModule* menu = MainMenuIn("LeaderBoards")) {
    menu->RefreshHomeMenu();
    menu->ResetLeaderboardsMenu();
  }
}

void RefreshMenu() {
  if (CMainMenuGameModule* menu = MainMenuIn("MainMenu_Home")) menu->RefreshHomeMenu();
}

void RefreshMenuDisablingSelected() {
  if (CMainMenuGameModule* menu = MainMenuIn("MainMenu_Home")) {
    menu->RefreshHomeMenu();
    menu->ResetHomeMenu();
  }
}

void RefreshFreeGoldMenuDisablingSelected() {
  if (CMainMenuGameModule* menu = MainMenuIn("FreeGoldMenu")) {
    menu->RefreshFreeGoldMenu();
    menu->ResetFreeGoldMenu();
  }
}

void UpdateOptionsMenuAndUnclick() {
  if (!InState("Options")) return;
  if (CMainMenuGameModule* menu = MainMenu()) menu->ResetOptionsMenu();
  if (auto* community = FindPresent<CCommunityManagerModule>()) community->SetLastSocialActionMs(sal::GetTimeMs());
}

// ---- Game Center ----

void CheckIfLeaderboardsAreAvailable() {
  auto* community = App() ? FindPresent<CCommunityManagerModule>() : nullptr;
  if (!community || !community->IsSetupDone()) return;
  Raise(IsNetworkAvailable() && community->IsGameCenterLoggedIn() ? "LEADERBOARDS" : "LEADERBOARDS_POP_UP");
}

void OpenGameCenterPopUp() {
  if (guiAPI::IsAvailable()) guiAPI::Get().OpenPopup(qot::io::CFileId(kGameCenterPopUp));
}

void CloseGameCenterPopUp() {
  if (guiAPI::IsAvailable()) guiAPI::Get().ClosePopup(qot::io::CFileId(kGameCenterPopUp));
}

void OpenGameCenter() {
  CloseGameCenterPopUp();
  social::GameCenter_OpenApp();
}

void DismissGameCenter() {
  CloseGameCenterPopUp();
  RefreshMenuDisablingSelected();
}

void RaiseIfNamed(const NS& action) {
  if (!action.IsEmpty()) Raise(action);
}

void GetGameCenterConnectionStatus(const CPropTable& arguments) {
  const NS notConnected = GetPropHashString(NS("OnNotConnected"), arguments, NS());
  const NS connecting = GetPropHashString(NS("OnConnecting"), arguments, NS());
  const NS connected = GetPropHashString(NS("OnConnected"), arguments, NS());
  if (social::GameCenter_IsNotConnected()) RaiseIfNamed(notConnected);
  else if (social::GameCenter_IsAuthenticating()) RaiseIfNamed(connecting);
  else if (social::GameCenter_IsAuthenticated()) RaiseIfNamed(connected);
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_RELOAD_LB_SCORE_SINGLE", &ReloadScoreSingle, nullptr},
    {"TARVOCK_RELOAD_LB_SCORE_MULTI", &ReloadScoreMulti, nullptr},
    {"TARVOCK_RELOAD_LB_KILLS", &ReloadKills, nullptr},
    {"TARVOCK_RELOAD_LB_DEATHS", &ReloadDeaths, nullptr},
    {"TARVOCK_RELOAD_LB_HEADSHOTS", &ReloadHeadshots, nullptr},
    {"TARVOCK_LEADERBOARD_SELECT_1ST_OPTION", &LeaderboardSelectFirstOption, nullptr},
    {"TARVOCK_Refresh_Menu", &RefreshMenu, nullptr},
    {"TARVOCK_Refresh_Menu_Disabling_Selected", &RefreshMenuDisablingSelected, nullptr},
    {"TARVOCK_Refresh_FreeGoldMenu_Disabling_Selected", &RefreshFreeGoldMenuDisablingSelected, nullptr},
    {"TARVOCK_UpdateOptionsMenuAndUnclick", &UpdateOptionsMenuAndUnclick, nullptr},
    {"TARVOCK_CheckIfLBAreAvailable", &CheckIfLeaderboardsAreAvailable, nullptr},
    {"TARVOCK_LBPopUp", &OpenGameCenterPopUp, nullptr},
    {"TARVOCK_Open_GCenter", &OpenGameCenter, nullptr},
    {"TARVOCK_Dismiss_GCenter", &DismissGameCenter, nullptr},
    {"TARVOCK_GetGameCenterConnectionStatus", nullptr, &GetGameCenterConnectionStatus},
};

}  // namespace

TScriptFunctionTable GetLeaderboardScriptFunctions() {
  return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])};
}

}  // namespace qoz::game::script
