#pragma once
// The conditions of the metrics rules (CMetricsManager). Each answers true or false once per
// evaluation cycle; some keep state between cycles, which the rule's reset clears. Names (states,
// controls, actions, notes, groups, achievements, leaderboards) are ids: case does not matter.
// "Current state" is the innermost current state of the game states; "recorded actions" are the
// actions the engine recorded since its last cycle.
#include "Social/CMetricsManager.h"

namespace qoz::social {

using TMetricsCondition = CMetricsManager::TCondition;
using TMetricsConditions = CMetricsManager::TConditions;

// The comparison of the threshold conditions, chosen by the operator text; kUnset (an operator
// other than the six) answers false.
enum class EMetricsCompare : u8 { kUnset, kGreater, kLess, kGreaterEqual, kLessEqual, kEqual, kNotEqual };
EMetricsCompare MetricsCompareOf(const qot::HashStringNS& op);
// The text of a string cell (letters' case kept) or an id cell, within CMetricsManager::kMaxText
// bytes; false for anything else.
bool MetricsTextOf(const resLock& cell, CMetricsManager::TText& out);
// A string or id cell as an id; the empty id for anything else and for a text beyond the bound.
qot::HashStringNS MetricsNameOf(const resLock& cell);

class TCondition_Or final : public TMetricsCondition {
 public:
  ~TCondition_Or() override { CMetricsManager::DestroyConditions(mConditions); }
  bool Evaluate() override;
  TMetricsConditions mConditions;
};

class TCondition_And final : public TMetricsCondition {
 public:
  ~TCondition_And() override { CMetricsManager::DestroyConditions(mConditions); }
  bool Evaluate() override;
  TMetricsConditions mConditions;
};

class TCondition_NotesCompleted final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  dtl::vector<qot::HashStringNS> mNotes;
};

class TCondition_GroupsCompleted final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  dtl::vector<qot::HashStringNS> mGroups;
};

class TCondition_AchievementCompleted final : public TMetricsCondition {
 public:
  explicit TCondition_AchievementCompleted(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mName;
};

class TCondition_AchievementPercentage final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  EMetricsCompare mCompare = EMetricsCompare::kUnset;
  qot::HashStringNS mName;
  float mThreshold = 0.0f;
};

class TCondition_LeaderboardScore final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  EMetricsCompare mCompare = EMetricsCompare::kUnset;
  qot::HashStringNS mName;
  u32 mThreshold = 0;
};

class TCondition_LeaderboardPosition final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  EMetricsCompare mCompare = EMetricsCompare::kUnset;
  qot::HashStringNS mName;
  u32 mThreshold = 0;
};

class TCondition_ButtonHit final : public TMetricsCondition {
 public:
  explicit TCondition_ButtonHit(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mName;
};

class TCondition_InState final : public TMetricsCondition {
 public:
  explicit TCondition_InState(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mName;
};

class TCondition_NotInState final : public TMetricsCondition {
 public:
  explicit TCondition_NotInState(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mName;
};

// The previous state survives resets: an entry is seen once whatever the rule does.
class TCondition_EntersInState final : public TMetricsCondition {
 public:
  explicit TCondition_EntersInState(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mPrevious;
  qot::HashStringNS mName;
};

class TCondition_ExitsFromState final : public TMetricsCondition {
 public:
  explicit TCondition_ExitsFromState(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mPrevious;
  qot::HashStringNS mName;
};

class TCondition_HasBeenInState final : public TMetricsCondition {
 public:
  explicit TCondition_HasBeenInState(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  void Reset() override { mSeen = 0; }
  u8 mSeen = 0;
  qot::HashStringNS mName;
};

// True in the cycle that observes the last state of the sequence, once the earlier ones were
// observed in order in earlier cycles (other states in between allowed); then it starts over.
class TCondition_PassesThroughStates final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  void Reset() override { mPosition = 0; }
  dtl::vector<qot::HashStringNS> mStates;
  u32 mPosition = 0;
};

class TCondition_InsideInterval final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  void Reset() override { mFlag = 0; }
  u8 mFlag = 0;
  qot::HashStringNS mFrom, mTo;
};

class TCondition_OutsideInterval final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  void Reset() override { mFlag = 1; }
  u8 mFlag = 1;
  qot::HashStringNS mFrom, mTo;
};

class TCondition_Action final : public TMetricsCondition {
 public:
  explicit TCondition_Action(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mName;
};

// The family of conditions on one fixed action ("Facebook publish" looks for "FacebookPublish_Ok",
// "End" for "End", ...): one object kind, its action fixed by the keyword that made it.
class TCondition_ActionSeen final : public TMetricsCondition {
 public:
  explicit TCondition_ActionSeen(const qot::HashStringNS& action) : mAction(action) {}
  bool Evaluate() override;
  qot::HashStringNS mAction;
};

// Milliseconds of the game clock accumulated from the first cycle after a reset; "{Time}" shows them.
class TCondition_CountTime final : public TMetricsCondition {
 public:
  bool Evaluate() override;
  void Reset() override { mLastTime = -1, mTotal = 0; }
  bool IsCountTime() const override { return true; }
  s32 mLastTime = -1;
  s32 mTotal = 0;
};

// A value of the value hook, fetched once between resets; "{Evaluated value}" computes with it.
class TCondition_GetValue final : public TMetricsCondition {
 public:
  explicit TCondition_GetValue(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  void Reset() override { mFetched = 0, mValue = 0.0f; }
  bool IsGetValue() const override { return true; }
  u8 mFetched = 0;
  float mValue = 0.0f;
  qot::HashStringNS mName;
};

class TCondition_Evaluate final : public TMetricsCondition {
 public:
  bool Evaluate() override { return true; }
  bool IsEvaluate() const override { return true; }
  CMetricsManager::TText mOperators;
};

class TCondition_FreeCondition final : public TMetricsCondition {
 public:
  explicit TCondition_FreeCondition(const qot::HashStringNS& name) : mName(name) {}
  bool Evaluate() override;
  qot::HashStringNS mName;
};

}  // namespace qoz::social
