#pragma once
// The codec interface: one sample format of one channel group, decoded into a provider's output
// array. The output is handed over as a view; every codec writes only elements inside it.
#include "qot/types.h"
#include "res/CResLock.h"

namespace qoz::anm {

// A view {elements, count} over an output array.
template <class T>
struct TArray {
  T* mData = nullptr;
  u32 mCount = 0;

  TArray() = default;
  TArray(T* data, u32 count) : mData(data), mCount(count) {}
  template <class U>
  explicit TArray(const TArray<U>& o) : mData(o.mData), mCount(o.mCount) {}
};

class ICodec {
 public:
  virtual ~ICodec() = default;
  // The provider allocated its output of total elements.
  virtual void Acquire(u32 total) { (void)total; }
  // The provider freed its output: decoding state goes with it.
  virtual void Release() {}
  // The provider discards the codec: codecs of their own (heap) destroy themselves; shared ones stay.
  virtual void Destroy() {}
  // Writes the group's channels at the time in frames (single-frame codecs ignore it).
  virtual void Decode(const TArray<void>& output, const res::CResLock& group, float time) = 0;
};

}  // namespace qoz::anm
