#pragma once
// The messages a stats table answers on its owner's channel, and the change notice it sends to the
// channels that listen to a stat. Senders own and fill them; fields marked out are the handler's.
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CStatsTable;

// The multi-stat messages carry this many entries; a larger count is taken as this many.
constexpr u32 kStatsPerMessage = 10;

struct TMsgAddStatBonus {
  u32 mStatId;
  float mAmount;
  bool mMultiplicative;  // a multiplicative amount of 0 is a zeroing bonus
};

struct TMsgRemoveStatBonus {
  u32 mStatId;
  float mAmount;
  bool mMultiplicative;
};

struct TMsgAddStats {
  const CStatsTable* mTable;  // applied as a modifier
};

struct TMsgRemoveStats {
  const CStatsTable* mTable;
};

struct TMsgSetStat {
  u32 mStatId;
  float mValue;
  bool mMultiplicative;  // sets the multiplier instead of the base
};

struct TMsgSetStats {
  u32 mStatIds[kStatsPerMessage];
  float mValues[kStatsPerMessage];
  bool mMultiplicative[kStatsPerMessage];
  u32 mCount;
};

struct TMsgGetStat {
  u32 mStatId;
  bool mAnswered;  // out
  float mValue;    // out
};

struct TMsgGetStats {
  u32 mStatIds[kStatsPerMessage];
  u32 mCount;
  bool mAnswered;                   // out
  float mValues[kStatsPerMessage];  // out
};

struct TMsgRegisterToStatChanges {
  u32 mStatIds[kStatsPerMessage];  // unused entries hold the invalid id
  u32 mCount;
  u32 mMode;       // 0 register, 1 unregister
  bool mAnswered;  // out
  CChannel* mChannel;
};

struct TMsgStatChanged {
  u32 mTableSerial;
  u32 mStatId;
  float mNewValue;
  float mOldValue;
  const char* mReason;  // null when the change gave none
};

}  // namespace qoz::game
