#pragma once
// Matrices of 3x3, 3x4 and 4x4 elements, kept as one array in storage order.
namespace qoz {

template <class T, unsigned N>
struct GMatStorage {
  static constexpr unsigned kCount = N;
  T m[N]{};
  T& operator[](unsigned i) { return m[i]; }
  const T& operator[](unsigned i) const { return m[i]; }
  bool operator==(const GMatStorage& o) const {
    for (unsigned i = 0; i < N; ++i)
      if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const GMatStorage& o) const { return !(*this == o); }
};

template <class T>
struct GMat3x3 : GMatStorage<T, 9> {};
template <class T>
struct GMat3x4 : GMatStorage<T, 12> {};
template <class T>
struct GMat4x4 : GMatStorage<T, 16> {};

}  // namespace qoz
