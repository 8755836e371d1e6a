// The script functions that prepare a match: single player or multiplayer, the default match
// configuration of a match mode, the configuration handed to the multiplayer layer as a request,
// the privacy of a created game, and the way into the lobby.
#include "App/AppInternal.h"
#include "App/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Game/CChannel.h"
#include "sal/crt.h"

namespace qoz::game::script {
namespace {

constexpr u32 kEventNameSize = 128;

// The functions that set or read the match configuration. Its module is not built yet: each of them
// says so once, by name, and does nothing (no event).
enum EConfigFunction : u32 {
  kInitMultiplayer,
  kInitSingleplayer,
  kDefaultTeamMatch,
  kDefaultDeathmatch,
  kDevelop,
  kQuickMatch,
  kApplyCreateGame,
  kApplyQuickMatch,
  kApplyMatchBrowser,
  kApplyJoinInvitedGame,
  kApplyQuickMatchInvitedParty,
  kPrivate,
  kPublic,
  kConfigFunctionCount,
};
constexpr const char* kConfigFunctionNames[kConfigFunctionCount] = {
    "TARVOCK_InitMultiplayerConfig",
    "TARVOCK_InitSingleplayerConfig",
    "TARVOCK_SetDefault_MP_TDMMatchConfig",
    "TARVOCK_SetDefault_MP_DMMatchConfig",
    "TARVOCK_SetSingleplayerDevelopMatchConfig",
    "TARVOCK_SetQuickMatch_MatchConfig",
    "TARVOCK_ApplyMatchConfigToCreateGame",
    "TARVOCK_ApplyMatchConfigToQuickMatch",
    "TARVOCK_ApplyMatchConfigToMatchBrowser",
    "TARVOCK_ApplyMatchConfigToJoinInvitedGame",
    "TARVOCK_ApplyMatchConfigToQuickMatchInvitedParty",
    "TARVOCK_SetMatchPrivacyPrivate",
    "TARVOCK_SetMatchPrivacyPublic",
};
bool gConfigReported[kConfigFunctionCount] = {};
bool gDefaultConfigReported = false;

void NotAvailable(EConfigFunction function) {
  char what[kEventNameSize];
  sal::SPrintf(what, s32(sizeof what), "%s: match configuration", kConfigFunctionNames[function]);
  app::NotAvailableYet(gConfigReported[function], what);
}

template <EConfigFunction F>
void ConfigFunction() {
  NotAvailable(F);
}

// The lobby state by match mode and role; only a player in a game session has one.
void GoToLobby() {
  CChannel* application = Channel("Application");
  if (!application) return;
  const TMultiplayerView multiplayer = ReadMultiplayer("game session");
  if (multiplayer.mPresent && multiplayer.mConnected && multiplayer.mSession.IsValid()) {
    TMatchConfig setup;
    application->SendMessage(TMsgQueryMatchConfig{&setup});
    if (setup.mMatchMode != -1) {
      char event[kEventNameSize];
      sal::SPrintf(event, s32(sizeof event), "TARVOCK_GoToLobby_%s_%s", MatchModeText(setup.mMatchMode),
                   multiplayer.mSession.IsHost() ? "SERVER" : "CLIENT");
      Raise(event);
      return;
    }
  }
  Raise("TARVOCK_GoToLobby_ERROR");
}

// The match browser's selection and results are the multiplayer module's: until it lands there is
// nothing selected to join.
void JoinSelectedPrivateGame() { ReadMultiplayer("match browser selection"); }

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_InitMultiplayerConfig", &ConfigFunction<kInitMultiplayer>, nullptr},
    {"TARVOCK_InitSingleplayerConfig", &ConfigFunction<kInitSingleplayer>, nullptr},
    {"TARVOCK_SetDefault_MP_TDMMatchConfig", &ConfigFunction<kDefaultTeamMatch>, nullptr},
    {"TARVOCK_SetDefault_MP_DMMatchConfig", &ConfigFunction<kDefaultDeathmatch>, nullptr},
    {"TARVOCK_SetSingleplayerDevelopMatchConfig", &ConfigFunction<kDevelop>, nullptr},
    {"TARVOCK_SetQuickMatch_MatchConfig", &ConfigFunction<kQuickMatch>, nullptr},
    {"TARVOCK_ApplyMatchConfigToCreateGame", &ConfigFunction<kApplyCreateGame>, nullptr},
    {"TARVOCK_ApplyMatchConfigToQuickMatch", &ConfigFunction<kApplyQuickMatch>, nullptr},
    {"TARVOCK_ApplyMatchConfigToMatchBrowser", &ConfigFunction<kApplyMatchBrowser>, nullptr},
    {"TARVOCK_ApplyMatchConfigToJoinInvitedGame", &ConfigFunction<kApplyJoinInvitedGame>, nullptr},
    {"TARVOCK_ApplyMatchConfigToQuickMatchInvitedParty", &ConfigFunction<kApplyQuickMatchInvitedParty>, nullptr},
    {"TARVOCK_SetMatchPrivacyPrivate", &ConfigFunction<kPrivate>, nullptr},
    {"TARVOCK_SetMatchPrivacyPublic", &ConfigFunction<kPublic>, nullptr},
    {"TARVOCK_GoToLobby", &GoToLobby, nullptr},
    {"TARVOCK_JoinSelectedPrivateGame", &JoinSelectedPrivateGame, nullptr},
};

}  // namespace

void SendDefaultMatchConfig(s32 gameMode, s32 matchMode, bool develop) {
  (void)gameMode;
  (void)matchMode;
  (void)develop;
  app::NotAvailableYet(gDefaultConfigReported, "default match configuration: match configuration module");
}

TScriptFunctionTable GetMatchConfigScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
