#include "ServicesAnalytics.h"

#include <cjson/cJSON.h>
#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "ServicesShortener.h"

namespace quill::services {
namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS analytics_events (id INTEGER PRIMARY KEY AUTOINCREMENT, kit TEXT NOT NULL,"
    " api_key TEXT NOT NULL, user_id TEXT NOT NULL, device TEXT NOT NULL, name TEXT NOT NULL, event TEXT NOT NULL,"
    " received INTEGER NOT NULL);";

struct TJsonFree {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using TJsonPtr = std::unique_ptr<cJSON, TJsonFree>;

std::string Text(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring) : std::string();
}

bool KnownKit(const std::string& kit) { return kit == "flurry" || kit == "omniata"; }

// Binds the texts in order and runs the statement; false when it did not finish.
bool Run(sqlite3* db, const char* sql, std::initializer_list<std::string> texts) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
  int i = 1;
  for (const std::string& t : texts) sqlite3_bind_text(s, i++, t.data(), int(t.size()), SQLITE_TRANSIENT);
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  return ok;
}

}  // namespace

CAnalyticsService::~CAnalyticsService() {
  if (mDb) sqlite3_close(mDb);
}

bool CAnalyticsService::Open(const std::string& path, std::string& error) {
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

THttpReply CAnalyticsService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  if (request.method != "POST" || seg.size() != 3 || !KnownKit(seg[1]) || seg[2] != "events")
    return JsonRefusal(404, "POST /analytics/flurry/events or /analytics/omniata/events");
  TJsonPtr body(cJSON_ParseWithLength(request.body.data(), request.body.size()));
  if (!cJSON_IsObject(body.get())) return JsonRefusal(400, "the body is not a JSON object");
  const std::string key = Text(body.get(), "api_key");
  if (key.empty() || key.size() > 256) return JsonRefusal(401, "an \"api_key\" is needed");
  const std::string user = Text(body.get(), "user_id").substr(0, 1024);
  const std::string device = Text(body.get(), "device").substr(0, 256);
  const cJSON* events = cJSON_GetObjectItemCaseSensitive(body.get(), "events");
  if (!cJSON_IsArray(events)) return JsonRefusal(400, "\"events\" must be an array");
  if (size_t(cJSON_GetArraySize(events)) > kMaxEventsPerPost) return JsonRefusal(413, "too many events in one post");

  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the analytics service is not open");
  const std::string received = std::to_string(int64_t(time(nullptr)));
  int read = 0, stored = 0;
  // An event counts as accepted once kept or refused for good: one the database failed to keep is
  // not, or the client would drop it.
  bool failed = sqlite3_exec(mDb, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK;
  for (const cJSON* event = events->child; event && !failed; event = event->next) {
    ++read;
    if (!cJSON_IsObject(event)) continue;
    std::string name = Text(event, "name");
    if (name.empty()) name = Text(event, "error");
    if (name.empty() || name.size() > 1024) continue;
    std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(event), cJSON_free);
    if (!text || std::strlen(text.get()) > kMaxEventBytes) continue;
    if (Run(mDb,
            "INSERT INTO analytics_events (kit, api_key, user_id, device, name, event, received) VALUES (?1, ?2, ?3, ?4, "
            "?5, ?6, ?7)",
            {seg[1], key, user, device, name, std::string(text.get()), received}))
      ++stored;
    else
      failed = true;
  }
  if (failed) {
    sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return JsonRefusal(503, "the events could not be kept: try again");
  }
  // The oldest make room: a client that never stops cannot fill the disk.
  sqlite3_stmt* trim = nullptr;
  if (sqlite3_prepare_v2(mDb,
                         "DELETE FROM analytics_events WHERE id <= (SELECT MAX(id) FROM analytics_events) - ?1", -1,
                         &trim, nullptr) == SQLITE_OK) {
    sqlite3_bind_int64(trim, 1, kMaxEvents);
    sqlite3_step(trim);
  }
  sqlite3_finalize(trim);
  if (sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return JsonRefusal(503, "the events could not be kept: try again");
  }
  cJSON* j = cJSON_CreateObject();
  cJSON_AddNumberToObject(j, "accepted", read);
  cJSON_AddNumberToObject(j, "stored", stored);
  return JsonReply(200, j);
}

THttpReply CAnalyticsService::Admin(const std::string& path, const THttpRequest& request) {
  if (request.method != "GET" || path != "/events") return JsonRefusal(404, "GET /admin/analytics/events");
  std::string kit, user, name;
  QueryParameter(request.query, "kit", kit);
  QueryParameter(request.query, "user_id", user);
  QueryParameter(request.query, "name", name);
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the analytics service is not open");
  sqlite3_stmt* s = nullptr;
  const char* sql =
      "SELECT kit, user_id, device, event FROM analytics_events WHERE (?1 = '' OR kit = ?1) AND (?2 = '' OR "
      "user_id = ?2) AND (?3 = '' OR name = ?3) ORDER BY id LIMIT ?4";
  if (sqlite3_prepare_v2(mDb, sql, -1, &s, nullptr) != SQLITE_OK) return JsonRefusal(500, "the listing failed");
  sqlite3_bind_text(s, 1, kit.data(), int(kit.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, user.data(), int(user.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, name.data(), int(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 4, kMaxListed);
  cJSON* j = cJSON_CreateObject();
  cJSON* list = cJSON_AddArrayToObject(j, "events");
  while (sqlite3_step(s) == SQLITE_ROW) {
    cJSON* row = cJSON_CreateObject();
    const char* columns[] = {"kit", "user_id", "device"};
    for (int c = 0; c < 3; ++c) {
      const unsigned char* v = sqlite3_column_text(s, c);
      cJSON_AddStringToObject(row, columns[c], v ? reinterpret_cast<const char*>(v) : "");
    }
    const unsigned char* event = sqlite3_column_text(s, 3);
    cJSON* parsed = event ? cJSON_Parse(reinterpret_cast<const char*>(event)) : nullptr;
    cJSON_AddItemToObject(row, "event", parsed ? parsed : cJSON_CreateNull());
    cJSON_AddItemToArray(list, row);
  }
  sqlite3_finalize(s);
  return JsonReply(200, j);
}

}  // namespace quill::services
