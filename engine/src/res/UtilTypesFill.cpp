// The one list of the catalogue's base types. Base k sits at positions 3k (the value), 3k + 1 ("v_",
// its array) and 3k + 2 ("v_v_", its nested array); a type's entry is registered before the entries
// built on it, so every element position is found at registration. Stored files and peers name
// types by these names, and positions are fixed by this order: a new base goes where its line
// stands, never elsewhere.
#include "res/UtilTypesFill.h"

#include "res/TUtilTypeNumbers.h"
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
  // The bases below are registered once their value form exists, each at its line:
  // "TVec2i", "TVec2u", "TVec2b", "TVec2s", "TVec2ub", "TVec2us", "TVec2f" (GVec2 of int, unsigned int,
  //   signed char, short, unsigned char, unsigned short, float);
  // "TVec3i", "TVec3u", "TVec3b", "TVec3s", "TVec3ub", "TVec3us", "TVec3f" (GVec3 of the same);
  // "TVec4i", "TVec4u", "TVec4b", "TVec4s", "TVec4ub", "TVec4us", "TVec4f" (GVec4 of the same);
  // "gal_TColor" (GColor<float>);
  // "dtl_string" (dtl::basic_string<char>), "resFileId", "qot_io_CFileId", "qot_io_CPath";
  // "TMat3x3f", "TMat3x4f", "TMat4x4f" (GMat3x3, GMat3x4, GMat4x4 of float), "TQuatf"
  //   (numeric::TQuaternion<float>);
  // "comTextId" (HashStringCS), "const_char" (const char*);
  // "dtl_map_StrId_uint8", "dtl_map_StrId_uint32", "dtl_map_StrId_int32", "dtl_map_StrId_int64",
  //   "dtl_map_StrId_TVec3i" (dtl::map<HashStringNS, V> for unsigned char, unsigned int, int,
  //   long long, GVec3<int>);
  // "dtl_pair_StrId_uint8" ... "dtl_pair_StrId_TVec3i" (dtl::pair<HashStringNS, V>, the same V);
  // "res_BinArray" (res::BinArray).
}

}  // namespace qoz::res
