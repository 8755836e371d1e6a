#pragma once
// The read-only description an action is launched from: its name and type, the events that launch it,
// what blocks it, what it cancels, what it needs, how many instances may run, the notifications it
// sends and how long it lives. Descriptions are read from the entries of an action file's "actions"
// dictionary; a type with keys of its own derives from CActionInfo and reads the base keys first.
#include "Actions/ActionNames.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CActionInfoMap;

class CActionInfo {
 public:
  using TName = qot::HashStringNS;
  using TNameList = dtl::vector<TName>;
  using TEventList = dtl::vector<s32>;

  enum EFlags : u32 {
    FLAG_NOTIFY_LAUNCH = 1,
    FLAG_NOTIFY_FINISH = 2,
    FLAG_TIME_TO_LIVE = 4,
    FLAG_NOTIFY_CANCEL = 8,
    FLAG_TYPE_EXCLUSIVE = 16,
    FLAG_BROADCAST_LAUNCH = 32,
    FLAG_CANCELLABLE = 64,
  };
  enum EInstancePolicy : s32 {
    KEEP_OLDER_INSTANCE = 0,
    KEEP_NEWER_INSTANCE = 1,
    KEEP_ALL_INSTANCES = 2,
  };
  enum EPhase : s32 { PHASE_ON_START = 0, PHASE_ON_FINISH = 1 };
  enum ERequiredKind : s32 { REQUIRED_ACTIONS = 0, REQUIRED_EQUIPPED_ITEMS = 1 };

  // One tick of the action step.
  static constexpr float kTicksPerSecond = 30.0f;

  CActionInfo() = default;
  CActionInfo(const CActionInfo&) = delete;
  CActionInfo& operator=(const CActionInfo&) = delete;
  virtual ~CActionInfo() = default;

  // The base keys; a type's own description calls this first and fails when it fails.
  virtual bool Load(const char* name, const resLock& value);
  // The name and tag lists, read once every description of the same file exists.
  virtual bool LoadLinks(const resLock& value);

  bool IsActivatedBy(s32 event) const { return mActivatedBy.contains(event); }
  const TNameList* GetBlockedBy() const { return NonEmpty(mBlockedBy); }
  const TNameList* GetBlockedByTags() const { return NonEmpty(mBlockedByTags); }
  const TNameList* GetRequiredTags(s32 kind) const;
  const TNameList* GetCancels(s32 phase) const;
  const TNameList* GetCancelsByTags(s32 phase) const;
  bool CancelsAnyAction(s32 phase) const;
  bool HasTag(const TName& tag) const { return mTags.contains(tag); }
  const TNameList* GetTags() const { return NonEmpty(mTags); }
  const TEventList* GetActivatedBy() const { return mActivatedBy.empty() ? nullptr : &mActivatedBy; }
  // The source file's name; the empty text without a source map.
  const char* GetSourceName() const;
  // One draw of the time to live, in ticks, truncated toward zero and saturated.
  s32 GetTicksToLive() const;

  const char* GetName() const { return mName.c_str(); }
  s32 GetType() const { return mType; }
  u32 GetFlags() const { return mFlags; }
  bool HasFlag(u32 flag) const { return (mFlags & flag) != 0; }
  s32 GetInstancePolicy() const { return mInstancePolicy; }
  const dtl::pair<float, float>& GetTimeToLive() const { return mTimeToLive; }
  CActionInfoMap* GetSourceMap() const { return mSourceMap; }

 private:
  friend CActionInfo* CreateActionInfo(CActionInfoMap* sourceMap, const char* name, const resLock& value);

  static const TNameList* NonEmpty(const TNameList& list) { return list.empty() ? nullptr : &list; }

  TEventList mActivatedBy;
  TNameList mBlockedBy;
  TNameList mBlockedByTags;
  TNameList mRequiredActionTags;
  TNameList mRequiredItemTags;
  TNameList mCancelsOnStart;
  TNameList mCancelsOnFinish;
  TNameList mCancelsByTagsOnStart;
  TNameList mCancelsByTagsOnFinish;
  TNameList mTags;
  dtl::string mName;
  s32 mType = ACTION_TYPE_NONE;
  CActionInfoMap* mSourceMap = nullptr;
  u32 mFlags = 0;
  dtl::pair<float, float> mTimeToLive{0.0f, 0.0f};
  s32 mInstancePolicy = KEEP_OLDER_INSTANCE;
};

// A new description of the entry's "type", loaded; null for an empty entry, a null map, a type not in
// the table or an entry that does not load. The caller owns the answer (DestroyActionInfo).
CActionInfo* CreateActionInfo(CActionInfoMap* sourceMap, const char* name, const resLock& value);
void DestroyActionInfo(CActionInfo* info);

}  // namespace qoz::game
