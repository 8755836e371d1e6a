#pragma once
// Text forms of values for people (value inspection, table dumps): TToStr<T>::ToStr(buffer, size,
// value), size being the buffer's capacity in bytes, terminator included. Nothing parses them back.
//
// Three ways of writing:
// - formatted (numbers, ids, small vectors): cut to size - 1 characters and terminated; size 0 or
//   below writes nothing. Answers the buffer.
// - whole or nothing (the generic text, bool, strings, file ids): written with its terminator when
//   it fits, otherwise the buffer keeps what it held. The generic form and the file id answer null
//   when nothing was written, the others the buffer.
// - assembled (vectors): "[ ", each element's item text (which ends in a blank), " ]", built in a
//   1000-byte work buffer that takes an item only when it fits whole, then copied whole or nothing.
//   Answers the buffer.
//
// Every specialised form is declared here, beside the generic one, so that no unit can take the
// generic text of a type that has its own.
#include <type_traits>

#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz {
class qotNetInt64;
struct qotBindingUnicId;
class resFileId;
namespace qot {
struct CHStrMgrNS;
struct CHStrMgrCS;
template <class TMgr>
class HashString;
}  // namespace qot
}  // namespace qoz

namespace qoz::dtl {

extern const char kToStrNotSpecialized[];  // "qoz::dtl::TToStr not specialized for this type."

// Copies text and terminator when they fit in size bytes; answers the buffer, or null when nothing
// was written.
char* ToStrCopy(char* buffer, int size, const char* text);
// Formats into the buffer, cut to fit; answers the buffer.
char* ToStrFormat(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

template <class T>
struct TToStr {
  static char* ToStr(char* buffer, int size, const T&) { return ToStrCopy(buffer, size, kToStrNotSpecialized); }
};

#define QOZ_DTL_TOSTR_FORMAT(T, fmt, expr)                                                                 \
  template <>                                                                                              \
  struct TToStr<T> {                                                                                       \
    static char* ToStr(char* buffer, int size, const T& v) { return ToStrFormat(buffer, size, fmt, expr); } \
  }

// Unsigned values print through "%d" like the signed ones, so the top half of their range reads
// negative (4294967295 reads -1); 64-bit values print whole.
QOZ_DTL_TOSTR_FORMAT(unsigned char, "%d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned short, "%d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned int, "%d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned long, "%lld", static_cast<long long>(v));
QOZ_DTL_TOSTR_FORMAT(unsigned long long, "%lld", static_cast<long long>(v));
QOZ_DTL_TOSTR_FORMAT(signed char, "%+d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(short, "%+d", static_cast<int>(v));
QOZ_DTL_TOSTR_FORMAT(int, "%+d", v);
QOZ_DTL_TOSTR_FORMAT(long, "%+lld", static_cast<long long>(v));
QOZ_DTL_TOSTR_FORMAT(long long, "%+lld", v);
QOZ_DTL_TOSTR_FORMAT(float, "%f", static_cast<double>(v));
QOZ_DTL_TOSTR_FORMAT(double, "%f", v);
#undef QOZ_DTL_TOSTR_FORMAT

// A bool reads by its byte: storage that was written as a byte (resources, peers) may hold any value,
// and every one but 0 is true.
inline bool ToStrBoolByte(const bool& v) { return *reinterpret_cast<const unsigned char*>(&v) != 0; }

template <>
struct TToStr<bool> {
  static char* ToStr(char* buffer, int size, const bool& v) {
    ToStrCopy(buffer, size, ToStrBoolByte(v) ? "true" : "false");
    return buffer;
  }
};

// The signed decimal of the id; the invalid id reads -1.
template <>
struct TToStr<qotNetInt64> {
  static char* ToStr(char* buffer, int size, const qotNetInt64& v);
};

// The id's text, whole or nothing; a slot that never held a string reads as the empty text.
template <>
struct TToStr<qot::HashString<qot::CHStrMgrNS>> {
  static char* ToStr(char* buffer, int size, const qot::HashString<qot::CHStrMgrNS>& v);
};
template <>
struct TToStr<qot::HashString<qot::CHStrMgrCS>> {
  static char* ToStr(char* buffer, int size, const qot::HashString<qot::CHStrMgrCS>& v);
};

// The full path (folder, name, "." and the extension when there is one), whole or nothing; null
// when it was not written. Built by the resource module.
template <>
struct TToStr<resFileId> {
  static char* ToStr(char* buffer, int size, const resFileId& v);
};

// Element i's item text into a 512-byte buffer.
using TToStrItem = void (*)(char* out, int outSize, const void* data, u32 i);
char* ToStrBracketed(char* buffer, int size, u32 count, const void* data, TToStrItem item);

namespace detail {
template <class T>
void BracketItem(char* out, int outSize, const void* data, u32 i) {
  const T& v = static_cast<const T*>(data)[i];
  if constexpr (std::is_same_v<T, bool>) ToStrFormat(out, outSize, "%s ", ToStrBoolByte(v) ? "true" : "false");
  else if constexpr (std::is_same_v<T, float>) ToStrFormat(out, outSize, "%.3f ", static_cast<double>(v));
  else if constexpr (std::is_same_v<T, int>) ToStrFormat(out, outSize, "%d ", v);
  else if constexpr (std::is_same_v<T, short>) ToStrFormat(out, outSize, "%i ", static_cast<int>(v));
  else ToStrFormat(out, outSize, "%u ", static_cast<unsigned>(v));
}
}  // namespace detail

#define QOZ_DTL_TOSTR_VECTOR(T, item)                                                      \
  template <>                                                                              \
  struct TToStr<vector<T>> {                                                               \
    static char* ToStr(char* buffer, int size, const vector<T>& v) {                       \
      return ToStrBracketed(buffer, size, v.size(), v.data(), item);                       \
    }                                                                                      \
  }

QOZ_DTL_TOSTR_VECTOR(unsigned int, &detail::BracketItem<unsigned int>);
QOZ_DTL_TOSTR_VECTOR(unsigned char, &detail::BracketItem<unsigned char>);
QOZ_DTL_TOSTR_VECTOR(unsigned short, &detail::BracketItem<unsigned short>);
QOZ_DTL_TOSTR_VECTOR(int, &detail::BracketItem<int>);
QOZ_DTL_TOSTR_VECTOR(short, &detail::BracketItem<short>);
QOZ_DTL_TOSTR_VECTOR(float, &detail::BracketItem<float>);
QOZ_DTL_TOSTR_VECTOR(bool, &detail::BracketItem<bool>);
#undef QOZ_DTL_TOSTR_VECTOR

// Vectors of strings ("%s " with the text) and of ids ("%s " with the signed decimal).
#define QOZ_DTL_TOSTR_VECTOR_DECL(T)                                  \
  template <>                                                         \
  struct TToStr<vector<T>> {                                          \
    static char* ToStr(char* buffer, int size, const vector<T>& v);   \
  }

QOZ_DTL_TOSTR_VECTOR_DECL(qot::HashString<qot::CHStrMgrNS>);
QOZ_DTL_TOSTR_VECTOR_DECL(qotNetInt64);
QOZ_DTL_TOSTR_VECTOR_DECL(qotBindingUnicId);
#undef QOZ_DTL_TOSTR_VECTOR_DECL

}  // namespace qoz::dtl
