// The script functions that prepare a match: single player or multiplayer, the default match
// configuration of a match mode, the configuration handed to the multiplayer layer as a request,
// the privacy of a created game, and the way into the lobby. They speak to the match configuration
// module only through its messages on "Application".
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/GameModuleStandIns.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/EventQueries.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Multiplayer/CMultiplayerGameModule.h"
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

// The active player profile of the running profiles module; null without one (the player then goes
// by the default name, without a level).
const CPlayerProfile* ActiveProfile() {
  CProfilesGameModule* profiles = FindPresent<CProfilesGameModule>();
  return profiles ? profiles->GetActivePlayerProfile() : nullptr;
}

// `lan` keeps the module on its local-network back end whatever the command line says; otherwise it
// goes remote unless the program runs with -MultiplayerLocal.
void SetGameAndPlayerInfo(gut::CMultiplayerGameModule& module, bool lan) {
  CGameApp* app = App();
  module.SetRemote(!lan && !(app && app->GetCommandLine().HasOption("MultiplayerLocal")));
  const CGameParams* params = CGameParams::Get();
  CPropTable game;
  game.CreateBody();
  comTableInfo::SetGameName(game, HashStringNS(params->GetString(NS("multiplayer_game_name"), "")));
  comTableInfo::SetVersion(game, HashStringNS(params->GetString(NS("multiplayer_game_version"), "")));
  module.MergeBaseParams(game);

  CPropTable player;
  player.CreateBody();
  const CLanguagesList* languages = CSingleton<CLanguagesList>::Exists() ? CSingleton<CLanguagesList>::Get() : nullptr;
  const char* iso = languages ? languages->GetIsoCode(languages->GetCurrentLanguage()) : nullptr;
  comPlayerInfo::SetLanguage(player, HashStringCS(iso ? iso : ""));
  const CPlayerProfile* profile = ActiveProfile();
  comPlayerInfo::SetPlayerName(player, HashStringCS(profile && profile->GetAlias() ? profile->GetAlias() : "DefaultPlayerName"));
  if (profile) player.Add<u32>(NS("PlayerLevel"), profile->GetLevel());
  module.MergeLocalPlayerInfo(player);
}

template <bool kLan>
void InitMultiplayerConfig() {
  SendGameMode(GAME_MODE_MULTIPLAYER);
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent) return;
  if (multiplayer.mModule) SetGameAndPlayerInfo(*multiplayer.mModule, kLan);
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

// The version the module announces: the game's, with the live event's name when the game says so and
// the running event plays the match set up, so that only players following the same event meet.
void SetVersion(CChannel* application, const TMatchConfig& setup, gut::CMultiplayerGameModule& module) {
  const CGameParams* params = CGameParams::Get();
  const char* base = params->GetString(NS("multiplayer_game_version"), "");
  const char* suffix = params->GetString(NS("multiplayer_game_version_suffix"), "");
  const char* event = nullptr;
  if (suffix[0] != 0 && sal::StrCmp(suffix, "active_event") == 0) {
    TMsgQueryActiveEvent query;
    application->SendMessage(query);
    const CEvent* active = query.mEvent;
    if (active && (active->mState == CEvent::Active || active->mState == CEvent::Complete) &&
        active->IsAvailableForMatch(setup) && active->mDescription && active->mDescription->mName &&
        active->mDescription->mName[0] != 0)
      event = active->mDescription->mName;
  }
  char version[kEventNameSize];
  if (event) sal::SPrintf(version, s32(sizeof version), "%s.%s", base, event);
  else sal::SPrintf(version, s32(sizeof version), "%s", base);
  CPropTable game;
  game.CreateBody();
  comTableInfo::SetVersion(game, HashStringNS(version));
  module.MergeBaseParams(game);
}

void HandRequest(gut::CMultiplayerGameModule& module, EMatchRequestKind kind, const CPropTable& request) {
  switch (kind) {
    case kRequestCreateGame: module.SetCreateGameParams(request); break;
    case kRequestQuickMatch: module.SetQuickMatchParams(request); break;
    case kRequestMatchBrowser: module.SetSearchParams(request); break;
    case kRequestJoinInvitedGame: module.SetJoinInvitedParams(request); break;
    case kRequestQuickMatchInvitedParty: module.SetQuickMatchInvitedPartyParams(request); break;
  }
}

// The player's skill (the quick-match filter) and its decay (DecaySkill) are read from the active
// player profile: without one the module keeps the values it has.
template <EMatchRequestKind Kind>
void ApplyMatchConfig() {
  CChannel* application = Channel("Application");
  if (!application) return;
  const TMatchConfig setup = QuerySetup(application);
  if (setup.mMatchMode == -1) return;
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (multiplayer.mPresent && multiplayer.mModule) {
    gut::CMultiplayerGameModule& module = *multiplayer.mModule;
    SetVersion(application, setup, module);
    const HashStringCS matchName = comPlayerInfo::GetPlayerName(module.GetLocalPlayerInfo());
    CPropTable request;
    BuildMatchRequest(Kind, setup.mMatchMode, matchName.c_str(), request);
    HandRequest(module, Kind, request);
  }
  Raise("TARVOCK_ApplyMatchConfig_OK");
}

void SetMatchPrivacyPrivate() { SendPrivacy(1); }
void SetMatchPrivacyPublic() { SendPrivacy(0); }

// The lobby state by match mode and role; only a player in a game session has one.
void GoToLobby() {
  CChannel* application = Channel("Application");
  if (!application) return;
  const TMultiplayerView multiplayer = ReadMultiplayer();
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

// The row the player picked in the match browser (its provider's "Selected_Match"), joined when it
// names one of the listed matches.
void JoinSelectedPrivateGame() {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent || !multiplayer.mModule) return;
  gut::CMultiplayerGameModule& module = *multiplayer.mModule;
  const s32 row = module.GetSelectedMatchRow();
  const dtl::vector<CPropTable>& matches = module.GetMatches();
  if (row < 0 || u32(row) >= matches.size()) return;
  module.SetSelectedMatch(matches[u32(row)]);
  module.DoJoinGame();
  Raise("TARVOCK_JoinSelectedPrivateGame_OK");
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_InitMultiplayerConfig", &InitMultiplayerConfig<false>, nullptr},
    {"TARVOCK_InitLanMultiplayerConfig", &InitMultiplayerConfig<true>, nullptr},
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
  comTableInfo::SetGameMode(out, HashStringNS(MatchModeName(matchMode)));
  if (kind != kRequestMatchBrowser && u32(matchMode) < 2) {
    const TFactionLimits& limits = kLimits[matchMode];
    comTableInfo::SetMaxFactions(out, limits.mMaxFactions);
    comTableInfo::SetMinFactions(out, limits.mMinFactions);
    comTableInfo::SetMaxPlayersForFaction(out, limits.mMaxPlayersForFaction);
    comTableInfo::SetMinPlayersForFaction(out, limits.mMinPlayersForFaction);
  }
  if (kind == kRequestCreateGame) comTableInfo::SetMatchName(out, HashStringCS(matchName ? matchName : ""));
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
