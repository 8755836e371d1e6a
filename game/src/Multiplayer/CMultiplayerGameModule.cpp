#include "Multiplayer/CMultiplayerGameModule.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com/comPlayerInfo.h"
#include "com/upnp/CUPNP.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CTelephonyService.h"
#include "qot/debug/assert.h"
#include "qot/tasks/CQueueManager.h"
#include "res/EType.h"
#include "sal/clock.h"

namespace qoz::gut {

namespace {
using NS = qot::HashStringNS;
constexpr const char* kTaskName = "CMultiplayerGameModule Update";

constexpr const char* kErrorClassA = "MultiplayerNotificationCategory_ErrorClassA";
constexpr const char* kErrorClassB = "MultiplayerNotificationCategory_ErrorClassB";
constexpr const char* kErrorClassC = "MultiplayerNotificationCategory_ErrorClassC";
constexpr const char* kInformativo = "MultiplayerNotificationCategory_Informativo";
constexpr const char* kConexionError = "MultiplayerNotificationType_ConexionError";
constexpr const char* kConnectError = "MultiplayerNotificationType_ConnectError";
constexpr const char* kTimeOut = "MultiplayerNotificationType_TimeOut";
constexpr const char* kSessionError = "MultiplayerNotificationType_SessionError";
constexpr const char* kInvalidProcess = "MultiplayerNotificationType_InvalidProcess";
constexpr const char* kNoMatchesFound = "MultiplayerNotificationType_NoMatchesFound";
constexpr const char* kDuplicateLogin = "MultiplayerNotificationType_DuplicateLoginError";
constexpr const char* kTypeInformativo = "MultiplayerNotificationType_Informativo";

struct TExitReason {
  const char* mName;
  s32 mCode;
};
constexpr TExitReason kExitReasons[] = {
    {"EXIT_SESSION", 1},
    {"END_GAME_LEAVE_GAME", 3},
    {"END_GAME_MATCH_ENDED", 2},
    {"END_GAME_PLAYER_INACTIVITY", 4},
    {"EXIT_MULTIPLAYER", 9},
    {"EXIT_MULTIPLAYER_RESTART_PROFILE", 8},
    {"MULTIPLAYER_PROCESS_ERROR", 6},
    {"MULTIPLAYER_SESSION_ERROR", 7},
    {"MULTIPLAYER_FATAL_ERROR", 10},
    {"MULTIPLAYER_SUPERFATAL_ERROR", 11},
    {"MULTIPLAYER_INFORMATIVE", 0},
};

constexpr const char* kRunStateNames[] = {
    "Connecting Multiplayer", "Ready",    "CreatingGame", "JoiningGame",      "StartingLoadGame",
    "StartLoadReady",         "Game",     "EndGame",      "Error",            "Logout",
    "CancelGameSession",      "GameRunning", "FoundQuickMatch", "FoundQuickMatchInvitedParty",
};

using TMethod = void (CMultiplayerGameModule::*)();
struct TTrigger {
  const char* mName;
  TMethod mMethod;
};
constexpr TTrigger kTriggers[] = {
    {"MULTIPLAYER_DoCreateGame", &CMultiplayerGameModule::DoCreateGame},
    {"MULTIPLAYER_DoJoinGame", &CMultiplayerGameModule::DoJoinGame},
    {"MULTIPLAYER_DoBeginHostsSearch", &CMultiplayerGameModule::DoBeginHostsSearch},
    {"MULTIPLAYER_DoQuickMatch", &CMultiplayerGameModule::DoQuickMatch},
    {"MULTIPLAYER_DoQuickMatchCancel", &CMultiplayerGameModule::DoQuickMatchCancel},
    {"MULTIPLAYER_DoReadyToLoad", &CMultiplayerGameModule::DoReadyToLoad},
    {"MULTIPLAYER_DoNotReadyToLoad", &CMultiplayerGameModule::DoNotReadyToLoad},
    {"MULTIPLAYER_DoStartLoad", &CMultiplayerGameModule::DoStartLoad},
    {"MULTIPLAYER_DoCheckStateIsReady", &CMultiplayerGameModule::DoCheckStateIsReady},
    {"MULTIPLAYER_DoCreateGameCancel", &CMultiplayerGameModule::DoCreateGameCancel},
    {"MULTIPLAYER_DoJoinGameInvited", &CMultiplayerGameModule::DoJoinGameInvited},
    {"MULTIPLAYER_DoQuickMatchInvitedParty", &CMultiplayerGameModule::DoQuickMatchInvitedParty},
    {"MULTIPLAYER_DoSelectAnyGame", &CMultiplayerGameModule::DoSelectAnyGame},
    {"MULTIPLAYER_DoStopHostsSearch", &CMultiplayerGameModule::DoStopHostsSearch},
    {"MULTIPLAYER_DoGameSessionCancel", &CMultiplayerGameModule::DoGameSessionCancel},
    {"MULTIPLAYER_DoJoinGameCancel", &CMultiplayerGameModule::DoJoinGameCancel},
    {"MULTIPLAYER_DoLogout", &CMultiplayerGameModule::DoLogout},
};
constexpr TTrigger kDeveloperTriggers[] = {
    {"BUTTON_MULTIPLAYER_DEVELOP", &CMultiplayerGameModule::OnInternalBUTTON_MULTIPLAYER_DEVELOP},
    {"BUTTON_MULTIPLAYER_DEVELOP_NEXT", &CMultiplayerGameModule::OnInternalBUTTON_MULTIPLAYER_DEVELOP_NEXT},
    {"BUTTON_MULTIPLAYER_DEVELOP_PREV", &CMultiplayerGameModule::OnInternalBUTTON_MULTIPLAYER_DEVELOP_PREV},
};

CExitFlowModule* FindExitFlow() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByType(dtl::TypeId<CExitFlowModule>::Id());
  if (index >= modules->GetModuleCount() || modules->GetDesc(index).mState == CGameModuleManager::kRemoved)
    return nullptr;
  return static_cast<CExitFlowModule*>(modules->GetModule(index));
}

bool ValidIds(const CPropTable& match) {
  return comTableInfo::GetMatchId(match).IsValid() && comTableInfo::GetServerId(match).IsValid();
}

CPropTable Merged(const CPropTable& base, const CPropTable& over) {
  CPropTable out = base.HasBody() ? base.Clone() : CPropTable();
  if (!out.HasBody()) out.CreateBody();
  if (over.HasBody()) CPropTable::Merge(out, over);
  return out;
}
}  // namespace

// ---- construction ----

CMultiplayerGameModule::CMultiplayerGameModule(CGameStates* states) : mStates(states) {
  mChangeTime = u32(sal::GetTimeMs());
  if (gui::CGameDataManager* data = GetGameDataManager()) data->RegisterProvider(this);
  if (CExitFlowModule* exitFlow = FindExitFlow())
    for (const TExitReason& reason : kExitReasons) exitFlow->AddExitFlow(NS(kName), NS(reason.mName), reason.mCode);
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CMultiplayerGameModule::RunUpdateTask),
               dtl::any_ptr(), NS(kTaskName));
  // Started here, it only listens for connection changes; ports are mapped by those who ask.
  if (qot::CUPNP* upnp = qot::CUPNP::GetInstance()) upnp->Init();
}

CMultiplayerGameModule::~CMultiplayerGameModule() {
  ShowDevelopScreen(false);
  if (gui::CGameDataManager* data = GetGameDataManager()) data->UnregisterProvider(this);
  if (CExitFlowModule* exitFlow = FindExitFlow()) exitFlow->RemoveExitFlowCategory(NS(kName));
  qot::RemoveTask(mTask);
  mTask.Reset();
  if (mTimeOut.IsValid()) qot::RemoveTimeOutTask(mTimeOut);
  mTimeOut = qotNetInt64();
  UnregisterTriggers();
  if (mEventHandlersAdded)
    if (CGameApp* app = CGameApp::GetInstance())
      if (CTelephonyService* telephony = app->GetService<CTelephonyService>()) {
        telephony->RemoveEventHandler(sal::EEvent_EnterBackground,
                                      CTelephonyService::THandler(this, &CMultiplayerGameModule::OnEnterBackgroundEvent));
        telephony->RemoveEventHandler(sal::EEvent_EnterForeground,
                                      CTelephonyService::THandler(this, &CMultiplayerGameModule::OnEnterForegroundEvent));
      }
  const comGameSession::TResultDelegate listener(this, &CMultiplayerGameModule::OnGameSessionResult);
  auto release = [&](dtl::vector<comGameSession>& list) {
    for (const comGameSession& session : list) {
      if (!session.IsValid()) continue;
      session.RemoveResultDelegate(listener);
      session.RemoveCallbackInterface(this);
      mBackEnd.DestroyGameSession(session);
      for (const comMultiplayer& closed : mClosedBackEnds) closed.DestroyGameSession(session);
    }
    list.clear();
  };
  release(mClosedSessions);
  release(mClosingSessions);
  if (mSession.IsValid()) {
    mSession.RemoveResultDelegate(listener);
    mSession.RemoveCallbackInterface(this);
    mSession.RequestClose();
  }
  DropMatchBrowser();
  // Stopped, not only left: a back end someone else still holds would keep the module's callback
  // interface and, with a quick match waiting, the address of its session handle.
  for (const comMultiplayer& b : mClosingBackEnds) b.Stop();
  mBackEnd.Stop();
  mClosedBackEnds.clear();
  mClosingBackEnds.clear();
  // The client is the program's one instance: it goes with the module, not at exit.
  qot::CUPNP::DestroyInstance();
}

// ---- helpers ----

CPropTable CMultiplayerGameModule::Copy(const CPropTable& table) {
  return table.HasBody() ? table.Clone() : CPropTable();
}

void CMultiplayerGameModule::SetJoinConfig(const CPropTable& table) {
  mBackEndOutput = Copy(table);
  if (!mBackEndOutput.HasBody()) mBackEndOutput.CreateBody();
  mJoinInvited = Copy(mBackEndOutput);
}

CGameStates* CMultiplayerGameModule::States() {
  if (!mStates)
    if (CGameApp* app = CGameApp::GetInstance()) mStates = app->GetService<CGameStates>();
  return mStates;
}

void CMultiplayerGameModule::Raise(const char* action) {
  if (CGameStates* states = States()) states->RaiseAction(NS(action));
}

void CMultiplayerGameModule::Touch() { mChangeTime = u32(sal::GetTimeMs()); }

const char* CMultiplayerGameModule::GetRunStateName(s32 state) {
  return state >= 0 && state <= eFoundQuickMatchInvitedParty ? kRunStateNames[state] : "UNDEF";
}

const char* CMultiplayerGameModule::Text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(mText, sizeof(mText), format, args);
  va_end(args);
  return mText;
}

void CMultiplayerGameModule::MergeBaseParams(const CPropTable& table) {
  if (!mBase.HasBody()) mBase.CreateBody();
  if (table.HasBody()) CPropTable::Merge(mBase, table);
}

void CMultiplayerGameModule::MergeLocalPlayerInfo(const CPropTable& table) {
  if (!mLocalPlayer.HasBody()) mLocalPlayer.CreateBody();
  if (table.HasBody()) CPropTable::Merge(mLocalPlayer, table);
}

const dtl::vector<CPropTable>& CMultiplayerGameModule::GetMatches() const {
  return mBrowser.IsValid() ? mBrowser.GetResults() : mOwnMatches;
}

void CMultiplayerGameModule::AddMatchResultDelegate(const TMatchResultDelegate& listener) {
  if (!listener.is_null()) mMatchListeners.push_back(listener);
}

void CMultiplayerGameModule::RemoveMatchResultDelegate(const TMatchResultDelegate& listener) {
  for (u32 i = mMatchListeners.size(); i-- > 0;)
    if (mMatchListeners[i] == listener) mMatchListeners.erase(mMatchListeners.begin() + i);
}

void CMultiplayerGameModule::SendNotification(const char* category, const char* type, const char* code,
                                              const HashStringCS& detail, const HashStringCS& extra) {
  mNotification.mCategory = HashStringCS(category);
  mNotification.mType = HashStringCS(type);
  mNotification.mCode = HashStringCS(code ? code : "");
  mNotification.mExtra = extra;
  mNotification.mDetail = detail;
  Raise("MULTIPLAYER_DoMultiplayerNotification");
}

// ---- the game module ----

void CMultiplayerGameModule::RegisterTriggers() {
  UnregisterTriggers();
  if (!States()) return;
  const auto add = [this](const TTrigger& t) {
    mStates->RegisterTrigger(NS(t.mName), TTriggerCallback(TTriggerCallback::TPlain(this, t.mMethod)));
    mTriggers.push_back(NS(t.mName));
  };
  for (const TTrigger& t : kTriggers) add(t);
  for (const TTrigger& t : kDeveloperTriggers) add(t);
}

void CMultiplayerGameModule::UnregisterTriggers() {
  if (mStates)
    for (const NS& name : mTriggers) mStates->UnregisterTrigger(name);
  mTriggers.clear();
}

void CMultiplayerGameModule::ReadConfiguration(dtl::vector<TMultiplayerInfo>& out) const {
  out.clear();
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return;
  const resLock section = app->GetConfigRoot().DictFind("Multiplayer");
  const resLock list = section.DictFind(mRemote ? "Remoto" : "Local");
  if (list.GetType() != res::TYPE_ARRAY) return;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock element = list.Item(i);
    const resLock type = element.DictFind("type");
    NS name = type.AsId(NS());
    if (name.IsEmpty()) name = NS(type.AsString(""));
    if (name.IsEmpty() || !comMultiplayer::IsAvailable(name)) continue;
    out.push_back({name, element});
  }
}

int CMultiplayerGameModule::Init() {
  mAllPlayersReady = false;
  mUnreachableCount = 0;
  DropMatchBrowser();
  CloseGameSession();
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return 0;
  const resLock section = app->GetConfigRoot().DictFind("Multiplayer");
  mDevelop = section.DictFind("Develop").AsUInt(0) != 0;
  mDevelopPopup = section.DictFind("DevelopPopPup").AsUInt(0) != 0;
  com::CGameSession::SetMessageTrace(mDevelop && section.DictFind("LogMsgsJuego").AsUInt(0) != 0);
  dtl::vector<TMultiplayerInfo> backEnds;
  ReadConfiguration(backEnds);
  if (mBackEndIndex >= 0 && u32(mBackEndIndex) < backEnds.size()) {
    const TMultiplayerInfo& chosen = backEnds[u32(mBackEndIndex)];
    com::CMultiplayerFactory::TCreate args;
    args.mConfig = chosen.mConfig;
    args.mDevelop = mDevelop;
    args.mRemote = mRemote;
    args.mLocalPlayer = mLocalPlayer;
    args.mBase = Copy(mBase);
    args.mOutput = mBackEndOutput;
    args.mOwner = com::CMultiplayer::TListener(this, &CMultiplayerGameModule::OnMultiplayerResult);
    args.mCallbacks = this;
    const bool created = comMultiplayer::Create(mBackEnd, chosen.mType, args);
    mBackEndOutput = CPropTable();
    mBackEndOutput.CreateBody();
    if (created) {
      RegisterTriggers();
      mRunState = eConnecting;
      StartTimeOut(eConnecting);
    } else {
      mRunState = eError;
      Unreachable("en OnEnter comMultiplayer::Create devolvio error");
    }
  } else {
    mRunState = eError;
    Unreachable("tienes que especificar un tipo de multiplayer en el fichero gamaapp.cfg");
  }
  ClearDevelopTable();
  if (mDevelop && mDevelopPopup) ShowDevelopScreen(true);
  if (CTelephonyService* telephony = app->GetService<CTelephonyService>(); telephony && !mEventHandlersAdded) {
    // Added once: the service only adds, and a handler added on every enable would run as often.
    telephony->AddEventHandler(sal::EEvent_EnterBackground,
                               CTelephonyService::THandler(this, &CMultiplayerGameModule::OnEnterBackgroundEvent));
    telephony->AddEventHandler(sal::EEvent_EnterForeground,
                               CTelephonyService::THandler(this, &CMultiplayerGameModule::OnEnterForegroundEvent));
    mEventHandlersAdded = true;
  }
  return 1;
}

void CMultiplayerGameModule::End() {
  ShowDevelopScreen(false);
  CloseAll();
  mMatchListeners.clear();
  UnregisterTriggers();
  for (CPropTable* table : {&mBase, &mCreateGame, &mSelectedMatch, &mJoinInvited, &mPartyQuickMatch, &mBackEndOutput,
                            &mJoin, &mQuickMatch, &mSearch, &mLocalPlayer}) {
    *table = CPropTable();
    table->CreateBody();
  }
}

void CMultiplayerGameModule::Update(u32 ms) {
  (void)ms;
  if (IsHost()) RefreshAllPlayersReady();
  if (mDevelopTrace) UpdateDevelopScreen();
  if (mProgress.empty()) return;
  TProgress& first = mProgress[0];
  if (!first.mShown) {
    mProgressText = first.mText;
    mProgressValue = first.mValue;
    mProgressMax = first.mMax;
    Touch();
    first.mShown = true;
    first.mTimer.Restart();
  } else if (first.mTimer.HasExpired()) {
    mProgress.erase(mProgress.begin());
  }
}

int CMultiplayerGameModule::OnTouch(const qot::input::TInputEvent& event) {
  (void)event;
  return 0;
}
int CMultiplayerGameModule::OnAccelerometer(const qot::input::TInputEvent& event) {
  (void)event;
  return 0;
}
int CMultiplayerGameModule::OnStick(const qot::input::TInputEvent& event) {
  (void)event;
  return 0;
}

int CMultiplayerGameModule::RunUpdateTask(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task, (void)parameter;
  UpdateTask();
  return 0;
}

void CMultiplayerGameModule::UpdateTask() {
  if (!mClosedSessions.empty()) mClosedSessions.clear();
  if (!mClosingSessions.empty()) return;
  if (!mClosedBackEnds.empty()) {
    mClosedBackEnds.clear();
    if (mRunState == eLogout) {
      mRunState = eError;
      StopTimeOut(true);
      Raise("MULTIPLAYER_DoLogout_end");
    }
  }
  if (mRunState == eCancelGameSession) {
    mRunState = eReady;
    StopTimeOut(true);
    Raise("MULTIPLAYER_GameSessionCancel_end");
  }
}

void CMultiplayerGameModule::OnEnterBackgroundEvent() { mBackEnd.OnEnterBackground(); }
void CMultiplayerGameModule::OnEnterForegroundEvent() { mBackEnd.OnEnterForeground(); }

// ---- common steps ----

void CMultiplayerGameModule::CloseGameSession() {
  if (mSession.IsValid()) {
    mSession.RequestClose();
    mClosingSessions.push_back(mSession);
  }
  mSession.Reset();
  mAllPlayersReady = false;
}

void CMultiplayerGameModule::DropMatchBrowser() {
  if (mBrowser.IsValid())
    mBrowser.RemoveResultDelegate(com::IMatchBrowser::TResultDelegate(this, &CMultiplayerGameModule::OnMatchBrowserResult));
  mBrowser.Reset();
}

void CMultiplayerGameModule::CloseAll() {
  CloseGameSession();
  DropMatchBrowser();
  if (mBackEnd.IsValid()) {
    mBackEnd.RequestClose();
    mClosingBackEnds.push_back(mBackEnd);
  }
  mBackEnd.Reset();
}

void CMultiplayerGameModule::ReleaseClosedSession(const comGameSession& session) {
  for (u32 i = mClosingSessions.size(); i-- > 0;) {
    if (mClosingSessions[i] != session) continue;
    const comGameSession entry = mClosingSessions[i];
    entry.RemoveResultDelegate(comGameSession::TResultDelegate(this, &CMultiplayerGameModule::OnGameSessionResult));
    entry.RemoveCallbackInterface(this);
    if (mBackEnd.IsValid() && entry.IsValid()) mBackEnd.DestroyGameSession(entry);
    mClosedSessions.push_back(entry);
    mClosingSessions.erase(mClosingSessions.begin() + i);
  }
}

void CMultiplayerGameModule::RefreshAllPlayersReady() {
  if (!mSession.IsValid()) return;
  const dtl::vector<comPlayerInfo>& players = mSession.GetPlayers();
  bool all = !players.empty();
  for (const comPlayerInfo& p : players) all = all && comPlayerInfo::IsReadyToLoad(p.mProperties);
  mAllPlayersReady = all;
}

// ---- time-outs ----

void CMultiplayerGameModule::ClearProgress() {
  mProgressText = HashStringCS();
  mProgressValue = 0.0f;
  mProgressMax = 0.0f;
  Touch();
  mProgress.clear();
}

void CMultiplayerGameModule::ReplaceTimeOut(const qot::TTimeOutCallback& callback, s32 ms) {
  if (mTimeOut.IsValid()) qot::RemoveTimeOutTask(mTimeOut);
  mTimeOut = qot::AddTimeOutTask(callback, ms);
}

void CMultiplayerGameModule::StartTimeOut(s32 state) {
  using Self = CMultiplayerGameModule;
  s32 kind = -1;
  void (Self::*handler)(qotNetInt64) = nullptr;
  switch (state) {
    case eConnecting: kind = com::CMultiplayer::eTimeout_ConnectServices, handler = &Self::OnTimeOutConnectingServices; break;
    case eCreatingGame: kind = com::CMultiplayer::eTimeout_CreateGame, handler = &Self::OnTimeOutCreateGame; break;
    case eJoiningGame: kind = com::CMultiplayer::eTimeout_JoinGame, handler = &Self::OnTimeOutJoinGame; break;
    case eStartingLoadGame: kind = com::CMultiplayer::eTimeout_LoadGame, handler = &Self::OnTimeOutLoadGame; break;
    case eLogout: kind = com::CMultiplayer::eTimeout_CloseBackEnds, handler = &Self::OnTimeOutLogout; break;
    case eCancelGameSession: kind = com::CMultiplayer::eTimeout_CloseSessions, handler = &Self::OnTimeOutGameSessionCancel; break;
    case eFoundQuickMatch: kind = com::CMultiplayer::eTimeout_QuickMatch, handler = &Self::OnTimeOutQuickMatch; break;
    case eFoundQuickMatchInvitedParty: kind = 7, handler = &Self::OnTimeOutQuickMatchInvitedParty; break;
    default: break;
  }
  if (state == eConnecting || state == eCreatingGame || state == eJoiningGame || state == eFoundQuickMatch ||
      state == eFoundQuickMatchInvitedParty)
    ClearProgress();
  if (!handler || !mBackEnd.IsValid()) {
    ReplaceTimeOut(qot::TTimeOutCallback(this, &Self::OnTimeOutNothing), 0);
    return;
  }
  const s32 ms = mBackEnd.GetTimeout(kind);
  if (ms == -1) return;
  ReplaceTimeOut(qot::TTimeOutCallback(this, handler), ms);
}

void CMultiplayerGameModule::StopTimeOut(bool forced) {
  if (mTimeOut.IsValid() && (forced || (mRunState != eLogout && mRunState != eCancelGameSession))) {
    qot::RemoveTimeOutTask(mTimeOut);
    mTimeOut = qotNetInt64();
  }
  ClearProgress();
}

void CMultiplayerGameModule::OnTimeOutNothing(qotNetInt64 id) {
  if (id == mTimeOut) mTimeOut = qotNetInt64();
}

void CMultiplayerGameModule::OnTimeOutConnectingServices(qotNetInt64 id) {
  (void)id;
  StopTimeOut(false);
  mRunState = eError;
  Unreachable("OnTimeOutConnectingServices");
}
// The create, join, quick-match and load time-outs: a notification, the run state unchanged.
void CMultiplayerGameModule::TimedOut(const char* code, const char* detail) {
  StopTimeOut(false);
  SendNotification(kErrorClassB, kTimeOut, code, HashStringCS(detail), HashStringCS());
}
void CMultiplayerGameModule::OnTimeOutCreateGame(qotNetInt64) { TimedOut("CANT_CREATE_GAME", "OnTimeOutCreateGame"); }
void CMultiplayerGameModule::OnTimeOutJoinGame(qotNetInt64) { TimedOut("CANT_JOIN_GAME", "OnTimeOutJoinGame"); }
void CMultiplayerGameModule::OnTimeOutQuickMatch(qotNetInt64) { TimedOut("CANT_JOIN_GAME", "OnTimeOutQuickMatch"); }
void CMultiplayerGameModule::OnTimeOutQuickMatchInvitedParty(qotNetInt64) {
  TimedOut("CANT_JOIN_GAME", "OnTimeOutQuickMatchInvitedParty");
}
void CMultiplayerGameModule::OnTimeOutLoadGame(qotNetInt64) { TimedOut("CANT_LOAD_GAME", "OnTimeOutLoadGame"); }
void CMultiplayerGameModule::OnTimeOutGameSessionCancel(qotNetInt64 id) {
  (void)id;
  StopTimeOut(true);
  if (!mClosingSessions.empty()) {
    while (!mClosingSessions.empty()) ReleaseClosedSession(comGameSession(mClosingSessions.back()));
    return;
  }
  mRunState = eReady;
  Raise("MULTIPLAYER_GameSessionCancel_end");
}
void CMultiplayerGameModule::OnTimeOutLogout(qotNetInt64 id) {
  (void)id;
  StopTimeOut(true);
  if (mClosingBackEnds.empty()) {
    mRunState = eError;
    Raise("MULTIPLAYER_DoLogout_end");
    return;
  }
  for (const comMultiplayer& b : mClosingBackEnds) mClosedBackEnds.push_back(b);
  mClosingBackEnds.clear();
}

// ---- requests ----

void CMultiplayerGameModule::Unreachable(const char* detail) {
  SendNotification(kErrorClassA, kConexionError, "SERVER_UNREACHABLE", HashStringCS(detail), HashStringCS());
}

bool CMultiplayerGameModule::Require(const char* attribute, const char* detail) {
  if (mBackEnd.HasAttribute(NS(attribute))) return true;
  SendNotification(kErrorClassC, kInvalidProcess, "INVALID PROCESS", HashStringCS(detail), HashStringCS());
  return false;
}

void CMultiplayerGameModule::DoCreateGame() {
  CPropTable player = Copy(mLocalPlayer);
  if (!player.HasBody()) player.CreateBody();
  const qotNetInt64 matchId = comTableInfo::GetMatchId(mCreateGame);
  if (matchId.IsValid()) comTableInfo::SetMatchId(player, matchId);
  const CPropTable match = Merged(mBase, mCreateGame);
  // A session still held is closed first: replacing the handle would leave it open, with its
  // listener and its port, and nobody to close it.
  CloseGameSession();
  const comGameSession::TResultDelegate listener(this, &CMultiplayerGameModule::OnGameSessionResult);
  const bool created = mRemote ? mBackEnd.CreateHostSessionRemote(mSession, match, player, listener, this)
                               : mBackEnd.CreateHostSession(mSession, match, player, listener, this);
  if (!created) {
    SendNotification(kErrorClassB, kConnectError, "CANT_CREATE_GAME", HashStringCS(), HashStringCS());
    return;
  }
  mRunState = eCreatingGame;
  StartTimeOut(eCreatingGame);
  Raise("MULTIPLAYER_CreateGame_begin");
}

void CMultiplayerGameModule::JoinGame(const CPropTable& join) {
  CPropTable player = Copy(mLocalPlayer);
  if (!player.HasBody()) player.CreateBody();
  comTableInfo::SetMatchId(player, comTableInfo::GetMatchId(join));
  comTableInfo::SetServerId(player, comTableInfo::GetServerId(join));
  const comGameSession::TResultDelegate listener(this, &CMultiplayerGameModule::OnGameSessionResult);
  const bool created = mRemote ? mBackEnd.CreateClientSessionById(mSession, join, player, listener, this)
                               : mBackEnd.CreateClientSession(mSession, join, player, listener, this);
  if (!created) {
    SendNotification(kErrorClassB, kSessionError, "SESSION_ERROR", HashStringCS(), HashStringCS());
    mRunState = eError;
    return;
  }
  mRunState = eJoiningGame;
  StartTimeOut(eJoiningGame);
  Raise("MULTIPLAYER_JoinGame_begin");
}

void CMultiplayerGameModule::DoJoinGame() {
  if (!Require("MULTIPLAYER_DoJoinGame", "este multiplayer no tiene el atributo DoJoinGame")) return;
  if (mRunState != eReady) {
    Unreachable("OnDoJoinGame  no esta en estado ready");
    return;
  }
  CloseGameSession();
  if (!ValidIds(mSelectedMatch)) {
    SendNotification(kErrorClassC, kInvalidProcess, "NOT_VALID_GAME_TO_JOIN",
                     HashStringCS("en OnDoJoinGame  MatchId or ServerId = -1"), HashStringCS());
    return;
  }
  const qotNetInt64 matchId = comTableInfo::GetMatchId(mSelectedMatch);
  const qotNetInt64 serverId = comTableInfo::GetServerId(mSelectedMatch);
  const CPropTable* found = nullptr;
  for (const CPropTable& m : GetMatches())
    if (comTableInfo::GetMatchId(m) == matchId && comTableInfo::GetServerId(m) == serverId) {
      found = &m;
      break;
    }
  if (!found) {
    SendNotification(kErrorClassC, kInvalidProcess, "NOT_VALID_GAME_TO_JOIN",
                     HashStringCS("en OnDoJoinGame  lMatchSelected not found"), HashStringCS());
    return;
  }
  CPropTable join = Merged(mBase, mSelectedMatch);
  CPropTable::Merge(join, *found);
  JoinGame(join);
}

void CMultiplayerGameModule::DoJoinGameInvited() {
  if (!Require("MULTIPLAYER_DoJoinGameInvited", "este multiplayer no tiene el atributo DoJoinGameInvited")) return;
  CloseGameSession();
  if (mRunState != eReady) {
    Unreachable("en OnDoJoinGameInvited no esta en estado ready");
    return;
  }
  CPropTable join = Merged(mBase, mJoin);
  if (mJoinInvited.HasBody()) CPropTable::Merge(join, mJoinInvited);
  JoinGame(join);
}

void CMultiplayerGameModule::DoQuickMatch() {
  if (!mBackEnd.HasAttribute(NS("MULTIPLAYER_DoQuickMatch"))) return;
  if (mRunState != eReady) {
    Unreachable("en OnDoQuickMatch no esta en estado ready");
    return;
  }
  CloseGameSession();
  CPropTable table = Merged(mBase, mQuickMatch);
  comTableInfo::SetIsQuickMatch(table, true);
  const CPropTable player = mLocalPlayer.HasBody() ? mLocalPlayer : CPropTable();
  if (!mBackEnd.QuickMatch(mSession, table, player,
                           comGameSession::TResultDelegate(this, &CMultiplayerGameModule::OnGameSessionResult), this)) {
    SendNotification(kErrorClassB, kSessionError, "SESSION_ERROR",
                     HashStringCS("en OnDoQuickMatch MatchMaking.QuickMatch devolvio error"), HashStringCS());
    return;
  }
  mRunState = eFoundQuickMatch;
  StartTimeOut(eFoundQuickMatch);
  Raise("MULTIPLAYER_QuickMatch_begin");
}

void CMultiplayerGameModule::DoQuickMatchInvitedParty() {
  if (!mBackEnd.HasAttribute(NS("MULTIPLAYER_DoQuickMatch"))) return;
  if (mRunState != eReady) {
    Unreachable("en OnDoQuickMatch no esta en estado ready");
    return;
  }
  CloseGameSession();
  CPropTable table = Merged(mBase, mJoin);
  if (mPartyQuickMatch.HasBody()) CPropTable::Merge(table, mPartyQuickMatch);
  if (!mBackEnd.QuickMatchInvitedParty(mSession, table, mLocalPlayer,
                                       comGameSession::TResultDelegate(this, &CMultiplayerGameModule::OnGameSessionResult),
                                       this)) {
    SendNotification(kErrorClassB, kSessionError, "SESSION_ERROR",
                     HashStringCS("en OnDoQuickMatch MatchMaking.QuickMatch devolvio error"), HashStringCS());
    return;
  }
  mRunState = eFoundQuickMatchInvitedParty;
  StartTimeOut(eFoundQuickMatchInvitedParty);
  Raise("MULTIPLAYER_QuickMatchInvitedParty_begin");
}

void CMultiplayerGameModule::DoSelectAnyGame() {
  if (!Require("MULTIPLAYER_DoSelectAnyGame", "este multiplayer no tiene el atributo DoSelectAnyGame")) return;
  const dtl::vector<CPropTable>& matches = GetMatches();
  if (!matches.empty() && ValidIds(matches[0])) {
    mSelectedMatch = Copy(matches[0]);
    Raise("MULTIPLAYER_SelectAnyGame_end");
    return;
  }
  Raise("SelectAnyGame_error");
}

void CMultiplayerGameModule::CreateMatchBrowser() {
  DropMatchBrowser();
  const CPropTable search = Merged(mBase, mSearch);
  if (mBackEnd.IsValid())
    mBackEnd.CreateMatchBrowser(mBrowser, search,
                                com::IMatchBrowser::TResultDelegate(this, &CMultiplayerGameModule::OnMatchBrowserResult));
}

void CMultiplayerGameModule::DoBeginHostsSearch() {
  CreateMatchBrowser();
  if (!mBrowser.IsValid()) {
    Unreachable("en OnDoBeginHostsSearch mMatchBrowser no isOK");
    return;
  }
  if (mBrowser.BeginSearch(true)) {
    Raise("MULTIPLAYER_BeginHostsSearch_end");
    return;
  }
  Unreachable("en OnDoBeginHostsSearch MatchBrowser.BeginSearch devolvio error");
}

void CMultiplayerGameModule::DoStopHostsSearch() {
  if (!mBrowser.IsValid()) {
    Unreachable("en OnDoStopHostsSearch mMatchBrowser no isOK");
    return;
  }
  mBrowser.StopSearch();
  Raise("MULTIPLAYER_StopHostsSearch_end");
}

void CMultiplayerGameModule::DoReadyToLoad() {
  if (mSession.IsValid() && !mSession.IsHost()) {
    mSession.SetReadyToLoad(true);
    return;
  }
  SendNotification(kErrorClassB, kSessionError, "SESSION_ERROR",
                   HashStringCS("en OnDoReadyToLoad mGameSession not IsOk o eres el servidor"), HashStringCS());
}

void CMultiplayerGameModule::DoNotReadyToLoad() {
  if (mSession.IsValid() && !mSession.IsHost()) {
    mSession.SetReadyToLoad(false);
    return;
  }
  SendNotification(kErrorClassB, kSessionError, "SESSION_ERROR",
                   HashStringCS("en OnDoNotReadyToLoad mGameSession not IsOk o eres el servidor"), HashStringCS());
}

void CMultiplayerGameModule::DoStartLoad() {
  DropMatchBrowser();
  if (!mSession.IsValid()) {
    SendNotification(kErrorClassB, kSessionError, "SESSION_ERROR", HashStringCS("en OnDoStartLoad GameSession not IsOk"),
                     HashStringCS());
    return;
  }
  if (!mSession.IsHost()) {
    SendNotification(kErrorClassC, kInvalidProcess, "ONLY_SERVER_CAN_START_GAME",
                     HashStringCS("en OnDoStartLoad Solo el servidor puede hacer DoStartLoad"), HashStringCS());
    return;
  }
  RefreshAllPlayersReady();
  mRunState = eStartingLoadGame;
  StartTimeOut(eStartingLoadGame);
  mSession.StartLoad();
}

void CMultiplayerGameModule::DoCheckStateIsReady() {
  DropMatchBrowser();
  mRunState = eReady;
}

void CMultiplayerGameModule::CancelRequest(const char* action) {
  StopTimeOut(false);
  CloseGameSession();
  mRunState = eReady;
  Raise(action);
}

void CMultiplayerGameModule::DoCreateGameCancel() { CancelRequest("MULTIPLAYER_CreateGameCancel_end"); }
void CMultiplayerGameModule::DoJoinGameCancel() { CancelRequest("MULTIPLAYER_JoinGameCancel_end"); }
void CMultiplayerGameModule::DoQuickMatchCancel() {
  if (mBackEnd.IsValid()) mBackEnd.QuickMatchCancel();
  CancelRequest("MULTIPLAYER_QuickMatchCancel_end");
}

void CMultiplayerGameModule::DoGameSessionCancel() {
  if (mRunState == eCancelGameSession) return;
  const bool held = mSession.IsValid();
  CloseGameSession();
  mRunState = eCancelGameSession;
  if (held) {
    StartTimeOut(eCancelGameSession);
  } else if (mBackEnd.IsValid()) {
    ReplaceTimeOut(qot::TTimeOutCallback(this, &CMultiplayerGameModule::OnTimeOutGameSessionCancel), 1000);
  } else {
    ReplaceTimeOut(qot::TTimeOutCallback(this, &CMultiplayerGameModule::OnTimeOutNothing), 0);
  }
}

void CMultiplayerGameModule::DoLogout() {
  if (mRunState == eLogout) return;
  if (!mBackEnd.IsValid()) {
    // Nothing to close and nothing will report closing: the logout is over at once (it used to
    // stay in Logout for good, refusing every later logout).
    ReplaceTimeOut(qot::TTimeOutCallback(this, &CMultiplayerGameModule::OnTimeOutNothing), 0);
    CloseAll();
    StopTimeOut(true);
    mRunState = eError;
    Raise("MULTIPLAYER_DoLogout_end");
    return;
  }
  mRunState = eLogout;
  StartTimeOut(eLogout);
  CloseAll();
}

// ---- results ----

void CMultiplayerGameModule::OnMultiplayerResult(comMultiplayer& backEnd, comMultiplayer::EResult result,
                                                 const HashStringCS& code, const HashStringCS& detail,
                                                 const HashStringCS& extra) {
  switch (result) {
    case com::CMultiplayer::eResult_Ready:
      if (mBackEnd.IsValid()) mBackEnd.SetDevelopMode(mDevelop && mDevelopShown);
      StopTimeOut(false);
      mRunState = eReady;
      if (!code.IsEmpty()) SendNotification(kInformativo, kTypeInformativo, code.c_str(), detail, extra);
      Raise("MULTIPLAYER_Ready");
      return;
    case com::CMultiplayer::eResult_ConnectionError:
      StopTimeOut(false);
      ErrorState();
      SendNotification(kErrorClassA, kConexionError, code.c_str(), detail, extra);
      return;
    case com::CMultiplayer::eResult_NoMatches:
      mRunState = eReady;
      SendNotification(kErrorClassC, kNoMatchesFound, code.c_str(), detail, extra);
      return;
    case com::CMultiplayer::eResult_DuplicateLogin:
      ErrorState();
      SendNotification(kErrorClassA, kDuplicateLogin, code.c_str(), detail, extra);
      return;
    case com::CMultiplayer::eResult_Informative:
      SendNotification(kInformativo, kTypeInformativo, code.c_str(), detail, extra);
      return;
    case com::CMultiplayer::eResult_Closed:
      for (u32 i = mClosingBackEnds.size(); i-- > 0;)
        if (mClosingBackEnds[i] == backEnd) {
          mClosedBackEnds.push_back(mClosingBackEnds[i]);
          mClosingBackEnds.erase(mClosingBackEnds.begin() + i);
        }
      return;
    case com::CMultiplayer::eResult_PartyQuickMatchInvitation:
      Raise("MULTIPLAYER_Notify_Quick_Match_Invited_Party");
      return;
    default:
      return;
  }
}

void CMultiplayerGameModule::OnGameSessionResult(comGameSession& session, comPlayerInfo* player,
                                                 comGameSession::EResult result, const HashStringCS& text) {
  (void)player;
  if (result == comGameSession::eResult_Closed) {
    ReleaseClosedSession(session);
    return;
  }
  if (!mSession.IsValid() || session != mSession) return;
  const HashStringCS none;
  switch (result) {
    case comGameSession::eResult_SessionReady: {
      mUnreachableCount = 0;
      if (mSession.IsHost()) mSession.Advertise();
      const char* action = mRunState == eCreatingGame                  ? "MULTIPLAYER_CreateGame_end"
                           : mRunState == eJoiningGame                 ? "MULTIPLAYER_JoinGame_end"
                           : mRunState == eFoundQuickMatch             ? "MULTIPLAYER_QuickMatch_end"
                           : mRunState == eFoundQuickMatchInvitedParty ? "MULTIPLAYER_QuickMatchInvitedParty_end"
                                                                       : nullptr;
      if (!action) return;
      StopTimeOut(false);
      mRunState = eGameRunning;
      Raise(action);
      return;
    }
    case comGameSession::eResult_PlayerAdded:
      if (!mSession.IsHost()) return;
      RefreshAllPlayersReady();
      Raise("MULTIPLAYER_NewPlayerAdded_end");
      return;
    case comGameSession::eResult_ConnectionError: {
      StopTimeOut(false);
      ErrorState();
      // The match could not go on under a new host: told as that, with the session's reason.
      const char* migration = com::CGameSession::kMigrationFailedText;
      const bool migrationFailed = std::strncmp(text.c_str(), migration, std::strlen(migration)) == 0;
      if (migrationFailed) SendNotification(kErrorClassB, kSessionError, "HOST_MIGRATION_FAILED", text, none);
      else SendNotification(kErrorClassB, kConnectError, "CONNECTION_CLOSED_OR_LOST", text, none);
      return;
    }
    case comGameSession::eResult_PeersUnreachable:
      ++mUnreachableCount;
      StopTimeOut(false);
      ErrorState();
      if (mUnreachableCount < 3)
        SendNotification(kErrorClassB, kConnectError, "CONNECTION_OTHER_PLAYERS_UNREACHABLE", text, none);
      else
        SendNotification(kErrorClassA, kConexionError, "SERVER_UNREACHABLE",
                         HashStringCS("Imposible conectarse con el resto de jugadores"), none);
      return;
    case comGameSession::eResult_JoinRefusedFull:
    case comGameSession::eResult_JoinRefusedClosed:
    case comGameSession::eResult_KickedByHost:
    case comGameSession::eResult_KickedByPing:
    case comGameSession::eResult_JoinRefusedDuplicate: {
      StopTimeOut(false);
      mRunState = eReady;
      const char* code = result == comGameSession::eResult_JoinRefusedFull     ? "SERVER_FULL"
                         : result == comGameSession::eResult_JoinRefusedClosed ? "SERVER_NO_ACCEPTS_CONNECTIONS"
                         : result == comGameSession::eResult_KickedByHost      ? "KICKED_BY_HOST"
                         : result == comGameSession::eResult_KickedByPing      ? "KICKED_BY_PING"
                                                                               : "NO_MATCHED_ACCEPTED_DUPLICATED_USER";
      SendNotification(kErrorClassB, kConnectError, code, none, none);
      return;
    }
    case comGameSession::eResult_LoadStarted:
      StopTimeOut(false);
      mRunState = eStartLoadReady;
      Raise("MULTIPLAYER_StartLoad_ready");
      return;
    case comGameSession::eResult_StartLoadReceived:
      if (mSession.IsHost()) return;
      mRunState = eStartLoadReady;
      Raise("MULTIPLAYER_StartLoad_ready");
      return;
    case comGameSession::eResult_ReadyChanged:
      RefreshAllPlayersReady();
      return;
    case comGameSession::eResult_GameEnded:
      mRunState = eEndGame;
      Raise("MULTIPLAYER_EndGame_finished");
      return;
    case comGameSession::eResult_BackToLobby:
      mRunState = eGameRunning;
      Raise("MULTIPLAYER_EndGame_finished_GoBackLobby");
      return;
    case comGameSession::eResult_LoadCancelled:
      mRunState = eEndGame;
      Raise("MULTIPLAYER_EndGame_finished_CancelLoad");
      return;
    case comGameSession::eResult_MigrationFinished:
      Raise("MULTIPLAYER_MigrationFinished");
      Touch();
      return;
    case comGameSession::eResult_NoMatchesFound:
      StopTimeOut(false);
      mRunState = eReady;
      SendNotification(kErrorClassC, kNoMatchesFound, "NO_MATCHES_FOUND", text, none);
      return;
    case comGameSession::eResult_PartyLeaderRequired:
      StopTimeOut(false);
      mRunState = eReady;
      SendNotification(kErrorClassC, kNoMatchesFound, "PARTY_QUICKMATCH_YOU_MUST_BE_THE_LEADER_Desc", text,
                       HashStringCS("PARTY_QUICKMATCH_YOU_MUST_BE_THE_LEADER_Tittle"));
      return;
    case comGameSession::eResult_InvitedMatchNotJoinable:
      StopTimeOut(false);
      mRunState = eReady;
      SendNotification(kErrorClassC, kNoMatchesFound, "QUICKMATCH_CANNOT_JOIN_INVITED_MATCH_Desc", text,
                       HashStringCS("QUICKMATCH_CANNOT_JOIN_INVITED_MATCH_Tittle"));
      return;
    default:
      return;
  }
}

void CMultiplayerGameModule::OnMatchBrowserResult(comMatchBrowser& browser, com::IMatchBrowser::EResult result,
                                                  const CPropTable& match) {
  (void)browser;
  if (result == com::IMatchBrowser::eResult_ConnectionError) {
    Unreachable("en MatchBrowserResults se recibio eResponseMatchBrowser_ConnectionError");
    return;
  }
  if (result > com::IMatchBrowser::eResult_MatchUpdated) return;
  // Each listener registered at the start of the pass and still registered at its turn.
  const dtl::vector<TMatchResultDelegate> pass = mMatchListeners;
  for (const TMatchResultDelegate& listener : pass) {
    bool registered = false;
    for (const TMatchResultDelegate& l : mMatchListeners) registered = registered || l == listener;
    if (registered) listener(MultiplayerGameModule::EMatchResult(result), &match);
  }
}

void CMultiplayerGameModule::OnProgress(const char* text, float value, float maximum) {
  TProgress progress;
  progress.mText = HashStringCS(text ? text : "");
  progress.mValue = value;
  progress.mMax = maximum;
  progress.mTimer.Start(s32(kProgressShowMs), 1);
  progress.mShown = false;
  mProgress.push_back(progress);
}

// ---- the data provider ----

bool CMultiplayerGameModule::GetBool(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (bool developer = false; GetDevelopBool(key, developer)) return developer;
  if (key == NS("Is_Remote")) return mRemote;
  if (key == NS("IsServer")) return IsHost();
  if (key == NS("IsReadyToLoad")) {
    if (!mSession.IsValid()) return false;
    const CPropTable& match = mSession.GetMatchInfo();
    const u16 minimum = u16(comTableInfo::GetMinFactions(match) * comTableInfo::GetMinPlayersForFaction(match));
    return mSession.GetPlayers().size() >= minimum && mAllPlayersReady;
  }
  return false;
}

float CMultiplayerGameModule::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (float developer = 0.0f; GetDevelopFloat(query, developer)) return developer;
  if (key == NS("Is_Remote") || key == NS("IsServer") || key == NS("IsReadyToLoad")) return GetBool(query) ? 1.0f : 0.0f;
  if (key == NS("connected_players"))
    return mSession.IsValid() ? float(comTableInfo::GetPlayersCount(mSession.GetMatchInfo())) : 0.0f;
  if (key == NS("max_players")) {
    if (!mSession.IsValid()) return 0.0f;
    const CPropTable& match = mSession.GetMatchInfo();
    return float(u32(comTableInfo::GetMaxFactions(match)) * u32(comTableInfo::GetMaxPlayersForFaction(match)));
  }
  if (key == NS("Progress_Value")) return mProgressValue;
  if (key == NS("Progress_MaxValue")) return mProgressMax;
  return 0.0f;
}

const char* CMultiplayerGameModule::GetString(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (const char* developer = GetDevelopString(query)) return developer;
  mText[0] = 0;
  const bool held = mSession.IsValid();
  const CPropTable& match = mSession.GetMatchInfo();
  if (key == NS("Game_Name")) return Text("%s", comTableInfo::GetGameName(mBase).c_str());
  if (key == NS("Game_Mode")) return held ? Text("%s", comTableInfo::GetGameMode(match).c_str()) : "";
  if (key == NS("Match_Name")) return held ? Text("%s", comTableInfo::GetMatchName(match).c_str()) : "";
  if (key == NS("Match_Counter")) {
    if (!held) return "";
    u32 counter = 0;
    match.GetValue(NS("ContadorPartida"), counter);
    return Text("%u", counter);
  }
  if (key == NS("connected_players")) return held ? Text("%d", s32(comTableInfo::GetPlayersCount(match))) : "";
  if (key == NS("max_players"))
    return held ? Text("%d", s32(comTableInfo::GetMaxFactions(match)) * s32(comTableInfo::GetMaxPlayersForFaction(match)))
                : "";
  if (key == NS("text_m_buttom")) {
    if (!held) return "-";
    return mSession.GetHostId() == mSession.GetLocalPlayerId() ? "S" : "C";
  }
  if (key == NS("State")) return Text("STATE: %s", GetRunStateName(mRunState));
  if (key == NS("Progress_Text")) return Text("%s", mProgressText.c_str());
  if (key == NS("Progress_Porcentaje")) {
    if (!(mProgressMax > 0.0f)) return "";
    const double percent = double(mProgressValue) * 100.0 / double(mProgressMax);
    // Values from the back end are not trusted to stay in range of an int.
    if (!(percent > -2147483648.0 && percent < 2147483647.0)) return "";
    return Text("%d %%", s32(percent));
  }
  return "";
}

void CMultiplayerGameModule::SetFloat(const gui::CGameDataQuery& query, float value) {
  if (SetDevelopFloat(query.mKey, value)) return;
  if (query.mKey != NS("Selected_Match")) return;
  if (!(value > -2147483648.0f && value < 2147483647.0f)) return;
  mSelectedRow = s32(value) - 1;
}

}  // namespace qoz::gut
