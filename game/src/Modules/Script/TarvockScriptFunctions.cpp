#include "Modules/Script/TarvockScriptFunctions.h"

#include "Modules/Social/CommunityScriptFunctions.h"
#include "Modules/Tools/DebugScriptFunctions.h"
#include "Modules/Multiplayer/InvitationScriptFunctions.h"
#include "Modules/Social/PostingScriptFunctions.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "gut/CGameStates.h"
#include "qot/debug/assert.h"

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

constexpr TScriptFunction kNothingToDo[] = {
    {"TARVOCK_PopupExitGame", &PopupExitGame, nullptr},
    {"TARVOCK_Com91Login", &Com91Login, nullptr},
    {"TARVOCK_AskForWeiboID", &AskForWeiboID, nullptr},
    {"TARVOCK_Weibo_LOGIN", &WeiboLogin, nullptr},
    {"TARVOCK_RefreshProvider", &RefreshProvider, nullptr},
    {"TARVOCK_LB_MultiPlayerState", &LeaderboardMultiPlayerState, nullptr},
    {"TARVOCK_LB_SinglePlayerState", &LeaderboardSinglePlayerState, nullptr},
};

TScriptFunctionTable NothingToDo() { return {kNothingToDo, sizeof(kNothingToDo) / sizeof(kNothingToDo[0])}; }

using TTableFn = TScriptFunctionTable (*)();
constexpr TTableFn kTables[] = {
    &NothingToDo,
    &script::GetGuiScriptFunctions,
    &script::GetMatchConfigScriptFunctions,
    &script::GetMatchFlowScriptFunctions,
    &script::GetSessionScriptFunctions,
    &script::GetProfileScriptFunctions,
    &script::GetMetricsScriptFunctions,
    &script::GetSocialScriptFunctions,
    &script::GetContentScriptFunctions,
    &script::GetInvitationScriptFunctions,
    &script::GetPostingScriptFunctions,
    &script::GetCommunityScriptFunctions,
    &script::GetDebugScriptFunctions,
    &script::GetAccountScriptFunctions,
    &script::GetLeaderboardScriptFunctions,
    &script::GetAdScriptFunctions,
};

void RegisterTable(CGameStates& states, const TScriptFunctionTable& table) {
  for (u32 i = 0; i < table.mCount; ++i) {
    const TScriptFunction& function = table.mEntries[i];
    const gut::TTriggerCallback body = function.mWithTable ? gut::TTriggerCallback(function.mWithTable)
                                                           : gut::TTriggerCallback(function.mPlain);
    states.RegisterTrigger(qot::HashStringNS(function.mName), body);
  }
}

}  // namespace

u32 GetScriptFunctionCount() {
  u32 count = 0;
  for (TTableFn table : kTables) count += table().mCount;
  return count;
}

const TScriptFunction& GetScriptFunction(u32 index) {
  for (TTableFn get : kTables) {
    const TScriptFunctionTable table = get();
    if (index < table.mCount) return table.mEntries[index];
    index -= table.mCount;
  }
  QOZ_ASSERT_MSG(false, "script function %u out of range", index);
  return kNothingToDo[0];
}

void RegisterTarvockScriptFunctions(CGameStates& states) {
  for (TTableFn get : kTables) RegisterTable(states, get());
}

bool RegisterDeveloperScriptFunctions(CGameStates& states) {
  const CGameParams* params = CGameParams::Get();
  if (!params || !params->IsDeveloperMode()) return false;
  // The start-up may call this again (a restart keeps the game parameters): each stays registered once.
  const TScriptFunctionTable table = script::GetDeveloperScriptFunctions();
  for (u32 i = 0; i < table.mCount; ++i) states.UnregisterTrigger(qot::HashStringNS(table.mEntries[i].mName));
  RegisterTable(states, table);
  return true;
}

}  // namespace qoz::game
