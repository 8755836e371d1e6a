#pragma once
// What the user profile and the player profiles share: the login-token types, the body-type names,
// the save classes that bring the next upload of the online copy forward, and the clocks the
// profiles read (the game clock for change stamps and schedules, the UTC date for dates), which
// tests may replace.
#include "qot/TDateTime.h"
#include "qot/types.h"

namespace qoz::game {

enum ETokenType : s32 {
  TOKEN_TYPE_NONE = -1,
  TOKEN_TYPE_USER_ID = 0,
  TOKEN_TYPE_GAME_CENTER = 1,
  TOKEN_TYPE_FACEBOOK = 2,
  TOKEN_TYPE_WEIBO = 3,
  TOKEN_TYPE_UNIQUE_DEVICE_ID = 4,
  TOKEN_TYPE_PUSH_NOTIFICATION = 5,
  TOKEN_TYPE_COM91 = 6,
};
constexpr u32 kTokenTypeCount = 7;

// "user_id", "game_center", "facebook", "weibo", "uniqueDeviceId", "push_notification", "com91";
// "UNKNOWN TOKEN TYPE" for any other value.
const char* TokenTypeName(s32 type);
// Without regard to case; -1 for an unknown text.
s32 TokenTypeFromName(const char* name);
// The primary login type of a platform: "iOS" game_center, "Android" facebook, "RenRen" com91, any
// other game_center.
s32 PrimaryTokenTypeOf(const char* platform);
// Which types a platform can log in with: none outside 1-3; "iOS" 1-3, "Android" 2, "RenRen" 3, any
// other platform 1-3.
bool IsTokenTypeSupportedOn(s32 type, const char* platform);
// The same for this build's platform, decided once.
bool IsPrimaryTokenType(s32 type);
s32 GetPrimaryTokenType();
bool IsTokenTypeSupported(s32 type);

enum EBodyType : s32 { BODY_TYPE_NONE = -1, BODY_TYPE_MALE = 0, BODY_TYPE_FEMALE = 1 };
// "male", "female"; "UNKNOWN" for any other value.
const char* BodyTypeName(s32 bodyType);

// How far in the future a change of that class makes the profile due for upload: class 0 an hour,
// 1 a minute, 2 half a minute, 3 five seconds, 4 one second, any other at once.
u32 SaveClassDelay(s32 saveClass);
// The class of a change of the stat.
s32 StatSaveClass(u32 statId);

// The game clock in milliseconds (never backwards) and the current UTC date.
using TProfileTimeMs = u64 (*)();
using TProfileUtcDate = qot::TDateTime (*)();
u64 ProfileTimeMs();
qot::TDateTime ProfileUtcDate();
// Unix seconds of the current UTC date.
u64 ProfileUnixSeconds();
// Null restores the engine's clocks.
void SetProfileClocks(TProfileTimeMs timeMs, TProfileUtcDate utcDate);

}  // namespace qoz::game
