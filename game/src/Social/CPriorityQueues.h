#pragma once
// The social request queue: the one way the game's social layer reaches its online services. A
// caller builds a request record and appends it to the list of its service; the queue starts one
// request at a time, in the priority order of the community configuration, and waits for the
// request's completion (an action raised to the game states, seen through OnAction) before it
// starts the next one. A failed request is retried every 2000 ms while its retries last; a request
// nobody answers ends through the same failure path after the configured time-out.
//
// The services work through neighbours that come with their own systems: each one hands the queue
// its executor (IRequestService) before the configuration is read, and a service the configuration
// lists without one stays unset ("not available yet"): its switch is off and its operations do
// nothing. The stores the queuing operations consult (achievements, leaderboards, friends, report
// packager, the Game Center bridge) come the same way, through ISocialNeighbours.
#include "Social/PriorityQueueRecords.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"

namespace qoz::res {
class EditRes;
}
namespace qoz {
class resLock;
class CPropTable;
}

namespace qoz::social {

class CPriorityQueues;

// The executor and completion table of one service.
class IRequestService {
 public:
  enum ECompletion : u32 {
    kNoMatch = 0,   // not this request's answer: the state graph sees the action
    kConsumed = 1,  // the request is finished and the action stops here
    kPassed = 2,    // the request is finished and the state graph sees the action as well
  };
  virtual ~IRequestService() = default;
  // Starts the first record of the service's list (CPriorityQueues::BeginRequest), or leaves it
  // waiting (WaitForCommunity), or finishes or removes it at once.
  virtual void Execute(CPriorityQueues& queue, u32 service) = 0;
  // Matches an action against the request in flight of this service.
  virtual ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                                   const qot::HashStringNS& request) = 0;
  // A service with failure rules of its own (the login) handles the failure here and answers true;
  // false leaves it to the queue's retry rules.
  // The text and type are the notification's ("Community_NotificationText", "..._NotificationType").
  virtual bool OnRequestError(CPriorityQueues& queue, const char* text, const char* type) {
    (void)queue, (void)text, (void)type;
    return false;
  }
  // Runs one record at once, outside the dispatch (the metrics flush).
  virtual void ExecuteNow(CPriorityQueues& queue, queue::TObject& record) { (void)queue, (void)record; }
  // Bracket the records one flush runs through ExecuteNow.
  virtual void BeginFlush() {}
  virtual void EndFlush() {}
};

// The stores and bridges the queuing operations ask. Every answer defaults to "absent": no
// achievement, no leaderboard, no friends, no reports, no Game Center bridge.
class ISocialNeighbours {
 public:
  using TName = qot::HashStringNS;
  virtual ~ISocialNeighbours() = default;
  // The achievements store.
  virtual bool IsAchievement(const TName& name) const { (void)name; return false; }
  virtual u32 GetAchievementCount() const { return 0; }
  // The leaderboards store: index of the named leaderboard, -1 when it is not there.
  virtual s32 FindLeaderboard(const TName& name) const { (void)name; return -1; }
  virtual u32 GetLeaderboardCount() const { return 0; }
  virtual TName GetLeaderboardName(u32 index) const { (void)index; return TName(); }
  virtual s32 GetLeaderboardCommunity(u32 index) const { (void)index; return 0; }
  virtual s32 GetLeaderboardTimeScope(u32 index) const { (void)index; return 0; }
  virtual s32 GetLeaderboardMinRange(u32 index) const { (void)index; return 0; }
  virtual s32 GetLeaderboardMaxRange(u32 index) const { (void)index; return 0; }
  virtual bool IsLeaderboardGlobal(u32 index) const { (void)index; return false; }
  virtual void InvalidateLeaderboard(u32 index) { (void)index; }
  // The friends store.
  virtual void GetFriendList(queue::TTextPairs& out) const { (void)out; }
  virtual bool IsFriendsRequestPending() const { return false; }
  // The report packager: the pending reports of a player of a community; false when it has none.
  virtual bool GetPlayerReports(s32 community, const TName& player, dtl::vector<dtl::pair<TName, float>>& achievements,
                                dtl::vector<dtl::pair<TName, u32>>& scores) {
    (void)community, (void)player, (void)achievements, (void)scores;
    return false;
  }
  virtual void RemovePlayer(s32 community, const TName& player) { (void)community, (void)player; }
  // A report its community cannot take now (not logged in), kept for that community's player until
  // the next login; false when nobody keeps it.
  virtual bool KeepUnsentAchievement(s32 community, const TName& name, float progress) {
    (void)community, (void)name, (void)progress;
    return false;
  }
  virtual bool KeepUnsentScore(s32 community, const TName& name, u32 score) {
    (void)community, (void)name, (void)score;
    return false;
  }
  // A report the community took: what was kept of it for a later login is no longer owed.
  virtual void OnAchievementDelivered(s32 community, const TName& name, float progress) {
    (void)community, (void)name, (void)progress;
  }
  virtual void OnScoreDelivered(s32 community, const TName& name, u32 score) { (void)community, (void)name, (void)score; }
  // The Game Center bridge: asks for the local player's id and name; false without a bridge.
  virtual bool RequestGameCenterPlayer() { return false; }
  // Whether Game Center's local player is authenticated; nobody is without a bridge.
  virtual bool IsGameCenterAuthenticated() { return false; }
  virtual void MarkAllLeaderboardsLoaded() {}
  // The gut community module's login, account creation and logout of the community chosen in the
  // settings; false (nothing started) without the module.
  virtual bool CommunityLogin() { return false; }
  virtual bool CommunityCreateAccount() { return false; }
  virtual bool CommunityLogout() { return false; }
  virtual bool CommunityRequestAchievementProgress() { return false; }
  virtual bool CommunityReportAchievementProgress() { return false; }
  virtual bool CommunityRequestLeaderboard() { return false; }
  virtual bool CommunityReportScore() { return false; }
  virtual bool CommunityRequestFriends() { return false; }
  // The stores' names on the community's side, and what they do with an answer.
  virtual TName GetAchievementServerName(const TName& name) const { (void)name; return TName(); }
  virtual TName GetLeaderboardCategory(u32 index) const { (void)index; return TName(); }
  virtual void OnAchievementProgressReported(const TName& name, float progress) { (void)name, (void)progress; }
  // The answer of a request for rows rangeStart..rangeEnd.
  virtual void OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, s32 rangeStart, s32 rangeEnd) {
    (void)name, (void)timeScope, (void)global, (void)rangeStart, (void)rangeEnd;
  }
  // The friends store: rebuilds its list, raises its action and clears its request-pending flag.
  virtual void OnFriendsReceived() {}
  virtual void SetFriendsRequestPending(bool pending) { (void)pending; }
};

class CPriorityQueues {
 public:
  using TName = qot::HashStringNS;
  using TObject = queue::TObject;
  using TList = dtl::vector<TObject*>;

  enum EService : u32 {
    kLogin = 0,
    kNickChange,
    kAchievements,
    kLeaderboards,
    kMetrics,
    kFacebook,
    kMail,
    kTwitter,
    kHTTPGet,
    kFriends,
    kURLExpander,
    kURLShortener,
    kTapjoy,
    kPlayheaven,
    kNTP,
    kBrowseURL,
    kHTTPCheck,
    kNotifications,
    kServiceCount
  };
  enum EState : u32 { kIdle = 0, kInFlight = 1, kFinished = 2 };

  static constexpr u32 kWaitMs = 2000;
  static constexpr u32 kDefaultTimeOutMs = 60000;
  static constexpr u32 kDefaultListCap = 1000;
  // Names read from the configuration are at most this long; longer ones name nothing.
  static constexpr u32 kMaxNameLength = 256;

  // One priority entry per service the configuration lists.
  struct TPriorityQueues {
    IRequestService* mExecutor = nullptr;
    TList* mRecords = nullptr;
    u32 mPeriod = 0;
    u32 mCountdown = 0;
    u32 mServiceType = 0;
    u8 mNeedsNetwork = 1;
  };

  // The per-service lists, with the service in flight.
  struct TRoundRobin {
    u32 mCurrentService = 0;
    TList mLists[kServiceCount];
  };

  // What the analytics libraries are started with (their adapters come with their own system).
  // API keys are texts: a key's letters are not to be folded.
  struct TFlurryStart {
    queue::TText mApiKey;
    bool mSendDeviceName = false, mTrackUserLocation = false, mSendDataWhenAppCloses = true,
         mSendDataWhenAppPauses = false;
  };
  struct TOmniataStart {
    queue::TText mApiKey;
    bool mDevelop = false;
  };
  struct TDiskStart {
    TName mFile;
    bool mSendDeviceName = false;
  };

  static CPriorityQueues* GetInstance();
  static bool Exists();
  // Flushes the metrics, destroys every record and entry and the queue itself.
  static void Shutdown();

  CPriorityQueues();
  ~CPriorityQueues();
  CPriorityQueues(const CPriorityQueues&) = delete;
  CPriorityQueues& operator=(const CPriorityQueues&) = delete;

  // --- Neighbours (held, not owned; the owner removes them before it goes) ---
  void SetService(u32 type, IRequestService* service);
  IRequestService* GetService(u32 type) const { return type < kServiceCount ? mServices[type] : nullptr; }
  void SetNeighbours(ISocialNeighbours* neighbours) { mNeighbours = neighbours; }
  // The connection test; qoz::IsNetworkAvailable when none is set.
  void SetNetworkProbe(const dtl::delegate<bool()>& probe) { mNetworkProbe = probe; }
  bool NetworkAvailable() const;

  // --- The queue ---
  void Update(u32 elapsed);
  bool OnAction(const TName& name);
  void SetServiceSwitch(u32 type, bool on);
  bool GetServiceSwitch(u32 type) const { return type < kServiceCount && mSwitches[type]; }
  void AskGameCenterPlayerID();
  bool AreMarksPending() const { return mAchievementsMarkPending || mLeaderboardsMarkPending; }
  void FlushMetrics();

  // --- For executors ---
  // The first record of the service's list, now the request in flight: its type is the current
  // request, the service the current one, the state 1. Null (and no change) for an empty list.
  TObject* BeginRequest(u32 service);
  // The request in flight is done; the next Update removes it.
  void FinishRequest() { mState = kFinished; }
  // The request begun is not started after all (a tweet waiting for its shortened address): the
  // record stays first and is dispatched again.
  void ReturnToIdle() { mState = kIdle; }
  // The service's community is not ready: the same record is tried again after 2000 ms.
  void WaitForCommunity() { mDelay = kWaitMs, mState = kIdle; }
  // Destroys the first record of the service's list (an executor that is done with it at once).
  void RemoveFirst(u32 service);
  // A record of the service's own building (the login steps): appended at the end, or inserted
  // directly behind the first record so that it runs next. Nothing (the record destroyed) while the
  // service is not set up or switched off, or its list is full.
  void AppendRecord(u32 service, TObject* record);
  void InsertNext(u32 service, TObject* record);
  ISocialNeighbours* GetNeighbours() const { return mNeighbours; }
  void SetWaitingForNewAccount() { mWaitingForNewAccount = true; }
  bool IsWaitingForNewAccount() const { return mWaitingForNewAccount; }
  void ClearAchievementsMark() { mAchievementsMarkPending = false; }
  void ClearLeaderboardsMark() { mLeaderboardsMarkPending = false; }
  // The failure path of the request in flight ("DoComNotification" and the time-out).
  void OnRequestError(const char* text, const char* type);
  void SetDelay(u32 ms) { mDelay = ms; }

  // --- What the queue holds ---
  u32 GetState() const { return mState; }
  u32 GetDelay() const { return mDelay; }
  u32 GetCurrentService() const { return mRoundRobin.mCurrentService; }
  const TName& GetCurrentRequest() const { return mCurrentRequest; }
  const TList& GetList(u32 service) const { return mRoundRobin.mLists[service < kServiceCount ? service : 0]; }
  u32 GetEntryCount() const { return mEntries.size(); }
  const TPriorityQueues& GetEntry(u32 i) const { return *mEntries[i]; }
  bool IsServiceSetUp(u32 type) const { return type < kServiceCount && mSetUp[type]; }
  bool IsPaused() const { return mPaused; }
  u32 GetTimeOut() const { return mTimeOut; }
  u32 GetListCap() const { return mListCap; }
  static const char* GetServiceName(u32 type);
  static bool ServiceNeedsNetwork(u32 type);

  // --- Configuration (what ReadConfiguration found) ---
  bool IsGlenwickLiteConfigured() const { return mGlenwickLiteConfigured; }
  bool IsGameCenterConfigured() const { return mGameCenterConfigured; }
  bool IsAutoCreateAccount() const { return mAutoCreateAccount; }
  const TName& GetAutoNickAccount() const { return mAutoNickAccount; }
  const TName& GetStateToBeWhenNoAutoCreateAccount() const { return mStateToBeWhenNoAutoCreateAccount; }
  const TName& GetActionToRaiseWhenNoAutoCreateAccount() const { return mActionToRaiseWhenNoAutoCreateAccount; }
  const TName& GetActionToListenWhenNoAutoNick() const { return mActionToListenWhenNoAutoNick; }
  const TName& GetActionWhenIDReceived() const { return mActionWhenIDReceived; }
  const TName& GetActionWhenLogout() const { return mActionWhenLogout; }
  const TName& GetActionWhenLogin() const { return mActionWhenLogin; }
  bool IsAutoDownloadLeaderboards() const { return mAutoDownloadLeaderboards; }
  bool IsAutoRequestLeaderboardOnReport() const { return mAutoRequestLeaderboardOnReport; }
  bool UsesFlurry() const { return mFlurry; }
  bool UsesOmniata() const { return mOmniata; }
  bool UsesApsalar() const { return mApsalar; }
  bool UsesDisk() const { return mDisk; }
  bool UsesAutoMetrics() const { return mUseAutoMetrics; }
  const TFlurryStart& GetFlurryStart() const { return mFlurryStart; }
  const TOmniataStart& GetOmniataStart() const { return mOmniataStart; }
  const TDiskStart& GetDiskStart() const { return mDiskStart; }
  bool WantsRateApplication() const { return mRateApplication; }
  bool WantsLocalNotifications() const { return mLocalNotifications; }
  bool WantsPushClient() const { return mPushClient; }
  bool WantsPushServer() const { return mPushServer; }

  // Reads "data/qzb/<file>" and sets the services up; a missing or unreadable document leaves
  // every service unset. Run once, before the first Update.
  // The push and local notification callbacks the application hands the notification modules.
  using TNotificationCallback = void (*)(const CPropTable&);
  using TPushCallback = void (*)(const res::EditRes& payload, bool fromSystem);
  void ReadConfiguration(const char* fileName, TNotificationCallback localNotifications = nullptr,
                         TPushCallback pushClient = nullptr);
  // The same from a loaded document (the root of the resource tree).
  void ReadConfiguration(const resLock& root, TNotificationCallback localNotifications = nullptr,
                         TPushCallback pushClient = nullptr);
  // Makes and enables the notification modules the document lists (the push client and server).
  void SetUpModules(const resLock& root, TNotificationCallback localNotifications, TPushCallback pushClient);

  // --- Queuing operations ---
  void StartLogin();
  void ConfigNewAccount(const TName& nick, bool flag);
  void RequestFriends();
  void GetFriends(queue::TTextPairs& out) const;
  void ReportAchievement(const TName& name, float progress, s32 community);
  void RequestLeaderboard(const TName& name, s32 timeScope, s32 rangeStart, s32 rangeEnd, bool global);
  void RequestLeaderboards(s32 community);
  void ReportScore(const TName& name, u32 score);
  void ReportScore(const TName& name, u32 score, s32 community);
  void QueueMarks();
  bool SendOfflineReports(bool reportScores, bool reportAchievements);
  void SendMetric(s32 number, const char* event, bool timed, bool trackLocation, const queue::TTexts* parameters,
                  const dtl::vector<float>* values, res::EditRes* extra);
  void PostMetricsEvent(const TName& name);
  void PublishFacebook(const char* a, const char* b, const char* first, const char* second, const char* third,
                       const char* extra, const queue::TTextPair* link, const queue::TTextPairs* properties);
  void PublishFacebookWithImage(const char* b, const char* c, const char* a, const char* first, const char* second,
                                const char* third, const char* extra, const queue::TTextPair* link,
                                const queue::TTextPairs* properties);
  void PublishFacebookWithMP3(const char* a, const char* b, const char* c, const char* first, const char* second,
                              const char* third, const char* extra, const queue::TTextPair* link,
                              const queue::TTextPairs* properties);
  void PublishFacebookWithSWF(const char* c, const char* d, const char* a, const char* b, const char* first,
                              const char* second, const char* third, const char* extra, const queue::TTextPair* link,
                              const queue::TTextPairs* properties);
  void InviteFacebookFriends(const char* windowTitle, const char* message);
  void AskFacebookUserID();
  void AskFacebookUserFriends(bool onlineStatus, bool profilePicture);
  void ConnectFacebook();
  void DisconnectFacebook();
  void Tweet(const char* text);
  void TweetWithImageURL(const char* text, const char* imageAddress);
  void AskTwitterUserID();
  void SendMail(const char* t0, const char* t1, const char* t2, const char* t3, const char* t4, const char* t5);
  void ShortenURL(const char* address);
  bool CanShortenURL() const { return GetServiceSwitch(kURLShortener); }
  void CheckHTTPFile(const TName& address, u16 port, const TName& serverPath, const TName& serverFile);
  void BrowseURL(const char* address, const queue::TTexts* prefixBlockList, const queue::TTexts* fullBlockList,
                 bool openBlockedInSystemBrowser);
  void RunBrowserScript(const char* script, queue::TText& result);
  void RequestTapjoy();
  bool IsTapjoyAvailable() const;
  void ScheduleLocalNotification(const char* key, const char* const texts[5], s32 number, const s32 date[6],
                                 const queue::TTexts* first, const queue::TTexts* second, bool now);
  void SendPushNotification(const char* const texts[6], s32 number);
  bool IsRequestingFriends() const;

 private:
  // A pending record's identity for the duplicate and merge rules: kind, name and two numbers.
  struct TKey {
    const void* mKind = nullptr;
    const void* mName = nullptr;
    s64 mA = 0;
    s64 mB = 0;
    bool operator<(const TKey& o) const;
  };
  struct TIndexed {
    TObject* mRecord = nullptr;
    u32 mCount = 0;
  };

  bool CanQueue(u32 service) const { return mSetUp[service] && mSwitches[service]; }
  // Appends the record to its list, indexed under the key when given; false (and the record
  // destroyed) when the list is full.
  bool Append(u32 service, TObject* record, const TKey* key = nullptr);
  TObject* FindPending(const TKey& key) const;
  // The pending record a report may merge into: none when the pending one has gone out.
  TObject* FindMergeable(const TKey& key) const;
  bool HasGoneOut(const TObject* record) const;
  static TKey KeyOf(const TObject& record);
  void Unindex(u32 service, TObject* record);
  void DestroyRecord(TObject* record);
  static bool IsReady(const TPriorityQueues& entry) {
    return entry.mCountdown == 0 && entry.mExecutor && !entry.mRecords->empty();
  }
  void Raise(const TName& action) const;
  void ReadCommunities(const resLock& root);
  void ReadPriorityQueue(const resLock& root);
  void ReadCommonSetup(const resLock& root);
  void ReadStatistics(const resLock& root);
  void ReadAdapters(const resLock& root);

  u32 mState = kIdle;
  u32 mDelay = 0;
  bool mSetUp[kServiceCount] = {};
  bool mGlenwickLiteConfigured = false;
  bool mGameCenterConfigured = false;
  bool mFlurry = false, mOmniata = false, mApsalar = false, mDisk = false;
  bool mUseAutoMetrics = false;
  bool mSwitches[kServiceCount];
  bool mAutoCreateAccount = false;
  TName mAutoNickAccount, mStateToBeWhenNoAutoCreateAccount, mActionToRaiseWhenNoAutoCreateAccount,
      mActionToListenWhenNoAutoNick, mActionWhenIDReceived, mActionWhenLogout, mActionWhenLogin;
  bool mAutoDownloadLeaderboards = false;
  bool mAutoRequestLeaderboardOnReport = false;
  bool mRateApplication = false, mLocalNotifications = false, mPushClient = false, mPushServer = false;
  dtl::vector<TPriorityQueues*> mEntries;
  TRoundRobin mRoundRobin;
  TName mCurrentRequest;
  bool mWaitingForNewAccount = false;
  bool mAchievementsMarkPending = false;
  bool mLeaderboardsMarkPending = false;
  bool mNewAccountStateReached = false;
  bool mPaused = false;
  bool mGameCenterIdReceived = false;

  // Beyond the queue's own record: the guards and the neighbours.
  u32 mTimeOut = kDefaultTimeOutMs;
  u32 mInFlightMs = 0;
  u32 mListCap = kDefaultListCap;
  bool mCapReported[kServiceCount] = {};
  IRequestService* mServices[kServiceCount] = {};
  ISocialNeighbours* mNeighbours = nullptr;
  dtl::delegate<bool()> mNetworkProbe;
  dtl::map<TKey, TIndexed> mIndex;
  TFlurryStart mFlurryStart;
  TOmniataStart mOmniataStart;
  TDiskStart mDiskStart;
};

}  // namespace qoz::social
