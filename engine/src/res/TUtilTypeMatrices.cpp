#include "res/TUtilTypeMatrices.h"

namespace qoz::qot {

template class TUtilTypeFixed<GMat3x3<float>, float, TUtilTypeRows3x3>;
template class TUtilTypeFixed<GMat3x4<float>, float, TUtilTypeRows3x4>;
template class TUtilTypeFixed<GMat4x4<float>, float, TUtilTypeRows4x4>;
template class TUtilTypeFixed<numeric::TQuaternion<float>, float, TUtilTypeKeysXYZW>;

}  // namespace qoz::qot
