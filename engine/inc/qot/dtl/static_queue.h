#pragma once
// qoz::dtl::static_queue<T, N>: a ring of N elements. Element i (0 = oldest) lives at slot
// (head + i) mod N. Pushing onto a full queue drops the oldest element.
#include <new>

#include "qot/types.h"

namespace qoz::dtl {

template <class T, u32 N>
class static_queue {
  static_assert(N > 0, "static_queue needs at least one slot");

 public:
  static_queue() = default;
  static_queue(const static_queue& o) {
    for (u32 i = 0; i < o.mCount; ++i) push(o[i]);
  }
  static_queue& operator=(const static_queue& o) {
    if (this != &o) {
      clear();
      for (u32 i = 0; i < o.mCount; ++i) push(o[i]);
    }
    return *this;
  }
  ~static_queue() { clear(); }

  u32 size() const { return mCount; }
  static constexpr u32 capacity() { return N; }
  bool empty() const { return mCount == 0; }
  bool full() const { return mCount == N; }
  u32 head() const { return mHead; }

  T& operator[](u32 i) { return *slot((mHead + i) % N); }
  const T& operator[](u32 i) const { return *slot((mHead + i) % N); }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[mCount - 1]; }
  const T& back() const { return (*this)[mCount - 1]; }

  // Answers the stored element.
  T* push(const T& value) {
    if (mCount < N) {
      T* p = ::new (static_cast<void*>(slot((mHead + mCount) % N))) T(value);
      ++mCount;
      return p;
    }
    // Full: the oldest element makes room for the new one.
    const T copy(value);  // value may be the element about to go
    T* p = slot(mHead);
    p->~T();
    mHead = (mHead + 1) % N;
    return ::new (static_cast<void*>(p)) T(copy);
  }
  // False when empty.
  bool pop() {
    if (!mCount) return false;
    slot(mHead)->~T();
    mHead = (mHead + 1) % N;
    --mCount;
    return true;
  }
  bool pop(T& out) {
    if (!mCount) return false;
    out = front();
    return pop();
  }
  void clear() {
    while (pop()) {
    }
    mHead = 0;
  }

 private:
  T* slot(u32 i) { return reinterpret_cast<T*>(mStorage + static_cast<u64>(i) * sizeof(T)); }
  const T* slot(u32 i) const { return reinterpret_cast<const T*>(mStorage + static_cast<u64>(i) * sizeof(T)); }

  alignas(T) unsigned char mStorage[N * sizeof(T)];
  u32 mHead = 0;
  u32 mCount = 0;
};

}  // namespace qoz::dtl
