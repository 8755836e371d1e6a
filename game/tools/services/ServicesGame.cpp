#include "ServicesGame.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace quill::services {

namespace {

const char* const kGameSchema = R"SQL(
CREATE TABLE IF NOT EXISTS gc_players(id TEXT PRIMARY KEY COLLATE NOCASE, alias TEXT NOT NULL, secret TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS gc_friends(player TEXT NOT NULL COLLATE NOCASE, friend TEXT NOT NULL COLLATE NOCASE,
                                      PRIMARY KEY(player, friend));
CREATE TABLE IF NOT EXISTS gc_achievements(id TEXT PRIMARY KEY, title TEXT NOT NULL, achieved TEXT NOT NULL,
                                           unachieved TEXT NOT NULL, points INTEGER NOT NULL, hidden INTEGER NOT NULL,
                                           seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS gc_progress(player TEXT NOT NULL COLLATE NOCASE, achievement TEXT NOT NULL,
                                       percent REAL NOT NULL, date INTEGER NOT NULL, PRIMARY KEY(player, achievement));
CREATE TABLE IF NOT EXISTS gc_categories(id TEXT PRIMARY KEY, title TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS gc_scores(category TEXT NOT NULL, player TEXT NOT NULL COLLATE NOCASE,
                                     value INTEGER NOT NULL, date INTEGER NOT NULL, PRIMARY KEY(category, player));
CREATE INDEX IF NOT EXISTS gc_scores_rank ON gc_scores(category, value DESC);
CREATE TABLE IF NOT EXISTS gc_board(category TEXT NOT NULL, scope INTEGER NOT NULL, period INTEGER NOT NULL,
                                    player TEXT NOT NULL COLLATE NOCASE, value INTEGER NOT NULL, date INTEGER NOT NULL,
                                    PRIMARY KEY(category, scope, player));
CREATE INDEX IF NOT EXISTS gc_board_rank ON gc_board(category, scope, period, value DESC, date, player);
-- Boards were counted here before they were held in memory.
DROP TRIGGER IF EXISTS gc_board_added;
DROP TRIGGER IF EXISTS gc_board_moved;
DROP TABLE IF EXISTS gc_board_size;
CREATE TABLE IF NOT EXISTS gc_photos(player TEXT PRIMARY KEY COLLATE NOCASE, png TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS gc_script(seq INTEGER PRIMARY KEY, op TEXT NOT NULL COLLATE NOCASE, code INTEGER NOT NULL,
                                     domain TEXT NOT NULL, count INTEGER NOT NULL);
)SQL";

struct TStmt {
  sqlite3_stmt* s = nullptr;
  TStmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "quillbrawler_services: statement refused: %s\n", sqlite3_errmsg(db));
      s = nullptr;
    }
  }
  ~TStmt() { sqlite3_finalize(s); }
  TStmt& Text(int i, const std::string& v) {
    if (s) sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStmt& Int(int i, int64_t v) {
    if (s) sqlite3_bind_int64(s, i, v);
    return *this;
  }
  TStmt& Real(int i, double v) {
    if (s) sqlite3_bind_double(s, i, v);
    return *this;
  }
  void Reset() {
    if (s) sqlite3_reset(s);
  }
  bool Row() { return s && (rc = sqlite3_step(s)) == SQLITE_ROW; }
  bool Done() { return s && (rc = sqlite3_step(s)) == SQLITE_DONE; }
  int rc = SQLITE_ERROR;  // of the last step
  std::string Col(int c) const {
    const unsigned char* t = sqlite3_column_text(s, c);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  int64_t ColInt(int c) const { return sqlite3_column_int64(s, c); }
  double ColReal(int c) const { return sqlite3_column_double(s, c); }
};

const char* Str(const cJSON* object, const char* key) {
  const cJSON* v = cJSON_GetObjectItem(object, key);
  return cJSON_IsString(v) && v->valuestring ? v->valuestring : nullptr;
}

// Standard base64 text (the photos' PNG bytes as the admin route takes and the service answers them).
bool IsBase64Text(const char* text) {
  for (const char* c = text; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '+' && *c != '/' && *c != '=') return false;
  return true;
}

// A text of the request within the bound; null when missing or too long.
const char* BoundedStr(const cJSON* object, const char* key) {
  const char* v = Str(object, key);
  return v && std::strlen(v) <= size_t(CGameCenterService::kMaxText) ? v : nullptr;
}

bool Whole(const cJSON* object, const char* key, double lo, double hi, int64_t& out) {
  const cJSON* v = cJSON_GetObjectItem(object, key);
  if (!cJSON_IsNumber(v) || !std::isfinite(v->valuedouble) || v->valuedouble < lo || v->valuedouble > hi ||
      double(int64_t(v->valuedouble)) != v->valuedouble)
    return false;
  out = int64_t(v->valuedouble);
  return true;
}

// The period a time scope's board is kept for: 0 today (the UTC day), 1 the week, 2 all time.
int64_t Period(int scope, int64_t now) {
  if (scope == 0) return now / 86400;
  if (scope == 1) return now / 604800;
  return 0;
}

}  // namespace

CGameCenterService::~CGameCenterService() { Close(); }

bool CGameCenterService::Exec(const char* sql) {
  return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CGameCenterService::Open(const std::string& path, const std::string& seedFile, std::string& error) {
  Close();
  if (!OpenServiceDatabase(path, kGameSchema, mDb, error)) return false;
  // Scores kept before the boards had their time scopes: each player's best, in every scope of its date.
  if (!TStmt(mDb, "SELECT 1 FROM gc_board LIMIT 1").Row() && TStmt(mDb, "SELECT 1 FROM gc_scores LIMIT 1").Row() &&
      !Exec("BEGIN;"
            "INSERT OR IGNORE INTO gc_board SELECT category, 2, 0, player, value, date FROM gc_scores;"
            "INSERT OR IGNORE INTO gc_board SELECT category, 1, date / 604800, player, value, date FROM gc_scores;"
            "INSERT OR IGNORE INTO gc_board SELECT category, 0, date / 86400, player, value, date FROM gc_scores;"
            "COMMIT;")) {
    error = sqlite3_errmsg(mDb);
    Close();
    return false;
  }
  if (!seedFile.empty() && !Seed(seedFile, error)) {
    Close();
    return false;
  }
  return true;
}

void CGameCenterService::Close() {
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
  mBoards.clear();
}

CScoreBoard* CGameCenterService::Loaded(const std::string& category, int64_t scope, int64_t period) {
  const auto found = mBoards.find({category, scope, period});
  return found == mBoards.end() ? nullptr : found->second.get();
}

bool CGameCenterService::Board(const std::string& category, int64_t scope, int64_t period, CScoreBoard*& board) {
  board = Loaded(category, scope, period);
  if (board) return true;
  for (auto i = mBoards.begin(); i != mBoards.end();) {
    if (std::get<0>(i->first) == category && std::get<1>(i->first) == scope)
      i = mBoards.erase(i);
    else
      ++i;
  }
  auto loaded = std::make_unique<CScoreBoard>();
  TStmt s(mDb,
          "SELECT player, value, date FROM gc_board WHERE category=? AND scope=? AND period=? "
          "ORDER BY value DESC, date, player");
  s.Text(1, category).Int(2, scope).Int(3, period);
  while (s.Row()) loaded->Append({s.ColInt(1), s.ColInt(2), s.Col(0)});
  if (s.rc != SQLITE_DONE) return false;
  // An empty board is not kept: what is kept stays bounded by what the store holds.
  if (loaded->Size() == 0) return true;
  loaded->Finish();
  board = loaded.get();
  mBoards.emplace(std::make_tuple(category, scope, period), std::move(loaded));
  return true;
}

bool CGameCenterService::Seed(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the game service's seed " + file;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::unique_ptr<cJSON, void (*)(cJSON*)> seed(cJSON_Parse(text.str().c_str()), cJSON_Delete);
  const cJSON* achievements = cJSON_GetObjectItem(seed.get(), "achievements");
  const cJSON* categories = cJSON_GetObjectItem(seed.get(), "categories");
  if (!cJSON_IsArray(achievements) || !cJSON_IsArray(categories)) {
    error = file + ": needs the arrays \"achievements\" and \"categories\"";
    return false;
  }
  Exec("BEGIN");
  int seq = 0;
  const cJSON* a = nullptr;
  cJSON_ArrayForEach(a, achievements) {
    const char* id = BoundedStr(a, "id");
    int64_t points = 0, hidden = 0;
    Whole(a, "points", 0, 1000, points);
    Whole(a, "hidden", 0, 1, hidden);
    const char* title = BoundedStr(a, "title");
    const char* achieved = BoundedStr(a, "achieved");
    const char* unachieved = BoundedStr(a, "unachieved");
    if (!id || !title || !achieved || !unachieved ||
        !TStmt(mDb, "INSERT OR REPLACE INTO gc_achievements VALUES(?,?,?,?,?,?,?)")
             .Text(1, id).Text(2, title).Text(3, achieved).Text(4, unachieved).Int(5, points).Int(6, hidden)
             .Int(7, seq++).Done()) {
      Exec("ROLLBACK");
      error = file + ": an achievement needs \"id\", \"title\", \"achieved\" and \"unachieved\" texts";
      return false;
    }
  }
  seq = 0;
  const cJSON* c = nullptr;
  cJSON_ArrayForEach(c, categories) {
    const char* id = BoundedStr(c, "id");
    const char* title = BoundedStr(c, "title");
    if (!id || !title ||
        !TStmt(mDb, "INSERT OR REPLACE INTO gc_categories VALUES(?,?,?)").Text(1, id).Text(2, title).Int(3, seq++)
             .Done()) {
      Exec("ROLLBACK");
      error = file + ": a category needs \"id\" and \"title\" texts";
      return false;
    }
  }
  return Exec("COMMIT");
}

int CGameCenterService::Scripted(const std::string& op, std::string& domain) {
  TStmt s(mDb, "SELECT seq, code, domain, count FROM gc_script WHERE op=? ORDER BY seq LIMIT 1");
  if (!s.Text(1, op).Row()) return 0;
  const int64_t seq = s.ColInt(0);
  const int code = int(s.ColInt(1));
  domain = s.Col(2);
  if (s.ColInt(3) <= 1)
    TStmt(mDb, "DELETE FROM gc_script WHERE seq=?").Int(1, seq).Done();
  else
    TStmt(mDb, "UPDATE gc_script SET count=count-1 WHERE seq=?").Int(1, seq).Done();
  return code;
}

cJSON* CGameCenterService::Handle(TGamePeer& peer, const cJSON* request) {
  cJSON* answer = cJSON_CreateObject();
  const char* op = BoundedStr(request, "Op");
  int64_t seq = 0;
  Whole(request, "Seq", 0, 2147483647.0, seq);
  cJSON_AddStringToObject(answer, "Op", op ? op : "");
  cJSON_AddNumberToObject(answer, "Seq", double(seq));
  auto fail = [&](int code, const char* domain) {
    cJSON_AddNumberToObject(answer, "Error", code);
    cJSON_AddStringToObject(answer, "Domain", domain);
    return answer;
  };
  if (!op || !cJSON_IsObject(request)) return fail(kErrorInvalidParameter, "GKErrorDomain");
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return fail(kErrorCancelled, "GKErrorDomain");
  const std::string name = op;
  std::string domain;
  if (const int code = Scripted(name, domain)) return fail(code, domain.empty() ? "GKErrorDomain" : domain.c_str());
  const int64_t now = mServices ? mServices->Now() : int64_t(std::time(nullptr));

  if (name == "Authenticate") {
    const char* id = BoundedStr(request, "PlayerId");
    const char* secret = BoundedStr(request, "Secret");
    TStmt s(mDb, "SELECT id, alias, secret FROM gc_players WHERE id=?");
    if (!id || !secret || !s.Text(1, id).Row() || !SameSecret(SecretDigest(secret), s.Col(2)))
      return fail(kErrorNotAuthenticated, "GKErrorDomain");
    peer.player = s.Col(0);
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON_AddStringToObject(answer, "PlayerId", peer.player.c_str());
    cJSON_AddStringToObject(answer, "Alias", s.Col(1).c_str());
    // The player's signed proof of the id, which the online profile service asks for before it
    // attaches the id to a profile.
    if (mServices) cJSON_AddStringToObject(answer, "TokenProof", mServices->TokenProof("game_center", peer.player).c_str());
    return answer;
  }
  if (name == "LocalPlayer") {
    cJSON_AddNumberToObject(answer, "Error", 0);
    TStmt s(mDb, "SELECT alias FROM gc_players WHERE id=?");
    const bool known = !peer.player.empty() && s.Text(1, peer.player).Row();
    cJSON_AddNumberToObject(answer, "Authenticated", known ? 1 : 0);
    if (known) {
      cJSON_AddStringToObject(answer, "PlayerId", peer.player.c_str());
      cJSON_AddStringToObject(answer, "Alias", s.Col(0).c_str());
    }
    return answer;
  }
  if (name == "LoadAchievementDescriptions") {
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON* list = cJSON_AddArrayToObject(answer, "Descriptions");
    TStmt s(mDb, "SELECT id, title, achieved, unachieved, points, hidden FROM gc_achievements ORDER BY seq");
    while (s.Row()) {
      cJSON* d = cJSON_CreateObject();
      cJSON_AddStringToObject(d, "Identifier", s.Col(0).c_str());
      cJSON_AddStringToObject(d, "Title", s.Col(1).c_str());
      cJSON_AddStringToObject(d, "AchievedDescription", s.Col(2).c_str());
      cJSON_AddStringToObject(d, "UnachievedDescription", s.Col(3).c_str());
      cJSON_AddNumberToObject(d, "MaximumPoints", double(s.ColInt(4)));
      cJSON_AddNumberToObject(d, "IsHidden", double(s.ColInt(5)));
      cJSON_AddItemToArray(list, d);
    }
    return answer;
  }
  if (name == "LoadCategories") {
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON* ids = cJSON_AddArrayToObject(answer, "Categories");
    cJSON* titles = cJSON_AddArrayToObject(answer, "Titles");
    TStmt s(mDb, "SELECT id, title FROM gc_categories ORDER BY seq");
    while (s.Row()) {
      cJSON_AddItemToArray(ids, cJSON_CreateString(s.Col(0).c_str()));
      cJSON_AddItemToArray(titles, cJSON_CreateString(s.Col(1).c_str()));
    }
    return answer;
  }
  if (name == "LoadPlayers") {
    const cJSON* ids = cJSON_GetObjectItem(request, "Ids");
    if (!cJSON_IsArray(ids) || cJSON_GetArraySize(ids) > kMaxIds) return fail(kErrorInvalidParameter, "GKErrorDomain");
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON* list = cJSON_AddArrayToObject(answer, "Players");
    const cJSON* id = nullptr;
    cJSON_ArrayForEach(id, ids) {
      if (!cJSON_IsString(id) || !id->valuestring) continue;
      TStmt s(mDb,
              "SELECT p.id, p.alias, EXISTS(SELECT 1 FROM gc_friends f WHERE f.player=? AND f.friend=p.id) "
              "FROM gc_players p WHERE p.id=?");
      if (!s.Text(1, peer.player).Text(2, id->valuestring).Row()) continue;
      cJSON* p = cJSON_CreateObject();
      cJSON_AddStringToObject(p, "PlayerId", s.Col(0).c_str());
      cJSON_AddStringToObject(p, "Alias", s.Col(1).c_str());
      cJSON_AddNumberToObject(p, "IsFriend", double(s.ColInt(2)));
      cJSON_AddItemToArray(list, p);
    }
    return answer;
  }

  // The rest speak for the authenticated player only.
  if (peer.player.empty()) return fail(kErrorNotAuthenticated, "GKErrorDomain");
  if (name == "LoadFriends") {
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON* list = cJSON_AddArrayToObject(answer, "Friends");
    TStmt s(mDb, "SELECT friend FROM gc_friends WHERE player=? ORDER BY friend");
    s.Text(1, peer.player);
    while (s.Row()) cJSON_AddItemToArray(list, cJSON_CreateString(s.Col(0).c_str()));
    return answer;
  }
  if (name == "LoadAchievements") {
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON* list = cJSON_AddArrayToObject(answer, "Achievements");
    TStmt s(mDb,
            "SELECT g.achievement, g.percent, a.hidden, g.date FROM gc_progress g JOIN gc_achievements a "
            "ON a.id=g.achievement WHERE g.player=? ORDER BY a.seq");
    s.Text(1, peer.player);
    while (s.Row()) {
      cJSON* a = cJSON_CreateObject();
      cJSON_AddStringToObject(a, "Identifier", s.Col(0).c_str());
      cJSON_AddNumberToObject(a, "PercentComplete", s.ColReal(1));
      cJSON_AddNumberToObject(a, "IsHidden", double(s.ColInt(2)));
      cJSON_AddNumberToObject(a, "IsCompleted", s.ColReal(1) >= 100.0 ? 1 : 0);
      cJSON_AddNumberToObject(a, "LastReportedDate", double(s.ColInt(3)));
      cJSON_AddItemToArray(list, a);
    }
    return answer;
  }
  if (name == "ResetAchievements") {
    if (!TStmt(mDb, "DELETE FROM gc_progress WHERE player=?").Text(1, peer.player).Done())
      return fail(kErrorUnknown, "GKErrorDomain");
    cJSON_AddNumberToObject(answer, "Error", 0);
    return answer;
  }
  if (name == "LoadPhoto") {
    // A player's photo as the platform gives it: PNG bytes (base64 here), or none when he has none.
    const char* id = BoundedStr(request, "PlayerId");
    if (!id) return fail(kErrorInvalidParameter, "GKErrorDomain");
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON_AddStringToObject(answer, "PlayerId", id);
    TStmt s(mDb, "SELECT png FROM gc_photos WHERE player=?");
    if (s.Text(1, id).Row()) cJSON_AddStringToObject(answer, "Photo", s.Col(0).c_str());
    return answer;
  }
  if (name == "ReportAchievement") {
    const char* id = BoundedStr(request, "Identifier");
    const cJSON* percent = cJSON_GetObjectItem(request, "PercentComplete");
    if (!id || !cJSON_IsNumber(percent) || !std::isfinite(percent->valuedouble) || percent->valuedouble < 0 ||
        percent->valuedouble > 100 || !TStmt(mDb, "SELECT 1 FROM gc_achievements WHERE id=?").Text(1, id).Row())
      return fail(kErrorInvalidParameter, "GKErrorDomain");
    // Progress never goes back.
    if (!TStmt(mDb,
               "INSERT INTO gc_progress VALUES(?,?,?,?) ON CONFLICT(player, achievement) DO UPDATE SET "
               "percent=max(percent, excluded.percent), date=excluded.date")
             .Text(1, peer.player).Text(2, id).Real(3, percent->valuedouble).Int(4, now).Done())
      return fail(kErrorUnknown, "GKErrorDomain");
    // Operators follow what each game sends: one line per report taken.
    std::fprintf(stderr, "game service: %s reported achievement %s %g%%\n", peer.player.c_str(), id,
                 percent->valuedouble);
    cJSON_AddNumberToObject(answer, "Error", 0);
    return answer;
  }
  if (name == "ReportScore") {
    const char* category = BoundedStr(request, "Category");
    const char* value = BoundedStr(request, "Value");  // decimal text: 64 bits do not fit a JSON number
    char* end = nullptr;
    errno = 0;
    const long long parsed = value ? std::strtoll(value, &end, 10) : 0;
    // A value past 64 bits would be stored as the largest one and top every board.
    if (!category || !value || !*value || *end || errno == ERANGE ||
        !TStmt(mDb, "SELECT 1 FROM gc_categories WHERE id=?").Text(1, category).Row())
      return fail(kErrorInvalidParameter, "GKErrorDomain");
    // Each time scope keeps the player's best of its period: today's board starts over each day
    // (UTC), the week's each week, the all-time board never. The rows before and after each write
    // tell the boards in memory what moved, once the store has committed it.
    struct TRow {
      bool present = false;
      int64_t period = 0, value = 0, date = 0;
      std::string player;
    };
    auto read = [&](int scope, TRow& row) {
      TStmt s(mDb, "SELECT period, value, date, player FROM gc_board WHERE category=? AND scope=? AND player=?");
      row.present = s.Text(1, category).Int(2, scope).Text(3, peer.player).Row();
      if (row.present) row = {true, s.ColInt(0), s.ColInt(1), s.ColInt(2), s.Col(3)};
      return row.present || s.rc == SQLITE_DONE;
    };
    TRow before[3], after[3];
    bool stored = Exec("BEGIN");
    for (int scope = 0; stored && scope <= 2; ++scope)
      stored = read(scope, before[scope]) &&
               TStmt(mDb,
                     "INSERT INTO gc_board VALUES(?,?,?,?,?,?) ON CONFLICT(category, scope, player) DO UPDATE SET "
                     "period=excluded.period, value=excluded.value, date=excluded.date "
                     "WHERE excluded.period <> period OR excluded.value > value")
                   .Text(1, category).Int(2, scope).Int(3, Period(scope, now)).Text(4, peer.player).Int(5, parsed)
                   .Int(6, now).Done() &&
               read(scope, after[scope]) && after[scope].present;
    if (!stored || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return fail(kErrorUnknown, "GKErrorDomain");
    }
    for (int scope = 0; scope <= 2; ++scope) {
      const TRow& was = before[scope];
      const TRow& is = after[scope];
      if (was.present && was.period == is.period && was.value == is.value && was.date == is.date) continue;
      // A board that does not take the change is out of step with the store: dropped, it is loaded
      // afresh when next asked.
      if (was.present)
        if (CScoreBoard* b = Loaded(category, scope, was.period); b && !b->Erase(was.value, was.date, was.player))
          mBoards.erase({category, scope, was.period});
      if (CScoreBoard* b = Loaded(category, scope, is.period); b && !b->Insert({is.value, is.date, is.player}))
        mBoards.erase({category, scope, is.period});
    }
    std::fprintf(stderr, "game service: %s reported score %s %lld\n", peer.player.c_str(), category, parsed);
    cJSON_AddNumberToObject(answer, "Error", 0);
    return answer;
  }
  if (name == "LoadScores") {
    int64_t playerScope = 0, timeScope = 2, location = 1, length = 10;
    const char* category = Str(request, "Category");
    if (!Whole(request, "PlayerScope", 0, 1, playerScope) || !Whole(request, "TimeScope", 0, 2, timeScope) ||
        !Whole(request, "Location", 1, 1e9, location) || !Whole(request, "Length", 1, kMaxRange, length) ||
        (category && std::strlen(category) > size_t(kMaxText)))
      return fail(kErrorInvalidParameter, "GKErrorDomain");
    std::string board = category ? category : "";
    if (board.empty()) {
      TStmt first(mDb, "SELECT id FROM gc_categories ORDER BY seq LIMIT 1");
      if (first.Row()) board = first.Col(0);
    }
    const int64_t period = Period(int(timeScope), now);
    auto scoreOf = [&](const std::string& player, int64_t value, int64_t date, int64_t rank) {
      cJSON* j = cJSON_CreateObject();
      cJSON_AddStringToObject(j, "PlayerId", player.c_str());
      cJSON_AddNumberToObject(j, "Rank", double(rank));
      const std::string text = std::to_string(value);
      cJSON_AddStringToObject(j, "Value", text.c_str());
      cJSON_AddStringToObject(j, "FormattedValue", text.c_str());
      cJSON_AddNumberToObject(j, "Date", double(date));
      cJSON_AddStringToObject(j, "Category", board.c_str());
      return j;
    };
    cJSON_AddNumberToObject(answer, "Error", 0);
    cJSON* list = cJSON_AddArrayToObject(answer, "Scores");
    if (playerScope == 0) {
      // The board in memory answers both the page and the player's rank without walking the store
      // up to them; the store gives only the player's own row, by its key.
      CScoreBoard* scores = nullptr;
      if (!Board(board, timeScope, period, scores)) return fail(kErrorUnknown, "GKErrorDomain");
      if (scores)
        scores->Walk(location - 1, length, [&](int64_t position, const TBoardEntry& e) {
          cJSON_AddItemToArray(list, scoreOf(e.player, e.value, e.date, position + 1));
        });
      TStmt own(mDb, "SELECT value, date FROM gc_board WHERE category=? AND scope=? AND player=? AND period=?");
      if (scores && !peer.player.empty() &&
          own.Text(1, board).Int(2, timeScope).Text(3, peer.player).Int(4, period).Row()) {
        const int64_t value = own.ColInt(0), date = own.ColInt(1);
        const int64_t rank = scores->Position(value, date, peer.player) + 1;
        cJSON_AddItemToObject(answer, "LocalPlayerScore", scoreOf(peer.player, value, date, rank));
      }
      cJSON_AddNumberToObject(answer, "MaxRange", scores ? double(scores->Size()) : 0.0);
      return answer;
    }
    // Friends only: the player and his friends, each found by the board's key and ranked here, so
    // that the work follows the number of friends and never the size of the board.
    std::vector<TBoardEntry> ranked;
    TStmt row(mDb, "SELECT player, value, date FROM gc_board WHERE category=? AND scope=? AND player=? AND period=?");
    auto add = [&](const std::string& who) {
      row.Reset();
      if (row.Text(1, board).Int(2, timeScope).Text(3, who).Int(4, period).Row())
        ranked.push_back({row.ColInt(1), row.ColInt(2), row.Col(0)});
    };
    add(peer.player);
    TStmt friends(mDb, "SELECT friend FROM gc_friends WHERE player=?");
    friends.Text(1, peer.player);
    while (friends.Row())
      if (CompareNoCase(friends.Col(0), peer.player) != 0) add(friends.Col(0));
    std::sort(ranked.begin(), ranked.end(), [](const TBoardEntry& a, const TBoardEntry& b) {
      return CScoreBoard::Before(a.value, a.date, a.player, b.value, b.date, b.player);
    });
    for (int64_t i = location - 1; i < int64_t(ranked.size()) && i < location - 1 + length; ++i)
      cJSON_AddItemToArray(list, scoreOf(ranked[size_t(i)].player, ranked[size_t(i)].value, ranked[size_t(i)].date, i + 1));
    for (size_t i = 0; i < ranked.size(); ++i)
      if (CompareNoCase(ranked[i].player, peer.player) == 0) {
        cJSON_AddItemToObject(answer, "LocalPlayerScore",
                              scoreOf(ranked[i].player, ranked[i].value, ranked[i].date, int64_t(i) + 1));
        break;
      }
    cJSON_AddNumberToObject(answer, "MaxRange", double(ranked.size()));
    return answer;
  }
  return fail(kErrorInvalidParameter, "GKErrorDomain");
}

THttpReply CGameCenterService::Admin(const std::string& path, const cJSON* body) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the game service is not open");
  if (path == "/players") {
    const char* id = BoundedStr(body, "id");
    const char* alias = BoundedStr(body, "alias");
    const char* secret = BoundedStr(body, "secret");
    if (!id || !*id || !alias || !secret || !*secret)
      return JsonRefusal(400, "\"id\", \"alias\" and \"secret\" texts are needed");
    if (!TStmt(mDb, "INSERT OR REPLACE INTO gc_players VALUES(?,?,?)")
             .Text(1, id).Text(2, alias).Text(3, SecretDigest(secret)).Done())
      return JsonRefusal(500, "the player could not be stored");
  } else if (path == "/friends") {
    const char* id = BoundedStr(body, "id");
    const cJSON* friends = cJSON_GetObjectItem(body, "friends");
    if (!id || !cJSON_IsArray(friends) || cJSON_GetArraySize(friends) > 1000)
      return JsonRefusal(400, "\"id\" and at most 1000 \"friends\" are needed");
    // The new list replaces the old one whole, or not at all.
    bool stored = Exec("BEGIN") && TStmt(mDb, "DELETE FROM gc_friends WHERE player=?").Text(1, id).Done();
    const cJSON* f = nullptr;
    cJSON_ArrayForEach(f, friends) {
      if (stored && cJSON_IsString(f) && f->valuestring && std::strlen(f->valuestring) <= size_t(kMaxText))
        stored = TStmt(mDb, "INSERT OR IGNORE INTO gc_friends VALUES(?,?)").Text(1, id).Text(2, f->valuestring).Done();
    }
    if (!stored || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return JsonRefusal(500, "the friends could not be stored");
    }
  } else if (path == "/photos") {
    // {"id", "png": base64 PNG bytes}: the player's photo, replacing the one he had.
    const char* id = BoundedStr(body, "id");
    const char* png = Str(body, "png");
    if (!id || !*id || !png || !*png || std::strlen(png) > kMaxPhotoText || !IsBase64Text(png))
      return JsonRefusal(400, "\"id\" and \"png\" (base64, at most 2 MiB of bytes) are needed");
    if (!TStmt(mDb, "INSERT OR REPLACE INTO gc_photos VALUES(?,?)").Text(1, id).Text(2, png).Done())
      return JsonRefusal(500, "the photo could not be stored");
  } else if (path == "/script") {
    const char* op = BoundedStr(body, "op");
    const char* domain = BoundedStr(body, "domain");
    int64_t code = 0, count = 1;
    if (!op || !Whole(body, "code", 1, 1e6, code) ||
        (cJSON_GetObjectItem(body, "count") && !Whole(body, "count", 1, 1e6, count)))
      return JsonRefusal(400, "\"op\", a \"code\" and a \"count\" (at least 1) are needed");
    TStmt(mDb, "INSERT INTO gc_script(op, code, domain, count) VALUES(?,?,?,?)")
        .Text(1, op).Int(2, code).Text(3, domain ? domain : "").Int(4, count).Done();
  } else {
    return JsonRefusal(404, "no such admin route");
  }
  cJSON* j = cJSON_CreateObject();
  cJSON_AddTrueToObject(j, "ok");
  return JsonReply(200, j);
}

}  // namespace quill::services
