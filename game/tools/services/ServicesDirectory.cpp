#include "ServicesDirectory.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace quill::services {

namespace {

const char* const kDirectorySchema = R"SQL(
CREATE TABLE IF NOT EXISTS dir_services(seq INTEGER PRIMARY KEY, service TEXT NOT NULL, params TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS dir_settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)SQL";

using TJson = std::unique_ptr<cJSON, void (*)(cJSON*)>;

const char* Text(const cJSON* object, const char* key) {
  const cJSON* v = cJSON_GetObjectItem(object, key);
  return cJSON_IsString(v) && v->valuestring && std::strlen(v->valuestring) <= size_t(CDirectoryService::kMaxText)
             ? v->valuestring
             : nullptr;
}

// The request's transaction number, echoed in the answer; false when it is not a whole number.
bool Transaction(const cJSON* request, double& out) {
  const cJSON* t = cJSON_GetObjectItem(request, "Transaccion");
  if (!cJSON_IsNumber(t) || !std::isfinite(t->valuedouble) || t->valuedouble < -2147483648.0 ||
      t->valuedouble > 2147483647.0 || std::floor(t->valuedouble) != t->valuedouble)
    return false;
  out = t->valuedouble;
  return true;
}

}  // namespace

CDirectoryService::~CDirectoryService() { Close(); }

bool CDirectoryService::Exec(const char* sql) { return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool CDirectoryService::Open(const std::string& path, const std::string& seedFile, std::string& error) {
  Close();
  if (!OpenServiceDatabase(path, kDirectorySchema, mDb, error)) return false;
  if (seedFile.empty()) return true;
  std::ifstream in(seedFile, std::ios::binary);
  if (!in) {
    error = "cannot read the directory's seed " + seedFile;
    Close();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  const TJson seed(cJSON_Parse(text.str().c_str()), cJSON_Delete);
  if (!ReplaceServices(cJSON_GetObjectItem(seed.get(), "services"), error)) {
    error = seedFile + ": " + error;
    Close();
    return false;
  }
  return true;
}

void CDirectoryService::Close() {
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
}

bool CDirectoryService::ReplaceServices(const cJSON* list, std::string& error) {
  if (!cJSON_IsArray(list) || cJSON_GetArraySize(list) > kMaxServices) {
    error = "\"services\" must be an array of at most 256 entries";
    return false;
  }
  if (!Exec("BEGIN")) {
    error = sqlite3_errmsg(mDb);
    return false;
  }
  bool stored = Exec("DELETE FROM dir_services");
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    const char* name = Text(entry, "service");
    const cJSON* params = cJSON_GetObjectItem(entry, "params");
    char* json = params && cJSON_IsObject(params) ? cJSON_PrintUnformatted(params) : nullptr;
    if (!name || (params && !json) || (json && std::strlen(json) > kMaxParamsBytes)) {
      cJSON_free(json);
      error = "a service needs a \"service\" text and may have a \"params\" object of at most 16 KiB";
      Exec("ROLLBACK");
      return false;
    }
    sqlite3_stmt* s = nullptr;
    stored = stored && sqlite3_prepare_v2(mDb, "INSERT INTO dir_services(service, params) VALUES(?,?)", -1, &s, nullptr) ==
                           SQLITE_OK;
    if (stored) {
      sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, json ? json : "", -1, SQLITE_TRANSIENT);
      stored = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    cJSON_free(json);
  }
  if (!stored || !Exec("COMMIT")) {
    error = sqlite3_errmsg(mDb);
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

std::string CDirectoryService::Setting(const char* key, const char* fallback) {
  sqlite3_stmt* s = nullptr;
  std::string value = fallback;
  if (sqlite3_prepare_v2(mDb, "SELECT value FROM dir_settings WHERE key=?", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(s) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  }
  sqlite3_finalize(s);
  return value;
}

cJSON* CDirectoryService::Handle(const std::string& message, const cJSON* request, std::string& answerMessage) {
  double transaction = 0;
  if (!cJSON_IsObject(request) || !Transaction(request, transaction)) return nullptr;
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return nullptr;
  if (message == "MsgSendMeVersion") {
    if (Setting("refuse", "0") == "1") {
      answerMessage = "MsgResponseSendMeVersionError";
      return cJSON_CreateObject();
    }
    answerMessage = "MsgResponseSendMeVersion";
    cJSON* answer = cJSON_CreateObject();
    cJSON_AddNumberToObject(answer, "Transaccion", transaction);
    cJSON_AddStringToObject(answer, "Version", Setting("version", "0.9.4").c_str());
    cJSON_AddStringToObject(answer, "Texto", Setting("text", "").c_str());
    cJSON_AddNumberToObject(answer, "TipoMsg", std::atof(Setting("type", "3").c_str()));
    return answer;
  }
  if (message == "MsgSendMeAllIpAndPort") {
    answerMessage = "MsgResponseSendMeAllIpAndPort";
    cJSON* answer = cJSON_CreateObject();
    cJSON_AddNumberToObject(answer, "Transaccion", transaction);
    cJSON* list = cJSON_AddArrayToObject(answer, "Services");
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(mDb, "SELECT service, params FROM dir_services ORDER BY seq", -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) {
        cJSON* entry = cJSON_CreateObject();
        cJSON_AddStringToObject(entry, "Service", reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        const char* params = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        if (params && *params) cJSON_AddItemToObject(entry, "Params", cJSON_Parse(params));
        cJSON_AddItemToArray(list, entry);
      }
    sqlite3_finalize(s);
    return answer;
  }
  return nullptr;
}

THttpReply CDirectoryService::Admin(const std::string& path, const cJSON* body) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the directory service is not open");
  if (path == "/version") {
    const char* version = Text(body, "version");
    const char* text = Text(body, "text");
    const cJSON* type = cJSON_GetObjectItem(body, "type");
    const cJSON* refuse = cJSON_GetObjectItem(body, "refuse");
    if ((cJSON_GetObjectItem(body, "version") && !version) || (cJSON_GetObjectItem(body, "text") && !text) ||
        (type && (!cJSON_IsNumber(type) || type->valuedouble < 0 || type->valuedouble > 4294967295.0 ||
                  std::floor(type->valuedouble) != type->valuedouble)) ||
        (refuse && !cJSON_IsBool(refuse)))
      return JsonRefusal(400, "\"version\" and \"text\" texts, a whole \"type\" and a \"refuse\" flag are taken");
    bool stored = Exec("BEGIN");
    auto set = [&](const char* key, const std::string& value) {
      sqlite3_stmt* s = nullptr;
      stored = stored && sqlite3_prepare_v2(mDb, "INSERT OR REPLACE INTO dir_settings VALUES(?,?)", -1, &s, nullptr) ==
                             SQLITE_OK;
      if (stored) {
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        stored = sqlite3_step(s) == SQLITE_DONE;
      }
      sqlite3_finalize(s);
    };
    if (version) set("version", version);
    if (text) set("text", text);
    if (type) set("type", std::to_string(uint64_t(type->valuedouble)));
    if (refuse) set("refuse", cJSON_IsTrue(refuse) ? "1" : "0");
    if (!stored || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return JsonRefusal(500, "the version answer could not be stored");
    }
  } else if (path == "/services") {
    std::string error;
    if (!ReplaceServices(cJSON_GetObjectItem(body, "services"), error)) return JsonRefusal(400, error.c_str());
  } else {
    return JsonRefusal(404, "no such admin route");
  }
  cJSON* j = cJSON_CreateObject();
  cJSON_AddTrueToObject(j, "ok");
  return JsonReply(200, j);
}

}  // namespace quill::services
