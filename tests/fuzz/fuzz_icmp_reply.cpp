// Echo replies as the system hands them over, from anyone who can send ICMP: with and without the
// IPv4 header in front, against the identifier and sequence of the request (the input's first four
// bytes). A reply is never accepted with fewer bytes than its header.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qot/net/sockets/NetPing.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  const u16 identifier = u16(data[0] | data[1] << 8);
  const u16 sequence = u16(data[2] | data[3] << 8);
  // A copy of exactly the reply's bytes, so a read past them is caught.
  const std::vector<u8> reply(data + 4, data + size);
  const s32 n = s32(reply.size());
  for (const bool withIp : {false, true}) {
    const bool accepted = sal::CNetPingImp::IsReply(reply.data(), n, withIp, identifier, sequence);
    if (accepted && n < (withIp ? 28 : 8)) abort();
  }
  sal::CNetPingImp::Checksum(reply.data(), n);
  return 0;
}
