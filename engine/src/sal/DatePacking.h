#pragma once
// Packs broken-down calendar time into the engine's date record. The platform layer sits below
// the runtime, so it writes the words itself rather than calling the record's setters.
#include <ctime>

#include "sal/TDateTime.h"

namespace qoz::sal {

inline TDateTime PackDateTime(const std::tm& t) {
  const u32 year = u32(t.tm_year + 1900) & 0x1FFF;
  const u32 month = u32(t.tm_mon + 1) & 0xF;
  const u32 minute = u32(t.tm_min) & 0x3F;
  TDateTime out;
  out.mWords[1] = (year << 19) | (month << 15) | ((u32(t.tm_mday) & 0x1F) << 10) | ((u32(t.tm_hour) & 0x1F) << 5) |
                  (minute >> 1);
  // Seconds are fixed-point with 25 fraction bits; whole seconds leave the fraction 0.
  out.mWords[0] = ((minute & 1u) << 31) | ((u32(t.tm_sec) & 0x3F) << 25);
  return out;
}

}  // namespace qoz::sal
