// What anyone who reaches quillbrawler_services' port makes it hold is bounded and expires. The
// unique ids it hands to devices without a user expire, and at the table's ceiling the oldest makes
// room rather than a new device being refused from then on (a user's id is kept through both);
// profiles registered and never used go after a month; telemetry events are kept up to a ceiling,
// the newest, for 30 days.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "Services.h"
#include "engine/sal/TempDir.h"

namespace {

using namespace quill::services;

class ServicesUniqueIds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(services.Open(mTmp / "services.db", error)) << error;
    services.SetAdminToken("t");
    ASSERT_EQ(sqlite3_open((mTmp / "services.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
  }
  void TearDown() override { sqlite3_close(db); }

  THttpReply Call(const std::string& method, const std::string& path, const std::string& body = "") {
    const std::string text = method + " " + path + " HTTP/1.1\r\nAuthorization: Bearer t\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    THttpRequest r;
    ParseHttpRequest(text.data(), text.size(), r);
    return services.Handle(r);
  }
  int64_t Count(const std::string& where) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM unique_ids WHERE " + where).c_str(), -1, &s, nullptr),
              SQLITE_OK);
    const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  // An upload of the telemetry events with these ids, from one player.
  int Upload(int first, int count) {
    std::string body = "[";
    for (int i = 0; i < count; ++i)
      body += (i ? "," : "") + std::string("{\"tid\":") + std::to_string(first + i) + ",\"uid\":\"u1\",\"event\":\"shot\"}";
    return Call("POST", "/telemetry/", body + "]").status;
  }
  // The ids of the telemetry events kept, oldest first.
  std::vector<int> Kept() {
    std::vector<int> ids;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT tid FROM telemetry ORDER BY seq", -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return ids;
  }
  void Sql(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  qoz::test::TempDir mTmp;
  CServices services;
  sqlite3* db = nullptr;
};

TEST_F(ServicesUniqueIds, DeviceIdsExpireAndUsersIdsStay) {
  Sql("INSERT INTO unique_ids(id, user_id, issued) VALUES('" + std::string(32, 'a') + "', 'u1', 1)");
  ASSERT_EQ(Call("GET", "/online/register").status, 200);
  ASSERT_EQ(Call("GET", "/online/register").status, 200);
  EXPECT_EQ(Count("user_id IS NULL"), 2);
  // A month and more later the devices' ids are gone; the user's stays.
  ASSERT_EQ(Call("POST", "/admin/clock", "{\"offset\":" + std::to_string(31 * 86400) + "}").status, 200);
  ASSERT_EQ(Call("GET", "/online/register").status, 200);
  EXPECT_EQ(Count("user_id IS NULL"), 1);
  EXPECT_EQ(Count("user_id='u1'"), 1);
}

TEST_F(ServicesUniqueIds, AFullTableStillServesANewDevice) {
  // A table filled to its ceiling by asks of the last days (none expired yet), and one user.
  services.SetUniqueIdCeiling(1000);
  Sql("BEGIN");
  Sql("INSERT INTO unique_ids(id, user_id, issued) VALUES('" + std::string(32, 'a') + "', 'u1', 1)");
  Sql("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 999) "
      "INSERT INTO unique_ids(id, user_id, issued) SELECT printf('%032x', x), NULL, "
      "strftime('%s','now') - 100000 + x FROM n");
  Sql("COMMIT");
  ASSERT_EQ(Count("1"), 1000);
  const THttpReply fresh = Call("GET", "/online/register");
  EXPECT_EQ(fresh.status, 200) << fresh.body;
  EXPECT_EQ(Count("1"), 1000);
  EXPECT_EQ(Count("id='" + std::string(31, '0') + "1'"), 0) << "the oldest device id made room";
  EXPECT_EQ(Count("user_id='u1'"), 1);
}

// Anyone may register a profile: one registered a month ago and never used since (no upload, no
// login token, no merge into it, no grant) goes at a later registration, with what it held; a used
// one, or a newer one, stays.
TEST_F(ServicesUniqueIds, ProfilesRegisteredAndNeverUsedGoAfterAMonth) {
  const auto registerOne = [&](const std::string& device) {
    const THttpReply r = Call("POST", "/online/register",
                              R"({"profile":{},"reducedprofile":{},"info":{"uniqueDeviceId":")" + device + "\"}}");
    const auto field = [&](const char* key) {
      const std::string pattern = std::string("\"") + key + "\":\"";
      const size_t at = r.body.find(pattern);
      return at == std::string::npos ? std::string()
                                     : r.body.substr(at + pattern.size(), r.body.find('"', at + pattern.size()) - at - pattern.size());
    };
    return std::make_pair(field("_id"), field("secret"));
  };
  const auto [unused, unusedSecret] = registerOne("d1");
  const auto [uploaded, uploadedSecret] = registerOne("d2");
  const auto [granted, grantedSecret] = registerOne("d3");
  ASSERT_EQ(unused.size(), 24u);
  ASSERT_EQ(Call("POST", "/online/profiles/" + uploaded + "/d2",
                 R"({"profile":{"level":2},"profilereduced":{},"seq":1,"secret":")" + uploadedSecret + "\"}")
                .status,
            200);
  std::string error;
  ASSERT_TRUE(services.Grant("gold", granted, 5, error)) << error;
  ASSERT_EQ(Call("POST", "/online/register/" + unused + "/" + unused, "").status, 403) << "no secret, no id";
  Sql("INSERT INTO unique_ids(id, user_id, issued) VALUES('" + std::string(32, 'b') + "', '" + unused + "', 1)");
  const auto exists = [&](const std::string& id) { return Call("GET", "/online/reducedprofiles/" + id).status == 200; };
  ASSERT_EQ(Call("POST", "/admin/clock", "{\"offset\":" + std::to_string(29 * 86400) + "}").status, 200);
  registerOne("d4");
  EXPECT_TRUE(exists(unused)) << "29 days on it is kept";
  ASSERT_EQ(Call("POST", "/admin/clock", "{\"offset\":" + std::to_string(31 * 86400) + "}").status, 200);
  const auto [fresh, freshSecret] = registerOne("d5");
  EXPECT_FALSE(exists(unused));
  EXPECT_EQ(Count("user_id='" + unused + "'"), 0) << "its user's unique id went with it";
  EXPECT_TRUE(exists(uploaded));
  EXPECT_TRUE(exists(granted));
  EXPECT_TRUE(exists(fresh));
  // Its device is free again: a new profile takes its token.
  EXPECT_EQ(Call("POST", "/online/register", R"({"profile":{},"reducedprofile":{},"info":{"uniqueDeviceId":"d1"}})")
                .body.find("kept by the profile"),
            std::string::npos);
}

TEST_F(ServicesUniqueIds, TheNewestTelemetryEventsAreKeptUpToTheCeiling) {
  services.SetTelemetryCeiling(5);
  ASSERT_EQ(Upload(1, 3), 200);
  EXPECT_EQ(Kept(), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(Upload(4, 4), 200);
  EXPECT_EQ(Kept(), (std::vector<int>{3, 4, 5, 6, 7}));
  // One upload larger than the ceiling keeps its newest.
  ASSERT_EQ(Upload(20, 8), 200);
  EXPECT_EQ(Kept(), (std::vector<int>{23, 24, 25, 26, 27}));
}

TEST_F(ServicesUniqueIds, TelemetryEventsGoAfterThirtyDays) {
  ASSERT_EQ(Upload(1, 3), 200);
  ASSERT_EQ(Call("POST", "/admin/clock", "{\"offset\":" + std::to_string(29 * 86400) + "}").status, 200);
  ASSERT_EQ(Upload(4, 1), 200);
  EXPECT_EQ(Kept(), (std::vector<int>{1, 2, 3, 4})) << "29 days on, all are kept";
  ASSERT_EQ(Call("POST", "/admin/clock", "{\"offset\":" + std::to_string(31 * 86400) + "}").status, 200);
  ASSERT_EQ(Upload(5, 1), 200);
  EXPECT_EQ(Kept(), (std::vector<int>{4, 5})) << "31 days on, the first three are gone";
}

}  // namespace
