#pragma once
// The text form of a digest that file names made from digests use.
#include "qot/hash/THashValue.h"

namespace qoz::qot {

// 8 x N lowercase hexadecimal digits and a terminator: the words in order, each from its least
// significant nibble upwards, so the MD5 of "abc" reads 09100589c32df40b6d69f3d7821ef727 (its usual
// spelling is 900150983cd24fb0d6963f7d28e17f72). Names written this way stay readable by whatever
// looks the files up by digest.
template <u32 N>
void GetHexHash(const THashValue<N>& hash, char (&out)[8 * N + 1]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (u32 w = 0; w < N; ++w)
    for (u32 n = 0; n < 8; ++n) out[w * 8 + n] = kDigits[(hash.mWords[w] >> (n * 4)) & 0xF];
  out[8 * N] = 0;
}

}  // namespace qoz::qot
