#pragma once
// Joins up to three texts into one interned string without a length limit of its own.
#include <cstring>

#include "qot/strings/HashString.h"
#include "qot/mem/memory.h"

namespace qoz::qot::io {

template <class TMgr>
HashString<TMgr> JoinText(const char* a, u32 na, const char* b, u32 nb, const char* c, u32 nc) {
  const u64 total = u64(na) + nb + nc;
  if (total >= 0x7FFFFFFFu) return HashString<TMgr>();
  char local[512];
  char* buffer = total < sizeof local ? local : static_cast<char*>(mem::Alloc(u32(total) + 1, 0, nullptr));
  if (!buffer) return HashString<TMgr>();
  std::memcpy(buffer, a, na);
  std::memcpy(buffer + na, b, nb);
  std::memcpy(buffer + na + nb, c, nc);
  HashString<TMgr> result(buffer, u32(total));
  if (buffer != local) mem::Free(buffer, nullptr);
  return result;
}

}  // namespace qoz::qot::io
