// Descriptors of the resource module's property value types.
#include "res/ResPropTypes.h"

namespace qoz::res {
namespace {
template <class... T>
void Build() {
  (CPropTypeBuilder<T>::Get(), ...);
}
}  // namespace

void RegisterResPropTypes() {
  Build<void*, const char*, unsigned int, int, float, qot::HashStringNS, resFileId, CPropTable, CResLock, resLock,
        CEditResRef>();
  Build<GVec2<unsigned int>, GVec3<unsigned int>, GVec4<unsigned int>, GVec2<int>, GVec3<int>, GVec4<int>,
        GVec2<float>, GVec3<float>, GVec4<float>, GMat3x3<float>, GMat3x4<float>, GMat4x4<float>>();
  Build<dtl::vector<unsigned int>, dtl::vector<GVec2<unsigned int>>, dtl::vector<GVec3<unsigned int>>,
        dtl::vector<GVec4<unsigned int>>, dtl::vector<int>, dtl::vector<GVec2<int>>, dtl::vector<GVec3<int>>,
        dtl::vector<GVec4<int>>, dtl::vector<float>, dtl::vector<GVec2<float>>, dtl::vector<GVec3<float>>,
        dtl::vector<GVec4<float>>, dtl::vector<GMat3x3<float>>, dtl::vector<GMat3x4<float>>,
        dtl::vector<GMat4x4<float>>, dtl::vector<dtl::basic_string<char>>, dtl::vector<qot::HashStringNS>,
        dtl::vector<resFileId>>();
}

}  // namespace qoz::res
