#pragma once
// The base of the runtime conditions of an objective: one per condition description, reporting to
// its objective's own channel when its progress changes, when it is satisfied and when it fails.
// The concrete classes (one per condition type) listen to the match's messages themselves and use
// the hooks below.
#include "App/AppMessages.h"
#include "Missions/CObjectiveConditionInfo.h"
#include "Game/WeakPtr.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CChannel;
class CEntity;

class CObjectiveCondition : public CWeakRefTarget {
 public:
  CObjectiveCondition() = default;
  virtual ~CObjectiveCondition() = default;
  CObjectiveCondition(const CObjectiveCondition&) = delete;
  CObjectiveCondition& operator=(const CObjectiveCondition&) = delete;

  // Keeps both; false when either is null. Concrete classes call it first, then register their
  // handlers.
  virtual bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel);
  // Per-frame work.
  virtual void Update() {}
  // Not satisfied any more; a condition that resets every other on failure reports the failure
  // (once at a time), then its own counters restart (OnReset) and its progress is reported.
  virtual void Reset();
  // The condition's own saved keys; the base only answers whether the node is valid.
  virtual bool LoadProgress(const resLock& node);
  virtual bool SaveProgress(res::CEditResRef& node);
  // False when the condition has no countable progress.
  virtual bool GetProgress(s32* current, s32* target) const;
  // A match that honours the objective's match conditions starts.
  virtual void OnStartMatch(const TMsgStartMatch& message, CChannel* levelChannel);
  // The local player's entity exists.
  virtual void OnPlayerCreated(CEntity* player);
  // The concrete class's counters start again.
  virtual void OnReset() {}

  // True reports satisfaction; false on a condition that resets every other on failure reports the
  // failure, unless its own failure report is running.
  void SetSatisfied(bool satisfied);
  void NotifyProgress();
  bool IsSatisfied() const { return mSatisfied; }
  const CObjectiveConditionInfo* GetDescription() const { return mDescription; }
  CChannel* GetObjectiveChannel() const { return mObjectiveChannel; }
  // The channel named "Application"; null when there is none.
  static CChannel* GetApplicationChannel();

 protected:
  // The description as its type's own class; null for a description of another type.
  template <class T>
  const T* DescriptionAs(s32 type) const {
    return mDescription && mDescription->GetType() == type ? static_cast<const T*>(mDescription) : nullptr;
  }
  // One saved number under the key; false for an empty node.
  static bool SaveValue(res::CEditResRef& node, const char* key, s32 value);
  static bool SaveValue(res::CEditResRef& node, const char* key, float value);

 private:
  void Report(s32 kind);
  void ReportFailure();

  const CObjectiveConditionInfo* mDescription = nullptr;
  bool mSatisfied = false;
  bool mReportingFailure = false;
  CChannel* mObjectiveChannel = nullptr;
};

// The runtime condition of the description's type, initialised; null for a null description, a type
// without a runtime class, or one whose Init fails.
CObjectiveCondition* CreateObjectiveCondition(const CObjectiveConditionInfo* description, CChannel* objectiveChannel);
void DestroyObjectiveCondition(CObjectiveCondition* condition);

// Makes a new, uninitialised runtime condition of one type.
using TObjectiveConditionMaker = CObjectiveCondition* (*)();
// Replaces the runtime class of a condition type (tests stand in for a class); null restores the
// game's own. Answers the previous one; nothing changes for a type outside the table.
TObjectiveConditionMaker SetObjectiveConditionMaker(s32 type, TObjectiveConditionMaker maker);

}  // namespace qoz::game
