// The local-notification store: one SQLite file in the save folder. Every statement is prepared with
// bound values, so no text of a notification ever becomes part of the SQL.
#include "sal/local_notifications.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "sal/clock.h"
#include "sal/paths.h"

namespace qoz::sal {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS notification ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, fire_date INTEGER NOT NULL, badge INTEGER NOT NULL,"
    " action TEXT NOT NULL, body TEXT NOT NULL, sound TEXT NOT NULL, launch_image TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS user_info ("
    " notification INTEGER NOT NULL REFERENCES notification(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS user_info_of ON user_info(notification);"
    "CREATE INDEX IF NOT EXISTS notification_due ON notification(fire_date);";

struct TStore {
  std::mutex mLock;
  sqlite3* mDb = nullptr;
  std::string mPath;
  // The path whose failure was said: a store that cannot open is reported once, not on every call.
  std::string mReported;
};
TStore gStore;

std::string Bounded(const char* text) {
  std::string out = text ? text : "";
  if (out.size() > kLocalNotificationMaxTextBytes) {
    size_t cut = kLocalNotificationMaxTextBytes;
    // Never in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

void Close() {
  if (gStore.mDb) sqlite3_close(gStore.mDb);
  gStore.mDb = nullptr;
  gStore.mPath.clear();
}

// The store of the current save folder, opened (and made) on first use.
sqlite3* Db() {
  const char* folder = GetSavePath();
  const std::string path = std::string(folder ? folder : "") + kLocalNotificationStoreName;
  if (gStore.mDb && gStore.mPath == path) return gStore.mDb;
  Close();
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  if (opened == SQLITE_OK) sqlite3_busy_timeout(db, 2000);
  if (opened != SQLITE_OK || sqlite3_exec(db, "PRAGMA foreign_keys = ON;", nullptr, nullptr, &error) != SQLITE_OK ||
      sqlite3_exec(db, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
    if (gStore.mReported != path) {
      std::fprintf(stderr, "quillbrawler: the local notifications store \"%s\" cannot be used: %s\n", path.c_str(),
                   error ? error : (db ? sqlite3_errmsg(db) : "out of memory"));
      gStore.mReported = path;
    }
    sqlite3_free(error);
    if (db) sqlite3_close(db);
    return nullptr;
  }
  gStore.mDb = db;
  gStore.mPath = path;
  return db;
}

class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr) != SQLITE_OK) mStatement = nullptr;
  }
  ~TStatement() { sqlite3_finalize(mStatement); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  bool Ok() const { return mStatement != nullptr; }
  TStatement& Bind(int index, s64 value) {
    if (mStatement) sqlite3_bind_int64(mStatement, index, value);
    return *this;
  }
  TStatement& Bind(int index, const std::string& text) {
    if (mStatement) sqlite3_bind_text(mStatement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return mStatement ? sqlite3_step(mStatement) : SQLITE_ERROR; }
  s64 Int(int column) const { return sqlite3_column_int64(mStatement, column); }
  // Bounded as when stored: a store edited outside the game cannot hand a listener more.
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(mStatement, column);
    if (!text) return std::string();
    const size_t bytes = size_t(sqlite3_column_bytes(mStatement, column));
    return Bounded(std::string(reinterpret_cast<const char*>(text),
                               bytes > kLocalNotificationMaxTextBytes + 4 ? kLocalNotificationMaxTextBytes + 4 : bytes)
                       .c_str());
  }

 private:
  sqlite3_stmt* mStatement = nullptr;
};

struct TRow {
  s64 mId = 0, mFireDate = 0;
  s32 mBadge = 0;
  std::string mAction, mBody, mSound, mLaunchImage;
  std::vector<std::string> mKeys, mValues;
};

void ReadUserInfo(sqlite3* db, TRow& row) {
  TStatement info(db, "SELECT key, value FROM user_info WHERE notification = ?1 ORDER BY position LIMIT ?2");
  info.Bind(1, row.mId).Bind(2, s64(kLocalNotificationMaxUserInfo));
  while (info.Step() == SQLITE_ROW) {
    row.mKeys.push_back(info.Text(0));
    row.mValues.push_back(info.Text(1));
  }
}

void Visit(const TRow& row, TLocalNotificationVisitor visit, void* context) {
  std::vector<const char*> keys, values;
  for (size_t i = 0; i < row.mKeys.size(); ++i) {
    keys.push_back(row.mKeys[i].c_str());
    values.push_back(row.mValues[i].c_str());
  }
  TLocalNotification entry;
  entry.mId = row.mId;
  entry.mFireDate = row.mFireDate;
  entry.mBadge = row.mBadge;
  entry.mAction = row.mAction.c_str();
  entry.mBody = row.mBody.c_str();
  entry.mSound = row.mSound.c_str();
  entry.mLaunchImage = row.mLaunchImage.c_str();
  entry.mUserInfoCount = u32(keys.size());
  entry.mUserInfoKeys = keys.data();
  entry.mUserInfoValues = values.data();
  visit(context, entry);
}

constexpr const char* kSelectRow = "SELECT id, fire_date, badge, action, body, sound, launch_image FROM notification ";

TRow ReadRow(const TStatement& statement) {
  TRow row;
  row.mId = statement.Int(0);
  row.mFireDate = statement.Int(1);
  const s64 badge = statement.Int(2);
  row.mBadge = badge > INT_MAX ? INT_MAX : badge < INT_MIN ? INT_MIN : s32(badge);
  row.mAction = statement.Text(3);
  row.mBody = statement.Text(4);
  row.mSound = statement.Text(5);
  row.mLaunchImage = statement.Text(6);
  return row;
}

s64 PendingCount(sqlite3* db) {
  TStatement count(db, "SELECT COUNT(*) FROM notification");
  return count.Step() == SQLITE_ROW ? count.Int(0) : 0;
}

s32 BadgeSum(sqlite3* db) {
  // Summed in 64 bits by SQLite over at most kMaxPending entries of s32 badges: no overflow there.
  TStatement sum(db, "SELECT COALESCE(SUM(badge), 0) FROM notification");
  if (sum.Step() != SQLITE_ROW) return 0;
  const s64 value = sum.Int(0);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : s32(value);
}

s64 Insert(sqlite3* db, const TLocalNotification& entry) {
  if (PendingCount(db) >= s64(kLocalNotificationMaxPending)) return -1;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  TStatement insert(db,
                    "INSERT INTO notification (fire_date, badge, action, body, sound, launch_image) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  insert.Bind(1, entry.mFireDate)
      .Bind(2, s64(entry.mBadge))
      .Bind(3, Bounded(entry.mAction))
      .Bind(4, Bounded(entry.mBody))
      .Bind(5, Bounded(entry.mSound))
      .Bind(6, Bounded(entry.mLaunchImage));
  bool ok = insert.Step() == SQLITE_DONE;
  const s64 id = sqlite3_last_insert_rowid(db);
  const u32 pairs = entry.mUserInfoCount < kLocalNotificationMaxUserInfo ? entry.mUserInfoCount : kLocalNotificationMaxUserInfo;
  for (u32 i = 0; ok && i < pairs && entry.mUserInfoKeys && entry.mUserInfoValues; ++i) {
    TStatement info(db, "INSERT INTO user_info (notification, position, key, value) VALUES (?1, ?2, ?3, ?4)");
    info.Bind(1, id).Bind(2, s64(i)).Bind(3, Bounded(entry.mUserInfoKeys[i])).Bind(4, Bounded(entry.mUserInfoValues[i]));
    ok = info.Step() == SQLITE_DONE;
  }
  sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  return ok ? id : -1;
}

}  // namespace

s64 ScheduleLocalNotificationEntry(const TLocalNotification& entry) {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  return db ? Insert(db, entry) : -1;
}

s64 ScheduleLocalNotification(const char* action, const char* body, s64 seconds) {
  if (seconds < 1) return -1;
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  if (!db) return -1;
  const s64 now = GetUnixTime();
  const s64 fireDate = seconds > LLONG_MAX - now ? LLONG_MAX : now + seconds;
  const s32 sum = BadgeSum(db);
  const char* keys[] = {kLocalNotificationOwnerKey};
  const char* values[] = {kLocalNotificationOwner};
  TLocalNotification entry;
  entry.mFireDate = fireDate;
  entry.mBadge = sum == INT_MAX ? INT_MAX : sum + 1;
  entry.mAction = action;
  entry.mBody = body;
  entry.mSound = "default";
  entry.mUserInfoCount = 1;
  entry.mUserInfoKeys = keys;
  entry.mUserInfoValues = values;
  return Insert(db, entry);
}

bool CancelLocalNotification(s64 id) {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  if (!db) return false;
  TStatement remove(db, "DELETE FROM notification WHERE id = ?1");
  remove.Bind(1, id);
  return remove.Step() == SQLITE_DONE && sqlite3_changes(db) > 0;
}

u32 CancelLocalNotificationsWhere(const char* key, const char* value) {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  if (!db) return 0;
  TStatement remove(db,
                    "DELETE FROM notification WHERE id IN "
                    "(SELECT notification FROM user_info WHERE key = ?1 AND value = ?2)");
  remove.Bind(1, Bounded(key)).Bind(2, Bounded(value));
  return remove.Step() == SQLITE_DONE ? u32(sqlite3_changes(db)) : 0u;
}

bool CancelFirstLocalNotificationWhere(const char* key1, const char* value1, const char* key2, const char* value2) {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  if (!db) return false;
  TStatement remove(db,
                    "DELETE FROM notification WHERE id = (SELECT a.notification FROM user_info a JOIN user_info b"
                    " ON b.notification = a.notification WHERE a.key = ?1 AND a.value = ?2 AND b.key = ?3"
                    " AND b.value = ?4 ORDER BY a.notification LIMIT 1)");
  remove.Bind(1, Bounded(key1)).Bind(2, Bounded(value1)).Bind(3, Bounded(key2)).Bind(4, Bounded(value2));
  return remove.Step() == SQLITE_DONE && sqlite3_changes(db) > 0;
}

u32 CancelAllLocalNotifications() { return CancelLocalNotificationsWhere(kLocalNotificationOwnerKey, kLocalNotificationOwner); }

s32 GetScheduledLocalNotificationsBadgeSum() {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  return db ? BadgeSum(db) : 0;
}

u32 GetScheduledLocalNotificationCount() {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  sqlite3* db = Db();
  return db ? u32(PendingCount(db)) : 0u;
}

bool ReadLocalNotification(s64 id, TLocalNotificationVisitor visit, void* context) {
  TRow row;
  {
    std::lock_guard<std::mutex> lock(gStore.mLock);
    sqlite3* db = Db();
    if (!db) return false;
    TStatement select(db, (std::string(kSelectRow) + "WHERE id = ?1").c_str());
    select.Bind(1, id);
    if (select.Step() != SQLITE_ROW) return false;
    row = ReadRow(select);
    ReadUserInfo(db, row);
  }
  if (visit) Visit(row, visit, context);
  return true;
}

u32 TakeDueLocalNotifications(s64 now, u32 limit, TLocalNotificationVisitor visit, void* context) {
  std::vector<TRow> due;
  {
    std::lock_guard<std::mutex> lock(gStore.mLock);
    sqlite3* db = Db();
    if (!db || limit == 0) return 0;
    TStatement select(db, (std::string(kSelectRow) + "WHERE fire_date <= ?1 ORDER BY fire_date, id LIMIT ?2").c_str());
    select.Bind(1, now).Bind(2, s64(limit));
    while (select.Step() == SQLITE_ROW) due.push_back(ReadRow(select));
    for (TRow& row : due) {
      ReadUserInfo(db, row);
      TStatement remove(db, "DELETE FROM notification WHERE id = ?1");
      remove.Bind(1, row.mId);
      remove.Step();
    }
  }
  // Outside the lock: a listener may schedule or cancel while it is told.
  if (visit)
    for (const TRow& row : due) Visit(row, visit, context);
  return u32(due.size());
}

void CloseLocalNotificationStore() {
  std::lock_guard<std::mutex> lock(gStore.mLock);
  Close();
}

}  // namespace qoz::sal
