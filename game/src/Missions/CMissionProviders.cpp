#include "Missions/CMissionProviders.h"

#include "Data/CGameParams.h"
#include "Data/GameTranslate.h"
#include "Game/CTagList.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CObjective.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "Shop/CoinTypes.h"
#include "gut/CGameDataQuery.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TKey = gui::IInformationProvider::TKey;

// Formatted answers of every slot share it: valid until the next formatted answer.
char gSlotText[64];

const char* Format(const char* format, u32 value) {
  sal::SPrintf(gSlotText, s32(sizeof gSlotText), format, value);
  return gSlotText;
}

const char* FormatName(const char* format, const char* name) {
  sal::SPrintf(gSlotText, s32(sizeof gSlotText), format, name);
  return gSlotText;
}

const CShopInventory* Shop() { return CSingleton<CShopInventory>::Get(); }

const CMissionsLibrary* Missions() { return CMissionsLibrary::Get(); }

}  // namespace

// ---- one slot ----

void CMissionProvider::SetObjective(CObjective* objective) {
  if (objective == mActive) return;
  mSkipEnabled = false;
  mSkipItem = -1;
  mActive = objective;
  const CObjectiveInfo* description = objective ? objective->GetDescription() : nullptr;
  const CShopInventory* shop = Shop();
  if (description && description->GetType() == OBJECTIVE_TYPE_MISSION && shop) {
    const s32 tier = s32(static_cast<const CMissionInfo*>(description)->GetTier() & 0x7FFFFFFFu);
    CTagList tags;
    tags.Add(CTagList::TTag(CMissionGameModule::kSkipTag));
    CShopInventory::TIdList found;
    if (shop->GetItemsOfSlot(-1, SLOT_TYPE_ELITE, &found, true, tier, tier, true, false, &tags) && !found.empty())
      mSkipItem = s32(found[0]);
  }
  MarkChanged();
}

const CMissionInfo* CMissionProvider::Shown() const {
  const CObjectiveInfo* active = mActive ? mActive->GetDescription() : nullptr;
  if (active && active->GetType() == OBJECTIVE_TYPE_MISSION) return static_cast<const CMissionInfo*>(active);
  return mActive ? nullptr : mFinished;
}

const char* CMissionProvider::GetText(const TKey& key) {
  if (key == TKey("slot")) return MissionSlotName(mSlot);
  const CMissionInfo* mission = Shown();
  if (!mission) return key.c_str();
  if (key == TKey("name")) return mission->GetName();
  if (key == TKey("icon")) return MissionIconTexture(mission->GetIcon());
  if (key == TKey("grind")) return Format("+%u", mission->GetGrind());
  if (key == TKey("xp")) return Format("+%u", mission->GetXp());
  if (key == TKey("desc")) return FormatName("%s_desc", mission->GetName());
  if (key == TKey("skip_coin") && mActive && mSkipItem != -1) {
    const CShopInventory* shop = Shop();
    const CShopDesc* item = shop ? shop->FindItemById(u32(mSkipItem)) : nullptr;
    if (item) return CoinTypeName(item->GetCoin());
  }
  return key.c_str();
}

float CMissionProvider::GetValue(const TKey& key) {
  if (key == TKey("developer_mode")) {
    const CGameParams* params = CGameParams::Get();
    return params && params->IsDeveloperMode() ? 1.0f : 0.0f;
  }
  if (key == TKey("skip_enabled")) return mSkipEnabled ? 1.0f : 0.0f;
  const CMissionInfo* mission = Shown();
  if (key == TKey("grind")) return mission ? float(mission->GetGrind()) : 0.0f;
  if (key == TKey("xp")) return mission ? float(mission->GetXp()) : 0.0f;
  if (key == TKey("new")) return mActive && mNew ? 1.0f : 0.0f;
  if (key == TKey("is_active")) return mActive ? 1.0f : 0.0f;
  if (key == TKey("completed")) return !mActive && mFinished ? 1.0f : 0.0f;
  if (key == TKey("progress")) {
    if (!mActive) return 0.0f;
    s32 current = 0;
    return mActive->GetProgress(&current, nullptr) ? float(current) : -1.0f;
  }
  if (key == TKey("skip_price")) {
    const CShopInventory* shop = Shop();
    const CShopDesc* item = mActive && mSkipItem != -1 && shop ? shop->FindItemById(u32(mSkipItem)) : nullptr;
    return item ? float(item->GetPrice()) : 0.0f;
  }
  return 0.0f;
}

float CMissionProvider::GetMaxValue(const TKey& key) {
  if (key != TKey("progress") || !mActive) return 0.0f;
  s32 target = 0;
  return mActive->GetProgress(nullptr, &target) ? float(target) : 0.0f;
}

// ---- the rewards ----

CMissionsProvider::CMissionsProvider(const CMissionGameModule* module) : mModule(module) {
  Touch();
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(this);
}

CMissionsProvider::~CMissionsProvider() {
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(this);
}

s32 CMissionsProvider::Completed() const {
  const u32 completed = mModule ? mModule->GetCompletedCount() : 0;
  return completed > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(completed);
}

bool CMissionsProvider::GetBool(const qot::HashStringNS& key) const {
  const CMissionsLibrary* library = Missions();
  const bool all = u32(Completed()) == library->GetMissionCount();
  if (key == qot::HashStringNS("AllMissionsCompleted")) return all;
  if (key == qot::HashStringNS("MissionRewardsAvailable"))
    return !all && library->GetRewardIndex(Completed()) < library->GetRewardCount();
  return false;
}

float CMissionsProvider::GetNumber(const qot::HashStringNS& key) const {
  const CMissionsLibrary* library = Missions();
  const s32 idx = s32(library->GetRewardIndex(Completed()));
  // GetRewardThreshold answers 0 before the first step.
  if (key == qot::HashStringNS("Completed")) return float(s64(Completed()) - library->GetRewardThreshold(idx - 1));
  if (key == qot::HashStringNS("Total")) {
    if (idx == 0) return float(library->GetRewardThreshold(0));
    if (u32(idx) >= library->GetRewardCount()) return 0.0f;
    return float(s64(library->GetRewardThreshold(idx)) - library->GetRewardThreshold(idx - 1));
  }
  if (key == qot::HashStringNS("CompleteAllMissionsReward")) return float(library->GetRewardGold(idx));
  if (key == qot::HashStringNS("CompletedTierReward")) return float(library->GetRewardGold(mCursor));
  if (key == qot::HashStringNS("CompletedTierRewardx2")) return 2.0f * float(library->GetRewardGold(mCursor));
  return 0.0f;
}

const char* CMissionsProvider::GetText(const qot::HashStringNS& key) {
  const CMissionsLibrary* library = Missions();
  int numbers[2] = {0, 0};
  if (key == qot::HashStringNS("COMPLETE_XX_MISSIONS_TO_GET_YY_GOLD")) {
    const s32 idx = s32(library->GetRewardIndex(Completed()));
    numbers[0] = int(s64(library->GetRewardThreshold(idx)) - library->GetRewardThreshold(idx - 1));
    numbers[1] = library->GetRewardGold(idx);
  } else if (key == qot::HashStringNS("you_completed_xx_missions")) {
    numbers[0] = int(s64(library->GetRewardThreshold(mCursor)) - library->GetRewardThreshold(mCursor - 1));
  } else {
    return "";
  }
  FormatNumbersLabel(TranslateGameText(key.c_str()), numbers, 2, mText, sizeof mText);
  return mText;
}

bool CMissionsProvider::GetBool(const gui::CGameDataQuery& query) { return GetBool(query.mKey); }

float CMissionsProvider::GetFloat(const gui::CGameDataQuery& query) { return GetNumber(query.mKey); }

const char* CMissionsProvider::GetString(const gui::CGameDataQuery& query) { return GetText(query.mKey); }

}  // namespace qoz::game
