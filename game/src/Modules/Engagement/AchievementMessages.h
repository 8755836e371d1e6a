#pragma once
// What the achievements module tells the social layer on "Application", and how the social layer
// collects the game's achievements from it.
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

struct TMsgAchievementEvent {
  enum EType : s32 { kUnlocked = 0, kProgress = 1, kAlreadyCompleted = 2, kLoadedProgress = 3 };
  const char* mName = nullptr;
  s32 mType = kUnlocked;
  s32 mTarget = 0;
  s32 mCurrent = 0;
};

// Answered in place: the achievements module appends one row per achievement.
struct TMsgAchievementRequest {
  struct TAchievement {
    s32 mTarget = 0;
    // Negative when unknown.
    s32 mProgress = -1;
    qot::HashStringNS mId;
    qot::HashStringNS mTitleKey;
    qot::HashStringNS mDescriptionKey;
    s32 mPoints = 0;
    qot::io::CFileId mIcon;
    bool mCompleted = false;
  };
  dtl::vector<TAchievement> mAchievements;
};

}  // namespace qoz::game
