// The text decoders outside input reaches: Base64 (keys and blobs from servers) and the UTF-8
// upper-casing of names. The first byte picks the output room.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qot/hash/base64.h"
#include "qot/mem/memory.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/utf8.h"

using namespace qoz;
using namespace qoz::qot;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (mem::RegisterDefaultFactories(), mem::InstallAllocators(), CHStrMgr::Init(), true);
  (void)ready;
  if (size < 1 || size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    CDynamicMemOutputStream out(16);
    Base64Decode(text.data(), u32(text.size()), out);
    // Every four characters make at most three bytes.
    if (out.mSize > (text.size() + 3) / 4 * 3) abort();
  }
  const u32 room = data[0];
  std::vector<char> upper(room + 1, '\x7f');
  const u32 written = Utf8ToUpper(text.c_str(), upper.data(), room);
  if (room && written >= room) abort();
  if (upper[room] != '\x7f') abort();
  return 0;
}
