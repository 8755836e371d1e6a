#pragma once
// The Game Center friends service: "RequestFriends" lists the local player's friends with their
// identifiers and aliases ("Nick" keeps its letter case). The service keeps no friends of its own:
// GetFriends stays empty, FindFriend answers the empty handle and IsNotSessionUser true; the game
// reads the friends from the query's result.
#include "com/gcenter/CGCenterService.h"

namespace qoz::com {

enum EFriendsProcess_GCenter : s32 { eFriendsProcess_RequestFriends = 0 };

class CFriends_GCenter : public CGCenterService<CFriends, EFriendsProcess_GCenter> {
 public:
  const dtl::vector<comUser>& GetFriends() const { return mFriends; }
  comUser FindFriend(const qot::HashStringNS& id) const;
  bool IsNotSessionUser(const qot::HashStringNS& id) const;

 protected:
  const char* GetLogName() const override { return "CFriends_GCenter"; }
  const TNamedProcess* GetNames(u32& count) const override;
  CQueryExec_GCenter* CreateExec() override;
  void OnEnd() override;

 private:
  comSession mSession;
  dtl::vector<comUser> mFriends;
};

class CQueryExec_Friends_GCenter : public CQueryExec_GCenter {
 public:
  res::CEditResRef GetFriendsCursor() const { return mFriendsCursor; }
  void End() override;

 protected:
  bool Start(const qot::HashStringNS& name, const resLock& params) override;
  void WriteFailurePayload(res::CEditResRef root) override;
  // A cancel after the finish, before delivery, replaces the stored result.
  bool CancelReplacesResult() const override { return true; }

 private:
  res::CEditResRef mFriendsCursor;
};

// The platform object of one "RequestFriends": the friends' identifiers, then their details in
// requests of at most kPlayersPerRequest identifiers.
class Friends_GameCenterManager : public CGCenterPlatform {
 public:
  static constexpr u32 kPlayersPerRequest = 100;

  void retrieveFriends();

 protected:
  void OnAnswer(s32 op, const TGKError& error, const resLock& answer) override;

 private:
  void loadPlayerData();
  CQueryExec_Friends_GCenter* Exec() const { return static_cast<CQueryExec_Friends_GCenter*>(mQueryExec); }

  dtl::vector<qot::HashStringCS> mIds;
  u32 mNext = 0;
};

}  // namespace qoz::com
