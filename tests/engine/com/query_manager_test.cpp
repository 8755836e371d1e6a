// Queries and their manager: the registry, the tick that steps and delivers executors, ids, result
// records, cancelling and dropping; then a back end's unique-process table and its request path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ComTest.h"
#include "com/CUniqueProcess.h"
#include "com/comQuery.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::com;

// What the executors of a test tell it.
struct Log : IQueryExecContext {
  int made = 0;
  int updates = 0;
  int finishedAsks = 0;
  int cancels = 0;
  int destroyed = 0;
  // Runs at every update of its executors.
  std::function<void(IQueryExec&)> hook;
};

// Finishes with success at its n-th update (never for 0); a cancel finishes it with the reason.
struct Exec : IQueryExec {
  Log* log = nullptr;
  int finishAt = 1;
  int steps = 0;
  bool finished = false;

  ~Exec() override { ++log->destroyed; }
  void Update() override {
    ++log->updates;
    ++steps;
    if (log->hook) log->hook(*this);
    if (!finished && steps == finishAt) {
      finished = true;
      FinishOk();
    }
  }
  bool IsFinished() const override {
    ++log->finishedAsks;
    return finished;
  }
  void Cancel(const qot::HashStringNS& reason) override {
    ++log->cancels;
    if (finished) return;
    finished = true;
    FinishWithError(reason, qot::HashStringNS::Format("Process canceled %s", reason.c_str()));
  }
};

// Factories: one executor finishing at its first update, or at a given one.
template <int kFinishAt>
IQueryExec* MakeExec(IQueryExecContext* context) {
  Log* log = static_cast<Log*>(context);
  Exec* exec = cfg::CreateObject<Exec>(0);
  exec->Init(context);
  exec->log = log;
  exec->finishAt = kFinishAt;
  ++log->made;
  return exec;
}

struct Result {
  int response = -1;
  std::string error;
  std::string developer;
  bool hasError = false;
  bool hasDeveloper = false;
};

Result ReadResult(const comQuery& query) {
  Result r;
  const resLock root(const_cast<res::CRes*>(query.GetResult()));
  r.response = root.DictFind("Response").AsInt(-1);
  const resLock error = root.DictFind("MsgError");
  const resLock developer = root.DictFind("MsgDeveloperError");
  r.hasError = error.IsValid();
  r.hasDeveloper = developer.IsValid();
  r.error = error.AsId(qot::HashStringNS()).c_str();
  r.developer = developer.AsId(qot::HashStringNS()).c_str();
  return r;
}

// Records every query delivered to it.
struct Sink {
  std::vector<comQuery> got;
  std::function<void(const comQuery&)> then;
  void On(const comQuery& q) {
    got.push_back(q);
    if (then) then(q);
  }
  comQuery::TResultDelegate Delegate() { return comQuery::TResultDelegate(this, &Sink::On); }
};

struct QueryMgr : test::ComTest {
  Log log;
  comQueryMgr mgr;
  void SetUp() override {
    test::ComTest::SetUp();
    mgr = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
    ASSERT_TRUE(mgr.Init());
  }
  void TearDown() override {
    mgr.ClearExecs();
    mgr.End();
    mgr.Reset();
    test::ComTest::TearDown();
  }
  void Register(const char* name, TQueryExecFactory factory) {
    ASSERT_TRUE(mgr.RegisterExec(factory, qot::HashStringNS(name), &log));
  }
};

TEST_F(QueryMgr, FirstRegistrationServesTheNameWhateverItsCase) {
  Log second;
  Register("Login", TQueryExecFactory(&MakeExec<1>));
  ASSERT_TRUE(mgr.RegisterExec(TQueryExecFactory(&MakeExec<1>), qot::HashStringNS("LOGIN"), &second));
  Sink sink;
  const struct {
    const char* name;
    bool served;
  } cases[] = {{"Login", true}, {"login", true}, {"LoGiN", true}, {"Logout", false}, {"", false}};
  int expected = 0;
  for (const auto& c : cases) {
    const comQuery q = mgr.CreateQuery(qot::HashStringNS(c.name), nullptr, sink.Delegate());
    EXPECT_EQ(q.IsValid(), c.served) << c.name;
    expected += c.served;
    if (q.IsValid()) {
      EXPECT_EQ(q.GetName(), qot::HashStringNS("login"));
      EXPECT_EQ(q.Get()->GetManager(), mgr);
    }
  }
  EXPECT_EQ(log.made, expected);
  EXPECT_EQ(second.made, 0);
  mgr.Update();
  EXPECT_EQ(sink.got.size(), size_t(expected));
}

TEST_F(QueryMgr, EmptyHandlesAnswerNeutrally) {
  const comQueryMgr none;
  Sink sink;
  EXPECT_FALSE(none.Init());
  EXPECT_FALSE(none.RegisterExec(TQueryExecFactory(&MakeExec<1>), qot::HashStringNS("Login"), &log));
  EXPECT_FALSE(none.CreateQuery(qot::HashStringNS("Login"), nullptr, sink.Delegate()).IsValid());
  EXPECT_FALSE(none.CreateErrorQuery(qot::HashStringNS("Login"), nullptr, qot::HashStringNS("E"),
                                     qot::HashStringNS("m"), sink.Delegate())
                   .IsValid());
  none.ClearExecs();
  none.End();
  EXPECT_EQ(none.Update(), 0);
  EXPECT_TRUE(sink.got.empty());

  const comQuery q;
  EXPECT_TRUE(q.GetName().IsEmpty());
  EXPECT_EQ(q.GetParams(), nullptr);
  EXPECT_EQ(q.GetResult(), nullptr);
  EXPECT_EQ(q.GetDateTime().Packed(), 0u);
  EXPECT_FALSE(q.IsOffLine());
  EXPECT_FALSE(q.IsFinished());
  q.Cancel(qot::HashStringNS("x"));
}

TEST_F(QueryMgr, TickStepsDeliversAndDestroysInOrder) {
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Register("Third", TQueryExecFactory(&MakeExec<3>));
  Register("Never", TQueryExecFactory(&MakeExec<0>));
  Sink sink;
  const comQuery never = mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
  const comQuery third = mgr.CreateQuery(qot::HashStringNS("Third"), nullptr, sink.Delegate());
  const comQuery now = mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  // The first tick: each updated once, IsFinished asked before and after every update.
  mgr.Update();
  EXPECT_EQ(log.updates, 3);
  EXPECT_EQ(log.finishedAsks, 6);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0], now);
  EXPECT_TRUE(now.IsFinished());
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(mgr.Get()->GetRunningCount(), 2u);
  mgr.Update();
  EXPECT_EQ(sink.got.size(), 1u);
  EXPECT_FALSE(third.IsFinished());
  mgr.Update();
  ASSERT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[1], third);
  EXPECT_FALSE(never.IsFinished());
  EXPECT_EQ(log.destroyed, 2);
}

TEST_F(QueryMgr, DelegatesRunAfterTheListAndNewQueriesWaitForTheNextTick) {
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Sink sink;
  comQuery next;
  sink.then = [&](const comQuery&) {
    if (!next.IsValid()) next = mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  };
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  mgr.Update();
  ASSERT_EQ(sink.got.size(), 1u);
  ASSERT_TRUE(next.IsValid());
  EXPECT_EQ(log.updates, 1);
  mgr.Update();
  ASSERT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[1], next);
}

TEST_F(QueryMgr, IdsCountPerManagerAndRestartAfterInit) {
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  const auto make = [&](bool error) {
    return error ? mgr.CreateErrorQuery(qot::HashStringNS("Now"), nullptr, qot::HashStringNS(), qot::HashStringNS(),
                                        comQuery::TResultDelegate())
                 : mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, comQuery::TResultDelegate());
  };
  EXPECT_EQ(make(false).Get()->GetId(), 0u);
  EXPECT_EQ(make(true).Get()->GetId(), 1u);
  EXPECT_EQ(make(false).Get()->GetId(), 2u);
  ASSERT_TRUE(mgr.Init());
  EXPECT_EQ(make(false).Get()->GetId(), 0u);
  // Another manager counts on its own.
  comQueryMgr other(cfg::CreateObject<CQueryMgr>(0));
  ASSERT_TRUE(other.Init());
  ASSERT_TRUE(other.RegisterExec(TQueryExecFactory(&MakeExec<1>), qot::HashStringNS("Now"), &log));
  EXPECT_EQ(other.CreateQuery(qot::HashStringNS("Now"), nullptr, comQuery::TResultDelegate()).Get()->GetId(), 0u);
  other.Update();
}

TEST_F(QueryMgr, ResultRecordsAndParameters) {
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  res::EditRes edit;
  edit.GetRoot().AddPair(qot::HashStringNS("PlayerId"), s32(42));
  res::CRes params;
  ASSERT_TRUE(res::EditRes::ToRes(edit, params));
  Sink sink;
  const struct {
    const char* what;
    bool error;
    const char* code;
    const char* message;
    Result expected;
  } cases[] = {
      {"success", false, "", "", {1, "", "", false, false}},
      {"error with both texts",
       true,
       "CANT_NOT_CONNECT_COMM",
       "CSession_gCenter: sin red",
       {0, "CANT_NOT_CONNECT_COMM", "CSession_gCenter: sin red", true, true}},
      {"error without a code", true, "", "solo el mensaje", {0, "", "solo el mensaje", false, true}},
      {"error without texts", true, "", "", {0, "", "", false, false}},
  };
  for (const auto& c : cases) {
    const s64 before = sal::GetUnixTime();
    const comQuery q = c.error ? mgr.CreateErrorQuery(qot::HashStringNS("Now"), &params, qot::HashStringNS(c.code),
                                                      qot::HashStringNS(c.message), sink.Delegate())
                               : mgr.CreateQuery(qot::HashStringNS("Now"), &params, sink.Delegate());
    ASSERT_TRUE(q.IsValid()) << c.what;
    EXPECT_EQ(q.GetDateTime().Packed(), 0u) << c.what;
    mgr.Update();
    ASSERT_TRUE(q.IsFinished()) << c.what;
    const Result r = ReadResult(q);
    EXPECT_EQ(r.response, c.expected.response) << c.what;
    EXPECT_EQ(r.hasError, c.expected.hasError) << c.what;
    EXPECT_EQ(r.hasDeveloper, c.expected.hasDeveloper) << c.what;
    EXPECT_EQ(r.error, c.expected.error) << c.what;
    EXPECT_EQ(r.developer, c.expected.developer) << c.what;
    const u64 stamped = q.GetDateTime().ToSeconds();
    EXPECT_GE(stamped, u64(before)) << c.what;
    EXPECT_LE(stamped, u64(sal::GetUnixTime())) << c.what;
    // The parameters are the query's own copy.
    EXPECT_EQ(resLock(const_cast<res::CRes*>(q.GetParams())).DictFind("PlayerId").AsInt(0), 42) << c.what;
    EXPECT_NE(q.GetParams(), &params);
  }
  // Without parameters the copy is empty.
  const comQuery bare = mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  EXPECT_EQ(bare.GetParams()->GetCellCount(), 0u);
}

TEST_F(QueryMgr, CancelReachesOnlyRunningExecutorsOfTheQuery) {
  Register("Never", TQueryExecFactory(&MakeExec<0>));
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Sink sink;
  const comQuery a = mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
  const comQuery b = mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
  a.Cancel(qot::HashStringNS("Timeout"));
  EXPECT_EQ(log.cancels, 1);
  // Completes at the next tick, through the normal path.
  EXPECT_TRUE(sink.got.empty());
  mgr.Update();
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0], a);
  const Result r = ReadResult(a);
  EXPECT_EQ(r.response, 0);
  EXPECT_EQ(r.error, "Timeout");
  EXPECT_EQ(r.developer, "Process canceled Timeout");
  EXPECT_FALSE(b.IsFinished());
  // Its executor is gone: cancelling again does nothing.
  a.Cancel(qot::HashStringNS("Again"));
  EXPECT_EQ(log.cancels, 1);
  // A query dropped by ClearExecs has no manager to ask.
  mgr.ClearExecs();
  b.Cancel(qot::HashStringNS("Late"));
  EXPECT_EQ(log.cancels, 1);
  // The generic executors ignore a cancel and complete as they would.
  const comQuery error = mgr.CreateErrorQuery(qot::HashStringNS("Now"), nullptr, qot::HashStringNS("E"),
                                              qot::HashStringNS("m"), sink.Delegate());
  error.Cancel(qot::HashStringNS("Ignored"));
  mgr.Update();
  EXPECT_EQ(ReadResult(error).error, "E");
}

TEST_F(QueryMgr, ClearExecsDropsPendingQueriesSilently) {
  Register("Never", TQueryExecFactory(&MakeExec<0>));
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Sink sink;
  const comQuery a = mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
  const comQuery b = mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  mgr.ClearExecs();
  EXPECT_EQ(log.destroyed, 2);
  EXPECT_EQ(mgr.Get()->GetRunningCount(), 0u);
  for (const comQuery* q : {&a, &b}) {
    EXPECT_FALSE(q->IsFinished());
    EXPECT_TRUE(q->Get()->IsDropped());
    EXPECT_FALSE(q->Get()->GetManager().IsValid());
  }
  mgr.Update();
  EXPECT_TRUE(sink.got.empty());
  // The manager still serves.
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  mgr.Update();
  EXPECT_EQ(sink.got.size(), 1u);
}

TEST_F(QueryMgr, ClearExecsFromAnExecutorWaitsForTheEndOfTheWalk) {
  Log clearing;
  Sink sink;
  clearing.hook = [&](IQueryExec&) {
    mgr.ClearExecs();
    mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
    // A tick inside a tick is refused.
    EXPECT_EQ(mgr.Update(), 0);
  };
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Register("Never", TQueryExecFactory(&MakeExec<0>));
  ASSERT_TRUE(mgr.RegisterExec(TQueryExecFactory(&MakeExec<0>), qot::HashStringNS("Clear"), &clearing));
  const comQuery now = mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  const comQuery clear = mgr.CreateQuery(qot::HashStringNS("Clear"), nullptr, sink.Delegate());
  const comQuery after = mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
  mgr.Update();
  // The walk went on to its end (the query made meanwhile was not stepped), then the clear dropped
  // what still ran; what had finished before it is delivered.
  EXPECT_EQ(log.updates, 2);
  EXPECT_EQ(clearing.updates, 1);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0], now);
  EXPECT_EQ(mgr.Get()->GetRunningCount(), 0u);
  EXPECT_TRUE(clear.Get()->IsDropped());
  EXPECT_TRUE(after.Get()->IsDropped());
  EXPECT_EQ(log.destroyed, 3);
  EXPECT_EQ(clearing.destroyed, 1);
}

// Destroying the manager destroys what it still runs, without a delegate: a query let go of its
// manager (as back ends do on shutdown) no longer keeps the manager alive.
TEST_F(QueryMgr, DestroyingTheManagerDestroysItsExecutors) {
  Register("Never", TQueryExecFactory(&MakeExec<0>));
  Sink sink;
  const comQuery q = mgr.CreateQuery(qot::HashStringNS("Never"), nullptr, sink.Delegate());
  q.Get()->Reset();
  mgr.Reset();
  EXPECT_EQ(log.made, 1);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_TRUE(sink.got.empty());
  EXPECT_TRUE(q.Get()->IsDropped());
}

// A delegate may let go of the last outside handles of its query and of the manager: the tick holds
// the manager to its end, and the delegate's query stays whole for the call.
TEST_F(QueryMgr, DelegateMayReleaseTheLastHandlesDuringTheTick) {
  struct Releaser {
    comQuery* mine;
    comQueryMgr* mgr;
    std::string seen;
    void On(const comQuery& q) {
      mine->Reset();
      mgr->Reset();
      seen += q.GetName().c_str();
      seen += q.IsFinished() && ReadResult(q).response == 1 ? "+" : "-";
    }
  };
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  comQuery mine;
  Releaser releaser{&mine, &mgr, ""};
  const comQuery::TResultDelegate delegate(&releaser, &Releaser::On);
  mine = mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, delegate);
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, delegate);
  mgr.Get()->Update();
  EXPECT_EQ(releaser.seen, "Now+Now+");
  EXPECT_EQ(log.destroyed, 2);
}

TEST_F(QueryMgr, TheTaskDeliversUntilEnd) {
  const qotTask task = mgr.Get()->GetTask();
  ASSERT_TRUE(task.IsValid());
  EXPECT_EQ(task->mName, qot::HashStringNS("CQueryMgr"));
  ASSERT_TRUE(mgr.Get()->GetTaskQueue().IsValid());
  EXPECT_EQ(mgr.Get()->GetTaskQueue()->mName, qot::HashStringNS("CQueryMgr"));
  const auto& normal = queues->mPriorities[qot::ETaskPriority_Normal].mQueues;
  EXPECT_TRUE(normal.contains(mgr.Get()->GetTaskQueue()));
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Sink sink;
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  Rounds(2);
  EXPECT_EQ(sink.got.size(), 1u);
  // Init again keeps one queue of its own, not one more per Init.
  const u32 queuesBefore = normal.size();
  ASSERT_TRUE(mgr.Init());
  EXPECT_EQ(normal.size(), queuesBefore);
  mgr.End();
  EXPECT_FALSE(mgr.Get()->IsInitialised());
  EXPECT_EQ(normal.size(), queuesBefore - 1);
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  Rounds(3);
  EXPECT_EQ(sink.got.size(), 1u);
  ASSERT_TRUE(mgr.Init());
  Rounds(2);
  EXPECT_EQ(sink.got.size(), 2u);
}

// A delegate run by the task may end the manager or start it over: its queue leaves the queue
// manager in the middle of that queue manager's round.
TEST_F(QueryMgr, ADelegateEndsOrRestartsTheManagerFromTheTask) {
  Register("Now", TQueryExecFactory(&MakeExec<1>));
  Sink sink;
  sink.then = [&](const comQuery&) { mgr.End(); };
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  Rounds(2);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_FALSE(mgr.Get()->IsInitialised());
  sink.then = [&](const comQuery&) { EXPECT_TRUE(mgr.Init()); };
  ASSERT_TRUE(mgr.Init());
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  mgr.CreateQuery(qot::HashStringNS("Now"), nullptr, sink.Delegate());
  Rounds(3);
  EXPECT_EQ(sink.got.size(), 3u);
  EXPECT_TRUE(mgr.Get()->IsInitialised());
}

TEST_F(QueryMgr, InitWithoutTaskQueuesFails) {
  qot::SetQueueManager(qotQueueManager());
  comQueryMgr lone(cfg::CreateObject<CQueryMgr>(0));
  EXPECT_FALSE(lone.Init());
  EXPECT_FALSE(lone.Get()->IsInitialised());
  qot::SetQueueManager(queues);
}

// ---- unique processes ----

enum EProcess : s32 { eLogin = 0, eLogout = 1, eOrphan = 2 };
enum ESubProcess : s32 { eSub = 0 };
using TTable = CUniqueProcess<EProcess, ESubProcess>;

// A back end in miniature: three names accepted, two served by executors ("Orphan" by none), its
// completion callback finishing the process by name.
struct Owner {
  TTable table;
  Log* log = nullptr;
  int callbacks = 0;
  TTable::TNamedProcess accepted[3] = {{nullptr, eLogin}, {nullptr, eLogout}, {nullptr, eOrphan}};
  qot::HashStringNS names[3] = {qot::HashStringNS("Login"), qot::HashStringNS("logout"), qot::HashStringNS("Orphan")};

  explicit Owner(Log* l) : log(l) {
    for (int i = 0; i < 3; ++i) accepted[i].mName = &names[i];
    table.mManager = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
    table.mManager.Init();
    table.mManager.RegisterExec(TQueryExecFactory(&MakeExec<0>), names[0], log);
    table.mManager.RegisterExec(TQueryExecFactory(&MakeExec<1>), names[1], log);
  }
  ~Owner() {
    table.mManager.ClearExecs();
    table.mManager.End();
  }
  comQuery Send(const char* name, const comQuery::TResultDelegate& delegate) {
    return table.SendQuery("CTest_Owner", accepted, 3, qot::HashStringNS(name), nullptr,
                           comQuery::TResultDelegate(this, &Owner::OnDone), delegate);
  }
  void OnDone(const comQuery& q) {
    ++callbacks;
    table.FinishNamed(accepted, 3, q);
  }
  // Finishes the running "Login" executor with success.
  void FinishLogin() {
    log->hook = [](IQueryExec& e) {
      Exec& exec = static_cast<Exec&>(e);
      exec.finished = true;
      exec.FinishOk();
    };
    table.mManager.Update();
    log->hook = nullptr;
  }
};

struct UniqueProcess : test::ComTest {
  Log log;
};

TEST_F(UniqueProcess, RefusalsCompleteThroughTheCallersDelegate) {
  Owner owner(&log);
  Sink first, second, third, fourth;
  const comQuery login = owner.Send("Login", first.Delegate());
  ASSERT_TRUE(login.IsValid());
  EXPECT_TRUE(owner.table.IsBusy());
  EXPECT_EQ(owner.table.GetSlot().mProcess, eLogin);
  EXPECT_EQ(owner.table.GetSlot().mSubProcess, eSub);
  const struct {
    const char* name;
    Sink* sink;
    const char* message;
  } cases[] = {
      {"logout", &second, "CTest_Owner: no puedo hacer logout porque esta ocupado haciendo otra cosa"},
      {"Login", &third, "CTest_Owner: no puedo hacer Login porque esta ocupado haciendo otra cosa"},
  };
  for (const auto& c : cases) {
    const comQuery refused = owner.Send(c.name, c.sink->Delegate());
    ASSERT_TRUE(refused.IsValid()) << c.name;
    EXPECT_NE(refused, login);
  }
  owner.table.mManager.Update();
  for (const auto& c : cases) {
    ASSERT_EQ(c.sink->got.size(), 1u) << c.name;
    const Result r = ReadResult(c.sink->got[0]);
    EXPECT_EQ(r.response, 0) << c.name;
    EXPECT_FALSE(r.hasError) << c.name;
    // A name keeps the spelling the string table first met, so only the letters are compared.
    EXPECT_EQ(qot::HashStringNS(r.developer.c_str()), qot::HashStringNS(c.message)) << c.name;
  }
  // The running process was not disturbed, and completes normally.
  EXPECT_EQ(owner.table.GetSlot().mQuery, login);
  EXPECT_EQ(owner.callbacks, 0);
  owner.FinishLogin();
  ASSERT_EQ(first.got.size(), 1u);
  EXPECT_EQ(ReadResult(first.got[0]).response, 1);
  EXPECT_FALSE(owner.table.IsBusy());
  EXPECT_EQ(owner.table.GetSlot().mLastFinished, eLogin);
  EXPECT_EQ(owner.callbacks, 1);
  // A name the owner does not accept.
  owner.Send("Friends", fourth.Delegate());
  owner.table.mManager.Update();
  ASSERT_EQ(fourth.got.size(), 1u);
  EXPECT_EQ(ReadResult(fourth.got[0]).developer, "CTest_Owner: No tiene registrada una query del tipo Friends");
  EXPECT_FALSE(owner.table.IsBusy());
}

// An accepted name no executor serves: the slot is freed (it would stay busy for good otherwise)
// and the caller hears the unknown error.
TEST_F(UniqueProcess, ANameWithoutExecutorFreesTheSlot) {
  Owner owner(&log);
  Sink orphan, next;
  const comQuery refused = owner.Send("Orphan", orphan.Delegate());
  ASSERT_TRUE(refused.IsValid());
  EXPECT_FALSE(owner.table.IsBusy());
  owner.table.mManager.Update();
  ASSERT_EQ(orphan.got.size(), 1u);
  EXPECT_EQ(ReadResult(orphan.got[0]).developer,
            "CTest_Owner: Error desconocido no puedo crear la query del tipo Orphan");
  const comQuery logout = owner.Send("logout", next.Delegate());
  EXPECT_EQ(owner.table.GetSlot().mQuery, logout);
  owner.table.mManager.Update();
  ASSERT_EQ(next.got.size(), 1u);
  EXPECT_EQ(ReadResult(next.got[0]).response, 1);
  EXPECT_EQ(owner.callbacks, 1);
}

// The caller's delegate may start the next request: the slot is free by then, the new process keeps
// its own delegate, and the delegate's query is still the one that finished.
TEST_F(UniqueProcess, ADelegateStartsTheNextRequest) {
  Owner owner(&log);
  Sink first, second;
  comQuery started;
  std::string seen;
  first.then = [&](const comQuery& q) {
    started = owner.Send("Login", second.Delegate());
    // A hashed name reads back in the spelling the process met first, "logout" or "Logout".
    seen = q.GetName() == qot::HashStringNS("logout") ? "logout" : q.GetName().c_str();
    seen += ReadResult(q).response == 1 ? " ok" : " ko";
  };
  owner.Send("logout", first.Delegate());
  owner.table.mManager.Update();
  ASSERT_EQ(first.got.size(), 1u);
  EXPECT_EQ(seen, "logout ok");
  ASSERT_TRUE(started.IsValid());
  EXPECT_EQ(started.GetName(), qot::HashStringNS("Login"));
  EXPECT_TRUE(owner.table.IsBusy());
  owner.FinishLogin();
  ASSERT_EQ(second.got.size(), 1u);
  EXPECT_EQ(second.got[0], started);
  EXPECT_FALSE(owner.table.IsBusy());
}

// Dropping the running work (ClearExecs) frees the slot; nobody's delegate is called.
TEST_F(UniqueProcess, ClearExecsFreesTheSlotSilently) {
  Owner owner(&log);
  Sink first, second;
  owner.Send("Login", first.Delegate());
  ASSERT_TRUE(owner.table.IsBusy());
  owner.table.mManager.ClearExecs();
  EXPECT_FALSE(owner.table.IsBusy());
  owner.table.mManager.Update();
  EXPECT_TRUE(first.got.empty());
  EXPECT_EQ(owner.callbacks, 0);
  owner.Send("logout", second.Delegate());
  owner.table.mManager.Update();
  ASSERT_EQ(second.got.size(), 1u);
  EXPECT_EQ(ReadResult(second.got[0]).response, 1);
  EXPECT_TRUE(first.got.empty());
}

TEST_F(UniqueProcess, FinishOfAnotherProcessChangesNothing) {
  Owner owner(&log);
  Sink sink;
  EXPECT_EQ(owner.table.GetIndex(), 0);
  EXPECT_EQ(owner.table.GetSlot().mLastFinished, -1);
  EXPECT_EQ(owner.table.GetSlot().mSubProcess, -1);
  owner.Send("Login", sink.Delegate());
  owner.table.GenericFinishProcess(eLogout);
  EXPECT_TRUE(owner.table.IsBusy());
  EXPECT_EQ(owner.table.GetSlot().mLastFinished, -1);
  EXPECT_TRUE(sink.got.empty());
  // A start while busy answers nothing and changes nothing.
  EXPECT_FALSE(owner.table
                   .GenericStartProcess(eLogout, eSub, qot::HashStringNS("logout"), nullptr,
                                        comQuery::TResultDelegate(), sink.Delegate())
                   .IsValid());
  EXPECT_EQ(owner.table.GetSlot().mProcess, eLogin);
  // The error variant runs its error executor in the slot.
  owner.table.mManager.ClearExecs();
  const comQuery q = owner.table.GenericStartProcessGenericReturnError(
      eLogout, eSub, qot::HashStringNS("logout"), nullptr, comQuery::TResultDelegate(&owner, &Owner::OnDone),
      sink.Delegate(), qot::HashStringNS(), qot::HashStringNS("CTest_Owner: sin jugador"));
  EXPECT_TRUE(owner.table.IsBusy());
  owner.table.mManager.Update();
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0], q);
  EXPECT_EQ(ReadResult(q).developer, "CTest_Owner: sin jugador");
  EXPECT_EQ(owner.table.GetSlot().mLastFinished, eLogout);
  EXPECT_FALSE(owner.table.IsBusy());
}

}  // namespace
