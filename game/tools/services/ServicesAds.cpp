#include "ServicesAds.h"

#include <cjson/cJSON.h>
#include <sqlite3.h>

#include <cmath>

// As text for the statement that trims the events to CAdsService::kMaxEvents.
#define QOZ_ADS_MAX_EVENTS "10000"

namespace quill::services {
namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS ad_script (location TEXT PRIMARY KEY, outcome TEXT NOT NULL, delay_ms INTEGER NOT "
    "NULL, show_ms INTEGER NOT NULL, hold_ms INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ad_events (seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, location TEXT "
    "NOT NULL);";

struct TScript {
  std::string outcome = "serve";
  int delayMs = 0;
  int showMs = CAdsService::kDefaultShowMs;
  int holdMs = CAdsService::kMaxMs;
};

// A text member of the body shorter than max; null otherwise.
const char* Text(const cJSON* body, const char* name, size_t max) {
  const cJSON* item = cJSON_GetObjectItem(body, name);
  if (!cJSON_IsString(item) || !item->valuestring) return nullptr;
  const std::string text = item->valuestring;
  return text.size() < max ? item->valuestring : nullptr;
}

// A whole number member from 0 to max, or the fallback when absent; false for anything else.
bool Whole(const cJSON* body, const char* name, int max, int fallback, int& out) {
  const cJSON* item = cJSON_GetObjectItem(body, name);
  if (!item) {
    out = fallback;
    return true;
  }
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble) || item->valuedouble < 0 ||
      item->valuedouble > max || item->valuedouble != std::floor(item->valuedouble))
    return false;
  out = int(item->valuedouble);
  return true;
}

THttpReply Answer(cJSON* j) { return JsonReply(200, j); }

}  // namespace

CAdsService::~CAdsService() {
  if (mDb) sqlite3_close(mDb);
}

bool CAdsService::Open(const std::string& path, std::string& error) {
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

void CAdsService::Record(const char* kind, const std::string& location) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(mDb, "INSERT INTO ad_events(kind, location) VALUES(?1, ?2)", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, kind, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, location.data(), int(location.size()), SQLITE_TRANSIENT);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
  static_assert(kMaxEvents == 10000, "the trimming statement's count");
  sqlite3_exec(mDb, "DELETE FROM ad_events WHERE seq <= (SELECT MAX(seq) FROM ad_events) - " QOZ_ADS_MAX_EVENTS,
               nullptr, nullptr, nullptr);
}

THttpReply CAdsService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  if (request.method != "POST" || seg.size() != 2) return JsonRefusal(404, "no such ad-network request");
  cJSON* parsed = cJSON_ParseWithLength(request.body.data(), request.body.size());
  struct THold {
    cJSON* j;
    ~THold() { cJSON_Delete(j); }
  } hold{parsed};
  if (!cJSON_IsObject(parsed)) return JsonRefusal(400, "the body is not a JSON object");
  const char* app = Text(parsed, "app_id", kMaxId);
  const char* signature = Text(parsed, "signature", kMaxId);
  if (!app || !app[0] || !signature || !signature[0])
    return JsonRefusal(401, "\"app_id\" and \"signature\" name the application");
  std::lock_guard<std::mutex> lock(mLock);
  if (!mDb) return JsonRefusal(503, "the services are not open");
  if (seg[1] == "start") {
    cJSON* j = cJSON_CreateObject();
    cJSON_AddTrueToObject(j, "started");
    return Answer(j);
  }
  const char* location = Text(parsed, "location", kMaxLocation);
  if (!location) return JsonRefusal(400, "\"location\" is a text of fewer than 256 bytes");
  if (seg[1] == "show") {
    Record("show", location);
    cJSON* j = cJSON_CreateObject();
    cJSON_AddTrueToObject(j, "shown");
    return Answer(j);
  }
  if (seg[1] != "fetch") return JsonRefusal(404, "no such ad-network request");
  Record("fetch", location);
  TScript script;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(mDb,
                         "SELECT outcome, delay_ms, show_ms, hold_ms FROM ad_script WHERE location IN (?1, '*') "
                         "ORDER BY location = '*' LIMIT 1",
                         -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, location, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* outcome = sqlite3_column_text(s, 0);
      script.outcome = outcome ? reinterpret_cast<const char*>(outcome) : "serve";
      script.delayMs = sqlite3_column_int(s, 1);
      script.showMs = sqlite3_column_int(s, 2);
      script.holdMs = sqlite3_column_int(s, 3);
    }
  }
  sqlite3_finalize(s);
  if (script.outcome == "silent") {
    THttpReply reply;
    reply.delayMs = script.holdMs;
    reply.drop = true;
    return reply;
  }
  cJSON* j = cJSON_CreateObject();
  const bool served = script.outcome == "serve";
  cJSON_AddStringToObject(j, "status", served ? "ok" : "failed");
  cJSON_AddStringToObject(j, "location", location);
  if (served) cJSON_AddNumberToObject(j, "show_ms", script.showMs);
  THttpReply reply = Answer(j);
  reply.delayMs = script.delayMs;
  return reply;
}

THttpReply CAdsService::Admin(const std::string& method, const std::string& path, const cJSON* body) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mDb) return JsonRefusal(503, "the services are not open");
  if (path == "/script" && method == "POST") {
    const char* location = Text(body, "location", kMaxLocation);
    const char* outcome = Text(body, "outcome", 16);
    TScript script;
    if (!location || !location[0]) return JsonRefusal(400, "\"location\" is needed (\"*\": every other location)");
    if (!outcome || (std::string(outcome) != "serve" && std::string(outcome) != "fail" &&
                     std::string(outcome) != "silent"))
      return JsonRefusal(400, "\"outcome\" is \"serve\", \"fail\" or \"silent\"");
    if (!Whole(body, "delay_ms", kMaxMs, 0, script.delayMs) ||
        !Whole(body, "show_ms", kMaxMs, kDefaultShowMs, script.showMs) ||
        !Whole(body, "hold_ms", kMaxMs, kMaxMs, script.holdMs))
      return JsonRefusal(400, "\"delay_ms\", \"show_ms\" and \"hold_ms\" are whole milliseconds up to 60000");
    sqlite3_stmt* s = nullptr;
    bool stored = false;
    if (sqlite3_prepare_v2(mDb,
                           "INSERT OR REPLACE INTO ad_script(location, outcome, delay_ms, show_ms, hold_ms) "
                           "VALUES(?1, ?2, ?3, ?4, ?5)",
                           -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, location, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, outcome, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, script.delayMs);
      sqlite3_bind_int(s, 4, script.showMs);
      sqlite3_bind_int(s, 5, script.holdMs);
      stored = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    if (!stored) return JsonRefusal(500, "the script could not be stored");
    cJSON* j = cJSON_CreateObject();
    cJSON_AddTrueToObject(j, "ok");
    return Answer(j);
  }
  if (path == "/events" && method == "GET") {
    cJSON* j = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(j, "events");
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(mDb, "SELECT kind, location FROM ad_events ORDER BY seq", -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "kind", reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        cJSON_AddStringToObject(item, "location", reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        cJSON_AddItemToArray(list, item);
      }
    sqlite3_finalize(s);
    return Answer(j);
  }
  return JsonRefusal(404, "no such ad-network admin request");
}

}  // namespace quill::services
