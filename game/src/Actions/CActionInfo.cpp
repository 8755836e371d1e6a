#include "Actions/CActionInfo.h"

#include <math.h>

#include "Actions/ActionBuilders.h"
#include "Actions/CActionInfoMap.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CActionInfo::TName;
using TNameList = CActionInfo::TNameList;

bool IsArray(const resLock& lock) { return lock.IsValid() && lock.cell->IsCellArray(); }
bool IsDict(const resLock& lock) { return lock.GetType() == res::TYPE_DICT; }

// An absent key leaves the list as it is; a cell that is no array fails.
bool ReadNames(const resLock& lock, TNameList& out) {
  if (lock.IsEmpty()) return true;
  if (!IsArray(lock)) return false;
  for (u32 i = 0, n = lock.GetSize(); i < n; ++i) {
    if (!out.push_back(lock.Item(i).AsId(TName()))) return false;
  }
  return true;
}

// Either an array (the first list) or a dictionary whose two named entries fill the two lists.
bool ReadTwoLists(const resLock& lock, const char* firstKey, const char* secondKey, TNameList& first,
                  TNameList& second) {
  if (lock.IsEmpty()) return true;
  if (IsDict(lock)) return ReadNames(lock.DictFind(firstKey), first) && ReadNames(lock.DictFind(secondKey), second);
  return ReadNames(lock, first);
}

s32 InstancePolicyFromName(const TName& name) {
  if (name == TName("Keep_Newer_Instance")) return CActionInfo::KEEP_NEWER_INSTANCE;
  if (name == TName("Keep_All_Instances")) return CActionInfo::KEEP_ALL_INSTANCES;
  return CActionInfo::KEEP_OLDER_INSTANCE;
}

}  // namespace

bool CActionInfo::Load(const char* name, const resLock& value) {
  if (value.IsEmpty()) return false;
  mName = name ? name : "";
  struct TFlagKey {
    const char* key;
    u32 flag;
    bool def;
  };
  static constexpr TFlagKey kFlagKeys[] = {
      {"notify_finish", FLAG_NOTIFY_FINISH, false},     {"notify_launch", FLAG_NOTIFY_LAUNCH, false},
      {"notify_cancel", FLAG_NOTIFY_CANCEL, false},     {"broadcast_launch", FLAG_BROADCAST_LAUNCH, false},
      {"type_exclusive", FLAG_TYPE_EXCLUSIVE, false},   {"cancellable", FLAG_CANCELLABLE, true},
  };
  for (const TFlagKey& k : kFlagKeys) {
    if (ResReadBool(value.DictFind(k.key), k.def)) mFlags |= k.flag;
  }
  const resLock autoblocks = value.DictFind("autoblocks");
  mInstancePolicy = autoblocks.IsEmpty() ? KEEP_OLDER_INSTANCE : InstancePolicyFromName(autoblocks.AsId(TName()));
  const resLock ttl = value.DictFind("time_to_live");
  if (!ttl.IsEmpty()) {
    ResReadRange(&mTimeToLive, ttl, 0.0f, 0.0f);
    // A lifetime that is no number would never end, or end at once, by chance.
    if (!isfinite(mTimeToLive.first) || !isfinite(mTimeToLive.second)) return false;
    mFlags |= FLAG_TIME_TO_LIVE;
  }
  return true;
}

bool CActionInfo::LoadLinks(const resLock& value) {
  if (!IsDict(value)) return false;
  const resLock events = value.DictFind("activated_by");
  if (!events.IsEmpty()) {
    if (!IsArray(events)) return false;
    for (u32 i = 0, n = events.GetSize(); i < n; ++i) {
      const s32 event = GetActionEventFromName(events.Item(i).AsId(TName()).c_str());
      if (event >= 0 && !mActivatedBy.push_back(event)) return false;
    }
  }
  if (!ReadNames(value.DictFind("tags"), mTags) || !ReadNames(value.DictFind("blocked_by"), mBlockedBy) ||
      !ReadNames(value.DictFind("blocked_by_tags"), mBlockedByTags)) {
    return false;
  }
  return ReadTwoLists(value.DictFind("required_tags"), "actions", "equipped_items", mRequiredActionTags,
                      mRequiredItemTags) &&
         ReadTwoLists(value.DictFind("cancels"), "on_start", "on_finish", mCancelsOnStart, mCancelsOnFinish) &&
         ReadTwoLists(value.DictFind("cancels_by_tags"), "on_start", "on_finish", mCancelsByTagsOnStart,
                      mCancelsByTagsOnFinish);
}

const TNameList* CActionInfo::GetRequiredTags(s32 kind) const {
  if (kind == REQUIRED_ACTIONS) return NonEmpty(mRequiredActionTags);
  if (kind == REQUIRED_EQUIPPED_ITEMS) return NonEmpty(mRequiredItemTags);
  return nullptr;
}

const TNameList* CActionInfo::GetCancels(s32 phase) const {
  if (phase == PHASE_ON_START) return NonEmpty(mCancelsOnStart);
  if (phase == PHASE_ON_FINISH) return NonEmpty(mCancelsOnFinish);
  return nullptr;
}

const TNameList* CActionInfo::GetCancelsByTags(s32 phase) const {
  if (phase == PHASE_ON_START) return NonEmpty(mCancelsByTagsOnStart);
  if (phase == PHASE_ON_FINISH) return NonEmpty(mCancelsByTagsOnFinish);
  return nullptr;
}

bool CActionInfo::CancelsAnyAction(s32 phase) const {
  const TNameList* list = GetCancels(phase);
  // Made at each call: an interned name kept in a static would outlive the string table it came from.
  return list && list->contains(TName("any_action"));
}

const char* CActionInfo::GetSourceName() const { return mSourceMap ? mSourceMap->GetSourceName() : ""; }

s32 CActionInfo::GetTicksToLive() const {
  const float seconds = RandomAround(TMathVec2(mTimeToLive.first, mTimeToLive.second));
  return ClampFloatToInt(truncf(seconds * kTicksPerSecond));
}

CActionInfo* CreateActionInfo(CActionInfoMap* sourceMap, const char* name, const resLock& value) {
  if (value.IsEmpty() || !sourceMap) return nullptr;
  const s32 type = GetActionTypeFromName(value.DictFind("type").AsId(TName()).c_str());
  if (type < 0) return nullptr;
  // A type without keys of its own reads the base keys only.
  const TActionInfoMaker maker = GetActionInfoMaker(type);
  CActionInfo* info = maker ? maker() : cfg::CreateObject<CActionInfo>(0);
  if (!info) return nullptr;
  info->mType = type;
  info->mSourceMap = sourceMap;
  if (!info->Load(name, value)) {
    DestroyActionInfo(info);
    return nullptr;
  }
  return info;
}

void DestroyActionInfo(CActionInfo* info) { cfg::DestroyObject(0, info); }

}  // namespace qoz::game
