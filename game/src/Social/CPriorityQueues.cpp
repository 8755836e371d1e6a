#include "Social/CPriorityQueues.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CBrowser.h"
#include "Social/CLocalNotificationsModule.h"
#include "Social/CMetricsManager.h"
#include "Social/analytics/AnalyticsAdapters.h"
#include "Social/CRateAppNotificationsModule.h"
#include "Social/CTwitterMailService.h"
#include "Social/facebook/CFacebookService.h"
#include "Social/ntp/CNTP.h"
#include "Social/playheaven/CPlayheaven.h"
#include "Social/tapjoy/CTapjoy.h"
#include "Social/url/CURLFileServices.h"
#include "Social/url/CURLLinkServices.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/network.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::social {

namespace queue {

#define QOZ_QUEUE_TYPE_NAME(Name)                   \
  TName Name::TypeName() {                          \
    static const qot::HashStringConst kName(#Name); \
    return kName.Get();                             \
  }
#define QOZ_QUEUE_SUBTYPE_NAME(Name)                \
  TName Name::SubTypeName() {                       \
    static const qot::HashStringConst kName(#Name); \
    return kName.Get();                             \
  }

QOZ_QUEUE_TYPE_NAME(TLoginSequence)
QOZ_QUEUE_TYPE_NAME(TCheckGameCenter)
QOZ_QUEUE_TYPE_NAME(TConfigGameCenter)
QOZ_QUEUE_TYPE_NAME(TLoginGameCenter)
QOZ_QUEUE_TYPE_NAME(TCheckGlenwickLite)
QOZ_QUEUE_TYPE_NAME(TConfigGlenwickLite)
QOZ_QUEUE_TYPE_NAME(TLoginGlenwickLite)
QOZ_QUEUE_TYPE_NAME(TConfigNewAccount)
QOZ_QUEUE_TYPE_NAME(TCreateNewAccount)
QOZ_QUEUE_TYPE_NAME(TLogoutGameCenter)
QOZ_QUEUE_TYPE_NAME(TLogoutGlenwickLite)
QOZ_QUEUE_TYPE_NAME(TNickChange)
QOZ_QUEUE_TYPE_NAME(TAchievementRequest)
QOZ_QUEUE_TYPE_NAME(TAchievementReport)
QOZ_QUEUE_TYPE_NAME(TMark)
QOZ_QUEUE_TYPE_NAME(TLeaderboardRequest)
QOZ_QUEUE_TYPE_NAME(TLeaderboardReport)
QOZ_QUEUE_TYPE_NAME(TMetric)
QOZ_QUEUE_TYPE_NAME(TFacebook)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookWithNoAttachment)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookWithImage)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookWithMP3)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookWithSWF)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookInvite)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookAskForUserID)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookAskForUserFriends)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookConnect)
QOZ_QUEUE_SUBTYPE_NAME(TFacebookDisconnect)
QOZ_QUEUE_TYPE_NAME(TMailMessage)
QOZ_QUEUE_TYPE_NAME(TTwitterMessage)
QOZ_QUEUE_TYPE_NAME(TTwitterMessageWithImageURL)
QOZ_QUEUE_TYPE_NAME(TTwitterGetUserID)
QOZ_QUEUE_TYPE_NAME(THTTPGet)
QOZ_QUEUE_TYPE_NAME(THTTPCheck)
QOZ_QUEUE_TYPE_NAME(TFriendsRequest)
QOZ_QUEUE_TYPE_NAME(TURLExpander)
QOZ_QUEUE_TYPE_NAME(TURLShortener)
QOZ_QUEUE_TYPE_NAME(TTapjoy)
QOZ_QUEUE_TYPE_NAME(TPlayheaven)
QOZ_QUEUE_TYPE_NAME(TNTP)
QOZ_QUEUE_TYPE_NAME(TBrowseURL)
QOZ_QUEUE_TYPE_NAME(TLocalNotification)
QOZ_QUEUE_TYPE_NAME(TPushNotification)

#undef QOZ_QUEUE_TYPE_NAME
#undef QOZ_QUEUE_SUBTYPE_NAME

TMetric::~TMetric() { cfg::DestroyObject(0, mExtra); }

}  // namespace queue

namespace {

CPriorityQueues* gInstance = nullptr;

const qot::HashStringConst kDoComNotification("DoComNotification");
const qot::HashStringConst kGameCenterIdReceived("GameCenterIDReceived");
const qot::HashStringConst kNotificationText("Community_NotificationText");
const qot::HashStringConst kNotificationType("Community_NotificationType");

struct TServiceInfo {
  const char* mName;
  bool mNeedsNetwork;
};
constexpr TServiceInfo kServices[CPriorityQueues::kServiceCount] = {
    {"Login", false},      {"NickChange", true}, {"Achievements", true}, {"Leaderboards", true},
    {"Metrics", true},     {"Facebook", false},  {"Mail", true},         {"Twitter", false},
    {"HTTPGet", true},     {"Friends", true},    {"URLExpander", true},  {"URLShortener", true},
    {"Tapjoy", true},      {"Playheaven", true}, {"NTP", true},          {"BrowseURL", true},
    {"HTTPCheck", true},   {"Notifications", true},
};

}  // namespace

const char* CPriorityQueues::GetServiceName(u32 type) { return type < kServiceCount ? kServices[type].mName : ""; }

bool CPriorityQueues::ServiceNeedsNetwork(u32 type) { return type < kServiceCount && kServices[type].mNeedsNetwork; }

CPriorityQueues* CPriorityQueues::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CPriorityQueues>(0);
  return gInstance;
}

bool CPriorityQueues::Exists() { return gInstance != nullptr; }

CPriorityQueues::CPriorityQueues() {
  for (bool& on : mSwitches) on = true;
}

CPriorityQueues::~CPriorityQueues() {
  for (TList& list : mRoundRobin.mLists) {
    for (TObject* record : list) cfg::DestroyObject(0, record);
    list.clear();
  }
  for (TPriorityQueues* entry : mEntries) cfg::DestroyObject(0, entry);
  mEntries.clear();
}

void CPriorityQueues::Shutdown() {
  CPriorityQueues* queue = gInstance;
  if (!queue) return;
  // The rules' last cycle ("End") queues its records before the flush sends every one.
  if (queue->mUseAutoMetrics) CMetricsManager::End();
  queue->FlushMetrics();
  // The analytics adapters: the disk log's instance stays for whoever logs after the queue.
  if (queue->mFlurry) flurry::CLibFlurry::DestroyInstance();
  if (queue->mApsalar) apsalar::CLibApsalar::DestroyInstance();
  if (queue->mOmniata && COmniata::Exists()) COmniata::GetInstance()->Shutdown();
  // The NTP client keeps its servers' addresses for the next start. The modules the set-up made (the
  // URL services, the local notifications, the rate-app prompt) stop; the module manager keeps and
  // frees them. The adapters of other systems were not started, so they are not shut down here.
  if (queue->mSetUp[kNTP]) ntp::CNTP::Shutdown();
  if (queue->mSetUp[kFacebook]) facebook::CFacebookService::Shutdown();
  if (queue->mSetUp[kMail] || queue->mSetUp[kTwitter]) CTwitterMailService::Shutdown();
  if (queue->mSetUp[kTapjoy]) tapjoy::CTapjoy::Shutdown();
  if (queue->mSetUp[kPlayheaven]) playheaven::CPlayheaven::DestroyInstance();
  if (queue->mSetUp[kBrowseURL]) {
    url::CURLBrowser::Release();
    url::CBrowser::Release();
  }
  CGameApp* app = CGameApp::GetInstance();
  if (CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr) {
    const auto disable = [modules](TTypeKey type) {
      const u32 index = modules->FindModuleByType(type);
      if (index != CGameModuleManager::kNoModule) modules->DisableModule(index);
    };
    const TTypeKey types[] = {dtl::TypeId<url::CURLFileDownloader>::Id(), dtl::TypeId<url::CURLFileChecker>::Id(),
                              dtl::TypeId<url::CURLExpander>::Id(), dtl::TypeId<url::CURLShortener>::Id()};
    const u32 services[] = {kHTTPGet, kHTTPCheck, kURLExpander, kURLShortener};
    for (u32 i = 0; i < 4; ++i)
      if (queue->mSetUp[services[i]]) disable(types[i]);
    if (queue->mSetUp[kNotifications] && queue->mLocalNotifications)
      disable(dtl::TypeId<notifications::CLocalNotificationsModule>::Id());
    if (queue->mSetUp[kNotifications] && queue->mRateApplication)
      disable(dtl::TypeId<notifications::CRateAppNotificationsModule>::Id());
  }
  gInstance = nullptr;
  cfg::DestroyObject(0, queue);
}

void CPriorityQueues::SetService(u32 type, IRequestService* service) {
  if (type >= kServiceCount) return;
  mServices[type] = service;
  for (TPriorityQueues* entry : mEntries)
    if (entry->mServiceType == type) entry->mExecutor = service;
}

bool CPriorityQueues::TKey::operator<(const TKey& o) const {
  if (mKind != o.mKind) return mKind < o.mKind;
  if (mName != o.mName) return mName < o.mName;
  if (mA != o.mA) return mA < o.mA;
  return mB < o.mB;
}

CPriorityQueues::TKey CPriorityQueues::KeyOf(const TObject& record) {
  using namespace queue;
  TKey key;
  const TName type = record.GetType();
  // Interned names are equal exactly when their texts are the same object.
  if (type == TLoginSequence::TypeName() || type == TConfigNewAccount::TypeName() ||
      type == TFriendsRequest::TypeName()) {
    key.mKind = type.c_str();
  } else if (type == TAchievementReport::TypeName()) {
    const auto& r = static_cast<const TAchievementReport&>(record);
    key = {type.c_str(), r.mName.c_str(), r.mCommunity, 0};
  } else if (type == TLeaderboardReport::TypeName()) {
    const auto& r = static_cast<const TLeaderboardReport&>(record);
    key = {type.c_str(), r.mName.c_str(), r.mCommunity, 0};
  } else if (type == TLeaderboardRequest::TypeName()) {
    const auto& r = static_cast<const TLeaderboardRequest&>(record);
    key = {type.c_str(), r.mName.c_str(), r.mTimeScope, r.mGlobal};
  } else if (type == TFacebook::TypeName()) {
    const TName sub = static_cast<const TFacebook&>(record).GetSubType();
    if (sub == TFacebookAskForUserID::SubTypeName() || sub == TFacebookAskForUserFriends::SubTypeName() ||
        sub == TFacebookConnect::SubTypeName() || sub == TFacebookDisconnect::SubTypeName())
      key.mKind = sub.c_str();
  }
  return key;
}

CPriorityQueues::TObject* CPriorityQueues::FindPending(const TKey& key) const {
  auto it = mIndex.find(key);
  return it == mIndex.end() ? nullptr : it->second.mRecord;
}

bool CPriorityQueues::HasGoneOut(const TObject* record) const {
  const TList& current = mRoundRobin.mLists[mRoundRobin.mCurrentService];
  return mState != kIdle && !current.empty() && current.front() == record;
}

CPriorityQueues::TObject* CPriorityQueues::FindMergeable(const TKey& key) const {
  TObject* pending = FindPending(key);
  // The request in flight (or just finished) has gone out with its value: a larger one merged into
  // it would be removed with it unsent. The new report queues behind it and takes the later merges.
  return pending && HasGoneOut(pending) ? nullptr : pending;
}

bool CPriorityQueues::Append(u32 service, TObject* record, const TKey* key) {
  TList& list = mRoundRobin.mLists[service];
  if (list.size() >= mListCap) {
    // Game code queuing in a loop must not grow a list without end; one line per run of refusals.
    if (!mCapReported[service])
      std::fprintf(stderr, "social queue: the %s list holds %u requests; further %s requests are refused\n",
                   GetServiceName(service), list.size(), record->GetType().c_str());
    mCapReported[service] = true;
    cfg::DestroyObject(0, record);
    return false;
  }
  list.push_back(record);
  const TKey k = key ? *key : KeyOf(*record);
  if (k.mKind) {
    TIndexed& indexed = mIndex[k];
    if (!indexed.mRecord || HasGoneOut(indexed.mRecord)) indexed.mRecord = record;
    ++indexed.mCount;
  }
  return true;
}

void CPriorityQueues::Unindex(u32 service, TObject* record) {
  const TKey key = KeyOf(*record);
  if (!key.mKind) return;
  auto it = mIndex.find(key);
  if (it == mIndex.end()) return;
  if (--it->second.mCount == 0) {
    mIndex.erase(it);
    return;
  }
  if (it->second.mRecord != record) return;
  // Another record of the same identity is still pending (a login step queued twice by the login
  // rules): it becomes the indexed one. Rare, and bounded by the list.
  it->second.mRecord = nullptr;
  for (TObject* other : mRoundRobin.mLists[service])
    if (other != record && !(KeyOf(*other) < key) && !(key < KeyOf(*other))) {
      it->second.mRecord = other;
      break;
    }
}

void CPriorityQueues::DestroyRecord(TObject* record) { cfg::DestroyObject(0, record); }

void CPriorityQueues::RemoveFirst(u32 service) {
  if (service >= kServiceCount) return;
  TList& list = mRoundRobin.mLists[service];
  if (list.empty()) return;
  TObject* record = list.front();
  Unindex(service, record);
  list.erase(list.begin());
  if (list.size() < mListCap) mCapReported[service] = false;
  DestroyRecord(record);
}

void CPriorityQueues::AppendRecord(u32 service, TObject* record) {
  if (service >= kServiceCount || !CanQueue(service)) {
    DestroyRecord(record);
    return;
  }
  Append(service, record);
}

void CPriorityQueues::InsertNext(u32 service, TObject* record) {
  if (service >= kServiceCount || !CanQueue(service)) {
    DestroyRecord(record);
    return;
  }
  TList& list = mRoundRobin.mLists[service];
  if (list.size() < 2) {
    Append(service, record);
    return;
  }
  if (!Append(service, record)) return;
  // Appended (indexed, within the cap), then moved up behind the first record.
  for (u32 i = list.size() - 1; i > 1; --i) list[i] = list[i - 1];
  list[1] = record;
}

CPriorityQueues::TObject* CPriorityQueues::BeginRequest(u32 service) {
  if (service >= kServiceCount || mRoundRobin.mLists[service].empty()) return nullptr;
  TObject* record = mRoundRobin.mLists[service].front();
  mCurrentRequest = record->GetType();
  mRoundRobin.mCurrentService = service;
  mState = kInFlight;
  mInFlightMs = 0;
  return record;
}

bool CPriorityQueues::NetworkAvailable() const { return mNetworkProbe ? mNetworkProbe() : IsNetworkAvailable(); }

void CPriorityQueues::Raise(const TName& action) const {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

void CPriorityQueues::Update(u32 elapsed) {
  // The metrics rules and the NTP client run every frame, also while the queue waits for the Game
  // Center id. The adapter waits (Facebook, Twitter) join with their own systems.
  if (mUseAutoMetrics && CMetricsManager::Exists()) CMetricsManager::GetInstance()->Evaluate();
  if (mSetUp[kNTP] && ntp::CNTP::Exists()) ntp::CNTP::GetInstance()->Update(elapsed);
  if (mSetUp[kFacebook]) facebook::CFacebookService::UpdateWaits(elapsed);
  if (mSetUp[kTwitter]) CTwitterMailService::UpdateWaits(elapsed);
  if (mPaused) return;
  if (mState == kFinished) {
    RemoveFirst(mRoundRobin.mCurrentService);
    mState = kIdle;
    return;
  }
  if (mState == kInFlight) {
    // A service that never answers must not hold every service behind it: past its time-out the
    // request ends as a failure, under the service's retry rules.
    mInFlightMs = elapsed >= mTimeOut - mInFlightMs ? mTimeOut : mInFlightMs + elapsed;
    if (mInFlightMs >= mTimeOut) {
      std::fprintf(stderr, "social queue: the %s request of %s had no answer in %u ms\n", mCurrentRequest.c_str(),
                   GetServiceName(mRoundRobin.mCurrentService), mTimeOut);
      OnRequestError("", "");
    }
    return;
  }
  if (mDelay != 0) {
    mDelay = elapsed >= mDelay ? 0 : mDelay - elapsed;
    return;
  }
  const bool online = NetworkAvailable();
  if (!online) {
    // Whether anything could run offline. The countdown is left out of the test: it only falls in
    // the walk below, so a service still waiting out its period would never be seen ready offline.
    bool any = false;
    for (const TPriorityQueues* entry : mEntries)
      if (!entry->mNeedsNetwork && entry->mExecutor && !entry->mRecords->empty()) any = true;
    if (!any) {
      mDelay = kWaitMs;
      return;
    }
  }
  for (u32 i = 0; i < mEntries.size(); ++i) {
    TPriorityQueues& entry = *mEntries[i];
    if (entry.mNeedsNetwork && !online) continue;
    entry.mCountdown = elapsed >= entry.mCountdown ? 0 : entry.mCountdown - elapsed;
    if (IsReady(entry)) {
      const TObject* first = entry.mRecords->front();
      const u32 size = entry.mRecords->size();
      entry.mExecutor->Execute(*this, entry.mServiceType);
      entry.mCountdown = entry.mPeriod;
      // An executor that left its first record alone (its community still logging in, a record it
      // does not start) started nothing and asked for no wait: ending the walk there would hold
      // every service behind it for as long as the record stays, or for good when the login it
      // waits for is itself behind it. The walk goes on.
      if (mState == kIdle && mDelay == 0 && entry.mRecords->size() == size &&
          entry.mRecords->front() == first)
        continue;
      return;
    }
  }
}

bool CPriorityQueues::OnAction(const TName& name) {
  // The second community's login failed for want of an account: the game flow is waited for, which
  // asks the player for a nick and says when it changed.
  if (mWaitingForNewAccount) {
    if (!mNewAccountStateReached) {
      CGameStates* states = game::GetGameStatesService();
      if (states && !mStateToBeWhenNoAutoCreateAccount.IsEmpty() &&
          states->GetCurrentState() == mStateToBeWhenNoAutoCreateAccount) {
        mNewAccountStateReached = true;
        if (!mActionToRaiseWhenNoAutoCreateAccount.IsEmpty()) Raise(mActionToRaiseWhenNoAutoCreateAccount);
      }
    } else if (name == mActionToListenWhenNoAutoNick) {
      mWaitingForNewAccount = false;
      mNewAccountStateReached = false;
    }
  }
  // The adapters' answers come with the adapters.
  if (mSetUp[kFacebook]) facebook::CFacebookService::OnAction(name);
  if (mSetUp[kTwitter]) CTwitterMailService::OnAction(name);
  if (name == kGameCenterIdReceived.Get()) {
    mGameCenterIdReceived = true;
    if (mPaused) {
      mPaused = false;
      mGameCenterIdReceived = false;
      if (!mActionWhenIDReceived.IsEmpty()) Raise(mActionWhenIDReceived);
    }
  }
  if (mState != kInFlight) return false;
  if (name == kDoComNotification.Get()) {
    const char* text = "";
    const char* type = "";
    CGameApp* app = CGameApp::GetInstance();
    if (CSettings* settings = app ? app->GetService<CSettings>() : nullptr) {
      if (const char* t = settings->GetString(kNotificationText.Get())) text = t;
      if (const char* t = settings->GetString(kNotificationType.Get())) type = t;
    }
    OnRequestError(text, type);
    return true;
  }
  IRequestService* service = GetService(mRoundRobin.mCurrentService);
  if (!service) return false;
  switch (service->OnCompletion(*this, name, mCurrentRequest)) {
    case IRequestService::kConsumed:
      mState = kFinished;
      return true;
    case IRequestService::kPassed:
      mState = kFinished;
      return false;
    default:
      return false;
  }
}

void CPriorityQueues::OnRequestError(const char* text, const char* type) {
  const u32 service = mRoundRobin.mCurrentService;
  if (IRequestService* handler = GetService(service))
    if (handler->OnRequestError(*this, text, type)) return;
  bool retry = false;
  switch (service) {
    case kAchievements:
    case kLeaderboards:
      retry = sal::StrICmp(text ? text : "", "REPORT_NEXT_TIME") != 0;
      break;
    case kTapjoy:
    case kPlayheaven:
    case kNTP:
    case kBrowseURL:
      retry = false;
      break;
    default:
      retry = true;
      break;
  }
  TList& list = mRoundRobin.mLists[service < kServiceCount ? service : 0];
  if (retry && !list.empty() && list.front()->mRetries > 0) {
    --list.front()->mRetries;
    mState = kIdle;
    mDelay = kWaitMs;
    return;
  }
  mState = kFinished;
}

void CPriorityQueues::SetServiceSwitch(u32 type, bool on) {
  if (type < kServiceCount) mSwitches[type] = on;
}

void CPriorityQueues::AskGameCenterPlayerID() {
  // Waiting for an id nobody will send would stop every request: without the Game Center bridge
  // the queue keeps running.
  // Paused before asking: a bridge that knows the player answers at once, and that answer resumes.
  const bool wasPaused = mPaused;
  mPaused = true;
  if (!mNeighbours || !mNeighbours->RequestGameCenterPlayer()) {
    mPaused = wasPaused;
    static bool sReported = false;
    if (!sReported) std::fprintf(stderr, "social queue: Game Center is not available: the player id is not waited for\n");
    sReported = true;
  }
}

void CPriorityQueues::FlushMetrics() {
  TList& list = mRoundRobin.mLists[kMetrics];
  IRequestService* service = mServices[kMetrics];
  // The record in flight belongs to its completion; only the ones still waiting run now.
  const u32 first = (mState == kInFlight && mRoundRobin.mCurrentService == kMetrics) ? 1u : 0u;
  if (service) service->BeginFlush();
  while (list.size() > first) {
    TObject* record = list[first];
    if (service) service->ExecuteNow(*this, *record);
    list.erase(list.begin() + first);
    DestroyRecord(record);
  }
  if (service) service->EndFlush();
  mCapReported[kMetrics] = false;
}

}  // namespace qoz::social
