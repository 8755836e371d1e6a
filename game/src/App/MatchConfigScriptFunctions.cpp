// The script functions that prepare a match: single player or multiplayer, the default match
// configuration of a match mode, the configuration handed to the multiplayer layer as a request,
// the privacy of a created game, and the way into the lobby. They speak to the match configuration
// module only through its messages on "Application".
#include "App/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "com/comPlayerInfo.h"
#include "gut/CExitFlowModule.h"
#include "sal/crt.h"

namespace qoz::game::script {
namespace {

constexpr u32 kEventNameSize = 128;

void SendGameMode(s32 gameMode) {
  if (CChannel* application = Channel("Application")) application->SendMessage(TMsgSetGameMode{gameMode});
}

void SendPrivacy(s32 privacy) {
  if (CChannel* application = Channel("Application")) application->SendMessage(TMsgSetMatchPrivacy{privacy});
}

// The current configuration as the module answers it; match mode -1 when nobody answered.
TMatchConfig QuerySetup(CChannel* application) {
  TMatchConfig setup;
  application->SendMessage(TMsgQueryMatchConfig{&setup});
  return setup;
}

// The layouts of the "Multiplayer" end flows: a multiplayer match shows the processing screen while
// it leaves, a single-player one only the pop-ups. Null is no layout.
void SetEndFlowLayouts(bool multiplayer) {
  CExitFlowModule* exits = ExitFlows();
  if (!exits) return;
  const NS category("Multiplayer");
  const char* processing = multiplayer ? "data/gui/ui/ExitFlow_Processing.ui" : nullptr;
  exits->SetExitFlowLayouts(category, NS("END_GAME_LEAVE_GAME"), "data/gui/ui/ExitFlow_PreInit_ExitGame.ui", processing,
                            nullptr, processing);
  exits->SetExitFlowLayouts(category, NS("END_GAME_MATCH_ENDED"), nullptr, nullptr, nullptr, nullptr);
  exits->SetExitFlowLayouts(category, NS("END_GAME_PLAYER_INACTIVITY"), nullptr, processing,
                            "data/gui/ui/ExitFlow_Init.ui", processing);
}

void InitMultiplayerConfig() {
  SendGameMode(GAME_MODE_MULTIPLAYER);
  const TMultiplayerView multiplayer = ReadMultiplayer("online flag, game and local player information");
  if (!multiplayer.mPresent) return;
  SetEndFlowLayouts(true);
  Raise("TARVOCK_InitMultiplayerConfig_Done");
}

void InitSingleplayerConfig() {
  SendGameMode(GAME_MODE_SINGLEPLAYER);
  SendPrivacy(0);
  SendDefaultMatchConfig(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH, false);
  SetEndFlowLayouts(false);
  Raise("TARVOCK_InitSingleplayerConfig_Done");
}

void SetDefaultTeamMatchConfig() { SendDefaultMatchConfig(GAME_MODE_MULTIPLAYER, MATCH_MODE_TEAM_DEATHMATCH, false); }
void SetDefaultDeathmatchConfig() { SendDefaultMatchConfig(GAME_MODE_MULTIPLAYER, MATCH_MODE_DEATHMATCH, false); }
void SetSingleplayerDevelopMatchConfig() { SendDefaultMatchConfig(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH, true); }

void SetQuickMatchConfig() {
  CChannel* application = Channel("Application");
  if (!application) return;
  const TMatchConfig setup = QuerySetup(application);
  if (setup.mMatchMode == -1 || setup.mTimeLimit == -1 || setup.mScoreLimit == -1 || setup.mGameMode == -1 ||
      setup.mPrivacy == -1)
    return;
  SendDefaultMatchConfig(setup.mGameMode, setup.mMatchMode, false);
}

// The request, the version and the player's skill are the multiplayer module's to take: its
// stand-in says once that it cannot, and the configuration counts as applied. The skill and its
// decay (DecaySkill) are read from the active player profile once the profiles land.
template <EMatchRequestKind Kind>
void ApplyMatchConfig() {
  CChannel* application = Channel("Application");
  if (!application) return;
  const TMatchConfig setup = QuerySetup(application);
  if (setup.mMatchMode == -1) return;
  const TMultiplayerView multiplayer = ReadMultiplayer("match requests");
  if (multiplayer.mPresent) {
    CPropTable request;
    BuildMatchRequest(Kind, setup.mMatchMode, "", request);
  }
  Raise("TARVOCK_ApplyMatchConfig_OK");
}

void SetMatchPrivacyPrivate() { SendPrivacy(1); }
void SetMatchPrivacyPublic() { SendPrivacy(0); }

// The lobby state by match mode and role; only a player in a game session has one.
void GoToLobby() {
  CChannel* application = Channel("Application");
  if (!application) return;
  const TMultiplayerView multiplayer = ReadMultiplayer("game session");
  if (multiplayer.mPresent && multiplayer.mConnected && multiplayer.mSession.IsValid()) {
    const TMatchConfig setup = QuerySetup(application);
    if (setup.mMatchMode != -1) {
      char event[kEventNameSize];
      sal::SPrintf(event, s32(sizeof event), "TARVOCK_GoToLobby_%s_%s", MatchModeName(setup.mMatchMode),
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
    {"TARVOCK_InitMultiplayerConfig", &InitMultiplayerConfig, nullptr},
    {"TARVOCK_InitSingleplayerConfig", &InitSingleplayerConfig, nullptr},
    {"TARVOCK_SetDefault_MP_TDMMatchConfig", &SetDefaultTeamMatchConfig, nullptr},
    {"TARVOCK_SetDefault_MP_DMMatchConfig", &SetDefaultDeathmatchConfig, nullptr},
    {"TARVOCK_SetSingleplayerDevelopMatchConfig", &SetSingleplayerDevelopMatchConfig, nullptr},
    {"TARVOCK_SetQuickMatch_MatchConfig", &SetQuickMatchConfig, nullptr},
    {"TARVOCK_ApplyMatchConfigToCreateGame", &ApplyMatchConfig<kRequestCreateGame>, nullptr},
    {"TARVOCK_ApplyMatchConfigToQuickMatch", &ApplyMatchConfig<kRequestQuickMatch>, nullptr},
    {"TARVOCK_ApplyMatchConfigToMatchBrowser", &ApplyMatchConfig<kRequestMatchBrowser>, nullptr},
    {"TARVOCK_ApplyMatchConfigToJoinInvitedGame", &ApplyMatchConfig<kRequestJoinInvitedGame>, nullptr},
    {"TARVOCK_ApplyMatchConfigToQuickMatchInvitedParty", &ApplyMatchConfig<kRequestQuickMatchInvitedParty>, nullptr},
    {"TARVOCK_SetMatchPrivacyPrivate", &SetMatchPrivacyPrivate, nullptr},
    {"TARVOCK_SetMatchPrivacyPublic", &SetMatchPrivacyPublic, nullptr},
    {"TARVOCK_GoToLobby", &GoToLobby, nullptr},
    {"TARVOCK_JoinSelectedPrivateGame", &JoinSelectedPrivateGame, nullptr},
};

}  // namespace

void BuildMatchRequest(EMatchRequestKind kind, s32 matchMode, const char* matchName, CPropTable& out) {
  struct TFactionLimits {
    u16 mMaxFactions, mMinFactions, mMaxPlayersForFaction, mMinPlayersForFaction;
  };
  static constexpr TFactionLimits kLimits[] = {{2, 1, 4, 1}, {8, 1, 1, 1}};  // team match, deathmatch
  if (!out.HasBody()) out.CreateBody();
  if (kind > kRequestMatchBrowser) return;
  comTableInfo::SetText(out, "GameMode", HashStringCS(MatchModeName(matchMode)));
  if (kind != kRequestMatchBrowser && u32(matchMode) < 2) {
    const TFactionLimits& limits = kLimits[matchMode];
    comTableInfo::SetU16(out, "MaxFactions", limits.mMaxFactions);
    comTableInfo::SetU16(out, "MinFactions", limits.mMinFactions);
    comTableInfo::SetU16(out, "MaxPlayersForFaction", limits.mMaxPlayersForFaction);
    comTableInfo::SetU16(out, "MinPlayersForFaction", limits.mMinPlayersForFaction);
  }
  if (kind == kRequestCreateGame) comTableInfo::SetText(out, "MatchName", HashStringCS(matchName ? matchName : ""));
}

u32 DecaySkill(u32 skill, const TSkillDecay& decay, s64 lastPlayed, s64 now, bool* decayed) {
  *decayed = false;
  const u32 minimum = ClampFloatToUInt(decay.mMinimum);
  if (!(float(skill) > decay.mMinimum) || lastPlayed == 0 || lastPlayed >= now) return skill;
  // The pause read as a date counted from the epoch: past January 1970, or past the grace day in it.
  constexpr s64 kDay = 24 * 60 * 60;
  const s64 elapsed = now - lastPlayed;
  const bool pastFirstMonth = elapsed >= 31 * kDay;
  const s64 dayOfMonth = 1 + elapsed / kDay;
  if (!pastFirstMonth && !(dayOfMonth > s64(ClampFloatToUInt(decay.mGraceDays)))) return skill;
  const u32 decrease = ClampFloatToUInt(decay.mDecrease);
  *decayed = true;
  return decrease >= skill || skill - decrease < minimum ? minimum : skill - decrease;
}

void SendDefaultMatchConfig(s32 gameMode, s32 matchMode, bool develop) {
  const TMatchConfig* config = CGameParams::Get()->GetMatchConfig(gameMode, matchMode);
  CChannel* application = Channel("Application");
  if (!config || !application) return;
  // The develop configuration plays without limits or bots and is applied at once.
  TMsgSetMatchConfig message;
  message.mMatchMode = config->mMatchMode;
  message.mLocation = config->mLocation;
  message.mTimeLimit = develop ? 0 : config->mTimeLimit;
  message.mScoreLimit = develop ? 0 : config->mScoreLimit;
  message.mAutoAssist = config->mAutoAssist;
  message.mBotCount = develop ? 0 : config->mBotCount;
  message.mApply = develop;
  application->SendMessage(message);
}

TScriptFunctionTable GetMatchConfigScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
