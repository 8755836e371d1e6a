#pragma once
// Skills: permanent upgrades a player buys in the shop that change the player's entity description
// (stat modifiers, extra items), restricted to some entity types and tags. The registry is the list of
// every skill, read from the data document "skills" once the catalogue is there: each skill's shop
// record joins the catalogue, which gives the skill its id, name, icon, unlock level and price.
#include "Data/CStatsTable.h"
#include "Game/CSingleton.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CEntityDesc;
class CShopDesc;

class CSkill {
 public:
  using TName = qot::HashStringNS;
  struct TRequiredTags : dtl::vector<TName> {};
  struct TItems : dtl::vector<TName> {};
  // Every entity type, "player" (0) to "dummy" (11).
  static constexpr u32 kAllEntityTypes = 0xFFF;
  static constexpr u32 kNoId = 0xFFFFFFFFu;
  // Tag and item lists of one description are cut here; the longest sample list has a handful.
  static constexpr u32 kMaxListLength = 256;

  CSkill() = default;
  ~CSkill();
  CSkill(const CSkill&) = delete;
  CSkill& operator=(const CSkill&) = delete;

  // Reads a skill description; false refuses it (its shop item, once made, stays in the catalogue).
  bool Load(const resLock& description);
  // Adds the stats to the description's stats template as modifiers and, unless already given, the
  // items to its inventory group "skill"; nothing when the description's type is filtered out or it
  // carries none of the required tags.
  void Apply(CEntityDesc* description, bool itemsGiven) const;

  // The shop item's; kNoId, null, null and 0 without one.
  u32 GetId() const;
  const char* GetName() const;
  const char* GetIcon() const;
  u32 GetLevel() const;
  // The price when the item costs that coin; else 0.
  s32 GetGrindPrice() const;
  s32 GetPremiumPrice() const;

  u32 GetEntityFilter() const { return mEntityFilter; }
  const TRequiredTags* GetRequiredTags() const { return mRequiredTags; }
  const CStatsTable* GetStats() const { return mStats; }
  const TItems* GetItems() const { return mItems; }
  // Null when the skill supersedes none.
  const char* GetOverride() const { return mOverride; }
  const CShopDesc* GetShopItem() const { return mShopItem; }

 private:
  u32 mEntityFilter = kAllEntityTypes;
  TRequiredTags* mRequiredTags = nullptr;
  CStatsTable* mStats = nullptr;
  TItems* mItems = nullptr;
  char* mOverride = nullptr;
  const CShopDesc* mShopItem = nullptr;
};

class CSkillRegistry {
 public:
  using TSkillsList = dtl::vector<CSkill*>;
  using TSkillsIdMap = dtl::map<u32, CSkill*>;
  // Skills the level of which counts as none when no skill has one.
  static constexpr u32 kNoSkillLevel = 1000;

  // The singleton, created on first use.
  static CSkillRegistry* Get();

  CSkillRegistry() = default;
  ~CSkillRegistry();
  CSkillRegistry(const CSkillRegistry&) = delete;
  CSkillRegistry& operator=(const CSkillRegistry&) = delete;

  // Replaces the skills by those of the document's "skills" array; a description that fails is
  // dropped. False, with no skill, when there is no such array.
  bool Load(const resLock& root);
  void Clear();

  // The first skill of that id in document order; null when none.
  CSkill* GetSkillById(u32 id) const;
  // The id of the first skill named so (ignoring case); CSkill::kNoId when none.
  u32 GetSkillIdByName(const char* name) const;
  u32 GetNumSkills() const { return mSkills.size(); }
  CSkill* GetSkill(u32 index) const { return index < mSkills.size() ? mSkills[index] : nullptr; }
  // The lowest non-zero unlock level; kNoSkillLevel when none.
  u32 GetMinSkillLevel() const;

 private:
  TSkillsList mSkills;
  TSkillsIdMap mById;
  // By name without regard to case (the interned name), the first skill's id.
  dtl::map<qot::HashStringNS, u32> mIdByName;
};

// Opens the document of a data-file entry; false when the entry or its document is missing.
bool OpenDataEntry(u32 entry, resLock& document);

// The data loader's step: reads data-file entry 5 into the registry. False when the entry, its
// document or its "skills" array is missing.
bool LoadSkillRegistry();

}  // namespace qoz::game
