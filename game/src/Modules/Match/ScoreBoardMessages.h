#pragma once
// The records of the scoreboard: the match's outcome for the local player, and the premium coins a
// wallet announces, which the result screen lists as gold rewards.
#include "Data/CGameParams.h"
#include "Data/MatchNames.h"
#include "qot/types.h"

namespace qoz::game {

// EMatchResult (Data/MatchNames.h) before any result is known.
constexpr s32 kMatchResultNone = -1;

// Sent on "Level" and on "Application" when the game states ask for the results.
struct TMsgFinishedMatchResults {
  TMatchConfig mMatch;  // the match description the scoreboard was given
  s32 mResult = kMatchResultNone;  // EMatchResult
  s32 mPosition = 0;  // the local player's 1-based rank, -1 when it has no entry
  u32 mScore = 0;
  u32 mKills = 0;
  u32 mDeaths = 0;
  float mRatingChange = 0.0f;
};

// A wallet's word on "Application" that coins were added to it; the label is a translation key that
// lives only while the record is delivered.
struct TMsgCoinsAdded {
  s32 mAmount = 0;
  s32 mCoinType = 0;  // ECoinType
  s32 mSource = -1;
  const char* mLabel = nullptr;
};

}  // namespace qoz::game
