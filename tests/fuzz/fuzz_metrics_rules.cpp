// Rule documents may come with downloaded content: whatever a document holds (a binary resource or
// its text form), read as the metrics rules and the notes of the community document, the engine
// holds bounded rules with bounded conditions, one rule per key, runs an evaluation cycle over
// recorded actions and its last cycle, and the one-shot rules it remembers (and the notes) are
// written and read back.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/CAchievements.h"
#include "Social/CLeaderboards.h"
#include "Social/CMetricsManager.h"
#include "Social/CNotes.h"
#include "Social/MetricsConditions.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"

using namespace qoz;
using social::CMetricsManager;

namespace {

// Conditions of a list, nested ones counted, and the deepest nesting.
u32 Count(const CMetricsManager::TConditions& conditions, u32 depth, u32& deepest) {
  if (depth > deepest) deepest = depth;
  u32 n = 0;
  for (CMetricsManager::TCondition* condition : conditions) {
    ++n;
    if (auto* any = dynamic_cast<social::TCondition_Or*>(condition)) n += Count(any->mConditions, depth + 1, deepest);
    if (auto* all = dynamic_cast<social::TCondition_And*>(condition)) n += Count(all->mConditions, depth + 1, deepest);
  }
  return n;
}

void Check(const CMetricsManager& manager) {
  const auto& rules = manager.GetRules();
  if (rules.size() > CMetricsManager::kMaxRules) abort();
  for (u32 i = 0; i < rules.size(); ++i) {
    u32 deepest = 0;
    const u32 n = Count(rules[i].mConditions, 0, deepest) + Count(rules[i].mResetConditions, 0, deepest);
    if (n > CMetricsManager::kMaxConditionsPerRule || deepest > CMetricsManager::kMaxNesting) abort();
    if (rules[i].mMessage.size() + rules[i].mParams.size() > CMetricsManager::kMaxParameters) abort();
    if (rules[i].mEvent.size() > CMetricsManager::kMaxText) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  CMetricsManager* manager = CMetricsManager::GetInstance();
  manager->Load(root);
  Check(*manager);
  social::CNotes* notes = social::CNotes::GetInstance();
  notes->Load(root);
  notes->Restore(root);
  manager->LoadPermanentRules(root);
  for (const char* action : {"End", "Background", "DoComLogin_Ok", "Achievement unlocked"})
    manager->AddAction(qot::HashStringNS(action));
  manager->Evaluate();
  for (u32 i = 0; i < manager->GetRules().size() && i < 64; ++i) manager->ExpandMessage(i);
  Check(*manager);

  res::EditRes tree;
  res::CEditResRef saved = tree.GetRoot();
  res::CRes flat;
  if (!saved.SetType(res::TYPE_DICT) || !manager->SavePermanentRules(saved) || !notes->Save(saved) ||
      !res::EditRes::ToRes(tree, flat))
    abort();
  const u32 fired = manager->GetFiredRules().size();
  CMetricsManager::End();
  manager = CMetricsManager::GetInstance();
  manager->Load(root);
  const u32 loaded = manager->GetRules().size();
  manager->LoadPermanentRules(resLock(&flat));
  if (manager->GetRules().size() + fired < loaded) abort();
  CMetricsManager::End();
  social::CNotes::DestroyInstance();
  social::CAchievements::DestroyInstance();
  social::CLeaderboards::DestroyInstance();
  return 0;
}
