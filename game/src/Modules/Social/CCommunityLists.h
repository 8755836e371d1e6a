#pragma once
// The application's side of the community module: the platform game service layer the Game Center
// community calls (configured from the "GameCenter" section), and the GUI providers of the lists the
// module fetches. Each provider is made with the first list of its kind and handed every later one,
// as the module announces them ("DoComRequestFriends_Ok", "DoComRequestLeaderboard_Ok",
// "DoComRequestAchievementProgress_Ok"), before any state acts on the announcement.
#include "Game/WeakPtr.h"
#include "gut/CGameStates.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz {
class comAchievementProgressList;
class comFriendsList;
class comLeaderboardPage;
}  // namespace qoz

namespace qoz::com {
class CGameKit;
}

namespace qoz::gut {
class CAchievementsProvider;
class CCommunityModule;
class CFriendsProvider;
class CLeaderboardProvider;
}  // namespace qoz::gut

namespace qoz::game {

struct TMsgQueryToken;

class CCommunityLists : public CWeakRefTarget {
 public:
  explicit CCommunityLists(CGameStates* states);
  ~CCommunityLists();
  CCommunityLists(const CCommunityLists&) = delete;
  CCommunityLists& operator=(const CCommunityLists&) = delete;

  // Installs the layer when the section configures one; false (nothing installed) otherwise.
  bool InstallGameKit(const resLock& section);
  void SetModule(gut::CCommunityModule* module) { mModule = module; }

  // The platform token of the game service: the installed layer's authenticated player id, with
  // the service's proof of it.
  void OnQueryToken(const TMsgQueryToken* msg);

  // The action filter: it only looks, it never swallows an action.
  bool OnAction(const qot::HashStringNS& action);

  // A list for its provider, as the module's announcements hand them: the provider is made with the
  // first valid one and refreshed with every later one.
  void TakeFriends(const comFriendsList& list);
  void TakeLeaderboard(const comLeaderboardPage& page);
  void TakeAchievements(const comAchievementProgressList& list);

  gut::CAchievementsProvider* GetAchievements() const { return mAchievements; }
  gut::CFriendsProvider* GetFriends() const { return mFriends; }
  gut::CLeaderboardProvider* GetLeaderboard() const { return mLeaderboard; }

 private:
  CGameStates* mStates = nullptr;
  gut::CCommunityModule* mModule = nullptr;
  com::CGameKit* mKit = nullptr;
  bool mAnswersTokens = false;
  gut::CAchievementsProvider* mAchievements = nullptr;
  gut::CFriendsProvider* mFriends = nullptr;
  gut::CLeaderboardProvider* mLeaderboard = nullptr;
};

}  // namespace qoz::game
