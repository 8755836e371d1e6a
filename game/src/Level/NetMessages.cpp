#include "Level/NetMessages.h"

#include "sal/crt.h"

namespace qoz::game {

namespace {

const char* const kEndMatchReasonNames[] = {"MATCH_ENDED", "LEAVE_GAME", "PLAYER_INACTIVITY", "HOST_MIGRATION"};

template <u32 N>
s32 FindName(const char* const (&names)[N], const char* name, s32 none) {
  if (!name) return none;
  for (u32 i = 0; i < N; ++i)
    if (sal::StrICmp(names[i], name) == 0) return s32(i);
  return none;
}

}  // namespace

const char* GetEndMatchReasonName(s32 value) { return u32(value) < 4 ? kEndMatchReasonNames[value] : "ERROR"; }

s32 GetEndMatchReasonFromName(const char* name) { return FindName(kEndMatchReasonNames, name, 4); }

}  // namespace qoz::game
