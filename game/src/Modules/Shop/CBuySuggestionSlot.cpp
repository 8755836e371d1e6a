#include "Modules/Shop/CBuySuggestionSlot.h"

#include "Modules/Shop/CBuySuggestionsLibrary.h"
#include "Data/CWeightedProbability.h"
#include "qot/dtl/algorithm.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* const kSlotNames[kBuySuggestionSlotCount] = {
    "match_results_left", "match_results_right", "respawn",         "play_singleplayer",
    "MissionFidelity",    "MissionSkill",        "MissionWildcard",
};

bool Contains(const dtl::vector<u32>& list, u32 value) {
  for (u32 v : list)
    if (v == value) return true;
  return false;
}

// Keeps the first of equal items, in order. Sorting (item, position) keeps this n log n where a
// search per appended item would grow with the square of a large pack.
void KeepFirstOfEach(dtl::vector<u32>& items, dtl::vector<u64>& order) {
  if (items.size() < 2) return;
  order.clear();
  for (u32 i = 0; i < items.size(); ++i) order.push_back((u64(items[i]) << 32) | i);
  dtl::heap_sort(&order[0], &order[0] + order.size());
  for (u32 i = 1; i < order.size(); ++i)
    if ((order[i] >> 32) == (order[i - 1] >> 32)) items[u32(order[i])] = kNoSuggestion;
  u32 kept = 0;
  for (u32 i = 0; i < items.size(); ++i)
    if (items[i] != kNoSuggestion) items[kept++] = items[i];
  items.resize(kept);
}

bool IsNone(const NS& id) { return !id.IsEmpty() && sal::StrICmp(id.c_str(), "none") == 0; }

}  // namespace

s32 SlotIndexFromName(const char* name) {
  if (!name) return -1;
  for (u32 i = 0; i < kBuySuggestionSlotCount; ++i)
    if (sal::StrICmp(kSlotNames[i], name) == 0) return s32(i);
  return -1;
}

const char* SlotName(s32 index) { return u32(index) < kBuySuggestionSlotCount ? kSlotNames[index] : "UNKNOWN SLOT"; }

CBuySuggestionSlot::CBuySuggestionSlot(const CBuySuggestionsLibrary* library) : mData(cfg::CreateObject<TData>(0)) {
  if (mData) mData->mLibrary = library;
}

CBuySuggestionSlot::~CBuySuggestionSlot() {
  if (!mData) return;
  mData->mChannel.RemoveAllCallbacks(this);
  for (CBuySuggestionsDetector* detector : mData->mDetectors) cfg::DestroyObject(0, detector);
  for (CBuySuggestionTrigger* trigger : mData->mTriggers) cfg::DestroyObject(0, trigger);
  cfg::DestroyObject(0, mData);
}

s32 CBuySuggestionSlot::Load(const char* name, const resLock& entry) {
  if (!mData || !entry.IsValid() || entry.GetType() != res::TYPE_DICT) return 0;
  TData& d = *mData;
  if (entry.DictFind("check_money").AsBool(false)) d.mCheckFlags |= kCheckMoney;
  if (entry.DictFind("check_level").AsBool(false)) d.mCheckFlags |= kCheckLevel;
  if (entry.DictFind("check_server_synch").AsBool(false)) d.mCheckFlags |= kCheckServerSynch;
  d.mIgnoreHidden = entry.DictFind("ignore_hidden").AsBool(d.mIgnoreHidden);
  const resLock detectors = entry.DictFind("detectors");
  if (detectors.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < detectors.GetSize() && d.mDetectors.size() < kMaxDetectors; ++i) {
      const NS key = RuleName(detectors.DictKey(i));
      if (CBuySuggestionsDetector* detector = CreateDetector(key.IsEmpty() ? "" : key.c_str(), detectors.DictVal(i), this))
        d.mDetectors.push_back(detector);
    }
  } else if (!IsNone(RuleName(detectors))) {
    return 0;
  }
  const resLock triggers = entry.DictFind("triggers");
  for (u32 i = 0; triggers.GetType() == res::TYPE_DICT && i < triggers.GetSize() && d.mTriggers.size() < kMaxTriggers;
       ++i)
    if (CBuySuggestionTrigger* trigger = CreateTrigger(RuleName(triggers.DictKey(i)), triggers.DictVal(i)))
      d.mTriggers.push_back(trigger);
  bool none = false;
  auto takeName = [&](const NS& id) {
    if (IsNone(id)) none = true;
    else if (!id.IsEmpty() && d.mDefaultSuggestions.size() < kMaxNames) d.mDefaultSuggestions.push_back(id);
  };
  const resLock defaults = entry.DictFind("default_suggestions");
  if (defaults.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < defaults.GetSize() && i < kMaxNames; ++i) takeName(RuleName(defaults.Item(i)));
  } else {
    takeName(RuleName(defaults));
  }
  if (!none && d.mDefaultSuggestions.empty()) return 0;
  const resLock tags = entry.DictFind("ignore_check_item_tags");
  for (u32 i = 0; tags.GetType() == res::TYPE_ARRAY && i < tags.GetSize() && i < kMaxNames; ++i) {
    const NS tag = RuleName(tags.Item(i));
    if (!tag.IsEmpty()) d.mIgnoreCheckTags.push_back(tag);
  }
  d.mChannel.SetName(name);
  d.mChannel.RemoveAllCallbacks(this);
  d.mChannel.RegisterCallback<TMsgBuyResponse>(this, &CBuySuggestionSlot::OnBuyResponse);
  return 1;
}

void CBuySuggestionSlot::OnBuyResponse(const TMsgBuyResponse* msg) {
  if (mData && msg) mData->mLastResponse = *msg;
}

bool CBuySuggestionSlot::CheckItem(u32 item) {
  if (!mData) return false;
  TData& d = *mData;
  d.mLastResponse.mItemId = -1;
  d.mLastResponse.mResult = -1;
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* desc = shop ? shop->FindItemById(item) : nullptr;
  if (!d.mIgnoreCheckTags.empty() && desc)
    for (const NS& tag : d.mIgnoreCheckTags)
      if (desc->HasTag(tag)) return true;
  if (CChannel* application = ApplicationChannel()) {
    const u32 flags = kBuyFlagCheckOnly | ((d.mCheckFlags & kCheckServerSynch) ? kBuyFlagShopFunction : 0u);
    application->SendMessage(TMsgBuyRequest{s32(item), flags, -1, &d.mChannel});
  }
  if (d.mLastResponse.mItemId == -1) return false;
  switch (d.mLastResponse.mResult) {
    case 2:
    case 3:
      return !(d.mCheckFlags & kCheckMoney);
    case 5:
      return !(d.mCheckFlags & kCheckLevel);
    case 0:
      return !d.mIgnoreHidden || (desc && desc->GetHidden() < 1);
    default:
      return false;
  }
}

u32 CBuySuggestionSlot::ChooseWeighted(const dtl::vector<u32>& candidates) {
  if (candidates.empty()) return kNoSuggestion;
  if (candidates.size() == 1) return candidates[0];
  TData& d = *mData;
  u32 total = 0;
  for (const auto& count : d.mCounts)
    if (count.first != d.mLastChoice) total += count.second;
  if (total == 0) return candidates[u32(RandomInt(0, s32(candidates.size()) - 1))];
  CWeightedProbability<u32> choice(kNoSuggestion);
  for (u32 candidate : candidates) {
    if (candidate == d.mLastChoice) continue;
    const u32* count = d.mCounts.get(candidate);
    choice.AddWeightedValue(candidate, float(total - (count ? *count : 0u)));
  }
  const u32 taken = choice.Draw();
  return taken != kNoSuggestion ? taken : candidates[u32(RandomInt(0, s32(candidates.size()) - 1))];
}

u32 CBuySuggestionSlot::GetBestSuggestion() {
  if (!mData) return kNoSuggestion;
  TData& d = *mData;
  // 1.
  for (const CBuySuggestionTrigger* trigger : d.mTriggers)
    if (!trigger->IsReady()) return kNoSuggestion;
  for (CBuySuggestionTrigger* trigger : d.mTriggers) trigger->Reset();
  // 2-3.
  d.mCandidates.clear();
  for (CBuySuggestionsDetector* detector : d.mDetectors) {
    const u32 item = detector->GetSuggestion();
    if (item != kNoSuggestion && !Contains(d.mCandidates, item)) d.mCandidates.push_back(item);
  }
  if (!d.mCandidates.empty()) return d.mCandidates[u32(RandomInt(0, s32(d.mCandidates.size()) - 1))];
  // 4.
  u32 level = 0, tier = 0;
  const CPlayerProgression* progression = CPlayerProgression::Get();
  if (const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile()) {
    const float points = profile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f);
    const u32 xp = points > 0.0f && points < 4294967040.0f ? u32(points) : 0u;
    level = progression->GetLevelForXP(xp);
    tier = progression->GetTierForXP(xp);
  }
  d.mCandidates.clear();
  // 5.
  const CShopInventory* shop = CShopInventory::Get();
  for (const NS& name : d.mDefaultSuggestions) {
    d.mPackItems.clear();
    if (d.mLibrary && d.mLibrary->GetPackItems(name, &d.mPackItems)) {
      if (level < d.mLibrary->GetMinLevel(name) || level > d.mLibrary->GetMaxLevel(name)) continue;
      const bool checkTier = d.mLibrary->GetCheckTier(name);
      for (u32 item : d.mPackItems) {
        if (checkTier)
          if (const CShopDesc* desc = shop ? shop->FindItemById(item) : nullptr;
              desc && progression->GetTierForLevel(desc->GetLevel()) != tier)
            continue;
        if (CheckItem(item)) d.mCandidates.push_back(item);
      }
      continue;
    }
    if (const CShopDesc* desc = shop ? shop->FindItemByName(name.c_str()) : nullptr) return desc->GetId();
  }
  KeepFirstOfEach(d.mCandidates, d.mOrder);
  // 6.
  if (d.mCandidates.empty()) return kNoSuggestion;
  const u32 result = ChooseWeighted(d.mCandidates);
  d.mLastChoice = result;
  if (u32* count = d.mCounts.get(result)) ++*count;
  else d.mCounts.insert(result, 1u);
  return result;
}

void CBuySuggestionSlot::OnStartMatch(const TMsgStartMatch* msg) {
  if (!mData) return;
  for (CBuySuggestionsDetector* detector : mData->mDetectors) detector->OnStartMatch(msg);
  for (CBuySuggestionTrigger* trigger : mData->mTriggers) trigger->OnStartMatch(msg);
}

void CBuySuggestionSlot::OnMatchResults(const TMsgFinishedMatchResults* msg) {
  if (!mData) return;
  for (CBuySuggestionsDetector* detector : mData->mDetectors) detector->OnMatchResults(msg);
}

void CBuySuggestionSlot::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!mData) return;
  for (CBuySuggestionsDetector* detector : mData->mDetectors) detector->OnPlayerKilled(msg);
}

void CBuySuggestionSlot::ResetDetectors() {
  if (!mData) return;
  for (CBuySuggestionsDetector* detector : mData->mDetectors) detector->Reset();
}

}  // namespace qoz::game
