#pragma once
// The platform game service as the program plays it: players (id, alias, secret), friends,
// achievement descriptions and progress (reset on request), leaderboard categories and scores, the
// players' photos (PNG), in the program's SQLite
// file (tables "gc_*", a connection of its own). Descriptions and categories are seeded from a JSON
// data file at every start (added or replaced, never removed).
//
// One request and one answer are JSON objects here (request keys are read without regard to case,
// as the engine's resource trees hash them); the transport (ServicesGameServer) carries
// them as the engine's binary resource trees over its message connections. Every request has "Op"
// and "Seq"; every answer echoes them and carries "Error" (0: none; else the platform's error code,
// with "Domain"), then the operation's payload. Progress and scores are written only for the player
// the connection authenticated as: a request never names whose they are.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <cjson/cJSON.h>

#include "Services.h"
#include "ServicesBoard.h"

struct sqlite3;

namespace quill::services {

// What one connection has proved.
struct TGamePeer {
  std::string player;  // empty until "Authenticate" succeeded
};

class CGameCenterService {
 public:
  // Bounds of what a request may ask and an answer may carry.
  static constexpr int kMaxIds = 100;
  static constexpr int kMaxRange = 100;
  static constexpr int kMaxText = 256;
  // A photo's base64 text: 2 MiB of PNG bytes.
  static constexpr size_t kMaxPhotoText = ((2u << 20) + 2) / 3 * 4;
  // The platform's error codes the service answers with.
  static constexpr int kErrorUnknown = 1;
  static constexpr int kErrorCancelled = 2;
  static constexpr int kErrorInvalidParameter = 17;
  static constexpr int kErrorNotAuthenticated = 6;

  CGameCenterService() = default;
  ~CGameCenterService();
  CGameCenterService(const CGameCenterService&) = delete;
  CGameCenterService& operator=(const CGameCenterService&) = delete;

  // Opens the database file (its own connection), creates the tables and applies the seed file
  // (empty: none). False with the reason.
  bool Open(const std::string& path, const std::string& seedFile, std::string& error);
  void Close();
  // Clock of dates in answers (Unix seconds); the services' clock when set.
  void SetClock(CServices* services) { mServices = services; }

  // The answer to one request; never null (a malformed request gets error 17).
  cJSON* Handle(TGamePeer& peer, const cJSON* request);
  // /admin/gamecenter/...: "players" {"id", "alias", "secret"}, "friends" {"id", "friends": [...]},
  // "photos" {"id", "png": base64}: the player's photo; "script" {"op", "code", "domain", "count"}:
  // the next count requests of op answer that error.
  THttpReply Admin(const std::string& path, const cJSON* body);

 private:
  bool Exec(const char* sql);
  bool Seed(const std::string& file, std::string& error);
  // The scripted error of the op, used up by one; 0 when none.
  int Scripted(const std::string& op, std::string& domain);
  // The board of a category's time scope in one period, loaded from the store when first asked;
  // null when the store holds none of its scores. False when the store could not be read.
  bool Board(const std::string& category, int64_t scope, int64_t period, CScoreBoard*& board);
  // A board in memory already, or null.
  CScoreBoard* Loaded(const std::string& category, int64_t scope, int64_t period);

  sqlite3* mDb = nullptr;
  std::mutex mLock;
  // Only the boards asked for, one period per category and time scope: the day's and the week's
  // boards of past periods are dropped when the next period's is loaded.
  std::map<std::tuple<std::string, int64_t, int64_t>, std::unique_ptr<CScoreBoard>> mBoards;
  CServices* mServices = nullptr;
};

}  // namespace quill::services
