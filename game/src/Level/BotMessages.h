#pragma once
// The questions the bots' AI asks of the level's shared knowledge on "Level": the aggro between
// characters, the tagged areas and the visibility between two entities. Each is answered during the
// send; the sender clears the answer fields.
#include "Game/CTagList.h"
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::game {

class CEntity;

struct TMsgAggroQuery {
  enum EKind : s32 { kUpdate = 0, kCompute = 1, kPlayerUntargetedTicks = 2 };
  enum EUpdate : s32 {
    kKilledBy = 0,  // A was killed by B
    kKilled = 1,    // A killed B
    kDamagedBy = 2,
    kDistance = 3,
    kTargets = 4,
    kFlagOn = 5,
    kFlagOff = 6,
  };
  s32 mKind = kUpdate;
  s32 mUpdate = kKilledBy;
  u32 mA = 0xFFFFFFFFu;
  u32 mB = 0xFFFFFFFFu;  // -1 names no pair
  s32 mAmount = 0;
  float mDistanceSq = 0.0f;
  u8 mAnswered = 0;  // out
  u32 mResult = 0;   // out
};

struct TMsgAKSQuery {
  enum EKind : u32 {
    kCount = 0,
    kHasTag = 1,
    kRandomArea = 2,
    kRandomAreaWithTag = 3,
    kRandomPointInArea = 4,
    kIsPointInArea = 5,
  };
  u32 mKind = kCount;
  u32 mAreaId = 0xFFFFFFFFu;  // in for 4 and 5, out for 2 and 3
  CTagList::TTag mTag;
  float mPoint[3] = {0.0f, 0.0f, 0.0f};  // in for 5, out for 4
  u8 mAnswered = 0;                       // out
  u32 mCount = 0;                         // out
};

// The parts choose which point of each entity the visibility test looks from and at.
struct TMsgVisibilityQuery {
  CEntity* mObserver = nullptr;
  CEntity* mTarget = nullptr;
  u32 mObserverPart = 0;
  u32 mTargetPart = 0;
  u8 mVisible = 0;  // out
};

}  // namespace qoz::game
