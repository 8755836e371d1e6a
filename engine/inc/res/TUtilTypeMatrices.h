#pragma once
// Catalogue entries of the float matrices and the quaternion ("TMat3x3f", "TMat3x4f", "TMat4x4f",
// "TQuatf"), every float through the "float" entry. A matrix is one flat array of its floats in
// memory order, row after row (never nested rows), and prints "[ ( 1.000000 0.000000 ... ) ... ] ";
// a quaternion is a dictionary keyed "X", "Y", "Z", "W" and prints like the vectors.
#include "numeric/GMat.h"
#include "numeric/TQuaternion.h"
#include "res/TUtilTypeFixed.h"

namespace qoz::qot {

template <u32 kRowCount, u32 kColumnCount>
struct TUtilTypeRows {
  static constexpr u32 kRows = kRowCount;
  static constexpr u32 kColumns = kColumnCount;
};
using TUtilTypeRows3x3 = TUtilTypeRows<3, 3>;
using TUtilTypeRows3x4 = TUtilTypeRows<3, 4>;
using TUtilTypeRows4x4 = TUtilTypeRows<4, 4>;
struct TUtilTypeKeysXYZW {
  static constexpr const char* kKeys[] = {"X", "Y", "Z", "W"};
};

QOZ_UTIL_TYPE_FIXED(GMat3x3<float>, float, TUtilTypeRows3x3);
QOZ_UTIL_TYPE_FIXED(GMat3x4<float>, float, TUtilTypeRows3x4);
QOZ_UTIL_TYPE_FIXED(GMat4x4<float>, float, TUtilTypeRows4x4);
QOZ_UTIL_TYPE_FIXED(numeric::TQuaternion<float>, float, TUtilTypeKeysXYZW);

}  // namespace qoz::qot
