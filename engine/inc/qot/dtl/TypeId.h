#pragma once
// A type's identity: the address of its TypeId record, and the non-zero 32-bit value stored in it.
// Values are handed out in order of first use rather than taken from the address, so they stay unique
// when addresses do not fit in 32 bits. 0 means no type.
#include <type_traits>

#include "qot/types.h"

namespace qoz::dtl {

struct TTypeIdInfo {
  u32 mValue;
};

// The next free value; thread-safe.
u32 NewTypeIdValue();

namespace detail {
template <class T>
struct TypeIdRecord {
  static const TTypeIdInfo* Get() {
    static const TTypeIdInfo sInstance{NewTypeIdValue()};
    return &sInstance;
  }
};
}  // namespace detail

// const and volatile are not part of the identity.
template <class T>
struct TypeId {
  static const TTypeIdInfo* Get() { return detail::TypeIdRecord<std::remove_cv_t<T>>::Get(); }
  static u32 Id() { return Get()->mValue; }
};

inline u32 TypeIdValue(const TTypeIdInfo* info) { return info ? info->mValue : 0; }

}  // namespace qoz::dtl
