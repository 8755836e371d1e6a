#include "ServicesCdn.h"

#include <cjson/cJSON.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "qot/hash/hash.h"

namespace quill::services {
namespace {

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS cdn_resources(name TEXT PRIMARY KEY, data TEXT NOT NULL, checksum INTEGER NOT NULL,
  stored INTEGER NOT NULL);
)SQL";

THttpReply Status(int status, const char* error) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddNumberToObject(j, "status", status);
  if (error) cJSON_AddStringToObject(j, "error", error);
  return JsonReply(200, j);
}

bool IsBase64(const std::string& text) {
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
          c == '='))
      return false;
  return true;
}

// A name is printable text without the characters that would make it a path or a second parameter.
bool IsResourceName(const std::string& name) {
  if (name.empty() || name.size() > CCdnService::kMaxName) return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == '&' || c == '?') return false;
  return true;
}

// The checksum as sent: a JSON number or a string holding a decimal number, taken as 32 bits.
bool ReadChecksum(const cJSON* v, uint32_t& out) {
  if (cJSON_IsNumber(v)) {
    const double d = v->valuedouble;
    if (d < -2147483648.0 || d > 4294967295.0 || double(int64_t(d)) != d) return false;
    out = uint32_t(int64_t(d));
    return true;
  }
  if (!cJSON_IsString(v) || !v->valuestring || !*v->valuestring) return false;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v->valuestring, &end, 10);
  if (errno || !end || *end || n < -2147483648LL || n > 4294967295LL) return false;
  out = uint32_t(n);
  return true;
}

}  // namespace

std::string CdnChecksumText(const std::string& text) {
  return std::to_string(int32_t(qoz::qot::Crc32(text.data(), uint32_t(text.size()))));
}

CCdnService::~CCdnService() { Close(); }

bool CCdnService::Open(const std::string& path, std::string& error) {
  Close();
  std::lock_guard<std::mutex> hold(mLock);
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

void CCdnService::Close() {
  std::lock_guard<std::mutex> hold(mLock);
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
}

THttpReply CCdnService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  if (seg.size() == 2 && seg[1] == "ip" && request.method == "GET") return THttpReply{200, request.peer, 0, false, {}};
  if (seg.size() != 2 || seg[1] != "resources") return JsonRefusal(404, "no such content route");
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the content service is not open");
  if (request.method == "POST") return Upload(request.body);
  if (request.method == "GET") return Download(request.query);
  return JsonRefusal(405, "GET or POST");
}

THttpReply CCdnService::Upload(const std::string& body) {
  std::unique_ptr<cJSON, void (*)(cJSON*)> j(cJSON_ParseWithLength(body.data(), body.size()), cJSON_Delete);
  if (!j || !cJSON_IsObject(j.get())) return Status(1, "the body is not a JSON object");
  const cJSON* name = cJSON_GetObjectItem(j.get(), "resource");
  const cJSON* data = cJSON_GetObjectItem(j.get(), "data");
  uint32_t checksum = 0;
  if (!cJSON_IsString(name) || !IsResourceName(name->valuestring)) return Status(1, "bad resource name");
  if (!cJSON_IsString(data) || !IsBase64(data->valuestring)) return Status(1, "the data is not base64 text");
  const std::string text = data->valuestring;
  if (text.size() > kMaxData) return Status(1, "the data is too long");
  if (!ReadChecksum(cJSON_GetObjectItem(j.get(), "checksum"), checksum) ||
      checksum != qoz::qot::Crc32(text.data(), uint32_t(text.size())))
    return Status(1, "the checksum does not match the data");
  sqlite3_stmt* s = nullptr;
  // A new name only while the table has room; a known one is replaced.
  const char* sql =
      "INSERT INTO cdn_resources(name, data, checksum, stored) SELECT ?1, ?2, ?3, ?4 "
      "WHERE EXISTS(SELECT 1 FROM cdn_resources WHERE name=?1) OR (SELECT COUNT(*) FROM cdn_resources) < ?5 "
      "ON CONFLICT(name) DO UPDATE SET data=excluded.data, checksum=excluded.checksum, stored=excluded.stored";
  if (sqlite3_prepare_v2(mDb, sql, -1, &s, nullptr) != SQLITE_OK) return Status(1, "the file could not be stored");
  const std::string key = name->valuestring;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, int32_t(checksum));
  sqlite3_bind_int64(s, 4, now);
  sqlite3_bind_int(s, 5, mMaxResources);
  const bool done = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  if (!done) return Status(1, "the file could not be stored");
  if (sqlite3_changes(mDb) == 0) return Status(1, "the service holds as many files as it takes");
  return Status(0, nullptr);
}

THttpReply CCdnService::Download(const std::string& query) {
  std::string name;
  const std::string key = "resource=";
  if (query.compare(0, key.size(), key) != 0 || !PercentDecode(query.substr(key.size()), name) ||
      !IsResourceName(name))
    return Status(1, "ask for ?resource=<name>");
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(mDb, "SELECT data, checksum FROM cdn_resources WHERE name=?", -1, &s, nullptr) != SQLITE_OK)
    return Status(1, "the file could not be read");
  sqlite3_bind_text(s, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  THttpReply reply = Status(1, "no such file");
  if (sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* data = sqlite3_column_text(s, 0);
    cJSON* j = cJSON_CreateObject();
    cJSON_AddNumberToObject(j, "status", 0);
    cJSON_AddStringToObject(j, "data", data ? reinterpret_cast<const char*>(data) : "");
    cJSON_AddStringToObject(j, "checksum", std::to_string(sqlite3_column_int64(s, 1)).c_str());
    reply = JsonReply(200, j);
  }
  sqlite3_finalize(s);
  return reply;
}

}  // namespace quill::services
