#include "Services.h"

#include "ServicesAnalytics.h"
#include "ServicesCdn.h"
#include "ServicesDynDns.h"
#include "ServicesShortener.h"
#include "ServicesSocial.h"
#include "ServicesAds.h"
#include "ServicesOfferWall.h"
#include "ServicesWeb.h"
#include "ServicesDirectory.h"
#include "ServicesGame.h"
#include "ServicesStoreKey.h"

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace quill::services {

namespace {

// Bounds of what one request may ask for.
constexpr int kMaxIdsPerRequest = 100;
constexpr int kMaxTokensPerRequest = 1000;
constexpr int kMaxEventsPerUpload = 1000;
constexpr int kMaxScriptDelayMs = 60000;
// Live events one admin call may set.
constexpr int kMaxEvents = 1000;
// How long the id of a device without a user is kept: nothing asks for it again, and anyone who
// reaches the port may have asked for it.
constexpr int64_t kDeviceIdSeconds = 30 * 86400;
// Nesting a body may have: the game's trees are shallow, a hostile body is refused early.
constexpr int kMaxJsonDepth = 64;
// Rental alerts one player may have waiting, and how long one is kept after its rental ended.
constexpr int kMaxAlertsPerPlayer = 100;
constexpr int64_t kAlertKeptSeconds = 86400;
// How long a profile nobody ever wrote with its secret is kept, and how many go at one registration.
constexpr int64_t kUnusedProfileSeconds = 30 * 86400;
constexpr int kUnusedProfilesPerPass = 100;
// How long a telemetry event is kept.
constexpr int64_t kTelemetryKeptSeconds = 30 * 86400;

// A parsed body, freed with the holder.
struct TJson {
  cJSON* root = nullptr;
  explicit TJson(cJSON* r = nullptr) : root(r) {}
  ~TJson() { cJSON_Delete(root); }
  TJson(const TJson&) = delete;
  TJson& operator=(const TJson&) = delete;
  cJSON* operator->() const { return root; }
  cJSON* get() const { return root; }
};

int Depth(const cJSON* item, int depth) {
  if (depth > kMaxJsonDepth) return depth;
  int deepest = depth;
  for (const cJSON* c = item ? item->child : nullptr; c; c = c->next) {
    const int d = Depth(c, depth + 1);
    if (d > deepest) deepest = d;
    if (deepest > kMaxJsonDepth) break;
  }
  return deepest;
}

// The body as JSON, or null when it is not JSON or nests too deep.
cJSON* ParseBody(const std::string& body) {
  if (body.empty()) return nullptr;
  cJSON* root = cJSON_ParseWithLength(body.data(), body.size());
  if (root && Depth(root, 0) > kMaxJsonDepth) {
    cJSON_Delete(root);
    return nullptr;
  }
  return root;
}

std::string Print(const cJSON* item) {
  if (!item) return "{}";
  char* text = cJSON_PrintUnformatted(item);
  std::string out = text ? text : "{}";
  cJSON_free(text);
  return out;
}

THttpReply Reply(const TJson& json) { return THttpReply{200, Print(json.get()), 0, false, {}}; }

THttpReply Error(int status, const char* text, const char* flag = nullptr) {
  TJson j(cJSON_CreateObject());
  cJSON_AddStringToObject(j.get(), "SERVER_ERROR", text);
  if (flag) cJSON_AddTrueToObject(j.get(), flag);
  return THttpReply{status, Print(j.get()), 0, false, {}};
}

const char* String(const cJSON* object, const char* key) {
  const cJSON* v = cJSON_GetObjectItem(object, key);
  return cJSON_IsString(v) && v->valuestring ? v->valuestring : nullptr;
}

bool IsWhole(const cJSON* v, double lo, double hi) {
  return cJSON_IsNumber(v) && v->valuedouble >= lo && v->valuedouble <= hi && double(int64_t(v->valuedouble)) == v->valuedouble;
}

std::string Text(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// A stored JSON text as a node, an empty object when it does not parse.
cJSON* Stored(const std::string& text) {
  cJSON* j = text.empty() ? nullptr : cJSON_Parse(text.c_str());
  return j ? j : cJSON_CreateObject();
}

// Whether the query ("a=1&b=2", without the "?") has a parameter of that name.
bool HasQueryParameter(const std::string& query, const char* name) {
  const std::string key = std::string(name) + "=";
  for (size_t at = 0; at <= query.size();) {
    const size_t end = std::min(query.find('&', at), query.size());
    if (query.compare(at, key.size(), key) == 0 && at + key.size() <= end) return true;
    at = end + 1;
  }
  return false;
}

// Ids the services make: lower-case hex.
bool IsHexId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// An upload's "seq": decimal text (the game's) or a whole number; 0 when missing or unusable.
int64_t UploadSeq(const cJSON* seq) {
  if (IsWhole(seq, 1, 9007199254740991.0)) return int64_t(seq->valuedouble);
  if (!cJSON_IsString(seq) || !seq->valuestring) return 0;
  const char* text = seq->valuestring;
  int64_t value = 0;
  size_t n = 0;
  for (; text[n]; ++n) {
    if (n >= 18 || text[n] < '0' || text[n] > '9') return 0;
    value = value * 10 + (text[n] - '0');
  }
  return value;
}

}  // namespace

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// What the database keeps of a profile's secret: its SHA-256, so that the file does not hand out
// the secrets that let a save through. The secrets are random, so no salt or stretching is needed.
std::string SecretDigest(const std::string& secret) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(secret.data(), secret.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "";
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

namespace {

const char* const kTokenTypes[] = {"user_id", "game_center", "facebook", "weibo", "uniqueDeviceId", "push_notification",
                                   "com91"};
// The type's own spelling (the game's keys arrive in whatever case), null for no type.
const char* TokenType(const char* name) {
  for (const char* t : kTokenTypes)
    if (name && strcasecmp(t, name) == 0) return t;
  return nullptr;
}
bool IsTokenType(const char* name) { return TokenType(name) != nullptr; }

// What a reduced profile shows other players: the ids of the networks through which friends find
// the player and the push tokens they invite him at, never the device id a profile is bound to
// (an upload credential) nor a token of a login the friends' lists never hold. Keys match in any
// case and one deletion takes only the first match, so every spelling goes.
void StripIdentity(cJSON* reduced) {
  if (!cJSON_IsObject(reduced)) return;
  for (const char* t : {"uniqueDeviceId", "com91"})
    while (cJSON_GetObjectItem(reduced, t)) cJSON_DeleteItemFromObject(reduced, t);
}
std::string PublicReduced(const cJSON* reduced) {
  if (!cJSON_IsObject(reduced)) return "{}";
  cJSON* copy = cJSON_Duplicate(reduced, 1);
  StripIdentity(copy);
  char* text = cJSON_PrintUnformatted(copy);
  std::string out = text ? text : "{}";
  cJSON_free(text);
  cJSON_Delete(copy);
  return out;
}

// A device id a profile may be bound to: 1 to 128 printable characters.
bool IsDeviceId(const char* id) {
  if (!id || !id[0]) return false;
  size_t n = 0;
  for (; id[n]; ++n)
    if (n >= 128 || id[n] < 0x21 || id[n] > 0x7e) return false;
  return true;
}

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS profiles(id TEXT PRIMARY KEY, secret TEXT NOT NULL, device TEXT NOT NULL,
  profile TEXT NOT NULL, reduced TEXT NOT NULL, game_version TEXT NOT NULL DEFAULT '',
  register_ts INTEGER NOT NULL, stats TEXT NOT NULL DEFAULT '{}');
CREATE TABLE IF NOT EXISTS profile_devices(profile TEXT NOT NULL, device TEXT NOT NULL,
  PRIMARY KEY(profile, device));
CREATE TABLE IF NOT EXISTS profile_secrets(profile TEXT NOT NULL, secret TEXT NOT NULL,
  PRIMARY KEY(profile, secret));
CREATE TABLE IF NOT EXISTS upload_seqs(profile TEXT NOT NULL, secret TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY(profile, secret));
CREATE TABLE IF NOT EXISTS tokens(type TEXT NOT NULL, token TEXT NOT NULL, profile TEXT NOT NULL,
  PRIMARY KEY(type, token));
CREATE INDEX IF NOT EXISTS tokens_profile ON tokens(profile);
CREATE INDEX IF NOT EXISTS profiles_registered ON profiles(register_ts) WHERE game_version='';
CREATE TABLE IF NOT EXISTS friends(profile TEXT NOT NULL, type TEXT NOT NULL, token TEXT NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY(profile, type, token));
CREATE TABLE IF NOT EXISTS orders(profile TEXT NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL,
  sent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(profile, name));
CREATE TABLE IF NOT EXISTS rental_alerts(push_id TEXT NOT NULL, item TEXT NOT NULL, expire INTEGER NOT NULL,
  language TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY(push_id, item));
CREATE TABLE IF NOT EXISTS telemetry(seq INTEGER PRIMARY KEY, uid TEXT NOT NULL, tid INTEGER NOT NULL,
  event TEXT NOT NULL, received INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS telemetry_received ON telemetry(received);
CREATE TABLE IF NOT EXISTS telemetry_script(seq INTEGER PRIMARY KEY, category TEXT NOT NULL,
  delay_ms INTEGER NOT NULL, drop_answer INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS store_products(id TEXT PRIMARY KEY, title TEXT NOT NULL, description TEXT NOT NULL,
  price TEXT NOT NULL, currency TEXT NOT NULL, locale TEXT NOT NULL, valid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS store_purchases(seq INTEGER PRIMARY KEY, device TEXT NOT NULL, product TEXT NOT NULL,
  state INTEGER NOT NULL, transaction_id TEXT NOT NULL, ts INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS store_purchases_device ON store_purchases(device, state);
CREATE TABLE IF NOT EXISTS store_script(seq INTEGER PRIMARY KEY, device TEXT NOT NULL, result INTEGER NOT NULL,
  code INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS unique_ids(id TEXT PRIMARY KEY, user_id TEXT UNIQUE, issued INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS unique_ids_devices ON unique_ids(issued) WHERE user_id IS NULL;
CREATE TABLE IF NOT EXISTS events(id TEXT PRIMARY KEY, start INTEGER NOT NULL, end INTEGER NOT NULL,
  data TEXT NOT NULL DEFAULT '{}');
CREATE INDEX IF NOT EXISTS events_start ON events(start);
)SQL";

// The store's sample catalogue, written once when the database is made.
const char* const kSampleProducts = R"SQL(
INSERT OR IGNORE INTO store_products VALUES
  ('com.quillbrawler.ink.small', 'Ink pot', '500 ink', '$0.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.ink.large', 'Ink barrel', '3000 ink', '$4.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.quill.gold', 'Golden quill', 'A golden quill', '$1.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.game.cash_small', 'Cash pouch', '2000 Grind', '$0.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.game.cash_medium', 'Cash chest', '6500 Grind', '$2.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.game.premium_small', 'Premium pouch', '50 Premium', '$1.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.game.premium_medium', 'Premium chest', '170 Premium', '$4.99', 'USD', 'en_US', 1),
  ('com.quillbrawler.game.golden_quill', 'Golden quill skin', 'A golden reed rifle', '$1.99', 'USD', 'en_US', 1);
)SQL";

}  // namespace

struct CServices::TStatements {
  std::unordered_map<const char*, sqlite3_stmt*> byText;
};

struct CServices::TReader {
  sqlite3* db = nullptr;
  sqlite3_stmt* profile = nullptr;
  sqlite3_stmt* reduced = nullptr;
  ~TReader() {
    sqlite3_finalize(profile);
    sqlite3_finalize(reduced);
    if (db) sqlite3_close(db);
  }
};

CServices::TReader* CServices::TakeReader() {
  {
    std::lock_guard<std::mutex> hold(mReadersLock);
    if (!mReaders.empty()) {
      TReader* r = mReaders.back();
      mReaders.pop_back();
      return r;
    }
  }
  auto* r = new TReader();
  if (sqlite3_open_v2(mPath.c_str(), &r->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(r->db, "SELECT profile FROM profiles WHERE id=?", -1, &r->profile, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(r->db, "SELECT reduced FROM profiles WHERE id=?", -1, &r->reduced, nullptr) != SQLITE_OK) {
    delete r;
    return nullptr;
  }
  sqlite3_busy_timeout(r->db, 5000);
  return r;
}

void CServices::GiveReader(TReader* reader) {
  if (!reader) return;
  std::lock_guard<std::mutex> hold(mReadersLock);
  // Kept for the next reads, as many as were ever in use at once (bounded by the connections).
  mReaders.push_back(reader);
}

bool CServices::ReadProfile(const std::string& column, const std::string& key, const std::string& id,
                            THttpReply& reply) {
  TReader* r = TakeReader();
  if (!r) return false;
  sqlite3_stmt* s = column == "profile" ? r->profile : r->reduced;
  sqlite3_reset(s);
  sqlite3_bind_text(s, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
  const int step = sqlite3_step(s);
  if (step == SQLITE_ROW) {
    // The stored text is JSON the services printed themselves, and ids are hex: the answer is put
    // together without parsing the profile again.
    const unsigned char* stored = sqlite3_column_text(s, 0);
    reply = THttpReply{200, "{\"_id\":\"" + id + "\",\"" + key + "\":" + (stored ? reinterpret_cast<const char*>(stored) : "{}") + "}", 0, false, {}};
  } else if (step == SQLITE_DONE) {
    reply = Error(404, "no such profile", "not_found");
  }
  sqlite3_reset(s);
  GiveReader(r);
  return step == SQLITE_ROW || step == SQLITE_DONE;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  for (size_t got = 0; got < bytes;) {
    const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n <= 0) return "";
    got += size_t(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

bool OpenServiceDatabase(const std::string& path, const char* schema, sqlite3*& db, std::string& error) {
  bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                nullptr) == SQLITE_OK;
  if (opened) sqlite3_busy_timeout(db, 5000);
  if (!opened || sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "cannot open";
    if (db) sqlite3_close(db);
    db = nullptr;
    return false;
  }
  return true;
}

THttpReply JsonReply(int status, cJSON* j) {
  char* text = cJSON_PrintUnformatted(j);
  THttpReply reply{status, text ? text : "{}", 0, false, {}};
  cJSON_free(text);
  cJSON_Delete(j);
  return reply;
}

THttpReply JsonRefusal(int status, const char* why) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddStringToObject(j, "SERVER_ERROR", why);
  return JsonReply(status, j);
}

CServices::CServices() = default;
CServices::~CServices() { Close(); }

namespace {
// The database keeps the key token proofs are signed with and every profile: only its owner may
// read it. A new file is made so; one that others may read (an older build's) is closed to them,
// with the journal files SQLite keeps beside it.
bool KeepToOwner(const std::string& path, std::string& error) {
  // A database in memory has no file.
  if (path.empty() || path == ":memory:") return true;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = path + suffix;
    const int fd = *suffix ? open(name.c_str(), O_RDONLY | O_CLOEXEC) : open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (*suffix) continue;
      error = name + ": " + std::strerror(errno);
      return false;
    }
    struct stat status {};
    const bool kept = fstat(fd, &status) == 0 && ((status.st_mode & 077) == 0 || fchmod(fd, status.st_mode & 0700) == 0);
    close(fd);
    if (!kept) {
      error = name + " is open to others than its owner and cannot be closed to them (chmod 600 it)";
      return false;
    }
  }
  return true;
}
}  // namespace

bool CServices::Open(const std::string& path, std::string& error) {
  Close();
  if (!KeepToOwner(path, error)) return false;
  if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    error = mDb ? sqlite3_errmsg(mDb) : "cannot open";
    Close();
    return false;
  }
  mStatements = std::make_unique<TStatements>();
  mPath = path;
  sqlite3_busy_timeout(mDb, 5000);
  if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=NORMAL;") || !Exec(kSchema) ||
      !Exec(kSampleProducts) ||
      // A file from before orders remembered what the last stats answer carried.
      (!Exec("SELECT sent FROM orders LIMIT 0") &&
       !Exec("ALTER TABLE orders ADD COLUMN sent INTEGER NOT NULL DEFAULT 0")) ||
      // Profiles of an older file are bound to the device that registered them.
      !Exec("INSERT OR IGNORE INTO profile_devices(profile, device) SELECT id, device FROM profiles WHERE device<>''")) {
    error = sqlite3_errmsg(mDb);
    Close();
    return false;
  }
  // The key token proofs are signed with, made once and kept with the rest of the services' state.
  mProofKey = Setting("token_proof_key", "");
  if (mProofKey.empty()) {
    mProofKey = RandomHex(32);
    if (mProofKey.empty() || !SetSetting("token_proof_key", mProofKey)) {
      error = "no key for token proofs could be made";
      Close();
      return false;
    }
  }
  // The key's read must not stay open: its old snapshot would refuse the first request's writes once
  // another connection has written (the content service opens the same file next).
  ResetStatements();
  mCdn = std::make_unique<CCdnService>();
  if (!mCdn->Open(path, error)) {
    Close();
    return false;
  }
  mDynDns = std::make_unique<CDynDnsService>();
  if (!mDynDns->Open(path, error)) {
    Close();
    return false;
  }
  mShortener = std::make_unique<CShortenerService>();
  if (!mShortener->Open(path, error)) {
    Close();
    return false;
  }
  mSocial = std::make_unique<CSocialService>();
  mAnalytics = std::make_unique<CAnalyticsService>();
  mAds = std::make_unique<CAdsService>();
  mOfferWall = std::make_unique<COfferWallService>();
  if (!mSocial->Open(path, error) || !mAnalytics->Open(path, error) || !mAds->Open(path, error) ||
      !mOfferWall->Open(path, error)) {
    Close();
    return false;
  }
  return true;
}

std::string HmacSha256Hex(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), digest, &size))
    return "";
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string CServices::TokenProof(const std::string& type, const std::string& token) {
  if (mProofKey.empty() || type.empty() || token.empty()) return "";
  return HmacSha256Hex(mProofKey, type + "\n" + token);
}

bool CServices::CheckTokenProof(const std::string& type, const std::string& token, const std::string& signature) {
  const std::string expected = TokenProof(type, token);
  return !expected.empty() && SameSecret(expected, signature);
}


void CServices::Close() {
  mUniqueIds = -1;
  mCdn.reset();
  mDynDns.reset();
  mShortener.reset();
  mSocial.reset();
  mAnalytics.reset();
  mAds.reset();
  mOfferWall.reset();
  {
    std::lock_guard<std::mutex> hold(mReadersLock);
    for (TReader* r : mReaders) delete r;
    mReaders.clear();
  }
  if (mStatements)
    for (auto& s : mStatements->byText) sqlite3_finalize(s.second);
  mStatements.reset();
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
}

void CServices::ResetStatements() {
  // A statement left on a row keeps its read transaction open: the connection would go on reading
  // an old snapshot (another process's writes unseen) and hold back the commit of its own writes.
  if (mStatements)
    for (auto& s : mStatements->byText)
      if (s.second) sqlite3_reset(s.second);
}

bool CServices::Exec(const char* sql) { return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

sqlite3_stmt* CServices::Prepare(const char* sql) {
  sqlite3_stmt*& s = mStatements->byText[sql];
  if (!s && sqlite3_prepare_v2(mDb, sql, -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "quillbrawler_services: statement refused: %s\n", sqlite3_errmsg(mDb));
    s = nullptr;
    return nullptr;
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return s;
}

namespace {

// Binds texts and integers in order.
void Bind(sqlite3_stmt*, int) {}
template <class... R>
void Bind(sqlite3_stmt* s, int i, const std::string& v, const R&... rest);
template <class... R>
void Bind(sqlite3_stmt* s, int i, int64_t v, const R&... rest);
template <class... R>
void Bind(sqlite3_stmt* s, int i, const std::string& v, const R&... rest) {
  sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  Bind(s, i + 1, rest...);
}
template <class... R>
void Bind(sqlite3_stmt* s, int i, int64_t v, const R&... rest) {
  sqlite3_bind_int64(s, i, v);
  Bind(s, i + 1, rest...);
}

}  // namespace

// One statement run to its end (or its first row, read by the caller before the next Prepare).
#define QS_RUN(sql, ...)                                \
  ([&]() -> sqlite3_stmt* {                             \
    sqlite3_stmt* s_ = Prepare(sql);                    \
    if (!s_) return nullptr;                            \
    Bind(s_, 1 __VA_OPT__(, ) __VA_ARGS__);             \
    return s_;                                          \
  }())

namespace {
bool Done(sqlite3_stmt* s) { return s && sqlite3_step(s) == SQLITE_DONE; }
bool Row(sqlite3_stmt* s) { return s && sqlite3_step(s) == SQLITE_ROW; }
}  // namespace

std::string CServices::Setting(const std::string& key, const std::string& fallback) {
  sqlite3_stmt* s = QS_RUN("SELECT value FROM settings WHERE key=?", key);
  return Row(s) ? Text(s, 0) : fallback;
}

bool CServices::SetSetting(const std::string& key, const std::string& value) {
  return Done(QS_RUN("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", key, value));
}

bool CServices::Grant(const std::string& kind, const std::string& profile, int64_t amount, std::string& error) {
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return error = "the services are not open", false;
  const std::string name = kind == "gold" ? "add_gold" : kind == "cash" ? "add_cash" : kind == "reset-token" ? "reset_primarytoken" : "";
  if (name.empty()) return error = "unknown grant \"" + kind + "\" (gold, cash or reset-token)", false;
  if (name != "reset_primarytoken" && (amount < 1 || amount > 4294967295LL))
    return error = "the amount is a whole number from 1 to 4294967295", false;
  if (!Row(QS_RUN("SELECT 1 FROM profiles WHERE id=?", profile))) return error = "no profile \"" + profile + "\"", false;
  // Grants queued before the player collects them add up, never past what one order can carry.
  const bool ok = name == "reset_primarytoken"
                      ? Done(QS_RUN("INSERT OR REPLACE INTO orders(profile, name, value) VALUES(?, ?, 1)", profile, name))
                      : Done(QS_RUN("INSERT INTO orders(profile, name, value) VALUES(?, ?, ?) ON CONFLICT(profile, name) "
                                    "DO UPDATE SET value=MIN(value+excluded.value, 4294967295)",
                                    profile, name, amount));
  if (!ok) error = sqlite3_errmsg(mDb);
  ResetStatements();
  return ok;
}

int64_t CServices::Now() {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return now;
  return now + std::atoll(Setting("clock_offset", "0").c_str());
}

bool CServices::InTransaction(const std::function<bool()>& work) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (!mDb || !Exec("BEGIN")) return false;
  }
  const bool ok = work();
  std::lock_guard<std::mutex> hold(mLock);
  return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

bool CServices::RegisterProfile(const std::string& device, const std::string& profileJson,
                                const std::string& reducedJson, std::string& id, std::string& secret) {
  std::lock_guard<std::mutex> hold(mLock);
  const bool ok = mDb && RegisterLocked(device, profileJson, reducedJson, id, secret);
  ResetStatements();
  return ok;
}

bool CServices::RegisterLocked(const std::string& device, const std::string& profileJson,
                               const std::string& reducedJson, std::string& id, std::string& secret) {
  id = RandomHex(12);
  secret = RandomHex(16);
  const std::string digest = secret.empty() ? "" : SecretDigest(secret);
  if (id.empty() || digest.empty()) return false;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  TJson parsedReduced(ParseBody(reducedJson));
  if (!Done(QS_RUN("INSERT INTO profiles(id, secret, device, profile, reduced, register_ts) VALUES(?, ?, ?, ?, ?, ?)",
                   id, digest, device, profileJson, PublicReduced(parsedReduced.get()),
                   now + std::atoll(Setting("clock_offset", "0").c_str()))))
    return false;
  if (!device.empty()) {
    // A device's token stays with the profile that has it: only a caller proving that profile moves it.
    Done(QS_RUN("INSERT OR IGNORE INTO tokens(type, token, profile) VALUES('uniqueDeviceId', ?, ?)", device, id));
    Done(QS_RUN("INSERT OR IGNORE INTO profile_devices(profile, device) VALUES(?, ?)", id, device));
  }
  return true;
}

namespace {
// What makes a profile used: an upload, a merge into it, a grant or a login token.
constexpr const char* kUsedProfile =
    "(game_version<>'' OR EXISTS (SELECT 1 FROM upload_seqs u WHERE u.profile=p.id) "
    "OR EXISTS (SELECT 1 FROM profile_secrets m WHERE m.profile=p.id) "
    "OR EXISTS (SELECT 1 FROM orders o WHERE o.profile=p.id) "
    "OR EXISTS (SELECT 1 FROM tokens t WHERE t.profile=p.id AND t.type<>'uniqueDeviceId'))";
}  // namespace

void CServices::ExpireUnusedProfiles(int64_t now) {
  // Registered and never used since. The oldest go first, a bounded number at each registration.
  static const std::string kSql = std::string("SELECT id FROM profiles p WHERE game_version='' AND register_ts<? AND NOT ") +
                                  kUsedProfile + " ORDER BY register_ts LIMIT ?";
  sqlite3_stmt* s = QS_RUN(kSql.c_str(), now - kUnusedProfileSeconds, int64_t(kUnusedProfilesPerPass));
  std::vector<std::string> unused;
  while (Row(s)) unused.push_back(Text(s, 0));
  for (const std::string& id : unused) DeleteProfile(id);
}

void CServices::DeleteProfile(const std::string& id) {
  for (const char* sql : {"DELETE FROM tokens WHERE profile=?", "DELETE FROM profile_devices WHERE profile=?",
                          "DELETE FROM friends WHERE profile=?", "DELETE FROM rental_alerts WHERE push_id=?",
                          "DELETE FROM unique_ids WHERE user_id=?", "DELETE FROM profiles WHERE id=?"})
    Done(QS_RUN(sql, id));
  mRecentProfiles.erase(id);
  // Its user's unique id went with it: counted again when next needed.
  mUniqueIds = -1;
}

bool CServices::ProfileUsed(const std::string& id) {
  const auto recent = mRecentProfiles.find(id);
  if (recent != mRecentProfiles.end() && recent->second) return true;
  static const std::string kSql = std::string("SELECT ") + kUsedProfile + " FROM profiles p WHERE id=?";
  sqlite3_stmt* s = QS_RUN(kSql.c_str(), id);
  // A profile gone already (merged away) holds no room.
  return Row(s) && sqlite3_column_int(s, 0) != 0;
}

bool CServices::EvictUnusedRegistration(std::deque<TRecentRegistration>& recent) {
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (ProfileUsed(it->profile)) continue;
    DeleteProfile(it->profile);
    recent.erase(it);
    return true;
  }
  return false;
}

std::string CServices::IssueUniqueId(const std::string& user) {
  if (!user.empty()) {
    sqlite3_stmt* s = QS_RUN("SELECT id FROM unique_ids WHERE user_id=?", user);
    if (Row(s)) return Text(s, 0);
  }
  // Anyone who reaches the port may ask: the table has a ceiling, counted once and then kept.
  if (mUniqueIds < 0) {
    sqlite3_stmt* count = QS_RUN("SELECT COUNT(*) FROM unique_ids");
    mUniqueIds = Row(count) ? sqlite3_column_int64(count, 0) : 0;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
      std::atoll(Setting("clock_offset", "0").c_str());
  // Ids of devices without a user expire, and at the ceiling the oldest makes room: a flood of
  // asks never locks a new device out for good.
  if (Done(QS_RUN("DELETE FROM unique_ids WHERE user_id IS NULL AND issued<?", now - kDeviceIdSeconds)))
    mUniqueIds -= sqlite3_changes(mDb);
  if (mUniqueIds >= mMaxUniqueIds &&
      Done(QS_RUN("DELETE FROM unique_ids WHERE rowid IN (SELECT rowid FROM unique_ids WHERE user_id IS NULL "
                  "ORDER BY issued LIMIT 1)")))
    mUniqueIds -= sqlite3_changes(mDb);
  if (mUniqueIds >= mMaxUniqueIds) return "";
  const std::string id = RandomHex(16);
  if (id.empty()) return "";
  sqlite3_stmt* s = user.empty() ? QS_RUN("INSERT INTO unique_ids(id, user_id, issued) VALUES(?, NULL, ?)", id, now)
                                 : QS_RUN("INSERT INTO unique_ids(id, user_id, issued) VALUES(?, ?, ?)", id, user, now);
  if (!Done(s)) return "";
  ++mUniqueIds;
  return id;
}

namespace {
// The credential of a request's "Authorization: Bearer <text>" header ("" without one).
std::string BearerOf(const THttpRequest& request) {
  const std::string& auth = request.Header("authorization");
  const std::string kBearer = "Bearer ";
  return auth.compare(0, kBearer.size(), kBearer) == 0 ? auth.substr(kBearer.size()) : std::string();
}
}  // namespace

bool CServices::HoldsSecret(const std::string& profile, const std::string& secret) {
  if (secret.empty()) return false;
  const std::string digest = SecretDigest(secret);
  sqlite3_stmt* s = QS_RUN("SELECT secret FROM profiles WHERE id=?", profile);
  if (!Row(s)) return false;
  if (SameSecret(Text(s, 0), digest)) {
    // A recent registration's secret presented: its device uses it, so a flood never evicts it.
    const auto recent = mRecentProfiles.find(profile);
    if (recent != mRecentProfiles.end()) recent->second = true;
    return true;
  }
  // The secrets of the profiles merged into this one: their devices write it now.
  return Row(QS_RUN("SELECT 1 FROM profile_secrets WHERE profile=? AND secret=?", profile, digest));
}

THttpReply CServices::Handle(const THttpRequest& request) {
  if (request.segments.empty()) return Error(404, "no such service");
  const std::string& service = request.segments[0];
  if (service == "admin") {
    const THttpReply answer = Admin(request);
    std::lock_guard<std::mutex> hold(mLock);
    ResetStatements();
    return answer;
  }
  if (service == "cdn") return mCdn ? mCdn->Handle(request) : Error(503, "the services are not open");
  if (service == "dyndns") return mDynDns ? mDynDns->Handle(request) : Error(503, "the services are not open");
  if (service == "web") return mWeb ? mWeb->Handle(request) : Error(404, "no such file");
  if (service == "shortener") return mShortener ? mShortener->Handle(request) : Error(503, "the services are not open");
  if (service == "social") return mSocial ? mSocial->Handle(request) : Error(503, "the services are not open");
  if (service == "analytics") return mAnalytics ? mAnalytics->Handle(request) : Error(503, "the services are not open");
  if (service == "ads") return mAds ? mAds->Handle(request) : Error(503, "the services are not open");
  if (service == "offerwall") return mOfferWall ? mOfferWall->Handle(request) : Error(503, "the services are not open");
  THttpReply reply;
  const auto& seg = request.segments;
  if (service == "online" && request.method == "POST" && seg.size() == 4 && seg[1] == "profiles")
    return StoreUpload(request);
  if (service == "online" && request.method == "GET" && seg.size() == 3 && mPath != ":memory:" &&
      (seg[1] == "profiles" || seg[1] == "reducedprofiles") && IsHexId(seg[2])) {
    bool full = false;
    const std::string bearer = seg[1] == "profiles" ? BearerOf(request) : std::string();
    if (!bearer.empty()) {
      std::lock_guard<std::mutex> hold(mLock);
      if (!mDb) return Error(503, "the services are not open");
      full = HoldsSecret(seg[2], bearer);
      ResetStatements();
    }
    if (ReadProfile(full ? "profile" : "reduced", full ? "profile" : "profilereduced", seg[2], reply)) return reply;
  }
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (!mDb) return Error(503, "the services are not open");
    if (service == "online") reply = Online(request);
    else if (service == "telemetry") reply = Telemetry(request);
    else if (service == "store") reply = Store(request);
    else reply = Error(404, "no such service");
    ResetStatements();
  }
  return reply;
}

// ---------------------------------------------------------------------------------------------
// /online/

THttpReply CServices::StoreUpload(const THttpRequest& request) {
  const auto& seg = request.segments;
  // Uploads are the busiest writes: their bodies are read and written out again before the lock,
  // so that only the database's own work waits for it.
  TJson body(ParseBody(request.body));
  if (!request.body.empty() && !body.get()) return Error(400, "the body is not JSON");
  if (!cJSON_IsObject(body.get())) return Error(400, "the body must be an object");
  const cJSON* profile = cJSON_GetObjectItem(body.get(), "profile");
  if (!cJSON_IsObject(profile)) return Error(400, "the body has no profile");
  const std::string profileText = Print(profile);
  const std::string reducedText = PublicReduced(cJSON_GetObjectItem(body.get(), "profilereduced"));
  const char* version = String(body.get(), "game_version");
  // The secret /register gave: in the body, or (older callers) in the device's place. A device id is
  // no credential: the full profile anyone may read names it.
  const char* secret = String(body.get(), "secret");
  const std::string credential = secret ? secret : seg[3];
  // Each upload is numbered above the last one its sender made: a copy of an earlier body, sent
  // again by whoever caught it, is refused. One number is kept per profile and secret.
  const int64_t seq = UploadSeq(cJSON_GetObjectItem(body.get(), "seq"));
  if (seq <= 0) return Error(400, "the upload has no \"seq\" (a whole number above the sender's last)");
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Error(503, "the services are not open");
  THttpReply reply;
  const std::string digest = SecretDigest(credential);
  sqlite3_stmt* last = nullptr;
  if (!Row(QS_RUN("SELECT 1 FROM profiles WHERE id=?", seg[2]))) {
    reply = Error(404, "no such profile", "not_found");
  } else if (!HoldsSecret(seg[2], credential)) {
    reply = Error(403, "wrong secret", "wrong_mac");
  } else if (Row(last = QS_RUN("SELECT seq FROM upload_seqs WHERE profile=? AND secret=?", seg[2], digest)) &&
             sqlite3_column_int64(last, 0) >= seq) {
    // The answer names the last number taken, so that a sender whose clock went back goes above it.
    TJson j(cJSON_CreateObject());
    cJSON_AddStringToObject(j.get(), "SERVER_ERROR", "the upload is not newer than one already taken (a copy of an earlier upload)");
    cJSON_AddTrueToObject(j.get(), "stale_upload");
    cJSON_AddStringToObject(j.get(), "last_seq", std::to_string(sqlite3_column_int64(last, 0)).c_str());
    reply = THttpReply{409, Print(j.get()), 0, false, {}};
  } else if (!Done(QS_RUN("UPDATE profiles SET profile=?, reduced=?, game_version=? WHERE id=?", profileText,
                          reducedText, std::string(version ? version : ""), seg[2])) ||
             !Done(QS_RUN("INSERT OR REPLACE INTO upload_seqs(profile, secret, seq) VALUES(?, ?, ?)", seg[2], digest, seq))) {
    reply = Error(500, "the profile could not be stored");
  } else {
    TJson j(cJSON_CreateObject());
    cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
    reply = Reply(j);
  }
  ResetStatements();
  return reply;
}

THttpReply CServices::Online(const THttpRequest& request) {
  const auto& seg = request.segments;
  const bool get = request.method == "GET", post = request.method == "POST";
  if (!get && !post) return Error(405, "only GET and POST are served");
  const std::string route = seg.size() > 1 ? seg[1] : "";
  TJson body(post ? ParseBody(request.body) : nullptr);
  if (post && !request.body.empty() && !body.get()) return Error(400, "the body is not JSON");
  const auto now = [this] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           std::atoll(Setting("clock_offset", "0").c_str());
  };
  const auto profileExists = [this](const std::string& id) {
    return Row(QS_RUN("SELECT 1 FROM profiles WHERE id=?", id));
  };
  // The body's "proof": the issuing service's signature of that very token, from a device bound to
  // the profile the caller speaks for.
  const auto proven = [&](const std::string& profile, const std::string& type, const std::string& token) {
    const cJSON* proof = cJSON_GetObjectItem(body.get(), "proof");
    const char* signature = String(proof, "signature");
    const char* device = String(proof, "device");
    const char* provenType = TokenType(String(proof, "type"));
    const char* provenToken = String(proof, "token");
    return signature && device && provenType && provenToken && type == provenType && token == provenToken &&
           CheckTokenProof(type, token, signature) &&
           Row(QS_RUN("SELECT 1 FROM profile_devices WHERE profile=? AND device=?", profile, std::string(device)));
  };

  // A write to a profile comes with the secret /register gave for it ("secret" in the body).
  const auto ownerWrites = [&](const std::string& profile) {
    const char* secret = String(body.get(), "secret");
    return secret && HoldsSecret(profile, secret);
  };
  // A read of what only the player may see (his registration, unique id, friends and stats) comes
  // with his secret as "Authorization: Bearer <secret>".
  const auto ownerReads = [&](const std::string& profile) { return HoldsSecret(profile, BearerOf(request)); };

  if (route == "time" && get && seg.size() == 2) {
    TJson j(cJSON_CreateObject());
    cJSON_AddNumberToObject(j.get(), "serverTime", double(now()));
    return Reply(j);
  }

  if (route == "register") {
    if (post && seg.size() == 2) {
      if (!cJSON_IsObject(body.get())) return Error(400, "the body must be an object");
      const cJSON* info = cJSON_GetObjectItem(body.get(), "info");
      const char* device = String(info, "uniqueDeviceId");
      std::deque<TRecentRegistration>* recentAddress = nullptr;
      int64_t recentAt = 0;
      // The device a profile is registered from is the one that may store it: without one there
      // is nobody to bind it to.
      if (!IsDeviceId(device)) return Error(403, "the device has no usable id", "wrong_mac");
      if (!request.peer.empty()) {
        const int64_t at = now();
        for (auto it = mRegistrations.begin(); it != mRegistrations.end();) {
          while (!it->second.empty() && it->second.front().at <= at - 3600) {
            mRecentProfiles.erase(it->second.front().profile);
            it->second.pop_front();
          }
          it = it->second.empty() ? mRegistrations.erase(it) : std::next(it);
        }
        // Past its share of the hour an address's oldest profile never used makes room: the game
        // and a flooder may share an address (loopback), and a flood must not lock a new device
        // out, while what it leaves held stays one share. Only an address whose every recent
        // profile was used is refused.
        std::deque<TRecentRegistration>& recent = mRegistrations[request.peer];
        if (int(recent.size()) >= mRegisterLimit && !EvictUnusedRegistration(recent))
          return Error(429, "too many profiles registered from this address");
        recentAddress = &recent;
        recentAt = at;
      }
      // The device's token moves to the new profile only for a caller holding the secret of the
      // profile that has it (the device itself, starting afresh): the device id alone is no proof,
      // as other services hear it. Without the secret the profile is registered all the same (a
      // device whose save was lost, or an older build's file without its secret, must still go
      // online) and the token stays where it is, which the answer says.
      ExpireUnusedProfiles(now());
      sqlite3_stmt* held = QS_RUN("SELECT profile FROM tokens WHERE type='uniqueDeviceId' AND token=?", std::string(device));
      const std::string holder = Row(held) ? Text(held, 0) : "";
      const bool takes = holder.empty() || HoldsSecret(holder, BearerOf(request));
      std::string id, secret;
      if (!RegisterLocked(device ? device : "", Print(cJSON_GetObjectItem(body.get(), "profile")),
                          Print(cJSON_GetObjectItem(body.get(), "reducedprofile")), id, secret) ||
          (takes && !Done(QS_RUN("INSERT OR REPLACE INTO tokens(type, token, profile) VALUES('uniqueDeviceId', ?, ?)",
                                 std::string(device), id))))
        return Error(500, "the profile could not be stored");
      if (recentAddress) {
        recentAddress->push_back({recentAt, id});
        mRecentProfiles[id] = false;
      }
      TJson j(cJSON_CreateObject());
      if (!takes) cJSON_AddStringToObject(j.get(), "device", "kept by the profile it is bound to (its secret moves it)");
      cJSON_AddStringToObject(j.get(), "_id", id.c_str());
      cJSON_AddStringToObject(j.get(), "secret", secret.c_str());
      return Reply(j);
    }
    if (post && seg.size() == 4 && seg[2] == seg[3]) {
      // A device of an online user asks for its unique id: the one the user was given, or a new
      // one that is the user's from now on. Profile secrets are never their own id. Only users the
      // services registered have one, so that nobody can fill the table with names of their own.
      if (!profileExists(seg[2])) return Error(404, "no such profile", "not_found");
      if (!ownerReads(seg[2])) return Error(403, "wrong secret", "wrong_mac");
      const std::string id = IssueUniqueId(seg[2]);
      if (id.empty()) return Error(503, "no unique id could be issued");
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", id.c_str());
      return Reply(j);
    }
    if (post && seg.size() == 4) {
      if (!profileExists(seg[2])) return Error(404, "no such profile", "not_found");
      // Its own secret, or one of a profile merged into it.
      if (!HoldsSecret(seg[2], seg[3])) return Error(403, "wrong secret", "wrong_mac");
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      return Reply(j);
    }
    if (get && seg.size() == 2) {
      // A new unique id for a device that has none, kept so that the services know it later.
      const std::string id = IssueUniqueId("");
      if (id.empty()) return Error(503, "no unique id could be issued");
      sqlite3_stmt* s = QS_RUN("SELECT COUNT(*) FROM profiles");
      TJson j(cJSON_CreateObject());
      cJSON_AddNumberToObject(j.get(), "profiles", Row(s) ? double(sqlite3_column_int64(s, 0)) : 0.0);
      cJSON_AddStringToObject(j.get(), "_id", id.c_str());
      return Reply(j);
    }
    if (get && seg.size() == 3) {
      if (!profileExists(seg[2])) return Error(404, "no such profile", "not_found");
      if (!ownerReads(seg[2])) return Error(403, "wrong secret", "wrong_mac");
      sqlite3_stmt* s = QS_RUN("SELECT register_ts FROM profiles WHERE id=?", seg[2]);
      if (!Row(s)) return Error(404, "no such profile", "not_found");
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      cJSON_AddNumberToObject(j.get(), "register_timestamp", double(sqlite3_column_int64(s, 0)));
      return Reply(j);
    }
    return Error(404, "no such route");
  }

  if (route == "profiles") {
    if (get && seg.size() == 3) {
      // The full profile names the devices and tokens of its owner: only the owner's secret reads
      // it, anyone else gets the reduced form other players see.
      const bool full = HoldsSecret(seg[2], BearerOf(request));
      sqlite3_stmt* s = QS_RUN(full ? "SELECT profile FROM profiles WHERE id=?" : "SELECT reduced FROM profiles WHERE id=?",
                               seg[2]);
      if (!Row(s)) return Error(404, "no such profile", "not_found");
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      cJSON_AddItemToObject(j.get(), full ? "profile" : "profilereduced", Stored(Text(s, 0)));
      return Reply(j);
    }
    return Error(404, "no such route");
  }

  if (route == "reducedprofiles") {
    if (get && seg.size() == 3) {
      sqlite3_stmt* s = QS_RUN("SELECT reduced FROM profiles WHERE id=?", seg[2]);
      if (!Row(s)) return Error(404, "no such profile", "not_found");
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      cJSON_AddItemToObject(j.get(), "profilereduced", Stored(Text(s, 0)));
      return Reply(j);
    }
    if (post && seg.size() == 2) {
      const cJSON* ids = cJSON_GetObjectItem(body.get(), "ids");
      if (!cJSON_IsArray(ids)) return Error(400, "the body has no ids");
      if (cJSON_GetArraySize(ids) > kMaxIdsPerRequest) return Error(400, "too many ids");
      TJson j(cJSON_CreateObject());
      cJSON* list = cJSON_AddArrayToObject(j.get(), "profiles");
      const cJSON* id = nullptr;
      cJSON_ArrayForEach(id, ids) {
        if (!cJSON_IsString(id)) return Error(400, "ids are texts");
        sqlite3_stmt* s = QS_RUN("SELECT reduced FROM profiles WHERE id=?", std::string(id->valuestring));
        // Unknown ids are left out: a reader takes the list up to its first unreadable entry.
        if (!Row(s)) continue;
        cJSON* e = cJSON_CreateObject();
        cJSON_AddStringToObject(e, "_id", id->valuestring);
        cJSON_AddItemToObject(e, "profilereduced", Stored(Text(s, 0)));
        cJSON_AddItemToArray(list, e);
      }
      return Reply(j);
    }
    return Error(404, "no such route");
  }

  if (route == "token" && post && seg.size() == 4 && (seg[3] == "primary" || seg[3] == "secondary")) {
    const std::string& id = seg[2];
    const cJSON* set = cJSON_GetObjectItem(body.get(), "set");
    if (!cJSON_IsObject(set) || cJSON_GetArraySize(set) != 1 || !cJSON_IsString(set->child) ||
        !set->child->valuestring[0] || !IsTokenType(set->child->string))
      return Error(400, "\"set\" must hold one token of a known type");
    if (!profileExists(id)) return Error(404, "no such profile", "not_found");
    if (!ownerWrites(id)) return Error(403, "wrong secret", "wrong_mac");
    const std::string type = TokenType(set->child->string), token = set->child->valuestring;
    // Only a token the player proves is attached, and only such a caller hears whose it is.
    if (!proven(id, type, token)) return Error(403, "the token comes without its issuer's proof", "wrong_proof");
    sqlite3_stmt* s = QS_RUN("SELECT profile FROM tokens WHERE type=? AND token=?", type, token);
    const std::string owner = Row(s) ? Text(s, 0) : "";
    TJson j(cJSON_CreateObject());
    cJSON_AddItemToObject(j.get(), "set", cJSON_Duplicate(set, 1));
    if (!owner.empty() && owner != id) {
      // The token is someone else's: the answer carries that profile, for the player to choose.
      sqlite3_stmt* r = QS_RUN("SELECT reduced FROM profiles WHERE id=?", owner);
      cJSON_AddStringToObject(j.get(), "_id", owner.c_str());
      cJSON_AddItemToObject(j.get(), "profilereduced", Stored(Row(r) ? Text(r, 0) : ""));
      cJSON_AddTrueToObject(j.get(), "conflict");
      return Reply(j);
    }
    if (seg[3] == "primary") {
      Done(QS_RUN("DELETE FROM tokens WHERE profile=? AND type=?", id, type));
      const cJSON* unset = cJSON_GetObjectItem(body.get(), "unset");
      if (!cJSON_IsObject(unset)) unset = nullptr;
      const cJSON* u = nullptr;
      cJSON_ArrayForEach(u, unset) {
        if (IsTokenType(u->string))
          Done(QS_RUN("DELETE FROM tokens WHERE profile=? AND type=?", id, std::string(TokenType(u->string))));
      }
    }
    if (!Done(QS_RUN("INSERT OR REPLACE INTO tokens(type, token, profile) VALUES(?, ?, ?)", type, token, id)))
      return Error(500, "the token could not be stored");
    cJSON_AddStringToObject(j.get(), "_id", id.c_str());
    return Reply(j);
  }

  if (route == "friends") {
    if (get && seg.size() == 3) {
      if (!profileExists(seg[2])) return Error(404, "no such profile", "not_found");
      if (!ownerReads(seg[2])) return Error(403, "wrong secret", "wrong_mac");
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      // The friends the player added by their network ids, answered as the user ids of the profiles
      // that hold those ids: a friend without a profile of the game is not in the answer, and only a
      // friends' network id leads to a profile (never a device id, which binds uploads).
      sqlite3_stmt* s = QS_RUN("SELECT f.type, t.profile FROM friends f JOIN tokens t ON t.type=f.type AND t.token=f.token "
                               "WHERE f.profile=? AND t.profile<>f.profile AND f.type IN ('game_center', 'facebook', 'weibo') "
                               "ORDER BY f.type, f.seq",
                               seg[2]);
      while (Row(s)) {
        const std::string type = Text(s, 0);
        cJSON* list = cJSON_GetObjectItem(j.get(), type.c_str());
        if (!list) list = cJSON_AddArrayToObject(j.get(), type.c_str());
        cJSON_AddItemToArray(list, cJSON_CreateString(Text(s, 1).c_str()));
      }
      return Reply(j);
    }
    if (post && seg.size() == 4) {
      const cJSON* tokens = cJSON_GetObjectItem(body.get(), "tokens");
      if (!cJSON_IsArray(tokens)) return Error(400, "the body has no tokens");
      if (cJSON_GetArraySize(tokens) > kMaxTokensPerRequest) return Error(400, "too many tokens");
      if (!IsTokenType(seg[3].c_str())) return Error(400, "unknown token type");
      const std::string type = TokenType(seg[3].c_str());
      if (!profileExists(seg[2])) return Error(404, "no such profile", "not_found");
      if (!ownerWrites(seg[2])) return Error(403, "wrong secret", "wrong_mac");
      Done(QS_RUN("DELETE FROM friends WHERE profile=? AND type=?", seg[2], type));
      int64_t n = 0;
      const cJSON* t = nullptr;
      cJSON_ArrayForEach(t, tokens) {
        if (cJSON_IsString(t))
          Done(QS_RUN("INSERT OR IGNORE INTO friends(profile, type, token, seq) VALUES(?, ?, ?, ?)", seg[2], type,
                      std::string(t->valuestring), n++));
      }
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      return Reply(j);
    }
    return Error(404, "no such route");
  }

  if (route == "merge" && post && seg.size() == 5) {
    // "1" keeps the first profile, "2" the second; the other one's tokens join it and it goes.
    if (seg[4] != "1" && seg[4] != "2") return Error(400, "unknown merge choice");
    if (seg[2] == seg[3]) return Error(400, "a profile is not merged with itself");
    if (!profileExists(seg[2]) || !profileExists(seg[3])) return Error(404, "no such profile", "not_found");
    if (!ownerWrites(seg[2])) return Error(403, "wrong secret", "wrong_mac");
    // Two profiles are merged only by a device of the first that proves a login token of the second.
    {
      const cJSON* proof = cJSON_GetObjectItem(body.get(), "proof");
      const char* type = TokenType(String(proof, "type"));
      const char* token = String(proof, "token");
      sqlite3_stmt* o = type && token ? QS_RUN("SELECT profile FROM tokens WHERE type=? AND token=?", std::string(type),
                                               std::string(token))
                                      : nullptr;
      if (!o || !Row(o) || Text(o, 0) != seg[3] || !proven(seg[2], type, token))
        return Error(403, "the merge comes without a proven token of the other profile", "wrong_proof");
    }
    const std::string& keep = seg[4] == "1" ? seg[2] : seg[3];
    const std::string& gone = seg[4] == "1" ? seg[3] : seg[2];
    // The body is the caller's own profile whichever side is kept: it becomes the kept profile's
    // content only when the caller keeps its own. A merge into the other profile keeps what that
    // profile holds (the player's character on the device that made it) and moves only the tokens
    // and devices.
    if (keep == seg[2]) {
      const cJSON* profile = cJSON_GetObjectItem(body.get(), "profile");
      const cJSON* reduced = cJSON_GetObjectItem(body.get(), "profilereduced");
      if (cJSON_IsObject(profile))
        Done(QS_RUN("UPDATE profiles SET profile=? WHERE id=?", Print(profile), keep));
      if (cJSON_IsObject(reduced))
        Done(QS_RUN("UPDATE profiles SET reduced=? WHERE id=?", PublicReduced(reduced), keep));
    }
    Done(QS_RUN("UPDATE OR REPLACE tokens SET profile=? WHERE profile=?", keep, gone));
    Done(QS_RUN("UPDATE OR IGNORE profile_devices SET profile=? WHERE profile=?", keep, gone));
    Done(QS_RUN("DELETE FROM profile_devices WHERE profile=?", gone));
    // The devices of the profile that goes write the kept one with the secrets they hold.
    Done(QS_RUN("INSERT OR IGNORE INTO profile_secrets(profile, secret) SELECT ?, secret FROM profiles WHERE id=?", keep,
                gone));
    Done(QS_RUN("UPDATE OR IGNORE profile_secrets SET profile=? WHERE profile=?", keep, gone));
    Done(QS_RUN("DELETE FROM profile_secrets WHERE profile=?", gone));
    Done(QS_RUN("UPDATE OR IGNORE upload_seqs SET profile=? WHERE profile=?", keep, gone));
    Done(QS_RUN("DELETE FROM upload_seqs WHERE profile=?", gone));
    Done(QS_RUN("DELETE FROM friends WHERE profile=?", gone));
    Done(QS_RUN("DELETE FROM orders WHERE profile=?", gone));
    Done(QS_RUN("DELETE FROM profiles WHERE id=?", gone));
    TJson j(cJSON_CreateObject());
    cJSON_AddStringToObject(j.get(), "_id", keep.c_str());
    return Reply(j);
  }

  if (route == "stats" && seg.size() == 3) {
    sqlite3_stmt* s = QS_RUN("SELECT register_ts, stats FROM profiles WHERE id=?", seg[2]);
    if (!Row(s)) return Error(404, "no such profile", "not_found");
    if (post) {
      if (!ownerWrites(seg[2])) return Error(403, "wrong secret", "wrong_mac");
      // The player applied what the last stats answer carried; a grant made since then is kept for the
      // next answer rather than cleared unseen.
      Done(QS_RUN("UPDATE orders SET value=value-sent, sent=0 WHERE profile=?", seg[2]));
      Done(QS_RUN("DELETE FROM orders WHERE profile=? AND value<=0", seg[2]));
      TJson j(cJSON_CreateObject());
      cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
      return Reply(j);
    }
    const int64_t registered = sqlite3_column_int64(s, 0);
    const std::string statsText = Text(s, 1);
    // The stats (registration time, address, region, segments) and the orders are the owner's: the
    // answer also marks what the owner's acknowledgement takes off, so a read by anyone else would
    // have it take off grants the owner never saw.
    if (!ownerReads(seg[2])) return Error(403, "wrong secret", "wrong_mac");
    TJson j(Stored(statsText));
    cJSON_DeleteItemFromObjectCaseSensitive(j.get(), "_id");
    cJSON_AddStringToObject(j.get(), "_id", seg[2].c_str());
    cJSON_DeleteItemFromObjectCaseSensitive(j.get(), "register_timestamp");
    cJSON_AddNumberToObject(j.get(), "register_timestamp", double(registered));
    cJSON_DeleteItemFromObjectCaseSensitive(j.get(), "orders");
    cJSON* orders = cJSON_AddObjectToObject(j.get(), "orders");
    std::vector<std::pair<std::string, int64_t>> carried;
    sqlite3_stmt* o = QS_RUN("SELECT name, value FROM orders WHERE profile=? ORDER BY name", seg[2]);
    while (o && Row(o)) carried.emplace_back(Text(o, 0), sqlite3_column_int64(o, 1));
    // What this answer carries is what the player's acknowledgement will take off, exactly: an
    // operator's grant landing meanwhile (another process) stays for the next answer.
    for (const auto& order : carried) {
      cJSON_AddNumberToObject(orders, order.first.c_str(), double(order.second));
      Done(QS_RUN("UPDATE orders SET sent=? WHERE profile=? AND name=?", order.second, seg[2], order.first));
    }
    return Reply(j);
  }

  if (route == "status" && get && seg.size() == 2) {
    // The game names its version and language: a request without them (a URL cut short) is refused
    // rather than answered for nobody in particular.
    if (!HasQueryParameter(request.query, "v") || !HasQueryParameter(request.query, "lang"))
      return Error(400, "the status message needs \"v\" and \"lang\"");
    // The status document as /admin/online/status left it: logging in allowed, no message, until then.
    // A message given in several languages is answered in the player's, else in English, else empty.
    TJson j(Stored(Setting("status", "{\"can_login\":true,\"mesg\":\"\"}")));
    if (cJSON* texts = cJSON_GetObjectItem(j.get(), "mesg"); cJSON_IsObject(texts)) {
      std::string lang;
      QueryParameter(request.query, "lang", lang);
      const cJSON* text = cJSON_GetObjectItemCaseSensitive(texts, lang.c_str());
      if (!cJSON_IsString(text)) text = cJSON_GetObjectItemCaseSensitive(texts, "en");
      const std::string chosen = cJSON_IsString(text) ? text->valuestring : "";
      cJSON_ReplaceItemInObject(j.get(), "mesg", cJSON_CreateString(chosen.c_str()));
    }
    return Reply(j);
  }
  if (route == "announcement" && get && seg.size() == 2) {
    TJson j(Stored(Setting("announcement", "{\"located_notifications\":{}}")));
    return Reply(j);
  }
  if (route == "extraContent" && get && seg.size() == 2) {
    TJson j(Stored(Setting("extra_content", "{\"ExtraContent\":[]}")));
    return Reply(j);
  }
  if (route == "event" && get && seg.size() == 2) {
    // The event running now, the one that started first when several do.
    const int64_t at = now();
    TJson j(cJSON_CreateObject());
    cJSON* list = cJSON_AddArrayToObject(j.get(), "Events");
    sqlite3_stmt* s =
        QS_RUN("SELECT id, start, end, data FROM events WHERE start<=? AND end>? ORDER BY start, id LIMIT 1", at, at);
    if (Row(s)) {
      cJSON* e = Stored(Text(s, 3));
      cJSON_DeleteItemFromObjectCaseSensitive(e, "eventId");
      cJSON_DeleteItemFromObjectCaseSensitive(e, "startTime");
      cJSON_DeleteItemFromObjectCaseSensitive(e, "endTime");
      cJSON_AddStringToObject(e, "eventId", Text(s, 0).c_str());
      cJSON_AddNumberToObject(e, "startTime", double(sqlite3_column_int64(s, 1)));
      cJSON_AddNumberToObject(e, "endTime", double(sqlite3_column_int64(s, 2)));
      cJSON_AddItemToArray(list, e);
    }
    return Reply(j);
  }

  if (route == "alerts" && seg.size() == 2) {
    if (get) {
      TJson j(cJSON_CreateObject());
      cJSON_AddItemToObject(j.get(), "alerts",
                            Stored(Setting("alerts", "{\"enabled\":true,\"hours_before_expiry\":[24,1]}")));
      return Reply(j);
    }
    const char* push = String(body.get(), "JPushID");
    const char* item = String(body.get(), "ItemID");
    const cJSON* expire = cJSON_GetObjectItem(body.get(), "expireDate");
    const char* language = String(body.get(), "language");
    const char* name = String(body.get(), "ItemName");
    if (!push || !item || !IsWhole(expire, 0, 4294967295.0))
      return Error(400, "an alert needs JPushID, ItemID and expireDate");
    // The alert is the player's (JPushID is his online user id): only his secret sets it, a player
    // keeps a bounded number, and an alert goes a day after its rental ended.
    if (!profileExists(push)) return Error(404, "no such profile", "not_found");
    if (!ownerReads(push)) return Error(403, "wrong secret", "wrong_mac");
    Done(QS_RUN("DELETE FROM rental_alerts WHERE expire<?", now() - kAlertKeptSeconds));
    sqlite3_stmt* held = QS_RUN("SELECT COUNT(*) FROM rental_alerts WHERE push_id=? AND item<>?", std::string(push),
                                std::string(item));
    if (Row(held) && sqlite3_column_int64(held, 0) >= kMaxAlertsPerPlayer)
      return Error(429, "too many rental alerts for this player");
    if (!Done(QS_RUN("INSERT OR REPLACE INTO rental_alerts VALUES(?, ?, ?, ?, ?)", std::string(push),
                     std::string(item), int64_t(expire->valuedouble), std::string(language ? language : ""),
                     std::string(name ? name : ""))))
      return Error(500, "the alert could not be stored");
    TJson j(cJSON_CreateObject());
    cJSON_AddTrueToObject(j.get(), "stored");
    return Reply(j);
  }
  return Error(404, "no such route");
}

// ---------------------------------------------------------------------------------------------
// /telemetry/

THttpReply CServices::Telemetry(const THttpRequest& request) {
  if (request.method != "POST" || request.segments.size() > 2) return Error(404, "uploads are POST /telemetry/");
  TJson body(ParseBody(request.body));
  if (!cJSON_IsArray(body.get())) return Error(400, "an upload is an array of events");
  if (cJSON_GetArraySize(body.get()) > kMaxEventsPerUpload) return Error(400, "too many events in one upload");
  // A scripted answer, oldest first; without one the events are stored and answered "ok".
  std::string category = "ok";
  int delay = 0;
  bool drop = false;
  sqlite3_stmt* s = QS_RUN("SELECT seq, category, delay_ms, drop_answer FROM telemetry_script ORDER BY seq LIMIT 1");
  if (Row(s)) {
    const int64_t seq = sqlite3_column_int64(s, 0);
    category = Text(s, 1);
    delay = int(sqlite3_column_int(s, 2));
    drop = sqlite3_column_int(s, 3) != 0;
    Done(QS_RUN("DELETE FROM telemetry_script WHERE seq=?", seq));
  }
  TJson j(cJSON_CreateObject());
  cJSON* accepted = cJSON_CreateArray();
  cJSON* invalid = cJSON_CreateArray();
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
      std::atoll(Setting("clock_offset", "0").c_str());
  // Anyone who reaches the port may upload: events are kept 30 days by the services' clock, and at
  // most mMaxTelemetryEvents of them, the oldest making room.
  Done(QS_RUN("DELETE FROM telemetry WHERE received<?", now - kTelemetryKeptSeconds));
  bool stored = false;
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, body.get()) {
    const cJSON* tid = cJSON_GetObjectItem(e, "tid");
    if (!IsWhole(tid, 0, 4294967295.0)) continue;  // nothing to answer it by
    const char* uid = String(e, "uid");
    if (!uid || !uid[0]) {
      cJSON_AddItemToArray(invalid, cJSON_CreateNumber(tid->valuedouble));
      continue;
    }
    if (category == "ok")
      stored |= Done(QS_RUN("INSERT INTO telemetry(uid, tid, event, received) VALUES(?, ?, ?, ?)", std::string(uid),
                            int64_t(tid->valuedouble), Print(e), now));
    cJSON_AddItemToArray(accepted, cJSON_CreateNumber(tid->valuedouble));
  }
  if (stored)
    Done(QS_RUN("DELETE FROM telemetry WHERE seq<=(SELECT MAX(seq) FROM telemetry)-?", mMaxTelemetryEvents));
  cJSON_AddItemToObject(j.get(), category.c_str(), accepted);
  if (cJSON_GetArraySize(invalid) > 0) cJSON_AddItemToObject(j.get(), "invalid", invalid);
  else cJSON_Delete(invalid);
  THttpReply reply = Reply(j);
  reply.delayMs = delay;
  reply.drop = drop;
  return reply;
}

// ---------------------------------------------------------------------------------------------
// /store/

THttpReply CServices::Store(const THttpRequest& request) {
  const auto& seg = request.segments;
  if (request.method != "POST") return Error(405, "the store takes POST");
  const std::string route = seg.size() > 1 ? seg[1] : "";
  TJson body(ParseBody(request.body));
  if (!request.body.empty() && !body.get()) return Error(400, "the body is not JSON");

  if (route == "products" && seg.size() == 2) {
    const cJSON* ids = cJSON_GetObjectItem(body.get(), "ids");
    if (!cJSON_IsArray(ids)) return Error(400, "the body has no ids");
    if (cJSON_GetArraySize(ids) > kMaxIdsPerRequest) return Error(400, "too many ids");
    TJson j(cJSON_CreateObject());
    cJSON* list = cJSON_AddArrayToObject(j.get(), "products");
    const cJSON* id = nullptr;
    cJSON_ArrayForEach(id, ids) {
      if (!cJSON_IsString(id)) return Error(400, "ids are texts");
      sqlite3_stmt* s = QS_RUN("SELECT title, description, price, currency, locale, valid FROM store_products WHERE id=?",
                               std::string(id->valuestring));
      cJSON* p = cJSON_CreateObject();
      cJSON_AddStringToObject(p, "id", id->valuestring);
      if (Row(s)) {
        const char* keys[] = {"title", "description", "price", "currency", "locale"};
        for (int k = 0; k < 5; ++k) cJSON_AddStringToObject(p, keys[k], Text(s, k).c_str());
        cJSON_AddBoolToObject(p, "valid", sqlite3_column_int(s, 5) != 0);
      } else {
        cJSON_AddFalseToObject(p, "valid");
      }
      cJSON_AddItemToArray(list, p);
    }
    return Reply(j);
  }

  // What a receipt vouches for: the store's signature over device, product, transaction and time.
  const auto vouch = [&](cJSON* into, const std::string& device, const std::string& product,
                         const std::string& transaction, int64_t seconds) {
    cJSON_AddStringToObject(into, "transaction", transaction.c_str());
    if (!mStoreSigner || !mStoreSigner->IsReady()) return;
    const std::string receipt = CStoreSigner::ReceiptText(device, product, transaction, seconds);
    cJSON_AddStringToObject(into, "receipt", receipt.c_str());
    cJSON_AddStringToObject(into, "signature", mStoreSigner->Sign(receipt).c_str());
  };
  // The receipt's separator is no part of a device or a product.
  for (size_t i = 2; i < seg.size(); ++i)
    if (seg[i].find(';') != std::string::npos) return Error(400, "a device or product holds a \";\"");

  if (route == "buy" && seg.size() == 4) {
    const std::string& device = seg[2];
    const std::string& product = seg[3];
    if (Row(QS_RUN("SELECT 1 FROM store_purchases WHERE device=? AND state=10", device)))
      return Error(409, "a purchase of this device is still pending");
    TJson j(cJSON_CreateObject());
    cJSON_AddStringToObject(j.get(), "product", product.c_str());
    sqlite3_stmt* known = QS_RUN("SELECT valid FROM store_products WHERE id=?", product);
    if (!Row(known) || sqlite3_column_int(known, 0) == 0) {
      cJSON_AddNumberToObject(j.get(), "result", 5);
      cJSON_AddNumberToObject(j.get(), "code", 404);
      return Reply(j);
    }
    int result = 1, code = 0;
    sqlite3_stmt* s = QS_RUN(
        "SELECT seq, result, code FROM store_script WHERE device=? OR device='*' ORDER BY seq LIMIT 1", device);
    if (Row(s)) {
      const int64_t seq = sqlite3_column_int64(s, 0);
      result = sqlite3_column_int(s, 1);
      code = sqlite3_column_int(s, 2);
      Done(QS_RUN("DELETE FROM store_script WHERE seq=?", seq));
    }
    if (result == 1 || result == 10) {
      const std::string transaction = RandomHex(8);
      const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      if (!Done(QS_RUN("INSERT INTO store_purchases(device, product, state, transaction_id, ts) VALUES(?, ?, ?, ?, ?)",
                       device, product, int64_t(result), transaction, now)))
        return Error(500, "the purchase could not be stored");
      if (result == 1) vouch(j.get(), device, product, transaction, now);
      else cJSON_AddStringToObject(j.get(), "transaction", transaction.c_str());
    }
    cJSON_AddNumberToObject(j.get(), "result", result);
    if (result == 5) cJSON_AddNumberToObject(j.get(), "code", code);
    return Reply(j);
  }

  if (route == "restore" && seg.size() == 3) {
    TJson j(cJSON_CreateObject());
    cJSON* list = cJSON_AddArrayToObject(j.get(), "restored");
    sqlite3_stmt* s =
        QS_RUN("SELECT product, transaction_id, ts FROM store_purchases WHERE device=? AND state=1 ORDER BY seq", seg[2]);
    while (Row(s)) {
      cJSON* entry = cJSON_CreateObject();
      const std::string product = Text(s, 0);
      cJSON_AddStringToObject(entry, "product", product.c_str());
      vouch(entry, seg[2], product, Text(s, 1), sqlite3_column_int64(s, 2));
      cJSON_AddItemToArray(list, entry);
    }
    return Reply(j);
  }
  return Error(404, "no such route");
}

// ---------------------------------------------------------------------------------------------
// /admin/

THttpReply CServices::Admin(const THttpRequest& request) {
  const std::string& auth = request.Header("authorization");
  const std::string kBearer = "Bearer ";
  if (mAdminToken.empty() || auth.compare(0, kBearer.size(), kBearer) != 0 ||
      !SameSecret(auth.substr(kBearer.size()), mAdminToken))
    return Error(401, "the admin token is missing or wrong");
  const auto& seg = request.segments;
  const std::string path = [&] {
    std::string p;
    for (size_t i = 1; i < seg.size(); ++i) p += "/" + seg[i];
    return p;
  }();
  TJson body(ParseBody(request.body));
  if (!request.body.empty() && !body.get()) return Error(400, "the body is not JSON");
  if (path.rfind("/gamecenter/", 0) == 0 && request.method == "POST") {
    if (!mGame) return Error(503, "the game service is not running");
    return mGame->Admin(path.substr(11), body.get());
  }
  if (path.rfind("/social/", 0) == 0) {
    if (!mSocial) return Error(503, "the services are not open");
    return mSocial->Admin(request.method, path.substr(7), body.get());
  }
  if (path.rfind("/analytics/", 0) == 0)
    return mAnalytics ? mAnalytics->Admin(path.substr(10), request) : Error(503, "the services are not open");
  if (path.rfind("/ads/", 0) == 0)
    return mAds ? mAds->Admin(request.method, path.substr(4), body.get()) : Error(503, "the services are not open");
  if (path.rfind("/offerwall/", 0) == 0)
    return mOfferWall ? mOfferWall->Admin(request.method, path.substr(10), request.query, body.get())
                      : Error(503, "the services are not open");
  if (path.rfind("/directory/", 0) == 0 && request.method == "POST") {
    if (!mDirectory) return Error(503, "the directory service is not running");
    return mDirectory->Admin(path.substr(10), body.get());
  }
  std::lock_guard<std::mutex> hold(mLock);
  if (!mDb) return Error(503, "the services are not open");
  TJson j(cJSON_CreateObject());

  if (path == "/clock" && request.method == "POST") {
    const cJSON* offset = cJSON_GetObjectItem(body.get(), "offset");
    if (!IsWhole(offset, -1e12, 1e12)) return Error(400, "\"offset\" in whole seconds");
    SetSetting("clock_offset", std::to_string(int64_t(offset->valuedouble)));
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if (path == "/telemetry/script" && request.method == "POST") {
    const char* category = String(body.get(), "category");
    const cJSON* delay = cJSON_GetObjectItem(body.get(), "delay_ms");
    const cJSON* count = cJSON_GetObjectItem(body.get(), "count");
    const cJSON* drop = cJSON_GetObjectItem(body.get(), "drop");
    if (!category || !category[0]) return Error(400, "\"category\" is needed");
    if (delay && !IsWhole(delay, 0, kMaxScriptDelayMs)) return Error(400, "\"delay_ms\" out of range");
    if (count && !IsWhole(count, 1, 1000)) return Error(400, "\"count\" out of range");
    for (int i = 0; i < (count ? int(count->valuedouble) : 1); ++i)
      Done(QS_RUN("INSERT INTO telemetry_script(category, delay_ms, drop_answer) VALUES(?, ?, ?)",
                  std::string(category), int64_t(delay ? delay->valuedouble : 0), int64_t(cJSON_IsTrue(drop))));
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if (path == "/telemetry/events" && request.method == "GET") {
    cJSON* list = cJSON_AddArrayToObject(j.get(), "events");
    sqlite3_stmt* s = QS_RUN("SELECT event FROM telemetry ORDER BY seq");
    while (Row(s)) cJSON_AddItemToArray(list, Stored(Text(s, 0)));
    return Reply(j);
  }
  if (path == "/store/outcome" && request.method == "POST") {
    const char* device = String(body.get(), "device");
    const cJSON* result = cJSON_GetObjectItem(body.get(), "result");
    const cJSON* code = cJSON_GetObjectItem(body.get(), "code");
    if (!device || !device[0]) return Error(400, "\"device\" is needed (\"*\": any)");
    if (!IsWhole(result, 1, 10) || (result->valuedouble != 1 && result->valuedouble != 4 &&
                                    result->valuedouble != 5 && result->valuedouble != 10))
      return Error(400, "\"result\" is 1, 4, 5 or 10");
    if (code && !IsWhole(code, -2147483648.0, 2147483647.0)) return Error(400, "\"code\" out of range");
    Done(QS_RUN("INSERT INTO store_script(device, result, code) VALUES(?, ?, ?)", std::string(device),
                int64_t(result->valuedouble), int64_t(code ? code->valuedouble : 0)));
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if (path == "/store/products" && request.method == "POST") {
    const cJSON* products = cJSON_GetObjectItem(body.get(), "products");
    if (!cJSON_IsArray(products)) return Error(400, "\"products\" is needed");
    const cJSON* p = nullptr;
    cJSON_ArrayForEach(p, products) {
      const char* id = String(p, "id");
      if (!id || !id[0]) return Error(400, "a product needs an id");
      const auto text = [&](const char* key) {
        const char* v = String(p, key);
        return std::string(v ? v : "");
      };
      const cJSON* valid = cJSON_GetObjectItem(p, "valid");
      Done(QS_RUN("INSERT OR REPLACE INTO store_products VALUES(?, ?, ?, ?, ?, ?, ?)", std::string(id), text("title"),
                  text("description"), text("price"), text("currency"), text("locale"),
                  int64_t(valid ? cJSON_IsTrue(valid) : 1)));
    }
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if (path == "/store/settle" && request.method == "POST") {
    const char* device = String(body.get(), "device");
    if (!device) return Error(400, "\"device\" is needed");
    Done(QS_RUN("UPDATE store_purchases SET state=1 WHERE device=? AND state=10", std::string(device)));
    cJSON_AddNumberToObject(j.get(), "settled", sqlite3_changes(mDb));
    return Reply(j);
  }
  if (seg.size() == 4 && seg[1] == "online" && request.method == "POST" && (seg[2] == "orders" || seg[2] == "stats")) {
    const std::string& id = seg[3];
    if (!Row(QS_RUN("SELECT 1 FROM profiles WHERE id=?", id))) return Error(404, "no such profile", "not_found");
    if (!cJSON_IsObject(body.get())) return Error(400, "the body must be an object");
    if (seg[2] == "stats") {
      Done(QS_RUN("UPDATE profiles SET stats=? WHERE id=?", Print(body.get()), id));
    } else {
      const cJSON* o = nullptr;
      cJSON_ArrayForEach(o, body.get()) {
        if (!IsWhole(o, 0, 4294967295.0)) return Error(400, "an order's value is a whole number");
        Done(QS_RUN("INSERT OR REPLACE INTO orders(profile, name, value) VALUES(?, ?, ?)", id, std::string(o->string),
                    int64_t(o->valuedouble)));
      }
    }
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if (path == "/online/status" && request.method == "POST") {
    const cJSON* canLogin = cJSON_GetObjectItem(body.get(), "can_login");
    const cJSON* mesg = cJSON_GetObjectItem(body.get(), "mesg");
    // "mesg" is one text, or an object of texts by language code ({"en": ..., "es": ...}).
    bool texts = cJSON_IsString(mesg);
    if (cJSON_IsObject(mesg)) {
      texts = true;
      const cJSON* text = nullptr;
      cJSON_ArrayForEach(text, mesg) texts = texts && cJSON_IsString(text);
    }
    if (!cJSON_IsBool(canLogin) || !texts)
      return Error(400, "\"can_login\" (true or false) and \"mesg\" (a text, or texts by language) are needed");
    TJson status(cJSON_CreateObject());
    cJSON_AddBoolToObject(status.get(), "can_login", cJSON_IsTrue(canLogin));
    cJSON_AddItemToObject(status.get(), "mesg", cJSON_Duplicate(mesg, true));
    SetSetting("status", Print(status.get()));
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if ((path == "/online/announcement" || path == "/online/extraContent") && request.method == "POST") {
    if (!cJSON_IsObject(body.get())) return Error(400, "the body must be an object");
    SetSetting(path == "/online/announcement" ? "announcement" : "extra_content", Print(body.get()));
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  if (path == "/online/events" && request.method == "POST") {
    const cJSON* events = cJSON_GetObjectItem(body.get(), "events");
    if (!cJSON_IsArray(events)) return Error(400, "\"events\" is needed");
    if (cJSON_GetArraySize(events) > kMaxEvents) return Error(400, "too many events");
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, events) {
      const char* id = String(e, "eventId");
      const cJSON* start = cJSON_GetObjectItem(e, "startTime");
      const cJSON* end = cJSON_GetObjectItem(e, "endTime");
      if (!id || !id[0] || !IsWhole(start, 0, 4294967295.0) || !IsWhole(end, 0, 4294967295.0))
        return Error(400, "an event needs \"eventId\", \"startTime\" and \"endTime\" (Unix seconds)");
    }
    // The list replaces the table whole, or not at all.
    if (!Exec("BEGIN")) return Error(500, "the events could not be stored");
    bool stored = Done(QS_RUN("DELETE FROM events"));
    cJSON_ArrayForEach(e, events) {
      stored = stored && Done(QS_RUN("INSERT OR REPLACE INTO events(id, start, end, data) VALUES(?, ?, ?, ?)",
                                     std::string(String(e, "eventId")),
                                     int64_t(cJSON_GetObjectItem(e, "startTime")->valuedouble),
                                     int64_t(cJSON_GetObjectItem(e, "endTime")->valuedouble), Print(e)));
    }
    if (!Exec(stored ? "COMMIT" : "ROLLBACK") || !stored) return Error(500, "the events could not be stored");
    cJSON_AddNumberToObject(j.get(), "events", cJSON_GetArraySize(events));
    return Reply(j);
  }
  if (path == "/online/alerts" && request.method == "POST") {
    if (!cJSON_IsObject(body.get())) return Error(400, "the body must be an object");
    SetSetting("alerts", Print(body.get()));
    cJSON_AddTrueToObject(j.get(), "ok");
    return Reply(j);
  }
  return Error(404, "no such admin route");
}

}  // namespace quill::services
