#pragma once
// Feeds text to a hash lower-cased (A-Z only), through a stack buffer so no allocation is needed.
#include "qot/types.h"

namespace qoz::qot::detail {

template <class THash>
void FeedLowerCase(THash& hash, const char* text, u32 length) {
  char scratch[1024];
  while (length) {
    const u32 n = length < sizeof(scratch) ? length : u32(sizeof(scratch));
    for (u32 i = 0; i < n; ++i) {
      const char ch = text[i];
      scratch[i] = (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
    }
    hash.Update(scratch, n);
    text += n;
    length -= n;
  }
}

}  // namespace qoz::qot::detail
