#pragma once
// One contiguous run of elements described by value: the element stride in bytes, the element's type
// id and size, and the begin and end of the run. Listeners get runs of a container without knowing
// the container.
#include "qot/dtl/TypeId.h"
#include "qot/types.h"

namespace qoz::dtl {

template <class T>
struct TStrideIterator {
  u32 mStride = sizeof(T);
  u32 mType = TypeId<T>::Id();
  u32 mTypeSize = sizeof(T);
  const T* mBegin = nullptr;
  const T* mEnd = nullptr;

  TStrideIterator() = default;
  TStrideIterator(const T* begin, const T* end) : mBegin(begin), mEnd(end) {}

  u32 size() const {
    return mBegin && mStride ? static_cast<u32>((reinterpret_cast<const char*>(mEnd) -
                                                 reinterpret_cast<const char*>(mBegin)) / mStride)
                             : 0;
  }
  bool empty() const { return size() == 0; }
  const T& operator[](u32 i) const {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(mBegin) + static_cast<size_t>(i) * mStride);
  }
};

}  // namespace qoz::dtl
