#include "Actions/CActionInfoLibrary.h"

#include "Entities/EntityData.h"
#include "Entities/EntityTypes.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/strings/HashString.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

CActionInfoMap* LoadMap(const resLock& value, const resFileId& file) {
  CActionInfoMap* map = cfg::CreateObject<CActionInfoMap>(0);
  if (map && !map->Load(value, file)) {
    cfg::DestroyObject(0, map);
    map = nullptr;
  }
  return map;
}

// The section key of an "entity" name: an entity type, or ENTITY_TYPE_ANY for "any"; -1 otherwise.
s32 SectionKey(const char* name) {
  if (name && sal::StrICmp(name, "any") == 0) return ENTITY_TYPE_ANY;
  return GetEntityTypeFromName(name);
}

}  // namespace

CActionInfoLibrary::~CActionInfoLibrary() {
  for (auto& file : mFiles)
    for (auto& section : file.second) cfg::DestroyObject(0, section.second);
  mFiles.clear();
}

// Every failed read says which file failed: an entity whose action file is misnamed or broken would
// otherwise just do nothing. A failed file is not kept, so each later request reads (and reports) it
// again.
bool CActionInfoLibrary::ReadFile(const resFileId& file) {
  if (!IsConfinedDataFile(file)) {
    QOZ_ASSERT_MSG(false, "action files: a file outside the data folders is refused");
    return false;
  }
  const resLock root = LockDataFile(file);
  if (!root.IsValid()) {
    QOZ_ASSERT_MSG(false, "action files: \"%s\" cannot be read", file.GetFullPath());
    return false;
  }
  const bool read = LoadRoot(file, root);
  QOZ_ASSERT_MSG(read, "action files: \"%s\" has no \"actions\" or \"actions_by_entity\" section that loads", file.GetFullPath());
  return read;
}

bool CActionInfoLibrary::LoadRoot(const resFileId& file, const resLock& root) {
  if (mFiles.get(file) || root.GetType() != res::TYPE_DICT) return false;
  TSections sections;
  const resLock byEntity = root.DictFind("actions_by_entity");
  if (byEntity.IsValid()) {
    const u32 count = byEntity.GetType() == res::TYPE_ARRAY ? byEntity.GetSize() : 0;
    for (u32 i = 0; i < count; ++i) {
      const resLock element = byEntity.Item(i);
      if (element.GetType() != res::TYPE_DICT) continue;
      const s32 key = SectionKey(element.DictFind("entity").AsId(TName()).c_str());
      if (key < 0) continue;
      CActionInfoMap* map = LoadMap(element, file);
      if (!map) continue;
      // A later section of the same entity replaces the earlier one.
      if (CActionInfoMap** old = sections.get(key)) {
        cfg::DestroyObject(0, *old);
        *old = map;
      } else if (!sections.insert(key, map).second) {
        cfg::DestroyObject(0, map);
      }
    }
  } else if (CActionInfoMap* map = LoadMap(root, file)) {
    if (!sections.insert(ENTITY_TYPE_ANY, map).second) cfg::DestroyObject(0, map);
  }
  // A file that gave nothing is not remembered, so it is read again when asked for again.
  if (sections.empty()) return false;
  if (mFiles.insert(file, sections).second) return true;
  for (auto& section : sections) cfg::DestroyObject(0, section.second);
  return false;
}

bool CActionInfoLibrary::GetInfos(s32 entityType, const char* fileName, CActionInfoMap* out) {
  if (!fileName || !*fileName || !out) return false;
  const resFileId file(fileName);
  if (!mFiles.get(file) && !ReadFile(file)) return false;
  const TSections* sections = mFiles.get(file);
  if (!sections) return false;
  CActionInfoMap* const* map = sections->get(entityType);
  if (!map) map = sections->get(ENTITY_TYPE_ANY);
  if (!map) return false;
  (*map)->CopyTo(out);
  return true;
}

}  // namespace qoz::game
