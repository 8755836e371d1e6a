#include "ServicesShortener.h"

#include <cjson/cJSON.h>
#include <algorithm>
#include <cctype>
#include <sqlite3.h>

namespace quill::services {
namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS short_links (id INTEGER PRIMARY KEY AUTOINCREMENT, long_url TEXT NOT NULL UNIQUE);";
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The service's answers are HTTP 200 with its own status inside.
THttpReply Answer(int code, const char* text, cJSON* data) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddNumberToObject(j, "status_code", code);
  cJSON_AddStringToObject(j, "status_txt", text);
  if (data) cJSON_AddItemToObject(j, "data", data);
  else cJSON_AddNullToObject(j, "data");
  return JsonReply(200, j);
}

std::string Hash(int64_t id) {
  std::string out;
  for (uint64_t v = uint64_t(id); v; v /= 36) out.insert(out.begin(), kDigits[v % 36]);
  return "q" + (out.empty() ? std::string("0") : out);
}

bool IdOf(const std::string& hash, int64_t& id) {
  if (hash.size() < 2 || hash.size() > 13 || hash[0] != 'q') return false;
  id = 0;
  for (size_t i = 1; i < hash.size(); ++i) {
    const char c = hash[i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    id = id * 36 + v;
  }
  return true;
}

// Only a plain host[:port] names where the short links point; anything else is this machine.
std::string LinkBase(const THttpRequest& request) {
  const std::string& host = request.Header("host");
  bool plain = !host.empty() && host.size() <= 255;
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-')) plain = false;
  return "http://" + (plain ? host : std::string("127.0.0.1")) + "/shortener/";
}

}  // namespace

bool QueryParameter(const std::string& query, const char* name, std::string& out) {
  const std::string key = std::string(name) + "=";
  size_t at = 0;
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    if (query.compare(at, key.size(), key) == 0 && at + key.size() <= end)
      return PercentDecode(query.substr(at + key.size(), end - at - key.size()), out);
    at = end + 1;
  }
  return false;
}

CShortenerService::~CShortenerService() {
  if (mDb) sqlite3_close(mDb);
}

bool CShortenerService::Open(const std::string& path, std::string& error) {
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

THttpReply CShortenerService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  if (request.method != "GET" || seg.size() != 3 || seg[1] != "v3") return Answer(404, "NOT_FOUND", nullptr);
  std::string login, key;
  if (!QueryParameter(request.query, "login", login) || login.empty()) return Answer(500, "MISSING_ARG_LOGIN", nullptr);
  if (!QueryParameter(request.query, "apiKey", key) || key.empty()) return Answer(500, "MISSING_ARG_APIKEY", nullptr);
  std::string url;
  if (seg[2] == "shorten") {
    if (!QueryParameter(request.query, "longUrl", url) || url.empty()) return Answer(500, "MISSING_ARG_LONGURL", nullptr);
    if (url.size() > kMaxUrl) return Answer(500, "INVALID_URI", nullptr);
    return Shorten(url, LinkBase(request));
  }
  if (seg[2] == "expand") {
    if (!QueryParameter(request.query, "shortUrl", url) || url.empty()) return Answer(500, "MISSING_ARG_SHORTURL", nullptr);
    if (url.size() > kMaxUrl) return Answer(500, "INVALID_URI", nullptr);
    return Expand(url);
  }
  return Answer(404, "NOT_FOUND", nullptr);
}

THttpReply CShortenerService::Shorten(const std::string& longUrl, const std::string& base) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Answer(503, "UNAVAILABLE", nullptr);
  int64_t id = -1;
  bool isNew = false;
  sqlite3_stmt* find = nullptr;
  if (sqlite3_prepare_v2(mDb, "SELECT id FROM short_links WHERE long_url = ?1", -1, &find, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(find, 1, longUrl.data(), int(longUrl.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(find) == SQLITE_ROW) id = sqlite3_column_int64(find, 0);
  }
  sqlite3_finalize(find);
  if (id < 0) {
    sqlite3_stmt* count = nullptr;
    int64_t links = 0;
    if (sqlite3_prepare_v2(mDb, "SELECT COUNT(*) FROM short_links", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      links = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    if (links >= kMaxLinks) return Answer(403, "RATE_LIMIT_EXCEEDED", nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(mDb, "INSERT INTO short_links (long_url) VALUES (?1)", -1, &insert, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(insert, 1, longUrl.data(), int(longUrl.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) == SQLITE_DONE) id = sqlite3_last_insert_rowid(mDb);
    }
    sqlite3_finalize(insert);
    isNew = true;
  }
  if (id < 0) return Answer(500, "UNKNOWN_ERROR", nullptr);
  cJSON* data = cJSON_CreateObject();
  cJSON_AddStringToObject(data, "url", (base + Hash(id)).c_str());
  cJSON_AddStringToObject(data, "hash", Hash(id).c_str());
  cJSON_AddStringToObject(data, "long_url", longUrl.c_str());
  cJSON_AddNumberToObject(data, "new_hash", isNew ? 1 : 0);
  return Answer(200, "OK", data);
}

THttpReply CShortenerService::Expand(const std::string& shortUrl) {
  const size_t slash = shortUrl.find_last_of('/');
  const std::string hash = slash == std::string::npos ? shortUrl : shortUrl.substr(slash + 1);
  int64_t id = 0;
  std::string longUrl;
  if (IdOf(hash, id)) {
    std::lock_guard<std::mutex> hold(mLock);
    sqlite3_stmt* find = nullptr;
    if (mDb && sqlite3_prepare_v2(mDb, "SELECT long_url FROM short_links WHERE id = ?1", -1, &find, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(find, 1, id);
      if (sqlite3_step(find) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(find, 0);
        if (text) longUrl = reinterpret_cast<const char*>(text);
      }
    }
    sqlite3_finalize(find);
  }
  cJSON* data = cJSON_CreateObject();
  cJSON* list = cJSON_AddArrayToObject(data, "expand");
  cJSON* item = cJSON_CreateObject();
  cJSON_AddStringToObject(item, "short_url", shortUrl.c_str());
  // An unknown link answers its "error" in place of the long URL, as the service does.
  if (longUrl.empty()) cJSON_AddStringToObject(item, "error", "NOT_FOUND");
  else cJSON_AddStringToObject(item, "long_url", longUrl.c_str());
  cJSON_AddStringToObject(item, "hash", hash.c_str());
  cJSON_AddItemToArray(list, item);
  return Answer(200, "OK", data);
}

}  // namespace quill::services
