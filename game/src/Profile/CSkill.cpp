#include "Profile/CSkill.h"

#include "Data/CTarvockFileRegistry.h"
#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityTypes.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kEntityTypeCount = 12;
// Data-file entry of the skills document.
constexpr u32 kSkillsEntry = 5;

// The ids of an array's elements; false for another node or a list past the bound.
template <class TList>
bool ReadIdList(const resLock& node, TList*& out) {
  if (node.GetType() != res::TYPE_ARRAY || node.GetSize() > CSkill::kMaxListLength) return false;
  if (!out && !(out = cfg::CreateObject<TList>(0))) return false;
  for (u32 i = 0; i < node.GetSize(); ++i) {
    const TName id = ResReadHashString(node.Item(i), TName());
    if (!id.IsEmpty()) out->push_back(id);
  }
  return true;
}


}  // namespace

CSkill::~CSkill() {
  cfg::DestroyObject(0, mRequiredTags);
  cfg::DestroyObject(0, mStats);
  cfg::DestroyObject(0, mItems);
  FreeText(mOverride);
}

bool CSkill::Load(const resLock& description) {
  if (description.GetType() != res::TYPE_DICT) return false;
  const resLock shopDesc = description.DictFind("shop_desc");
  if (shopDesc.IsValid())
    if (CShopInventory* shop = CShopInventory::Get()) mShopItem = shop->AddItem(shopDesc, nullptr);
  if (!mShopItem) return false;

  const resLock filter = description.DictFind("entity_filter");
  if (filter.IsValid()) {
    mEntityFilter = 0;
    for (u32 i = 0; filter.GetType() == res::TYPE_ARRAY && i < filter.GetSize(); ++i) {
      const s32 type = GetEntityTypeFromName(ResReadString(filter.Item(i), nullptr));
      if (u32(type) < kEntityTypeCount) mEntityFilter |= 1u << type;
    }
    if (mEntityFilter == 0) return false;
  }

  const resLock stats = description.DictFind("stats");
  if (stats.IsValid()) {
    mStats = cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), "Skill");
    if (!mStats || !mStats->Load(stats)) {
      cfg::DestroyObject(0, mStats);
      mStats = nullptr;
      return false;
    }
  }

  const resLock items = description.DictFind("items");
  if (items.IsValid() && !ReadIdList(items, mItems)) return false;

  const char* override = ResReadString(description.DictFind("override"), nullptr);
  if (override && *override && !(mOverride = CopyText(override))) return false;

  const resLock tags = description.DictFind("required_tags");
  if (tags.IsValid() && !ReadIdList(tags, mRequiredTags)) return false;
  return true;
}

void CSkill::Apply(CEntityDesc* description, bool itemsGiven) const {
  if (!description || u32(description->mType) >= kEntityTypeCount || !((mEntityFilter >> description->mType) & 1))
    return;
  if (mRequiredTags) {
    bool tagged = false;
    for (u32 i = 0; !tagged && i < mRequiredTags->size(); ++i) tagged = description->HasTag((*mRequiredTags)[i]);
    if (!tagged) return;
  }
  if (mStats) description->AddStatsToBase(*mStats);
  if (itemsGiven || !mItems) return;
  const TName group("skill");
  for (const TName& item : *mItems) description->AddItem(item, group);
}

u32 CSkill::GetId() const { return mShopItem ? mShopItem->GetId() : kNoId; }
const char* CSkill::GetName() const { return mShopItem ? mShopItem->GetName() : nullptr; }
const char* CSkill::GetIcon() const { return mShopItem ? mShopItem->GetIcon() : nullptr; }
u32 CSkill::GetLevel() const { return mShopItem ? mShopItem->GetLevel() : 0; }
s32 CSkill::GetGrindPrice() const {
  return mShopItem && mShopItem->GetCoin() == COIN_TYPE_GRIND ? mShopItem->GetPrice() : 0;
}
s32 CSkill::GetPremiumPrice() const {
  return mShopItem && mShopItem->GetCoin() == COIN_TYPE_PREMIUM ? mShopItem->GetPrice() : 0;
}

// ---- the registry ----

CSkillRegistry* CSkillRegistry::Get() {
  CSingleton<CSkillRegistry>::Create();
  return CSingleton<CSkillRegistry>::Get();
}

CSkillRegistry::~CSkillRegistry() { Clear(); }

void CSkillRegistry::Clear() {
  for (CSkill* skill : mSkills) cfg::DestroyObject(0, skill);
  mSkills.clear();
  mById.clear();
  mIdByName.clear();
}

bool CSkillRegistry::Load(const resLock& root) {
  Clear();
  const resLock skills = root.DictFind("skills");
  if (skills.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < skills.GetSize(); ++i) {
    CSkill* skill = cfg::CreateObject<CSkill>(0);
    if (!skill) continue;
    if (!skill->Load(skills.Item(i)) || !mSkills.push_back(skill)) {
      cfg::DestroyObject(0, skill);
      continue;
    }
    // The first skill of an id or a name answers for it, as a walk of the list would.
    if (!mById.get(skill->GetId())) mById.set(skill->GetId(), skill);
    if (const char* name = skill->GetName())
      if (!mIdByName.get(TName(name))) mIdByName.set(TName(name), skill->GetId());
  }
  return true;
}

CSkill* CSkillRegistry::GetSkillById(u32 id) const {
  CSkill* const* found = mById.get(id);
  return found ? *found : nullptr;
}

u32 CSkillRegistry::GetSkillIdByName(const char* name) const {
  if (!name || !*name) return CSkill::kNoId;
  const u32* found = mIdByName.get(TName(name));
  return found ? *found : CSkill::kNoId;
}

u32 CSkillRegistry::GetMinSkillLevel() const {
  u32 lowest = kNoSkillLevel;
  for (const CSkill* skill : mSkills) {
    const u32 level = skill->GetLevel();
    if (level != 0 && level < lowest) lowest = level;
  }
  return lowest;
}

bool OpenDataEntry(u32 entry, resLock& document) {
  resFileId file;
  return CTarvockFileRegistry::Get()->GetFile(entry, &file) && OpenResLock(document, file);
}

bool LoadSkillRegistry() {
  CSkillRegistry* registry = CSkillRegistry::Get();
  registry->Clear();
  resLock document;
  return OpenDataEntry(kSkillsEntry, document) && registry->Load(document);
}

}  // namespace qoz::game
