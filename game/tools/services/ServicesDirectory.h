#pragma once
// The directory service as the program plays it: where the game's own online services are. A
// client asks with "MsgSendMeVersion" (its program, sub-key, language and a transaction number)
// and hears "MsgResponseSendMeVersion" (the accepted "Version", a "Texto" for the player and its
// "TipoMsg"; 3 means no message) or "MsgResponseSendMeVersionError" when refused; then
// "MsgSendMeAllIpAndPort" is answered "MsgResponseSendMeAllIpAndPort" with every service's name and
// parameter tree. The transport is the game service's thread (ServicesGameServer), on a port of
// its own.
//
// Its state is in the program's SQLite file (tables "dir_*", a connection of its own): the
// services, seeded from a JSON file at every start (replaced as a whole), and the version answer,
// which /admin/directory/ sets.
#include <cstdint>
#include <mutex>
#include <string>

#include <cjson/cJSON.h>

#include "Services.h"

struct sqlite3;

namespace quill::services {

class CDirectoryService {
 public:
  // Bounds of what the service serves.
  static constexpr int kMaxServices = 256;
  static constexpr int kMaxText = 256;
  static constexpr size_t kMaxParamsBytes = 16u << 10;

  CDirectoryService() = default;
  ~CDirectoryService();
  CDirectoryService(const CDirectoryService&) = delete;
  CDirectoryService& operator=(const CDirectoryService&) = delete;

  // Opens the database file, creates the tables and applies the seed file (empty: none). False
  // with the reason.
  bool Open(const std::string& path, const std::string& seedFile, std::string& error);
  void Close();

  // The answer to one request (its message name and object): the answer's message name and object
  // (owned by the caller), or null when the request is not answered.
  cJSON* Handle(const std::string& message, const cJSON* request, std::string& answerMessage);
  // /admin/directory/...: "version" {"version", "text", "type", "refuse"} sets the version answer;
  // "services" {"services": [{"service", "params"}]} replaces the table.
  THttpReply Admin(const std::string& path, const cJSON* body);

 private:
  bool Exec(const char* sql);
  // False (nothing changed) when the list passes a bound.
  bool ReplaceServices(const cJSON* list, std::string& error);
  std::string Setting(const char* key, const char* fallback);

  sqlite3* mDb = nullptr;
  std::mutex mLock;
};

}  // namespace quill::services
