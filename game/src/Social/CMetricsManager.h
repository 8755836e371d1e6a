#pragma once
// The metrics rule engine: analytics events written as data instead of game code. A rule names an
// event (with text and number parameters) and a list of conditions; once a frame the request queue
// asks the engine to evaluate every rule, and each rule whose conditions all hold sends one metric
// record through the community manager to the analytics libraries. The conditions watch the actions
// raised to the game states since the last cycle (the engine is an action filter that never
// consumes), the current state, the last GUI control touched, the notes, achievements and
// leaderboards, the game clock and values from optional hooks (MetricsConditions.h).
//
// Rules come from the community document's "AutoMetrics" ("CommonMetricsFiles" first, then its own
// "Rules"); the first rule of a key wins. A permanent rule stays and is reset after firing; a
// one-shot rule is removed and its key remembered, across runs, under "PermanentRules" in the
// community manager's backup.
//
// Rule files may come with downloaded content: rules, conditions, nesting, texts and parameters
// are bounded (below); what lies beyond a bound is skipped as a malformed item would be.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
namespace res {
class CEditResRef;
}
}  // namespace qoz

namespace qoz::social {

class CMetricsManager;

// Installed by the host, null otherwise (nothing in the game installs them): the value of a "Get
// Values" name, the answer of a "Free condition", and the expanded texts of every fired rule.
using TMetricsValueHook = float (*)(const qot::HashStringNS* name);
using TMetricsFreeConditionHook = bool (*)(const qot::HashStringNS* name);
using TMetricsMessageHook = void (*)(const dtl::vector<dtl::basic_string<char>>& texts);
extern TMetricsValueHook gMetricsValueHook;
extern TMetricsFreeConditionHook gMetricsFreeConditionHook;
extern TMetricsMessageHook gMetricsMessageHook;

// The game-state action filter: records the action in the engine (made when absent) and lets it
// through.
bool ActionListenerForMetricsManager(const qot::HashStringNS& action);

class CMetricsManager {
 public:
  using TName = qot::HashStringNS;
  using TText = dtl::basic_string<char>;
  using TTexts = dtl::vector<TText>;

  // Bounds on what a rule document makes the engine hold and do.
  static constexpr u32 kMaxRules = 4096;
  // Conditions of one rule, its "Reset" list and every nested one counted.
  static constexpr u32 kMaxConditionsPerRule = 256;
  // "Or" and "And" inside each other.
  static constexpr u32 kMaxNesting = 8;
  // Event names, parameters, names in conditions and operator texts, in bytes.
  static constexpr u32 kMaxText = 256;
  static constexpr u32 kMaxParameters = 64;
  static constexpr u32 kMaxCommonFiles = 64;
  // Actions recorded between two cycles (a cycle that never comes must not grow the list for good).
  static constexpr u32 kMaxActions = 4096;

  class TCondition {
   public:
    TCondition() = default;
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;
    virtual ~TCondition() = default;
    virtual bool Evaluate() = 0;
    virtual void Reset() {}
    virtual bool IsGetValue() const { return false; }
    virtual bool IsCountTime() const { return false; }
    virtual bool IsEvaluate() const { return false; }
  };
  // Owns its conditions (DestroyConditions frees them).
  using TConditions = dtl::vector<TCondition*>;

  struct TRule {
    TConditions mConditions;
    TConditions mResetConditions;
    TTexts mMessage;
    dtl::vector<float> mParams;
    u8 mPermanent = 1;
    u8 mTimed = 0;
    u8 mTrackLocation = 0;
    TText mKey;
    TText mEvent;
  };
  // What ParseEvent reads of a rule dictionary.
  struct TEvent {
    TTexts mMessage;
    dtl::vector<float> mParams;
    bool mPermanent = true;
    bool mTimed = false;
    bool mTrackLocation = false;
    TText mEvent;
    TText mKey;
  };

  static CMetricsManager* GetInstance();
  static bool Exists();
  // The action "End" and a last cycle, once: what the cycle fires is then in the list of one-shot
  // rules that have fired, ready for a backup written before the engine ends.
  static void RunLastCycle();
  // The last cycle (unless it has run), then every rule and the engine itself destroyed.
  static void End();

  // Registers the action filter with the game states.
  CMetricsManager();
  ~CMetricsManager();
  CMetricsManager(const CMetricsManager&) = delete;
  CMetricsManager& operator=(const CMetricsManager&) = delete;

  // Installs the control-hit hook and reads the rules of "data/qzb/<file>".
  void Load(const char* fileName);
  // The same from the document at hand (its root).
  void Load(const resLock& root);
  // Adds the rules of an array of rule dictionaries whose keys are not present yet.
  void LoadRules(const resLock& rules);
  static void ParseEvent(const resLock& rule, TEvent& out);
  void AddRule(const TEvent& event);
  // Appends the conditions of the flat list to the target, in file order, within one rule's
  // budget of conditions of its own.
  void ParseConditions(const resLock& list, TConditions& target);

  // One cycle over every rule; then the recorded actions and the control hit are forgotten.
  void Evaluate();
  TTexts ExpandMessage(u32 rule);
  void RemoveFiredRule(u32 rule);
  void RemoveRuleByKey(const char* key);
  // Adds "PermanentRules" to the backup's dictionary.
  bool SavePermanentRules(res::CEditResRef& dictionary) const;
  void LoadPermanentRules(const resLock& root);

  void AddAction(const TName& action);
  // The GUI's touch-down hook: the control touched last before a cycle (empty for none).
  static void OnControlHit(const TName& control, const float point[2], s32 hit);

  const dtl::vector<TRule>& GetRules() const { return mRules; }
  const TName& GetLastControlHit() const { return mLastControlHit; }
  const TTexts& GetFiredRules() const { return mFiredRules; }
  const dtl::vector<TName>& GetActions() const { return mActions; }
  bool HasAction(const TName& action) const;
  // The innermost current state of the game states (read once per cycle).
  TName GetCurrentState() const;

  static void DestroyConditions(TConditions& conditions);

 private:
  void ParseConditions(const resLock& list, TConditions& target, u32 depth);
  bool TakeBudget();
  void Fire(const TRule& rule, const TTexts& texts);

  dtl::vector<TRule> mRules;
  TName mLastControlHit;
  TTexts mFiredRules;
  dtl::vector<TName> mActions;

  // Beyond the engine's own record: the parse budget of the rule being read, the state the cycle
  // under way sees, and whether an action was refused for the cap (said once).
  u32 mBudget = 0;
  bool mInCycle = false;
  TName mCycleState;
  bool mActionsCapped = false;
  bool mLastCycleRun = false;
};

}  // namespace qoz::social
