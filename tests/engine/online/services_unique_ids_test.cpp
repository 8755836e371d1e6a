// The unique ids quillbrawler_services hands to devices without a user: anyone who reaches the
// port may ask for one, so they expire, and at the table's ceiling the oldest makes room rather
// than a new device being refused from then on. A user's id is kept through both.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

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

}  // namespace
