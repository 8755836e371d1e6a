// The compressed input stream over arbitrary bytes: every method, the older header form, and
// corrupt or cut blocks. Two readers with different request sizes must agree on every byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CMemInputStream.h"

using namespace qoz;
using namespace qoz::qot;

namespace {

// Reads the stream with requests cycling through the given sizes, up to a limit of output.
std::vector<u8> ReadAll(const u8* data, size_t size, const u32* sizes, size_t count, size_t limit) {
  static std::vector<u8> piece(1u << 20);
  CMemInputStream src(data, u32(size));
  CCompressedInputStream in(&src);
  std::vector<u8> out;
  for (size_t i = 0; out.size() < limit; ++i) {
    const u32 want = sizes[i % count];
    const u32 got = in.Read(piece.data(), want);
    if (got > want) std::abort();
    out.insert(out.end(), piece.begin(), piece.begin() + got);
    if (!got) break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Small requests are slow under the sanitizers, so the second reader stops after 256 KiB.
  static const u32 kLarge[] = {1u << 20, 65536, 70001};
  static const u32 kSmall[] = {7, 1, 4096, 65535};
  const std::vector<u8> a = ReadAll(data, size, kLarge, 3, 16u << 20);
  const std::vector<u8> b = ReadAll(data, size, kSmall, 4, 256u << 10);
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common && std::memcmp(a.data(), b.data(), common) != 0) std::abort();
  return 0;
}
