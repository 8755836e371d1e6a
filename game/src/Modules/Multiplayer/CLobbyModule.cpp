#include "Modules/Multiplayer/CLobbyModule.h"

#include <cmath>
#include <cstdio>

#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Multiplayer/LobbyMessages.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/CWeightedProbability.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CNetAdapter.h"
#include "Multiplayer/MultiplayerProviders.h"
#include "Profile/CPlayerProfile.h"
#include "com/comPlayerInfo.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {
using NS = qot::HashStringNS;

constexpr const char* kCheckMatchStarting = "TARVOCK_LobbyCheckMatchStarting";
constexpr const char* kAddFriend = "TARVOCK_AddFriend";
constexpr u16 kNoFaction = 0xFFFF;
// Both match modes start with two occupied factions of at least one player each; the match table's
// "MinFactions" bounds the match, it does not decide the start.
constexpr u32 kMinFactionsToStart = 2;
constexpr u32 kMinPlayersPerFaction = 1;
// The longest countdown a parameter may ask for: its milliseconds stay within 32 bits.
constexpr float kMaxCountdownSeconds = 3600.0f;

u32 Now() { return u32(sal::GetTimeMs()); }

comGameSession AdapterSession() {
  CNetAdapter* adapter = CNetAdapter::Get();
  return adapter ? adapter->GetGameSession() : comGameSession();
}

s32 CeilSeconds(s32 ms) { return s32(std::ceil(double(ms) * 0.001)); }

s32 TableInt(const CPropTable& table, const char* key, s32 fallback) {
  const s32* value = table.FindValue<s32>(NS(key));
  return value ? *value : fallback;
}

// "next_match_timer" in whole seconds, as milliseconds; a value that is not a number, or negative,
// counts as 0, and at least one millisecond is left so that the countdown runs to its end.
s32 NextMatchTimerMs() {
  CGameParams* params = CGameParams::Get();
  float seconds = params ? params->GetParamByName("next_match_timer") : 0.0f;
  if (!(seconds >= 0.0f)) seconds = 0.0f;
  if (seconds > kMaxCountdownSeconds) seconds = kMaxCountdownSeconds;
  const s32 ms = s32(seconds) * 1000;
  return ms < 1 ? 1 : ms;
}

}  // namespace

struct CLobbyModule::TData {
  TMatchConfig mConfig;
  s32 mTimer = -1;
  s32 mRepublish = -1;
  dtl::vector<CLobbyProvider*> mLobbyProviders;
  TLobbyPlayersMap mPlayers;
  dtl::vector<u32> mCounters;
  s32 mLastPicked = -1;
  CMatchConfigLobbyProvider* mConfigProvider = nullptr;
  TLobbyMatchParams mParams;
  bool mForced = false;
  comGameSession mListened;
  // What the host last said of its lobby (players and factions counted, countdown running), so that
  // a run's output follows the lobby without a line a frame.
  u32 mSaidPlayers = 0, mSaidFactions = 0;
  bool mSaidRunning = false, mSaid = false;
  CLobbyModule* mOwner = nullptr;

  void ClearConfig() {
    mConfig = TMatchConfig();
    mConfig.mAutoAssist = false;
    mConfig.mBotCount = 0;
    mParams = TLobbyMatchParams();
  }
  void DestroyProviders() {
    for (CLobbyProvider* p : mLobbyProviders) cfg::DestroyObject(0, p);
    mLobbyProviders.clear();
    for (auto& entry : mPlayers) cfg::DestroyObject(0, entry.second);
    mPlayers.clear();
  }
  // The location rotation keeps its counters and last pick for the life of the module.
  void Clear() {
    ClearConfig();
    mTimer = -1;
    mRepublish = -1;
    mForced = false;
    mSaid = false;
    DestroyProviders();
  }
  void DropSessions() {
    for (CLobbyProvider* p : mLobbyProviders) p->SetGameSession(comGameSession());
    for (auto& entry : mPlayers) entry.second->SetGameSession(comGameSession());
  }
  comGameSession::TResultDelegate Delegate() {
    return comGameSession::TResultDelegate(mOwner, &CLobbyModule::OnGameSessionResult);
  }
  void RemoveDelegate() {
    if (mListened.IsValid()) mListened.RemoveResultDelegate(Delegate());
    mListened.Reset();
  }
  void StoreParams() {
    mParams.mMatchMode = mConfig.mMatchMode;
    mParams.mLocation = mConfig.mLocation;
    mParams.mTimeLimit = mConfig.mTimeLimit;
    mParams.mScoreLimit = mConfig.mScoreLimit;
  }
  void ShowCountdown(s32 seconds, bool waiting) {
    CMatchConfigLobbyProvider& p = *mConfigProvider;
    p.SetBuyButtonVisible(seconds < 0 || seconds > 5);
    p.SetCountdown(seconds);
    p.SetWaiting(waiting);
    p.SetChangeStamp(Now());
  }
  void UpdateGameSessionNextMatchTimer(const comGameSession& session, s32 value) {
    if (!session.IsValid()) return;
    CPropTable table;
    table.CreateBody();
    table.Add<s32>(NS("NextMatchTimer"), value);
    session.SetMatchInfo(table);
  }
  void PublishMatchParams(const comGameSession& session) {
    if (!session.IsValid() || !session.IsHost()) return;
    CPropTable table;
    table.CreateBody();
    table.Add<s32>(NS("MatchParam_TimeLimit"), mConfig.mTimeLimit);
    table.Add<s32>(NS("MatchParam_ScoreLimit"), mConfig.mScoreLimit);
    table.Add<s32>(NS("MatchParam_MatchMode"), mConfig.mMatchMode);
    table.Add<s32>(NS("MatchParam_LocationIdx"), mConfig.mLocation);
    table.Add<s32>(NS("MatchParam_AimAssist"), mConfig.mAutoAssist ? 1 : 0);
    session.SetMatchInfo(table);
  }
  void PublishPlayerLevel(const comGameSession& session) {
    if (!session.IsValid()) return;
    CProfilesGameModule* profiles = script::FindPresent<CProfilesGameModule>();
    const CPlayerProfile* profile = profiles ? profiles->GetActivePlayerProfile() : nullptr;
    if (!profile) return;
    const u32 level = profile->GetLevel();
    CPropTable table;
    table.CreateBody();
    table.Add<u16>(NS("PlayerLevel"), u16(level > 0xFFFFu ? 0xFFFFu : level));
    session.SetLocalPlayerInfo(table);
  }
  void SendMatchConfig(s32 furtherWord) {
    TMsgSetMatchConfig set;
    set.mMatchMode = mConfig.mMatchMode;
    set.mLocation = mConfig.mLocation;
    set.mTimeLimit = mConfig.mTimeLimit;
    set.mScoreLimit = mConfig.mScoreLimit;
    set.mAutoAssist = mConfig.mAutoAssist;
    set.mBotCount = furtherWord;
    set.mApply = false;
    if (CChannel* application = script::Channel("Application")) application->SendMessage(set);
  }
  void AddLobbyProvider(const char* name, const comGameSession& session, s32 kind, s32 faction) {
    CLobbyProvider* p = cfg::CreateObject<CLobbyProvider>(0);
    if (!p) return;
    if (!p->Init(NS(name), session, kind, &mPlayers, faction)) {
      cfg::DestroyObject(0, p);
      return;
    }
    mLobbyProviders.push_back(p);
  }
  void AddPlayersProvider(const comGameSession& session, u16 key, s32 faction, s32 develop) {
    if (mPlayers.get(key)) return;
    auto* p = cfg::CreateObject<gut::CLobbyPlayersProvider>(0, cfg::TMemoryMonitorInfo(), session, 2, u8(0), faction, develop);
    if (p) mPlayers.insert(key, p);
  }
  void CreateLobbyProviders(const comGameSession& session) {
    const TMatchConfig& c = mConfig;
    if (!session.IsValid() || c.mMatchMode == -1 || c.mTimeLimit == -1 || c.mScoreLimit == -1 || c.mGameMode == -1 ||
        c.mPrivacy == -1)
      return;
    s32 develop = -1;
    if (CGameApp* app = CGameApp::GetInstance()) {
      const resLock value = app->GetConfigRoot().DictFind("DevelopNumPlayersEnLobby");
      if (value.IsValid()) develop = s32(value.AsUInt(0) & 0xFFu);
    }
    AddPlayersProvider(session, CLobbyProvider::kAllPlayersKey, -1, develop);
    AddLobbyProvider("LobbyProvider_UnorderedPlayers", session, CLobbyProvider::kAllPlayers, -1);
    if (!IsTeamMatchMode(c.mMatchMode)) return;
    const s32 factions = MatchModeMaxFactions(c.mMatchMode);
    for (s32 i = 0; i < factions; ++i) {
      AddPlayersProvider(session, u16(i), i, develop);
      char name[32];
      if (i == 0) std::snprintf(name, sizeof name, "LobbyProvider_MyTeam");
      else std::snprintf(name, sizeof name, "LobbyProvider_EnemyTeam%d", int(i));
      AddLobbyProvider(name, session, i == 0 ? CLobbyProvider::kMyTeam : CLobbyProvider::kEnemyTeam, i);
    }
  }
  void SyncMatchParamsFromSession(const comGameSession& session) {
    if (!session.IsValid()) return;
    TMatchConfig defaults;
    defaults.mMatchMode = 0, defaults.mLocation = 0, defaults.mTimeLimit = 0, defaults.mScoreLimit = 0;
    defaults.mAutoAssist = false;
    if (CGameParams* params = CGameParams::Get())
      if (const TMatchConfig* configured = params->GetMatchConfig(GAME_MODE_MULTIPLAYER, mConfig.mMatchMode))
        defaults = *configured;
    const CPropTable& table = session.GetMatchInfo();
    mConfig.mTimeLimit = TableInt(table, "MatchParam_TimeLimit", defaults.mTimeLimit);
    mConfig.mScoreLimit = TableInt(table, "MatchParam_ScoreLimit", defaults.mScoreLimit);
    mConfig.mMatchMode = TableInt(table, "MatchParam_MatchMode", defaults.mMatchMode);
    mConfig.mLocation = TableInt(table, "MatchParam_LocationIdx", defaults.mLocation);
    mConfig.mAutoAssist = TableInt(table, "MatchParam_AimAssist", defaults.mAutoAssist ? 1 : 0) == 1;
    SendMatchConfig(0);
    StoreParams();
    mConfigProvider->SetData(&mParams);
    mConfigProvider->SetChangeStamp(Now());
    mTimer = TableInt(table, "NextMatchTimer", -1);
    if (mTimer == -1 && mConfigProvider->GetCountdown() != -1) ShowCountdown(-1, false);
  }
};

CLobbyModule::CLobbyModule() : mData(cfg::CreateObject<TData>(0)) {
  if (mData) mData->mOwner = this;
}

CLobbyModule::~CLobbyModule() {
  if (!mData) return;
  mData->RemoveDelegate();
  mData->Clear();
  if (mData->mConfigProvider) cfg::DestroyObject(0, mData->mConfigProvider);
  cfg::DestroyObject(0, mData);
}

s32 CLobbyModule::GetTimer() const { return mData ? mData->mTimer : -1; }
const TMatchConfig& CLobbyModule::GetMatchConfig() const { return mData->mConfig; }
const dtl::vector<u32>& CLobbyModule::GetLocationCounters() const { return mData->mCounters; }
s32 CLobbyModule::GetLastPickedLocation() const { return mData ? mData->mLastPicked : -1; }
CMatchConfigLobbyProvider* CLobbyModule::GetMatchConfigProvider() const { return mData ? mData->mConfigProvider : nullptr; }

CLobbyProvider* CLobbyModule::FindLobbyProvider(const NS& name) const {
  if (!mData) return nullptr;
  for (CLobbyProvider* p : mData->mLobbyProviders)
    if (p->GetName() == name) return p;
  return nullptr;
}

int CLobbyModule::Init() {
  if (!mData) return 0;
  TData& d = *mData;
  d.Clear();
  // Made at the first entry, once the GUI's data manager exists to register it.
  if (!d.mConfigProvider) d.mConfigProvider = cfg::CreateObject<CMatchConfigLobbyProvider>(0);
  if (!d.mConfigProvider) return 0;
  d.mConfigProvider->SetBuyButtonVisible(true);
  d.mConfigProvider->SetCountdown(d.mTimer);
  d.mConfigProvider->SetWaiting(false);
  d.mConfigProvider->SetChangeStamp(Now());
  if (CGameStates* states = script::States()) {
    states->RegisterTrigger(NS(kCheckMatchStarting),
                            gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(this, &CLobbyModule::CheckMatchStarting)));
    states->RegisterTrigger(NS(kAddFriend), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(this, &CLobbyModule::AddFriend)));
  }
  if (CChannel* application = script::Channel("Application")) {
    application->SendMessage(TMsgQueryMatchConfig{&d.mConfig});
    application->RegisterCallback<TMsgFreeSession>(this, &CLobbyModule::OnFreeSession);
    application->RegisterCallback<TMsgPlayerLevelUp>(this, &CLobbyModule::OnPlayerLevelUp);
    application->RegisterCallback<TMsgAddFriendResponse>(this, &CLobbyModule::OnAddFriendResponse);
  }
  if (d.mConfig.mMatchMode != -1) {
    const comGameSession session = AdapterSession();
    d.CreateLobbyProviders(session);
    d.RemoveDelegate();
    if (session.IsValid()) {
      session.AddResultDelegate(d.Delegate());
      d.mListened = session;
    }
    if (session.IsValid() && session.IsHost()) {
      if (d.mConfig.mPrivacy == 0) PickRandomLocation();
      d.PublishMatchParams(session);
      CheckEnoughPlayersToStart(session, qotNetInt64());
    }
    d.StoreParams();
    d.mConfigProvider->SetData(&d.mParams);
    d.mConfigProvider->SetChangeStamp(Now());
    d.PublishPlayerLevel(session);
  }
  if (CTarvockMetrics* metrics = CTarvockMetrics::Get()) metrics->OnLobbyEntered();
  return 1;
}

// What every device takes from the lobby into the match, on one line: the same on all of them.
static void PrintLeaving(const TMatchConfig& config, const comGameSession& session) {
  dtl::map<u16, u32> counts;
  for (const comPlayerInfo& p : session.GetPlayers()) {
    if (u32* count = counts.get(p.GetFaction())) ++*count;
    else counts.insert(p.GetFaction(), 1);
  }
  char factions[128] = "";
  u32 used = 0;
  for (const auto& entry : counts) {
    const int n = std::snprintf(factions + used, sizeof factions - used, "%s%d:%u", used ? " " : "",
                                entry.first == kNoFaction ? -1 : int(entry.first), unsigned(entry.second));
    if (n < 0 || u32(n) >= sizeof factions - used) break;
    used += u32(n);
  }
  std::printf("lobby: leaving for location %d, time limit %d, score limit %d, mode %s, factions [%s]\n",
              int(config.mLocation), int(config.mTimeLimit), int(config.mScoreLimit), MatchModeName(config.mMatchMode),
              factions);
  std::fflush(stdout);
}

void CLobbyModule::End() {
  if (!mData) return;
  TData& d = *mData;
  d.DropSessions();
  const comGameSession session = AdapterSession();
  if (session.IsValid() && d.mConfig.mMatchMode != -1) PrintLeaving(d.mConfig, session);
  d.RemoveDelegate();
  if (session.IsValid() && session.IsHost()) d.UpdateGameSessionNextMatchTimer(session, -1);
  if (CChannelRegistry* registry = CChannelRegistry::Get())
    if (CChannel* application = registry->FindChannel("Application")) application->RemoveAllCallbacks(this);
  if (d.mConfigProvider) d.mConfigProvider->SetBuyButtonVisible(true);
  if (CGameStates* states = script::States()) {
    states->UnregisterTrigger(NS(kCheckMatchStarting));
    states->UnregisterTrigger(NS(kAddFriend));
  }
}

void CLobbyModule::Update(u32 ms) {
  if (!mData || !mData->mConfigProvider) return;
  TData& d = *mData;
  const comGameSession session = AdapterSession();
  if (!session.IsValid()) return;
  const bool running = d.mTimer >= 1;
  if (running) {
    const s64 left = s64(d.mTimer) - s64(ms);
    d.mTimer = left < 0 ? 0 : s32(left);
  }
  if (!d.mForced && u32(d.mTimer) <= u32(kLastStretchMs)) {
    d.mForced = true;
    script::Raise("TARVOCK_GoToLobby_Forced");
  }
  if (session.IsHost()) {
    if (!running) return;
    if (d.mTimer <= 0) script::Raise("TARVOCK_StartLoad");
    const s64 republish = s64(d.mRepublish) - s64(ms);
    d.mRepublish = republish < -1 ? -1 : s32(republish);
    if (d.mRepublish < 1 || d.mTimer == 0) {
      d.UpdateGameSessionNextMatchTimer(session, d.mTimer);
      d.mRepublish = kRepublishMs;
    }
  } else {
    d.SyncMatchParamsFromSession(session);
  }
  if (running) {
    const s32 seconds = CeilSeconds(d.mTimer);
    if (seconds != d.mConfigProvider->GetCountdown()) d.ShowCountdown(seconds, true);
  }
}

int CLobbyModule::OnKey(const qot::input::TInputEvent& event) {
  (void)event;
  return 0;
}

s32 CLobbyModule::PickRandomLocation() {
  if (!mData) return 0;
  TData& d = *mData;
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  const u32 n = locations ? locations->GetNumAvailableLocations() : 0;
  // Every available location has its counter, those added since the first pick as well.
  while (d.mCounters.size() < n) d.mCounters.push_back(1);
  u64 sum = 0;
  for (u32 i = 0; i < n; ++i)
    if (s32(i) != d.mLastPicked) sum += d.mCounters[i];
  CWeightedProbability<u32> candidates;
  for (u32 i = 0; i < n; ++i) {
    if (s32(i) == d.mLastPicked) continue;
    const u64 weight = sum - d.mCounters[i];
    if (weight > 0) candidates.AddWeightedValue(i, float(weight));
  }
  s32 pick = d.mLastPicked < 0 ? 0 : d.mLastPicked;
  if (!candidates.IsEmpty()) {
    pick = s32(candidates.Draw());
  } else {
    // No weight left (two locations, or every other counter equal to the sum): still not the last
    // location while another exists; the least picked of the others.
    s32 other = -1;
    for (u32 i = 0; i < n; ++i)
      if (s32(i) != d.mLastPicked && (other < 0 || d.mCounters[i] < d.mCounters[u32(other)])) other = s32(i);
    if (other >= 0) pick = other;
  }
  if (u32(pick) < d.mCounters.size()) d.mCounters[u32(pick)] += 1;
  d.mConfig.mLocation = pick;
  d.mLastPicked = pick;
  if (sum >= kCounterReset)
    for (u32& c : d.mCounters) c = 1;
  d.SendMatchConfig(d.mConfig.mBotCount);
  return pick;
}

bool CLobbyModule::CheckEnoughPlayersToStart(const comGameSession& session, const qotNetInt64& excluded) {
  if (!mData || !mData->mConfigProvider) return false;
  TData& d = *mData;
  if (d.mConfig.mMatchMode == -1) return false;
  dtl::map<u16, u32> counts;
  for (const comPlayerInfo& p : session.GetPlayers()) {
    if (excluded.IsValid() && p.GetPlayerId() == excluded) continue;
    const u16 faction = p.GetFaction();
    if (faction == kNoFaction) continue;
    if (u32* count = counts.get(faction)) ++*count;
    else counts.insert(faction, 1);
  }
  bool enough = counts.size() >= kMinFactionsToStart;
  u32 players = 0;
  for (const auto& entry : counts) {
    enough = enough && entry.second >= kMinPlayersPerFaction;
    players += entry.second;
  }
  if (enough) {
    if (d.mTimer == -1) {
      d.mTimer = NextMatchTimerMs();
      d.mRepublish = -1;
    }
    d.ShowCountdown(CeilSeconds(d.mTimer), true);
  } else {
    if (d.mTimer >= 0) d.mRepublish = -1;
    d.mTimer = -1;
    d.ShowCountdown(-1, false);
  }
  if (session.IsHost() && (!d.mSaid || players != d.mSaidPlayers || u32(counts.size()) != d.mSaidFactions ||
                           enough != d.mSaidRunning)) {
    d.mSaid = true;
    d.mSaidPlayers = players;
    d.mSaidFactions = u32(counts.size());
    d.mSaidRunning = enough;
    std::printf("lobby: %u players in %u factions, countdown %d ms\n", unsigned(players), unsigned(counts.size()),
                int(d.mTimer));
    std::fflush(stdout);
  }
  return enough;
}

void CLobbyModule::OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                                       const HashStringCS& text) {
  (void)text;
  if (!mData || !session.IsValid() || !session.IsHost()) return;
  if (result != comGameSession::eResult_PlayerRemoved && result != comGameSession::eResult_PlayerAdded &&
      result != comGameSession::eResult_PlayerUpdated && result != comGameSession::eResult_MigrationFinished)
    return;
  TData& d = *mData;
  const bool leaving = result == comGameSession::eResult_PlayerRemoved && player;
  CheckEnoughPlayersToStart(session, leaving ? player->GetPlayerId() : qotNetInt64());
  d.UpdateGameSessionNextMatchTimer(session, d.mTimer);
  if (result == comGameSession::eResult_MigrationFinished) {
    // The countdown this device mirrored goes on from here.
    std::printf("lobby: the host role moved here (result 21), countdown %d ms\n", int(d.mTimer));
    std::fflush(stdout);
  }
  if (d.mTimer == -1) {
    d.mForced = false;
    d.mRepublish = -1;
  }
}

void CLobbyModule::OnFreeSession(const TMsgFreeSession* msg) {
  (void)msg;
  if (!mData) return;
  mData->RemoveDelegate();
  mData->DropSessions();
}

void CLobbyModule::OnPlayerLevelUp(const TMsgPlayerLevelUp* msg) {
  (void)msg;
  if (mData) mData->PublishPlayerLevel(AdapterSession());
}

void CLobbyModule::OnAddFriendResponse(const TMsgAddFriendResponse* msg) {
  if (!mData || msg->mResult != 0) return;
  for (CLobbyProvider* p : mData->mLobbyProviders) p->MarkChanged();
}

void CLobbyModule::CheckMatchStarting(const CPropTable& arguments) {
  if (!mData) return;
  const NS dest = GetPropHashString(NS("dest"), arguments, NS());
  if (dest.IsEmpty()) return;
  char action[64];
  std::snprintf(action, sizeof action,
                u32(mData->mTimer) <= u32(kLastStretchMs) ? "TARVOCK_LobbyMatchAboutToStart_%s" : "TARVOCK_LobbyWaiting_%s",
                dest.c_str());
  script::Raise(action);
}

void CLobbyModule::AddFriend(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("provider"), arguments, NS());
  CLobbyProvider* provider = name.IsEmpty() ? nullptr : FindLobbyProvider(name);
  if (!provider) return;
  const char* user = provider->GetSelectedUserId();
  if (!user || !user[0]) return;
  if (CChannel* application = script::Channel("Application"))
    application->SendMessage(TMsgAddFriendRequest{qot::HashStringCS(user)});
}

}  // namespace qoz::game
