#pragma once
// A calendar date and time packed into two words; packed values order chronologically as u64.
// word 1: year << 19 | month << 15 | day << 10 | hour << 5 | minute >> 1
// word 0: (minute & 1) << 31 | second << 25 | 25 low bits left untouched by the conversions
#include "sal/types.h"

namespace qoz::sal {

struct TDateTime {
  u32 mWords[2] = {0, 0};

  u64 Packed() const { return (u64(mWords[1]) << 32) | mWords[0]; }
  void SetPacked(u64 v) {
    mWords[0] = u32(v);
    mWords[1] = u32(v >> 32);
  }

  u32 Year() const { return mWords[1] >> 19; }
  u32 Month() const { return (mWords[1] >> 15) & 0xF; }
  u32 Day() const { return (mWords[1] >> 10) & 0x1F; }
  u32 Hour() const { return (mWords[1] >> 5) & 0x1F; }
  u32 Minute() const { return ((mWords[1] & 0x1F) << 1) | (mWords[0] >> 31); }
  u32 Second() const { return (mWords[0] >> 25) & 0x3F; }

  // Sets the calendar fields; the 25 low bits are kept.
  void Set(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second);

  void FromSeconds(u64 unixSeconds);
  // 0 when the year is before 1970 or the month or day is 0.
  u64 ToSeconds() const;

  bool operator==(const TDateTime& o) const { return Packed() == o.Packed(); }
  bool operator<(const TDateTime& o) const { return Packed() < o.Packed(); }
};

}  // namespace qoz::sal
