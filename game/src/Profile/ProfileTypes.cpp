#include "Profile/ProfileTypes.h"

#include "Data/StatIds.h"
#include "Game/BundleInfo.h"
#include "Profile/ProfileReports.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kTokenTypes[kTokenTypeCount] = {"user_id",        "game_center",       "facebook", "weibo",
                                                      "uniqueDeviceId", "push_notification", "com91"};
constexpr u32 kSaveClassDelays[] = {3600000, 60000, 30000, 5000, 1000};

TProfileTimeMs gTimeMs = nullptr;
TProfileUtcDate gUtcDate = nullptr;
TProfileReports gReports;

bool IsPlatform(const char* platform, const char* name) { return platform && sal::StrICmp(platform, name) == 0; }

}  // namespace

const char* TokenTypeName(s32 type) { return u32(type) < kTokenTypeCount ? kTokenTypes[type] : "UNKNOWN TOKEN TYPE"; }

s32 TokenTypeFromName(const char* name) {
  if (!name) return TOKEN_TYPE_NONE;
  for (u32 i = 0; i < kTokenTypeCount; ++i)
    if (sal::StrICmp(kTokenTypes[i], name) == 0) return s32(i);
  return TOKEN_TYPE_NONE;
}

s32 PrimaryTokenTypeOf(const char* platform) {
  if (IsPlatform(platform, "Android")) return TOKEN_TYPE_FACEBOOK;
  if (IsPlatform(platform, "RenRen")) return TOKEN_TYPE_COM91;
  return TOKEN_TYPE_GAME_CENTER;
}

bool IsTokenTypeSupportedOn(s32 type, const char* platform) {
  if (type < TOKEN_TYPE_GAME_CENTER || type > TOKEN_TYPE_WEIBO) return false;
  if (IsPlatform(platform, "Android")) return type == TOKEN_TYPE_FACEBOOK;
  if (IsPlatform(platform, "RenRen")) return type == TOKEN_TYPE_WEIBO;
  return true;
}

bool IsPrimaryTokenType(s32 type) { return type == GetPrimaryTokenType(); }

s32 GetPrimaryTokenType() {
  static const s32 sPrimary = PrimaryTokenTypeOf(GetPlatformName());
  return sPrimary;
}

bool IsTokenTypeSupported(s32 type) { return IsTokenTypeSupportedOn(type, GetPlatformName()); }

const char* BodyTypeName(s32 bodyType) {
  switch (bodyType) {
    case BODY_TYPE_MALE: return "male";
    case BODY_TYPE_FEMALE: return "female";
    default: return "UNKNOWN";
  }
}

u32 SaveClassDelay(s32 saveClass) {
  return u32(saveClass) < sizeof kSaveClassDelays / sizeof kSaveClassDelays[0] ? kSaveClassDelays[saveClass] : 0;
}

s32 StatSaveClass(u32 statId) {
  if (statId == kInvalidStatId) return 4;
  const u32 class0[] = {STAT_SCORE, STAT_LEVEL, STAT_MATCH_SCORE, STAT_LOOT_TAKEN_COUNT, STAT_ZINTAR};
  const u32 class1[] = {STAT_MATCHMAKING_NUM_MATCHES, STAT_REMAINING_GRIND_BOOSTS, STAT_MATCHMAKING_ELO,
                        STAT_RATETHISAPP_ISRATED,     STAT_RATETHISAPP_DONTSHOW,   STAT_RATETHISAPP_LASTREMINDER};
  const u32 class2[] = {STAT_EXPERIENCE_POINTS, STAT_MATCH_GRIND_COINS, STAT_REMAINING_XP_BOOSTS,
                        STAT_FACEBOOK_ADDED_COINS, STAT_REMINDER_TO_ENABLE_NOTIFICATIONS};
  for (u32 id : class0)
    if (id == statId) return 0;
  for (u32 id : class1)
    if (id == statId) return 1;
  for (u32 id : class2)
    if (id == statId) return 2;
  return 4;
}

u64 ProfileTimeMs() { return gTimeMs ? gTimeMs() : sal::GetTimeMs(); }

qot::TDateTime ProfileUtcDate() { return gUtcDate ? gUtcDate() : sal::GetUtcDateTime(); }

u64 ProfileUnixSeconds() { return ProfileUtcDate().ToSeconds(); }

void SetProfileClocks(TProfileTimeMs timeMs, TProfileUtcDate utcDate) {
  gTimeMs = timeMs;
  gUtcDate = utcDate;
}

const TProfileReports& ProfileReports() { return gReports; }

void SetProfileReports(const TProfileReports& reports) { gReports = reports; }

}  // namespace qoz::game
