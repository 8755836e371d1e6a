// Shader sources as the graphics back end splits them for GL: a "SNIB" blob of parts or one plain
// text. Every part handed out must lie inside the given bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gal/gles20/gles20.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<char> bytes(data, data + size);
  const char* source = bytes.empty() ? nullptr : bytes.data();
  const char* parts[qoz::gal::gles20::kMaxShaderParts];
  int32_t lengths[qoz::gal::gles20::kMaxShaderParts];
  uint32_t count = 0;
  if (!qoz::gal::gles20::SplitShaderSource(source, uint32_t(size), parts, lengths, count)) return 0;
  if (count == 0 || count > qoz::gal::gles20::kMaxShaderParts) __builtin_trap();
  for (uint32_t i = 0; i < count; ++i) {
    if (lengths[i] < 0 || parts[i] < source || parts[i] + lengths[i] > source + size) __builtin_trap();
    volatile char sink = 0;
    for (int32_t j = 0; j < lengths[i]; ++j) sink = sink + parts[i][j];
  }
  return 0;
}
