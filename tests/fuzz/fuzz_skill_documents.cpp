// The skills and skill-grid documents come as data that downloaded content may replace: whatever
// they hold (here one tree holds both arrays), loading stays within the tree, the catalogue takes
// only the records it accepts, and every query of the registry and the grid answers within them.
#include <cstdint>
#include <cstdlib>

#include "Entities/CEntityDesc.h"
#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/EquipmentSlotTypes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  fuzzres::UseProfileShop();
  const resLock root(&resource);
  CSkillRegistry* registry = CSkillRegistry::Get();
  registry->Load(root);
  CSkillMap* map = CSkillMap::Get();
  map->Load(root);

  CPlayerProfile profile("fuzz");
  CEntityDesc desc;
  desc.mType = 0;
  const u32 skills = registry->GetNumSkills();
  for (u32 i = 0; i < skills; ++i) {
    const CSkill* skill = registry->GetSkill(i);
    if (!skill || registry->GetSkillById(skill->GetId()) == nullptr) std::abort();
    if (skill->GetName() && registry->GetSkillIdByName(skill->GetName()) == CSkill::kNoId) std::abort();
    skill->GetLevel();
    skill->GetIcon();
    if (i % 2 == 0) profile.AddOwnedItem(SLOT_TYPE_SKILL, skill->GetId(), 1);
  }
  registry->GetMinSkillLevel();
  profile.ApplySkillsToEntityDesc(&desc);
  const u32 nodes = map->GetNumNodes();
  for (u32 i = 0; i <= nodes; ++i) {
    map->GetNodePos(i);
    map->IsNodeVisible(i);
    map->GetNodeAlias(map->GetNodeSkill(i));
    const s32 locked = map->IsNodeLocked(i, &profile);
    const s32 state = map->GetNodeState(i, &profile);
    if ((i < nodes) != (locked >= 0) || (i < nodes) != (state >= 0)) std::abort();
  }
  for (u32 link = 0; link < map->GetNumLinks(); ++link)
    if (map->GetLinkFirst(link) >= nodes || map->GetLinkSecond(link) >= nodes) std::abort();
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
