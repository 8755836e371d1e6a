// The directory configuration is a file beside the program that anyone may have edited: whatever it
// holds (a binary resource or its text form), reading its ids and server list must stay in bounds.
#include <cstdint>

#include "FuzzResDocument.h"
#include "gut/CDirectoryConn.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  gut::TDirectoryConfig config;
  gut::ReadDirectoryConfig(resLock(&resource), config);
  volatile u32 ports = 0;
  for (u32 i = 0; i < config.mServers.size(); ++i) ports = ports + config.mServers[i].mPort;
  return 0;
}
