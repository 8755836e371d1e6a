#pragma once
// A scripted community back end for tests of the community module and its callers: per query name
// it holds the query (never finishes), fails it with a code, or answers it with an empty success;
// every query it was asked is logged.
#include <map>
#include <string>
#include <vector>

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
inline std::map<std::string, TFakeComScript>& FakeComScript() {
  static std::map<std::string, TFakeComScript> script;
  return script;
}
inline std::vector<std::string>& FakeComAsked() {
  static std::vector<std::string> asked;
  return asked;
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
  void Cancel(const NS&) override {
    mFinished = true;
    FinishWithError(NS(), NS("canceled"));
  }

 private:
  bool mFinished = false;
};

class FakeComSystem : public com::CSystem {
 public:
  bool Start(const NS& type, s32 index, const comSystem::TResultDelegate& delegate) {
    CSystem::Init(type, index, delegate);
    mManager = comQueryMgr(cfg::CreateObject<com::CQueryMgr>(0));
    mManager.Init();
    for (const char* name : {"login", "logout", "Disconnect", "RequestFriends", "RequestLeaderboard", "ReportScore",
                             "RequestConfigParams", "RequestAchievements", "RequestAchievementProgress",
                             "ReportAchivementProgress", "CreateAccount", "ChangeAccountInfo"})
      mManager.RegisterExec(TQueryExecFactory(&FakeComExec::Create), NS(name), nullptr);
    return true;
  }
  ~FakeComSystem() override {
    mManager.ClearExecs();
    mManager.End();
  }
  comQuery SendQuery(const NS& name, const res::CRes* params, const comQuery::TResultDelegate& delegate) override {
    FakeComAsked().push_back(name.c_str());
    return mManager.CreateQuery(name, params, delegate);
  }
  comQueryMgr mManager;
};

// Registered under the name it is given; a community of that type in the "Community" list is then
// played by the fake.
class FakeComEntry : public com::CSystemEntry {
 public:
  explicit FakeComEntry(const char* name) : mName(name) {}
  NS GetName() const override { return NS(mName); }
  bool IsAvailable() const override { return true; }
  bool Supports(s32, const NS&) const override { return true; }
  com::CSystem* Create(const NS& type, s32 index, const resLock&, const comSystem::TResultDelegate& delegate) const override {
    FakeComSystem* system = cfg::CreateObject<FakeComSystem>(0);
    system->Start(type, index, delegate);
    return system;
  }

 private:
  const char* mName;
};

}  // namespace qoz::test
