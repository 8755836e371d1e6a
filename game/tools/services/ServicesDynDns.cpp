#include "ServicesDynDns.h"

#include "ServicesHttp.h"

#include <cjson/cJSON.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace quill::services {
namespace {

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS dyndns_names(name TEXT PRIMARY KEY, address TEXT NOT NULL, salt TEXT NOT NULL,
  proof TEXT NOT NULL, updated INTEGER NOT NULL);
)SQL";

THttpReply Answer(int status, const char* result) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddNumberToObject(j, "status", status);
  cJSON_AddStringToObject(j, "result", result);
  return JsonReply(200, j);
}

// Letters, digits, '-', '_' and '.', not starting or ending with a dot.
bool IsHostName(const std::string& name) {
  if (name.empty() || name.size() > CDynDnsService::kMaxName || name.front() == '.' || name.back() == '.') return false;
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

bool IsIPv4(const std::string& text) {
  in_addr a{};
  if (text.size() > 15 || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  char back[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a, back, sizeof back) && text == back;
}

std::string Proof(const std::string& salt, const std::string& password) { return HmacSha256Hex(salt, password); }

}  // namespace

CDynDnsService::~CDynDnsService() { Close(); }

bool CDynDnsService::Open(const std::string& path, std::string& error) {
  Close();
  std::lock_guard<std::mutex> hold(mLock);
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

void CDynDnsService::Close() {
  std::lock_guard<std::mutex> hold(mLock);
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
}

THttpReply CDynDnsService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the dynamic-DNS service is not open");
  if (seg.size() == 2 && seg[1] == "update" && request.method == "POST") return Update(request.body);
  if (seg.size() == 2 && seg[1] == "resolve" && request.method == "GET") return Resolve(request.query);
  return JsonRefusal(404, "no such dynamic-DNS route");
}

THttpReply CDynDnsService::Update(const std::string& body) {
  std::unique_ptr<cJSON, void (*)(cJSON*)> j(cJSON_ParseWithLength(body.data(), body.size()), cJSON_Delete);
  if (!j || !cJSON_IsObject(j.get())) return Answer(1, "notfqdn");
  const cJSON* name = cJSON_GetObjectItem(j.get(), "hostname");
  const cJSON* ip = cJSON_GetObjectItem(j.get(), "myip");
  const cJSON* password = cJSON_GetObjectItem(j.get(), "password");
  if (!cJSON_IsString(name) || !IsHostName(name->valuestring)) return Answer(1, "notfqdn");
  if (!cJSON_IsString(ip) || !IsIPv4(ip->valuestring)) return Answer(1, "badip");
  if (!cJSON_IsString(password) || !*password->valuestring || std::strlen(password->valuestring) > kMaxPassword)
    return Answer(1, "badauth");
  const std::string host = name->valuestring, address = ip->valuestring, secret = password->valuestring;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(mDb, "SELECT address, salt, proof FROM dyndns_names WHERE name=?", -1, &s, nullptr) != SQLITE_OK)
    return Answer(1, "911");
  sqlite3_bind_text(s, 1, host.data(), int(host.size()), SQLITE_TRANSIENT);
  std::string old, salt, proof;
  const bool known = sqlite3_step(s) == SQLITE_ROW;
  if (known) {
    old = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    salt = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    proof = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
  }
  sqlite3_finalize(s);
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (known) {
    const std::string given = Proof(salt, secret);
    if (given.empty() || given.size() != proof.size() || CRYPTO_memcmp(given.data(), proof.data(), given.size()) != 0)
      return Answer(1, "badauth");
    if (old == address) return Answer(0, "nochg");
    if (sqlite3_prepare_v2(mDb, "UPDATE dyndns_names SET address=?, updated=? WHERE name=?", -1, &s, nullptr) != SQLITE_OK)
      return Answer(1, "911");
    sqlite3_bind_text(s, 1, address.data(), int(address.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, now);
    sqlite3_bind_text(s, 3, host.data(), int(host.size()), SQLITE_TRANSIENT);
  } else {
    salt = RandomHex(16);
    proof = salt.empty() ? "" : Proof(salt, secret);
    if (proof.empty()) return Answer(1, "911");
    const char* sql =
        "INSERT INTO dyndns_names(name, address, salt, proof, updated) SELECT ?1, ?2, ?3, ?4, ?5 "
        "WHERE (SELECT COUNT(*) FROM dyndns_names) < ?6";
    if (sqlite3_prepare_v2(mDb, sql, -1, &s, nullptr) != SQLITE_OK) return Answer(1, "911");
    sqlite3_bind_text(s, 1, host.data(), int(host.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, address.data(), int(address.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, salt.data(), int(salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, proof.data(), int(proof.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 5, now);
    sqlite3_bind_int(s, 6, kMaxNames);
  }
  const bool done = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  if (!done) return Answer(1, "911");
  if (sqlite3_changes(mDb) == 0) return Answer(1, "abuse");
  return Answer(0, "good");
}

THttpReply CDynDnsService::Resolve(const std::string& query) {
  std::string name;
  const std::string key = "resource=";
  if (query.compare(0, key.size(), key) != 0 || !PercentDecode(query.substr(key.size()), name) || !IsHostName(name))
    return Answer(1, "notfqdn");
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(mDb, "SELECT address FROM dyndns_names WHERE name=?", -1, &s, nullptr) != SQLITE_OK)
    return Answer(1, "911");
  sqlite3_bind_text(s, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  THttpReply reply = Answer(1, "nohost");
  if (sqlite3_step(s) == SQLITE_ROW) {
    cJSON* j = cJSON_CreateObject();
    cJSON_AddNumberToObject(j, "status", 0);
    cJSON_AddStringToObject(j, "address", reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    reply = JsonReply(200, j);
  }
  sqlite3_finalize(s);
  return reply;
}

}  // namespace quill::services
