// The drop selector: the walk down the decision tree of the pick-ups configuration's file, from the
// facts of one kill to the entity description the victim drops.
//
// Nodes, recognised in this order: a dictionary with "entity" is a leaf; a dictionary with "switch"
// picks "cases"[case name] (else "cases"["default"]) by its subject; an array is a weighted choice
// among its elements by their "prob". A walk that cannot go on (no case and no "default", no
// positive weight, a node of another form, or a tree deeper than kMaxSelectorSteps) drops nothing.
#include <cmath>

#include "Data/CWeightedProbability.h"
#include "Data/StatIds.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Game/CChannel.h"
#include "Level/CPickUpsMgr.h"
#include "Level/PickUpMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr char kDefaultCase[] = "default";
constexpr char kNoDrop[] = "none";
// The case of "loot_taken" is formatted into this many bytes: at most three digits survive.
constexpr u32 kLootCaseSize = 10;
constexpr u32 kCaseSize = 64;

constexpr s32 kGadgetSlot = 4;

// A stat as a count: nothing for a negative or not finite value, at most the counter's range.
u32 StatCount(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 4294967295.0f ? 0xFFFFFFFFu : u32(value);
}

// The element's weight; anything but a positive finite number is 0.
float WeightOf(const resLock& element) {
  if (element.GetType() != res::TYPE_DICT) return 0.0f;
  const float weight = element.DictFind("prob").AsFloat(0.0f);
  return std::isfinite(weight) && weight > 0.0f ? weight : 0.0f;
}

}  // namespace

CPickUpsMgr::TName CPickUpsMgr::GetHighestUnlockedGadget() const {
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  const CPlayerProgression* progression = CPlayerProgression::Get();
  const CShopInventory* shop = CShopInventory::Get();
  if (!progression || !shop) return TName();
  const u32 xp = profile ? StatCount(profile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f)) : 0;
  const u32 level = progression->GetLevelForXP(xp);
  CShopInventory::TIdList gadgets;
  shop->GetItemsOfSlot(-1, kGadgetSlot, &gadgets, true, -1, level > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(level), false, false,
                       nullptr);
  const CShopDesc* best = nullptr;
  for (u32 id : gadgets) {
    const CShopDesc* item = shop->FindItemById(id);
    if (!item || item->GetCoin() == COIN_TYPE_REAL_MONEY) continue;
    if (!best || item->GetLevel() > best->GetLevel()) best = item;
  }
  return best && best->GetName() ? TName(best->GetName()) : TName();
}

const char* CPickUpsMgr::Select(u32 killerId, u32 victimId, s32 weaponIndex, s16 killerFaction, s16 victimFaction,
                                bool* parenthood) {
  if (parenthood) *parenthood = true;
  if (!mData) return nullptr;
  resLock node = mData->mSelector;
  char caseName[kCaseSize];
  for (u32 step = 0; step < kMaxSelectorSteps; ++step) {
    const u32 type = node.GetType();
    if (type == res::TYPE_DICT) {
      const resLock entity = node.DictFind("entity");
      if (entity.IsValid()) {
        const char* name = entity.AsString(nullptr);
        if (!name || !name[0] || sal::StrICmp(name, kNoDrop) == 0) return nullptr;
        if (parenthood) *parenthood = node.DictFind("apply_parenthood").AsBool(true);
        return name;
      }
      const resLock subjectCell = node.DictFind("switch");
      if (!subjectCell.IsValid()) return nullptr;
      const resLock cases = node.DictFind("cases");
      const char* subject = subjectCell.AsString("");
      sal::SPrintf(caseName, s32(sizeof(caseName)), "%s", kDefaultCase);
      if (sal::StrICmp(subject, "victim_type") == 0) {
        TMsgQueryIsBossMatch boss;
        if (mLevelChannel) mLevelChannel->SendMessage(boss);
        if (boss.mIsBoss && boss.mBossFaction == u16(victimFaction))
          sal::SPrintf(caseName, s32(sizeof(caseName)), "boss");
        else if (victimId == killerId)
          sal::SPrintf(caseName, s32(sizeof(caseName)), "suicide");
      } else if (sal::StrICmp(subject, "killer_type") == 0) {
        TMsgQueryIsHumanFaction human;
        human.mFaction = u16(killerFaction);
        if (mLevelChannel) mLevelChannel->SendMessage(human);
        sal::SPrintf(caseName, s32(sizeof(caseName)), "%s", human.mIsHuman ? "player" : "bot");
      } else if (sal::StrICmp(subject, "game_mode") == 0) {
        if (mData->mMatchMode == 0) sal::SPrintf(caseName, s32(sizeof(caseName)), "team_vs");
        else if (mData->mMatchMode == 1) sal::SPrintf(caseName, s32(sizeof(caseName)), "deathmatch");
      } else if (sal::StrICmp(subject, "loot_taken") == 0) {
        const CUserProfile* user = CUserProfile::GetDeviceProfile();
        const u32 taken = user ? StatCount(user->GetUserStat(GetStatId("loot_taken_count"))) : 0;
        sal::SPrintf(caseName, s32(kLootCaseSize), "taken_%u", taken);
      } else if (sal::StrICmp(subject, "highest_unlocked_gadget") == 0) {
        const TName gadget = GetHighestUnlockedGadget();
        if (!gadget.IsEmpty()) sal::SPrintf(caseName, s32(sizeof(caseName)), "%s", gadget.c_str());
      } else if (sal::StrICmp(subject, "killer_weapon_tag") == 0) {
        const CEntityDescLibrary* library = weaponIndex >= 0 ? CEntityDescLibrary::Get() : nullptr;
        const CEntityDesc* weapon = library ? library->GetDesc(weaponIndex) : nullptr;
        const u32 tags = weapon ? weapon->GetNumTags() : 0;
        for (u32 i = 0; i < tags; ++i) {
          const TName tag = weapon->GetTag(i);
          if (tag.IsEmpty() || !cases.DictFind(tag).IsValid()) continue;
          sal::SPrintf(caseName, s32(sizeof(caseName)), "%s", tag.c_str());
          break;
        }
      } else if (sal::StrICmp(subject, "pickups_count_by_tag") == 0) {
        const TName tag = node.DictFind("tag").AsId(TName());
        const TPickUpsList* list = tag.IsEmpty() ? nullptr : mData->mPickUps.get(tag);
        if (list) sal::SPrintf(caseName, s32(sizeof(caseName)), "pickups_count_%u", list->mRecords.size());
      }
      resLock next = cases.DictFind(caseName);
      if (!next.IsValid()) next = cases.DictFind(kDefaultCase);
      if (!next.IsValid()) return nullptr;
      node = next;
    } else if (type == res::TYPE_ARRAY) {
      CWeightedProbability<u32> choice;
      const u32 count = node.GetSize();
      for (u32 i = 0; i < count; ++i) choice.AddWeightedValue(i, WeightOf(node.Item(i)));
      if (choice.IsEmpty()) return nullptr;
      node = node.Item(choice.Draw());
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace qoz::game
