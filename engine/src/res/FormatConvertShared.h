#pragma once
// What the JSON and XML conversions share inside the resource module.
#include <cstring>

#include "qot/types.h"

namespace qoz::qot {
class CUtilTypes;
}

namespace qoz::qot::detail {

// Kept for GetFormatError; null clears it.
void SetFormatError(const char* message);
// Whether a message is kept: a conversion that met one stops there.
bool GetFormatErrorSet();

// Every conversion goes through the type catalogue's converters: without a catalogue (networking
// down, or shut down) a conversion refuses with this error instead of answering an empty success.
bool CatalogueReady();

// The catalogue's JSON converters (JSONConvert.cpp), registered first.
void FillJSONConverters(CUtilTypes& types);

// The tolerance of both formats' "is this an exact 32-bit integer" test.
constexpr double kIntEpsilon = 2.220446049250313e-16;

inline bool IsExactInt32(double value, double asInt) {
  const double diff = asInt - value;
  return diff <= kIntEpsilon && -diff <= kIntEpsilon && value >= -2147483648.0 && value <= 2147483647.0;
}

// The cells that the catalogue's converters write one by one: numbers, strings, ids and null.
inline bool IsValueCell(u32 type) { return type <= 2 || type == 5 || type == 6 || type == 15; }

// The 64-bit integer that a two-element numeric cell stands for: low word first, read as signed.
inline s64 JoinWords(u32 low, u32 high) { return s64((u64(high) << 32) | low); }

// The largest float; the JSON reader keeps an object member above it as the double's eight bytes.
constexpr double kFloatMax = 3.4028234663852886e38;

// The number a two-element numeric cell stands for. The JSON reader stores a member above the float
// range as the double's bits in a two-word signed cell: such a cell whose bits read as a double above
// kFloatMax gives that double back. Any other two-element cell is its 64-bit integer (a signed integer
// from 0x47EFFFFFE0000001 up shares its bits with those doubles and reads as the double).
inline double TwoWordNumber(bool isSigned, u32 low, u32 high) {
  if (isSigned) {
    const u64 bits = (u64(high) << 32) | low;
    double d = 0;
    std::memcpy(&d, &bits, sizeof(d));
    if (d > kFloatMax) return d;
  }
  return double(JoinWords(low, high));
}

}  // namespace qoz::qot::detail
