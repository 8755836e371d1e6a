#pragma once
// The executors and completion events of the services the gut community module serves:
// Achievements, Leaderboards, Friends and NickChange. Each executor waits while the communities it
// needs have not finished their login, drops the requests of a community that failed, writes the
// request's parameters into the settings ("Community_..." keys) and starts the module's operation.
// While the module is missing a started request ends at once as a failure.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CCommunityServices final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
  // The settings text of a leaderboard time scope: 0 all time, 1 week, any other today.
  static const char* TimeScopeText(s32 timeScope);

 private:
  void ExecuteAchievements(CPriorityQueues& queue);
  void ExecuteLeaderboards(CPriorityQueues& queue);
  void ExecuteFriends(CPriorityQueues& queue);
  void ExecuteNickChange(CPriorityQueues& queue);
  // The first record of Achievements or Leaderboards to work on; null when the logins are waited
  // for, the list is empty or a mark was reached (and cleared).
  CPriorityQueues::TObject* FirstReport(CPriorityQueues& queue, u32 service);
  // A started operation that nobody took: the request ends as a failure now.
  void Started(CPriorityQueues& queue, bool started);
};

// The gut community module as the queue's neighbour: the login steps and the executors start its
// requests through it. Each call answers false (nothing started) while the social helper knows no
// module; otherwise the module takes the request, and its answer or its notification ("busy"
// included) comes back as a raised action.
class CPackager;

// Also the catalogues' and the packager's neighbour: the queue's questions about achievements,
// leaderboards and friends go to the catalogues (while they exist), its offline reports to the
// packager, its Game Center questions to the bridge.
class CCommunityNeighbours : public ISocialNeighbours {
 public:
  void SetPackager(CPackager* packager) { mPackager = packager; }

  bool IsAchievement(const TName& name) const override;
  u32 GetAchievementCount() const override;
  s32 FindLeaderboard(const TName& name) const override;
  u32 GetLeaderboardCount() const override;
  TName GetLeaderboardName(u32 index) const override;
  s32 GetLeaderboardCommunity(u32 index) const override;
  s32 GetLeaderboardTimeScope(u32 index) const override;
  s32 GetLeaderboardMinRange(u32 index) const override;
  s32 GetLeaderboardMaxRange(u32 index) const override;
  bool IsLeaderboardGlobal(u32 index) const override;
  void InvalidateLeaderboard(u32 index) override;
  void MarkAllLeaderboardsLoaded() override;
  bool GetPlayerReports(s32 community, const TName& player, dtl::vector<dtl::pair<TName, float>>& achievements,
                        dtl::vector<dtl::pair<TName, u32>>& scores) override;
  void RemovePlayer(s32 community, const TName& player) override;
  bool KeepUnsentAchievement(s32 community, const TName& name, float progress) override;
  bool KeepUnsentScore(s32 community, const TName& name, u32 score) override;
  void OnAchievementDelivered(s32 community, const TName& name, float progress) override;
  void OnScoreDelivered(s32 community, const TName& name, u32 score) override;
  TName GetAchievementServerName(const TName& name) const override;
  TName GetLeaderboardCategory(u32 index) const override;
  void OnAchievementProgressReported(const TName& name, float progress) override;
  void OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, s32 rangeStart, s32 rangeEnd) override;

  bool CommunityLogin() override;
  bool CommunityCreateAccount() override;
  bool CommunityLogout() override;
  bool CommunityRequestAchievementProgress() override;
  bool CommunityReportAchievementProgress() override;
  bool CommunityRequestLeaderboard() override;
  bool CommunityReportScore() override;
  bool CommunityRequestFriends() override;

  // The friends catalogue and the Game Center bridge.
  void GetFriendList(queue::TTextPairs& out) const override;
  bool IsFriendsRequestPending() const override;
  void OnFriendsReceived() override;
  void SetFriendsRequestPending(bool pending) override;
  // Asks the bridge for the player (authenticating when needed); false when Game Center is not
  // available, so that nobody waits for an answer that will not come.
  bool RequestGameCenterPlayer() override;
  bool IsGameCenterAuthenticated() override;

 private:
  CPackager* mPackager = nullptr;
};

}  // namespace qoz::social
