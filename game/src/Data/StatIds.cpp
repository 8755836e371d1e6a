#include "Data/StatIds.h"

#include "Game/CSingleton.h"

namespace qoz::game {

#define QOZ_DEFINE_STAT_ID(var, name) u32 var = kInvalidStatId;
QOZ_WELL_KNOWN_STATS(QOZ_DEFINE_STAT_ID)
#undef QOZ_DEFINE_STAT_ID

namespace {

TStatsIdMap* GetMap() {
  CSingleton<TStatsIdMap>::Create();
  return CSingleton<TStatsIdMap>::Get();
}

}  // namespace

u32 GetStatId(const char* name) {
  TStatsIdMap* map = GetMap();
  const qot::HashStringNS key(name ? name : "");
  if (const u32* id = map->mNameToId.get(key)) return *id;
  const u32 id = map->mNextId++;
  map->mIdToName.insert(id, dtl::basic_string<char>(name ? name : ""));
  map->mNameToId.insert(key, id);
  return id;
}

const char* GetStatName(u32 id) {
  if (id == kInvalidStatId) return "<INVALID_ID32>";
  const dtl::basic_string<char>* name = GetMap()->mIdToName.get(id);
  return name ? name->c_str() : "<unknown stat>";
}

void InitStatIds() {
#define QOZ_REGISTER_STAT_ID(var, name) var = GetStatId(name);
  QOZ_WELL_KNOWN_STATS(QOZ_REGISTER_STAT_ID)
#undef QOZ_REGISTER_STAT_ID
}

}  // namespace qoz::game
