// Request streams as the file server reads them from a client, in pieces, and what it answers them
// with over an empty file tree: nothing whole is missed, nothing outside the tree is opened, and
// what it holds stays within one request.
#include <cstdint>
#include <cstdlib>

#include "qot/io/CFileSystem.h"
#include "qot/io/CFileSystemServer.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot::io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static CFileSystemServer* server = [] {
    qot::CHStrMgr::Init();
    // A base path with nothing in it: no request reaches a file.
    CFileSystem::Instance()->SetBasePath(CPath::Normalize("/nonexistent-qoz-fuzz/"));
    CFileSystemServer::TSettings settings;
    settings.mMaxPutBytes = 4096;
    return new CFileSystemServer(settings);
  }();
  remote::CRequestReader reader(4096);
  // The first byte sets the piece size, so that requests are cut everywhere.
  const size_t piece = size_t(data[0] % 16) + 1;
  u64 now = 0;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = at + piece <= size ? piece : size - at;
    for (size_t taken = 0; taken < n;) {
      const u32 fed = reader.Feed(data + at + taken, u32(n - taken), now);
      taken += fed;
      remote::CRequestReader::TRequest request;
      bool served = false;
      while (reader.Next(request, now)) {
        served = true;
        std::vector<u8> reply;
        server->Serve(request, reply);
        if (request.mKind == remote::CRequestReader::ePut && request.mPayload.size() > 4096) abort();
      }
      // A full reader always holds a whole request.
      if (fed == 0 && !served) abort();
      if (reader.Held() > 4096 + 16 + 511) abort();
    }
    now += 10;
  }
  return 0;
}
