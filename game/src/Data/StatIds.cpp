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

constexpr u32 kFirstSlots = 1024;

u32 Slot(const qot::HashStringNS& key, u32 mask) {
  u32 h = key.GetHash() * 0x9E3779B1u;
  return (h ^ (h >> 16)) & mask;
}

// The slot holding the key's id, or the free slot where it would go.
u32* Find(TStatsIdMap* map, const qot::HashStringNS& key) {
  const u32 mask = map->mSlots.size() - 1;
  for (u32 slot = Slot(key, mask);; slot = (slot + 1) & mask) {
    u32* id = &map->mSlots[slot];
    if (*id == kInvalidStatId || map->mKeys[*id] == key) return id;
  }
}

// Room for one more id with the slots at most half full, and its key's room with them; false when
// they cannot grow.
bool Reserve(TStatsIdMap* map) {
  if (2 * (u64(map->mKeys.size()) + 1) <= map->mSlots.size()) return true;
  u64 slots = kFirstSlots;
  while (slots < 4 * (u64(map->mKeys.size()) + 1)) slots *= 2;
  if (slots > 0x80000000u) return false;
  dtl::vector<u32> grown;
  if (!grown.resize(u32(slots), kInvalidStatId) || !map->mKeys.reserve(u32(slots / 2))) return false;
  map->mSlots.swap(grown);
  for (u32 id = 0; id < map->mKeys.size(); ++id) *Find(map, map->mKeys[id]) = id;
  return true;
}

}  // namespace

u32 GetStatId(const char* name) {
  TStatsIdMap* map = GetMap();
  const qot::HashStringNS key(name ? name : "");
  if (!map->mSlots.empty()) {
    const u32 id = *Find(map, key);
    if (id != kInvalidStatId) return id;
  }
  // The key is kept only once every part of the entry has its room, so a failed growth leaves the
  // registry as it was.
  if (map->mNextId == kInvalidStatId || !Reserve(map) ||
      !map->mIdToName.insert(map->mNextId, dtl::basic_string<char>(name ? name : "")).first)
    return kInvalidStatId;
  const u32 id = map->mNextId++;
  map->mKeys.push_back(key);
  *Find(map, key) = id;
  return id;
}

u32 FindStatId(const char* name) {
  TStatsIdMap* map = GetMap();
  if (!name || !*name || map->mSlots.empty()) return kInvalidStatId;
  return *Find(map, qot::HashStringNS(name));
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
