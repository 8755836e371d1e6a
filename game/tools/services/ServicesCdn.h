#pragma once
// The content-delivery service as the program plays it, under /cdn/: servers upload small files
// (their address lists) and clients download them by name.
//   POST /cdn/resources  {"resource": name, "data": base64 text, "checksum": CRC-32 of that text as
//                        signed decimal, a string or a number} -> {"status": 0}, or
//                        {"status": 1, "error": why}
//   GET  /cdn/resources?resource=name -> {"status": 0, "data", "checksum"}, or {"status": 1, "error"}
//   GET  /cdn/ip         -> the caller's address as text
// Its state is in the program's SQLite file (table "cdn_resources", a connection of its own), so a
// restarted program serves what was uploaded before.
#include <cstddef>
#include <mutex>
#include <string>

#include "Services.h"

struct sqlite3;

namespace quill::services {

class CCdnService {
 public:
  // Bounds of what an upload may make the service hold: names, the base64 text of one file, and
  // the number of files (a new name past it is refused; replacing a file is always allowed).
  static constexpr size_t kMaxName = 127;
  static constexpr size_t kMaxData = 512u << 10;
  static constexpr int kMaxResources = 1024;

  CCdnService() = default;
  ~CCdnService();
  CCdnService(const CCdnService&) = delete;
  CCdnService& operator=(const CCdnService&) = delete;

  bool Open(const std::string& path, std::string& error);
  // How many files the service holds (tests lower it).
  void SetMaxResources(int count) { mMaxResources = count; }
  void Close();
  THttpReply Handle(const THttpRequest& request);

 private:
  THttpReply Upload(const std::string& body);
  THttpReply Download(const std::string& query);

  sqlite3* mDb = nullptr;
  std::mutex mLock;
  int mMaxResources = kMaxResources;
};

// The CRC-32 of a text as the service and its clients write it: signed decimal.
std::string CdnChecksumText(const std::string& text);

}  // namespace quill::services
