#pragma once
// The URL-shortening service as the program plays it, under /shortener/ (the clients' base path):
// GET /shortener/v3/shorten?longUrl=<url>&login=<l>&apiKey=<k>&format=json answers the short link
// under "data"/"url", GET /shortener/v3/expand?shortUrl=<url>&... the long one under
// "data"/"expand"/0/"long_url", both JSON with the service's "status_code" and "status_txt". The
// links live in the program's database, so an expansion works after a restart; a link is made once
// per long URL. Every request must name a login and a key (their values are not checked here:
// the program plays the service for tests and developers).
#include <mutex>
#include <string>

#include "Services.h"

struct sqlite3;

namespace quill::services {

class CShortenerService {
 public:
  // Long URLs longer than this are refused; how many links the service keeps at most.
  static constexpr size_t kMaxUrl = 2048;
  static constexpr int64_t kMaxLinks = 100000;

  CShortenerService() = default;
  ~CShortenerService();
  CShortenerService(const CShortenerService&) = delete;
  CShortenerService& operator=(const CShortenerService&) = delete;

  bool Open(const std::string& path, std::string& error);
  THttpReply Handle(const THttpRequest& request);

 private:
  THttpReply Shorten(const std::string& longUrl, const std::string& base);
  THttpReply Expand(const std::string& shortUrl);

  std::mutex mLock;
  sqlite3* mDb = nullptr;
};

// The decoded value of a parameter of a query string; false when absent or badly encoded.
bool QueryParameter(const std::string& query, const char* name, std::string& out);

}  // namespace quill::services
