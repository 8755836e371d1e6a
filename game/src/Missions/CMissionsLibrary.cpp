#include "Missions/CMissionsLibrary.h"

#include <algorithm>

#include "Data/DataReaders.h"
#include "Missions/ObjectiveReaders.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

constexpr const char* kSlots[kMissionSlotCount] = {"fidelity", "skill", "wildcard"};
constexpr const char* kIcons[kMissionIconCount] = {"kill", "timed", "buy", "run", "score", "skill", "fidelity", "medal"};
constexpr const char* kIconTextures[kMissionIconCount] = {
    "data/gui/uncompressed/mision_panel_Icon_kill.tex",     "data/gui/uncompressed/mision_panel_Icon_time.tex",
    "data/gui/uncompressed/mision_panel_Icon_buy.tex",      "data/gui/uncompressed/mision_panel_Icon_speed.tex",
    "data/gui/uncompressed/mision_panel_Icon_score.tex",    "data/gui/uncompressed/mision_panel_Icon_skill.tex",
    "data/gui/uncompressed/mision_panel_Icon_fidelity.tex", "data/gui/uncompressed/mision_panel_Icon_medals.tex",
};

using TTierEntry = dtl::pair<u32, CMissionsLibrary::TMissionList>;

TTierEntry* FindTier(dtl::vector<TTierEntry>& tiers, u32 tier) {
  TTierEntry* at = dtl::lower_bound(tiers.begin(), tiers.end(), tier,
                                    [](const TTierEntry& entry, u32 key) { return entry.first < key; });
  return at;
}

}  // namespace

s32 MissionSlotFromName(const char* name) { return IndexOfName(kSlots, name); }

const char* MissionSlotName(s32 slot) { return u32(slot) < kMissionSlotCount ? kSlots[slot] : "UNKNOWN SLOT"; }

s32 MissionIconFromName(const char* name) { return IndexOfName(kIcons, name); }

const char* MissionIconTexture(s32 icon) { return u32(icon) < kMissionIconCount ? kIconTextures[icon] : ""; }

bool CMissionInfo::Load(const char* name, const resLock& node) {
  if (!CObjectiveInfo::Load(name, node, resLock())) return false;
  mSlot = MissionSlotFromName(ReadName(node.DictFind("slot")));
  mTier = ResReadUInt(node.DictFind("tier"), 1);
  mIcon = MissionIconFromName(ReadName(node.DictFind("icon")));
  return mSlot >= 0 && mIcon >= 0;
}

CMissionsLibrary* CMissionsLibrary::Get() {
  CSingleton<CMissionsLibrary>::Create();
  return CSingleton<CMissionsLibrary>::Get();
}

CMissionsLibrary::CMissionsLibrary() : mMissions(cfg::CreateObject<TMissionsData>(0)) {}

CMissionsLibrary::~CMissionsLibrary() {
  cfg::DestroyObject(0, mMissions);
  mMissions = nullptr;
}

void CMissionsLibrary::Clear() {
  if (mMissions) {
    mMissions->mByTier.clear();
    mMissions->mRewards.clear();
  }
  mMissionCount = 0;
  mUnfiled.clear();
  CObjectivesLibrary::Clear();
}

CObjectiveInfo* CMissionsLibrary::CreateInfo(const char* name, const resLock& node) {
  if (node.GetType() != res::TYPE_DICT || !mMissions) return nullptr;
  CMissionInfo* info = cfg::CreateObject<CMissionInfo>(0);
  if (!info) return nullptr;
  if (!info->Load(name, node) || !mUnfiled.push_back(info)) {
    cfg::DestroyObject(0, info);
    return nullptr;
  }
  ++mMissionCount;
  return info;
}

void CMissionsLibrary::FileMissions() const {
  if (mUnfiled.empty() || !mMissions) return;
  dtl::vector<const CMissionInfo*> unfiled;
  unfiled.swap(mUnfiled);
  std::stable_sort(unfiled.begin(), unfiled.end(),
                   [](const CMissionInfo* a, const CMissionInfo* b) { return a->GetTier() < b->GetTier(); });
  // Both in ascending tiers: one merge, the new missions after the filed ones of their tier.
  dtl::vector<TTierEntry>& old = mMissions->mByTier;
  dtl::vector<TTierEntry> tiers;
  u32 o = 0;
  for (u32 u = 0; u < unfiled.size();) {
    const u32 tier = unfiled[u]->GetTier();
    for (; o < old.size() && old[o].first < tier; ++o) tiers.push_back(old[o]);
    TTierEntry* entry = nullptr;
    if (o < old.size() && old[o].first == tier) entry = tiers.push_back(old[o++]);
    else entry = tiers.push_back(TTierEntry(tier, TMissionList()));
    for (; u < unfiled.size() && unfiled[u]->GetTier() == tier; ++u)
      if (entry) entry->second.push_back(unfiled[u]);
  }
  for (; o < old.size(); ++o) tiers.push_back(old[o]);
  old.swap(tiers);
}

void CMissionsLibrary::OnInfoDropped(const CObjectiveInfo* info) {
  const CMissionInfo* mission = static_cast<const CMissionInfo*>(info);
  FileMissions();
  TTierEntry* at = mMissions ? FindTier(mMissions->mByTier, mission->GetTier()) : nullptr;
  if (!at || at == mMissions->mByTier.end() || !at->second.remove(mission)) return;
  --mMissionCount;
}

void CMissionsLibrary::LoadRewards(const resLock& rewards) {
  if (rewards.GetType() != res::TYPE_ARRAY || !mMissions) return;
  // Summed wide and held within the 32-bit range: a threshold never wraps to a small one.
  s64 threshold = 0;
  for (u32 i = 0; i < rewards.GetSize(); ++i) {
    const resLock element = rewards.Item(i);
    threshold += ResReadInt(element.DictFind("completed"), 0);
    if (threshold > 0x7FFFFFFF) threshold = 0x7FFFFFFF;
    if (threshold < -0x7FFFFFFF - 1) threshold = -0x7FFFFFFF - 1;
    TMissionsData::TReward reward;
    reward.mThreshold = s32(threshold);
    reward.mGold = ResReadInt(element.DictFind("gold"), 0);
    if (!mMissions->mRewards.push_back(reward)) return;
  }
}

const CMissionInfo* CMissionsLibrary::FindMission(const char* name) const {
  return static_cast<const CMissionInfo*>(Find(OBJECTIVE_TYPE_MISSION, name));
}

bool CMissionsLibrary::GetMissionsOfTier(u32 tier, const TMissionList** out) const {
  if (!mMissions) return false;
  FileMissions();
  TTierEntry* at = FindTier(mMissions->mByTier, tier);
  if (at == mMissions->mByTier.end() || at->first != tier || at->second.empty()) return false;
  if (out) *out = &at->second;
  return true;
}

u32 CMissionsLibrary::GetMissionCount() const { return mMissionCount; }

u32 CMissionsLibrary::GetTierCount() const {
  FileMissions();
  return mMissions ? mMissions->mByTier.size() : 0;
}

u32 CMissionsLibrary::GetTierAt(u32 index) const {
  return index < GetTierCount() ? mMissions->mByTier[index].first : 0;
}

u32 CMissionsLibrary::GetRewardIndex(s32 completed) const {
  u32 index = 0;
  while (index < GetRewardCount() && mMissions->mRewards[index].mThreshold <= completed) ++index;
  return index;
}

s32 CMissionsLibrary::GetRewardThreshold(s32 index) const {
  return index >= 0 && u32(index) < GetRewardCount() ? mMissions->mRewards[index].mThreshold : 0;
}

s32 CMissionsLibrary::GetRewardGold(s32 index) const {
  return index >= 0 && u32(index) < GetRewardCount() ? mMissions->mRewards[index].mGold : 0;
}

}  // namespace qoz::game
