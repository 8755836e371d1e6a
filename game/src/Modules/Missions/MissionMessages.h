#pragma once
// The mission game module's records on "Application": what it tells of its missions, the launch
// request it handles, and the tags of the missions running now (asked by the bot manager, which
// makes enemies harder while a mission with a tag of its configuration runs).
#include "Game/CTagList.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

class CMissionInfo;

struct TMsgMissionEvent {
  enum EKind : s32 { kStarted = 0, kCompleted = 1 };
  const CMissionInfo* mMission = nullptr;
  s32 mSlot = -1;
  s32 mKind = kStarted;
  // Chosen now rather than restored from the profile (never for a completion).
  bool mNew = false;
  // Completed by a trigger rather than by its conditions (never for a start).
  bool mForced = false;
  // The completed objective's start (Unix seconds); 0 for a start.
  u32 mEpochStartTime = 0;
};

// The active mission of the slot is completed first.
struct TMsgLaunchMission {
  s32 mSlot = -1;
  const CMissionInfo* mMission = nullptr;
};

// The tags of the missions in the three slots are appended; nothing when no mission module runs.
struct TMsgQueryActiveMissionTags {
  dtl::vector<CTagList::TTag>* mTags = nullptr;
};

}  // namespace qoz::game
