#pragma once
// Matrices of 3x3, 3x4 and 4x4 elements, row after row in one array: element (row, column) lies at
// row * columns + column. Points are column vectors, so a 3x4 transform holds its rotation (and scale)
// in columns 0 to 2 and its translation in column 3; it is a 4x4 matrix without its last row 0 0 0 1.
// Default construction gives all zeros; Identity() gives the unit matrix.
#include <cmath>
#include <limits>
#include <type_traits>

#include "numeric/GVec.h"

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
  using GMatStorage<T, 3, 3>::m;
  GMat3x3() = default;
  // Element by element into another element type (a float matrix taken to double and back).
  template <class U>
  explicit GMat3x3(const GMat3x3<U>& o) {
    for (unsigned i = 0; i < 9; ++i) m[i] = static_cast<T>(o.m[i]);
  }
  static GMat3x3 Identity() {
    GMat3x3 r;
    r.m[0] = r.m[4] = r.m[8] = T(1);
    return r;
  }
  static GMat3x3 FromRows(const GVec3<T>& r0, const GVec3<T>& r1, const GVec3<T>& r2) {
    GMat3x3 r;
    r.SetRow(0, r0);
    r.SetRow(1, r1);
    r.SetRow(2, r2);
    return r;
  }
  static GMat3x3 FromColumns(const GVec3<T>& c0, const GVec3<T>& c1, const GVec3<T>& c2) {
    GMat3x3 r;
    r.SetColumn(0, c0);
    r.SetColumn(1, c1);
    r.SetColumn(2, c2);
    return r;
  }
  GVec3<T> Row(unsigned i) const { return GVec3<T>(m[i * 3], m[i * 3 + 1], m[i * 3 + 2]); }
  GVec3<T> Column(unsigned j) const { return GVec3<T>(m[j], m[3 + j], m[6 + j]); }
  void SetRow(unsigned i, const GVec3<T>& v) {
    m[i * 3] = v.x;
    m[i * 3 + 1] = v.y;
    m[i * 3 + 2] = v.z;
  }
  void SetColumn(unsigned j, const GVec3<T>& v) {
    m[j] = v.x;
    m[3 + j] = v.y;
    m[6 + j] = v.z;
  }
};

template <class T>
struct GMat3x4 : GMatStorage<T, 3, 4> {
  using GMatStorage<T, 3, 4>::m;
  GMat3x4() = default;
  // Element by element into another element type (a float matrix taken to double and back).
  template <class U>
  explicit GMat3x4(const GMat3x4<U>& o) {
    for (unsigned i = 0; i < 12; ++i) m[i] = static_cast<T>(o.m[i]);
  }
  static GMat3x4 Identity() {
    GMat3x4 r;
    r.m[0] = r.m[5] = r.m[10] = T(1);
    return r;
  }
  static GMat3x4 FromRotationTranslation(const GMat3x3<T>& rotation, const GVec3<T>& translation) {
    GMat3x4 r;
    r.SetRotation(rotation);
    r.SetTranslation(translation);
    return r;
  }
  GVec4<T> Row(unsigned i) const { return GVec4<T>(m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]); }
  // Columns 0 to 2 are the transformed local axes, column 3 the translation.
  GVec3<T> Column(unsigned j) const { return GVec3<T>(m[j], m[4 + j], m[8 + j]); }
  void SetColumn(unsigned j, const GVec3<T>& v) {
    m[j] = v.x;
    m[4 + j] = v.y;
    m[8 + j] = v.z;
  }
  GVec3<T> Translation() const { return Column(3); }
  void SetTranslation(const GVec3<T>& t) { SetColumn(3, t); }
  GMat3x3<T> Rotation() const {
    GMat3x3<T> r;
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned j = 0; j < 3; ++j) r(i, j) = m[i * 4 + j];
    return r;
  }
  void SetRotation(const GMat3x3<T>& rotation) {
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned j = 0; j < 3; ++j) m[i * 4 + j] = rotation(i, j);
  }
};

template <class T>
struct GMat4x4 : GMatStorage<T, 4, 4> {
  using GMatStorage<T, 4, 4>::m;
  GMat4x4() = default;
  // Element by element into another element type (a float matrix taken to double and back).
  template <class U>
  explicit GMat4x4(const GMat4x4<U>& o) {
    for (unsigned i = 0; i < 16; ++i) m[i] = static_cast<T>(o.m[i]);
  }
  static GMat4x4 Identity() {
    GMat4x4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = T(1);
    return r;
  }
  // The 3x4 transform with its implied last row 0 0 0 1 written out.
  static GMat4x4 FromMat3x4(const GMat3x4<T>& a) {
    GMat4x4 r;
    for (unsigned i = 0; i < 12; ++i) r.m[i] = a.m[i];
    r.m[15] = T(1);
    return r;
  }
  GVec4<T> Row(unsigned i) const { return GVec4<T>(m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]); }
  GVec4<T> Column(unsigned j) const { return GVec4<T>(m[j], m[4 + j], m[8 + j], m[12 + j]); }
  // The top three rows, dropping the last.
  GMat3x4<T> ToMat3x4() const {
    GMat3x4<T> r;
    for (unsigned i = 0; i < 12; ++i) r.m[i] = m[i];
    return r;
  }
};

template <class M>
inline constexpr bool kIsGMat = false;
template <class T>
inline constexpr bool kIsGMat<GMat3x3<T>> = true;
template <class T>
inline constexpr bool kIsGMat<GMat3x4<T>> = true;
template <class T>
inline constexpr bool kIsGMat<GMat4x4<T>> = true;
template <class M>
concept AnyGMat = kIsGMat<M>;

// Element by element: sums of mass matrices, blends.
template <AnyGMat M>
M operator+(const M& a, const M& b) {
  M r;
  for (unsigned i = 0; i < M::kCount; ++i) r.m[i] = a.m[i] + b.m[i];
  return r;
}
template <AnyGMat M>
M operator-(const M& a, const M& b) {
  M r;
  for (unsigned i = 0; i < M::kCount; ++i) r.m[i] = a.m[i] - b.m[i];
  return r;
}
template <AnyGMat M, class T>
  requires std::is_arithmetic_v<T>
M operator*(const M& a, T s) {
  M r;
  for (unsigned i = 0; i < M::kCount; ++i) r.m[i] = a.m[i] * s;
  return r;
}

// [v]×, the matrix with [v]× u = v × u.
template <class T>
GMat3x3<T> CrossMatrix(const GVec3<T>& v) {
  return GMat3x3<T>::FromRows(GVec3<T>(0, -v.z, v.y), GVec3<T>(v.z, 0, -v.x), GVec3<T>(-v.y, v.x, 0));
}

// Products. Each result is built in a local first, so a product may be written over one of its factors.

template <class T>
GMat3x3<T> operator*(const GMat3x3<T>& a, const GMat3x3<T>& b) {
  GMat3x3<T> r;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  return r;
}

template <class T>
GVec3<T> operator*(const GMat3x3<T>& a, const GVec3<T>& v) {
  return GVec3<T>(a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
                  a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z);
}

// Affine product: both factors carry the implied last row 0 0 0 1.
template <class T>
GMat3x4<T> operator*(const GMat3x4<T>& a, const GMat3x4<T>& b) {
  GMat3x4<T> r;
  for (unsigned i = 0; i < 3; ++i) {
    for (unsigned j = 0; j < 4; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    r(i, 3) += a(i, 3);
  }
  return r;
}

template <class T>
GMat4x4<T> operator*(const GMat4x4<T>& a, const GMat4x4<T>& b) {
  GMat4x4<T> r;
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned j = 0; j < 4; ++j)
      r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
  return r;
}

template <class T>
GVec4<T> operator*(const GMat4x4<T>& a, const GVec4<T>& v) {
  return GVec4<T>(Dot(a.Row(0), v), Dot(a.Row(1), v), Dot(a.Row(2), v), Dot(a.Row(3), v));
}

// R p + t.
template <class T>
GVec3<T> TransformPoint(const GMat3x4<T>& a, const GVec3<T>& p) {
  return GVec3<T>(a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
                  a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
                  a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3));
}

// R v: directions and normals ignore the translation.
template <class T>
GVec3<T> TransformVector(const GMat3x4<T>& a, const GVec3<T>& v) {
  return GVec3<T>(a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
                  a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z);
}

// Rᵀ v: back through a rotation without inverting it.
template <class T>
GVec3<T> TransformVectorTransposed(const GMat3x4<T>& a, const GVec3<T>& v) {
  return GVec3<T>(a(0, 0) * v.x + a(1, 0) * v.y + a(2, 0) * v.z, a(0, 1) * v.x + a(1, 1) * v.y + a(2, 1) * v.z,
                  a(0, 2) * v.x + a(1, 2) * v.y + a(2, 2) * v.z);
}

// Mᵀ v without building the transpose.
template <class T>
GVec3<T> TransposedMul(const GMat3x3<T>& a, const GVec3<T>& v) {
  return GVec3<T>(a(0, 0) * v.x + a(1, 0) * v.y + a(2, 0) * v.z, a(0, 1) * v.x + a(1, 1) * v.y + a(2, 1) * v.z,
                  a(0, 2) * v.x + a(1, 2) * v.y + a(2, 2) * v.z);
}

template <class T>
GMat3x3<T> Transpose(const GMat3x3<T>& a) {
  GMat3x3<T> r;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) r(i, j) = a(j, i);
  return r;
}

template <class T>
GMat4x4<T> Transpose(const GMat4x4<T>& a) {
  GMat4x4<T> r;
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned j = 0; j < 4; ++j) r(i, j) = a(j, i);
  return r;
}

template <class T>
T Determinant(const GMat3x3<T>& a) {
  return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
         a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

namespace numeric {

// 1 / det, or false when the matrix has no usable inverse (a zero determinant, or one so small that its
// reciprocal overflows): singular matrices get a defined answer instead of infinities.
template <class T>
bool ReciprocalDeterminant(T det, T& inv) {
  if (!(det != T(0))) return false;
  inv = T(1) / det;
  return std::isfinite(inv) && inv != T(0);
}

// The power of two that brings the largest element near 1. Dividing by it first keeps the
// determinant of a well-conditioned matrix inside the float range whatever its scale (s · identity
// for s = 1e13 would overflow it, diag(1e-20) underflow it); powers of two scale exactly, so
// ordinary matrices get the very bits they got before. False for a zero or non-finite matrix.
template <class T>
bool InverseScaleExponent(const T* m, unsigned count, int& exponent) {
  T largest = T(0);
  for (unsigned i = 0; i < count; ++i) {
    const T v = std::fabs(m[i]);
    if (!std::isfinite(v)) return false;
    if (v > largest) largest = v;
  }
  if (!(largest > T(0))) return false;
  std::frexp(largest, &exponent);
  return true;
}

template <class M>
M ScaledBy(const M& a, int exponent) {
  M r;
  for (unsigned i = 0; i < M::kCount; ++i) r.m[i] = std::ldexp(a.m[i], exponent);
  return r;
}

template <class M>
bool AllFinite(const M& a) {
  for (unsigned i = 0; i < M::kCount; ++i)
    if (!std::isfinite(a.m[i])) return false;
  return true;
}

}  // namespace numeric

// The transposed matrix of cofactors: a · Adjugate(a) = Determinant(a) · identity.
template <class T>
GMat3x3<T> Adjugate(const GMat3x3<T>& a) {
  GMat3x3<T> adj;
  adj(0, 0) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  adj(0, 1) = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
  adj(0, 2) = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  adj(1, 0) = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  adj(1, 1) = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
  adj(1, 2) = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
  adj(2, 0) = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  adj(2, 1) = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
  adj(2, 2) = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
  return adj;
}

// Inverse through the adjugate of the matrix brought to unit scale. A singular matrix, or one whose
// inverse does not fit the type, writes the identity and answers false.
template <class T>
bool Inverse(GMat3x3<T>& out, const GMat3x3<T>& source) {
  int exponent = 0;
  T inv = T(0);
  GMat3x3<T> result;
  bool ok = numeric::InverseScaleExponent(source.m, GMat3x3<T>::kCount, exponent);
  if (ok) {
    const GMat3x3<T> a = numeric::ScaledBy(source, -exponent);
    const GMat3x3<T> adj = Adjugate(a);
    const T det = a(0, 0) * adj(0, 0) + a(0, 1) * adj(1, 0) + a(0, 2) * adj(2, 0);
    // The size of the products the determinant is made of: a determinant within a few roundings of
    // them is rounding noise (the rank-2 matrix {1..9} leaves one at some scales and not at others),
    // so the matrix is singular at float precision whatever its scale.
    const T terms = std::fabs(a(0, 0)) * (std::fabs(a(1, 1) * a(2, 2)) + std::fabs(a(1, 2) * a(2, 1))) +
                    std::fabs(a(0, 1)) * (std::fabs(a(1, 2) * a(2, 0)) + std::fabs(a(1, 0) * a(2, 2))) +
                    std::fabs(a(0, 2)) * (std::fabs(a(1, 0) * a(2, 1)) + std::fabs(a(1, 1) * a(2, 0)));
    ok = !(std::fabs(det) <= T(8) * std::numeric_limits<T>::epsilon() * terms) &&
         numeric::ReciprocalDeterminant(det, inv);
    if (ok) {
      result = numeric::ScaledBy(adj * inv, -exponent);
      ok = numeric::AllFinite(result);
    }
  }
  out = ok ? result : GMat3x3<T>::Identity();
  return ok;
}

// Inverse of an affine transform: (R t)⁻¹ = (R⁻¹, -R⁻¹ t). A singular R writes the identity and
// answers false.
template <class T>
bool Inverse(GMat3x4<T>& out, const GMat3x4<T>& a) {
  GMat3x3<T> r;
  if (!Inverse(r, a.Rotation())) {
    out = GMat3x4<T>::Identity();
    return false;
  }
  const GMat3x4<T> result = GMat3x4<T>::FromRotationTranslation(r, -(r * a.Translation()));
  const bool ok = numeric::AllFinite(result);
  out = ok ? result : GMat3x4<T>::Identity();
  return ok;
}

// Inverse of a rigid transform (orthonormal rotation): (Rᵀ, -Rᵀ t). Exact for rotations, no
// determinant involved; a scaled transform needs Inverse.
template <class T>
GMat3x4<T> InverseRigid(const GMat3x4<T>& a) {
  const GMat3x3<T> rt = Transpose(a.Rotation());
  return GMat3x4<T>::FromRotationTranslation(rt, -(rt * a.Translation()));
}

// General inverse: the sixteen cofactors form the adjugate, the determinant is the first row of the
// source against the first column of the adjugate. A singular matrix writes the identity and answers
// false.
template <class T>
bool Inverse(GMat4x4<T>& out, const GMat4x4<T>& source) {
  int exponent = 0;
  if (!numeric::InverseScaleExponent(source.m, GMat4x4<T>::kCount, exponent)) {
    out = GMat4x4<T>::Identity();
    return false;
  }
  const GMat4x4<T> a = numeric::ScaledBy(source, -exponent);
  const T* s = a.m;
  GMat4x4<T> c;
  T* d = c.m;
  d[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] + s[9] * s[7] * s[14] +
         s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
  d[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] - s[8] * s[7] * s[14] -
         s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
  d[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] + s[8] * s[7] * s[13] +
         s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
  d[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] - s[8] * s[6] * s[13] -
          s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
  d[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] - s[9] * s[3] * s[14] -
         s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
  d[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] + s[8] * s[3] * s[14] +
         s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
  d[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] - s[8] * s[3] * s[13] -
         s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
  d[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] + s[8] * s[2] * s[13] +
          s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
  d[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] +
         s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
  d[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] - s[4] * s[3] * s[14] -
         s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
  d[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] + s[4] * s[3] * s[13] +
          s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
  d[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] - s[4] * s[2] * s[13] -
          s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
  d[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] - s[5] * s[3] * s[10] -
         s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
  d[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] +
         s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
  d[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] -
          s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
  d[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] +
          s[8] * s[1] * s[6] - s[8] * s[2] * s[5];
  const T det = s[0] * d[0] + s[1] * d[4] + s[2] * d[8] + s[3] * d[12];
  T inv = T(0);
  GMat4x4<T> result;
  const bool ok = numeric::ReciprocalDeterminant(det, inv) &&
                  numeric::AllFinite(result = numeric::ScaledBy(c * inv, -exponent));
  out = ok ? result : GMat4x4<T>::Identity();
  return ok;
}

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

// The named forms the collision, rendering and editor code call. The trailing flag is part of their
// calling convention and changes nothing. Results are computed before they are stored, so out may be
// one of the operands.

// out = a⁻¹ b for a rigid a: out.R = a.Rᵀ b.R, out.t = a.Rᵀ (b.t - a.t).
template <class M>
void Mul_InvMat3x4_Mat3x4(M& out, const M& a, const M& b, bool /*flag*/) {
  M r;
  for (unsigned j = 0; j < 3; ++j) r.SetColumn(j, TransformVectorTransposed(a, b.Column(j)));
  r.SetTranslation(TransformVectorTransposed(a, b.Translation() - a.Translation()));
  out = r;
}

// out = a b, both affine.
template <class M>
void Mul_Mat3x4_Mat3x4(M& out, const M& a, const M& b, bool /*flag*/) {
  out = a * b;
}

// General 4x4 inverse; a singular source gives the identity and false.
template <class R, class S>
bool FullInverse_Mat4x4(R& out, const S& source, bool /*flag*/) {
  return Inverse(out, source);
}

}  // namespace gla
}  // namespace qoz
