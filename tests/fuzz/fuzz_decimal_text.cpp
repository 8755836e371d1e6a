// Localised number texts normalised for parsing: the first byte picks the number of decimals, the
// rest is the text. The result keeps the text's length and holds at most one separator.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Game/CompareOperators.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const int decimals = int(data[0] % 8);
  std::vector<char> text(data + 1, data + size);
  text.push_back(0);
  const size_t length = std::strlen(text.data());
  std::vector<char> out(length + 1, '#');
  qoz::game::NormalizeDecimalText(text.data(), out.data(), decimals);
  if (std::strlen(out.data()) != length) __builtin_trap();
  int separators = 0;
  for (size_t i = 0; i < length; ++i) separators += out[i] == '.' || out[i] == ',';
  if (separators > 1) __builtin_trap();
  // In place gives the same text.
  std::vector<char> same(text.begin(), text.begin() + length + 1);
  qoz::game::NormalizeDecimalText(same.data(), same.data(), decimals);
  if (std::memcmp(same.data(), out.data(), length + 1) != 0) __builtin_trap();
  return 0;
}
