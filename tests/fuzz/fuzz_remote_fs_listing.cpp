// A listing payload as a remote file system takes it: a compressed stream, then the folder and file
// records, every count checked against the bytes left.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qot/io/RemoteFileProtocol.h"

using namespace qoz;
using namespace qoz::qot::io::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  TListing listing;
  // Plain records, and the same bytes as a compressed payload.
  if (DecodeListing(data, u32(size), listing)) {
    std::vector<u8> again;
    EncodeListing(listing, again);
    if (again.size() != size) abort();
  }
  std::vector<u8> plain;
  if (DecompressAll(data, u32(size), 1 << 20, plain)) DecodeListing(plain.data(), u32(plain.size()), listing);
  return 0;
}
