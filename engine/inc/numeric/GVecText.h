#pragma once
// Text forms of the small vectors for value inspection: "<", then a blank and each component between
// double quotes, then a blank and ">": < "+1" "-2" "+0" >. Signed components print with their sign
// ("%+d"), unsigned ones through "%d" (so 0xFFFFFFFF prints -1), floats with "%f". Formatted
// straight into the caller's buffer and cut to it; each answers the buffer.
#include "numeric/GVec.h"
#include "qot/dtl/TToStr.h"

namespace qoz::dtl {

#define QOZ_GVEC_TOSTR(T, F, A)                                                                          \
  template <>                                                                                            \
  struct TToStr<GVec2<T>> {                                                                              \
    static char* ToStr(char* buffer, int size, const GVec2<T>& v) {                                      \
      return ToStrFormat(buffer, size, "< " F " " F " >", A(v.x), A(v.y));                              \
    }                                                                                                    \
  };                                                                                                     \
  template <>                                                                                            \
  struct TToStr<GVec3<T>> {                                                                              \
    static char* ToStr(char* buffer, int size, const GVec3<T>& v) {                                      \
      return ToStrFormat(buffer, size, "< " F " " F " " F " >", A(v.x), A(v.y), A(v.z));                \
    }                                                                                                    \
  };                                                                                                     \
  template <>                                                                                            \
  struct TToStr<GVec4<T>> {                                                                              \
    static char* ToStr(char* buffer, int size, const GVec4<T>& v) {                                      \
      return ToStrFormat(buffer, size, "< " F " " F " " F " " F " >", A(v.x), A(v.y), A(v.z), A(v.w));  \
    }                                                                                                    \
  }

QOZ_GVEC_TOSTR(signed char, "\"%+d\"", static_cast<int>);
QOZ_GVEC_TOSTR(short, "\"%+d\"", static_cast<int>);
QOZ_GVEC_TOSTR(int, "\"%+d\"", static_cast<int>);
QOZ_GVEC_TOSTR(unsigned char, "\"%d\"", static_cast<int>);
QOZ_GVEC_TOSTR(unsigned short, "\"%d\"", static_cast<int>);
QOZ_GVEC_TOSTR(unsigned int, "\"%d\"", static_cast<int>);
QOZ_GVEC_TOSTR(float, "\"%f\"", static_cast<double>);
#undef QOZ_GVEC_TOSTR

}  // namespace qoz::dtl
