#pragma once
// The ad network as the program plays it, under /ads/ (the client's base path). Every request is a
// POST with a JSON body naming the application ("app_id", "signature"):
// Member names are matched without regard to letter case (the game's keys are case-insensitive names).
//   /ads/start   the application starts: {"started": true}
//   /ads/fetch   {"location"}: an interstitial for the location, as scripted for it (else for "*",
//                else served): served {"status": "ok", "location", "show_ms"}, failing
//                {"status": "failed", "location"}, or never answering (the connection is held for
//                "hold_ms" and then closed without an answer). "delay_ms" holds a served or failing
//                answer that long. "show_ms" is how long the ad stays up once shown before the
//                player closes it.
//   /ads/show    {"location"}: the interstitial was shown: {"shown": true}
// /admin/ads/script {"location", "outcome": "serve" | "fail" | "silent", "delay_ms", "show_ms",
// "hold_ms"} scripts a location ("*": every location without a script of its own);
// GET /admin/ads/events lists what the clients asked, oldest first. Scripts and events live in the
// program's database.
#include <mutex>
#include <string>

#include "Services.h"

struct cJSON;
struct sqlite3;

namespace quill::services {

class CAdsService {
 public:
  // Location texts are shorter than this (the game cuts its location keys to 255 characters).
  static constexpr size_t kMaxLocation = 256;
  static constexpr size_t kMaxId = 128;
  static constexpr int kMaxMs = 60000;
  static constexpr int kDefaultShowMs = 3000;
  // The events kept; the oldest go first.
  static constexpr int kMaxEvents = 10000;

  CAdsService() = default;
  ~CAdsService();
  CAdsService(const CAdsService&) = delete;
  CAdsService& operator=(const CAdsService&) = delete;

  bool Open(const std::string& path, std::string& error);
  THttpReply Handle(const THttpRequest& request);
  // An /admin/ads/... request: the path after "/ads".
  THttpReply Admin(const std::string& method, const std::string& path, const cJSON* body);

 private:
  void Record(const char* kind, const std::string& location);

  std::mutex mLock;
  sqlite3* mDb = nullptr;
};

}  // namespace quill::services
