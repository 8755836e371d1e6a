// Telemetry: the provider's numbering, batches and parked files, and the uploader against the
// services' telemetry service.
#include <filesystem>
#include <string>
#include <vector>

#include "OnlineFixture.h"
#include "gut/online/CTelemetryRestModule.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::test {
namespace {

class CTestTelemetry : public CTelemetryRestModule {
 public:
  TTypeKey GetTypeId() override { return dtl::TypeId<CTestTelemetry>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("TestTelemetry"); }
  using CTelemetryRestModule::OnUploadResult;
  using CTelemetryRestModule::Upload;
};

using Telemetry = OnlineTest;

void AddEvents(CTelemetryRestModule& m, int n, const char* uid = nullptr) {
  for (int i = 0; i < n; ++i) {
    std::string json = "{\"event\":\"kill\",\"n\":" + std::to_string(i);
    if (uid) json += std::string(",\"uid\":\"") + uid + "\"";
    json += "}";
    TJsonTree e(json.c_str());
    m.AddEvent(e.Root());
  }
}

// The tids of a batch as the provider hands it out.
std::vector<u32> TakeBatch(CTelemetryProvider& p, u32 n) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  std::vector<u32> tids;
  if (!p.GetQueuedEvents(root, n)) return tids;
  const res::CEditResRef batch = root.Find("Queued Events");
  for (u32 i = 0; i < batch.GetSize(); ++i) tids.push_back(batch.Item(i).Find("tid").AsUInt(999));
  return tids;
}

std::vector<std::string> AdminEvents(TServicesInProcess& svc) {
  TJsonTree all(svc.Admin("GET", "/admin/telemetry/events", "").c_str());
  std::vector<std::string> out;
  const res::CEditResRef list = all.Root().Find("events");
  for (u32 i = 0; i < list.GetSize(); ++i)
    out.push_back(std::to_string(list.Item(i).Find("tid").AsUInt(0)) + ":" + list.Item(i).Find("uid").AsString(""));
  return out;
}

TEST_F(Telemetry, EventsTakeTheUidAndAreCountedQueuedOnceTheyHaveOne) {
  CTestTelemetry m;
  AddEvents(m, 2);
  AddEvents(m, 1, "early");
  EXPECT_EQ(m.GetProvider().GetQueuedCount(), 1u);
  m.SetUID("player-7");
  EXPECT_EQ(m.GetProvider().GetQueuedCount(), 3u);
  EXPECT_STREQ(m.GetProvider().Find(0)->mUid.c_str(), "player-7");
  EXPECT_STREQ(m.GetProvider().Find(2)->mUid.c_str(), "early");
  EXPECT_STREQ(m.GetDebugProvider().GetUid().c_str(), "player-7");
  // The uid leaves the parameters.
  EXPECT_FALSE(resLock(&m.GetProvider().Find(2)->mParams).DictFind("uid").IsValid());
}

// 25 queued events go up in three uploads of 10, 10 and 5, each answered before the next; the
// request tags use ids too, so the tids on the wire are not contiguous across uploads.
TEST_F(Telemetry, TwentyFiveEventsGoUpAsTenTenAndFive) {
  StartServices();
  CTestTelemetry m;
  TJsonTree rules("{}");
  m.Configure(Base("/telemetry").c_str(), 0, 5000, 10, 5000, true, rules.Root(), 100);
  ASSERT_EQ(m.Init(), 1);
  m.SetUID("u1");
  AddEvents(m, 25, "u1");
  m.RequestFlush();
  std::vector<u32> sizes;
  ASSERT_TRUE(Pump(m, [&] {
    const u32 stored = u32(AdminEvents(svc).size());
    const u32 before = sizes.empty() ? 0 : [&] { u32 s = 0; for (u32 x : sizes) s += x; return s; }();
    if (stored > before) sizes.push_back(stored - before);
    return stored == 25 && !m.IsUploading();
  }));
  EXPECT_EQ(sizes, (std::vector<u32>{10, 10, 5}));
  EXPECT_EQ(m.GetProvider().GetEventCount(), 0u);
  EXPECT_FALSE(m.IsFlushing());
  const std::vector<std::string> stored = AdminEvents(svc);
  EXPECT_EQ(stored.front(), "0:u1");
  EXPECT_EQ(stored[10], "10:u1");
  // Event 25 was the first upload's tag: the second batch starts past it.
  EXPECT_EQ(m.GetProvider().GetNextId(), 28u);
}

TEST_F(Telemetry, NothingGoesUpWithoutAUidOrWhenDisabled) {
  StartServices();
  for (bool enabled : {true, false}) {
    CTestTelemetry m;
    TJsonTree rules("{}");
    m.Configure(Base("/telemetry").c_str(), 0, 5000, 10, 10, enabled, rules.Root(), 100);
    EXPECT_EQ(m.Init(), enabled ? 1 : 0);
    AddEvents(m, 3);
    m.RequestFlush();
    if (!enabled) m.SetUID("u");
    Pump(m, [] { return false; }, 20, 60);
    EXPECT_FALSE(m.IsUploading());
    EXPECT_EQ(m.GetProvider().GetEventCount(), 3u);
  }
  EXPECT_TRUE(AdminEvents(svc).empty());
}

// The answer's categories against the error handling: retry false (or a category without a rule)
// removes the events named, retry true keeps them marked sent; ids that name no event of the
// upload are ignored.
TEST_F(Telemetry, AnswersRemoveOrKeepEventsByCategory) {
  struct {
    const char* what;
    const char* answer;
    std::vector<u32> left;        // events still held
    std::vector<u32> sentMarked;  // of those, still marked sent
  } cases[] = {
      {"retry false", R"({"ok":[0,1]})", {2, 3}, {2}},
      {"no rule: retry defaults to false", R"({"odd":[0,1,2]})", {3}, {}},
      {"retry true", R"({"busy":[0,1]})", {0, 1, 2, 3}, {0, 1, 2}},
      {"both", R"({"busy":[0],"ok":[1,2]})", {0, 3}, {0}},
      {"unsent, unknown, negative and fractional ids", R"({"ok":[3,77,-1,1.5]})", {0, 1, 2, 3}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTestTelemetry m;
    TJsonTree rules(R"({"ok":{"retry":false},"busy":{"retry":true}})");
    m.Configure("http://127.0.0.1/t", 1, 5000, 3, 5000, true, rules.Root(), 100);
    AddEvents(m, 4, "u");
    EXPECT_EQ(TakeBatch(m.GetProvider(), 3), (std::vector<u32>{0, 1, 2}));
    TJsonTree answer(c.answer);
    res::CEditResRef root = answer.Root();
    m.OnUploadResult(root, false, 0);
    std::vector<u32> left, sent;
    for (u32 id = 0; id < 4; ++id)
      if (const TTelemetryEvent* e = m.GetProvider().Find(id)) {
        left.push_back(id);
        if (e->mSent) sent.push_back(id);
      }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(sent, c.sentMarked);
  }
}

// A failed upload of events 3 and 4 queues them again; the next batch sends them with tids 3 and 4.
TEST_F(Telemetry, FailedUploadQueuesTheBatchAgain) {
  for (const char* failure : {"error", "empty answer"}) {
    SCOPED_TRACE(failure);
    CTestTelemetry m;
    TJsonTree rules("{}");
    m.Configure("http://127.0.0.1/t", 1, 5000, 10, 5000, true, rules.Root(), 100);
    AddEvents(m, 5, "u");
    TakeBatch(m.GetProvider(), 3);
    for (u32 id : {0u, 1u, 2u}) m.GetProvider().Remove(id);
    EXPECT_EQ(TakeBatch(m.GetProvider(), 10), (std::vector<u32>{3, 4}));
    EXPECT_EQ(m.GetProvider().GetQueuedCount(), 0u);
    TJsonTree answer(std::string(failure) == "error" ? R"({"ok":[3,4]})" : "{}");
    res::CEditResRef root = answer.Root();
    m.OnUploadResult(root, std::string(failure) == "error", 0);
    EXPECT_EQ(m.GetProvider().GetQueuedCount(), 2u);
    EXPECT_EQ(TakeBatch(m.GetProvider(), 10), (std::vector<u32>{3, 4}));
  }
}

// An upload dropped by End never hears its answer: its events must not stay marked sent.
TEST_F(Telemetry, UploadDroppedByEndQueuesItsEventsAgain) {
  StartServices();
  svc.Admin("POST", "/admin/telemetry/script", R"({"category":"ok","delay_ms":2000})");
  CTestTelemetry m;
  TJsonTree rules("{}");
  m.Configure(Base("/telemetry").c_str(), 0, 5000, 10, 5000, true, rules.Root(), 100);
  m.Init();
  m.SetUID("u");
  AddEvents(m, 4, "u");
  m.RequestFlush();
  ASSERT_TRUE(Pump(m, [&] { return m.IsUploading(); }));
  EXPECT_EQ(m.GetProvider().GetQueuedCount(), 0u);
  m.End();
  EXPECT_FALSE(m.IsUploading());
  EXPECT_EQ(m.GetProvider().GetQueuedCount(), 4u);
  EXPECT_EQ(TakeBatch(m.GetProvider(), 10), (std::vector<u32>{0, 1, 2, 3}));
}

TEST_F(Telemetry, ParkedEventsComeBackUnderNewIdsAfterARestart) {
  {
    CTestTelemetry m;
    m.SetUID("u");
    AddEvents(m, 3, "u");
    TakeBatch(m.GetProvider(), 1);  // event 0 is in an upload
    m.GetProvider().SaveToDisk(false);
    EXPECT_EQ(m.GetProvider().GetEventCount(), 1u);
    EXPECT_EQ(m.GetProvider().GetPendingFiles(), (dtl::vector<u32>{0}));
    EXPECT_TRUE(std::filesystem::exists(mTmp / "save/telemetry/telemetry-0.dat"));
    EXPECT_TRUE(std::filesystem::exists(mTmp / "save/telemetry/pendingfiles.dat"));
  }
  CTestTelemetry again;
  EXPECT_EQ(again.GetProvider().GetPendingFiles(), (dtl::vector<u32>{0}));
  again.SetUID("v");
  AddEvents(again, 2, "v");
  EXPECT_EQ(TakeBatch(again.GetProvider(), 5), (std::vector<u32>{0, 1, 2, 3}));
  // The parked events kept their own uid and took the ids after those in use.
  EXPECT_STREQ(again.GetProvider().Find(2)->mUid.c_str(), "u");
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/telemetry/telemetry-0.dat"));
  EXPECT_TRUE(again.GetProvider().GetPendingFiles().empty());
}

TEST_F(Telemetry, NextParkedFileTakesTheSmallestFreeNumber) {
  {
    // Three files parked: 0, 1 and 2.
    CTelemetryProvider p(false);
    for (int round = 0; round < 3; ++round) {
      TJsonTree e(R"({"uid":"u","k":1})");
      p.AddEvent(e.Root());
      p.SaveToDisk(true);
    }
    EXPECT_EQ(p.GetPendingFiles(), (dtl::vector<u32>{0, 1, 2}));
  }
  std::filesystem::remove(mTmp / "save/telemetry/telemetry-1.dat");
  std::filesystem::remove(mTmp / "save/telemetry/telemetry-1.bak");
  {
    // A list of 0 and 2 read back: the next file is 1.
    CTelemetryProvider p(false);
    p.TryToLoadEventsFromFiles();  // file 0: loaded and dropped
    TJsonTree e(R"({"uid":"u","k":2})");
    p.AddEvent(e.Root());
    p.SaveToDisk(true);
    EXPECT_EQ(p.GetPendingFiles(), (dtl::vector<u32>{1, 2, 0}));
  }
  CTelemetryProvider q(false);
  q.TryToLoadEventsFromFiles();  // 1 is gone from the disk: dropped, nothing loaded
  EXPECT_EQ(q.GetEventCount(), 0u);
  EXPECT_EQ(q.GetPendingFiles(), (dtl::vector<u32>{2, 0}));
  TJsonTree e(R"({"uid":"u","k":3})");
  q.AddEvent(e.Root());
  q.SaveToDisk(true);
  EXPECT_EQ(q.GetPendingFiles(), (dtl::vector<u32>{2, 0, 1}));
}

// More events than a reload takes from one file are parked in several files, and all come back.
TEST_F(Telemetry, AParkOfMoreEventsThanAFileTakesLosesNone) {
  const u32 count = CTelemetryProvider::kMaxEventsPerFile + 5;
  {
    CTelemetryProvider p(false);
    TJsonTree e(R"({"uid":"u","k":1})");
    for (u32 i = 0; i < count; ++i) p.AddEvent(e.Root());
    p.SaveToDisk(true);
    EXPECT_EQ(p.GetEventCount(), 0u);
    EXPECT_EQ(p.GetPendingFiles(), (dtl::vector<u32>{0, 1}));
  }
  CTelemetryProvider again(false);
  while (!again.GetPendingFiles().empty()) again.TryToLoadEventsFromFiles();
  EXPECT_EQ(again.GetEventCount(), count);
  EXPECT_EQ(again.GetQueuedCount(), count);
}

TEST_F(Telemetry, ParkedFilesCarryTheGameInstanceInTheirNames) {
  qot::io::SetGameInstance(3);
  {
    CTelemetryProvider p(true);
    TJsonTree e(R"({"uid":"u","k":1})");
    p.AddEvent(e.Root());
    p.SaveToDisk(true);
  }
  EXPECT_TRUE(std::filesystem::exists(mTmp / "save/telemetrydebug/telemetry-0_(3).dat"));
  EXPECT_TRUE(std::filesystem::exists(mTmp / "save/telemetrydebug/pendingfiles_(3).dat"));
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/telemetrydebug/telemetry-0.dat"));
  {
    // Another instance sees none of them.
    qot::io::SetGameInstance(4);
    CTelemetryProvider other(true);
    EXPECT_TRUE(other.GetPendingFiles().empty());
  }
  qot::io::SetGameInstance(3);
  CTelemetryProvider p(true);
  ASSERT_EQ(p.GetPendingFiles(), (dtl::vector<u32>{0}));
  p.TryToLoadEventsFromFiles();
  EXPECT_EQ(p.GetEventCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/telemetrydebug/telemetry-0_(3).dat"));
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/telemetrydebug/telemetry-0_(3).bak"));
}

TEST_F(Telemetry, ParkOnAddParksTheUnsentEventsAtTheLimit) {
  CTestTelemetry m;
  TJsonTree rules("{}");
  m.Configure("http://127.0.0.1/t", 1, 5000, 10, 5000, true, rules.Root(), 3);
  m.SetUID("u");
  AddEvents(m, 3, "u");
  m.SetParkOnAdd(true);
  EXPECT_EQ(m.GetProvider().GetEventCount(), 0u);
  EXPECT_EQ(m.GetProvider().GetPendingFiles().size(), 1u);
  AddEvents(m, 4, "u");
  EXPECT_EQ(m.GetProvider().GetEventCount(), 1u);
  EXPECT_EQ(m.GetProvider().GetPendingFiles().size(), 2u);
}

}  // namespace
}  // namespace qoz::test
