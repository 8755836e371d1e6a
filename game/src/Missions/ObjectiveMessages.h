#pragma once
// How objectives report upwards, in two steps: a condition tells its objective at once, on the
// objective's own channel; the objective tells its owner on the owner's channel through the delayed
// queue, so that the owner sees the report once the chain of resets it caused has ended.
#include "qot/types.h"

namespace qoz::game {

class CObjectiveConditionInfo;
class CObjectiveInfo;

struct TMsgObjectiveConditionEvent {
  enum EKind : s32 { kProgress = 0, kSatisfied = 1, kFailed = 2 };
  s32 mKind = kProgress;
  const CObjectiveConditionInfo* mCondition = nullptr;
};

// Receivers tell objectives apart by their description.
struct TMsgObjectiveEvent {
  enum EKind : s32 { kCompleted = 1, kProgressChanged = 2 };
  s32 mKind = kProgressChanged;
  const CObjectiveInfo* mObjective = nullptr;
};

}  // namespace qoz::game
