#include "Social/CCommunityServices.h"

#include <cstdio>

#include "Social/CAchievements.h"
#include "Social/CFriends.h"
#include "Social/CHelper.h"
#include "Social/CLeaderboards.h"
#include "Social/CPackager.h"
#include "Social/IGameCenter.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using namespace queue;

const qot::HashStringConst kCurrentCommunity("Community_CurrentCommunity");
const qot::HashStringConst kLeaderboardCategory("Community_LeaderboardCategory");
const qot::HashStringConst kLeaderboardRange("Community_LeaderboardRange");
const qot::HashStringConst kLeaderboardTimeScope("Community_LeaderboardTimeScope");
const qot::HashStringConst kLeaderboardPlayerScope("Community_LeaderboardPlayerScope");
const qot::HashStringConst kAchievementName("Community_ReportAchievementProgress_Achievement");
const qot::HashStringConst kAchievementValue("Community_ReportAchievementProgress_Value");
const qot::HashStringConst kScoreCategory("Community_ReportScore_Category");
const qot::HashStringConst kScoreValues("Community_ReportScore_Values");
const qot::HashStringConst kFriendsOk("DoComRequestFriends_Ok");
const qot::HashStringConst kAchievementRequestOk("DoComRequestAchievementProgress_Ok");
const qot::HashStringConst kAchievementReportOk("DoComReportAchievementProgress_Ok");
const qot::HashStringConst kLeaderboardOk("DoComRequestLeaderboard_Ok");
const qot::HashStringConst kScoreOk("DoComReportScore_Ok");
const qot::HashStringConst kNickOk("DoComChangeAccountInfo_Ok");

bool gModuleReported = false;

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

// A community has finished its login, one way or the other.
bool Ready(s32 state) { return state != CHelper::kNotStarted && state != 4; }

}  // namespace

const char* CCommunityServices::TimeScopeText(s32 timeScope) {
  return timeScope == 0 ? "TimeScope_AllTime" : timeScope == 1 ? "TimeScope_Week" : "TimeScope_Today";
}

void CCommunityServices::Execute(CPriorityQueues& queue, u32 service) {
  switch (service) {
    case CPriorityQueues::kAchievements: ExecuteAchievements(queue); break;
    case CPriorityQueues::kLeaderboards: ExecuteLeaderboards(queue); break;
    case CPriorityQueues::kFriends: ExecuteFriends(queue); break;
    case CPriorityQueues::kNickChange: ExecuteNickChange(queue); break;
    default: break;
  }
}

void CCommunityServices::Started(CPriorityQueues& queue, bool started) {
  if (started) return;
  if (!gModuleReported)
    std::fprintf(stderr, "social queue: a community request came before the communities were set up: it is dropped\n");
  gModuleReported = true;
  queue.FinishRequest();
}

CPriorityQueues::TObject* CCommunityServices::FirstReport(CPriorityQueues& queue, u32 service) {
  CHelper* helper = CHelper::GetInstance();
  if (!Ready(helper->GetLoginState(CHelper::kGameCenter)) || !Ready(helper->GetLoginState(CHelper::kGlenwickLite))) {
    queue.WaitForCommunity();
    return nullptr;
  }
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty()) return nullptr;
  if (list.front()->GetType() != TMark::TypeName()) return list.front();
  queue.BeginRequest(service);
  if (service == CPriorityQueues::kAchievements) queue.ClearAchievementsMark();
  else queue.ClearLeaderboardsMark();
  queue.FinishRequest();
  return nullptr;
}

void CCommunityServices::ExecuteAchievements(CPriorityQueues& queue) {
  TObject* record = FirstReport(queue, CPriorityQueues::kAchievements);
  if (!record) return;
  CHelper* helper = CHelper::GetInstance();
  const NS type = record->GetType();
  ISocialNeighbours* neighbours = queue.GetNeighbours();
  CSettings* settings = Settings();
  const bool isRequest = type == TAchievementRequest::TypeName();
  if (!isRequest && type != TAchievementReport::TypeName()) return;
  const s32 community = isRequest ? static_cast<TAchievementRequest*>(record)->mCommunity
                                  : static_cast<TAchievementReport*>(record)->mCommunity;
  const s32 state = helper->GetLoginState(community);
  if (state == CHelper::kUnavailable) {
    // A report is the player's progress: it waits for the community's next login instead of going.
    if (!isRequest && neighbours) {
      const auto* report = static_cast<TAchievementReport*>(record);
      neighbours->KeepUnsentAchievement(community, report->mName, report->mProgress);
    }
    queue.RemoveFirst(CPriorityQueues::kAchievements);
    return;
  }
  if (state != CHelper::kLoggedIn) return;
  queue.BeginRequest(CPriorityQueues::kAchievements);
  if (settings) settings->SetInt(kCurrentCommunity.Get(), helper->GetCommunityIndex(community));
  if (isRequest) {
    Started(queue, neighbours && neighbours->CommunityRequestAchievementProgress());
    return;
  }
  const auto* report = static_cast<TAchievementReport*>(record);
  if (settings) {
    const NS server = neighbours ? neighbours->GetAchievementServerName(report->mName) : NS();
    settings->SetString(kAchievementName.Get(), server.c_str());
    settings->SetFloat(kAchievementValue.Get(), report->mProgress);
  }
  Started(queue, neighbours && neighbours->CommunityReportAchievementProgress());
}

void CCommunityServices::ExecuteLeaderboards(CPriorityQueues& queue) {
  TObject* record = FirstReport(queue, CPriorityQueues::kLeaderboards);
  if (!record) return;
  CHelper* helper = CHelper::GetInstance();
  const NS type = record->GetType();
  ISocialNeighbours* neighbours = queue.GetNeighbours();
  CSettings* settings = Settings();
  const bool isRequest = type == TLeaderboardRequest::TypeName();
  if (!isRequest && type != TLeaderboardReport::TypeName()) return;
  const NS name = isRequest ? static_cast<TLeaderboardRequest*>(record)->mName : static_cast<TLeaderboardReport*>(record)->mName;
  const s32 community = isRequest ? static_cast<TLeaderboardRequest*>(record)->mCommunity
                                  : static_cast<TLeaderboardReport*>(record)->mCommunity;
  queue.BeginRequest(CPriorityQueues::kLeaderboards);
  if (helper->GetLoginState(community) == CHelper::kUnavailable) {
    if (!isRequest && neighbours)
      neighbours->KeepUnsentScore(community, name, static_cast<TLeaderboardReport*>(record)->mScore);
    queue.FinishRequest();
    return;
  }
  const s32 index = neighbours ? neighbours->FindLeaderboard(name) : -1;
  const NS category = neighbours && index >= 0 ? neighbours->GetLeaderboardCategory(u32(index)) : NS();
  if (settings) {
    if (isRequest) {
      const auto* request = static_cast<TLeaderboardRequest*>(record);
      char range[257];
      sal::SPrintf(range, s32(sizeof(range)), "Range_%d_%d", request->mRangeStart, request->mRangeEnd);
      settings->SetString(kLeaderboardCategory.Get(), category.c_str());
      settings->SetString(kLeaderboardRange.Get(), range);
      settings->SetString(kLeaderboardTimeScope.Get(), TimeScopeText(request->mTimeScope));
      settings->SetString(kLeaderboardPlayerScope.Get(),
                          community == CHelper::kGlenwickLite || request->mGlobal ? "PlayerScope_Global" : "PlayerScope_Friend_Only");
    } else {
      char score[16];
      sal::SPrintf(score, s32(sizeof(score)), "%u", static_cast<TLeaderboardReport*>(record)->mScore);
      settings->SetString(kScoreCategory.Get(), category.c_str());
      settings->SetString(kScoreValues.Get(), score);
    }
    settings->SetInt(kCurrentCommunity.Get(), helper->GetCommunityIndex(community));
  }
  Started(queue, neighbours && (isRequest ? neighbours->CommunityRequestLeaderboard() : neighbours->CommunityReportScore()));
}

void CCommunityServices::ExecuteFriends(CPriorityQueues& queue) {
  if (!queue.IsGameCenterConfigured()) return;
  CHelper* helper = CHelper::GetInstance();
  const s32 state = helper->GetLoginState(CHelper::kGameCenter);
  if (!Ready(state)) {
    queue.WaitForCommunity();
    return;
  }
  const CPriorityQueues::TList& list = queue.GetList(CPriorityQueues::kFriends);
  if (list.empty() || list.front()->GetType() != TFriendsRequest::TypeName()) return;
  queue.BeginRequest(CPriorityQueues::kFriends);
  if (state == CHelper::kUnavailable) {
    queue.FinishRequest();
    return;
  }
  if (CSettings* settings = Settings()) settings->SetInt(kCurrentCommunity.Get(), helper->GetCommunityIndex(CHelper::kGameCenter));
  ISocialNeighbours* neighbours = queue.GetNeighbours();
  const bool started = neighbours && neighbours->CommunityRequestFriends();
  if (started) neighbours->SetFriendsRequestPending(true);
  Started(queue, started);
}

void CCommunityServices::ExecuteNickChange(CPriorityQueues& queue) {
  CHelper* helper = CHelper::GetInstance();
  const s32 state = helper->GetLoginState(CHelper::kGlenwickLite);
  if (!Ready(state)) {
    queue.WaitForCommunity();
    return;
  }
  if (state == CHelper::kUnavailable) {
    queue.RemoveFirst(CPriorityQueues::kNickChange);
    return;
  }
  // Otherwise nothing starts: no operation of this system builds a nick change, and the community
  // module has no operation for one.
}

IRequestService::ECompletion CCommunityServices::OnCompletion(CPriorityQueues& queue, const NS& action, const NS& request) {
  ISocialNeighbours* neighbours = queue.GetNeighbours();
  const CPriorityQueues::TList& current = queue.GetList(queue.GetCurrentService());
  TObject* record = current.empty() ? nullptr : current.front();
  if (action == kFriendsOk.Get() && request == TFriendsRequest::TypeName()) {
    if (neighbours) neighbours->OnFriendsReceived();
  } else if (action == kAchievementRequestOk.Get() && request == TAchievementRequest::TypeName()) {
  } else if (action == kAchievementReportOk.Get() && request == TAchievementReport::TypeName()) {
    const auto* report = static_cast<TAchievementReport*>(record);
    if (neighbours && report) {
      neighbours->OnAchievementProgressReported(report->mName, report->mProgress);
      neighbours->OnAchievementDelivered(report->mCommunity, report->mName, report->mProgress);
    }
  } else if (action == kLeaderboardOk.Get() && request == TLeaderboardRequest::TypeName()) {
    const auto* leaderboard = static_cast<TLeaderboardRequest*>(record);
    if (neighbours && leaderboard) neighbours->OnLeaderboardReceived(leaderboard->mName, leaderboard->mTimeScope, leaderboard->mGlobal != 0,
                                                                   leaderboard->mRangeStart, leaderboard->mRangeEnd);
  } else if (action == kScoreOk.Get() && request == TLeaderboardReport::TypeName()) {
    const auto* report = static_cast<TLeaderboardReport*>(record);
    if (report && neighbours) neighbours->OnScoreDelivered(report->mCommunity, report->mName, report->mScore);
    if (report && neighbours && queue.IsAutoRequestLeaderboardOnReport()) {
      const s32 index = neighbours->FindLeaderboard(report->mName);
      if (index >= 0)
        queue.RequestLeaderboard(report->mName, neighbours->GetLeaderboardTimeScope(u32(index)),
                                 neighbours->GetLeaderboardMinRange(u32(index)), neighbours->GetLeaderboardMaxRange(u32(index)),
                                 neighbours->IsLeaderboardGlobal(u32(index)));
    }
  } else if (action == kNickOk.Get() && request == TNickChange::TypeName()) {
  } else {
    return kNoMatch;
  }
  queue.FinishRequest();
  return kConsumed;
}

namespace {

bool Run(void (gut::CCommunityModule::*request)()) {
  gut::CCommunityModule* communities = CHelper::GetInstance()->Communities();
  if (!communities) return false;
  (communities->*request)();
  return true;
}

}  // namespace

bool CCommunityNeighbours::CommunityLogin() { return Run(&gut::CCommunityModule::DoComLogin); }
bool CCommunityNeighbours::CommunityCreateAccount() { return Run(&gut::CCommunityModule::DoComCreateAccount); }
bool CCommunityNeighbours::CommunityLogout() { return Run(&gut::CCommunityModule::DoComLogout); }
bool CCommunityNeighbours::CommunityRequestAchievementProgress() {
  return Run(&gut::CCommunityModule::DoComRequestAchievementProgress);
}
bool CCommunityNeighbours::CommunityReportAchievementProgress() {
  return Run(&gut::CCommunityModule::DoComReportAchievementProgress);
}
bool CCommunityNeighbours::CommunityRequestLeaderboard() { return Run(&gut::CCommunityModule::DoComRequestLeaderboard); }
bool CCommunityNeighbours::CommunityReportScore() { return Run(&gut::CCommunityModule::DoComReportScore); }
bool CCommunityNeighbours::CommunityRequestFriends() { return Run(&gut::CCommunityModule::DoComRequestFriends); }

namespace {

CAchievements* Achievements() { return CAchievements::Exists() ? CAchievements::GetInstance() : nullptr; }
CLeaderboards* Leaderboards() { return CLeaderboards::Exists() ? CLeaderboards::GetInstance() : nullptr; }
const CLeaderboards::TLeaderboard* Leaderboard(u32 index) {
  CLeaderboards* catalogue = Leaderboards();
  return catalogue && index < catalogue->GetCount() ? &catalogue->GetLeaderboard(index) : nullptr;
}

}  // namespace

bool CCommunityNeighbours::IsAchievement(const TName& name) const {
  const CAchievements* catalogue = Achievements();
  return catalogue && catalogue->Find(name);
}
u32 CCommunityNeighbours::GetAchievementCount() const {
  const CAchievements* catalogue = Achievements();
  return catalogue ? catalogue->GetCount() : 0;
}
s32 CCommunityNeighbours::FindLeaderboard(const TName& name) const {
  const CLeaderboards* catalogue = Leaderboards();
  return catalogue ? catalogue->IndexOf(name) : -1;
}
u32 CCommunityNeighbours::GetLeaderboardCount() const {
  const CLeaderboards* catalogue = Leaderboards();
  return catalogue ? catalogue->GetCount() : 0;
}
CCommunityNeighbours::TName CCommunityNeighbours::GetLeaderboardName(u32 index) const {
  const auto* record = Leaderboard(index);
  return record ? record->mName : TName();
}
s32 CCommunityNeighbours::GetLeaderboardCommunity(u32 index) const {
  const auto* record = Leaderboard(index);
  return record ? record->mCommunity : 0;
}
s32 CCommunityNeighbours::GetLeaderboardTimeScope(u32 index) const {
  const auto* record = Leaderboard(index);
  return record ? record->mTimeScope : 0;
}
s32 CCommunityNeighbours::GetLeaderboardMinRange(u32 index) const {
  const auto* record = Leaderboard(index);
  return record ? s32(record->mMinRange) : 0;
}
s32 CCommunityNeighbours::GetLeaderboardMaxRange(u32 index) const {
  const auto* record = Leaderboard(index);
  return record ? s32(record->mMaxRange) : 0;
}
bool CCommunityNeighbours::IsLeaderboardGlobal(u32 index) const {
  const auto* record = Leaderboard(index);
  return record && record->mGlobal;
}
void CCommunityNeighbours::InvalidateLeaderboard(u32 index) {
  if (const auto* record = Leaderboard(index)) Leaderboards()->Invalidate(record->mName);
}
void CCommunityNeighbours::MarkAllLeaderboardsLoaded() {
  if (CLeaderboards* catalogue = Leaderboards()) catalogue->MarkAllLoaded();
}
bool CCommunityNeighbours::GetPlayerReports(s32 community, const TName& player,
                                            dtl::vector<dtl::pair<TName, float>>& achievements,
                                            dtl::vector<dtl::pair<TName, u32>>& scores) {
  return mPackager && mPackager->GetPlayerReports(community, player, achievements, scores);
}
void CCommunityNeighbours::RemovePlayer(s32 community, const TName& player) {
  if (mPackager) mPackager->RemovePlayer(community, player);
}
bool CCommunityNeighbours::KeepUnsentAchievement(s32 community, const TName& name, float progress) {
  return mPackager && mPackager->KeepUnsentAchievement(community, name, progress);
}
bool CCommunityNeighbours::KeepUnsentScore(s32 community, const TName& name, u32 score) {
  return mPackager && mPackager->KeepUnsentScore(community, name, score);
}
void CCommunityNeighbours::OnAchievementDelivered(s32 community, const TName& name, float progress) {
  if (mPackager) mPackager->OnAchievementDelivered(community, name, progress);
}
void CCommunityNeighbours::OnScoreDelivered(s32 community, const TName& name, u32 score) {
  if (mPackager) mPackager->OnScoreDelivered(community, name, score);
}
CCommunityNeighbours::TName CCommunityNeighbours::GetAchievementServerName(const TName& name) const {
  const CAchievements* catalogue = Achievements();
  return catalogue ? catalogue->GetServerName(name) : TName();
}
CCommunityNeighbours::TName CCommunityNeighbours::GetLeaderboardCategory(u32 index) const {
  const auto* record = Leaderboard(index);
  return record ? record->mCategory : TName();
}
void CCommunityNeighbours::OnAchievementProgressReported(const TName& name, float progress) {
  if (CAchievements* catalogue = Achievements()) catalogue->OnProgressReported(name, progress);
}
void CCommunityNeighbours::OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, s32 rangeStart,
                                                 s32 rangeEnd) {
  CLeaderboards* catalogue = Leaderboards();
  if (!catalogue) return;
  // No more rows than were asked for are kept: rangeStart..rangeEnd, both counted.
  const s64 asked = s64(rangeEnd) - s64(rangeStart) + 1;
  const u32 rows = asked <= 0 ? 0u : asked >= s64(CLeaderboards::kMaxRows) ? CLeaderboards::kMaxRows : u32(asked);
  catalogue->OnLeaderboardReceived(name, timeScope, global, rows);
}

namespace {

CFriends* Friends() { return CFriends::Exists() ? CFriends::GetInstance() : nullptr; }

}  // namespace

void CCommunityNeighbours::GetFriendList(queue::TTextPairs& out) const {
  const CFriends* friends = Friends();
  for (u32 i = 0; friends && i < friends->GetCount(); ++i) {
    const CFriends::TFriend* record = friends->GetFriend(i);
    out.push_back(queue::TTextPair(record->mName, record->mId));
  }
}
bool CCommunityNeighbours::IsFriendsRequestPending() const {
  const CFriends* friends = Friends();
  return friends && friends->IsRequestPending();
}
void CCommunityNeighbours::OnFriendsReceived() {
  CFriends* friends = Friends();
  if (!friends) return;
  friends->Refresh();
  friends->RaiseActionWhenFriends();
  friends->SetRequestPending(false);
}
void CCommunityNeighbours::SetFriendsRequestPending(bool pending) {
  if (CFriends* friends = Friends()) friends->SetRequestPending(pending);
}
bool CCommunityNeighbours::RequestGameCenterPlayer() {
  if (!IGameCenter::IsGameCenterAvailable()) return false;
  GameCenter_RequestPlayer(true);
  return true;
}
bool CCommunityNeighbours::IsGameCenterAuthenticated() { return GameCenter_IsAuthenticated(); }

}  // namespace qoz::social
