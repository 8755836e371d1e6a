// The queuing operations of the social request queue: each builds its record, applies its service's
// duplicate and merge rules and appends it. Merges find the pending record through the queue's index,
// never by walking the list.
#include <cmath>
#include <cstdio>

#include "Social/CBrowser.h"
#include "Social/CHelper.h"
#include "Social/CMetricsManager.h"
#include "Social/CPriorityQueues.h"
#include "Social/CTwitterMailService.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/tapjoy/CTapjoy.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"

namespace qoz::social {

using namespace queue;

namespace {

TText Text(const char* text) { return TText(text ? text : ""); }

template <class T>
T* Make() {
  return cfg::CreateObject<T>(0);
}

// A post record with its base texts, link, properties and, when not empty, its extra text.
template <class T>
T* NewPost(const char* first, const char* second, const char* third, const char* extra, const TTextPair* link,
           const TTextPairs* properties) {
  T* record = Make<T>();
  record->mFirst = Text(first);
  record->mSecond = Text(second);
  record->mThird = Text(third);
  if (link) record->mLink = *link;
  if (properties) record->mProperties = *properties;
  if (extra && extra[0]) record->mExtra = Text(extra);
  return record;
}

}  // namespace

// ---- Login and community ----

void CPriorityQueues::StartLogin() {
  if (!CanQueue(kLogin)) return;
  TKey key;
  key.mKind = TLoginSequence::TypeName().c_str();
  if (FindPending(key)) return;
  Append(kLogin, Make<TLoginSequence>(), &key);
}

void CPriorityQueues::ConfigNewAccount(const TName& nick, bool flag) {
  (void)flag;
  if (!CanQueue(kLogin)) return;
  TKey key;
  key.mKind = TConfigNewAccount::TypeName().c_str();
  if (TObject* pending = FindPending(key)) {
    static_cast<TConfigNewAccount*>(pending)->mNick = nick;
    return;
  }
  TConfigNewAccount* record = Make<TConfigNewAccount>();
  record->mNick = nick;
  Append(kLogin, record, &key);
}

void CPriorityQueues::RequestFriends() {
  if (!CanQueue(kFriends) || !mGameCenterConfigured) return;
  TKey key;
  key.mKind = TFriendsRequest::TypeName().c_str();
  if (FindPending(key)) return;
  Append(kFriends, Make<TFriendsRequest>(), &key);
}

void CPriorityQueues::GetFriends(TTextPairs& out) const {
  if (!CanQueue(kFriends) || !mNeighbours) return;
  mNeighbours->GetFriendList(out);
}

bool CPriorityQueues::IsRequestingFriends() const {
  return mSetUp[kFriends] && mNeighbours && mNeighbours->IsFriendsRequestPending();
}

// ---- Achievements and leaderboards ----

void CPriorityQueues::ReportAchievement(const TName& name, float progress, s32 community) {
  if (!CanQueue(kAchievements) || !mNeighbours || !mNeighbours->IsAchievement(name)) return;
  // A progress that is no number would reach the community as one.
  if (!std::isfinite(progress)) return;
  const TKey key{TAchievementReport::TypeName().c_str(), name.c_str(), community, 0};
  if (TObject* pending = FindMergeable(key)) {
    auto* report = static_cast<TAchievementReport*>(pending);
    if (progress > report->mProgress) report->mProgress = progress;
    return;
  }
  TAchievementReport* record = Make<TAchievementReport>();
  record->mName = name;
  record->mProgress = progress;
  record->mCommunity = community;
  Append(kAchievements, record, &key);
}

void CPriorityQueues::RequestLeaderboard(const TName& name, s32 timeScope, s32 rangeStart, s32 rangeEnd,
                                         bool global) {
  if (!CanQueue(kLeaderboards) || !mNeighbours) return;
  const s32 index = mNeighbours->FindLeaderboard(name);
  if (index < 0) return;
  mNeighbours->InvalidateLeaderboard(u32(index));
  // The community manager's last-request stamp joins with that module.
  const TKey key{TLeaderboardRequest::TypeName().c_str(), name.c_str(), timeScope, global ? 1 : 0};
  if (FindPending(key)) return;
  TLeaderboardRequest* record = Make<TLeaderboardRequest>();
  record->mName = name;
  record->mRangeStart = rangeStart;
  record->mRangeEnd = rangeEnd;
  record->mTimeScope = timeScope;
  record->mGlobal = global ? 1 : 0;
  record->mCommunity = mNeighbours->GetLeaderboardCommunity(u32(index));
  Append(kLeaderboards, record, &key);
}

void CPriorityQueues::RequestLeaderboards(s32 community) {
  if (!mSetUp[kLeaderboards] || !mNeighbours) return;
  const u32 count = mNeighbours->GetLeaderboardCount();
  for (u32 i = 0; i < count; ++i) {
    if (mNeighbours->GetLeaderboardCommunity(i) != community) continue;
    RequestLeaderboard(mNeighbours->GetLeaderboardName(i), mNeighbours->GetLeaderboardTimeScope(i),
                       mNeighbours->GetLeaderboardMinRange(i), mNeighbours->GetLeaderboardMaxRange(i),
                       mNeighbours->IsLeaderboardGlobal(i));
  }
}

void CPriorityQueues::ReportScore(const TName& name, u32 score) {
  if (!mNeighbours) return;
  const s32 index = mNeighbours->FindLeaderboard(name);
  if (index < 0) return;
  ReportScore(name, score, mNeighbours->GetLeaderboardCommunity(u32(index)));
}

void CPriorityQueues::ReportScore(const TName& name, u32 score, s32 community) {
  if (!CanQueue(kLeaderboards) || !mNeighbours || mNeighbours->FindLeaderboard(name) < 0) return;
  const TKey key{TLeaderboardReport::TypeName().c_str(), name.c_str(), community, 0};
  if (TObject* pending = FindMergeable(key)) {
    auto* report = static_cast<TLeaderboardReport*>(pending);
    if (score > report->mScore) report->mScore = score;
    return;
  }
  TLeaderboardReport* record = Make<TLeaderboardReport>();
  record->mName = name;
  record->mScore = score;
  record->mCommunity = community;
  Append(kLeaderboards, record, &key);
}

void CPriorityQueues::QueueMarks() {
  if (CanQueue(kAchievements) && Append(kAchievements, Make<TMark>())) mAchievementsMarkPending = true;
  if (CanQueue(kLeaderboards) && Append(kLeaderboards, Make<TMark>())) mLeaderboardsMarkPending = true;
}

bool CPriorityQueues::SendOfflineReports(bool reportScores, bool reportAchievements) {
  CHelper* helper = CHelper::GetInstance();
  for (s32 community : {CHelper::kGameCenter, CHelper::kGlenwickLite}) {
    const s32 state = helper->GetLoginState(community);
    if (state == 0 || state == 1 || state == 4 || state == 5) return false;
  }
  for (s32 community : {CHelper::kGlenwickLite, CHelper::kGameCenter}) {
    if (!helper->IsLoggedIn(community) || !mNeighbours) continue;
    const TName player = helper->GetLocalUserId(helper->GetCommunityIndex(community));
    dtl::vector<dtl::pair<TName, float>> achievements;
    dtl::vector<dtl::pair<TName, u32>> scores;
    if (!mNeighbours->GetPlayerReports(community, player, achievements, scores)) continue;
    if (reportAchievements)
      for (const auto& report : achievements) ReportAchievement(report.first, report.second, community);
    if (reportScores)
      for (const auto& report : scores) ReportScore(report.first, report.second, community);
    mNeighbours->RemovePlayer(community, player);
  }
  QueueMarks();
  return true;
}

// ---- Metrics ----

void CPriorityQueues::SendMetric(s32 number, const char* event, bool timed, bool trackLocation,
                                 const TTexts* parameters, const dtl::vector<float>* values, res::EditRes* extra) {
  (void)number;
  if (!CanQueue(kMetrics)) return;
  TMetric* record = Make<TMetric>();
  record->mEvent = Text(event);
  record->mTimed = timed ? 1 : 0;
  record->mTrackLocation = trackLocation ? 1 : 0;
  if (parameters) record->mParameters = *parameters;
  if (values) record->mValues = *values;
  if (extra) record->mExtra = cfg::CreateObject<res::EditRes>(0, cfg::TMemoryMonitorInfo(), extra->GetRoot());
  Append(kMetrics, record);
}

void CPriorityQueues::PostMetricsEvent(const TName& name) {
  if (mSetUp[kMetrics] && CMetricsManager::Exists()) CMetricsManager::GetInstance()->AddAction(name);
}

// ---- Facebook ----
// Before any Facebook record is built, the publisher's "WhenQueued" pop-up opens.

namespace {
bool FacebookQueueable(bool canQueue) {
  if (canQueue && facebook::CFacebookPublisher::Exists()) {
    facebook::CFacebookPublisher* publisher = facebook::CFacebookPublisher::GetInstance();
    if (publisher->mPopUpTiming == facebook::CFacebookPublisher::kPopUpWhenQueued) publisher->OpenPopUp();
  }
  return canQueue;
}
}  // namespace

void CPriorityQueues::PublishFacebook(const char* a, const char* b, const char* first, const char* second,
                                      const char* third, const char* extra, const TTextPair* link,
                                      const TTextPairs* properties) {
  if (!FacebookQueueable(CanQueue(kFacebook)) || !mRoundRobin.mLists[kFacebook].empty()) return;
  auto* record = NewPost<TFacebookWithNoAttachment>(first, second, third, extra, link, properties);
  record->mA = Text(a);
  record->mB = Text(b);
  Append(kFacebook, record);
}

void CPriorityQueues::PublishFacebookWithImage(const char* b, const char* c, const char* a, const char* first,
                                               const char* second, const char* third, const char* extra,
                                               const TTextPair* link, const TTextPairs* properties) {
  if (!FacebookQueueable(CanQueue(kFacebook)) || !mRoundRobin.mLists[kFacebook].empty()) return;
  auto* record = NewPost<TFacebookWithImage>(first, second, third, extra, link, properties);
  record->mA = Text(a), record->mB = Text(b), record->mC = Text(c);
  Append(kFacebook, record);
}

void CPriorityQueues::PublishFacebookWithMP3(const char* a, const char* b, const char* c, const char* first,
                                             const char* second, const char* third, const char* extra,
                                             const TTextPair* link, const TTextPairs* properties) {
  if (!FacebookQueueable(CanQueue(kFacebook)) || !mRoundRobin.mLists[kFacebook].empty()) return;
  auto* record = NewPost<TFacebookWithMP3>(first, second, third, extra, link, properties);
  record->mA = Text(a), record->mB = Text(b), record->mC = Text(c);
  Append(kFacebook, record);
}

void CPriorityQueues::PublishFacebookWithSWF(const char* c, const char* d, const char* a, const char* b,
                                             const char* first, const char* second, const char* third,
                                             const char* extra, const TTextPair* link,
                                             const TTextPairs* properties) {
  if (!FacebookQueueable(CanQueue(kFacebook)) || !mRoundRobin.mLists[kFacebook].empty()) return;
  auto* record = NewPost<TFacebookWithSWF>(first, second, third, extra, link, properties);
  record->mA = Text(a), record->mB = Text(b), record->mC = Text(c), record->mD = Text(d);
  Append(kFacebook, record);
}

void CPriorityQueues::InviteFacebookFriends(const char* windowTitle, const char* message) {
  if (!FacebookQueueable(CanQueue(kFacebook)) || !mRoundRobin.mLists[kFacebook].empty()) return;
  auto* record = Make<TFacebookInvite>();
  record->mWindowTitle = Text(windowTitle);
  record->mMessage = Text(message);
  Append(kFacebook, record);
}

void CPriorityQueues::AskFacebookUserID() {
  if (!FacebookQueueable(CanQueue(kFacebook))) return;
  TKey key;
  key.mKind = TFacebookAskForUserID::SubTypeName().c_str();
  if (!FindPending(key)) Append(kFacebook, Make<TFacebookAskForUserID>(), &key);
}

void CPriorityQueues::AskFacebookUserFriends(bool onlineStatus, bool profilePicture) {
  if (!FacebookQueueable(CanQueue(kFacebook))) return;
  TKey key;
  key.mKind = TFacebookAskForUserFriends::SubTypeName().c_str();
  if (FindPending(key)) return;
  auto* record = Make<TFacebookAskForUserFriends>();
  record->mOnlineStatus = onlineStatus ? 1 : 0;
  record->mProfilePicture = profilePicture ? 1 : 0;
  Append(kFacebook, record, &key);
}

void CPriorityQueues::ConnectFacebook() {
  if (!FacebookQueueable(CanQueue(kFacebook))) return;
  TKey key;
  key.mKind = TFacebookConnect::SubTypeName().c_str();
  if (!FindPending(key)) Append(kFacebook, Make<TFacebookConnect>(), &key);
}

void CPriorityQueues::DisconnectFacebook() {
  if (!FacebookQueueable(CanQueue(kFacebook))) return;
  TKey key;
  key.mKind = TFacebookDisconnect::SubTypeName().c_str();
  if (!FindPending(key)) Append(kFacebook, Make<TFacebookDisconnect>(), &key);
}

// ---- Twitter, mail and the URL services ----

void CPriorityQueues::Tweet(const char* text) {
  if (!CanQueue(kTwitter) || !mRoundRobin.mLists[kTwitter].empty()) return;
  auto* record = Make<TTwitterMessage>();
  record->mText = Text(text);
  if (Append(kTwitter, record)) CTwitterMailService::OnQueued(kTwitter);
}

void CPriorityQueues::TweetWithImageURL(const char* text, const char* imageAddress) {
  if (!CanQueue(kTwitter) || !mRoundRobin.mLists[kTwitter].empty()) return;
  auto* record = Make<TTwitterMessageWithImageURL>();
  record->mText = Text(text);
  record->mImageAddress = Text(imageAddress);
  if (Append(kTwitter, record)) CTwitterMailService::OnQueued(kTwitter);
}

void CPriorityQueues::AskTwitterUserID() {
  if (!CanQueue(kTwitter) || !mRoundRobin.mLists[kTwitter].empty()) return;
  if (Append(kTwitter, Make<TTwitterGetUserID>())) CTwitterMailService::OnQueued(kTwitter);
}

void CPriorityQueues::SendMail(const char* t0, const char* t1, const char* t2, const char* t3, const char* t4,
                               const char* t5) {
  if (!CanQueue(kMail) || !mRoundRobin.mLists[kMail].empty()) return;
  auto* record = Make<TMailMessage>();
  const char* texts[6] = {t0, t1, t2, t3, t4, t5};
  for (u32 i = 0; i < 6; ++i) record->mTexts[i] = Text(texts[i]);
  if (Append(kMail, record)) CTwitterMailService::OnQueued(kMail);
}

void CPriorityQueues::ShortenURL(const char* address) {
  if (!CanQueue(kURLShortener)) return;
  auto* record = Make<TURLShortener>();
  record->mAddress = Text(address);
  Append(kURLShortener, record);
}

void CPriorityQueues::CheckHTTPFile(const TName& address, u16 port, const TName& serverPath,
                                    const TName& serverFile) {
  if (!CanQueue(kHTTPCheck)) return;
  auto* record = Make<THTTPCheck>();
  record->mAddress = address;
  record->mPort = port;
  record->mServerPath = serverPath;
  record->mServerFile = serverFile;
  Append(kHTTPCheck, record);
}

void CPriorityQueues::BrowseURL(const char* address, const TTexts* prefixBlockList, const TTexts* fullBlockList,
                                bool openBlockedInSystemBrowser) {
  if (!CanQueue(kBrowseURL) || !mRoundRobin.mLists[kBrowseURL].empty()) return;
  auto* record = Make<TBrowseURL>();
  record->mAddress = Text(address);
  if (prefixBlockList) record->mPrefixBlockList = *prefixBlockList;
  if (fullBlockList) record->mFullBlockList = *fullBlockList;
  record->mOpenBlockedInSystemBrowser = openBlockedInSystemBrowser;
  Append(kBrowseURL, record);
}

void CPriorityQueues::RunBrowserScript(const char* script, TText& result) {
  result.clear();
  if (!mSetUp[kBrowseURL]) return;
  url::CURLBrowser::GetInstance()->RetrieveFromJavascript(script, result);
}

// ---- Tapjoy and notifications ----

void CPriorityQueues::RequestTapjoy() {
  if (CanQueue(kTapjoy)) Append(kTapjoy, Make<TTapjoy>());
}

bool CPriorityQueues::IsTapjoyAvailable() const {
  // Up once the service took the connection, not merely once it was asked.
  const tapjoy::COfferWallClient* client = tapjoy::CTapjoy::GetClient();
  return CanQueue(kTapjoy) && client && client->IsConnected();
}

void CPriorityQueues::ScheduleLocalNotification(const char* key, const char* const texts[5], s32 number,
                                                const s32 date[6], const TTexts* first, const TTexts* second,
                                                bool now) {
  if (!CanQueue(kNotifications) || !mLocalNotifications) return;
  auto* record = Make<TLocalNotification>();
  record->mKey = Text(key);
  CHelper* helper = CHelper::GetInstance();
  for (u32 i = 0; i < 5; ++i) {
    const char* text = texts ? texts[i] : nullptr;
    // The texts shown to the player go out translated: the body and the action's label, the third and
    // fourth texts counted with the key (the replaced name, the sound and the launch image are names).
    record->mTexts[i] = (i == 1 || i == 2) ? Text(helper->Translate(TName(text ? text : ""))) : Text(text);
  }
  record->mNumber = number;
  for (u32 i = 0; i < 6; ++i) record->mDate[i] = date ? date[i] : 0;
  if (first) record->mLists[0] = *first;
  if (second) record->mLists[1] = *second;
  if (!Append(kNotifications, record)) return;
  if (!now) return;
  // At once, outside the dispatch: the new record is handed to the executor and taken out of its
  // list, and whatever request is in flight (of any service) keeps its place, state and service.
  if (IRequestService* service = mServices[kNotifications]) {
    service->ExecuteNow(*this, *record);
    TList& list = mRoundRobin.mLists[kNotifications];
    for (u32 i = list.size(); i-- > 0;) {
      if (list[i] != record) continue;
      // The first record may be the request in flight: only a later one is taken here.
      if (i == 0 && mState != kIdle && mRoundRobin.mCurrentService == kNotifications) break;
      Unindex(kNotifications, record);
      list.erase(list.begin() + i);
      DestroyRecord(record);
      break;
    }
  }
}

void CPriorityQueues::SendPushNotification(const char* const texts[6], s32 number) {
  if (!CanQueue(kNotifications) || !mPushServer) return;
  auto* record = Make<TPushNotification>();
  for (u32 i = 0; i < 6; ++i) record->mTexts[i] = Text(texts ? texts[i] : nullptr);
  record->mNumber = number;
  Append(kNotifications, record);
}

}  // namespace qoz::social
