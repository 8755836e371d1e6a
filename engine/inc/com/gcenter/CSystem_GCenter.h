#pragma once
// The Game Center community back end: the system behind a comSystem of type "GCenter", made by the
// registry entry "GCenter". It owns the login session and the friends, leaderboard and achievement
// services, keeps the Game Center users it has seen, and answers thirteen queries, one at a time:
// "connect", "Disconnect" and "logout" need no platform work; "login" goes to the session and sets
// the logged-in flag; the others are forwarded to the service that runs them.
//
// The entry says the back end is available when the platform layer is installed and configured and
// its platform version is 4.1 or later, compared number by number.
#include "com/CUniqueProcess.h"
#include "com/comSystem.h"
#include "com/gcenter/CCommunityService.h"
#include "qot/dtl/CRefPtr.h"
#include "res/CRes.h"
#include "sal/TDateTime.h"

namespace qoz::com {

class CSession_GCenter;
class CFriends_GCenter;
class CLeaderboardMgr_GCenter;
class CAchievementMgr_GCenter;
class CImage;

class CUser_GCenter : public IUser {
 public:
  bool Init(const qot::HashStringNS& id);
  void End() override;

  qot::HashStringNS GetId() const override { return mId; }
  qot::HashStringCS GetName() const override { return mName; }
  bool IsFriend() const override { return mFriend; }
  bool GetSecondFlag() const override { return mSecondFlag; }
  const res::CRes* GetExtraInfo() const override { return &mExtraInfo; }

  qot::HashStringCS mName;
  bool mFriend = false;
  bool mSecondFlag = false;
  qot::HashStringNS mId;
  res::CRes mExtraInfo;
};

class CSystem_GCenter : public CSystem {
 public:
  enum eProcess : s32 {
    eProcess_Connect = 0,
    eProcess_Disconnect = 1,
    eProcess_Login = 2,
    eProcess_CreateAccount = 3,
    eProcess_ReportAchivementProgress = 4,
    eProcess_RequestAchievementProgress = 5,
    eProcess_ReportScore = 6,
    eProcess_RequestLeaderboard = 7,
    eProcess_RequestConfigParams = 8,
    eProcess_RequestAchievements = 9,
    eProcess_RequestFriends = 10,
    eProcess_ChangeAccountExtraInfo = 11,
    eProcess_Logout = 12,
  };
  enum eSubProcess : s32 { eSubProcess_None = 0 };

  // A context of the forwarding executors: the system, and the service they forward to.
  struct TContext : IQueryExecContext {
    CSystem_GCenter* mSystem = nullptr;
    CCommunityService* mService = nullptr;
  };

  ~CSystem_GCenter() override;

  bool Init(const qot::HashStringNS& type, s32 index, const resLock& options, const comSystem::TResultDelegate& delegate);
  void End() override;

  bool IsConnected() const override { return true; }
  bool IsLoggedIn() const override;
  bool IsBusy() const override;
  qot::HashStringNS GetType() const override;
  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) override;
  CSession* GetSession() const override;
  CFriends* GetFriends() const override;
  CLeaderboardMgr* GetLeaderboardMgr() const override;
  CAchievementMgr* GetAchievementMgr() const override;
  comUser* FindUser(const qot::HashStringNS& id) override;
  comUser* CreateUser(const qot::HashStringNS& id, const resLock& tree) override;
  comUser* AddUser(const qot::HashStringNS& id, const qot::HashStringCS& name, bool isFriend,
                   const resLock& extra) override;
  bool UpdateUser(comUser& user, const resLock& tree) override;
  bool SetUserFields(comUser& user, const qot::HashStringCS& name, bool isFriend, const resLock& extra) override;

  CSession_GCenter* GetGCenterSession() const { return mSession.get(); }
  CFriends_GCenter* GetGCenterFriends() const { return mFriends.get(); }
  CLeaderboardMgr_GCenter* GetGCenterLeaderboards() const { return mLeaderboards.get(); }
  CAchievementMgr_GCenter* GetGCenterAchievements() const { return mAchievements.get(); }
  const dtl::vector<comUser>& GetUsers() const { return mUsers; }
  const dtl::vector<CCommunityService*>& GetServices() const { return mServices; }
  const comQueryMgr& GetQueryMgr() const { return mManager; }

  // The forwarding executors waiting for their service's answer, which comes through the system;
  // counted, so that an executor outliving the system still finds the list.
  struct TForwarding : dtl::CRefCount {
    dtl::vector<void*> mWaiting;
    CSystem_GCenter* mSystem = nullptr;
  };
  TForwarding* GetForwarding() const { return mForwarding.get(); }
  comQuery::TResultDelegate ForwardedDelegate();

 private:
  void OnForwarded(const comQuery& query);
  void OnQueryFinished(const comQuery& query);

  comQueryMgr mManager;
  CUniqueProcess<eProcess, eSubProcess> mProcesses;
  dtl::vector<CCommunityService*> mServices;
  dtl::vector<comUser> mUsers;
  dtl::CRefPtr<CSession_GCenter> mSession;
  dtl::CRefPtr<CFriends_GCenter> mFriends;
  dtl::CRefPtr<CLeaderboardMgr_GCenter> mLeaderboards;
  dtl::CRefPtr<CAchievementMgr_GCenter> mAchievements;
  bool mLoggedIn = false;
  TContext mSystemContext;
  TContext mAchievementsContext;
  TContext mLeaderboardsContext;
  TContext mSessionContext;
  TContext mFriendsContext;
  dtl::CRefPtr<TForwarding> mForwarding;
};

// The registry entry "GCenter".
class CSystemEntry_GCenter : public CSystemEntry {
 public:
  qot::HashStringNS GetName() const override;
  bool IsAvailable() const override;
  bool Supports(s32 kind, const qot::HashStringNS& queryName) const override;
  CSystem* Create(const qot::HashStringNS& type, s32 index, const resLock& options,
                  const comSystem::TResultDelegate& delegate) const override;
};

// Whether a platform version text is at least the minimum, compared number by number ("4.10" is
// past "4.9"); a text that does not begin with a number is not.
bool IsGameCenterVersionAtLeast(const char* version, const char* minimum);

// A platform date (Unix seconds) as the engine's packed date-time, on the UTC calendar, so that
// TDateTime::ToSeconds gives the same seconds back.
sal::TDateTime GameCenterDate(s64 unixSeconds);

// The 1-by-1 stand-in image whose bytes are "RGBA", for what the platform gives no picture of.
CImage* CreateGameCenterPlaceholderImage();

}  // namespace qoz::com
