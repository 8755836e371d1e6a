#pragma once
// The four objects a community back end offers the game: the achievement manager, the friends list,
// the leaderboard manager and the login session. Each is a counted object held through a value
// handle; the bases here hold the started flag and the listeners, and the back ends (Game Center
// first) derive from them.
#include "com/comHandle.h"
#include "com/comRecords.h"
#include "com/comUser.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/listener_list.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {

namespace com {
class CAchievementMgr;
class CFriends;
class CLeaderboardMgr;
class CSession;
}  // namespace com

// What a login session reports to its listeners: 0 when the host ended the session.
enum ESessionResult : s32 {
  eSessionResult_LogoutByHost = 0,
};
// What a friends list reports; the back ends define the codes they raise.
enum EFriendsResult : s32 {};

// A handle's listener list lives in its object: handles hand it out so that the game adds and removes
// its delegates there (null for an empty handle).
class comAchievementMgr : public comHandle<com::CAchievementMgr> {
 public:
  enum EResult : s32 {};
  using TResultDelegate = dtl::delegate<void(comAchievementMgr&, EResult, const qot::HashStringNS&)>;
  using comHandle::comHandle;

  // The back end's achievement descriptions; null for an empty handle.
  const dtl::vector<comAchievement>* GetAchievements() const;
  dtl::listener_list<TResultDelegate>* GetListeners() const;
};

class comFriends : public comHandle<com::CFriends> {
 public:
  using TResultDelegate = dtl::delegate<void(comFriends&, comUser&, EFriendsResult, const qot::HashStringNS&)>;
  using comHandle::comHandle;

  dtl::listener_list<TResultDelegate>* GetListeners() const;
};

class comLeaderboardMgr : public comHandle<com::CLeaderboardMgr> {
 public:
  enum EResult : s32 {};
  using TResultDelegate = dtl::delegate<void(comLeaderboardMgr&, EResult, const qot::HashStringNS&)>;
  using comHandle::comHandle;

  // The back end's leaderboard names of each kind; null for an empty handle.
  const dtl::vector<comLeaderboardCategory>* GetCategories() const;
  const dtl::vector<comLeaderboardRange>* GetRanges() const;
  const dtl::vector<comLeaderboardTimeScope>* GetTimeScopes() const;
  const dtl::vector<comLeaderboardPlayerScope>* GetPlayerScopes() const;
  dtl::listener_list<TResultDelegate>* GetListeners() const;
};

class comSession : public comHandle<com::CSession> {
 public:
  using TResultDelegate = dtl::delegate<void(comSession&, ESessionResult, const qot::HashStringNS&)>;
  using comHandle::comHandle;
  using comHandle::operator==;

  bool operator==(const com::CSession* object) const { return Get() == object; }
  // The logged-in local user; empty for an empty handle or when nobody is logged in.
  comUser GetLocalUser() const;
  dtl::listener_list<TResultDelegate>* GetListeners() const;
};

namespace com {

// Count, started flag and listeners. Stop is the first operation after the count's own.
template <class TListener>
class CCommunityObject : public dtl::CRefCount {
 public:
  using TListeners = dtl::listener_list<TListener>;

  ~CCommunityObject() override { mStarted = false; }

  virtual void Stop() { mStarted = false; }
  // Called by the back ends' own start-up: a started object is stopped first.
  bool Init() {
    Stop();
    mStarted = true;
    return true;
  }
  bool IsStarted() const { return mStarted; }

  // A null delegate, or one listed already, is not added: a pass calls each listener once.
  bool AddListener(const TListener& listener) {
    if (listener.is_null() || mListeners.contains(listener)) return false;
    return mListeners.push_back(listener) != nullptr;
  }
  bool RemoveListener(const TListener& listener) { return mListeners.remove(listener); }
  TListeners& GetListeners() { return mListeners; }

 protected:
  bool mStarted = false;
  TListeners mListeners;
};

class CAchievementMgr : public CCommunityObject<comAchievementMgr::TResultDelegate> {
 public:
  virtual const dtl::vector<comAchievement>* GetAchievements() const = 0;
};

class CFriends : public CCommunityObject<comFriends::TResultDelegate> {};

class CLeaderboardMgr : public CCommunityObject<comLeaderboardMgr::TResultDelegate> {
 public:
  virtual const dtl::vector<comLeaderboardCategory>* GetCategories() const = 0;
  virtual const dtl::vector<comLeaderboardRange>* GetRanges() const = 0;
  virtual const dtl::vector<comLeaderboardTimeScope>* GetTimeScopes() const = 0;
  virtual const dtl::vector<comLeaderboardPlayerScope>* GetPlayerScopes() const = 0;
};

class CSession : public CCommunityObject<comSession::TResultDelegate> {
 public:
  // The community type the session logs in to.
  virtual qot::HashStringNS GetType() const = 0;
  virtual comUser GetLocalUser() const = 0;

  // Calls every listener with (this session, result, text), holding the session meanwhile: a
  // listener may drop the last outside handle, or remove itself and others.
  void Notify(ESessionResult result, const qot::HashStringNS& text);
};

}  // namespace com
}  // namespace qoz
