#include "gal/ObjectPools.h"

#include <strings.h>

#include "gal/CResource.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

struct TEntry {
  qot::HashStringNS mName;
  u8 mReload = 0;
  dtl::rawPool* mPool = nullptr;
};

// Never destroyed: objects that static holders release at exit still find their pools.
dtl::vector<TEntry>& Registry() {
  static dtl::vector<TEntry>* registry = cfg::CreateObject<dtl::vector<TEntry>>(0, cfg::TMemoryMonitorInfo());
  return *registry;
}

// Names are interned, so the item decides; the text is a fallback for a name interned again after
// the string table was restarted, which would otherwise open a second pool of the same kind.
TEntry* FindEntry(const qot::HashStringNS& name) {
  for (TEntry& entry : Registry())
    if (entry.mName == name) return &entry;
  for (TEntry& entry : Registry())
    if (strcasecmp(entry.mName.GetText(), name.GetText()) == 0) return &entry;
  return nullptr;
}

// Pools detached at a shutdown while items of theirs were still referenced; never destroyed either,
// for the same reason as the registry.
dtl::vector<dtl::rawPool*>& Detached() {
  static dtl::vector<dtl::rawPool*>* detached =
      cfg::CreateObject<dtl::vector<dtl::rawPool*>>(0, cfg::TMemoryMonitorInfo());
  return *detached;
}

struct TCollect {
  dtl::vector<CResource*>* out;
  bool Add(void* item) {
    CResource* resource = static_cast<CResource*>(item);
    resource->AddRef();
    out->push_back(resource);
    return true;
  }
};

// The live resources of a flagged entry, each held by one reference: what runs on them next may
// create or release resources, which a walk over the pool itself could not survive.
void CollectResources(const qot::HashStringNS& typeName, dtl::vector<CResource*>& out) {
  const TEntry* entry = FindEntry(typeName);
  if (!entry || !entry->mReload || !entry->mPool || !entry->mPool->is_init()) return;
  TCollect collect{&out};
  entry->mPool->for_each_used(dtl::delegate<bool(void*)>(&collect, &TCollect::Add));
}

void ReleaseAll(dtl::vector<CResource*>& held) {
  for (CResource* resource : held) resource->Release();
  held.clear();
}

}  // namespace

dtl::rawPool* GetObjectPool(const qot::HashStringNS& typeName, u8 reload) {
  if (TEntry* entry = FindEntry(typeName)) return entry->mPool;
  dtl::rawPool* pool = cfg::CreateObject<dtl::rawPool>(0, cfg::TMemoryMonitorInfo());
  if (!pool) return nullptr;
  TEntry entry;
  entry.mName = typeName;
  entry.mReload = reload;
  entry.mPool = pool;
  if (!Registry().push_back(entry)) {
    cfg::DestroyObject(0, pool);
    return nullptr;
  }
  return pool;
}

bool ForEachPooledObject(const dtl::rawPool* pool, const dtl::delegate<bool(void*)>& fn) {
  for (const TEntry& entry : Registry())
    if (entry.mPool == pool) return !pool->is_init() || pool->for_each_used(fn);
  return true;
}

namespace {
bool LoadOne(CResource* resource) { return resource->Load(); }
bool InvalidateOne(CResource* resource) { return resource->Invalidate(); }

bool ForEachResource(const qot::HashStringNS& typeName, bool (*fn)(CResource*)) {
  dtl::vector<CResource*> held;
  CollectResources(typeName, held);
  bool ok = true;
  for (CResource* resource : held)
    if (!fn(resource)) ok = false;
  ReleaseAll(held);
  return ok;
}
}  // namespace

bool ReloadPooledResources(const qot::HashStringNS& typeName) { return ForEachResource(typeName, &LoadOne); }

bool InvalidatePooledResources(const qot::HashStringNS& typeName) {
  return ForEachResource(typeName, &InvalidateOne);
}

namespace {
struct TFind {
  const qot::HashStringNS* name;
  CResource* found = nullptr;
  bool Test(void* item) {
    CResource* resource = static_cast<CResource*>(item);
    if (!found && resource->GetName() == *name) found = resource;
    return true;
  }
};
}  // namespace

CResource* FindPooledResource(const qot::HashStringNS& typeName, const qot::HashStringNS& name) {
  const TEntry* entry = FindEntry(typeName);
  if (!entry || !entry->mReload || !entry->mPool || !entry->mPool->is_init()) return nullptr;
  TFind find{&name};
  entry->mPool->for_each_used(dtl::delegate<bool(void*)>(&find, &TFind::Test));
  return find.found;
}

u32 CountPooledObjects(const qot::HashStringNS& typeName) {
  const TEntry* entry = FindEntry(typeName);
  return entry && entry->mPool ? entry->mPool->count() : 0;
}

void DestroyObjectPools() {
  dtl::vector<TEntry>& registry = Registry();
  for (TEntry& entry : registry) {
    // Emptying a pool whose items are still referenced would leave those references pointing at freed
    // memory, to be destructed and freed again when they are released.
    if (entry.mPool->count()) {
      sal::GpuLog("gal: objects still referenced at shutdown are dropped; their pool goes with the last one");
      // Without room to list it, the pool is left as it is: its items' memory stays valid either way.
      if (Detached().push_back(entry.mPool)) ++detail::gDetachedPools;
      continue;
    }
    cfg::DestroyObject(0, entry.mPool);
  }
  registry.free_mem();
}

u32 CountDetachedPools() { return detail::gDetachedPools; }

namespace detail {

u32 gDetachedPools = 0;

bool ReleaseDetached(void* item) {
  dtl::vector<dtl::rawPool*>& detached = Detached();
  for (u32 i = 0; i < detached.size(); ++i) {
    dtl::rawPool* pool = detached[i];
    // A pool ignores an item none of its chunks holds, so the count tells whether it was this pool's.
    const u32 before = pool->count();
    pool->free(item);
    if (pool->count() == before) continue;
    if (pool->count() == 0) {
      cfg::DestroyObject(0, pool);
      detached.erase_unordered(detached.begin() + i);
      --gDetachedPools;
    }
    return true;
  }
  return false;
}

}  // namespace detail

}  // namespace qoz::gal
