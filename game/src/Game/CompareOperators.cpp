#include "Game/CompareOperators.h"

#include <strings.h>

#include <cstring>

namespace qoz::game {

int ParseCompareOperator(const char* word) {
  static const char* const kWords[] = {"eq", "not", "gt", "gteq", "lt", "lteq"};
  if (!word) return -1;
  for (int i = 0; i < 6; ++i)
    if (strcasecmp(word, kWords[i]) == 0) return i;
  return -1;
}

bool CompareValues(int op, float a, float b) {
  switch (op) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a > b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a <= b;
    default: return false;
  }
}

void NormalizeDecimalText(const char* source, char* destination, int decimals) {
  if (!source || !destination) return;
  const size_t n = std::strlen(source);
  destination[n] = 0;
  size_t free = n;  // positions [0, free) are still unwritten
  int kept = 0;
  bool seen = false;
  for (size_t i = n; i-- > 0;) {
    const char c = source[i];
    if (c == '.' || c == ',') {
      if (!seen) destination[--free] = c;
      seen = true;
      continue;
    }
    destination[--free] = c;
    if (kept >= decimals) seen = true;
    ++kept;
  }
  while (free > 0) destination[--free] = '0';
}

}  // namespace qoz::game
