#pragma once
// qoz::dtl::variant<Ts...>: one value of a list of types, or nothing. index() is 0 when empty, else
// 1 + the position of the held type in the list.
#include <new>
#include <type_traits>

#include "qot/types.h"

namespace qoz::dtl {

namespace detail {
template <class T, class... Ts>
struct IndexOf;
template <class T>
struct IndexOf<T> {
  static constexpr u32 value = 0;  // not in the list
};
template <class T, class U, class... Ts>
struct IndexOf<T, U, Ts...> {
  static constexpr u32 value = std::is_same_v<T, U> ? 1 : (IndexOf<T, Ts...>::value ? 1 + IndexOf<T, Ts...>::value : 0);
};
template <class... Ts>
constexpr u32 MaxSize() {
  u32 m = 1;
  ((m = sizeof(Ts) > m ? static_cast<u32>(sizeof(Ts)) : m), ...);
  return m;
}
template <class... Ts>
constexpr u32 MaxAlign() {
  u32 m = 1;
  ((m = alignof(Ts) > m ? static_cast<u32>(alignof(Ts)) : m), ...);
  return m;
}
}  // namespace detail

template <class... Ts>
class variant {
 public:
  template <class T>
  static constexpr u32 index_of = detail::IndexOf<T, Ts...>::value;

  variant() = default;
  variant(const variant& o) { copy_from(o); }
  template <class T>
    requires(detail::IndexOf<std::remove_cvref_t<T>, Ts...>::value != 0)
  variant(const T& value) {
    set(value);
  }
  ~variant() { reset(); }

  variant& operator=(const variant& o) {
    if (this != &o) {
      reset();
      copy_from(o);
    }
    return *this;
  }
  template <class T>
    requires(detail::IndexOf<std::remove_cvref_t<T>, Ts...>::value != 0)
  variant& operator=(const T& value) {
    set(value);
    return *this;
  }

  u32 index() const { return mIndex; }
  bool empty() const { return mIndex == 0; }
  template <class T>
  bool is() const {
    return index_of<T> != 0 && mIndex == index_of<T>;
  }
  // Null when the variant holds another type.
  template <class T>
  T* get() {
    return is<T>() ? reinterpret_cast<T*>(mStorage) : nullptr;
  }
  template <class T>
  const T* get() const {
    return is<T>() ? reinterpret_cast<const T*>(mStorage) : nullptr;
  }
  template <class T>
  T* set(const T& value) {
    static_assert(index_of<T> != 0, "type not held by this variant");
    if (is<T>()) {
      *get<T>() = value;
      return get<T>();
    }
    const T copy(value);  // value may live inside the current one
    reset();
    T* p = ::new (static_cast<void*>(mStorage)) T(copy);
    mIndex = index_of<T>;
    return p;
  }
  void reset() {
    if (mIndex) destroy_at<Ts...>(1);
    mIndex = 0;
  }

 private:
  template <class T, class... Rest>
  void destroy_at(u32 i) {
    if (i == mIndex) {
      reinterpret_cast<T*>(mStorage)->~T();
      return;
    }
    if constexpr (sizeof...(Rest) > 0) destroy_at<Rest...>(i + 1);
  }
  template <class T, class... Rest>
  void copy_at(const variant& o, u32 i) {
    if (i == o.mIndex) {
      ::new (static_cast<void*>(mStorage)) T(*reinterpret_cast<const T*>(o.mStorage));
      mIndex = i;
      return;
    }
    if constexpr (sizeof...(Rest) > 0) copy_at<Rest...>(o, i + 1);
  }
  void copy_from(const variant& o) {
    if (o.mIndex) copy_at<Ts...>(o, 1);
  }

  alignas(detail::MaxAlign<Ts...>()) unsigned char mStorage[detail::MaxSize<Ts...>()];
  u32 mIndex = 0;
};

}  // namespace qoz::dtl
