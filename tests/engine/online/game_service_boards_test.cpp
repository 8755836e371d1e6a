// The platform game service's leaderboards held in memory: every page, rank and board size it
// answers is the one the store's own order gives (the SQL below, as the service asked it before
// the boards were in memory), through ties, ids that differ in letter case, bytes NOCASE does not
// fold, new periods, a big board, and the writes that keep the boards in step. A write the store
// refuses is answered as an error.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cjson/cJSON.h>
#include <random>
#include <string>
#include <vector>

#include "Services.h"
#include "ServicesBoard.h"
#include "ServicesGame.h"
#include "engine/sal/TempDir.h"

namespace {

using namespace quill::services;

struct TScore {
  std::string player;
  int64_t value = 0, date = 0, rank = 0;
  bool operator==(const TScore&) const = default;
};

// gtest prints a mismatch through this.
[[maybe_unused]] void PrintTo(const TScore& s, std::ostream* o) {
  *o << s.player << " " << s.value << " " << s.date << " #" << s.rank;
}

struct TPage {
  std::vector<TScore> rows;
  bool hasOwn = false;
  TScore own;
  int64_t size = 0;
  bool operator==(const TPage&) const = default;
};

class GameServiceBoards : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(services.Open(mTmp / "services.db", error)) << error;
    ASSERT_TRUE(game.Open(mTmp / "services.db", "", error)) << error;
    game.SetClock(&services);
    ASSERT_EQ(sqlite3_open((mTmp / "services.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    Sql("INSERT INTO gc_categories VALUES('quill.kills','Derribos',0)");
  }
  void TearDown() override { sqlite3_close(db); }

  void Sql(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  void SetClock(int64_t offset) {
    THttpRequest r;
    const std::string body = "{\"offset\":" + std::to_string(offset) + "}";
    const std::string text = "POST /admin/clock HTTP/1.1\r\nAuthorization: Bearer t\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    services.SetAdminToken("t");
    ParseHttpRequest(text.data(), text.size(), r);
    ASSERT_EQ(services.Handle(r).status, 200);
  }
  int64_t Period(int scope) {
    const int64_t now = services.Now();
    return scope == 0 ? now / 86400 : scope == 1 ? now / 604800 : 0;
  }

  cJSON* Ask(const std::string& player, cJSON* request) {
    TGamePeer peer{player};
    cJSON* answer = game.Handle(peer, request);
    cJSON_Delete(request);
    return answer;
  }
  int Report(const std::string& player, int64_t value) {
    cJSON* r = cJSON_CreateObject();
    cJSON_AddStringToObject(r, "Op", "ReportScore");
    cJSON_AddNumberToObject(r, "Seq", 1);
    cJSON_AddStringToObject(r, "Category", "quill.kills");
    cJSON_AddStringToObject(r, "Value", std::to_string(value).c_str());
    cJSON* answer = Ask(player, r);
    const int error = int(cJSON_GetNumberValue(cJSON_GetObjectItem(answer, "Error")));
    cJSON_Delete(answer);
    return error;
  }

  static TScore ScoreOf(const cJSON* j) {
    return {cJSON_GetStringValue(cJSON_GetObjectItem(j, "PlayerId")),
            std::atoll(cJSON_GetStringValue(cJSON_GetObjectItem(j, "Value"))),
            int64_t(cJSON_GetNumberValue(cJSON_GetObjectItem(j, "Date"))),
            int64_t(cJSON_GetNumberValue(cJSON_GetObjectItem(j, "Rank")))};
  }
  // The service's answer.
  TPage Served(const std::string& player, int scope, int64_t location, int64_t length, int playerScope = 0) {
    cJSON* r = cJSON_CreateObject();
    cJSON_AddStringToObject(r, "Op", "LoadScores");
    cJSON_AddNumberToObject(r, "Seq", 1);
    cJSON_AddNumberToObject(r, "PlayerScope", playerScope);
    cJSON_AddNumberToObject(r, "TimeScope", scope);
    cJSON_AddNumberToObject(r, "Location", double(location));
    cJSON_AddNumberToObject(r, "Length", double(length));
    cJSON_AddStringToObject(r, "Category", "quill.kills");
    cJSON* answer = Ask(player, r);
    TPage page;
    EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItem(answer, "Error")), 0);
    const cJSON* row = nullptr;
    cJSON_ArrayForEach(row, cJSON_GetObjectItem(answer, "Scores")) page.rows.push_back(ScoreOf(row));
    if (const cJSON* own = cJSON_GetObjectItem(answer, "LocalPlayerScore")) {
      page.hasOwn = true;
      page.own = ScoreOf(own);
    }
    page.size = int64_t(cJSON_GetNumberValue(cJSON_GetObjectItem(answer, "MaxRange")));
    cJSON_Delete(answer);
    return page;
  }
  // The store's answer: the page walked to its offset, the rank counted, the board counted.
  TPage Stored(const std::string& player, int scope, int64_t location, int64_t length) {
    TPage page;
    const int64_t period = Period(scope);
    const char* const kBoard = "category='quill.kills' AND scope=?1 AND period=?2";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT player, value, date FROM gc_board WHERE ") + kBoard +
                            " ORDER BY value DESC, date, player LIMIT ?3 OFFSET ?4").c_str(), -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, scope);
    sqlite3_bind_int64(s, 2, period);
    sqlite3_bind_int64(s, 3, length);
    sqlite3_bind_int64(s, 4, location - 1);
    for (int64_t rank = location; sqlite3_step(s) == SQLITE_ROW; ++rank)
      page.rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_int64(s, 1),
                           sqlite3_column_int64(s, 2), rank});
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, (std::string("SELECT value, date FROM gc_board WHERE ") + kBoard + " AND player=?3").c_str(),
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, scope);
    sqlite3_bind_int64(s, 2, period);
    sqlite3_bind_text(s, 3, player.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
      page.hasOwn = true;
      page.own = {player, sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), 0};
    }
    sqlite3_finalize(s);
    if (page.hasOwn) {
      sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM gc_board WHERE ") + kBoard +
                              " AND (value > ?3 OR (value = ?3 AND (date < ?4 OR (date = ?4 AND player < ?5))))").c_str(),
                         -1, &s, nullptr);
      sqlite3_bind_int64(s, 1, scope);
      sqlite3_bind_int64(s, 2, period);
      sqlite3_bind_int64(s, 3, page.own.value);
      sqlite3_bind_int64(s, 4, page.own.date);
      sqlite3_bind_text(s, 5, player.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
      page.own.rank = sqlite3_column_int64(s, 0) + 1;
      sqlite3_finalize(s);
    }
    sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM gc_board WHERE ") + kBoard).c_str(), -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, scope);
    sqlite3_bind_int64(s, 2, period);
    sqlite3_step(s);
    page.size = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return page;
  }
  // The player and his friends ranked by the store in full.
  TPage StoredFriends(const std::string& player, int scope, int64_t location, int64_t length) {
    const std::string ranked =
        "SELECT player, value, date, rank FROM (SELECT player, value, date, "
        "ROW_NUMBER() OVER (ORDER BY value DESC, date, player) AS rank FROM gc_board WHERE category='quill.kills' AND "
        "scope=?1 AND period=?2 AND (player=?3 OR player IN (SELECT friend FROM gc_friends WHERE player=?3)))";
    TPage page;
    auto run = [&](const std::string& sql, auto&& each) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
      sqlite3_bind_int64(s, 1, scope);
      sqlite3_bind_int64(s, 2, Period(scope));
      sqlite3_bind_text(s, 3, player.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 4, location);
      sqlite3_bind_int64(s, 5, location + length);
      while (sqlite3_step(s) == SQLITE_ROW)
        each(TScore{reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_int64(s, 1),
                    sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)});
      sqlite3_finalize(s);
    };
    run(ranked + " WHERE rank>=?4 AND rank<?5 ORDER BY rank", [&](TScore row) { page.rows.push_back(row); });
    run(ranked + " WHERE player=?3", [&](TScore row) {
      page.hasOwn = true;
      page.own = row;
    });
    run("SELECT count(*), 0, 0, 0 FROM (" + ranked + ")", [&](TScore row) { page.size = std::atoll(row.player.c_str()); });
    return page;
  }
  // Every player's rank and every page of the three boards, as the store has them.
  void ExpectAsStored(const std::vector<std::string>& players, int64_t length) {
    for (int scope = 0; scope <= 2; ++scope) {
      // Asked by a player who has no score.
      const int64_t size = Stored("watcher", scope, 1, 1).size;
      for (int64_t location = 1; location <= size + 1; location += length)
        ASSERT_EQ(Served("watcher", scope, location, length), Stored("watcher", scope, location, length))
            << "scope " << scope << " from " << location;
      for (const std::string& p : players) {
        ASSERT_EQ(Served(p, scope, 1, 1), Stored(p, scope, 1, 1)) << p << " in scope " << scope;
        ASSERT_EQ(Served(p, scope, 1, 100, 1), StoredFriends(p, scope, 1, 100)) << p << "'s friends in scope " << scope;
        ASSERT_EQ(Served(p, scope, 2, 3, 1), StoredFriends(p, scope, 2, 3)) << p << "'s friends in scope " << scope;
      }
    }
  }

  qoz::test::TempDir mTmp;
  CServices services;
  CGameCenterService game;
  sqlite3* db = nullptr;
};

// Ids that tie on value and date, ordered as NOCASE orders them: "B" and "b_" fold, "[" and "_"
// sit between the capitals and the small letters in bytes but after the letters once folded, and
// a byte past ASCII is not folded at all.
const std::vector<std::string> kTiedPlayers = {"a", "B", "b_", "Ab", "aB2", "_x", "[", "Z", "z1", "\xc3\xa9", "ac"};

TEST_F(GameServiceBoards, LoadedBoardsAnswerAsTheStoreThroughTiesAndCase) {
  // Rows the store holds before the service first looks: all but two tie on value and date.
  const int64_t period0 = Period(0), period1 = Period(1);
  for (size_t i = 0; i < kTiedPlayers.size(); ++i)
    for (int scope = 0; scope <= 2; ++scope) {
      const int64_t period = scope == 0 ? period0 : scope == 1 ? period1 : 0;
      Sql("INSERT INTO gc_board VALUES('quill.kills'," + std::to_string(scope) + "," + std::to_string(period) + ",'" +
          kTiedPlayers[i] + "'," + std::to_string(i == 0 ? 5 : 1) + "," + std::to_string(i == 1 ? 99 : 100) + ")");
    }
  for (int64_t length : {1, 3, 100}) ExpectAsStored(kTiedPlayers, length);
  // A player asked in another case than his row's is still the same row.
  EXPECT_EQ(Served("AB", 2, 1, 1), Stored("AB", 2, 1, 1));
  EXPECT_TRUE(Served("AB", 2, 1, 1).hasOwn);
  // Past the end, and an unknown category.
  EXPECT_TRUE(Served("a", 2, 1000, 100).rows.empty());
  EXPECT_EQ(Served("a", 2, 1000, 100).size, int64_t(kTiedPlayers.size()));
}

TEST_F(GameServiceBoards, WritesKeepTheBoardsInStepAcrossPeriods) {
  std::mt19937 random(11);
  std::vector<std::string> players;
  // Each id twice, in two cases: both name the same row.
  for (int i = 0; i < 40; ++i) players.push_back((i < 20 ? "p" : "P") + std::to_string(i % 20));
  // Friends named in other cases than their rows, a player his own friend, a friend with no score.
  for (int i = 0; i < 20; ++i) {
    std::string body = "{\"id\":\"" + players[size_t(i)] + "\",\"friends\":[\"nobody\"";
    for (int k = 0; k < i; k += 3) body += ",\"" + players[size_t((i * 7 + k) % 40)] + "\"";
    cJSON* j = cJSON_Parse((body + "]}").c_str());
    ASSERT_EQ(game.Admin("/friends", j).status, 200);
    cJSON_Delete(j);
  }
  int64_t offset = 0;
  for (int round = 0; round < 6; ++round) {
    // The boards are loaded at the first round and written to after: each round asks them all.
    for (int n = 0; n < 120; ++n) {
      const std::string& p = players[random() % players.size()];
      ASSERT_EQ(Report(p, int64_t(random() % 4)), 0);
      if (random() % 8 == 0) SetClock(offset += int64_t(random() % 3));
    }
    ExpectAsStored(players, round % 2 ? 7 : 100);
    // A new day at every other round, a new week at the fourth: boards of the past periods are
    // asked no more, the new ones start empty.
    SetClock(offset += round == 3 ? 7 * 86400 : round % 2 ? 86400 : 1);
    ExpectAsStored(players, 100);
  }
}

TEST_F(GameServiceBoards, AFailedWriteIsAnErrorAndLeavesTheBoardsAsTheStore) {
  ASSERT_EQ(Report("Ann", 5), 0);
  ASSERT_EQ(Served("Ann", 2, 1, 10), Stored("Ann", 2, 1, 10));
  Sql("CREATE TRIGGER refuse BEFORE UPDATE ON gc_board WHEN new.scope = 1 BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_NE(Report("Ann", 9), 0);
  Sql("DROP TRIGGER refuse");
  for (int scope = 0; scope <= 2; ++scope) {
    EXPECT_EQ(Served("Ann", scope, 1, 10), Stored("Ann", scope, 1, 10));
    EXPECT_EQ(Served("Ann", scope, 1, 10).own.value, 5);
  }
}

TEST_F(GameServiceBoards, AProgressTheStoreRefusesIsAnError) {
  Sql("INSERT INTO gc_achievements VALUES('quill.first','First','Done','To do',10,0,0)");
  auto report = [&](double percent) {
    cJSON* r = cJSON_CreateObject();
    cJSON_AddStringToObject(r, "Op", "ReportAchievement");
    cJSON_AddNumberToObject(r, "Seq", 1);
    cJSON_AddStringToObject(r, "Identifier", "quill.first");
    cJSON_AddNumberToObject(r, "PercentComplete", percent);
    cJSON* answer = Ask("Ann", r);
    const int error = int(cJSON_GetNumberValue(cJSON_GetObjectItem(answer, "Error")));
    cJSON_Delete(answer);
    return error;
  };
  EXPECT_EQ(report(10), 0);
  Sql("CREATE TRIGGER refuse BEFORE UPDATE ON gc_progress BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(report(50), CGameCenterService::kErrorUnknown);
}

TEST_F(GameServiceBoards, FriendsTheStoreRefusesAreAnErrorAndTheOldListStays) {
  auto set = [&](const char* json) {
    cJSON* body = cJSON_Parse(json);
    const int status = game.Admin("/friends", body).status;
    cJSON_Delete(body);
    return status;
  };
  ASSERT_EQ(set(R"({"id":"Ann","friends":["Bob","Cid"]})"), 200);
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON gc_friends WHEN new.friend = 'Dan' BEGIN SELECT RAISE(ABORT, 'x'); END");
  EXPECT_EQ(set(R"({"id":"Ann","friends":["Eve","Dan"]})"), 500);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT group_concat(friend) FROM (SELECT friend FROM gc_friends WHERE player='Ann' ORDER BY friend)",
                     -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "Bob,Cid");
  sqlite3_finalize(s);
}

TEST_F(GameServiceBoards, ABigBoardAnswersAsTheStore) {
  // A board as big as a test may load under the sanitizers, with many ties.
  constexpr int kScores = 100000;
  Sql("BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO gc_board VALUES('quill.kills',2,0,?,?,?)", -1, &insert, nullptr);
  std::mt19937_64 random(7);
  std::vector<std::string> some;
  for (int i = 0; i < kScores; ++i) {
    const std::string id = (i % 3 ? "P" : "p") + std::to_string(i);
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, int64_t(random() % 5000));
    sqlite3_bind_int64(insert, 3, 1765000000 + int64_t(random() % 50));
    sqlite3_step(insert);
    sqlite3_reset(insert);
    if (i % 19997 == 0) some.push_back(id);
  }
  sqlite3_finalize(insert);
  Sql("COMMIT");
  for (const std::string& p : some) {
    const TPage own = Stored(p, 2, 1, 1);
    ASSERT_TRUE(own.hasOwn);
    for (int64_t location : {int64_t(1), std::max<int64_t>(1, own.own.rank - 50), int64_t(kScores - 99),
                             int64_t(kScores), int64_t(kScores + 1)})
      ASSERT_EQ(Served(p, 2, location, 100), Stored(p, 2, location, 100)) << p << " from " << location;
  }
  // Writes into the loaded board: a new player at the top, one moving up, ties at the bottom.
  EXPECT_EQ(Report("newcomer", 1000000), 0);
  EXPECT_EQ(Report(some[3], 4999), 0);
  EXPECT_EQ(Report("bottom", 0), 0);
  for (const std::string& p : {some[3], std::string("newcomer"), std::string("bottom")}) {
    const TPage own = Stored(p, 2, 1, 1);
    ASSERT_EQ(Served(p, 2, std::max<int64_t>(1, own.own.rank - 50), 100),
              Stored(p, 2, std::max<int64_t>(1, own.own.rank - 50), 100));
  }
}

// The board itself through many inserts and erases: its blocks split and merge, and every
// position and walk stays that of a sorted copy.
TEST(ScoreBoard, SplitsAndMergesKeepTheOrder) {
  std::mt19937 random(5);
  CScoreBoard board;
  std::vector<TBoardEntry> copy;
  auto before = [](const TBoardEntry& a, const TBoardEntry& b) {
    return CScoreBoard::Before(a.value, a.date, a.player, b.value, b.date, b.player);
  };
  auto check = [&] {
    ASSERT_EQ(board.Size(), int64_t(copy.size()));
    for (size_t i = 0; i < copy.size(); i += 1 + copy.size() / 50) {
      EXPECT_EQ(board.Position(copy[i].value, copy[i].date, copy[i].player), int64_t(i));
      std::vector<std::string> walked;
      board.Walk(int64_t(i), 3, [&](int64_t at, const TBoardEntry& e) {
        EXPECT_EQ(at, int64_t(i + walked.size()));
        walked.push_back(e.player);
      });
      for (size_t k = 0; k < walked.size(); ++k) EXPECT_EQ(walked[k], copy[i + k].player);
      EXPECT_EQ(walked.size(), std::min<size_t>(3, copy.size() - i));
    }
  };
  int next = 0;
  for (int phase = 0; phase < 4; ++phase) {
    // Grow by 4,000 then shrink to a few hundred, twice.
    const bool grow = phase % 2 == 0;
    for (int n = 0; n < 3800; ++n) {
      if (grow || copy.empty()) {
        TBoardEntry e{int64_t(random() % 50), int64_t(random() % 3), "id" + std::to_string(next++)};
        const auto at = std::lower_bound(copy.begin(), copy.end(), e, before);
        ASSERT_TRUE(board.Insert(e));
        ASSERT_FALSE(board.Insert(e));
        copy.insert(at, e);
      } else {
        const size_t i = random() % copy.size();
        ASSERT_TRUE(board.Erase(copy[i].value, copy[i].date, copy[i].player));
        ASSERT_FALSE(board.Erase(copy[i].value, copy[i].date, copy[i].player));
        copy.erase(copy.begin() + ptrdiff_t(i));
      }
      if (n % 500 == 0) check();
    }
    check();
  }
  while (!copy.empty()) {
    ASSERT_TRUE(board.Erase(copy.back().value, copy.back().date, copy.back().player));
    copy.pop_back();
  }
  check();
  EXPECT_EQ(board.Position(1, 1, "x"), 0);
  // Loaded out of order, it sorts itself.
  CScoreBoard loaded;
  for (int i = 0; i < 2000; ++i) loaded.Append({int64_t(i % 7), 0, "L" + std::to_string(i)});
  loaded.Finish();
  int64_t last = -1;
  loaded.Walk(0, 2000, [&](int64_t, const TBoardEntry& e) {
    EXPECT_TRUE(last < 0 || e.value <= last);
    last = e.value;
  });
}

}  // namespace
