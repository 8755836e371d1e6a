#include "sal/TDateTime.h"

namespace qoz::sal {
namespace {
// Days before each month of a common year.
constexpr u32 kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
}  // namespace

void TDateTime::Set(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second) {
  minute &= 0x3F;
  mWords[1] = (year & 0x1FFF) << 19 | (month & 0xF) << 15 | (day & 0x1F) << 10 | (hour & 0x1F) << 5 | minute >> 1;
  mWords[0] = (minute & 1) << 31 | (second & 0x3F) << 25 | (mWords[0] & 0x1FFFFFF);
}

// The calendar here has a leap year every fourth year (no century rule), which holds from
// 1901 to 2099; stored dates depend on this exact arithmetic.
void TDateTime::FromSeconds(u64 s) {
  const u64 days = s / 86400;
  const u64 d = days + 731;  // days since 1 January 1968, the leap year starting the cycle
  const u64 cycle = d / 1461, c = d % 1461;
  const u64 leapDays = cycle + (c > 59 ? 1 : 0);
  const u64 y = (d - leapDays) / 365;
  u64 r = d - leapDays - 365 * y;
  if (c >= 60 && c < 366) ++r;  // after 29 February of the cycle's leap year

  const bool leap = y % 4 == 0;
  u32 i = 11;
  while (i > 0 && r < kMonthStart[i] + (leap && i >= 2 ? 1 : 0)) --i;
  const u64 monthStart = kMonthStart[i] + (leap && i >= 2 ? 1 : 0);

  const u32 hour = u32(s / 3600 - days * 24);
  const u32 minute = u32(s / 60 - (s / 3600) * 60);
  const u32 second = u32(s - (s / 60) * 60);
  Set(u32(1968 + y), i + 1, u32(r - monthStart + 1), hour, minute, second);
}

u64 TDateTime::ToSeconds() const {
  const u32 year = Year(), month = Month(), day = Day();
  // Months 13 to 15 fit the packed field but not the calendar; treat them like a missing month.
  if (year < 1970 || month == 0 || month > 12 || day == 0) return 0;
  const u64 fromYear1900 = year - 1900;
  const u64 days = fromYear1900 * 365 - 25550 + (day - 1) + kMonthStart[month - 1] +
                   (fromYear1900 % 4 == 0 && month >= 3 ? 1 : 0) + (year - 1969) / 4;
  return ((days * 24 + Hour()) * 60 + Minute()) * 60 + Second();
}

}  // namespace qoz::sal
