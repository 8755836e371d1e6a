#pragma once
// Text forms of values for value inspection: TToStr<T>::ToStr(buffer, size, value). Formatted numbers
// are cut to the buffer; ready texts are copied only when they fit with their terminator, otherwise the
// buffer is left unchanged. Each answers whether the whole text was written.
#include <type_traits>

#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::dtl {

extern const char kToStrNotSpecialized[];  // "qoz::dtl::TToStr not specialized for this type."

// Copies text and terminator when they fit in size bytes.
bool ToStrCopy(char* buffer, int size, const char* text);
// Formats into the buffer, cut to fit.
bool ToStrFormat(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

template <class T>
struct TToStr {
  static bool ToStr(char* buffer, int size, const T&) { return ToStrCopy(buffer, size, kToStrNotSpecialized); }
};

#define QOZ_DTL_TOSTR_FORMAT(T, fmt, expr)                                                               \
  template <>                                                                                          \
  struct TToStr<T> {                                                                                   \
    static bool ToStr(char* buffer, int size, const T& v) { return ToStrFormat(buffer, size, fmt, expr); } \
  }

QOZ_DTL_TOSTR_FORMAT(unsigned char, "%d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned short, "%d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned int, "%d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned long, "%d", static_cast<int>(static_cast<u32>(v)));
QOZ_DTL_TOSTR_FORMAT(unsigned long long, "%d", static_cast<int>(static_cast<u32>(v)));
QOZ_DTL_TOSTR_FORMAT(signed char, "%+d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(short, "%+d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(int, "%+d", v);
QOZ_DTL_TOSTR_FORMAT(long, "%+d", static_cast<int>(static_cast<u32>(v)));
QOZ_DTL_TOSTR_FORMAT(long long, "%+d", static_cast<int>(static_cast<u32>(v)));
QOZ_DTL_TOSTR_FORMAT(float, "%f", static_cast<double>(v));
QOZ_DTL_TOSTR_FORMAT(double, "%f", v);
#undef QOZ_DTL_TOSTR_FORMAT

template <>
struct TToStr<bool> {
  static bool ToStr(char* buffer, int size, const bool& v) { return ToStrCopy(buffer, size, v ? "true" : "false"); }
};

// "[ ", each element's text followed by a blank, then " ]"; built in a 1000-byte work buffer where an
// element goes in only when it fits whole, and copied out only when it fits with its terminator.
// element writes element i into a 512-byte buffer.
bool ToStrBracketed(char* buffer, int size, u32 count, const void* data,
                    void (*element)(char* out, int outSize, const void* data, u32 i));

namespace detail {
template <class T>
void BracketElement(char* out, int outSize, const void* data, u32 i) {
  const T v = static_cast<const T*>(data)[i];
  if constexpr (std::is_same_v<T, float>) ToStrFormat(out, outSize, "%.3f ", static_cast<double>(v));
  else if constexpr (std::is_same_v<T, bool>) ToStrCopy(out, outSize, v ? "true " : "false ");
  else if constexpr (std::is_same_v<T, int>) ToStrFormat(out, outSize, "%d ", v);
  else if constexpr (std::is_same_v<T, short>) ToStrFormat(out, outSize, "%i ", static_cast<int>(v));
  else ToStrFormat(out, outSize, "%u ", static_cast<unsigned>(v));
}
}  // namespace detail

#define QOZ_DTL_TOSTR_VECTOR(T)                                                                          \
  template <>                                                                                          \
  struct TToStr<vector<T>> {                                                                           \
    static bool ToStr(char* buffer, int size, const vector<T>& v) {                                    \
      return ToStrBracketed(buffer, size, v.size(), v.data(), &detail::BracketElement<T>);             \
    }                                                                                                  \
  }

QOZ_DTL_TOSTR_VECTOR(unsigned int);
QOZ_DTL_TOSTR_VECTOR(unsigned char);
QOZ_DTL_TOSTR_VECTOR(unsigned short);
QOZ_DTL_TOSTR_VECTOR(int);
QOZ_DTL_TOSTR_VECTOR(short);
QOZ_DTL_TOSTR_VECTOR(float);
QOZ_DTL_TOSTR_VECTOR(bool);
#undef QOZ_DTL_TOSTR_VECTOR

}  // namespace qoz::dtl
