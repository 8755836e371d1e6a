// Multicast DNS datagrams come from anyone on the link: the reader must stay within the datagram
// (compression pointers included), keep within its caps, and what it accepts must hold together:
// every name fits 255 bytes and every record's data lies inside the datagram.
#include <cstdint>
#include <cstdlib>

#include "com/zeroconf/CMDnsPacket.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > sal::kMDnsMaxPacket) return 0;
  static sal::TMDnsMessage sMessage;
  if (!sal::ReadMDnsPacket(data, u32(size), 32, 64, sMessage)) return 0;
  if (sMessage.mQuestions.size() > 32 || sMessage.mRecords.size() > 64) abort();
  for (const sal::TMDnsRecord& r : sMessage.mRecords) {
    if (r.mData < data || r.mData + r.mDataLength > data + size) abort();
    char text[1100];
    r.mName.ToText(text, sizeof(text), true);
    r.mTarget.ToText(text, sizeof(text), false);
  }
  // A name read at every offset must also stay within the datagram.
  for (u32 at = 12; at < size && at < 64; ++at) {
    sal::TMDnsName name;
    u32 next = 0;
    if (sal::ReadMDnsName(data, u32(size), at, name, &next) && (next > size || name.mLength == 0)) abort();
  }
  return 0;
}
