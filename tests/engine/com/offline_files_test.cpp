// The offline query cache and the offline report queue: their files written, read back and
// compared, the cache's matching by name and parameters per player, and the queue's replay.
#include <gtest/gtest.h>

#include "CommunityTest.h"
#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/comNames.h"
#include "res/EType.h"
#include "res/StrData.h"

namespace {
using namespace qoz;
using namespace qoz::com;
using test::TestSystem;

// A finished query as the dispatcher hands it to the cache: name, parameters, result, date-time.
struct Answers : IQueryExecContext {
  s32 value = 0;
};
struct AnswerExec : IQueryExec {
  bool finished = false;
  void Update() override {
    res::EditRes tree;
    WriteResultRecord(tree.GetRoot(), true, qot::HashStringNS(), qot::HashStringNS());
    tree.GetRoot().AddPair(qot::HashStringNS("Value"), static_cast<Answers*>(GetContext())->value);
    GetQuery().Get()->SetResult(tree);
    finished = true;
  }
  bool IsFinished() const override { return finished; }
  void Cancel(const qot::HashStringNS&) override {}
  static IQueryExec* Create(IQueryExecContext* context) {
    AnswerExec* exec = cfg::CreateObject<AnswerExec>(0);
    exec->Init(context);
    return exec;
  }
};

res::CRes Params(const char* category) {
  res::CRes out;
  WriteLeaderboardParams(out, qot::HashStringNS(), qot::HashStringNS(category), qot::HashStringNS("top"),
                         qot::HashStringNS("week"), qot::HashStringNS("all"));
  return out;
}

struct Cache : test::CommunityTest {
  Answers answers;
  comQueryMgr mgr;
  void SetUp() override {
    test::CommunityTest::SetUp();
    mgr = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
    mgr.Init();
    for (const char* name : {"RequestLeaderboard", "RequestAchievementProgress", "Login"})
      mgr.RegisterExec(TQueryExecFactory(&AnswerExec::Create), qot::HashStringNS(name), &answers);
  }
  void TearDown() override {
    mgr.ClearExecs();
    mgr.End();
    mgr.Reset();
    test::CommunityTest::TearDown();
  }
  comQuery Answer(const char* name, const res::CRes* params, s32 value) {
    answers.value = value;
    const comQuery q = mgr.CreateQuery(qot::HashStringNS(name), params, comQuery::TResultDelegate());
    mgr.Update();
    return q;
  }
  static s32 ValueOf(const res::CRes* result) {
    return result ? resLock(const_cast<res::CRes*>(result)).DictFind("Value").AsInt(-1) : -1;
  }
};

TEST_F(Cache, EntriesByNameAndParametersPerPlayer) {
  CQueryOffLine cache;
  ASSERT_TRUE(cache.Init(qot::HashStringNS("GCenter"), 0));
  const res::CRes kills = Params("kills"), time = Params("time");
  // Without a default player nothing is stored or found.
  EXPECT_FALSE(cache.Store(Answer("RequestLeaderboard", &kills, 1)));
  EXPECT_FALSE(Exists("QueryOffLine_GCenter_0.cfg"));
  cache.SetDefaultPlayer(test::TestUser::Make("p1"));
  EXPECT_TRUE(Exists("QueryOffLine_GCenter_0.cfg"));

  const comQuery first = Answer("RequestLeaderboard", &kills, 1);
  ASSERT_TRUE(cache.Store(first));
  const comQuery later = Answer("RequestLeaderboard", &kills, 2);
  ASSERT_TRUE(cache.Store(later));
  ASSERT_TRUE(cache.Store(Answer("RequestLeaderboard", &time, 3)));
  ASSERT_TRUE(cache.Store(Answer("RequestLeaderboard", nullptr, 4)));
  ASSERT_TRUE(cache.Store(Answer("RequestAchievementProgress", nullptr, 5)));
  ASSERT_EQ(cache.GetPlayers().size(), 1u);
  EXPECT_EQ(cache.GetPlayers()[0]->mEntries.size(), 4u);
  sal::TDateTime when;
  EXPECT_EQ(ValueOf(cache.Find(qot::HashStringNS("requestleaderboard"), &kills, &when)), 2);
  EXPECT_EQ(when, later.GetDateTime());
  EXPECT_EQ(ValueOf(cache.Find(qot::HashStringNS("RequestLeaderboard"), &time, nullptr)), 3);
  EXPECT_EQ(ValueOf(cache.Find(qot::HashStringNS("RequestLeaderboard"), nullptr, nullptr)), 4);
  const res::CRes empty;
  EXPECT_EQ(ValueOf(cache.Find(qot::HashStringNS("RequestAchievementProgress"), &empty, nullptr)), 5);
  EXPECT_EQ(cache.Find(qot::HashStringNS("RequestAchievementProgress"), &kills, nullptr), nullptr);

  // Another player sees none of these; they stay in the file.
  cache.SetDefaultPlayer(test::TestUser::Make("p2"));
  EXPECT_EQ(cache.Find(qot::HashStringNS("RequestLeaderboard"), &kills, nullptr), nullptr);
  ASSERT_TRUE(cache.Store(Answer("RequestLeaderboard", &kills, 6)));

  // Read back whole: both players, their entries in order, the default player.
  CQueryOffLine again;
  ASSERT_TRUE(again.Init(qot::HashStringNS("GCenter"), 0));
  ASSERT_EQ(again.GetPlayers().size(), 2u);
  EXPECT_EQ(again.GetDefaultPlayerId(), qot::HashStringNS("p2"));
  for (u32 p = 0; p < 2; ++p) {
    const auto& mine = cache.GetPlayers()[p]->mEntries;
    const auto& read = again.GetPlayers()[p]->mEntries;
    ASSERT_EQ(read.size(), mine.size());
    for (u32 e = 0; e < mine.size(); ++e) {
      EXPECT_EQ(read[e]->mType, mine[e]->mType);
      EXPECT_TRUE(read[e]->mParams == mine[e]->mParams);
      EXPECT_TRUE(read[e]->mResult == mine[e]->mResult);
      EXPECT_EQ(read[e]->mDateTime.ToSeconds(), mine[e]->mDateTime.ToSeconds());
    }
  }
  EXPECT_EQ(ValueOf(again.Find(qot::HashStringNS("RequestLeaderboard"), &kills, nullptr)), 6);
  // The file's keys, in order; parameters only where there were some.
  res::CRes file = ReadFile("QueryOffLine_GCenter_0.cfg");
  const resLock root(&file);
  EXPECT_STREQ(root.DictKey(0).AsString(""), "DefaultPlayerId");
  EXPECT_STREQ(root.DictKey(1).AsString(""), "Players");
  const resLock entries = root.DictFind("Players").Item(0u).DictFind("DataOffLine");
  EXPECT_TRUE(entries.Item(0u).DictFind("Param").IsValid());
  EXPECT_FALSE(entries.Item(2u).DictFind("Param").IsValid());
  EXPECT_EQ(entries.Item(0u).DictFind("DateTime").GetType(), u32(res::TYPE_STRING));
}

TEST_F(Cache, PasswordsAreNeverKept) {
  CQueryOffLine cache;
  cache.Init(qot::HashStringNS("GCenter"), 1);
  cache.SetDefaultPlayer(test::TestUser::Make("p1"));
  res::CRes login;
  WriteLoginParams(login, "ana", "Secreto");
  EXPECT_FALSE(cache.Store(Answer("Login", &login, 1)));
  EXPECT_EQ(cache.Find(qot::HashStringNS("Login"), &login, nullptr), nullptr);
  const std::string bytes = [&] {
    FILE* f = fopen(Path("QueryOffLine_GCenter_1.cfg").c_str(), "rb");
    std::string s;
    char buffer[4096];
    for (size_t n; f && (n = fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
    if (f) fclose(f);
    return s;
  }();
  EXPECT_EQ(bytes.find("Secreto"), std::string::npos);
}

TEST_F(Cache, FilesWithoutDateOrDamaged) {
  WriteFile("QueryOffLine_GCenter_0.cfg", [](res::CEditResRef root) {
    root.AddPair(names::kDefaultPlayerId.Get(), qot::HashStringNS("p1"));
    auto player = root.AddPair(names::kPlayers.Get(), res::TYPE_ARRAY).value.Add(res::TYPE_DICT).element;
    player.AddPair(names::kPlayerId.Get(), res::StrData("p1"));
    auto entry = player.AddPair(names::kDataOffLine.Get(), res::TYPE_ARRAY).value.Add(res::TYPE_DICT).element;
    entry.AddPair(names::kType.Get(), res::StrData("RequestFriends"));
    entry.AddPair(names::kResult.Get(), res::TYPE_DICT).value.AddPair(qot::HashStringNS("Value"), s32(8));
  });
  CQueryOffLine cache;
  cache.Init(qot::HashStringNS("GCenter"), 0);
  sal::TDateTime when;
  when.FromSeconds(77);
  EXPECT_EQ(ValueOf(cache.Find(qot::HashStringNS("RequestFriends"), nullptr, &when)), 8);
  EXPECT_EQ(when.ToSeconds(), 0u);
  EXPECT_EQ(test::gReports, 0);

  // A damaged file: nothing of it is taken, it is reported, and the next save replaces it.
  WriteFile("QueryOffLine_GCenter_0.cfg", [](res::CEditResRef root) {
    auto players = root.AddPair(names::kPlayers.Get(), res::TYPE_ARRAY).value;
    players.Add(res::TYPE_DICT).element.AddPair(names::kPlayerId.Get(), res::StrData("p1"));
    players.Add(s32(4));
  });
  CQueryOffLine damaged;
  damaged.Init(qot::HashStringNS("GCenter"), 0);
  EXPECT_TRUE(damaged.GetPlayers().empty());
  EXPECT_EQ(test::gReports, 1);
  damaged.SetDefaultPlayer(test::TestUser::Make("p9"));
  CQueryOffLine replaced;
  EXPECT_TRUE(replaced.Init(qot::HashStringNS("GCenter"), 0));
  EXPECT_EQ(replaced.GetDefaultPlayerId(), qot::HashStringNS("p9"));
  EXPECT_EQ(test::gReports, 1);
}

// The cache is rewritten whole on every change, so it is bounded: a full file loads, a full player
// still takes later results of the queries it holds, and a file beyond the bounds reads as damaged.
TEST_F(Cache, BoundedPlayersAndEntries) {
  const auto fill = [](u32 players, u32 entries) {
    return [=](res::CEditResRef root) {
      root.AddPair(names::kDefaultPlayerId.Get(), qot::HashStringNS("p0"));
      auto list = root.AddPair(names::kPlayers.Get(), res::TYPE_ARRAY).value;
      for (u32 p = 0; p < players; ++p) {
        auto player = list.Add(res::TYPE_DICT).element;
        player.AddPair(names::kPlayerId.Get(), res::StrData(("p" + std::to_string(p)).c_str()));
        auto cells = player.AddPair(names::kDataOffLine.Get(), res::TYPE_ARRAY).value;
        for (u32 e = 0; p == 0 && e < entries; ++e) {
          auto entry = cells.Add(res::TYPE_DICT).element;
          entry.AddPair(names::kType.Get(), res::StrData("RequestLeaderboard"));
          res::CRes params = Params(std::to_string(e).c_str());
          entry.AddPair(names::kParam.Get(), resLock(&params));
          entry.AddPair(names::kDateTime.Get(), res::StrData("5"));
        }
      }
    };
  };
  WriteFile("QueryOffLine_GCenter_0.cfg", fill(CQueryOffLine::kMaxPlayers, CQueryOffLine::kMaxEntriesPerPlayer));
  CQueryOffLine cache;
  ASSERT_TRUE(cache.Init(qot::HashStringNS("GCenter"), 0));
  ASSERT_EQ(cache.GetPlayers().size(), size_t(CQueryOffLine::kMaxPlayers));
  ASSERT_EQ(cache.GetPlayers()[0]->mEntries.size(), size_t(CQueryOffLine::kMaxEntriesPerPlayer));
  const res::CRes first = Params("0"), beyond = Params("beyond");
  EXPECT_FALSE(cache.Store(Answer("RequestLeaderboard", &beyond, 1)));
  ASSERT_TRUE(cache.Store(Answer("RequestLeaderboard", &first, 99)));
  EXPECT_EQ(ValueOf(cache.Find(qot::HashStringNS("RequestLeaderboard"), &first, nullptr)), 99);
  cache.SetDefaultPlayer(test::TestUser::Make("late"));
  EXPECT_FALSE(cache.Store(Answer("RequestLeaderboard", nullptr, 1)));
  EXPECT_EQ(test::gReports, 0);

  for (const auto& [players, entries] : {std::pair{CQueryOffLine::kMaxPlayers + 1, 0u},
                                         std::pair{1u, CQueryOffLine::kMaxEntriesPerPlayer + 1}}) {
    WriteFile("QueryOffLine_GCenter_0.cfg", fill(players, entries));
    CQueryOffLine over;
    over.Init(qot::HashStringNS("GCenter"), 0);
    EXPECT_TRUE(over.GetPlayers().empty());
  }
  EXPECT_EQ(test::gReports, 2);
}

// ---- the report queue ----

struct Queue : test::CommunityTest {
  test::ReportLog log;
  TestSystem* object = nullptr;
  comSystem system;
  CReportOffLine queue;
  std::vector<comQuery> done;
  void OnDone(const comQuery& q) { done.push_back(q); }

  void SetUp() override {
    test::CommunityTest::SetUp();
    object = cfg::CreateObject<TestSystem>(0);
    system = comSystem(object);
    object->Setup(qot::HashStringNS("GCenter"), 0, &log);
    object->session->user = test::TestUser::Make("p1");
    ASSERT_TRUE(queue.Init(qot::HashStringNS("GCenter"), 0));
    queue.SetSystem(system);
  }
  void TearDown() override {
    queue.End();
    system.Reset();
    test::CommunityTest::TearDown();
  }
  bool Report(const char* player, const char* category) {
    queue.SetUser(test::TestUser::Make(player));
    res::CRes params;
    dtl::vector<s64> values;
    values.push_back(10);
    WriteReportScoreParams(params, qot::HashStringNS(player), qot::HashStringNS(category), values);
    return queue.Add(qot::HashStringNS("ReportScore"), &params);
  }
  // The categories left in the file, in order.
  std::vector<std::string> InFile() {
    std::vector<std::string> out;
    res::CRes file = ReadFile("ReportOffLine_GCenter_0.cfg");
    const resLock list = resLock(&file).DictFind("ReportPendings");
    EXPECT_EQ(list.GetType(), u32(res::TYPE_ARRAY));
    for (u32 i = 0; i < list.GetSize(); ++i) {
      qot::HashStringNS player, type, category;
      resLock params;
      ReadPendingReport(list.Item(i), &player, &type, &params);
      ReadReportScoreParams(params, nullptr, &category, nullptr);
      out.push_back(std::string(player.c_str()) + ":" + category.c_str());
    }
    return out;
  }
  comQuery Replay() {
    return queue.SendQuery(qot::HashStringNS("ReportOffLine"), nullptr,
                           comQuery::TResultDelegate(this, &Queue::OnDone));
  }
  bool RunUntilDone(size_t count) {
    return Pump([&] { return done.size() >= count; }, 200);
  }
};

TEST_F(Queue, ReplaysInFileOrderKeepingRejectedAndOthers) {
  // Without a user the report cannot be kept.
  res::CRes params;
  EXPECT_FALSE(queue.Add(qot::HashStringNS("ReportScore"), &params));
  ASSERT_TRUE(Report("p1", "kills"));
  ASSERT_TRUE(Report("p2", "other"));
  ASSERT_TRUE(Report("p1", "bad"));
  ASSERT_TRUE(Report("p1", "time"));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:kills", "p2:other", "p1:bad", "p1:time"}));
  EXPECT_EQ(queue.GetPendingCount(), 0u);

  const comQuery replay = Replay();
  ASSERT_TRUE(replay.IsValid());
  EXPECT_FALSE(Replay().IsValid());
  ASSERT_TRUE(RunUntilDone(1));
  EXPECT_EQ(done[0], replay);
  EXPECT_TRUE(ReadResultRecord(resLock(const_cast<res::CRes*>(replay.GetResult()))).mOk);
  EXPECT_EQ(log.sent, (std::vector<std::string>{"kills", "bad", "time"}));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p2:other", "p1:bad"}));
  EXPECT_FALSE(queue.IsBusy());

  // The other player's turn: the rejected report of p1 stays.
  object->session->user = test::TestUser::Make("p2");
  ASSERT_TRUE(Replay().IsValid());
  ASSERT_TRUE(RunUntilDone(2));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:bad"}));
}

TEST_F(Queue, EmptyQueueAndOtherNames) {
  EXPECT_FALSE(queue.SendQuery(qot::HashStringNS("ReportScore"), nullptr, comQuery::TResultDelegate()).IsValid());
  ASSERT_TRUE(Replay().IsValid());
  // Finishes at once: one tick to start, one to find nothing.
  ASSERT_TRUE(RunUntilDone(1));
  EXPECT_TRUE(ReadResultRecord(resLock(const_cast<res::CRes*>(done[0].GetResult()))).mOk);
  EXPECT_TRUE(log.sent.empty());
  EXPECT_FALSE(queue.Add(qot::HashStringNS("CreateAccount"), nullptr));
}

// A report added while a replay walks the list is kept for the next replay, and the replay goes on
// over the list it started with.
TEST_F(Queue, AddDuringReplay) {
  ASSERT_TRUE(Report("p1", "kills"));
  ASSERT_TRUE(Report("p1", "time"));
  queue.SetUser(comUser());
  log.hold = true;
  ASSERT_TRUE(Replay().IsValid());
  ASSERT_TRUE(Pump([&] { return object->manager.Get()->GetRunningCount() > 0; }, 50));
  ASSERT_TRUE(Report("p1", "late"));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:kills", "p1:time", "p1:late"}));
  log.hold = false;
  ASSERT_TRUE(RunUntilDone(1));
  EXPECT_EQ(log.sent, (std::vector<std::string>{"kills", "time"}));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:late"}));
  ASSERT_TRUE(Replay().IsValid());
  ASSERT_TRUE(RunUntilDone(2));
  EXPECT_EQ(InFile(), std::vector<std::string>{});
}

// The connection drops while a report is out: the replay cancels it, keeps it, and still answers true.
TEST_F(Queue, ConnectionLostKeepsTheReport) {
  ASSERT_TRUE(Report("p1", "kills"));
  ASSERT_TRUE(Report("p1", "time"));
  log.hold = true;
  ASSERT_TRUE(Replay().IsValid());
  ASSERT_TRUE(Pump([&] { return object->manager.Get()->GetRunningCount() > 0; }, 50));
  object->connected = false;
  ASSERT_TRUE(RunUntilDone(1));
  EXPECT_TRUE(ReadResultRecord(resLock(const_cast<res::CRes*>(done[0].GetResult()))).mOk);
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:kills", "p1:time"}));
}

// A report query that can never finish (its executor dropped) counts as refused: it stays in the
// file and the replay goes on with the next report instead of waiting for ever.
TEST_F(Queue, DroppedReportCountsAsRefused) {
  ASSERT_TRUE(Report("p1", "kills"));
  ASSERT_TRUE(Report("p1", "time"));
  log.hold = true;
  ASSERT_TRUE(Replay().IsValid());
  ASSERT_TRUE(Pump([&] { return object->manager.Get()->GetRunningCount() > 0; }, 50));
  object->manager.ClearExecs();
  log.hold = false;
  ASSERT_TRUE(RunUntilDone(1));
  EXPECT_TRUE(ReadResultRecord(resLock(const_cast<res::CRes*>(done[0].GetResult()))).mOk);
  EXPECT_EQ(log.sent, (std::vector<std::string>{"time"}));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:kills"}));
}

// Each accepted report rewrites the file, so the queue is bounded: a full queue refuses the next
// report and replays whole, and a file beyond the bound reads as damaged.
TEST_F(Queue, FullQueueRefusesAndReplaysWhole) {
  const auto fill = [](u32 count) {
    return [=](res::CEditResRef root) {
      res::CRes params;
      WriteReportScoreParams(params, qot::HashStringNS("p1"), qot::HashStringNS("kills"), dtl::vector<s64>());
      auto list = root.AddPair(names::kReportPendings.Get(), res::TYPE_ARRAY).value;
      for (u32 i = 0; i < count; ++i)
        WritePendingReport(list, qot::HashStringNS("p1"), qot::HashStringNS("ReportScore"), resLock(&params));
    };
  };
  WriteFile("ReportOffLine_GCenter_0.cfg", fill(CReportOffLine::kMaxPending - 1));
  ASSERT_TRUE(Report("p1", "last"));
  EXPECT_FALSE(Report("p1", "late"));
  EXPECT_EQ(InFile().size(), size_t(CReportOffLine::kMaxPending));
  EXPECT_EQ(InFile().back(), "p1:last");
  ASSERT_TRUE(Replay().IsValid());
  ASSERT_TRUE(Pump([&] { return !done.empty(); }, 4 * CReportOffLine::kMaxPending));
  EXPECT_EQ(log.sent.size(), size_t(CReportOffLine::kMaxPending));
  EXPECT_TRUE(InFile().empty());
  EXPECT_EQ(test::gReports, 0);

  WriteFile("ReportOffLine_GCenter_0.cfg", fill(CReportOffLine::kMaxPending + 1));
  EXPECT_FALSE(queue.Load());
  EXPECT_EQ(test::gReports, 1);
}

TEST_F(Queue, DamagedFileIsReportedAndReplaced) {
  WriteBytes("ReportOffLine_GCenter_0.cfg", "not a resource at all");
  EXPECT_FALSE(queue.Load());
  EXPECT_EQ(test::gReports, 1);
  ASSERT_TRUE(Report("p1", "kills"));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:kills"}));

  // A stray entry among reports: reported and left out, the reports beside it kept.
  WriteFile("ReportOffLine_GCenter_0.cfg", [](res::CEditResRef root) {
    res::CRes params;
    auto list = root.AddPair(names::kReportPendings.Get(), res::TYPE_ARRAY).value;
    for (const char* category : {"first", "second"}) {
      WriteReportScoreParams(params, qot::HashStringNS("p1"), qot::HashStringNS(category), dtl::vector<s64>());
      WritePendingReport(list, qot::HashStringNS("p1"), qot::HashStringNS("ReportScore"), resLock(&params));
      list.Add(s32(7));
    }
  });
  const int reports = test::gReports;
  EXPECT_TRUE(queue.Load());
  EXPECT_EQ(queue.GetPendingCount(), 2u);
  EXPECT_EQ(test::gReports, reports + 1);
  ASSERT_TRUE(Report("p1", "third"));
  EXPECT_EQ(InFile(), (std::vector<std::string>{"p1:first", "p1:second", "p1:third"}));
}

}  // namespace
