#pragma once
// Matrices of 3x3, 3x4 and 4x4 elements, row after row in one array: element (row, column) lies at
// row * columns + column. Points are column vectors, so a 3x4 transform holds its rotation (and scale)
// in columns 0 to 2 and its translation in column 3; it is a 4x4 matrix without its last row 0 0 0 1.
// Default construction gives all zeros; Identity() gives the unit matrix.
namespace qoz {

template <class T, unsigned R, unsigned C>
struct GMatStorage {
  static constexpr unsigned kRows = R;
  static constexpr unsigned kColumns = C;
  static constexpr unsigned kCount = R * C;
  T m[R * C]{};
  T& operator[](unsigned i) { return m[i]; }
  const T& operator[](unsigned i) const { return m[i]; }
  T& operator()(unsigned row, unsigned column) { return m[row * C + column]; }
  const T& operator()(unsigned row, unsigned column) const { return m[row * C + column]; }
  bool operator==(const GMatStorage& o) const {
    for (unsigned i = 0; i < R * C; ++i)
      if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const GMatStorage& o) const { return !(*this == o); }
};

template <class T>
struct GMat3x3 : GMatStorage<T, 3, 3> {
  static GMat3x3 Identity() {
    GMat3x3 r;
    r.m[0] = r.m[4] = r.m[8] = T(1);
    return r;
  }
};

template <class T>
struct GMat3x4 : GMatStorage<T, 3, 4> {
  static GMat3x4 Identity() {
    GMat3x4 r;
    r.m[0] = r.m[5] = r.m[10] = T(1);
    return r;
  }
};

template <class T>
struct GMat4x4 : GMatStorage<T, 4, 4> {
  static GMat4x4 Identity() {
    GMat4x4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = T(1);
    return r;
  }
};

namespace gla {

template <class T, unsigned R, unsigned C>
struct TMatrixOf;
template <class T>
struct TMatrixOf<T, 3, 3> {
  using Type = GMat3x3<T>;
};
template <class T>
struct TMatrixOf<T, 3, 4> {
  using Type = GMat3x4<T>;
};
template <class T>
struct TMatrixOf<T, 4, 4> {
  using Type = GMat4x4<T>;
};

// The collision and geometry code names matrices by rows and columns; the same values as GMatRxC.
template <class T, unsigned R, unsigned C>
using TMatrix = typename TMatrixOf<T, R, C>::Type;

}  // namespace gla
}  // namespace qoz
