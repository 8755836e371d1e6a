#pragma once
// Actions on stats: "set_stats" copies chosen stats from one entity to another, sets them to a fixed
// value, or applies a block of modifiers (a stats template, or a block written in the description)
// for a while or for good; "compare_stats" reads two stats of its entity and finishes.
#include "Actions/CAction.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CActionInfoSetStats : public CActionInfo {
 public:
  enum ESource : s32 {
    SOURCE_NONE = -1,
    SOURCE_OWNER = 0,
    SOURCE_NAMED_ENTITY = 1,
    SOURCE_VALUE = 2,
    SOURCE_TEMPLATE = 3,
    SOURCE_BLOCK = 4,
  };
  enum ETarget : s32 { TARGET_OWNER = 0, TARGET_EVENT_ENTITY = 1, TARGET_NAMED_ENTITY = 2 };
  enum EDuration : s32 {
    DURATION_PERMANENT = 0,
    DURATION_OWNER_STAT = 1,     // seconds
    DURATION_TEMPLATE_STAT = 2,  // milliseconds
    DURATION_TIME = 3,           // whole seconds, negative unlimited
  };
  struct Data {
    dtl::vector<u32> mStats;
    TName mSourceName;
    TName mTargetName;
  };

  CActionInfoSetStats() = default;
  ~CActionInfoSetStats() override;
  // Fails without a source, with "stats" that is no list where it is read, without the
  // "duration_stat" a duration source needs, and for a "source_stats" block that does not load.
  bool Load(const char* name, const resLock& value) override;
  // Modifier blocks are taken back at the end of a duration and on a cancel; copies and values stay.
  bool ModifiesByBlock() const { return mSourceKind == SOURCE_TEMPLATE || mSourceKind == SOURCE_BLOCK; }

  Data mData;
  s32 mSourceKind = SOURCE_NONE;
  s32 mTargetKind = TARGET_OWNER;
  float mSourceValue = 0.0f;
  s32 mDurationKind = DURATION_PERMANENT;
  u32 mDurationStat = kInvalidStatId;
  CStatsTable* mSourceStats = nullptr;  // owned, "source_stats" only
  s32 mTime = -1;
};

class CActionInfoCompareStats : public CActionInfo {
 public:
  enum ECompare : s32 { EQUAL = 0, UNEQUAL = 1, GREATER = 2, GREATER_OR_EQUAL = 3, LESSER = 4, LESSER_OR_EQUAL = 5 };
  struct Data {
    u32 mFirst = kInvalidStatId;
    u32 mSecond = kInvalidStatId;
    s32 mCompare = EQUAL;
  };
  bool Load(const char* name, const resLock& value) override;
  Data mData;
};

class CActionSetStats : public CAction {
 public:
  enum EState : s32 { STATE_START = 0, STATE_WAITING = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetTicksLeft() const { return mTicksLeft; }
  CChannel* GetTargetChannel() const { return mTarget.Get(); }

 private:
  const CActionInfoSetStats* Info() const { return static_cast<const CActionInfoSetStats*>(GetInfo()); }
  // False when the action ended meanwhile.
  bool Start();
  bool Apply();
  void TakeBack();
  s32 DurationTicks() const;

  // Both channels and the modifier table are held weakly: the entities may be destroyed and the
  // stats library cleared while the action waits, and a removal must then reach nothing.
  WeakPtr<CChannel> mTarget;
  WeakPtr<CChannel> mSource;
  s32 mSourceRequest = -1;
  s32 mTargetRequest = -1;
  WeakPtr<CStatsTable> mSourceStats;
  s32 mTicksLeft = -1;
  s32 mEventEntityId = -1;
  bool mSourceFound = false;
  bool mTargetFound = false;
};

class CActionCompareStats : public CAction {
 public:
  enum EState : s32 { STATE_DO_COMPARE = 0 };
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
  // What the last comparison gave; nothing else reads it.
  bool GetResult() const { return mResult; }

 private:
  bool mResult = false;
};

}  // namespace qoz::game
