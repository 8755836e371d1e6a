#pragma once
// Catalogue entries of the numbers and ids, by the form their value takes in an editable resource:
// - plain cells ("float", "uint32", "int32", "StrId"): always a bare float, unsigned, int or id
//   cell, never typed; the table loader reads such cells by kind, so they read nothing into tables;
// - narrow values ("bool", "uint16", "uint8", "int16", "int8"): widened to an unsigned or int cell,
//   typed under a key unless plain;
// - 64-bit values ("uint64", "int64", "qotNetInt64", "qotBindingUnicId"): a dictionary of two
//   unsigned halves, "L" (bits 0-31) then "H" (bits 32-63), typed under a key unless plain. A half
//   that is missing reads with all bits set.
// An empty lock reads 0 (the empty id for "StrId"), and for the 64-bit values all bits set.
#include "qot/net/qotNetInt64.h"
#include "res/TUtilType.h"

namespace qoz::qot {

// The two halves into dict ("L", then "H"); the halves of a dictionary cell, each missing one all
// bits set (keys compared without regard to case; a later pair of the same key wins).
void AddInt64_ToRes(res::CEditResRef& dict, unsigned long long value);
unsigned long long GetInt64_FromRes(const res::CResLock& lock);

template <class T>
class TUtilTypeNumber : public CUtilTypeSingle {
 public:
  QOZ_UTIL_TYPE_OPERATIONS;
};

#define QOZ_UTIL_TYPE_NUMBER(T)                                 \
  extern template class TUtilTypeNumber<T>;                     \
  template <>                                                   \
  class TUtilType<T> final : public TUtilTypeNumber<T> {}

QOZ_UTIL_TYPE_NUMBER(float);
QOZ_UTIL_TYPE_NUMBER(unsigned int);
QOZ_UTIL_TYPE_NUMBER(int);
QOZ_UTIL_TYPE_NUMBER(HashStringNS);
QOZ_UTIL_TYPE_NUMBER(bool);
QOZ_UTIL_TYPE_NUMBER(unsigned short);
QOZ_UTIL_TYPE_NUMBER(unsigned char);
QOZ_UTIL_TYPE_NUMBER(short);
QOZ_UTIL_TYPE_NUMBER(signed char);
QOZ_UTIL_TYPE_NUMBER(unsigned long long);
QOZ_UTIL_TYPE_NUMBER(long long);
QOZ_UTIL_TYPE_NUMBER(qotNetInt64);
QOZ_UTIL_TYPE_NUMBER(qotBindingUnicId);
#undef QOZ_UTIL_TYPE_NUMBER

}  // namespace qoz::qot
