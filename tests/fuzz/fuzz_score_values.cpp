// The score values of "Community_ReportScore_Values", a text the game's flow or a states file sets:
// split into 64-bit values or refused, never a cut value, never past the text's end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/module/CCommunityModule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  qoz::dtl::vector<qoz::s64> values;
  qoz::com::SplitScoreValues(text.data(), values);
  // Each token gives at most one value.
  size_t tokens = 1;
  for (char c : text) tokens += c == ';';
  if (values.size() > tokens) __builtin_trap();
  return 0;
}
