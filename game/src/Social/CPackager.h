#pragma once
// Keeps achievement and leaderboard reports their community has not received yet, so they survive
// the end of the application: it lives in the community manager's backup ("CommMgrBackUp.dat"). At
// each save it copies the request queue's pending reports under the current player of every
// logged-in community and writes all it holds ("FileVersion", "Communities" and, with no community
// logged in, every achievement's progress as "OfflineAchievements"); at start it reads them back,
// and once the communities have logged in again the queue takes the current player's reports.
//
// Reports are kept per community and player, at most one per name: a report merged into a record
// keeps the greater of the two values.
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
namespace res {
class CEditResRef;
}
}  // namespace qoz

namespace qoz::social {

class CPackager {
 public:
  using TName = qot::HashStringNS;
  using TAchievementReports = dtl::vector<dtl::pair<TName, float>>;
  using TLeaderboardReports = dtl::vector<dtl::pair<TName, u32>>;

  // What a backup may make the packager hold: players per community and reports per player beyond
  // these are not read.
  static constexpr u32 kMaxPlayers = 64;
  static constexpr u32 kMaxReports = 1024;

  struct TCommunity {
    struct TPlayer {
      TName mPlayerId;
      TAchievementReports mAchievementReports;
      TLeaderboardReports mLeaderboardReports;
    };
    s32 mCommunity = 0;
    dtl::vector<TPlayer> mPlayers;
  };

  // Packs the configured communities' pending reports (for the player each is owed to), then writes "FileVersion", "Communities" and,
  // when due, "OfflineAchievements" into the backup's root dictionary.
  bool Save(res::CEditResRef& root);
  // Whether a save now writes "OfflineAchievements": a community configured and none logged in, or
  // progress restored from the last backup that the linked reconciliation has not applied yet (a
  // save before then would lose it).
  static bool WritesOfflineProgress();
  // The progress a save writes for an achievement: its own, or the restored one while that is
  // larger and not applied yet.
  static float SavedProgress(const TName& achievement);
  void Load(const resLock& root, bool readOfflineProgress);
  bool GetPlayerReports(s32 community, const TName& player, TAchievementReports& achievements,
                        TLeaderboardReports& scores) const;
  bool RemovePlayer(s32 community, const TName& player);
  // A report its community could not take (not logged in): kept, merged, for the community's known
  // player (the logged-in one, else the one its platform knows); false when no player is known.
  // An achievement's progress waits in the catalogue (its offline progress goes through the
  // backup); a score waits here.
  bool KeepUnsentAchievement(s32 community, const TName& name, float progress);
  bool KeepUnsentScore(s32 community, const TName& name, u32 score);
  // The community took a report: a kept one no greater is owed no more, so a backup written later in
  // the run does not send it again at the next start.
  void OnAchievementDelivered(s32 community, const TName& name, float progress);
  void OnScoreDelivered(s32 community, const TName& name, u32 score);
  // The player a community's reports are kept for now.
  static TName OwedPlayer(s32 community);

  const dtl::vector<TCommunity>& GetCommunities() const { return mCommunities; }
  // The record of that player, made when there is none (null once the community holds its most).
  TCommunity::TPlayer* FindOrAddPlayer(s32 community, const TName& player);
  static void Merge(TAchievementReports& reports, const TName& name, float progress);
  static void Merge(TLeaderboardReports& reports, const TName& name, u32 score);

 private:
  void Pack(s32 community);
  TCommunity::TPlayer* FindOwedPlayer(s32 community);
  // Drops the owed player's report of that name when it is no greater than the value delivered.
  template <typename TReports, typename TValue>
  void Forget(s32 community, TReports TCommunity::TPlayer::*reports, const TName& name, TValue value);
  void SayKept(s32 community);
  const TCommunity::TPlayer* FindPlayer(s32 community, const TName& player) const;

  dtl::vector<TCommunity> mCommunities;
  // Each community's first kept report is told once.
  bool mToldKept[2] = {false, false};
};

}  // namespace qoz::social
