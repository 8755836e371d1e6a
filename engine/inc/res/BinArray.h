#pragma once
// A view of a binary array: count elements of width bytes each.
#include <cstring>

#include "qot/types.h"

namespace qoz::res {

struct BinArray {
  const void* mData = nullptr;
  u32 mWidth = 0;
  u32 mCount = 0;

  BinArray() = default;
  BinArray(const void* data, u32 width, u32 count) : mData(data), mWidth(width), mCount(count) {}

  u64 GetByteSize() const { return u64(mWidth) * mCount; }

  bool operator==(const BinArray& o) const {
    if (mWidth != o.mWidth || mCount != o.mCount) return false;
    if (mData == o.mData) return true;
    const u64 bytes = GetByteSize();
    if (bytes == 0) return true;
    return mData && o.mData && std::memcmp(mData, o.mData, size_t(bytes)) == 0;
  }
  bool operator!=(const BinArray& o) const { return !(*this == o); }
};

// Elements of a numeric array handed to the editable-resource creators.
template <class T>
struct TypedArray {
  const T* mData = nullptr;
  u32 mCount = 0;

  TypedArray() = default;
  TypedArray(const T* data, u32 count) : mData(data), mCount(count) {}
};

}  // namespace qoz::res
