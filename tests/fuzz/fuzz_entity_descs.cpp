// Entity-description and stats-template documents come from data files: whatever a document holds
// (a binary resource or its text form), reading its templates, each of its descriptions (with their
// weapon descriptions), its aliases, then resolving and saving every description read must stay
// within bounds.
#include <cstdint>

#include "Data/StatIds.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CStatsLibrary.h"
#include "Entities/CWeaponDesc.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "FuzzGameDocument.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);

  CStatsLibrary::Get()->LoadTemplates(root);
  CEntityDescLibrary* library = CEntityDescLibrary::Get();

  const resLock entities = root.DictFind("entities");
  for (u32 i = 0; entities.GetType() == res::TYPE_DICT && i < entities.GetSize(); ++i) {
    const CEntityDesc::TName name = entities.DictKey(i).AsId(CEntityDesc::TName());
    CEntityDesc* desc = library->LoadStandaloneDesc(name.c_str(), entities.DictVal(i));
    if (!desc) continue;
    CEntityDesc resolved;
    CEntityDesc::Resolve(desc, &resolved, -1, 1, 0);
    res::EditRes tree;
    res::CEditResRef top = tree.GetRoot();
    resolved.Save(top);
    CEntityDesc copy(*desc);
    cfg::DestroyObject(0, desc);
  }

  CWeaponDesc weapon;
  if (weapon.Load(nullptr, root.DictFind("weapon_desc"))) {
    CWeaponDesc merged;
    weapon.CopyTo(&merged);
    merged.GetProjectileName(ENTITY_TYPE_ENEMY, FACTION_ALLY);
  }

  const resLock aliases = root.DictFind("entities_aliases");
  for (u32 i = 0; aliases.GetType() == res::TYPE_DICT && i < aliases.GetSize(); ++i) {
    const resLock list = aliases.DictVal(i);
    for (u32 k = 0; k < list.GetSize(); ++k) {
      TAlias alias;
      alias.Load(nullptr, list.Item(k));
    }
  }
  CStatsLibrary::Get()->Clear();
  return 0;
}
