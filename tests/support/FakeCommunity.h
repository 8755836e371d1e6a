#pragma once
// A scripted community back end for tests of the community module and its callers: per query name
// it holds the query (never finishes), fails it with a code, or answers it with an empty success;
// every query it was asked is logged. A system starts disconnected: an answered "connect" connects it,
// an answered "login" gives its session a local user. What the type supports follows a table the
// tests may change (by default the platform game service's: reports are kept, reads cached, every
// query but the account ones needs a login, every one has a time-out).
#include <strings.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/comCommunityObjects.h"
#include "com/comDocuments.h"
#include "com/comQuery.h"
#include "com/comSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"

namespace qoz::test {

using NS = qot::HashStringNS;

struct TFakeComScript {
  bool hold = false;
  bool ok = true;
  std::string code;
};
// A hashed name reads back in the spelling the process met first ("Login" or "login"), so the script
// and the log go by the name without regard to case, the log in the spelling the fake registers.
struct TFakeComNameLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
inline constexpr const char* kFakeComQueries[] = {"connect", "login", "logout", "Disconnect", "RequestFriends",
                                                  "RequestLeaderboard", "ReportScore", "RequestConfigParams", "RequestAchievements",
                                                  "RequestAchievementProgress", "ReportAchivementProgress",
                                                  "CreateAccount", "ChangeAccountInfo"};
inline const char* FakeComSpelling(const char* name) {
  for (const char* known : kFakeComQueries)
    if (strcasecmp(known, name) == 0) return known;
  return name;
}
using TFakeComScriptTable = std::map<std::string, TFakeComScript, TFakeComNameLess>;
inline TFakeComScriptTable& FakeComScript() {
  static TFakeComScriptTable script;
  return script;
}
inline std::vector<std::string>& FakeComAsked() {
  static std::vector<std::string> asked;
  return asked;
}
// kind (eCommunitySupport_...) -> the query names the type says yes to; a kind absent is asked of
// FakeComDefaultSupport.
using TFakeComSupportTable = std::map<s32, std::vector<std::string>>;
inline TFakeComSupportTable& FakeComSupport() {
  static TFakeComSupportTable table;
  return table;
}
inline bool FakeComDefaultSupport(s32 kind, const char* name) {
  const auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (strcasecmp(n, name) == 0) return true;
    return false;
  };
  switch (kind) {
    case eCommunitySupport_NeedsLogin:
      return !is({"login", "logout", "CreateAccount", "Disconnect", "connect"});
    case eCommunitySupport_ReportOffLine: return is({"ReportScore", "ReportAchivementProgress"});
    case eCommunitySupport_QueryOffLine: return is({"RequestLeaderboard", "RequestAchievementProgress"});
    case eCommunitySupport_TimeOut: return true;
    default: return false;
  }
}
inline bool FakeComSupports(s32 kind, const char* name) {
  const auto row = FakeComSupport().find(kind);
  if (row == FakeComSupport().end()) return FakeComDefaultSupport(kind, name);
  for (const std::string& n : row->second)
    if (strcasecmp(n.c_str(), name) == 0) return true;
  return false;
}

class FakeComExec : public com::IQueryExec {
 public:
  static com::IQueryExec* Create(com::IQueryExecContext* context) {
    FakeComExec* exec = cfg::CreateObject<FakeComExec>(0);
    exec->Init(context);
    return exec;
  }
  void Update() override {
    if (mFinished) return;
    const TFakeComScript script = FakeComScript()[mQuery.GetName().c_str()];
    if (script.hold) return;
    mFinished = true;
    if (!script.ok) {
      FinishWithError(NS(script.code.c_str()), NS("scripted"));
      return;
    }
    res::EditRes tree;
    com::TResultRecord record;
    record.mOk = true;
    dtl::vector<NS> columns;
    columns.push_back(NS("Value"));
    if (mQuery.GetName() == NS("RequestLeaderboard")) com::WriteLeaderboardResult(tree.GetRoot(), record, 0, 1, columns);
    else if (mQuery.GetName() == NS("RequestFriends")) com::WriteFriendsResult(tree.GetRoot(), record);
    else if (mQuery.GetName() == NS("RequestAchievementProgress")) com::WriteProgressResult(tree.GetRoot(), record);
    else com::WriteResultRecord(tree.GetRoot(), record);
    mQuery.Get()->SetResult(tree);
  }
  bool IsFinished() const override { return mFinished; }
  void Cancel(const NS& reason) override {
    mFinished = true;
    FinishWithError(reason, NS(("Process canceled " + std::string(reason.c_str())).c_str()));
  }

 private:
  bool mFinished = false;
};

class FakeComUser : public com::IUser {
 public:
  NS GetId() const override { return NS("fake:1"); }
  qot::HashStringCS GetName() const override { return qot::HashStringCS("Nib"); }
};

class FakeComSession : public com::CSession {
 public:
  NS GetType() const override { return NS("FakeCom"); }
  comUser GetLocalUser() const override { return mUser; }
  comUser mUser;
};

class FakeComLeaderboards : public com::CLeaderboardMgr {
 public:
  const dtl::vector<comLeaderboardCategory>* GetCategories() const override { return &mCategories; }
  const dtl::vector<comLeaderboardRange>* GetRanges() const override { return &mRanges; }
  const dtl::vector<comLeaderboardTimeScope>* GetTimeScopes() const override { return &mTimeScopes; }
  const dtl::vector<comLeaderboardPlayerScope>* GetPlayerScopes() const override { return &mPlayerScopes; }
  dtl::vector<comLeaderboardCategory> mCategories;
  dtl::vector<comLeaderboardRange> mRanges;
  dtl::vector<comLeaderboardTimeScope> mTimeScopes;
  dtl::vector<comLeaderboardPlayerScope> mPlayerScopes;
};

class FakeComAchievements : public com::CAchievementMgr {
 public:
  const dtl::vector<comAchievement>* GetAchievements() const override { return &mAchievements; }
  dtl::vector<comAchievement> mAchievements;
};

class FakeComSystem : public com::CSystem {
 public:
  bool Start(const NS& type, s32 index, const comSystem::TResultDelegate& delegate) {
    CSystem::Init(type, index, delegate);
    mSession = dtl::CRefPtr<FakeComSession>(cfg::CreateObject<FakeComSession>(0));
    mSession->Init();
    mLeaderboards = dtl::CRefPtr<FakeComLeaderboards>(cfg::CreateObject<FakeComLeaderboards>(0));
    mAchievements = dtl::CRefPtr<FakeComAchievements>(cfg::CreateObject<FakeComAchievements>(0));
    mManager = comQueryMgr(cfg::CreateObject<com::CQueryMgr>(0));
    mManager.Init();
    for (const char* name : kFakeComQueries)
      mManager.RegisterExec(TQueryExecFactory(&FakeComExec::Create), NS(name), nullptr);
    return true;
  }
  ~FakeComSystem() override {
    mManager.ClearExecs();
    mManager.End();
  }
  comQuery SendQuery(const NS& name, const res::CRes* params, const comQuery::TResultDelegate& delegate) override {
    FakeComAsked().push_back(FakeComSpelling(name.c_str()));
    const comQuery query =
        mManager.CreateQuery(name, params, comQuery::TResultDelegate(this, &FakeComSystem::OnFinished));
    if (query.IsValid()) mWaiting.push_back({query, delegate});
    return query;
  }
  bool IsConnected() const override { return mConnected; }
  bool IsLoggedIn() const override { return mSession && mSession->mUser.IsValid(); }
  com::CSession* GetSession() const override { return mSession.get(); }
  com::CLeaderboardMgr* GetLeaderboardMgr() const override { return mLeaderboards.get(); }
  com::CAchievementMgr* GetAchievementMgr() const override { return mAchievements.get(); }
  // The system's own view of an answer first (connected, logged in), then the asker's.
  void OnFinished(const comQuery& query) {
    for (size_t i = 0; i < mWaiting.size(); ++i) {
      if (!(mWaiting[i].first == query)) continue;
      const comQuery::TResultDelegate delegate = mWaiting[i].second;
      mWaiting.erase(mWaiting.begin() + long(i));
      const bool ok = com::ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult()))).mOk;
      if (ok && query.GetName() == NS("connect")) mConnected = true;
      if (ok && query.GetName() == NS("login") && mSession) {
        com::IUser* user = cfg::CreateObject<FakeComUser>(0);
        user->Init();
        mSession->mUser = comUser(user);
      }
      if (!delegate.is_null()) delegate(query);
      return;
    }
  }
  comQueryMgr mManager;
  dtl::CRefPtr<FakeComSession> mSession;
  dtl::CRefPtr<FakeComLeaderboards> mLeaderboards;
  dtl::CRefPtr<FakeComAchievements> mAchievements;
  bool mConnected = false;
  std::vector<std::pair<comQuery, comQuery::TResultDelegate>> mWaiting;
};

// Registered under the name it is given; a community of that type in the "Community" list is then
// played by the fake.
class FakeComEntry : public com::CSystemEntry {
 public:
  explicit FakeComEntry(const char* name) : mName(name) {}
  NS GetName() const override { return NS(mName); }
  bool IsAvailable() const override { return true; }
  bool Supports(s32 kind, const NS& name) const override { return FakeComSupports(kind, name.c_str()); }
  com::CSystem* Create(const NS& type, s32 index, const resLock&, const comSystem::TResultDelegate& delegate) const override {
    FakeComSystem* system = cfg::CreateObject<FakeComSystem>(0);
    system->Start(type, index, delegate);
    return system;
  }

 private:
  const char* mName;
};

}  // namespace qoz::test
