// The missions and achievements documents come as data that downloaded content may replace, and an
// objective's saved progress and the mission module's state come from the profile file: whatever the
// tree holds ("missions", "rewards" and "achievements" read by both libraries, "progress" restored
// into every objective, "missions_state" read by the mission module), reading stays within it, every
// description answers its queries, the objectives built on them run their reports, resets and saves
// within bounds, and the module keeps at most one running mission per slot and each completed
// mission once.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/ObjectiveConditionInfos.h"
#include "Missions/ObjectiveMessages.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

namespace {

// A condition of every type, so that the reports and the saved progress reach conditions.
CObjectiveCondition* MakeCondition() { return cfg::CreateObject<CObjectiveCondition>(0); }

void Check(bool condition) {
  if (!condition) std::abort();
}

void Walk(const CObjectivesLibrary& library, const resLock& progress, CChannel* application) {
  for (s32 type = -1; type <= s32(kObjectiveTypeCount); ++type) {
    const u32 count = library.GetCount(type);
    Check(library.Get(type, count) == nullptr);
    for (u32 i = 0; i < count; ++i) {
      const CObjectiveInfo* info = library.Get(type, i);
      Check(info && info->GetType() == type && info->GetSetCount() > 0);
      Check(library.Find(type, info->GetName()) != nullptr);
      CObjectiveInfo::TItemIds items;
      info->GetShowItems(&items);
      info->HasSavedProgress();
      for (u32 p = 0; p <= info->GetPrizeCount(); ++p) {
        info->GetPrizeItem(p);
        Check(p < info->GetPrizeCount() ? info->GetPrizeItemCount(p) != 0 : info->GetPrizeItemCount(p) == -1);
      }
      u32 conditions = 0;
      for (u32 s = 0; s < info->GetSetCount(); ++s) {
        const CObjectiveInfo::TConditionsSet* set = info->GetSet(s);
        Check(set->mRepeat >= 1 && set->mConditionCount >= 1 && set->mShowProgress >= 0 && set->mShowProgress <= 2);
        conditions += set->mConditionCount;
      }
      Check(conditions <= kMaxObjectiveConditions);

      CObjective objective;
      CChannel owner("FuzzOwner");
      Check(objective.Init(&owner, application, info));
      objective.SetActive(true);
      objective.LoadProgress(progress);
      s32 current = 0, target = 0;
      objective.GetProgress(&current, &target);
      // Every condition reports each kind once: satisfaction, progress, failure.
      const CObjective::TConditionsSets* sets = objective.GetSets();
      for (u32 s = 0; sets && s < sets->size(); ++s)
        for (CObjectiveCondition* condition : (*sets)[s]->mConditions) {
          condition->SetSatisfied(true);
          condition->NotifyProgress();
          condition->SetSatisfied(false);
        }
      objective.Update();
      res::EditRes tree;
      res::CEditResRef root = tree.GetRoot();
      root.SetType(res::TYPE_DICT);
      objective.SaveProgress(root);
      objective.SetActive(false);
    }
  }
}

// The state as the profile holds it, with the game's own condition classes (the kills among them).
void RunMissionModule(const CMissionsLibrary& missions, const resLock& state) {
  for (s32 type = 0; type < s32(kObjectiveConditionTypeCount); ++type) SetObjectiveConditionMaker(type, nullptr);
  CMissionGameModule module;
  module.LoadMissionsData(state);
  Check(module.GetCompletedCount() <= missions.GetMissionCount());
  for (s32 slot = 0; slot < s32(kMissionSlotCount); ++slot) {
    const CObjective* mission = module.GetActiveMission(slot);
    for (s32 other = 0; mission && other < slot; ++other)
      Check(module.GetActiveMission(other) == nullptr || module.GetActiveMission(other)->GetDescription() != mission->GetDescription());
    CMissionProvider* provider = module.GetSlotProvider(slot);
    for (const char* key : {"name", "icon", "grind", "desc", "skip_coin"}) provider->GetText(gui::IInformationProvider::TKey(key));
    provider->GetValue(gui::IInformationProvider::TKey("progress"));
  }
  Check(module.SaveMissionsData());
  // The triggers' argument tables need the runtime's property holder.
  if (!CPropHolder::Get()) CreatePropHolder();
  CPropTable count;
  count.Add<u32>(qot::HashStringNS("count"), 0xFFFFFFFFu);
  module.CompleteMissions(count);
  Check(module.GetCompletedCount() <= missions.GetMissionCount());
  for (const char* key : {"Completed", "Total", "CompleteAllMissionsReward", "CompletedTierReward"})
    module.GetRewardsProvider()->GetNumber(qot::HashStringNS(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  fuzzres::UseProfileShop();
  for (s32 type = 0; type < s32(kObjectiveConditionTypeCount); ++type) SetObjectiveConditionMaker(type, &MakeCondition);
  const resLock root(&resource);
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  missions->Load(root.DictFind("missions"));
  missions->LoadRewards(root.DictFind("rewards"));
  CAchievementsLibrary* achievements = CAchievementsLibrary::Get();
  achievements->Load(root.DictFind("achievements"));
  // The whole tree as one document too: the libraries file whatever they read by its own type.
  CObjectivesLibrary plain;
  plain.Load(root);

  u32 inTiers = 0;
  for (u32 t = 0; t < missions->GetTierCount(); ++t) {
    const CMissionsLibrary::TMissionList* list = nullptr;
    Check(missions->GetMissionsOfTier(missions->GetTierAt(t), &list) && list);
    for (const CMissionInfo* mission : *list) {
      Check(mission->GetTier() == missions->GetTierAt(t) && mission->GetSlot() >= 0 && mission->GetIcon() >= 0);
      MissionSlotName(mission->GetSlot());
      MissionIconTexture(mission->GetIcon());
    }
    inTiers += list->size();
  }
  Check(inTiers == missions->GetMissionCount());
  const u32 rewards = missions->GetRewardCount();
  for (s32 i = -1; i <= s32(rewards); ++i) {
    Check(missions->GetRewardIndex(missions->GetRewardThreshold(i)) <= rewards);
    missions->GetRewardGold(i);
  }
  Check(missions->GetRewardGold(s32(rewards)) == 0);

  CChannel application("Application");
  const resLock progress = root.DictFind("progress");
  Walk(*missions, progress, &application);
  Walk(*achievements, progress, &application);
  Walk(plain, progress, &application);
  // Again with the game's own condition classes: each restores and saves its own keys from the tree.
  for (s32 type = 0; type < s32(kObjectiveConditionTypeCount); ++type) SetObjectiveConditionMaker(type, nullptr);
  Walk(*missions, progress, &application);
  Walk(*achievements, progress, &application);

  RunMissionModule(*missions, root.DictFind("missions_state"));

  plain.Clear();
  for (s32 type = 0; type < s32(kObjectiveConditionTypeCount); ++type) SetObjectiveConditionMaker(type, nullptr);
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
