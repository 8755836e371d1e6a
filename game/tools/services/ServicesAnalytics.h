#pragma once
// The analytics services the game's Flurry and Omniata adapters report to, as the program plays them,
// under /analytics/: POST /analytics/<kit>/events (kit "flurry" or "omniata") takes
// {"api_key": text, "user_id": text, "device": text, "events": [{"name": text, ...} or
// {"error": text, ...}]}, keeps every well-formed event in the program's database and answers
// {"accepted": <events read>, "stored": <events kept>}; an event without a name (or error) text, or
// longer than kMaxEventBytes, is read and not kept. A post the database fails to keep is answered 503
// (nothing accepted: the client posts it again). A post needs an API key. The database keeps at
// most kMaxEvents events: the oldest make room.
// GET /admin/analytics/events[?kit=...&user_id=...&name=...] (with the admin token) lists the kept
// events, oldest first, at most kMaxListed: {"events": [{"kit", "user_id", "device", "event"}, ...]}.
#include <mutex>
#include <string>

#include "Services.h"

struct sqlite3;

namespace quill::services {

class CAnalyticsService {
 public:
  static constexpr size_t kMaxEventsPerPost = 1000;
  static constexpr size_t kMaxEventBytes = 16 * 1024;
  static constexpr int64_t kMaxEvents = 200000;
  static constexpr int kMaxListed = 1000;

  CAnalyticsService() = default;
  ~CAnalyticsService();
  CAnalyticsService(const CAnalyticsService&) = delete;
  CAnalyticsService& operator=(const CAnalyticsService&) = delete;

  bool Open(const std::string& path, std::string& error);
  THttpReply Handle(const THttpRequest& request);
  // The admin listing; the caller has checked the token. The path is what follows "/admin/analytics".
  THttpReply Admin(const std::string& path, const THttpRequest& request);

 private:
  std::mutex mLock;
  sqlite3* mDb = nullptr;
};

}  // namespace quill::services
