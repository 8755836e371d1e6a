#include "Data/StatIds.h"

#include <algorithm>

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

constexpr u64 kFreeSlot = ~0ull;

u32 Mix(u32 hash) {
  const u32 h = hash * 0x9E3779B1u;
  return h ^ (h >> 16);
}

// A slot holds the id in its low half and the mixed hash of its name in the high half: a probe that
// meets another name mostly tells it by the hash, without reading that name's key.
u64 Entry(u32 mixed, u32 id) { return u64(mixed) << 32 | id; }

// The slot holding the key's entry, or the free slot where it would go.
u64* Find(TStatsIdMap* map, const qot::HashStringNS& key, u32 mixed) {
  const u32 mask = map->mSlots.size() - 1;
  for (u32 slot = mixed & mask;; slot = (slot + 1) & mask) {
    u64* entry = &map->mSlots[slot];
    if (*entry == kFreeSlot) return entry;
    if (u32(*entry >> 32) == mixed && map->mKeys[u32(*entry)] == key) return entry;
  }
}

// Room for `more` ids with the slots at most half full, and their keys' room with them; false when
// they cannot grow.
bool Reserve(TStatsIdMap* map, u32 more) {
  const u64 wanted = u64(map->mKeys.size()) + more;
  if (2 * wanted <= map->mSlots.size()) return true;
  u64 slots = kFirstSlots;
  while (slots < 2 * wanted) slots *= 2;
  if (slots > 0x80000000u) return false;
  dtl::vector<u64> grown;
  if (!grown.resize(u32(slots), kFreeSlot) || !map->mKeys.reserve(u32(slots / 2))) return false;
  map->mSlots.swap(grown);
  for (u32 id = 0; id < map->mKeys.size(); ++id) {
    const u32 mixed = Mix(map->mKeys[id].GetHash());
    *Find(map, map->mKeys[id], mixed) = Entry(mixed, id);
  }
  return true;
}

u32 IdOf(const qot::HashStringNS& key, const char* text) {
  TStatsIdMap* map = GetMap();
  const u32 mixed = Mix(key.GetHash());
  if (!map->mSlots.empty()) {
    const u64 entry = *Find(map, key, mixed);
    if (entry != kFreeSlot) return u32(entry);
  }
  // The key is kept only once every part of the entry has its room, so a failed growth leaves the
  // registry as it was.
  if (map->mNextId == kInvalidStatId || !Reserve(map, 1) ||
      !map->mIdToName.push_back(dtl::basic_string<char>(text)))
    return kInvalidStatId;
  const u32 id = map->mNextId++;
  map->mKeys.push_back(key);
  *Find(map, key, mixed) = Entry(mixed, id);
  return id;
}

}  // namespace

u32 GetStatId(const char* name) {
  const char* text = name ? name : "";
  return IdOf(qot::HashStringNS(text), text);
}

u32 GetStatId(const qot::HashStringNS& name) { return IdOf(name, name.c_str()); }

void PrefetchStatId(const qot::HashStringNS& name) {
  const TStatsIdMap* map = GetMap();
  if (map->mSlots.empty()) return;
  __builtin_prefetch(&map->mSlots[Mix(name.GetHash()) & (map->mSlots.size() - 1)]);
}

bool ReserveStatIds(u32 more) {
  TStatsIdMap* map = GetMap();
  if (!map) return false;
  // The names are held by value: growing their vector one step at a time would copy every text it
  // already holds at each step.
  return Reserve(map, more) && map->mIdToName.reserve(u32(std::min<u64>(u64(map->mIdToName.size()) + more, 0xFFFFFFFFu)));
}

u32 FindStatId(const char* name) {
  TStatsIdMap* map = GetMap();
  if (!name || !*name || map->mSlots.empty()) return kInvalidStatId;
  const qot::HashStringNS key(name);
  const u64 entry = *Find(map, key, Mix(key.GetHash()));
  return entry == kFreeSlot ? kInvalidStatId : u32(entry);
}

const char* GetStatName(u32 id) {
  if (id == kInvalidStatId) return "<INVALID_ID32>";
  const TStatsIdMap* map = GetMap();
  return id < map->mIdToName.size() ? map->mIdToName[id].c_str() : "<unknown stat>";
}

void InitStatIds() {
#define QOZ_REGISTER_STAT_ID(var, name) var = GetStatId(name);
  QOZ_WELL_KNOWN_STATS(QOZ_REGISTER_STAT_ID)
#undef QOZ_REGISTER_STAT_ID
}

}  // namespace qoz::game
