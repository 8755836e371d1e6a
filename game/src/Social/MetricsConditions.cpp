#include "Social/MetricsConditions.h"

#include <cmath>

#include "Social/CAchievements.h"
#include "Social/CLeaderboards.h"
#include "Social/CLinkClosure.h"
#include "Social/CNotes.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using catalogue::IsArray;

const CMetricsManager* Manager() { return CMetricsManager::Exists() ? CMetricsManager::GetInstance() : nullptr; }

NS CurrentState() {
  const CMetricsManager* manager = Manager();
  return manager ? manager->GetCurrentState() : NS();
}

template <class T>
bool Compare(EMetricsCompare compare, T value, T threshold) {
  switch (compare) {
    case EMetricsCompare::kGreater: return value > threshold;
    case EMetricsCompare::kLess: return value < threshold;
    case EMetricsCompare::kGreaterEqual: return value >= threshold;
    case EMetricsCompare::kLessEqual: return value <= threshold;
    case EMetricsCompare::kEqual: return value == threshold;
    case EMetricsCompare::kNotEqual: return value != threshold;
    default: return false;
  }
}

// The keywords of the condition language.
enum class EKeyword : u8 {
  kNone,
  kCountTime, kBackground, kForeground, kEnd,                          // no argument
  kFacebook, kTwitter, kMail, kLoggedIn, kAchievementsDownloaded,       // one ignored argument
  kLeaderboardsDownloaded, kGetAnAchievement,
  kAction, kButtonHit, kInState, kEntersInState, kExitsFromState,       // one name
  kNotInStates, kAchievementCompleted, kHasBeenInStates, kGetValues,    // one condition per name
  kFreeCondition,
  kNotesCompleted, kGroupsCompleted, kPassesThroughStates,              // one condition of names
  kInsideInterval, kOutsideInterval,
  kEvaluate, kOr, kAnd,
  kAchievementPercentage, kLeaderboardScore, kLeaderboardPosition,     // triples
};

struct TKeyword {
  const char* mText;
  EKeyword mKeyword;
  // The action the ActionSeen family looks for.
  const char* mAction;
};

constexpr TKeyword kKeywords[] = {
    {"Count Time", EKeyword::kCountTime, nullptr},
    {"Background", EKeyword::kBackground, "Background"},
    {"Foreground", EKeyword::kForeground, "Foreground"},
    {"End", EKeyword::kEnd, "End"},
    {"Facebook publish", EKeyword::kFacebook, "FacebookPublish_Ok"},
    {"Twitter publish", EKeyword::kTwitter, "TwitterPublish_Ok"},
    {"Mail publish", EKeyword::kMail, "MailPublish_Ok"},
    {"Logged into community", EKeyword::kLoggedIn, "DoComLogin_Ok"},
    {"Achievements Downloaded", EKeyword::kAchievementsDownloaded, "DoComReportAchievementProgress_Ok"},
    {"Leaderboards Downloaded", EKeyword::kLeaderboardsDownloaded, "DoComRequestLeaderboard_Ok"},
    {"Get an achievement", EKeyword::kGetAnAchievement, "Achievement unlocked"},
    {"Action", EKeyword::kAction, nullptr},
    {"Button hit", EKeyword::kButtonHit, nullptr},
    {"In State", EKeyword::kInState, nullptr},
    {"Enters in State", EKeyword::kEntersInState, nullptr},
    {"Exits from State", EKeyword::kExitsFromState, nullptr},
    {"Not In States", EKeyword::kNotInStates, nullptr},
    {"Achievement Completed", EKeyword::kAchievementCompleted, nullptr},
    {"Has Been In States", EKeyword::kHasBeenInStates, nullptr},
    {"Get Values", EKeyword::kGetValues, nullptr},
    {"Free condition", EKeyword::kFreeCondition, nullptr},
    {"Notes Completed", EKeyword::kNotesCompleted, nullptr},
    {"Groups Completed", EKeyword::kGroupsCompleted, nullptr},
    {"Passes through states", EKeyword::kPassesThroughStates, nullptr},
    {"Inside interval", EKeyword::kInsideInterval, nullptr},
    {"Outside interval", EKeyword::kOutsideInterval, nullptr},
    {"Evaluate", EKeyword::kEvaluate, nullptr},
    {"Or", EKeyword::kOr, nullptr},
    {"And", EKeyword::kAnd, nullptr},
    {"Achievement Percentage", EKeyword::kAchievementPercentage, nullptr},
    {"Leaderboard Score", EKeyword::kLeaderboardScore, nullptr},
    {"Leaderboard Position", EKeyword::kLeaderboardPosition, nullptr},
};

}  // namespace

bool MetricsTextOf(const resLock& cell, CMetricsManager::TText& out) {
  const u32 type = cell.GetType();
  const NS id = type == res::TYPE_ID ? cell.AsId(NS()) : NS();
  const char* text = type == res::TYPE_STRING ? cell.AsString(nullptr) : type == res::TYPE_ID ? id.c_str() : nullptr;
  if (!text) return false;
  const u32 size = type == res::TYPE_STRING ? cell.GetSize() : sal::StrLen(text);
  u32 length = 0;
  while (length < size && text[length]) ++length;
  if (length > CMetricsManager::kMaxText) return false;
  out.assign(text, length);
  return true;
}

NS MetricsNameOf(const resLock& cell) {
  CMetricsManager::TText text;
  return MetricsTextOf(cell, text) ? NS(text.c_str(), text.size()) : NS();
}

EMetricsCompare MetricsCompareOf(const NS& op) {
  const char* text = op.c_str();
  if (!sal::StrCmp(text, ">")) return EMetricsCompare::kGreater;
  if (!sal::StrCmp(text, "<")) return EMetricsCompare::kLess;
  if (!sal::StrCmp(text, ">=")) return EMetricsCompare::kGreaterEqual;
  if (!sal::StrCmp(text, "<=")) return EMetricsCompare::kLessEqual;
  if (!sal::StrCmp(text, "==")) return EMetricsCompare::kEqual;
  if (!sal::StrCmp(text, "!=")) return EMetricsCompare::kNotEqual;
  return EMetricsCompare::kUnset;
}

bool TCondition_Or::Evaluate() {
  for (TMetricsCondition* condition : mConditions)
    if (condition->Evaluate()) return true;
  return false;
}

bool TCondition_And::Evaluate() {
  for (TMetricsCondition* condition : mConditions)
    if (!condition->Evaluate()) return false;
  return true;
}

bool TCondition_NotesCompleted::Evaluate() {
  const CNotes* notes = CNotes::Exists() ? CNotes::GetInstance() : nullptr;
  for (const NS& note : mNotes)
    if (!notes || !notes->IsNoteCompleted(note)) return false;
  return true;
}

bool TCondition_GroupsCompleted::Evaluate() {
  const CNotes* notes = CNotes::Exists() ? CNotes::GetInstance() : nullptr;
  for (const NS& group : mGroups)
    if (!notes || !notes->IsGroupCompleted(group)) return false;
  return true;
}

bool TCondition_AchievementCompleted::Evaluate() {
  return CAchievements::Exists() && CAchievements::GetInstance()->IsCompleted(mName);
}

// An achievement or leaderboard the catalogues do not know answers false whatever the comparison.
bool TCondition_AchievementPercentage::Evaluate() {
  const CAchievements* achievements = CAchievements::Exists() ? CAchievements::GetInstance() : nullptr;
  if (!achievements || !achievements->Find(mName)) return false;
  return Compare(mCompare, achievements->GetProgress(mName), mThreshold);
}

bool TCondition_LeaderboardScore::Evaluate() {
  const CLeaderboards* leaderboards = CLeaderboards::Exists() ? CLeaderboards::GetInstance() : nullptr;
  if (!leaderboards || !leaderboards->Find(mName)) return false;
  return Compare(mCompare, u64(leaderboards->GetPlayerScore(mName)), u64(mThreshold));
}

bool TCondition_LeaderboardPosition::Evaluate() {
  const CLeaderboards* leaderboards = CLeaderboards::Exists() ? CLeaderboards::GetInstance() : nullptr;
  if (!leaderboards || !leaderboards->Find(mName)) return false;
  return Compare(mCompare, u32(leaderboards->GetPlayerRank(mName)), mThreshold);
}

bool TCondition_ButtonHit::Evaluate() {
  const CMetricsManager* manager = Manager();
  return manager && !manager->GetLastControlHit().IsEmpty() && manager->GetLastControlHit() == mName;
}

bool TCondition_InState::Evaluate() { return CurrentState() == mName; }

bool TCondition_NotInState::Evaluate() { return CurrentState() != mName; }

bool TCondition_EntersInState::Evaluate() {
  const NS current = CurrentState();
  const NS previous = mPrevious;
  mPrevious = current;
  return current == mName && previous != mName;
}

bool TCondition_ExitsFromState::Evaluate() {
  const NS current = CurrentState();
  const NS previous = mPrevious;
  mPrevious = current;
  return previous == mName && current != mName;
}

bool TCondition_HasBeenInState::Evaluate() {
  if (!mSeen && CurrentState() == mName) mSeen = 1;
  return mSeen != 0;
}

bool TCondition_PassesThroughStates::Evaluate() {
  const u32 count = mStates.size();
  if (mPosition >= count) return false;
  const NS current = CurrentState();
  if (current != mStates[mPosition]) return false;
  // Still in the state that moved the sequence on: an entry equal to the one before it never passes.
  if (mPosition > 0 && current == mStates[mPosition - 1]) return false;
  if (++mPosition < count) return false;
  mPosition = 0;
  return true;
}

bool TCondition_InsideInterval::Evaluate() {
  const NS current = CurrentState();
  if (mFlag && current == mTo) mFlag = 0;
  else if (!mFlag && current == mFrom) mFlag = 1;
  return mFlag != 0;
}

bool TCondition_OutsideInterval::Evaluate() {
  const NS current = CurrentState();
  if (mFlag && current == mFrom) mFlag = 0;
  else if (!mFlag && current == mTo) mFlag = 1;
  return mFlag != 0;
}

bool TCondition_Action::Evaluate() {
  const CMetricsManager* manager = Manager();
  return manager && manager->HasAction(mName);
}

bool TCondition_ActionSeen::Evaluate() {
  const CMetricsManager* manager = Manager();
  return manager && manager->HasAction(mAction);
}

bool TCondition_CountTime::Evaluate() {
  // The game clock's low 32 bits: differences stay right across its wrap.
  const u32 now = u32(sal::GetTimeMs());
  if (mLastTime != -1) {
    const u64 total = u64(u32(mTotal)) + u64(now - u32(mLastTime));
    // Past 24 days the counter stands at its largest value rather than turning negative.
    mTotal = total > 0x7fffffffu ? 0x7fffffff : s32(total);
  }
  mLastTime = s32(now);
  return true;
}

bool TCondition_GetValue::Evaluate() {
  if (gMetricsValueHook && !mFetched) {
    mValue = gMetricsValueHook(&mName);
    mFetched = 1;
  }
  return true;
}

bool TCondition_FreeCondition::Evaluate() { return gMetricsFreeConditionHook && gMetricsFreeConditionHook(&mName); }

// ---- The condition language ----

void CMetricsManager::ParseConditions(const resLock& list, TConditions& target) {
  mBudget = kMaxConditionsPerRule;
  ParseConditions(list, target, 0);
}

void CMetricsManager::ParseConditions(const resLock& list, TConditions& target, u32 depth) {
  const u32 size = IsArray(list) ? list.GetSize() : 0;
  const auto add = [&target](TCondition* condition) { target.push_back(condition); };
  // The names of item i + 1: each element of an array, or the item itself.
  const auto names = [&list](u32 i, dtl::vector<NS>& out) {
    const resLock item = list.Item(i + 1);
    if (IsArray(item)) {
      for (u32 k = 0; k < item.GetSize(); ++k) out.push_back(MetricsNameOf(item.Item(k)));
    } else {
      out.push_back(MetricsNameOf(item));
    }
  };
  for (u32 i = 0; i < size;) {
    const NS word = MetricsNameOf(list.Item(i));
    const TKeyword* keyword = nullptr;
    for (const TKeyword& k : kKeywords)
      if (!keyword && !sal::StrICmp(word.c_str(), k.mText)) keyword = &k;
    if (!keyword) {
      ++i;
      continue;
    }
    switch (keyword->mKeyword) {
      case EKeyword::kCountTime:
        if (TakeBudget()) add(cfg::CreateObject<TCondition_CountTime>(0));
        i += 1;
        break;
      case EKeyword::kBackground:
      case EKeyword::kForeground:
      case EKeyword::kEnd:
        if (TakeBudget()) add(cfg::CreateObject<TCondition_ActionSeen>(0, cfg::TMemoryMonitorInfo(), NS(keyword->mAction)));
        i += 1;
        break;
      case EKeyword::kFacebook:
      case EKeyword::kTwitter:
      case EKeyword::kMail:
      case EKeyword::kLoggedIn:
      case EKeyword::kAchievementsDownloaded:
      case EKeyword::kLeaderboardsDownloaded:
      case EKeyword::kGetAnAchievement:
        if (TakeBudget()) add(cfg::CreateObject<TCondition_ActionSeen>(0, cfg::TMemoryMonitorInfo(), NS(keyword->mAction)));
        i += 2;
        break;
      case EKeyword::kAction:
      case EKeyword::kButtonHit:
      case EKeyword::kInState:
      case EKeyword::kEntersInState:
      case EKeyword::kExitsFromState: {
        const NS name = MetricsNameOf(list.Item(i + 1));
        if (TakeBudget()) {
          const EKeyword k = keyword->mKeyword;
          if (k == EKeyword::kAction) add(cfg::CreateObject<TCondition_Action>(0, cfg::TMemoryMonitorInfo(), name));
          else if (k == EKeyword::kButtonHit) add(cfg::CreateObject<TCondition_ButtonHit>(0, cfg::TMemoryMonitorInfo(), name));
          else if (k == EKeyword::kInState) add(cfg::CreateObject<TCondition_InState>(0, cfg::TMemoryMonitorInfo(), name));
          else if (k == EKeyword::kEntersInState) add(cfg::CreateObject<TCondition_EntersInState>(0, cfg::TMemoryMonitorInfo(), name));
          else add(cfg::CreateObject<TCondition_ExitsFromState>(0, cfg::TMemoryMonitorInfo(), name));
        }
        i += 2;
        break;
      }
      case EKeyword::kNotInStates:
      case EKeyword::kAchievementCompleted:
      case EKeyword::kHasBeenInStates:
      case EKeyword::kGetValues:
      case EKeyword::kFreeCondition: {
        dtl::vector<NS> list_names;
        names(i, list_names);
        for (const NS& name : list_names) {
          if (!TakeBudget()) break;
          const EKeyword k = keyword->mKeyword;
          if (k == EKeyword::kNotInStates) add(cfg::CreateObject<TCondition_NotInState>(0, cfg::TMemoryMonitorInfo(), name));
          else if (k == EKeyword::kAchievementCompleted)
            add(cfg::CreateObject<TCondition_AchievementCompleted>(0, cfg::TMemoryMonitorInfo(), name));
          else if (k == EKeyword::kHasBeenInStates)
            add(cfg::CreateObject<TCondition_HasBeenInState>(0, cfg::TMemoryMonitorInfo(), name));
          else if (k == EKeyword::kGetValues) add(cfg::CreateObject<TCondition_GetValue>(0, cfg::TMemoryMonitorInfo(), name));
          else add(cfg::CreateObject<TCondition_FreeCondition>(0, cfg::TMemoryMonitorInfo(), name));
        }
        i += 2;
        break;
      }
      case EKeyword::kNotesCompleted:
      case EKeyword::kGroupsCompleted:
      case EKeyword::kPassesThroughStates: {
        dtl::vector<NS> list_names;
        names(i, list_names);
        // Each name costs as a condition would: a list past the budget makes nothing rather than
        // a shorter, weaker condition.
        if (list_names.size() < mBudget) {
          mBudget -= list_names.size();
          if (TakeBudget()) {
            if (keyword->mKeyword == EKeyword::kNotesCompleted) {
              auto* condition = cfg::CreateObject<TCondition_NotesCompleted>(0);
              condition->mNotes = list_names;
              add(condition);
            } else if (keyword->mKeyword == EKeyword::kGroupsCompleted) {
              auto* condition = cfg::CreateObject<TCondition_GroupsCompleted>(0);
              condition->mGroups = list_names;
              add(condition);
            } else {
              auto* condition = cfg::CreateObject<TCondition_PassesThroughStates>(0);
              condition->mStates = list_names;
              add(condition);
            }
          }
        } else {
          mBudget = 0;
        }
        i += 2;
        break;
      }
      case EKeyword::kInsideInterval:
      case EKeyword::kOutsideInterval: {
        const resLock pair = list.Item(i + 1);
        if (IsArray(pair) && pair.GetSize() == 2 && TakeBudget()) {
          if (keyword->mKeyword == EKeyword::kInsideInterval) {
            auto* condition = cfg::CreateObject<TCondition_InsideInterval>(0);
            condition->mFrom = MetricsNameOf(pair.Item(0u)), condition->mTo = MetricsNameOf(pair.Item(1u));
            add(condition);
          } else {
            auto* condition = cfg::CreateObject<TCondition_OutsideInterval>(0);
            condition->mFrom = MetricsNameOf(pair.Item(0u)), condition->mTo = MetricsNameOf(pair.Item(1u));
            add(condition);
          }
        }
        i += 2;
        break;
      }
      case EKeyword::kEvaluate: {
        TText operators;
        const bool isText = MetricsTextOf(list.Item(i + 1), operators);
        u32 values = 0;
        for (const TCondition* condition : target) values += condition->IsGetValue() ? 1 : 0;
        // One operator between each two values: a text of another length is refused.
        if (isText && values > 0 && operators.size() == values - 1 && TakeBudget()) {
          auto* condition = cfg::CreateObject<TCondition_Evaluate>(0);
          condition->mOperators = operators;
          add(condition);
        }
        i += 2;
        break;
      }
      case EKeyword::kOr:
      case EKeyword::kAnd: {
        const resLock sub = list.Item(i + 1);
        if (IsArray(sub) && depth < kMaxNesting && TakeBudget()) {
          if (keyword->mKeyword == EKeyword::kOr) {
            auto* condition = cfg::CreateObject<TCondition_Or>(0);
            add(condition);
            ParseConditions(sub, condition->mConditions, depth + 1);
          } else {
            auto* condition = cfg::CreateObject<TCondition_And>(0);
            add(condition);
            ParseConditions(sub, condition->mConditions, depth + 1);
          }
        }
        i += 2;
        break;
      }
      case EKeyword::kAchievementPercentage:
      case EKeyword::kLeaderboardScore:
      case EKeyword::kLeaderboardPosition: {
        const EKeyword k = keyword->mKeyword;
        const auto triple = [this, k, &add](const resLock& name, const resLock& op, const resLock& threshold) {
          if (!TakeBudget()) return;
          const EMetricsCompare compare = MetricsCompareOf(MetricsNameOf(op));
          if (k == EKeyword::kAchievementPercentage) {
            auto* condition = cfg::CreateObject<TCondition_AchievementPercentage>(0);
            condition->mCompare = compare, condition->mName = MetricsNameOf(name);
            const float value = threshold.AsFloat(0.0f);
            // A threshold that is no number compares with nothing: it reads as the missing one.
            condition->mThreshold = std::isfinite(value) ? value : 0.0f;
            add(condition);
          } else if (k == EKeyword::kLeaderboardScore) {
            auto* condition = cfg::CreateObject<TCondition_LeaderboardScore>(0);
            condition->mCompare = compare, condition->mName = MetricsNameOf(name), condition->mThreshold = threshold.AsUInt(0);
            add(condition);
          } else {
            auto* condition = cfg::CreateObject<TCondition_LeaderboardPosition>(0);
            condition->mCompare = compare, condition->mName = MetricsNameOf(name), condition->mThreshold = threshold.AsUInt(0);
            add(condition);
          }
        };
        const resLock item = list.Item(i + 1);
        if (IsArray(item)) {
          for (u32 p = 0; p < item.GetSize(); p += 3) triple(item.Item(p), item.Item(p + 1), item.Item(p + 2));
          i += 2;
        } else {
          triple(item, list.Item(i + 2), list.Item(i + 3));
          i += 4;
        }
        break;
      }
      case EKeyword::kNone:
        ++i;
        break;
    }
  }
}

}  // namespace qoz::social
