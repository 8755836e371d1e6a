#include "Missions/CObjectiveInfo.h"

#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Game/CSingleton.h"
#include "Game/CTagList.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/ObjectiveReaders.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kShowProgress[] = {"always", "ingame", "never"};
constexpr const char* kShowItems[] = {"required", "recommended", "required_and_recommended", "none"};

// The key in the objective, else in the defaults.
resLock FindWithDefault(const resLock& node, const resLock& defaults, const char* key) {
  const resLock found = node.DictFind(key);
  return found.IsEmpty() ? defaults.DictFind(key) : found;
}

// Each mode once, in order of first mention: a list never holds more than the modes there are.
template <class TMode>
void KeepFirstOfEach(dtl::vector<TMode>* modes) {
  dtl::vector<TMode> unique;
  for (const TMode mode : *modes)
    if (!unique.contains(mode)) unique.push_back(mode);
  modes->swap(unique);
}

// "%s_set_0" of the objective's name.
char* FirstSetName(const char* objective) {
  static constexpr char kSuffix[] = "_set_0";
  const u32 length = sal::StrLen(objective);
  char* name = static_cast<char*>(qot::mem::Alloc(length + sizeof kSuffix, 0, nullptr));
  if (!name) return nullptr;
  sal::MemCopy(name, objective, length);
  sal::MemCopy(name + length, kSuffix, sizeof kSuffix);
  return name;
}

}  // namespace

// Where one set's entries and settings come from: the whole of a "conditions" dictionary or one
// entry of it, and the dictionary that may give the set's own "repeat" and "show_progress".
struct CObjectiveInfo::TSetSource {
  resLock mConditions;
  s32 mOnly = -1;
  resLock mSettings;
};

CObjectiveInfo::CObjectiveInfo() : mSets(cfg::CreateObject<TConditionsSets>(0)) {}

CObjectiveInfo::~CObjectiveInfo() {
  if (mSets)
    for (TConditionsSet* set : *mSets) DestroySet(set);
  cfg::DestroyObject(0, mSets);
  cfg::DestroyObject(0, mMatchConditions);
  cfg::DestroyObject(0, mTags);
  cfg::DestroyObject(0, mPrizeItems);
  cfg::DestroyObject(0, mRecommendedItems);
  FreeText(mName);
}

void CObjectiveInfo::DestroySet(TConditionsSet* set) {
  if (!set) return;
  for (u32 i = 0; i < set->mConditionCount; ++i) DestroyObjectiveConditionInfo(set->mConditions[i]);
  cfg::DestroyObjects(0, set->mConditions);
  FreeText(set->mName);
  cfg::DestroyObject(0, set);
}

void CObjectiveInfo::LoadSet(const char* name, const TSetSource& source, const resLock& objective, u32* conditionsLeft) {
  const resLock& conditions = source.mConditions;
  if (conditions.GetType() != res::TYPE_DICT) return;
  const u32 count = source.mOnly >= 0 ? 1u : conditions.GetSize();
  if (count == 0 || count > *conditionsLeft) return;
  TConditionsSet* set = cfg::CreateObject<TConditionsSet>(0);
  if (!set) return;
  set->mName = CopyText(name ? name : "");
  set->mConditions = cfg::CreateObjects<CObjectiveConditionInfo*>(0, count);
  bool ok = set->mName && set->mConditions;
  if (ok) {
    set->mConditionCount = count;
    for (u32 i = 0; i < count; ++i) {
      const u32 entry = source.mOnly >= 0 ? u32(source.mOnly) : i;
      set->mConditions[i] = CreateObjectiveConditionInfo(GetName(), DictKeyName(conditions, entry), conditions.DictVal(entry));
    }
    set->mRepeat = ResReadUInt(source.mSettings.DictFind("repeat"), ResReadUInt(objective.DictFind("repeat"), 1));
    resLock progress = source.mSettings.DictFind("show_progress");
    if (progress.IsEmpty()) progress = objective.DictFind("show_progress");
    set->mShowProgress = progress.IsEmpty() ? kProgressAlways : IndexOfName(kShowProgress, ReadName(progress));
    ok = set->mRepeat != 0 && set->mShowProgress >= 0 && HoldsOnlyFiniteNumbers(source.mSettings) && mSets->push_back(set);
  }
  if (!ok) {
    DestroySet(set);
    return;
  }
  *conditionsLeft -= count;
}

bool CObjectiveInfo::Load(const char* name, const resLock& node, const resLock& defaults) {
  // 1-3.
  if (node.GetType() != res::TYPE_DICT || !mSets || !HoldsOnlyFiniteNumbers(node)) return false;
  ReplaceText(&mName, name ? name : "");
  if (!mName) return false;
  mType = ObjectiveTypeFromName(ReadName(node.DictFind("type")));
  if (mType < 0) return false;
  mGrind = ResReadUInt(node.DictFind("grind"), 0);
  mXp = ResReadUInt(node.DictFind("xp"), 0);
  // 4-7.
  u32 conditionsLeft = kMaxObjectiveConditions;
  const resLock conditions = node.DictFind("conditions");
  if (!conditions.IsEmpty()) {
    const resLock modeNode = node.DictFind("conditions_mode");
    const char* mode = modeNode.IsEmpty() ? "all" : ReadName(modeNode);
    if (NameIs(mode, "any")) {
      for (u32 i = 0; conditions.GetType() == res::TYPE_DICT && i < conditions.GetSize(); ++i)
        LoadSet(DictKeyName(conditions, i), TSetSource{conditions, s32(i), resLock()}, node, &conditionsLeft);
    } else if (NameIs(mode, "all")) {
      char* setName = FirstSetName(mName);
      if (setName) LoadSet(setName, TSetSource{conditions, -1, node}, node, &conditionsLeft);
      FreeText(setName);
    }
  }
  const resLock sets = node.DictFind("conditions_sets");
  for (u32 i = 0; sets.GetType() == res::TYPE_DICT && i < sets.GetSize(); ++i) {
    const resLock set = sets.DictVal(i);
    LoadSet(DictKeyName(sets, i), TSetSource{set.DictFind("conditions"), -1, set}, node, &conditionsLeft);
  }
  if (mSets->empty()) return false;
  // 8-9.
  const resLock tags = node.DictFind("tags");
  if (!tags.IsEmpty()) {
    mTags = cfg::CreateObject<CTagList>(0);
    if (!mTags || !ReadTagList(tags, mTags)) return false;
  }
  mScore = ResReadUInt(node.DictFind("score"), 0);
  // 10.
  mMatchConditions = cfg::CreateObject<TMatchConditions>(0);
  if (!mMatchConditions) return false;
  const resLock gameModes = FindWithDefault(node, defaults, "game_mode");
  if (gameModes.IsEmpty()) mMatchConditions->mGameModes.push_back(GAME_MODE_SINGLEPLAYER);
  else ReadGameModeList(gameModes, &mMatchConditions->mGameModes);
  const resLock matchModes = FindWithDefault(node, defaults, "match_mode");
  if (matchModes.IsEmpty()) mMatchConditions->mMatchModes.push_back(MATCH_MODE_DEATHMATCH);
  else ReadMatchModeList(matchModes, &mMatchConditions->mMatchModes);
  KeepFirstOfEach(&mMatchConditions->mGameModes);
  KeepFirstOfEach(&mMatchConditions->mMatchModes);
  // 11-12.
  const resLock prizes = node.DictFind("prize_items");
  const bool prizeDict = prizes.GetType() == res::TYPE_DICT;
  if (prizeDict || prizes.GetType() == res::TYPE_ARRAY) {
    if (prizes.GetSize() > kMaxObjectiveListLength || !HoldsOnlyFiniteNumbers(prizes)) return false;
    mPrizeItems = cfg::CreateObject<TPrizeItems>(0);
    if (!mPrizeItems) return false;
    const qot::HashStringNS none;
    for (u32 i = 0; i < prizes.GetSize(); ++i) {
      TPrizeItemInfo prize;
      prize.mItemName = (prizeDict ? prizes.DictKey(i) : prizes.Item(i)).AsId(none);
      prize.mCount = prizeDict ? ResReadInt(prizes.DictVal(i), 0) : -1;
      if (prize.mItemName.IsEmpty() || prize.mCount == 0 || !mPrizeItems->push_back(prize)) return false;
    }
  }
  mPrizeDuration = ResReadInt(node.DictFind("prize_duration"), -1);
  // 13.
  const s32 show = IndexOfName(kShowItems, ReadName(FindWithDefault(node, defaults, "show_items")));
  mShowItems = show >= 0 ? show : kShowRequiredAndRecommended;
  // 14.
  const resLock recommended = node.DictFind("recommended_items");
  if (recommended.GetType() == res::TYPE_ARRAY) {
    if (recommended.GetSize() > kMaxObjectiveListLength) return false;
    mRecommendedItems = cfg::CreateObject<TRecommendedItems>(0);
    const CShopInventory* shop = CSingleton<CShopInventory>::Get();
    for (u32 i = 0; mRecommendedItems && shop && i < recommended.GetSize(); ++i) {
      const CShopDesc* item = shop->FindItemByName(ReadName(recommended.Item(i)));
      if (item && item->GetId() != CShopInventory::kNoItem) mRecommendedItems->push_back(item->GetId());
    }
  }
  return true;
}

bool CObjectiveInfo::IsMatchHonoured(const TMatchConfig& config) const {
  return mMatchConditions && HasGameMode(config.mGameMode) && HasMatchMode(config.mMatchMode);
}

bool CObjectiveInfo::HasGameMode(s32 gameMode) const {
  if (!mMatchConditions || gameMode < GAME_MODE_SINGLEPLAYER || gameMode > GAME_MODE_MULTIPLAYER) return false;
  return mMatchConditions->mGameModes.contains(EGameMode(gameMode));
}

bool CObjectiveInfo::HasMatchMode(s32 matchMode) const {
  if (!mMatchConditions || matchMode < MATCH_MODE_TEAM_DEATHMATCH || matchMode > MATCH_MODE_DEATHMATCH) return false;
  return mMatchConditions->mMatchModes.contains(EMatchMode(matchMode));
}

bool CObjectiveInfo::GetShowItems(TItemIds* out) const {
  if (!out || mShowItems == kShowNone) return false;
  if (mShowItems == kShowRequired || mShowItems == kShowRequiredAndRecommended)
    for (u32 s = 0; s < GetSetCount(); ++s) {
      const TConditionsSet* set = (*mSets)[s];
      for (u32 c = 0; c < set->mConditionCount; ++c)
        if (set->mConditions[c]) set->mConditions[c]->GetRequiredItems(out);
    }
  if ((mShowItems == kShowRecommended || mShowItems == kShowRequiredAndRecommended) && mRecommendedItems)
    for (u32 id : *mRecommendedItems) AppendUnique(out, id);
  return !out->empty();
}

bool CObjectiveInfo::HasSavedProgress() const {
  for (u32 s = 0; s < GetSetCount(); ++s) {
    const TConditionsSet* set = (*mSets)[s];
    for (u32 c = 0; c < set->mConditionCount; ++c)
      if (set->mConditions[c] && set->mConditions[c]->IsSaveProgress()) return true;
  }
  return false;
}

qot::HashStringNS CObjectiveInfo::GetPrizeItem(u32 index) const {
  return index < GetPrizeCount() ? (*mPrizeItems)[index].mItemName : qot::HashStringNS();
}

s32 CObjectiveInfo::GetPrizeItemCount(u32 index) const {
  return index < GetPrizeCount() ? (*mPrizeItems)[index].mCount : -1;
}

}  // namespace qoz::game
