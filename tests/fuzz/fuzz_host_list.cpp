// Host lists and address texts from settings and peers: split, parsed, sorted, and each entry read
// as an IPv4 address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qot/mem/memory.h"
#include "qot/net/Net.h"
#include "qot/net/sockets/ISocket.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/net/socket.h"

using namespace qoz;
using namespace qoz::qot;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (mem::RegisterDefaultFactories(), mem::InstallAllocators(), CHStrMgr::Init(), true);
  (void)ready;
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  THostList split;
  if (SplitHostList(split, text.c_str()))
    for (const HashStringNS& host : split) {
      u32 address = 0;
      sal::ParseIPv4(host.c_str(), &address);
    }
  sal::THostList parsed;
  sal::ParseHostList(parsed, HashStringNS(text.c_str()), (size & 1) != 0);
  u32 address = 0;
  sal::ParseIPv4(text.c_str(), &address);
  return 0;
}
