#pragma once
// The messages the application object handles on its "Application" channel.
#include "Data/CGameParams.h"
#include "Profile/ProfileTypes.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "Shop/CoinTypes.h"

namespace qoz::game {

class CChannel;
class CTagList;

// Frames a second the application paces to; 0 for no pacing.
struct TMsgLimitFPS {
  u32 mFps = 0;
};

// The game runs this many times faster: module updates and channel flushes come 33 / f ms apart.
struct TMsgSetSpeedFactor {
  float mFactor = 1.0f;
};

// Asks the game states to raise an action.
struct TMsgRaiseAction {
  qot::HashStringNS mAction;
};

enum EEndMatchReason : s32 {
  kEndMatchEnded = 0,
  kEndMatchLeaveGame = 1,
  kEndMatchPlayerInactivity = 2,
  kEndMatchHostMigration = 3,
};

struct TMsgEndMatch {
  s32 mReason = kEndMatchEnded;
  s32 mMatchTimeMs = 0;
};

struct TMsgPauseGame {
  bool mPaused = false;
  s32 mGameMode = 0;  // EGameMode: only a single-player pause stops the game
};

// A match starts: a copy of its setup, and the level's "Level" channel.
struct TMsgStartMatch {
  TMatchConfig mSetup;
  CChannel* mLevelChannel = nullptr;
};

// Replaces the states file and enters a state of it, outside the state graph's own call.
struct TMsgReloadGameStates {
  qot::HashStringNS mState;
  qot::HashStringCS mFileName;
};

// The second start-up stage has loaded every data library and the settings.
struct TMsgGlobalDataLoaded {};

// The application came back to the foreground.
struct TMsgOnAppToForeground {};

struct TMsgOnAppFocusChanged {
  bool mHasFocus = false;
};

// Credits coins to the active player's wallet of that kind (the profiles module handles it).
struct TMsgAddCoins {
  u32 mAmount = 0;
  s32 mCoinType = COIN_TYPE_GRIND;
  s32 mSource = 0;
  s32 mExtra = 0;
};

// What the match's awards ask of a player's profile, answered by the profiles module: whether it
// knows a profile for the player (the active one for the local player) and, when tags are given,
// whether one of its equipped items carries any of them.
struct TMsgQueryProfileFacts {
  qotNetInt64 mPlayerId;
  const CTagList* mTags = nullptr;
  u8 mKnown = 0;     // out
  u8 mEquipped = 0;  // out
};

// Adds to a stat of the active player profile (with the reason the profile reports), or of the user
// profile when mUser is set; the profiles module handles it. An amount that is not finite is ignored.
struct TMsgAddProfileStat {
  u32 mStatId = 0xFFFFFFFFu;
  float mAmount = 0.0f;
  const char* mReason = nullptr;
  u8 mUser = 0;
};

// The balance of the active player's wallet of that kind, answered by the profiles module; -1 stays
// when nobody answers.
struct TMsgQueryCoins {
  s32 mCoinType = COIN_TYPE_GRIND;
  s32 mBalance = -1;  // out
};

// A login or platform token became known (ETokenType); the user id (type 0) reaches the metrics
// collector and the telemetry uploader.
struct TMsgTokenSet {
  s32 mType = TOKEN_TYPE_NONE;
  qot::HashStringCS mToken;
};

// Asks for the platform's token of a type; the answering handler writes it.
struct TMsgQueryToken {
  s32 mType = TOKEN_TYPE_NONE;
  qot::HashStringCS mToken;  // out
  // out: the issuing service's signed proof that the player holds the token, when it gives one.
  qot::HashStringCS mProof;
};

}  // namespace qoz::game
