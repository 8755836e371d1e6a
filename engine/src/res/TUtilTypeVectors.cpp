#include "res/TUtilTypeVectors.h"

namespace qoz::qot {

#define QOZ_UTIL_TYPE_GVEC(E)                                    \
  template class TUtilTypeFixed<GVec2<E>, E, TUtilTypeKeysXY>;   \
  template class TUtilTypeFixed<GVec3<E>, E, TUtilTypeKeysXYZ>;  \
  template class TUtilTypeFixed<GVec4<E>, E, TUtilTypeKeysXYZT>

QOZ_UTIL_TYPE_GVEC(int);
QOZ_UTIL_TYPE_GVEC(unsigned int);
QOZ_UTIL_TYPE_GVEC(signed char);
QOZ_UTIL_TYPE_GVEC(short);
QOZ_UTIL_TYPE_GVEC(unsigned char);
QOZ_UTIL_TYPE_GVEC(unsigned short);
QOZ_UTIL_TYPE_GVEC(float);
template class TUtilTypeFixed<GColor<float>, float, TUtilTypeKeysRGBA>;
#undef QOZ_UTIL_TYPE_GVEC

}  // namespace qoz::qot
