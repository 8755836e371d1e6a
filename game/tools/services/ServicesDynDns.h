#pragma once
// The dynamic-DNS service as the program plays it, under /dyndns/: servers point a name at their
// address, and anyone asks where a name points (in tests, names resolve through it).
//   POST /dyndns/update {"hostname", "myip", "password"} -> {"status": 0, "result": "good" or
//        "nochg"}, or {"status": 1, "result": "badauth", "notfqdn", "badip", "abuse" or "911"}
//   GET  /dyndns/resolve?resource=<name> -> {"status": 0, "address": "a.b.c.d"}, or
//        {"status": 1, "result": "nohost"}
// The first update of a name claims it with its password (kept as a salted HMAC-SHA256, never as
// text); later updates must give the same password. State in the program's SQLite file (table
// "dyndns_names", a connection of its own).
#include <cstddef>
#include <mutex>
#include <string>

#include "Services.h"

struct sqlite3;

namespace quill::services {

class CDynDnsService {
 public:
  static constexpr size_t kMaxName = 253;
  static constexpr size_t kMaxPassword = 255;
  static constexpr int kMaxNames = 1024;

  CDynDnsService() = default;
  ~CDynDnsService();
  CDynDnsService(const CDynDnsService&) = delete;
  CDynDnsService& operator=(const CDynDnsService&) = delete;

  bool Open(const std::string& path, std::string& error);
  void Close();
  THttpReply Handle(const THttpRequest& request);

 private:
  THttpReply Update(const std::string& body);
  THttpReply Resolve(const std::string& query);

  sqlite3* mDb = nullptr;
  std::mutex mLock;
};

}  // namespace quill::services
