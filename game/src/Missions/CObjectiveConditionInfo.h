#pragma once
// The description of one condition of an objective, as read from its entry: its name (the entry's
// key), its type and the three flags every condition shares. Each type with keys of its own has a
// class derived from this one (Missions/ObjectiveConditionInfos.h); death, shoot_pressed and
// player_undamaged use this class alone. Descriptions never change once loaded: the runtime
// conditions keep plain pointers to them.
#include "Missions/ObjectiveTypes.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CObjectiveConditionInfo {
 public:
  enum EFlags : u32 {
    kFlagSaveProgress = 1u << 0,
    kFlagResetAllOnFail = 1u << 1,
    kFlagFailOnMatchConfigNotHonored = 1u << 2,
  };
  using TItemIds = dtl::vector<u32>;

  CObjectiveConditionInfo() = default;
  virtual ~CObjectiveConditionInfo();
  CObjectiveConditionInfo(const CObjectiveConditionInfo&) = delete;
  CObjectiveConditionInfo& operator=(const CObjectiveConditionInfo&) = delete;

  // Appends the shop items the condition asks the player to have; the base asks for none.
  virtual void GetRequiredItems(TItemIds* out) const;
  // The base keeps a copy of the name and reads the flags; false for a node that is no dictionary.
  // Every derived class calls it first.
  virtual bool Load(const char* name, const resLock& node);

  const char* GetName() const { return mName ? mName : ""; }
  s32 GetType() const { return mType; }
  void SetType(s32 type) { mType = type; }
  u32 GetFlags() const { return mFlags; }
  bool IsSaveProgress() const { return (mFlags & kFlagSaveProgress) != 0; }
  bool IsResetAllOnFail() const { return (mFlags & kFlagResetAllOnFail) != 0; }
  bool IsFailOnMatchConfigNotHonored() const { return (mFlags & kFlagFailOnMatchConfigNotHonored) != 0; }

 private:
  char* mName = nullptr;
  s32 mType = CONDITION_TYPE_NONE;
  u32 mFlags = 0;
};

// The description of the entry's "type" (its class by the type table), loaded; null for an unknown
// type or an entry that does not load. The objective's name is not used.
CObjectiveConditionInfo* CreateObjectiveConditionInfo(const char* objectiveName, const char* conditionName,
                                                      const resLock& entry);
void DestroyObjectiveConditionInfo(CObjectiveConditionInfo* info);

}  // namespace qoz::game
