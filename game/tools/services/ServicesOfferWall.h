#pragma once
// The offer wall as the program plays it, under /offerwall/ (the client's base path). Every request
// is a POST with a JSON body naming the application ("app_id", "secret_key") and the player
// ("user"); the player's tap points live in the program's database, so a balance outlives a
// restart. Member names are matched without regard to letter case.
//   /offerwall/connect     {"connected": true}
//   /offerwall/points      the balance {"points", "earned"}: "earned" is what offers completed
//                          since the last balance answer added
//   /offerwall/spend       {"amount"}: spent when the balance holds it, at once with the check:
//                          {"success": true, "spent", "points"}; else {"success": false, "points"}
//   /offerwall/offers      the offer wall opens: {"show_ms"}, how long until the player closes it
//   /offerwall/fullscreen  a full-screen ad: {"available", "show_ms"}; .../fullscreen/shown: seen
// /admin/offerwall/credit {"user", "points"} credits a completed offer; GET /admin/offerwall/points
// ?user=... reads a balance; /admin/offerwall/script {"show_ms", "fullscreen": bool, "fail_spends":
// n} sets how long views stay up, whether a full-screen ad is available, and fails the next n
// spends (a service that refuses them).
#include <mutex>
#include <string>

#include "Services.h"

struct cJSON;
struct sqlite3;

namespace quill::services {

class COfferWallService {
 public:
  static constexpr size_t kMaxId = 128;
  static constexpr int64_t kMaxAmount = 1000000;
  // What one player may hold: credits past it are refused.
  static constexpr int64_t kMaxBalance = 1000000000;
  static constexpr int kMaxMs = 600000;
  static constexpr int kDefaultShowMs = 1500;
  // Players kept at most: a new one past it is refused.
  static constexpr int64_t kMaxUsers = 100000;

  COfferWallService() = default;
  ~COfferWallService();
  COfferWallService(const COfferWallService&) = delete;
  COfferWallService& operator=(const COfferWallService&) = delete;

  bool Open(const std::string& path, std::string& error);
  THttpReply Handle(const THttpRequest& request);
  // An /admin/offerwall/... request: the path after "/offerwall".
  THttpReply Admin(const std::string& method, const std::string& path, const std::string& query, const cJSON* body);

 private:
  // The player's balance and unreported earnings; false when the player has none yet.
  bool Balance(const std::string& user, int64_t& points, int64_t& earned);
  int Setting(const char* key, int fallback);
  bool SetSetting(const char* key, int value);

  std::mutex mLock;
  sqlite3* mDb = nullptr;
};

}  // namespace quill::services
