#pragma once
// qoz::gut::CMultiplayerGameModule ("Multiplayer"): the game module through which the game plays
// online and on the local network. It owns one multiplayer back end, at most one game session and
// at most one match browser. The state graph asks for work with "MULTIPLAYER_Do..." triggers; the
// module turns each into a request to the back end or the session, guards it with a time-out the
// back end chooses, and answers with "MULTIPLAYER_..._begin" / "_end" actions. Failures are stored
// as a notification (five texts) announced with "MULTIPLAYER_DoMultiplayerNotification". The
// module is also the GUI data provider "Multiplayer".
#include "Multiplayer/comMultiplayer.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "gui/guiAPI.h"
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/tasks/CTask.h"

namespace qoz {
class CGameStates;
}

namespace qoz::gut {

namespace MultiplayerGameModule {
enum EMatchResult : s32 { eMatchAdded = 0, eMatchRemoved = 1, eMatchUpdated = 2 };
}

// The last notification: category, type, code, extra, detail.
struct TMultiplayerNotification {
  qot::HashStringCS mCategory;
  qot::HashStringCS mType;
  qot::HashStringCS mCode;
  qot::HashStringCS mExtra;
  qot::HashStringCS mDetail;
};

// One configured back end.
struct TMultiplayerInfo {
  qot::HashStringNS mType;
  resLock mConfig;
};

class CMultiplayerGameModule : public IGameModule,
                               public gui::IGameDataProvider,
                               public comGameSessionCallBackInterface,
                               public comMultiplayerCallBackInterface {
 public:
  static constexpr const char* kName = "Multiplayer";
  static constexpr u32 kProgressShowMs = 1000;
  static constexpr u32 kTextBuffer = 4096;

  enum ERunState : s32 {
    eConnecting = 0,
    eReady = 1,
    eCreatingGame = 2,
    eJoiningGame = 3,
    eStartingLoadGame = 4,
    eStartLoadReady = 5,
    eGame = 6,
    eEndGame = 7,
    eError = 8,
    eLogout = 9,
    eCancelGameSession = 10,
    eGameRunning = 11,
    eFoundQuickMatch = 12,
    eFoundQuickMatchInvitedParty = 13,
  };
  using TMatchResultDelegate = dtl::delegate<void(MultiplayerGameModule::EMatchResult, const CPropTable*)>;

  struct TProgress {
    qot::HashStringCS mText;
    float mValue = 0.0f;
    float mMax = 0.0f;
    qot::TTimeOut mTimer;
    bool mShown = false;
  };

  explicit CMultiplayerGameModule(CGameStates* states = nullptr);
  ~CMultiplayerGameModule() override;

  // ---- the game module ----
  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  // Key 35 opens and closes the developer screen (with "Develop" and "DevelopPopPup"); other keys go
  // to the back end, then to the UPnP client.
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouch(const qot::input::TInputEvent& event) override;
  int OnAccelerometer(const qot::input::TInputEvent& event) override;
  int OnStick(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CMultiplayerGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // ---- the script layer's operations ----
  void SetGameStates(CGameStates* states) { mStates = states; }
  void SetRemote(bool remote) { mRemote = remote; }
  void SetBackEndIndex(s32 index) { mBackEndIndex = index; }
  void MergeBaseParams(const CPropTable& table);
  void MergeLocalPlayerInfo(const CPropTable& table);
  void SetCreateGameParams(const CPropTable& table) { mCreateGame = Copy(table); }
  void SetJoinParams(const CPropTable& table) { mJoin = Copy(table); }
  void SetJoinInvitedParams(const CPropTable& table) { mJoinInvited = Copy(table); }
  void SetQuickMatchParams(const CPropTable& table) { mQuickMatch = Copy(table); }
  void SetQuickMatchInvitedPartyParams(const CPropTable& table) { mPartyQuickMatch = Copy(table); }
  void SetSearchParams(const CPropTable& table) { mSearch = Copy(table); }
  void SetSelectedMatch(const CPropTable& table) { mSelectedMatch = Copy(table); }
  // What an accepted invitation joins: the room server and party the next back end logs in to (its
  // server endpoint and "PartyId"), and the session "MULTIPLAYER_DoJoinGameInvited" joins.
  void SetJoinConfig(const CPropTable& table);
  const CPropTable& GetJoinConfig() const { return mBackEndOutput; }
  const dtl::vector<CPropTable>& GetMatches() const;
  void AddMatchResultDelegate(const TMatchResultDelegate& listener);
  void RemoveMatchResultDelegate(const TMatchResultDelegate& listener);
  const comMultiplayer& GetMultiplayer() const { return mBackEnd; }
  const comGameSession& GetGameSession() const { return mSession; }
  const comMatchBrowser& GetMatchBrowser() const { return mBrowser; }
  const TMultiplayerNotification& GetNotification() const { return mNotification; }

  s32 GetRunState() const { return mRunState; }
  // "UNDEF" outside 0..13.
  static const char* GetRunStateName(s32 state);
  bool HasTimeOut() const { return mTimeOut.IsValid(); }
  bool AreAllPlayersReady() const { return mAllPlayersReady; }
  const CPropTable& GetSelectedMatch() const { return mSelectedMatch; }
  const CPropTable& GetLocalPlayerInfo() const { return mLocalPlayer; }
  const CPropTable& GetBaseParams() const { return mBase; }
  u32 GetClosingSessionCount() const { return mClosingSessions.size(); }
  u32 GetClosingBackEndCount() const { return mClosingBackEnds.size(); }
  u32 GetRegisteredTriggerCount() const { return mTriggers.size(); }
  const qot::HashStringCS& GetProgressText() const { return mProgressText; }
  float GetProgressValue() const { return mProgressValue; }
  float GetProgressMax() const { return mProgressMax; }
  u32 GetProgressQueueSize() const { return mProgress.size(); }
  s32 GetSelectedMatchRow() const { return mSelectedRow; }

  // ---- the requests (the triggers' bodies) ----
  void DoCreateGame();
  void DoJoinGame();
  void DoBeginHostsSearch();
  void DoQuickMatch();
  void DoQuickMatchCancel();
  void DoReadyToLoad();
  void DoNotReadyToLoad();
  void DoStartLoad();
  void DoCheckStateIsReady();
  void DoCreateGameCancel();
  void DoJoinGameInvited();
  void DoQuickMatchInvitedParty();
  void DoSelectAnyGame();
  void DoStopHostsSearch();
  void DoGameSessionCancel();
  void DoJoinGameCancel();
  void DoLogout();

  // ---- what the layers below report ----
  void OnMultiplayerResult(comMultiplayer& backEnd, comMultiplayer::EResult result, const HashStringCS& code,
                           const HashStringCS& detail, const HashStringCS& extra);
  void OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const HashStringCS& text);
  void OnMatchBrowserResult(comMatchBrowser& browser, com::IMatchBrowser::EResult result, const CPropTable& match);
  void OnProgress(const char* text, float value, float maximum);
  void OnSessionCallback(const char* text, s32 a, s32 b) override { OnProgress(text, float(a), float(b)); }
  void OnMultiplayerCallback(const char* text, s32 a, s32 b) override { OnProgress(text, float(a), float(b)); }
  void OnEnterBackgroundEvent();
  void OnEnterForegroundEvent();

  // Stores the five texts and raises "MULTIPLAYER_DoMultiplayerNotification".
  void SendNotification(const char* category, const char* type, const char* code, const HashStringCS& detail,
                        const HashStringCS& extra);

  // ---- the developer screen (CMultiplayerDevelopScreen.cpp) ----
  // A table of the connection statistics of the back end and every player, the run state, the match
  // table and the players' tables, page by page, in the layout "MultiplayerModule_Trazas"; rebuilt
  // every frame while the trace is on. Its cells are the provider's "cell" keys.
  static constexpr u32 kDevelopRows = 20, kDevelopColumns = 15, kDevelopCellBytes = 64;
  static constexpr s32 kDevelopPages = 8;
  static constexpr s32 kDevelopKey = 35;
  static constexpr const char* kDevelopLayoutName = "MultiplayerModule_Trazas";
  static constexpr const char* kDevelopLayoutFile = "data/gui/multiplayerTest/Develop.ui.bin";
  static constexpr const char* kDevelopTableControl = "Develop_TrazaLines";
  void ShowDevelopScreen(bool show);
  void UpdateDevelopScreen();
  void OnInternalBUTTON_MULTIPLAYER_DEVELOP();
  void OnInternalBUTTON_MULTIPLAYER_DEVELOP_NEXT();
  void OnInternalBUTTON_MULTIPLAYER_DEVELOP_PREV();
  bool IsDevelopScreenShown() const { return mDevelopShown; }
  bool IsDevelopTraceActive() const { return mDevelopTrace; }
  s32 GetDevelopPage() const { return mDevelopPage; }
  s32 GetDevelopRowCount() const { return mDevelopRowCount; }
  s32 GetDevelopColumnCount() const { return mDevelopColumnCount; }
  // "" past the table.
  const char* GetDevelopCell(u32 row, u32 column) const;
  const guiLayout& GetDevelopLayout() const { return mDevelopLayout; }
  // "Ping" ... "Players Params" for pages 0 to 7, "UNDEF" for any other.
  static const char* GetDevelopPageName(s32 page);
  // "Diconnected", "High", "Medium", "Low" for 0 to 3, "Unknow" for any other.
  static const char* GetQualityName(s32 quality);

  // ---- the data provider "Multiplayer" ----
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  void SetFloat(const gui::CGameDataQuery& query, float value) override;
  u32 GetChangeStamp() override { return mChangeTime; }

  // Runs every frame from construction to destruction, also while the module is disabled.
  void UpdateTask();

 private:
  static CPropTable Copy(const CPropTable& table);
  // The one given, else the application's.
  CGameStates* States();
  void Raise(const char* action);
  void SetRunState(s32 state) { mRunState = state; }
  void Touch();
  void StartTimeOut(s32 state);
  void StopTimeOut(bool forced);
  void ReplaceTimeOut(const qot::TTimeOutCallback& callback, s32 ms);
  void ClearProgress();
  void CloseGameSession();
  void CloseAll();
  void DropMatchBrowser();
  void ReleaseClosedSession(const comGameSession& session);
  void RefreshAllPlayersReady();
  void CreateMatchBrowser();
  void JoinGame(const CPropTable& join);
  bool IsHost() const { return mSession.IsValid() && mSession.IsHost(); }
  void ClearDevelopTable();
  void SetDevelopCell(u32 row, u32 column, const char* format, ...);
  void WriteTitleRow();
  // Each writer answers the next row to write; none writes past the table.
  u32 WriteConnectionRows(u32 row);
  u32 WriteConnectionRow(u32 row, const char* text, const comNetStats& stats, const qotNetInt64& id, s32 number,
                         const char* quality);
  u32 WritePropTableRows(u32 row, const CPropTable& table, s32 depth, bool byPosition);
  u32 WritePlayerRows(u32 row);
  // Whether the session's players differ from the last shown (count or ids); takes them when they do
  // and the screen is shown.
  void CheckShownPlayers();
  // The developer provider keys; false when the key is not one of them.
  bool GetDevelopBool(const qot::HashStringNS& key, bool& out) const;
  bool GetDevelopFloat(const gui::CGameDataQuery& query, float& out) const;
  const char* GetDevelopString(const gui::CGameDataQuery& query) const;
  bool SetDevelopFloat(const qot::HashStringNS& key, float value);
  // A development run prints the table whenever what the screen shows changes.
  void PrintDevelopTable();
  void RegisterTriggers();
  void UnregisterTriggers();
  void ReadConfiguration(dtl::vector<TMultiplayerInfo>& out) const;
  void CancelRequest(const char* action);
  void ErrorState() {
    if (mRunState != eLogout && mRunState != eCancelGameSession) mRunState = eError;
  }

  void TimedOut(const char* code, const char* detail);
  // ErrorClassA / ConexionError / "SERVER_UNREACHABLE" with the detail.
  void Unreachable(const char* detail);
  // False, with "INVALID PROCESS", when the back end lacks the attribute.
  bool Require(const char* attribute, const char* detail);
  void OnTimeOutConnectingServices(qotNetInt64 id);
  void OnTimeOutCreateGame(qotNetInt64 id);
  void OnTimeOutJoinGame(qotNetInt64 id);
  void OnTimeOutQuickMatch(qotNetInt64 id);
  void OnTimeOutQuickMatchInvitedParty(qotNetInt64 id);
  void OnTimeOutLoadGame(qotNetInt64 id);
  void OnTimeOutGameSessionCancel(qotNetInt64 id);
  void OnTimeOutLogout(qotNetInt64 id);
  void OnTimeOutNothing(qotNetInt64 id);
  int RunUpdateTask(int run, qotTask task, dtl::any_ptr& parameter);
  const char* Text(const char* format, ...);

  u32 mChangeTime = 0;
  // Set before the first Init: the GUI's "State" reads it.
  s32 mRunState = eError;
  CGameStates* mStates = nullptr;
  dtl::vector<qot::HashStringNS> mTriggers;
  dtl::vector<CPropTable> mOwnMatches;
  qotTask mTask;
  bool mDevelop = false;
  bool mDevelopPopup = false;
  bool mDevelopShown = false;
  bool mDevelopTrace = false;
  s32 mDevelopPage = 0;
  char mDevelopTable[kDevelopRows][kDevelopColumns][kDevelopCellBytes] = {};
  s32 mDevelopColumnCount = 0;
  s32 mDevelopRowCount = 0;
  guiLayout mDevelopLayout;
  // What the screen showed last: the change time moves when these change.
  s32 mDevelopRunState = -1;
  u32 mDevelopMatchCrc = 0;
  comNetStats mDevelopStats;
  dtl::vector<comPlayerInfo> mDevelopPlayers;
  u32 mDevelopPrinted = 0;
  dtl::vector<TMatchResultDelegate> mMatchListeners;
  dtl::vector<comGameSession> mClosedSessions;
  dtl::vector<comGameSession> mClosingSessions;
  dtl::vector<comMultiplayer> mClosedBackEnds;
  dtl::vector<comMultiplayer> mClosingBackEnds;
  comMultiplayer mBackEnd;
  comGameSession mSession;
  comMatchBrowser mBrowser;
  qotNetInt64 mTimeOut;
  s32 mBackEndIndex = 0;
  bool mRemote = false;
  bool mAllPlayersReady = false;
  CPropTable mBase;
  CPropTable mCreateGame;
  CPropTable mSelectedMatch;
  CPropTable mJoinInvited;
  CPropTable mPartyQuickMatch;
  CPropTable mBackEndOutput;
  CPropTable mJoin;
  CPropTable mQuickMatch;
  CPropTable mSearch;
  CPropTable mLocalPlayer;
  s32 mSelectedRow = -1;
  TMultiplayerNotification mNotification;
  qot::HashStringCS mProgressText;
  float mProgressValue = 0.0f;
  float mProgressMax = 0.0f;
  s32 mUnreachableCount = 0;
  dtl::vector<TProgress> mProgress;
  bool mEventHandlersAdded = false;
  char mText[kTextBuffer] = {};
};

}  // namespace qoz::gut
