#pragma once
// Per-type element operations. A vector's element descriptor points at these, so one compiled body of
// the vector operations serves every element type. Specialise for types that copy differently.
#include <new>

namespace qoz::dtl {

template <class T>
struct manipulator {
  static void destroy(void* p) { static_cast<T*>(p)->~T(); }
  static void createcopy(void* dst, const void* src) {
    if (dst) ::new (dst) T(*static_cast<const T*>(src));
  }
};

}  // namespace qoz::dtl
