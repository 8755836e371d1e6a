#include "Social/CMetricsManager.h"

#include <cmath>
#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CLinkClosure.h"
#include "Social/CPriorityQueues.h"
#include "Social/MetricsConditions.h"
#include "gui/CGuiSystem.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/dtl/map.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::social {

TMetricsValueHook gMetricsValueHook = nullptr;
TMetricsFreeConditionHook gMetricsFreeConditionHook = nullptr;
TMetricsMessageHook gMetricsMessageHook = nullptr;

namespace {

using NS = qot::HashStringNS;
using catalogue::IsArray;

CMetricsManager* gInstance = nullptr;

const qot::HashStringConst kEndAction("End");
const qot::HashStringConst kPermanentRules("PermanentRules");

// "0%d" below 10, "%d" otherwise: hours of 100 and more keep every digit.
void TwoDigits(char* out, s32 size, s32 value) { sal::SPrintf(out, size, value < 10 ? "0%d" : "%d", value); }

CGameStates::TFilter Filter() { return CGameStates::TFilter(&ActionListenerForMetricsManager); }

}  // namespace

bool ActionListenerForMetricsManager(const NS& action) {
  CMetricsManager::GetInstance()->AddAction(action);
  return false;
}

CMetricsManager* CMetricsManager::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CMetricsManager>(0);
  return gInstance;
}

bool CMetricsManager::Exists() { return gInstance != nullptr; }

CMetricsManager::CMetricsManager() {
  if (CGameStates* states = game::GetGameStatesService()) states->AddActionFilter(Filter());
}

CMetricsManager::~CMetricsManager() {
  for (TRule& rule : mRules) {
    DestroyConditions(rule.mConditions);
    DestroyConditions(rule.mResetConditions);
  }
}

void CMetricsManager::DestroyConditions(TConditions& conditions) {
  for (TCondition* condition : conditions) cfg::DestroyObject(0, condition);
  conditions.clear();
}

void CMetricsManager::RunLastCycle() {
  CMetricsManager* manager = gInstance;
  if (!manager || manager->mLastCycleRun) return;
  manager->mLastCycleRun = true;
  manager->AddAction(kEndAction.Get());
  manager->Evaluate();
}

void CMetricsManager::End() {
  RunLastCycle();
  CMetricsManager* manager = gInstance;
  if (!manager) return;
  // The filter and the control hook go with the engine: left behind, the next action or touch
  // would make an engine nobody evaluates or ends, recording every action until the program ends.
  if (CGameStates* states = game::GetGameStatesService()) states->RemoveActionFilter(Filter());
  if (gui::gTouchDownHook == &OnControlHit) gui::gTouchDownHook = nullptr;
  gInstance = nullptr;
  cfg::DestroyObject(0, manager);
}

void CMetricsManager::Load(const char* fileName) {
  gui::gTouchDownHook = &OnControlHit;
  res::CRes document;
  if (catalogue::LoadDocument(fileName, document)) Load(resLock(&document));
}

void CMetricsManager::Load(const resLock& root) {
  gui::gTouchDownHook = &OnControlHit;
  const resLock automatic = root.DictFind("AutoMetrics");
  const resLock files = automatic.DictFind("CommonMetricsFiles");
  const u32 count = IsArray(files) ? files.GetSize() : 0;
  for (u32 i = 0; i < count && i < kMaxCommonFiles; ++i) {
    res::CRes document;
    if (catalogue::LoadFurtherDocument(files.Item(i), document)) LoadRules(resLock(&document).DictFind("Rules"));
  }
  LoadRules(automatic.DictFind("Rules"));
  // The achievements, leaderboards and notes the conditions ask are the community manager's, made
  // and ended with it; made here they would outlive it. Without them those conditions answer false.
}

void CMetricsManager::LoadRules(const resLock& rules) {
  const u32 count = IsArray(rules) ? rules.GetSize() : 0;
  if (count == 0) return;
  // The keys present, exact texts: the first rule of a key wins, across files.
  dtl::map<qot::HashStringCS, bool> keys;
  for (const TRule& rule : mRules) keys[qot::HashStringCS(rule.mKey.c_str(), rule.mKey.size())] = true;
  bool capped = false;
  for (u32 i = 0; i < count; ++i) {
    const resLock rule = rules.Item(i);
    if (rule.GetType() != res::TYPE_DICT) continue;
    if (mRules.size() >= kMaxRules) {
      capped = true;
      break;
    }
    TEvent event;
    ParseEvent(rule, event);
    const qot::HashStringCS key(event.mKey.c_str(), event.mKey.size());
    if (keys.contains(key)) continue;
    keys[key] = true;
    AddRule(event);
    mBudget = kMaxConditionsPerRule;
    // "Conditions" and "Reset" share the rule's budget.
    ParseConditions(rule.DictFind("Conditions"), mRules.back().mConditions, 0);
    ParseConditions(rule.DictFind("Reset"), mRules.back().mResetConditions, 0);
  }
  if (capped) std::fprintf(stderr, "metrics rules: more than %u rules; the rest are left out\n", kMaxRules);
}

void CMetricsManager::ParseEvent(const resLock& rule, TEvent& out) {
  out = TEvent();
  const resLock event = rule.DictFind("Event");
  TText text;
  if (IsArray(event)) {
    if (MetricsTextOf(event.Item(0u), text)) out.mEvent = text;
    out.mKey = out.mEvent;
    const resLock parameters = event.Item(1u);
    const u32 count = IsArray(parameters) ? parameters.GetSize() : 0;
    for (u32 i = 0; i < count && out.mMessage.size() + out.mParams.size() < kMaxParameters; ++i) {
      const resLock cell = parameters.Item(i);
      if (cell.GetType() == res::TYPE_FLOAT) {
        const float value = cell.AsFloat(0.0f);
        // A value that is no number would name the rule "nan" and send it on: it is refused.
        if (!std::isfinite(value)) continue;
        char formatted[256];
        sal::SPrintf(formatted, s32(sizeof(formatted)), "%f", double(value));
        out.mParams.push_back(value);
        out.mKey.append(formatted);
      } else if (MetricsTextOf(cell, text)) {
        out.mMessage.push_back(text);
        out.mKey.append(text);
      }
    }
  } else if (MetricsTextOf(event, text)) {
    out.mEvent = text;
    out.mKey = text;
  }
  const resLock configuration = rule.DictFind("Configuration");
  if (configuration.IsValid()) {
    out.mPermanent = configuration.DictFind("Permanent").AsUInt(1) == 1;
    out.mTimed = configuration.DictFind("Timed").AsUInt(0) == 1;
    out.mTrackLocation = configuration.DictFind("TrackLocation").AsUInt(0) == 1;
  }
}

void CMetricsManager::AddRule(const TEvent& event) {
  TRule& rule = *mRules.emplace_back();
  rule.mMessage = event.mMessage;
  rule.mParams = event.mParams;
  rule.mPermanent = event.mPermanent ? 1 : 0;
  rule.mTimed = event.mTimed ? 1 : 0;
  rule.mTrackLocation = event.mTrackLocation ? 1 : 0;
  rule.mKey = event.mKey;
  rule.mEvent = event.mEvent;
}

bool CMetricsManager::TakeBudget() {
  if (mBudget == 0) return false;
  --mBudget;
  return true;
}

NS CMetricsManager::GetCurrentState() const {
  if (mInCycle) return mCycleState;
  const CGameStates* states = game::GetGameStatesService();
  return states ? states->GetCurrentState() : NS();
}

void CMetricsManager::AddAction(const TName& action) {
  if (mActions.size() >= kMaxActions) {
    if (!mActionsCapped) std::fprintf(stderr, "metrics rules: more than %u actions before one evaluation; the rest are not seen\n", kMaxActions);
    mActionsCapped = true;
    return;
  }
  mActions.push_back(action);
}

bool CMetricsManager::HasAction(const TName& action) const {
  for (const TName& recorded : mActions)
    if (recorded == action) return true;
  return false;
}

void CMetricsManager::OnControlHit(const TName& control, const float point[2], s32 hit) {
  (void)point, (void)hit;
  GetInstance()->mLastControlHit = control;
}

void CMetricsManager::Evaluate() {
  const CGameStates* states = game::GetGameStatesService();
  mCycleState = states ? states->GetCurrentState() : NS();
  mInCycle = true;
  const auto reset = [](TRule& rule) {
    for (TCondition* condition : rule.mConditions) condition->Reset();
    for (TCondition* condition : rule.mResetConditions) condition->Reset();
  };
  // Fired one-shot rules leave the list as the walk passes them; the others close up behind.
  u32 kept = 0;
  for (u32 i = 0; i < mRules.size(); ++i) {
    TRule& rule = mRules[i];
    bool removed = false;
    if (!rule.mResetConditions.empty()) {
      bool all = true;
      for (TCondition* condition : rule.mResetConditions)
        if (!(all = condition->Evaluate())) break;
      if (all) reset(rule);
    }
    bool holds = true;
    for (TCondition* condition : rule.mConditions)
      if (!(holds = condition->Evaluate())) break;
    if (holds) {
      Fire(rule, ExpandMessage(i));
      if (!rule.mPermanent) {
        mFiredRules.push_back(rule.mKey);
        DestroyConditions(rule.mConditions);
        DestroyConditions(rule.mResetConditions);
        removed = true;
      } else {
        reset(rule);
      }
    }
    if (removed) continue;
    if (kept != i) mRules[kept] = static_cast<TRule&&>(mRules[i]);
    ++kept;
  }
  if (kept != mRules.size()) mRules.erase(mRules.begin() + kept, mRules.end());
  mActions.clear();
  mActionsCapped = false;
  mLastControlHit = TName();
  mInCycle = false;
}

void CMetricsManager::Fire(const TRule& rule, const TTexts& texts) {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  CCommunityManagerModule* community = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  if (community) {
    community->SendMetric(1, rule.mEvent.c_str(), rule.mTimed != 0, rule.mTrackLocation != 0, &texts, &rule.mParams, nullptr);
  } else if (CPriorityQueues::Exists()) {
    // Without the module (a queue run on its own) the record goes to the queue it would have passed it to.
    CPriorityQueues::GetInstance()->SendMetric(1, rule.mEvent.c_str(), rule.mTimed != 0, rule.mTrackLocation != 0,
                                               &texts, &rule.mParams, nullptr);
  }
}

CMetricsManager::TTexts CMetricsManager::ExpandMessage(u32 index) {
  TTexts out;
  if (index >= mRules.size()) return out;
  TRule& rule = mRules[index];
  for (const TText& entry : rule.mMessage) {
    if (entry == "{Time}") {
      const TCondition_CountTime* counter = nullptr;
      for (TCondition* condition : rule.mConditions)
        if (!counter && condition->IsCountTime()) counter = static_cast<const TCondition_CountTime*>(condition);
      if (!counter) continue;
      const s32 seconds = counter->mTotal / 1000;
      char hours[16], minutes[16], secs[16], text[64];
      TwoDigits(hours, s32(sizeof(hours)), seconds / 3600);
      TwoDigits(minutes, s32(sizeof(minutes)), (seconds / 60) % 60);
      TwoDigits(secs, s32(sizeof(secs)), seconds % 60);
      sal::SPrintf(text, s32(sizeof(text)), "%s:%s:%s", hours, minutes, secs);
      out.emplace_back()->assign(text);
    } else if (entry == "{Evaluated value}") {
      u32 at = rule.mConditions.size();
      for (u32 c = 0; c < rule.mConditions.size() && at == rule.mConditions.size(); ++c)
        if (rule.mConditions[c]->IsEvaluate()) at = c;
      if (at == rule.mConditions.size()) continue;
      // The value conditions before the expression, the nearest first; results are written back
      // into them, as the expression's operands are those conditions.
      dtl::vector<TCondition_GetValue*> values;
      for (u32 c = at; c-- > 0;)
        if (rule.mConditions[c]->IsGetValue()) values.push_back(static_cast<TCondition_GetValue*>(rule.mConditions[c]));
      TText operators = static_cast<const TCondition_Evaluate*>(rule.mConditions[at])->mOperators;
      for (const char pass : {'*', '/', '+', '-'}) {
        for (u32 k = 0; k < operators.size();) {
          if (operators.c_str()[k] != pass || k + 1 >= values.size()) {
            ++k;
            continue;
          }
          float& left = values[k]->mValue;
          const float right = values[k + 1]->mValue;
          left = pass == '*' ? left * right : pass == '/' ? left / right : pass == '+' ? left + right : left - right;
          TText rest(operators.c_str(), k);
          rest.append(operators.c_str() + k + 1, operators.size() - k - 1);
          operators = rest;
          values.erase(values.begin() + k + 1);
        }
      }
      char text[60];
      sal::SPrintf(text, s32(sizeof(text)), "%f", double(values.empty() ? 0.0f : values[0]->mValue));
      out.emplace_back()->assign(text);
    } else {
      out.push_back(entry);
    }
  }
  if (gMetricsMessageHook) gMetricsMessageHook(out);
  return out;
}

void CMetricsManager::RemoveFiredRule(u32 index) {
  if (index >= mRules.size()) return;
  TRule& rule = mRules[index];
  if (!rule.mPermanent) mFiredRules.push_back(rule.mKey);
  DestroyConditions(rule.mConditions);
  DestroyConditions(rule.mResetConditions);
  mRules.erase(mRules.begin() + index);
}

void CMetricsManager::RemoveRuleByKey(const char* key) {
  for (u32 i = 0; i < mRules.size(); ++i) {
    TRule& rule = mRules[i];
    if (!(rule.mKey == (key ? key : ""))) continue;
    DestroyConditions(rule.mConditions);
    DestroyConditions(rule.mResetConditions);
    if (!rule.mPermanent) mFiredRules.push_back(rule.mKey);
    mRules.erase(mRules.begin() + i);
    return;
  }
}

bool CMetricsManager::SavePermanentRules(res::CEditResRef& dictionary) const {
  res::EditResRef::CAddPairResult list = dictionary.AddPair(kPermanentRules.Get(), res::TYPE_ARRAY);
  bool ok = list.ok;
  for (u32 i = 0; ok && i < mFiredRules.size(); ++i)
    ok = list.value.Add(NS(mFiredRules[i].c_str(), mFiredRules[i].size())).ok;
  return ok;
}

void CMetricsManager::LoadPermanentRules(const resLock& root) {
  const resLock list = root.DictFind(kPermanentRules.Get());
  const u32 count = IsArray(list) ? list.GetSize() : 0;
  if (count == 0 || mRules.empty()) return;
  // The keys are kept as ids, which compare without case: the first rule of each key, by id. The
  // removals are gathered and the list closed up once, however long the stored list is.
  dtl::map<NS, u32> byKey;
  for (u32 i = 0; i < mRules.size(); ++i) {
    const NS key(mRules[i].mKey.c_str(), mRules[i].mKey.size());
    if (!byKey.contains(key)) byKey[key] = i;
  }
  dtl::vector<u8> removed;
  removed.insert(removed.end(), mRules.size(), u8(0));
  for (u32 i = 0; i < count; ++i) {
    const resLock cell = list.Item(i);
    TText text;
    if (!MetricsTextOf(cell, text)) continue;
    auto it = byKey.find(NS(text.c_str(), text.size()));
    if (it == byKey.end() || removed[it->second]) continue;
    TRule& rule = mRules[it->second];
    DestroyConditions(rule.mConditions);
    DestroyConditions(rule.mResetConditions);
    if (!rule.mPermanent) mFiredRules.push_back(rule.mKey);
    removed[it->second] = 1;
  }
  u32 kept = 0;
  for (u32 i = 0; i < mRules.size(); ++i) {
    if (removed[i]) continue;
    if (kept != i) mRules[kept] = static_cast<TRule&&>(mRules[i]);
    ++kept;
  }
  if (kept != mRules.size()) mRules.erase(mRules.begin() + kept, mRules.end());
}

}  // namespace qoz::social
