// The one list of the catalogue's base types. Base k sits at positions 3k (the value), 3k + 1 ("v_",
// its array) and 3k + 2 ("v_v_", its nested array); a type's entry is registered before the entries
// built on it, so every element position is found at registration. Stored files and peers name
// types by these names, and positions are fixed by this order: a new base goes where its line
// stands, never elsewhere.
#include "res/UtilTypesFill.h"

#include "res/TUtilTypeComposites.h"
#include "res/TUtilTypeMatrices.h"
#include "res/TUtilTypeNumbers.h"
#include "res/TUtilTypeStrings.h"
#include "res/TUtilTypeVectors.h"
#include "res/TUtilTypeVector.h"

namespace qoz::res {

void FillUtilTypes(qot::CUtilTypes& types) {
  using qot::AddUtilTypeForms;
  AddUtilTypeForms<float>(types, "float");
  AddUtilTypeForms<unsigned int>(types, "uint32");
  AddUtilTypeForms<int>(types, "int32");
  AddUtilTypeForms<qot::HashStringNS>(types, "StrId");
  AddUtilTypeForms<bool>(types, "bool");
  AddUtilTypeForms<unsigned short>(types, "uint16");
  AddUtilTypeForms<unsigned char>(types, "uint8");
  AddUtilTypeForms<short>(types, "int16");
  AddUtilTypeForms<signed char>(types, "int8");
  AddUtilTypeForms<unsigned long long>(types, "uint64");
  AddUtilTypeForms<long long>(types, "int64");
  AddUtilTypeForms<qotNetInt64>(types, "qotNetInt64");
  AddUtilTypeForms<qotBindingUnicId>(types, "qotBindingUnicId");
  AddUtilTypeForms<GVec2<int>>(types, "TVec2i");
  AddUtilTypeForms<GVec2<unsigned int>>(types, "TVec2u");
  AddUtilTypeForms<GVec2<signed char>>(types, "TVec2b");
  AddUtilTypeForms<GVec2<short>>(types, "TVec2s");
  AddUtilTypeForms<GVec2<unsigned char>>(types, "TVec2ub");
  AddUtilTypeForms<GVec2<unsigned short>>(types, "TVec2us");
  AddUtilTypeForms<GVec2<float>>(types, "TVec2f");
  AddUtilTypeForms<GVec3<int>>(types, "TVec3i");
  AddUtilTypeForms<GVec3<unsigned int>>(types, "TVec3u");
  AddUtilTypeForms<GVec3<signed char>>(types, "TVec3b");
  AddUtilTypeForms<GVec3<short>>(types, "TVec3s");
  AddUtilTypeForms<GVec3<unsigned char>>(types, "TVec3ub");
  AddUtilTypeForms<GVec3<unsigned short>>(types, "TVec3us");
  AddUtilTypeForms<GVec3<float>>(types, "TVec3f");
  AddUtilTypeForms<GVec4<int>>(types, "TVec4i");
  AddUtilTypeForms<GVec4<unsigned int>>(types, "TVec4u");
  AddUtilTypeForms<GVec4<signed char>>(types, "TVec4b");
  AddUtilTypeForms<GVec4<short>>(types, "TVec4s");
  AddUtilTypeForms<GVec4<unsigned char>>(types, "TVec4ub");
  AddUtilTypeForms<GVec4<unsigned short>>(types, "TVec4us");
  AddUtilTypeForms<GVec4<float>>(types, "TVec4f");
  AddUtilTypeForms<GColor<float>>(types, "gal_TColor");
  AddUtilTypeForms<dtl::basic_string<char>>(types, "dtl_string");
  AddUtilTypeForms<resFileId>(types, "resFileId");
  AddUtilTypeForms<qot::io::CFileId>(types, "qot_io_CFileId");
  AddUtilTypeForms<qot::io::CPath>(types, "qot_io_CPath");
  AddUtilTypeForms<GMat3x3<float>>(types, "TMat3x3f");
  AddUtilTypeForms<GMat3x4<float>>(types, "TMat3x4f");
  AddUtilTypeForms<GMat4x4<float>>(types, "TMat4x4f");
  AddUtilTypeForms<numeric::TQuaternion<float>>(types, "TQuatf");
  AddUtilTypeForms<qot::HashStringCS>(types, "comTextId");
  AddUtilTypeForms<const char*>(types, "const_char");
  AddUtilTypeForms<dtl::map<qot::HashStringNS, unsigned char>>(types, "dtl_map_StrId_uint8");
  AddUtilTypeForms<dtl::map<qot::HashStringNS, unsigned int>>(types, "dtl_map_StrId_uint32");
  AddUtilTypeForms<dtl::map<qot::HashStringNS, int>>(types, "dtl_map_StrId_int32");
  AddUtilTypeForms<dtl::map<qot::HashStringNS, long long>>(types, "dtl_map_StrId_int64");
  AddUtilTypeForms<dtl::map<qot::HashStringNS, GVec3<int>>>(types, "dtl_map_StrId_TVec3i");
  AddUtilTypeForms<dtl::pair<qot::HashStringNS, unsigned char>>(types, "dtl_pair_StrId_uint8");
  AddUtilTypeForms<dtl::pair<qot::HashStringNS, unsigned int>>(types, "dtl_pair_StrId_uint32");
  AddUtilTypeForms<dtl::pair<qot::HashStringNS, int>>(types, "dtl_pair_StrId_int32");
  AddUtilTypeForms<dtl::pair<qot::HashStringNS, long long>>(types, "dtl_pair_StrId_int64");
  AddUtilTypeForms<dtl::pair<qot::HashStringNS, GVec3<int>>>(types, "dtl_pair_StrId_TVec3i");
  AddUtilTypeForms<BinArray>(types, "res_BinArray");
}

}  // namespace qoz::res
