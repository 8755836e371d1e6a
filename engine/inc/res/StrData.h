#pragma once
// A view of string characters and their length; inside a resource the characters end with a NUL.
#include <cstring>

#include "qot/types.h"

namespace qoz::res {

struct StrData {
  const char* mStr = nullptr;
  u32 mLength = 0;

  StrData() = default;
  StrData(const char* str, u32 length) : mStr(str), mLength(length) {}
  explicit StrData(const char* str) : mStr(str), mLength(str ? u32(std::strlen(str)) : 0) {}

  // Same length and same bytes.
  bool operator==(const StrData& o) const {
    if (mLength != o.mLength) return false;
    return mLength == 0 || mStr == o.mStr || std::memcmp(mStr, o.mStr, mLength) == 0;
  }
  bool operator!=(const StrData& o) const { return !(*this == o); }
};

}  // namespace qoz::res
