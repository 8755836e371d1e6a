#include "Game/TarvockScriptFunctions.h"

#include "gut/CGameStates.h"

namespace qoz::game {
namespace {

// Named so that states files may call them; they have nothing to do.
void PopupExitGame() {}
void Com91Login() {}
void AskForWeiboID() {}
void WeiboLogin() {}
void RefreshProvider() {}
void LeaderboardMultiPlayerState() {}
void LeaderboardSinglePlayerState() {}

constexpr TScriptFunction kScriptFunctions[] = {
    {"TARVOCK_PopupExitGame", &PopupExitGame, nullptr},
    {"TARVOCK_Com91Login", &Com91Login, nullptr},
    {"TARVOCK_AskForWeiboID", &AskForWeiboID, nullptr},
    {"TARVOCK_Weibo_LOGIN", &WeiboLogin, nullptr},
    {"TARVOCK_RefreshProvider", &RefreshProvider, nullptr},
    {"TARVOCK_LB_MultiPlayerState", &LeaderboardMultiPlayerState, nullptr},
    {"TARVOCK_LB_SinglePlayerState", &LeaderboardSinglePlayerState, nullptr},
};

}  // namespace

const TScriptFunction* GetScriptFunctions(u32& count) {
  count = sizeof(kScriptFunctions) / sizeof(kScriptFunctions[0]);
  return kScriptFunctions;
}

void RegisterTarvockScriptFunctions(CGameStates& states) {
  for (const TScriptFunction& function : kScriptFunctions) {
    const gut::TTriggerCallback body =
        function.mWithTable ? gut::TTriggerCallback(function.mWithTable) : gut::TTriggerCallback(function.mPlain);
    states.RegisterTrigger(qot::HashStringNS(function.mName), body);
  }
}

}  // namespace qoz::game
