#pragma once
// Community systems: one community back end as the game sees it. A system runs the back end's
// queries, says whether it is connected and logged in, hands out its session and its friends,
// leaderboard and achievement managers, keeps the users it has seen and the push notifications
// stored for its community. Systems are made by type name through the community registry, a list of
// entries each back end adds from a static initialiser; the registry also answers, per type and
// query name, the capability questions of the community dispatcher, before any system exists.
#include "com/comCommunityObjects.h"
#include "com/comPushNotification.h"
#include "com/comQuery.h"
#include "com/comUser.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz {

namespace com {
class CReportOffLine;
class CSystem;
class CSystemEntry;
}  // namespace com

// What a system reports to its result delegates; the back ends define the codes they raise.
enum ESystemResult : s32 {};

// The capability questions the dispatcher asks about a query name.
enum ECommunitySupport : s32 {
  eCommunitySupport_NeedsLogin = 1,          // log in before running it
  eCommunitySupport_NeedsLoginName = 2,      // logging in for it needs a login name
  eCommunitySupport_ReportOffLine = 3,       // when it fails, keep it in the offline report queue
  eCommunitySupport_QueryOffLine = 4,        // answer it from the offline query cache when it fails
  eCommunitySupport_TimeOut = 5,             // guard it with a time-out
};

class comSystem : public comHandle<com::CSystem> {
 public:
  using TResultDelegate = dtl::delegate<void(comSystem&, ESystemResult, const qot::HashStringNS&)>;
  using comHandle::comHandle;

  // Each answers false, an empty handle, an empty query or null on an empty handle.
  bool IsConnected() const;
  bool IsLoggedIn() const;
  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) const;
  comSession GetSession() const;
  comFriends GetFriends() const;
  comLeaderboardMgr GetLeaderboardMgr() const;
  comAchievementMgr GetAchievementMgr() const;
  comUser* FindUser(const qot::HashStringNS& id) const;
  const dtl::vector<comPushNotification>* GetMyPushNotifications() const;
  com::CReportOffLine* GetReportOffLine() const;
  void SetReportOffLine(com::CReportOffLine* queue) const;
  // Reloads both lists of push notifications from the community's store file.
  void LoadPushNotifications() const;

  // The registry. Register puts the entry first, so the last registered of one type is asked first.
  static bool Register(com::CSystemEntry* entry);
  // True when an entry of the type says its back end can run here.
  static bool IsTypeAvailable(const qot::HashStringNS& type);
  // The answer of the first entry of the type; false without one.
  static bool Supports(const qot::HashStringNS& type, s32 kind, const qot::HashStringNS& queryName);
  // The first system an entry of the type creates; out lets its old system go whatever happens.
  static bool Create(comSystem& out, const qot::HashStringNS& type, s32 index, const resLock& options,
                     const TResultDelegate& delegate);
};

namespace com {

// One back-end type of the registry: a static object linked into the registry's list.
class CSystemEntry {
 public:
  virtual ~CSystemEntry() = default;
  virtual qot::HashStringNS GetName() const = 0;
  virtual bool IsAvailable() const = 0;
  virtual bool Supports(s32 kind, const qot::HashStringNS& queryName) const = 0;
  // A new system, already initialised with these arguments, or null.
  virtual CSystem* Create(const qot::HashStringNS& type, s32 index, const resLock& options,
                          const comSystem::TResultDelegate& delegate) const = 0;

  CSystemEntry* GetNext() const { return mNext; }

 private:
  friend class qoz::comSystem;
  CSystemEntry* mNext = nullptr;
};

// The head of the registry's list (null until a back end registers).
CSystemEntry* GetSystemRegistry();

class CSystem : public CComObject {
 public:
  ~CSystem() override;

  // The back end's Init calls this with its own arguments first.
  bool Init(const qot::HashStringNS& type, s32 index, const comSystem::TResultDelegate& delegate);
  // When active: the own delegate leaves the result delegates, which are emptied. The push
  // notifications and the type stay until destruction.
  void End() override;

  virtual bool IsConnected() const { return false; }
  virtual bool IsLoggedIn() const { return false; }
  virtual bool IsBusy() const { return false; }
  virtual qot::HashStringNS GetType() const { return mType; }
  virtual comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                             const comQuery::TResultDelegate& delegate);
  virtual CSession* GetSession() const { return nullptr; }
  virtual CFriends* GetFriends() const { return nullptr; }
  virtual CLeaderboardMgr* GetLeaderboardMgr() const { return nullptr; }
  virtual CAchievementMgr* GetAchievementMgr() const { return nullptr; }
  virtual comUser* FindUser(const qot::HashStringNS&) { return nullptr; }
  // The users a back end keeps (from friend lists, leaderboard rows, the login): made from a user
  // tree or from its fields, and refreshed. The base keeps none.
  virtual comUser* CreateUser(const qot::HashStringNS&, const resLock&) { return nullptr; }
  virtual comUser* AddUser(const qot::HashStringNS&, const qot::HashStringCS&, bool, const resLock&) { return nullptr; }
  virtual bool UpdateUser(comUser&, const resLock&) { return false; }
  virtual bool SetUserFields(comUser&, const qot::HashStringCS&, bool, const resLock&) { return false; }

  // The store file's name: "PushNotification_<type>_<index>.cfg" in the writable data folder.
  // False when the name does not fit.
  bool GetPushNotificationFile(char* path, u32 capacity) const;
  // Both lists emptied, then filled from the store file. A damaged file is reported and leaves both
  // empty; a file without "NextPushNotificationID" keeps the current next id.
  void LoadPushNotifications();

  bool AddResultDelegate(const comSystem::TResultDelegate& delegate);
  void RemoveResultDelegate(const comSystem::TResultDelegate& delegate);

  const dtl::vector<comSystem::TResultDelegate>& GetResultDelegates() const { return mResultDelegates; }
  const dtl::vector<comPushNotification>& GetPushNotifications() const { return mPushNotifications; }
  const dtl::vector<comPushNotification>& GetMyPushNotifications() const { return mMyPushNotifications; }
  s32 GetNextPushNotificationId() const { return mNextPushNotificationId; }
  s32 GetIndex() const { return mIndex; }
  CReportOffLine* GetReportOffLine() const { return mReportOffLine; }
  void SetReportOffLine(CReportOffLine* queue) { mReportOffLine = queue; }

 protected:
  comSystem::TResultDelegate mOwnDelegate;
  dtl::vector<comSystem::TResultDelegate> mResultDelegates;
  CReportOffLine* mReportOffLine = nullptr;
  qot::HashStringNS mType;
  s32 mIndex = 0;
  dtl::vector<comPushNotification> mPushNotifications;
  dtl::vector<comPushNotification> mMyPushNotifications;
  s32 mNextPushNotificationId = 1;
};

// The file of a community's offline data: the text formed from the pattern, the name and the
// instance, in the writable data folder when its folder is relative. False when it does not fit.
bool MakeCommunityFile(char* path, u32 capacity, const char* pattern, const char* name, s32 instance);

}  // namespace com
}  // namespace qoz
