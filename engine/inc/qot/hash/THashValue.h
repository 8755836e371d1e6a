#pragma once
// A digest of N 32-bit words (THashValue<4> carries MD5 and MurmurHash3 results).
#include "qot/types.h"

namespace qoz::qot {

template <u32 N>
struct THashValue {
  u32 mWords[N] = {};

  bool operator==(const THashValue& o) const {
    for (u32 i = 0; i < N; ++i)
      if (mWords[i] != o.mWords[i]) return false;
    return true;
  }
  bool operator!=(const THashValue& o) const { return !(*this == o); }
  // Word 0 is the most significant, so pools keyed by digest sort the same on every build.
  bool operator<(const THashValue& o) const {
    for (u32 i = 0; i < N; ++i)
      if (mWords[i] != o.mWords[i]) return mWords[i] < o.mWords[i];
    return false;
  }
  // The digest's bytes in memory order (each word little-endian), as MD5 prints them.
  u8 Byte(u32 i) const { return u8(mWords[i >> 2] >> ((i & 3) * 8)); }
};

}  // namespace qoz::qot
