#include "ServicesSocial.h"

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "ServicesShortener.h"

namespace quill::services {
namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS social_accounts (id TEXT PRIMARY KEY, name TEXT NOT NULL, presence TEXT, picture BLOB,"
    " login TEXT NOT NULL DEFAULT 'accept', feed TEXT NOT NULL DEFAULT 'post', requests TEXT NOT NULL DEFAULT 'send');"
    "CREATE TABLE IF NOT EXISTS social_friends (a TEXT NOT NULL, b TEXT NOT NULL, PRIMARY KEY (a, b));"
    "CREATE TABLE IF NOT EXISTS social_tokens (digest TEXT PRIMARY KEY, account TEXT NOT NULL, app_id TEXT NOT NULL,"
    " permissions TEXT NOT NULL, expires INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS social_posts (seq INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " params TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS social_invitations (seq INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " message TEXT NOT NULL, title TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS social_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS social_tweets (seq INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " text TEXT NOT NULL, source TEXT NOT NULL);";

THttpReply Refusal(int status, const char* message, int code, const char* reason = nullptr) {
  cJSON* j = cJSON_CreateObject();
  cJSON* error = cJSON_AddObjectToObject(j, "error");
  cJSON_AddStringToObject(error, "message", message);
  cJSON_AddStringToObject(error, "type", "OAuthException");
  cJSON_AddNumberToObject(error, "code", code);
  if (reason) cJSON_AddStringToObject(error, "reason", reason);
  return JsonReply(status, j);
}

// A statement run with text arguments; the caller finalizes it.
sqlite3_stmt* Run(sqlite3* db, const char* sql, const std::vector<std::string>& args) {
  sqlite3_stmt* s = nullptr;
  if (!db || sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return nullptr;
  for (size_t i = 0; i < args.size(); ++i) sqlite3_bind_text(s, int(i + 1), args[i].data(), int(args[i].size()), SQLITE_TRANSIENT);
  return s;
}

bool Exec(sqlite3* db, const char* sql, const std::vector<std::string>& args) {
  sqlite3_stmt* s = Run(db, sql, args);
  const bool done = s && sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  return done;
}

std::string Column(sqlite3_stmt* s, int i) {
  const unsigned char* text = sqlite3_column_text(s, i);
  return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(s, i))) : std::string();
}

// The form's (or query's) fields; false for a malformed escape.
bool Fields(const std::string& form, std::vector<std::pair<std::string, std::string>>& out) {
  size_t at = 0;
  while (at < form.size()) {
    const size_t end = std::min(form.find('&', at), form.size());
    const std::string field = form.substr(at, end - at);
    const size_t eq = field.find('=');
    std::string name, value;
    if (!PercentDecode(field.substr(0, eq), name)) return false;
    if (eq != std::string::npos && !PercentDecode(field.substr(eq + 1), value)) return false;
    if (!name.empty()) out.emplace_back(name, value);
    at = end + 1;
  }
  return true;
}

std::string Field(const std::vector<std::pair<std::string, std::string>>& fields, const char* name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return "";
}

bool IsDigits(const std::string& id) {
  return !id.empty() && id.size() <= 15 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPlainId(const std::string& id) {
  return !id.empty() && id.size() <= 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string Base64Decode(const std::string& text, bool& ok) {
  ok = false;
  if (text.size() % 4 != 0 || text.size() > (CSocialService::kMaxPictureBytes * 4) / 3 + 4) return "";
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return "";
  size_t size = size_t(n);
  if (!text.empty() && text[text.size() - 1] == '=') --size;
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  ok = true;
  return out;
}

// A session's answer: the token, its lifetime and its permissions (a comma-separated list).
THttpReply TokenAnswer(const std::string& token, const std::string& permissions) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddStringToObject(j, "access_token", token.c_str());
  cJSON_AddNumberToObject(j, "expires", double(CSocialService::kTokenSeconds));
  cJSON* list = cJSON_AddArrayToObject(j, "permissions");
  size_t at = 0;
  while (at < permissions.size()) {
    const size_t end = std::min(permissions.find(',', at), permissions.size());
    if (end > at) cJSON_AddItemToArray(list, cJSON_CreateString(permissions.substr(at, end - at).c_str()));
    at = end + 1;
  }
  return JsonReply(200, j);
}

const char* String(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : nullptr;
}

}  // namespace

CSocialService::~CSocialService() {
  if (mDb) sqlite3_close(mDb);
}

bool CSocialService::Open(const std::string& path, std::string& error) {
  return OpenServiceDatabase(path, kSchema, mDb, error);
}

THttpReply CSocialService::Handle(const THttpRequest& request) {
  const auto& seg = request.segments;
  std::vector<std::pair<std::string, std::string>> fields;
  if (!Fields(request.query, fields) || (request.method == "POST" && !Fields(request.body, fields)))
    return Refusal(400, "malformed parameters", 100);
  // The tweet pages take a longer text than the other parameters, and no token.
  if (seg.size() >= 3 && seg[1] == "intent" && seg[2] == "tweet" && request.method == "GET")
    return TweetPage(request, seg, Field(fields, "text"), Field(fields, "source"));
  for (const auto& f : fields)
    if (f.second.size() > kMaxText) return Refusal(400, "a parameter is too long", 100);
  const std::string token = Field(fields, "access_token");
  if (seg.size() == 3 && seg[1] == "oauth" && request.method == "POST") {
    if (seg[2] == "access_token") return Login(Field(fields, "client_id"), Field(fields, "scope"));
    if (seg[2] == "permissions") return AddPermissions(token, Field(fields, "scope"));
  }
  if (seg.size() == 3 && seg[2] == "picture" && request.method == "GET") return Picture(seg[1]);
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Refusal(503, "the service is not open", 2);
  const std::string account = AccountOf(token);
  if (account.empty()) return Refusal(401, "an active access token must be used", 2500);
  if (seg.size() == 2 && seg[1] == "me" && request.method == "GET") return Me(account);
  if (seg.size() == 2 && seg[1] == "fql" && request.method == "GET")
    return Friends(account, Field(fields, "q").find("online_presence") != std::string::npos);
  if (seg.size() == 3 && seg[1] == "dialog" && request.method == "POST") {
    if (seg[2] == "feed") {
      // What the post carries, as the dialog got it, without the session's token.
      cJSON* params = cJSON_CreateObject();
      for (const auto& f : fields)
        if (f.first != "access_token") cJSON_AddStringToObject(params, f.first.c_str(), f.second.c_str());
      char* text = cJSON_PrintUnformatted(params);
      const std::string form = text ? text : "{}";
      cJSON_free(text);
      cJSON_Delete(params);
      return Feed(account, form);
    }
    if (seg[2] == "requests") return Requests(account, Field(fields, "message"), Field(fields, "title"));
  }
  return Refusal(404, "unknown path", 803);
}

std::string CSocialService::AccountOf(const std::string& token) {
  if (token.empty() || token.size() > 128) return "";
  sqlite3_stmt* s = Run(mDb, "SELECT account, expires FROM social_tokens WHERE digest = ?1", {SecretDigest(token)});
  std::string account;
  if (s && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 1) > int64_t(std::time(nullptr))) account = Column(s, 0);
  sqlite3_finalize(s);
  return account;
}

std::string CSocialService::Script(const std::string& account, const char* column) {
  const std::string sql = std::string("SELECT ") + column + " FROM social_accounts WHERE id = ?1";
  sqlite3_stmt* s = Run(mDb, sql.c_str(), {account});
  std::string value;
  if (s && sqlite3_step(s) == SQLITE_ROW) value = Column(s, 0);
  sqlite3_finalize(s);
  return value;
}

THttpReply CSocialService::Login(const std::string& appId, const std::string& scope) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Refusal(503, "the service is not open", 2);
  if (appId.empty()) return Refusal(400, "client_id is needed", 101);
  sqlite3_stmt* s = Run(mDb, "SELECT value FROM social_settings WHERE key = 'login_account'", {});
  std::string account;
  if (s && sqlite3_step(s) == SQLITE_ROW) account = Column(s, 0);
  sqlite3_finalize(s);
  const std::string outcome = account.empty() ? "" : Script(account, "login");
  if (outcome.empty()) return Refusal(401, "nobody is at the login page", 190);
  if (outcome == "settings")
    return Refusal(403, "the system's settings do not allow this application", 200, "system_settings_disallow_app");
  if (outcome != "accept") return Refusal(403, "the player refused the login", 200);
  const std::string token = RandomHex(24);
  if (token.empty()) return Refusal(500, "no token could be made", 1);
  const int64_t expires = int64_t(std::time(nullptr)) + kTokenSeconds;
  if (!Exec(mDb, "INSERT INTO social_tokens (digest, account, app_id, permissions, expires) VALUES (?1, ?2, ?3, ?4, ?5)",
            {SecretDigest(token), account, appId, scope, std::to_string(expires)}))
    return Refusal(500, "the session could not be stored", 1);
  return TokenAnswer(token, scope);
}

THttpReply CSocialService::AddPermissions(const std::string& token, const std::string& scope) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Refusal(503, "the service is not open", 2);
  const std::string account = AccountOf(token);
  if (account.empty()) return Refusal(401, "an active access token must be used", 2500);
  sqlite3_stmt* s = Run(mDb, "SELECT permissions FROM social_tokens WHERE digest = ?1", {SecretDigest(token)});
  std::string permissions;
  if (s && sqlite3_step(s) == SQLITE_ROW) permissions = Column(s, 0);
  sqlite3_finalize(s);
  if (!scope.empty()) permissions += (permissions.empty() ? "" : ",") + scope;
  Exec(mDb, "UPDATE social_tokens SET permissions = ?1 WHERE digest = ?2", {permissions, SecretDigest(token)});
  return TokenAnswer(token, permissions);
}

THttpReply CSocialService::Me(const std::string& account) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddStringToObject(j, "id", account.c_str());
  cJSON_AddStringToObject(j, "name", Script(account, "name").c_str());
  return JsonReply(200, j);
}

THttpReply CSocialService::Friends(const std::string& account, bool presence) {
  cJSON* j = cJSON_CreateObject();
  cJSON* data = cJSON_AddArrayToObject(j, "data");
  cJSON* all = cJSON_CreateObject();
  cJSON_AddStringToObject(all, "name", "allfriends");
  cJSON* allRows = cJSON_AddArrayToObject(all, "fql_result_set");
  cJSON* details = cJSON_CreateObject();
  cJSON_AddStringToObject(details, "name", "frienddetails");
  cJSON* rows = cJSON_AddArrayToObject(details, "fql_result_set");
  sqlite3_stmt* s = Run(mDb,
                        "SELECT a.id, a.name, a.presence FROM social_friends f JOIN social_accounts a ON a.id = f.b "
                        "WHERE f.a = ?1 ORDER BY a.rowid",
                        {account});
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const std::string id = Column(s, 0);
    // Ids of digits go as numbers, as the network sends them.
    cJSON* uid = IsDigits(id) ? cJSON_CreateNumber(double(std::stoll(id))) : cJSON_CreateString(id.c_str());
    cJSON* link = cJSON_CreateObject();
    cJSON_AddItemToObject(link, "uid2", cJSON_Duplicate(uid, true));
    cJSON_AddItemToArray(allRows, link);
    cJSON* row = cJSON_CreateObject();
    cJSON_AddItemToObject(row, "uid", uid);
    cJSON_AddStringToObject(row, "name", Column(s, 1).c_str());
    if (presence) {
      if (sqlite3_column_type(s, 2) == SQLITE_NULL) cJSON_AddNullToObject(row, "online_presence");
      else cJSON_AddStringToObject(row, "online_presence", Column(s, 2).c_str());
    }
    cJSON_AddStringToObject(row, "profile_url", ("/social/" + id).c_str());
    cJSON_AddItemToArray(rows, row);
  }
  sqlite3_finalize(s);
  cJSON_AddItemToArray(data, all);
  cJSON_AddItemToArray(data, details);
  return JsonReply(200, j);
}

THttpReply CSocialService::Picture(const std::string& id) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Refusal(503, "the service is not open", 2);
  sqlite3_stmt* s = Run(mDb, "SELECT picture FROM social_accounts WHERE id = ?1", {id});
  THttpReply reply = Refusal(404, "no picture", 803);
  if (s && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_BLOB) {
    const void* bytes = sqlite3_column_blob(s, 0);
    reply = THttpReply{};
    reply.body.assign(static_cast<const char*>(bytes), size_t(sqlite3_column_bytes(s, 0)));
    reply.contentType = "image/png";
  }
  sqlite3_finalize(s);
  return reply;
}

THttpReply CSocialService::Feed(const std::string& account, const std::string& params) {
  cJSON* j = cJSON_CreateObject();
  if (Script(account, "feed") != "post") {
    cJSON_AddTrueToObject(j, "cancelled");
    return JsonReply(200, j);
  }
  if (!Exec(mDb, "INSERT INTO social_posts (account, params) VALUES (?1, ?2)", {account, params})) {
    cJSON_Delete(j);
    return Refusal(500, "the post could not be stored", 1);
  }
  cJSON_AddStringToObject(j, "post_id", (account + "_" + std::to_string(sqlite3_last_insert_rowid(mDb))).c_str());
  return JsonReply(200, j);
}

THttpReply CSocialService::Requests(const std::string& account, const std::string& message, const std::string& title) {
  cJSON* j = cJSON_CreateObject();
  if (Script(account, "requests") != "send") {
    cJSON_AddTrueToObject(j, "cancelled");
    return JsonReply(200, j);
  }
  if (!Exec(mDb, "INSERT INTO social_invitations (account, message, title) VALUES (?1, ?2, ?3)", {account, message, title})) {
    cJSON_Delete(j);
    return Refusal(500, "the invitation could not be stored", 1);
  }
  cJSON_AddStringToObject(j, "request", std::to_string(sqlite3_last_insert_rowid(mDb)).c_str());
  cJSON_AddArrayToObject(j, "to");
  return JsonReply(200, j);
}

THttpReply CSocialService::TweetPage(const THttpRequest& request, const std::vector<std::string>& seg,
                                     const std::string& text, const std::string& source) {
  THttpReply page;
  page.contentType = "text/html; charset=utf-8";
  if (seg.size() == 4 && (seg[3] == "complete" || seg[3] == "update")) {
    page.body = "<html><body><p>Your tweet was sent.</p></body></html>";
    return page;
  }
  if (seg.size() != 3) return Refusal(404, "unknown path", 803);
  if (text.empty() || text.size() > kMaxTweet) return Refusal(400, "a tweet needs a text of at most 4096 bytes", 100);
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Refusal(503, "the service is not open", 2);
  // The page's player posts the text (stored; the page goes on to "complete") or closes the window
  // (the page goes to "qoz:close").
  sqlite3_stmt* s = Run(mDb, "SELECT key, value FROM social_settings WHERE key IN ('tweeting', 'login_account')", {});
  std::string outcome = "post", account;
  while (s && sqlite3_step(s) == SQLITE_ROW) (Column(s, 0) == "tweeting" ? outcome : account) = Column(s, 1);
  sqlite3_finalize(s);
  page.status = 302;
  page.body = "";
  if (outcome != "post") {
    page.headers = "Location: qoz:close\r\n";
    return page;
  }
  if (!Exec(mDb, "INSERT INTO social_tweets (account, text, source) VALUES (?1, ?2, ?3)", {account, text, source}))
    return Refusal(500, "the tweet could not be stored", 1);
  // The page's own path: what goes before "/intent/tweet" is the prefix the client was given.
  const std::string& path = request.path;
  const size_t at = path.rfind("/intent/tweet");
  page.headers = "Location: " + (at == std::string::npos ? std::string("/social") : path.substr(0, at)) +
                 "/intent/tweet/complete\r\n";
  return page;
}

THttpReply CSocialService::Admin(const std::string& method, const std::string& path, const cJSON* body) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return JsonRefusal(503, "the social service is not open");
  cJSON* ok = cJSON_CreateObject();
  cJSON_AddTrueToObject(ok, "ok");
  if (method == "POST" && path == "/accounts") {
    const cJSON* accounts = cJSON_GetObjectItemCaseSensitive(body, "accounts");
    if (!cJSON_IsArray(accounts) || size_t(cJSON_GetArraySize(accounts)) > kMaxAccounts) {
      cJSON_Delete(ok);
      return JsonRefusal(400, "\"accounts\" is needed");
    }
    sqlite3_exec(mDb, "BEGIN", nullptr, nullptr, nullptr);
    const cJSON* a = nullptr;
    cJSON_ArrayForEach(a, accounts) {
      const char* id = String(a, "id");
      const char* name = String(a, "name");
      const char* presence = String(a, "presence");
      const char* picture = String(a, "picture");
      const char* login = String(a, "login");
      const char* feed = String(a, "feed");
      const char* requests = String(a, "requests");
      bool decoded = true;
      const std::string png = picture ? Base64Decode(picture, decoded) : "";
      if (!id || !IsPlainId(id) || !name || std::string(name).size() > kMaxText || !decoded) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        cJSON_Delete(ok);
        return JsonRefusal(400, "an account needs an \"id\" (letters, digits, '_'), a \"name\" and a base64 \"picture\"");
      }
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(mDb,
                         "INSERT OR REPLACE INTO social_accounts (id, name, presence, picture, login, feed, requests) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         -1, &s, nullptr);
      sqlite3_bind_text(s, 1, id, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
      if (presence) sqlite3_bind_text(s, 3, presence, -1, SQLITE_TRANSIENT);
      if (picture) sqlite3_bind_blob(s, 4, png.data(), int(png.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 5, login ? login : "accept", -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 6, feed ? feed : "post", -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 7, requests ? requests : "send", -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
      sqlite3_finalize(s);
    }
    sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
    return JsonReply(200, ok);
  }
  if (method == "POST" && path == "/friends") {
    const cJSON* pairs = cJSON_GetObjectItemCaseSensitive(body, "pairs");
    if (!cJSON_IsArray(pairs)) {
      cJSON_Delete(ok);
      return JsonRefusal(400, "\"pairs\" is needed");
    }
    sqlite3_exec(mDb, "BEGIN", nullptr, nullptr, nullptr);
    const cJSON* pair = nullptr;
    cJSON_ArrayForEach(pair, pairs) {
      const cJSON* a = cJSON_GetArrayItem(pair, 0);
      const cJSON* b = cJSON_GetArrayItem(pair, 1);
      if (!cJSON_IsString(a) || !cJSON_IsString(b) || !IsPlainId(a->valuestring) || !IsPlainId(b->valuestring)) continue;
      Exec(mDb, "INSERT OR IGNORE INTO social_friends (a, b) VALUES (?1, ?2)", {a->valuestring, b->valuestring});
      Exec(mDb, "INSERT OR IGNORE INTO social_friends (a, b) VALUES (?1, ?2)", {b->valuestring, a->valuestring});
    }
    sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
    return JsonReply(200, ok);
  }
  if (method == "POST" && path == "/login") {
    const char* account = String(body, "account");
    if (!account || !IsPlainId(account)) {
      cJSON_Delete(ok);
      return JsonRefusal(400, "\"account\" is needed");
    }
    Exec(mDb, "INSERT OR REPLACE INTO social_settings (key, value) VALUES ('login_account', ?1)", {account});
    return JsonReply(200, ok);
  }
  if (method == "POST" && path == "/tweeting") {
    const char* outcome = String(body, "outcome");
    if (!outcome || (std::string(outcome) != "post" && std::string(outcome) != "close")) {
      cJSON_Delete(ok);
      return JsonRefusal(400, "\"outcome\" is \"post\" or \"close\"");
    }
    Exec(mDb, "INSERT OR REPLACE INTO social_settings (key, value) VALUES ('tweeting', ?1)", {outcome});
    return JsonReply(200, ok);
  }
  cJSON_Delete(ok);
  if (method == "GET" && path == "/tweets") {
    cJSON* j = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(j, "tweets");
    sqlite3_stmt* s = Run(mDb, "SELECT account, text, source FROM social_tweets ORDER BY seq", {});
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      cJSON* item = cJSON_CreateObject();
      cJSON_AddStringToObject(item, "account", Column(s, 0).c_str());
      cJSON_AddStringToObject(item, "text", Column(s, 1).c_str());
      cJSON_AddStringToObject(item, "source", Column(s, 2).c_str());
      cJSON_AddItemToArray(list, item);
    }
    sqlite3_finalize(s);
    return JsonReply(200, j);
  }
  if (method == "GET" && (path == "/posts" || path == "/requests")) {
    cJSON* j = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(j, path == "/posts" ? "posts" : "requests");
    sqlite3_stmt* s = Run(mDb,
                          path == "/posts" ? "SELECT account, params FROM social_posts ORDER BY seq"
                                           : "SELECT account, message, title FROM social_invitations ORDER BY seq",
                          {});
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      cJSON* item = cJSON_CreateObject();
      cJSON_AddStringToObject(item, "account", Column(s, 0).c_str());
      if (path == "/posts") {
        cJSON* params = cJSON_Parse(Column(s, 1).c_str());
        cJSON_AddItemToObject(item, "params", params ? params : cJSON_CreateObject());
      } else {
        cJSON_AddStringToObject(item, "message", Column(s, 1).c_str());
        cJSON_AddStringToObject(item, "title", Column(s, 2).c_str());
      }
      cJSON_AddItemToArray(list, item);
    }
    sqlite3_finalize(s);
    return JsonReply(200, j);
  }
  return JsonRefusal(404, "no such social admin path");
}

}  // namespace quill::services
