// Device and address tokens come from other players' profiles: a device token parses only from 64
// to 70 characters into 32 bytes, and an address token gives a loopback or private IPv4 host of at
// most 31 characters and a port 1 to 65535, or nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzGameDocument.h"
#include "Social/notifications/PushPayload.h"
#include "sal/net/socket.h"

using namespace qoz;
using namespace qoz::social::notifications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 512) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  u8 token[kTokenBytes];
  if (ParseDeviceToken(text.c_str(), token)) {
    const size_t length = std::strlen(text.c_str());
    if (length < 64 || length > 70) abort();
  }
  char host[kMaxHostLength + 1];
  u16 port = 0;
  if (ParseAddressToken(text.c_str(), host, port)) {
    if (port == 0 || std::strlen(host) > kMaxHostLength) abort();
    u32 address = 0;
    if (!sal::ParseIPv4(host, &address)) abort();
    const u8* b = reinterpret_cast<const u8*>(&address);
    if (!IsPrivateOrLoopback((u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | b[3])) abort();
  } else if (host[0] != '\0' || port != 0) {
    abort();
  }
  return 0;
}
