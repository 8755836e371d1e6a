#include "ServicesOfferWall.h"

#include <cjson/cJSON.h>
#include <sqlite3.h>

#include <cmath>

#include "ServicesShortener.h"

namespace quill::services {
namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS offerwall_points (user TEXT PRIMARY KEY, points INTEGER NOT NULL, earned INTEGER NOT "
    "NULL);"
    "CREATE TABLE IF NOT EXISTS offerwall_settings (key TEXT PRIMARY KEY, value INTEGER NOT NULL);";

const char* Text(const cJSON* body, const char* name, size_t max) {
  const cJSON* item = cJSON_GetObjectItem(body, name);
  if (!cJSON_IsString(item) || !item->valuestring) return nullptr;
  return std::string(item->valuestring).size() < max ? item->valuestring : nullptr;
}

// A whole number member from lo to hi; false for anything else.
bool Whole(const cJSON* body, const char* name, double lo, double hi, int64_t& out) {
  const cJSON* item = cJSON_GetObjectItem(body, name);
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble) || item->valuedouble < lo ||
      item->valuedouble > hi || item->valuedouble != std::floor(item->valuedouble))
    return false;
  out = int64_t(item->valuedouble);
  return true;
}

struct TStatement {
  sqlite3_stmt* s = nullptr;
  TStatement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~TStatement() { sqlite3_finalize(s); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  TStatement& Text(int i, const std::string& v) {
    if (s) sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Int(int i, int64_t v) {
    if (s) sqlite3_bind_int64(s, i, v);
    return *this;
  }
  bool Row() { return s && sqlite3_step(s) == SQLITE_ROW; }
  bool Done() { return s && sqlite3_step(s) == SQLITE_DONE; }
};

}  // namespace

COfferWallService::~COfferWallService() {
  if (mDb) sqlite3_close(mDb);
}

bool COfferWallService::Open(const std::string& path, std::string& error) {
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

bool COfferWallService::Balance(const std::string& user, int64_t& points, int64_t& earned) {
  TStatement find(mDb, "SELECT points, earned FROM offerwall_points WHERE user = ?1");
  if (!find.Text(1, user).Row()) return false;
  points = sqlite3_column_int64(find.s, 0);
  earned = sqlite3_column_int64(find.s, 1);
  return true;
}

int COfferWallService::Setting(const char* key, int fallback) {
  TStatement find(mDb, "SELECT value FROM offerwall_settings WHERE key = ?1");
  return find.Text(1, key).Row() ? sqlite3_column_int(find.s, 0) : fallback;
}

bool COfferWallService::SetSetting(const char* key, int value) {
  return TStatement(mDb, "INSERT OR REPLACE INTO offerwall_settings(key, value) VALUES(?1, ?2)")
      .Text(1, key)
      .Int(2, value)
      .Done();
}

THttpReply COfferWallService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  if (request.method != "POST" || seg.size() < 2 || seg.size() > 3) return JsonRefusal(404, "no such offer-wall request");
  const std::string kind = seg.size() == 3 ? seg[1] + "/" + seg[2] : seg[1];
  cJSON* parsed = cJSON_ParseWithLength(request.body.data(), request.body.size());
  struct THold {
    cJSON* j;
    ~THold() { cJSON_Delete(j); }
  } hold{parsed};
  if (!cJSON_IsObject(parsed)) return JsonRefusal(400, "the body is not a JSON object");
  const char* app = Text(parsed, "app_id", kMaxId);
  const char* secret = Text(parsed, "secret_key", kMaxId);
  const char* user = Text(parsed, "user", kMaxId);
  if (!app || !app[0] || !secret || !secret[0]) return JsonRefusal(401, "\"app_id\" and \"secret_key\" name the application");
  if (!user || !user[0]) return JsonRefusal(400, "\"user\" names the player");
  std::lock_guard<std::mutex> lock(mLock);
  if (!mDb) return JsonRefusal(503, "the services are not open");
  cJSON* j = cJSON_CreateObject();
  int64_t points = 0, earned = 0;
  if (kind == "connect") {
    cJSON_AddTrueToObject(j, "connected");
  } else if (kind == "points") {
    Balance(user, points, earned);
    if (earned) TStatement(mDb, "UPDATE offerwall_points SET earned = 0 WHERE user = ?1").Text(1, user).Done();
    cJSON_AddNumberToObject(j, "points", double(points));
    cJSON_AddNumberToObject(j, "earned", double(earned));
  } else if (kind == "spend") {
    int64_t amount = 0;
    if (!Whole(parsed, "amount", 1, double(kMaxAmount), amount)) {
      cJSON_Delete(j);
      return JsonRefusal(400, "\"amount\" is a whole number from 1 to 1000000");
    }
    const int failures = Setting("fail_spends", 0);
    bool spent = false;
    if (failures > 0) {
      SetSetting("fail_spends", failures - 1);
    } else {
      // The check and the spend are one statement: two spends of one balance cannot both pass.
      TStatement take(mDb, "UPDATE offerwall_points SET points = points - ?2 WHERE user = ?1 AND points >= ?2");
      spent = take.Text(1, user).Int(2, amount).Done() && sqlite3_changes(mDb) == 1;
    }
    Balance(user, points, earned);
    cJSON_AddBoolToObject(j, "success", spent);
    if (spent) cJSON_AddNumberToObject(j, "spent", double(amount));
    else cJSON_AddStringToObject(j, "error", failures > 0 ? "the service refused the spend" : "not enough tap points");
    cJSON_AddNumberToObject(j, "points", double(points));
  } else if (kind == "offers") {
    cJSON_AddNumberToObject(j, "show_ms", Setting("show_ms", kDefaultShowMs));
  } else if (kind == "fullscreen") {
    const bool available = Setting("fullscreen", 1) != 0;
    cJSON_AddBoolToObject(j, "available", available);
    if (available) cJSON_AddNumberToObject(j, "show_ms", Setting("show_ms", kDefaultShowMs));
  } else if (kind == "fullscreen/shown") {
    cJSON_AddTrueToObject(j, "ok");
  } else {
    cJSON_Delete(j);
    return JsonRefusal(404, "no such offer-wall request");
  }
  return JsonReply(200, j);
}

THttpReply COfferWallService::Admin(const std::string& method, const std::string& path, const std::string& query,
                                    const cJSON* body) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mDb) return JsonRefusal(503, "the services are not open");
  cJSON* j = cJSON_CreateObject();
  if (path == "/credit" && method == "POST") {
    const char* user = Text(body, "user", kMaxId);
    int64_t amount = 0;
    if (!user || !user[0] || !Whole(body, "points", 1, double(kMaxAmount), amount)) {
      cJSON_Delete(j);
      return JsonRefusal(400, "\"user\" and \"points\" (1 to 1000000) are needed");
    }
    int64_t points = 0, earned = 0;
    const bool known = Balance(user, points, earned);
    if (!known) {
      TStatement count(mDb, "SELECT COUNT(*) FROM offerwall_points");
      if (count.Row() && sqlite3_column_int64(count.s, 0) >= kMaxUsers) {
        cJSON_Delete(j);
        return JsonRefusal(403, "the offer wall keeps no more players");
      }
    }
    if (points + amount > kMaxBalance) {
      cJSON_Delete(j);
      return JsonRefusal(403, "the balance would pass 1000000000");
    }
    const bool stored =
        TStatement(mDb,
                   "INSERT INTO offerwall_points(user, points, earned) VALUES(?1, ?2, ?2) ON CONFLICT(user) DO UPDATE "
                   "SET points = points + ?2, earned = earned + ?2")
            .Text(1, user)
            .Int(2, amount)
            .Done();
    if (!stored) {
      cJSON_Delete(j);
      return JsonRefusal(500, "the credit could not be stored");
    }
    Balance(user, points, earned);
    cJSON_AddNumberToObject(j, "points", double(points));
    return JsonReply(200, j);
  }
  if (path == "/points" && method == "GET") {
    std::string user;
    if (!QueryParameter(query, "user", user) || user.empty() || user.size() >= kMaxId) {
      cJSON_Delete(j);
      return JsonRefusal(400, "\"user\" names the player");
    }
    int64_t points = 0, earned = 0;
    Balance(user, points, earned);
    cJSON_AddNumberToObject(j, "points", double(points));
    return JsonReply(200, j);
  }
  if (path == "/script" && method == "POST") {
    int64_t value = 0;
    const struct {
      const char* name;
      double max;
    } kNumbers[] = {{"show_ms", double(kMaxMs)}, {"fail_spends", 1000.0}};
    for (const auto& n : kNumbers) {
      if (!cJSON_GetObjectItem(body, n.name)) continue;
      if (!Whole(body, n.name, 0, n.max, value)) {
        cJSON_Delete(j);
        return JsonRefusal(400, "\"show_ms\" (0 to 600000) and \"fail_spends\" (0 to 1000) are whole numbers");
      }
      SetSetting(n.name, int(value));
    }
    const cJSON* fullscreen = cJSON_GetObjectItem(body, "fullscreen");
    if (fullscreen) {
      if (!cJSON_IsBool(fullscreen)) {
        cJSON_Delete(j);
        return JsonRefusal(400, "\"fullscreen\" is true or false");
      }
      SetSetting("fullscreen", cJSON_IsTrue(fullscreen) ? 1 : 0);
    }
    cJSON_AddTrueToObject(j, "ok");
    return JsonReply(200, j);
  }
  cJSON_Delete(j);
  return JsonRefusal(404, "no such offer-wall admin request");
}

}  // namespace quill::services
