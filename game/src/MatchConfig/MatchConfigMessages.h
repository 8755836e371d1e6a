#pragma once
// The configuration of the next match and the messages that read and set it. All four travel on
// "Application" and are answered synchronously by the match configuration module
// (CMatchConfigModule, named "MatchConfigModule"), which copies its configuration into a query's
// record or stores what a setter carries. The record is kept apart from the module so that the
// menus, the lobby and the match set-up can send these before, or without, the module.
#include <stddef.h>

#include "qot/types.h"

namespace qoz::game {

// The game parameters' per-mode configurations are records of this type too, so that one can be
// copied over the current configuration whole. -1 in a field means "unset"; the defaults are what a
// sender of TMsgQueryMatchConfig presets, so a record nobody answered keeps match mode -1.
struct TMatchConfig {
  s32 mGameMode = -1;    // EGameMode
  s32 mMatchMode = -1;   // EMatchMode; still -1 after a query: no configuration module answered
  s32 mPrivacy = -1;     // kept and reported as it was set
  s32 mLocation = -1;    // index among the available locations; -1 = pick one for the player's level
  s32 mTimeLimit = -1;   // index into the time-limit table; 0 = "NO"
  s32 mScoreLimit = -1;  // index into the score-limit table; 0 = "NO"
  bool mAutoAssist = false;  // aim assist
  s32 mBotCount = 0;     // bots of a single-player match; -1 = the player level's default

  bool IsAnswered() const { return mMatchMode != -1; }
};
// The match start carries the record as these 32 bytes: six words, the flag, the bot count.
static_assert(sizeof(TMatchConfig) == 32 && offsetof(TMatchConfig, mAutoAssist) == 24 &&
              offsetof(TMatchConfig, mBotCount) == 28);

// Copies the current configuration into *mConfig (nothing for a null pointer). The sender presets the
// record (a default TMatchConfig) and reads it after the send returns.
struct TMsgQueryMatchConfig {
  TMatchConfig* mConfig = nullptr;
};

// Sets everything but the game mode and the privacy, which change only through their own messages.
// With mApply the module then rebuilds its lists (an unavailable match mode gives way to the first
// available one) and refreshes the menus' providers.
struct TMsgSetMatchConfig {
  s32 mMatchMode = -1;
  s32 mLocation = -1;
  s32 mTimeLimit = 0;
  s32 mScoreLimit = 0;
  bool mAutoAssist = false;
  s32 mBotCount = 0;
  bool mApply = false;
};

// Stores the game mode and nothing else: the list of match modes follows at the next refresh.
struct TMsgSetGameMode {
  s32 mGameMode = -1;
};

struct TMsgSetMatchPrivacy {
  s32 mPrivacy = -1;
};

}  // namespace qoz::game
