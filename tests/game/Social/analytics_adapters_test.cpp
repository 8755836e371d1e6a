// The analytics adapters: the disk log's exact records, Flurry's pairs and timed forms, Omniata's typed
// dictionary, which adapter the flush hands a metric to, and the analytics client's bounded outbox,
// JSON texts and answers.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Social/CMetricsService.h"
#include "Social/CPriorityQueues.h"
#include "Social/analytics/AnalyticsAdapters.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "support/GutRuntime.h"

namespace qoz::test {
namespace {

using social::TAnalyticsTexts;
using social::analytics::CAnalyticsClient;
using TText = dtl::basic_string<char>;

TAnalyticsTexts Texts(std::initializer_list<const char*> texts) {
  TAnalyticsTexts out;
  for (const char* t : texts) out.push_back(TText(t));
  return out;
}

class AnalyticsAdaptersTest : public RuntimeTest {
 protected:
  void TearDown() override {
    social::flurry::CLibFlurry::DestroyInstance();
    social::disk::CLibDisk::DestroyInstance();
    RuntimeTest::TearDown();
  }
  std::string ReadSave(const char* name) {
    std::ifstream in(std::string(mTmp / "save") + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The events the client holds, as the body of its next post.
  static std::string Outbox(CAnalyticsClient& client) { return client.BuildBody(client.GetPendingCount()).c_str(); }
};

TEST_F(AnalyticsAdaptersTest, DiskRecordsAreWrittenInTheLogsOwnText) {
  dtl::vector<float> none, values;
  values.push_back(1.5f);
  EXPECT_EQ(std::string(social::disk::CLibDisk::FormatRecord(false, false, "Shop", Texts({"item", "quill", "extra"}), none)
                            .c_str()),
            "Event: Shop [Timed? No, Tracking location? No]\nString parameters:\n - item\n - quill\n - extra\n"
            "TReal parameters:\n\n");
  EXPECT_EQ(std::string(social::disk::CLibDisk::FormatRecord(true, true, "Level done", Texts({}), values).c_str()),
            "Event: Level done [Timed? Yes, Tracking location? Yes]\nString parameters:\nTReal parameters:\n"
            " - 1.500000\n\n");

  // The device record at start, then each event appended to the same file.
  social::disk::CLibDisk* disk = social::disk::CLibDisk::GetInstance();
  disk->Init("metrics.log", true);
  disk->LogEvent(false, false, "Shop", Texts({"item", "quill"}), values);
  EXPECT_EQ(ReadSave("metrics.log"),
            "Event: Device [Timed? No, Tracking location? No]\nString parameters:\n - Device\n - Local\n"
            "TReal parameters:\n\n"
            "Event: Shop [Timed? No, Tracking location? No]\nString parameters:\n - item\n - quill\n"
            "TReal parameters:\n - 1.500000\n\n");
}

TEST_F(AnalyticsAdaptersTest, DiskLogNamesOnlyAFileOfTheSaveFolder) {
  social::disk::CLibDisk* disk = social::disk::CLibDisk::GetInstance();
  disk->Init("../escaped.log", true);
  disk->LogEvent(false, false, "Shop", Texts({"a", "b"}), dtl::vector<float>());
  EXPECT_TRUE(disk->GetFileName().empty());
  EXPECT_FALSE(std::filesystem::exists(std::string(mTmp / "escaped.log")));
}

TEST_F(AnalyticsAdaptersTest, FlurryPairsTheTextsAndLeavesAnUnpairedOneOut) {
  social::flurry::CLibFlurry* flurry = social::flurry::CLibFlurry::GetInstance();
  flurry->Init("flurry-key", false, false, true, false);
  flurry->LogEvent(false, false, "Shop", Texts({"item", "quill", "extra"}));
  flurry->LogEvent(true, false, "Match", Texts({"alone"}));
  flurry->LogEvent(false, true, "Plain", Texts({}));
  const std::string box = Outbox(flurry->GetClient());
  EXPECT_NE(box.find("{\"name\":\"Shop\",\"timed\":false,\"params\":{\"item\":\"quill\"}"), std::string::npos) << box;
  EXPECT_NE(box.find("{\"name\":\"Match\",\"timed\":true,\"params\":{}"), std::string::npos) << box;
  // Location is asked for, but tracking is off: no location goes out.
  EXPECT_EQ(box.find("location"), std::string::npos) << box;
  EXPECT_NE(box.find("\"api_key\":\"flurry-key\""), std::string::npos) << box;
}

TEST_F(AnalyticsAdaptersTest, FlurryTracksALocationOfZerosAndKeepsTheUserId) {
  social::flurry::CLibFlurry* flurry = social::flurry::CLibFlurry::GetInstance();
  flurry->SetUserId("ink-0001");
  flurry->Init("k", true, true, true, false);
  flurry->LogEvent(false, true, "Located", Texts({"a", "b"}));
  const std::string box = Outbox(flurry->GetClient());
  EXPECT_NE(box.find("\"location\":[0.000000,0.000000,0.000000,0.000000]"), std::string::npos) << box;
  EXPECT_NE(box.find("\"user_id\":\"ink-0001\""), std::string::npos) << box;
  // The device event at start names the machine's model.
  EXPECT_NE(box.find("{\"name\":\"Device\",\"timed\":false,\"params\":{\"Device\":"), std::string::npos) << box;
}

TEST_F(AnalyticsAdaptersTest, OmniataSendsTypedValuesAndLeavesOthersOut) {
  res::EditRes dict;
  dict.NewCell(res::TYPE_DICT);
  res::CEditResRef root = dict.GetRoot();
  root.AddPair(res::StrData("count"), u32(3));
  root.AddPair(res::StrData("delta"), s32(-2));
  root.AddPair(res::StrData("ratio"), 1.5f);
  root.AddPair(res::StrData("mode"), res::StrData("duel \"dm\""));
  res::EditResRef::CAddPairResult list = root.AddPair(res::StrData("list"), u32(0));
  ASSERT_TRUE(list.ok && list.value.SetType(res::TYPE_ARRAY));
  TText json;
  ASSERT_TRUE(social::COmniata::ParametersJson(&dict, json));
  EXPECT_EQ(std::string(json.c_str()), "{\"count\":3,\"delta\":-2,\"ratio\":1.5,\"mode\":\"duel \\\"dm\\\"\"}");
  EXPECT_FALSE(social::COmniata::ParametersJson(nullptr, json));
}

TEST_F(AnalyticsAdaptersTest, TheFlushHandsEachMetricToTheAdaptersThatTakeIt) {
  social::TAnalyticsSelection enabled;
  enabled.mFlurry = enabled.mDisk = true;
  social::disk::CLibDisk::GetInstance()->Init("flush.log", false);
  social::flurry::CLibFlurry::GetInstance()->Init("k", false, false, true, false);
  CAnalyticsClient& client = social::flurry::CLibFlurry::GetInstance()->GetClient();
  res::EditRes dict;
  dict.NewCell(res::TYPE_DICT);
  dict.GetRoot().AddPair(res::StrData("a"), u32(1));
  // A record metric has no texts: Flurry does not take it; the disk log takes both.
  social::HandMetricToAdapters(enabled, "RECORD", false, false, Texts({}), dtl::vector<float>(), &dict);
  social::HandMetricToAdapters(enabled, "Text", false, false, Texts({"k", "v"}), dtl::vector<float>(), nullptr);
  EXPECT_EQ(client.GetPendingCount(), 1u);
  const std::string log = ReadSave("flush.log");
  EXPECT_NE(log.find("Event: RECORD"), std::string::npos);
  EXPECT_NE(log.find("Event: Text"), std::string::npos);
}

// A flush of a session's metrics: the log holds one record per metric, as one open-append-close per
// record would leave it, and is closed once the flush ends; the first records are printed, the others
// counted in one line.
TEST_F(AnalyticsAdaptersTest, AFlushWritesEveryRecordAndPrintsABoundedNumber) {
  const std::string text = "{ .PriorityQueue [ [ Metrics 0 ] ] .Statistics { .Libraries [ Disk ] .DiskConfiguration { .File \"flush.log\" } } }";
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::CRes document;
  ASSERT_TRUE(res::ParseTextToRes(&in, document));
  social::CMetricsService metrics;
  social::CPriorityQueues queue;
  queue.SetService(social::CPriorityQueues::kMetrics, &metrics);
  queue.ReadConfiguration(resLock(&document));
  const u32 count = social::CMetricsService::kPrintedPerFlush + 5;
  std::string expected;
  for (u32 i = 0; i < count; ++i) {
    const std::string name = "Match " + std::to_string(i);
    social::queue::TTexts texts;
    texts.push_back(social::queue::TText("Kills"));
    texts.push_back(social::queue::TText(std::to_string(i).c_str()));
    queue.SendMetric(1, name.c_str(), false, false, &texts, nullptr, nullptr);
    expected += social::disk::CLibDisk::FormatRecord(false, false, name.c_str(), Texts({"Kills", std::to_string(i).c_str()}),
                                                     dtl::vector<float>())
                    .c_str();
  }
  testing::internal::CaptureStderr();
  queue.FlushMetrics();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadSave("flush.log"), expected);
  u32 lines = 0;
  for (size_t at = printed.find("metric \""); at != std::string::npos; at = printed.find("metric \"", at + 1)) ++lines;
  EXPECT_EQ(lines, social::CMetricsService::kPrintedPerFlush) << printed;
  EXPECT_NE(printed.find("metrics: 5 more records flushed (not printed)\n"), std::string::npos) << printed;
  // Closed after the flush: a log moved away is made again by the next record.
  std::filesystem::remove(std::string(mTmp / "save") + "/flush.log");
  social::disk::CLibDisk::GetInstance()->LogEvent(false, false, "After", Texts({}), dtl::vector<float>());
  EXPECT_EQ(ReadSave("flush.log"), social::disk::CLibDisk::FormatRecord(false, false, "After", Texts({}), dtl::vector<float>()).c_str());
}

TEST_F(AnalyticsAdaptersTest, TheOutboxIsBoundedAndTextsAreEscaped) {
  CAnalyticsClient client("flurry");
  client.Start("k", "u", false);
  for (u32 i = 0; i < CAnalyticsClient::kMaxPending + 5; ++i) client.LogEvent("e", false, nullptr);
  EXPECT_EQ(client.GetPendingCount(), CAnalyticsClient::kMaxPending);
  EXPECT_EQ(client.GetDroppedCount(), 5u);

  TText out;
  CAnalyticsClient::AppendJsonString(out, "a\"b\\c\n\x01");
  EXPECT_EQ(std::string(out.c_str()), "\"a\\\"b\\\\c\\u000a\\u0001\"");
  const std::string huge(5000, 'x');
  out.clear();
  CAnalyticsClient::AppendJsonString(out, huge.c_str());
  EXPECT_EQ(out.size(), CAnalyticsClient::kMaxText + 2);
}

TEST_F(AnalyticsAdaptersTest, OnlyTheServicesAnswerAcceptsEvents) {
  struct TCase {
    const char* body;
    u32 sent;
    bool ok;
    u32 accepted;
  };
  const TCase cases[] = {
      {"{\"accepted\": 3, \"stored\": 3}", 3, true, 3},
      {"{\"accepted\": 0}", 3, true, 0},
      {"{\"accepted\": 4}", 3, false, 0},
      {"{\"accepted\": -1}", 3, false, 0},
      {"{\"accepted\": \"3\"}", 3, false, 0},
      {"[3]", 3, false, 0},
      {"{\"accepted\": 3", 3, false, 0},
      {"", 3, false, 0},
  };
  for (const TCase& c : cases) {
    u32 accepted = 99;
    const bool ok = CAnalyticsClient::ReadAnswer(reinterpret_cast<const u8*>(c.body), u32(std::strlen(c.body)), c.sent,
                                                 accepted);
    EXPECT_EQ(ok, c.ok) << c.body;
    if (c.ok) EXPECT_EQ(accepted, c.accepted) << c.body;
  }
  const std::string big = "{\"accepted\": 1, \"pad\": \"" + std::string(CAnalyticsClient::kMaxAnswerBytes, 'x') + "\"}";
  u32 accepted = 0;
  EXPECT_FALSE(CAnalyticsClient::ReadAnswer(reinterpret_cast<const u8*>(big.data()), u32(big.size()), 1, accepted));
}

}  // namespace
}  // namespace qoz::test
