#pragma once
// Catalogue entries of the small vectors and the colour ("TVec2i" ... "TVec4f", "gal_TColor"): in an
// editable resource a dictionary of their components, keyed "X", "Y", "Z", "T" for the vectors (the
// fourth key is "T", never "W") and "R", "G", "B", "A" for the colour, each component a bare cell of
// its own type's entry. Texts read "( 1.000000 2.000000  )".
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "res/TUtilTypeFixed.h"

namespace qoz::qot {

struct TUtilTypeKeysXY {
  static constexpr const char* kKeys[] = {"X", "Y"};
};
struct TUtilTypeKeysXYZ {
  static constexpr const char* kKeys[] = {"X", "Y", "Z"};
};
struct TUtilTypeKeysXYZT {
  static constexpr const char* kKeys[] = {"X", "Y", "Z", "T"};
};
struct TUtilTypeKeysRGBA {
  static constexpr const char* kKeys[] = {"R", "G", "B", "A"};
};

#define QOZ_UTIL_TYPE_GVEC(E)                                     \
  QOZ_UTIL_TYPE_FIXED(GVec2<E>, E, TUtilTypeKeysXY);              \
  QOZ_UTIL_TYPE_FIXED(GVec3<E>, E, TUtilTypeKeysXYZ);             \
  QOZ_UTIL_TYPE_FIXED(GVec4<E>, E, TUtilTypeKeysXYZT)

QOZ_UTIL_TYPE_GVEC(int);
QOZ_UTIL_TYPE_GVEC(unsigned int);
QOZ_UTIL_TYPE_GVEC(signed char);
QOZ_UTIL_TYPE_GVEC(short);
QOZ_UTIL_TYPE_GVEC(unsigned char);
QOZ_UTIL_TYPE_GVEC(unsigned short);
QOZ_UTIL_TYPE_GVEC(float);
QOZ_UTIL_TYPE_FIXED(GColor<float>, float, TUtilTypeKeysRGBA);
#undef QOZ_UTIL_TYPE_GVEC

}  // namespace qoz::qot
