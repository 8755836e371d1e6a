// The front doors of the memory API and the registry of installed allocators.
#include "qot/mem/memory.h"

#include <cstring>
#include <new>

#include "CDougLeaAllocator.h"
#include "CGuardedAllocator.h"
#include "CSimpleAllocator.h"
#include "Platform.h"
#include "qot/debug/assert.h"
#include "sal/crt.h"

namespace qoz::globals {
// Named so that the assertion texts read as the state they test.
constinit qot::mem::IAllocator* qot_mem_active_allocator = nullptr;
}  // namespace qoz::globals

// Each front door reports its own misuse, so a tool can silence one call site without the others.
#define QOZ_MEM_REQUIRE_ACTIVE() QOZ_ASSERT(qoz::globals::qot_mem_active_allocator)

namespace qoz::qot::mem {
namespace {

constexpr int kCategoryCount = 32;
constexpr u32 kOwnerGrowth = 1024;

struct TOverride {
  int category;
  char* option;
};

struct TOwnerTable {
  void** blocks;
  IAllocator** owners;
  u32 count;
  u32 capacity;
};

struct TRegistry {
  IAllocator* categories[kCategoryCount];
  // Category 0's allocator when it has one, else the active one; null while nothing is installed.
  IAllocator* defaultAllocator;
  TMemoryStats* stats;
  // The default allocator while nothing else needs looking at: no category allocators, no size
  // tracking and no dead entries in the owner table. Null otherwise, and while nothing is installed.
  IAllocator* plainRoute;
  // What plainRoute is whenever the owner table holds no dead entries.
  IAllocator* plainCandidate;
  bool hasCategories;
  bool tracksSizes;
  // Outside an installation, whether blocks nobody recorded can be handed to the platform heap: true
  // before the first installation and after a default allocator that used the platform heap.
  bool unknownOnPlatformHeap;
  u32 serial;
  char* option;
  TOverride overrides[kCategoryCount];
  u32 overrideCount;
  TOwnerTable owners;
  // Entries of blocks whose private heap is gone (null owner). Their addresses are free memory now,
  // so every block handed out while some remain is checked against them.
  u32 deadEntries;
  IAllocatorFactory* factories;
  TReportSink sink;
};

// Counts land here while nothing is installed, so the front doors never test for a record.
constinit TMemoryStats gIdleStats{};
constinit TRegistry g{{}, nullptr, &gIdleStats, nullptr, nullptr, false, false, true, 0, nullptr, {}, 0, {}, 0, nullptr, nullptr};

IAllocator*& Active() { return globals::qot_mem_active_allocator; }

// Serves requests made outside an installation. It lives in static storage and is never destroyed,
// so blocks it handed out stay freeable for the whole run.
IAllocator& Fallback() {
  alignas(CSimpleAllocator) static unsigned char storage[sizeof(CSimpleAllocator)];
  static IAllocator* fallback = ::new (storage) CSimpleAllocator;
  return *fallback;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\r' || c == '\n' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const char* a, const char* b, u32 length) {
  for (u32 i = 0; i < length; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

u32 Length(const char* text) {
  u32 n = 0;
  while (text[n]) ++n;
  return n;
}

// Finds the next token at or after `text`; false at the end.
bool NextToken(const char*& text, const char*& start, u32& length) {
  while (*text && IsSpace(*text)) ++text;
  if (!*text) return false;
  start = text;
  while (*text && !IsSpace(*text)) ++text;
  length = static_cast<u32>(text - start);
  return true;
}

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const u32 n = Length(text);
  auto* copy = static_cast<char*>(plat::Malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

inline IAllocator* Route(int category) {
  if (g.hasCategories && static_cast<unsigned>(category) < kCategoryCount && g.categories[category])
    return g.categories[category];
  return Active() ? Active() : &Fallback();
}

// The allocator of a block that the owner table does not name; null when its heap is gone.
inline IAllocator* DefaultOwner() {
  if (Active()) return g.defaultAllocator;
  return g.unknownOnPlatformHeap ? &Fallback() : nullptr;
}

bool ReserveOwnerSlot() {
  TOwnerTable& t = g.owners;
  if (t.count < t.capacity) return true;
  const u32 capacity = t.capacity + kOwnerGrowth;
  auto* blocks = static_cast<void**>(plat::Realloc(t.blocks, capacity * sizeof(void*)));
  if (!blocks) return false;
  t.blocks = blocks;
  auto* owners = static_cast<IAllocator**>(plat::Realloc(t.owners, capacity * sizeof(IAllocator*)));
  if (!owners) return false;
  t.owners = owners;
  t.capacity = capacity;
  return true;
}

// The caller has reserved the slot.
inline void RecordOwner(void* block, IAllocator* owner) {
  TOwnerTable& t = g.owners;
  t.blocks[t.count] = block;
  t.owners[t.count] = owner;
  ++t.count;
}

// Recent blocks die first, so the search runs from the newest entry.
inline int FindOwnerEntry(void* block) {
  const TOwnerTable& t = g.owners;
  for (u32 i = t.count; i-- > 0;)
    if (t.blocks[i] == block) return static_cast<int>(i);
  return -1;
}

void UpdatePlainRoute() { g.plainRoute = g.deadEntries ? nullptr : g.plainCandidate; }

inline void RemoveOwnerEntry(u32 i) {
  TOwnerTable& t = g.owners;
  if (!t.owners[i] && --g.deadEntries == 0) UpdatePlainRoute();
  --t.count;
  t.blocks[i] = t.blocks[t.count];
  t.owners[i] = t.owners[t.count];
}

// Finds the block's allocator and forgets the table entry, if there was one. Null for a block whose
// heap is gone.
inline IAllocator* TakeOwner(void* block) {
  TOwnerTable& t = g.owners;
  if (t.count == 0) return DefaultOwner();
  const int i = FindOwnerEntry(block);
  if (i < 0) return DefaultOwner();
  IAllocator* owner = t.owners[i];
  RemoveOwnerEntry(static_cast<u32>(i));
  return owner;
}

// A block just handed out lives at an address that a dead entry may still name: the entry goes, or
// it would take the new block for the dead one.
inline void ForgetDeadEntry(void* block) {
  if (!g.deadEntries) return;
  const TOwnerTable& t = g.owners;
  for (u32 i = t.count; i-- > 0;) {
    if (t.blocks[i] == block && !t.owners[i]) {
      RemoveOwnerEntry(i);
      return;
    }
  }
}

inline void AddSizes(IAllocator* owner, void* block, int sign) {
  TBlockSizes sizes{};
  owner->GetSizes(block, sizes);
  g.stats->userBytesLive += sign * static_cast<s32>(sizes.user);
  g.stats->systemBytesLive += sign * static_cast<s32>(sizes.system);
}

inline void TagAndAdd(IAllocator* owner, void* block) {
  owner->Tag(block, nullptr, ++g.serial);
  AddSizes(owner, block, +1);
}

bool UsesPlatformHeap(IAllocator* allocator) {
  const char* name = allocator->GetName();
  const char* simple = "CSimpleAllocator";
  const u32 n = Length(simple);
  return Length(name) == n && SameNoCase(name, simple, n);
}

// The installed allocators, each once: the active one first, then the categories in order.
u32 DistinctAllocators(IAllocator* (&out)[kCategoryCount + 1]) {
  u32 n = 0;
  if (Active()) out[n++] = Active();
  for (IAllocator* a : g.categories) {
    if (!a) continue;
    bool seen = false;
    for (u32 i = 0; i < n && !seen; ++i) seen = out[i] == a;
    if (!seen) out[n++] = a;
  }
  return n;
}

}  // namespace

void* IAllocator::operator new(std::size_t bytes) noexcept { return plat::Malloc(bytes); }
void IAllocator::operator delete(void* block) noexcept { plat::Free(block); }

IAllocatorFactory::IAllocatorFactory() : mNext(g.factories) { g.factories = this; }

IAllocatorFactory::~IAllocatorFactory() {
  for (IAllocatorFactory** link = &g.factories; *link; link = &(*link)->mNext) {
    if (*link == this) {
      *link = mNext;
      break;
    }
  }
}

IAllocatorFactory* GetFirstFactory() { return g.factories; }

// The full road: category routing, the owner table, tracked sizes, and use outside an installation.
[[gnu::noinline]] static void* AllocRouted(u32 size, int category, const void* site) {
  if (size == 0) return nullptr;
  if (!Active()) [[unlikely]]
    QOZ_MEM_REQUIRE_ACTIVE();
  IAllocator* allocator = Route(category);
  TMemoryStats* stats = g.stats;
  ++stats->allocCalls;
  const bool foreign = allocator != g.defaultAllocator;
  // The slot is taken before the block, so a block is never handed out without its owner on record.
  if (foreign && !ReserveOwnerSlot()) {
    ++stats->allocFailures;
    return nullptr;
  }
  void* block = allocator->Alloc(size, site);
  if (!block) {
    ++stats->allocFailures;
    return nullptr;
  }
  ForgetDeadEntry(block);
  if (g.tracksSizes) TagAndAdd(allocator, block);
  if (foreign) RecordOwner(block, allocator);
  return block;
}

[[gnu::noinline]] static void* AllocArrayRouted(u32 bytes, u32 count, int category, const void* site) {
  if (bytes == 0 || count == 0) return nullptr;
  if (!Active()) [[unlikely]]
    QOZ_MEM_REQUIRE_ACTIVE();
  IAllocator* allocator = Route(category);
  TMemoryStats* stats = g.stats;
  ++stats->allocArrayCalls;
  const bool foreign = allocator != g.defaultAllocator;
  if (foreign && !ReserveOwnerSlot()) {
    ++stats->allocArrayFailures;
    return nullptr;
  }
  void* block = allocator->AllocArray(bytes, count, site);
  if (!block) {
    ++stats->allocArrayFailures;
    return nullptr;
  }
  ForgetDeadEntry(block);
  if (g.tracksSizes) TagAndAdd(allocator, block);
  if (foreign) RecordOwner(block, allocator);
  return block;
}

u32 GetArrayCount(void* block) {
  if (!block) return 0;
  if (!Active()) [[unlikely]]
    QOZ_MEM_REQUIRE_ACTIVE();
  const int entry = g.owners.count ? FindOwnerEntry(block) : -1;
  IAllocator* owner = entry >= 0 ? g.owners.owners[entry] : DefaultOwner();
  return owner ? owner->GetArrayCount(block) : 0;
}

[[gnu::noinline]] static void* ReallocRouted(void* block, u32 size, int category, const void* site) {
  if (!block && size == 0) return nullptr;
  if (!Active()) [[unlikely]]
    QOZ_MEM_REQUIRE_ACTIVE();
  IAllocator* allocator = Route(category);
  TMemoryStats* stats = g.stats;
  ++stats->reallocCalls;
  TBlockSizes old{};
  if (block) {
    // Only the allocator that holds the block can resize it, whatever category the caller names.
    allocator = TakeOwner(block);
    if (!allocator) {
      if (size) ++stats->reallocFailures;
      return nullptr;
    }
    if (g.tracksSizes) {
      allocator->GetSizes(block, old);
      stats->userBytesLive -= static_cast<s32>(old.user);
      stats->systemBytesLive -= static_cast<s32>(old.system);
    }
  }
  const bool foreign = allocator != g.defaultAllocator;
  // A block taken from the table has just freed a slot, so this only fails for a new block.
  if (foreign && !ReserveOwnerSlot()) {
    ++stats->reallocFailures;
    return nullptr;
  }
  void* result = allocator->Realloc(block, size, site);
  if (result) {
    if (result != block) ForgetDeadEntry(result);
    if (g.tracksSizes) {
      if (result != block) allocator->Tag(result, nullptr, ++g.serial);
      AddSizes(allocator, result, +1);
    }
    if (!block)
      ++stats->reallocFromNull;
    else if (result == block)
      ++stats->reallocInPlace;
    else
      ++stats->reallocMoved;
    if (foreign) RecordOwner(result, allocator);
  } else if (block && size == 0) {
    ++stats->reallocToZero;
  } else {
    ++stats->reallocFailures;
    // A failed resize leaves the old block with the caller: it stays counted and owned.
    if (block) {
      stats->userBytesLive += static_cast<s32>(old.user);
      stats->systemBytesLive += static_cast<s32>(old.system);
      if (foreign) RecordOwner(block, allocator);
    }
  }
  return result;
}

[[gnu::noinline]] static void FreeRouted(void* block, const void* site) {
  if (!block) return;
  if (!Active()) [[unlikely]]
    QOZ_MEM_REQUIRE_ACTIVE();
  ++g.stats->freeCalls;
  IAllocator* owner = TakeOwner(block);
  if (!owner) return;
  if (g.tracksSizes) AddSizes(owner, block, -1);
  owner->Free(block, site);
}

[[gnu::noinline]] static void FreeArrayRouted(void* block, const void* site) {
  if (!block) return;
  if (!Active()) [[unlikely]]
    QOZ_MEM_REQUIRE_ACTIVE();
  ++g.stats->freeArrayCalls;
  IAllocator* owner = TakeOwner(block);
  if (!owner) return;
  if (g.tracksSizes) AddSizes(owner, block, -1);
  owner->FreeArray(block, site);
}

// The front doors take the short road when the default allocator serves everything untracked.
void* Alloc(u32 size, int category, const void* site) {
  IAllocator* plain = g.plainRoute;
  if (!plain || size == 0) [[unlikely]]
    return AllocRouted(size, category, site);
  TMemoryStats* stats = g.stats;
  ++stats->allocCalls;
  void* block = plain->Alloc(size, site);
  if (!block) [[unlikely]]
    ++stats->allocFailures;
  return block;
}

void* AllocArray(u32 bytes, u32 count, int category, const void* site) {
  IAllocator* plain = g.plainRoute;
  if (!plain || bytes == 0 || count == 0) [[unlikely]]
    return AllocArrayRouted(bytes, count, category, site);
  TMemoryStats* stats = g.stats;
  ++stats->allocArrayCalls;
  void* block = plain->AllocArray(bytes, count, site);
  if (!block) [[unlikely]]
    ++stats->allocArrayFailures;
  return block;
}

void* AllocHeld(u32 size, int category, const void* site) {
  IAllocator* plain = g.plainRoute;
  if (!plain || g.owners.count || size == 0) return nullptr;
  (void)category;
  void* block = plain->AllocHeld(size, site);
  if (block) ++g.stats->allocCalls;
  return block;
}

void* Realloc(void* block, u32 size, int category, const void* site) {
  IAllocator* plain = g.plainRoute;
  if (!plain || g.owners.count || (!block && size == 0)) [[unlikely]]
    return ReallocRouted(block, size, category, site);
  TMemoryStats* stats = g.stats;
  ++stats->reallocCalls;
  void* result = plain->Realloc(block, size, site);
  if (result) {
    if (!block)
      ++stats->reallocFromNull;
    else if (result == block)
      ++stats->reallocInPlace;
    else
      ++stats->reallocMoved;
  } else if (block && size == 0) {
    ++stats->reallocToZero;
  } else {
    ++stats->reallocFailures;
  }
  return result;
}

void Free(void* block, const void* site) {
  IAllocator* plain = g.plainRoute;
  if (!plain || !block || g.owners.count) [[unlikely]]
    return FreeRouted(block, site);
  ++g.stats->freeCalls;
  plain->Free(block, site);
}

void FreeArray(void* block, const void* site) {
  IAllocator* plain = g.plainRoute;
  if (!plain || !block || g.owners.count) [[unlikely]]
    return FreeArrayRouted(block, site);
  ++g.stats->freeArrayCalls;
  plain->FreeArray(block, site);
}

const TMemoryStats* GetMemoryStats() { return g.stats == &gIdleStats ? nullptr : g.stats; }
bool AreSizesTracked() { return g.tracksSizes; }
const TMemoryStats* GetCategoryMemoryStats(int) { return nullptr; }

u32 GetLiveBlockCount() {
  IAllocator* all[kCategoryCount + 1];
  const u32 n = DistinctAllocators(all);
  u32 live = 0;
  for (u32 i = 0; i < n; ++i) live += all[i]->GetLiveBlockCount();
  return live;
}

void CheckAllocators() {
  IAllocator* all[kCategoryCount + 1];
  const u32 n = DistinctAllocators(all);
  for (u32 i = 0; i < n; ++i) all[i]->Check();
}

void DumpAllocators() {
  IAllocator* all[kCategoryCount + 1];
  const u32 n = DistinctAllocators(all);
  for (u32 i = 0; i < n; ++i) all[i]->Dump();
}

void SetAllocatorSpec(const char* option) {
  QOZ_ASSERT_MSG(!qoz::globals::qot_mem_active_allocator, "Allocators should be installed prior to qoz initialization");
  char* copy = CopyText(option);
  plat::Free(g.option);
  g.option = copy;
}

const char* GetAllocatorSpec() { return g.option; }

bool AddCategoryOverride(int category, const char* option) {
  if (category < 0 || category >= kCategoryCount) return false;
  char* copy = CopyText(option);
  if (option && !copy) return false;
  for (u32 i = 0; i < g.overrideCount; ++i) {
    if (g.overrides[i].category == category) {
      plat::Free(g.overrides[i].option);
      g.overrides[i].option = copy;
      return true;
    }
  }
  g.overrides[g.overrideCount++] = TOverride{category, copy};
  return true;
}

namespace {
u32 gInstallations = 0;
}  // namespace

void ClearCategoryOverrides() {
  for (u32 i = 0; i < g.overrideCount; ++i) plat::Free(g.overrides[i].option);
  g.overrideCount = 0;
}

void InstallAllocators() {
  if (Active()) return;
  IAllocator* active = CreateAllocator(g.option);
  if (!active) return;
  ++gInstallations;
  for (u32 i = 0; i < g.overrideCount; ++i)
    g.categories[g.overrides[i].category] = CreateAllocator(g.overrides[i].option);

  bool tracks = active->TracksSizes();
  bool any = false;
  for (IAllocator* a : g.categories) {
    if (!a) continue;
    any = true;
    tracks = tracks && a->TracksSizes();
  }
  auto* stats = static_cast<TMemoryStats*>(plat::Malloc(sizeof(TMemoryStats)));
  if (stats) std::memset(stats, 0, sizeof(TMemoryStats));

  g.stats = stats ? stats : &gIdleStats;
  g.hasCategories = any;
  g.tracksSizes = tracks;
  g.defaultAllocator = g.categories[0] ? g.categories[0] : active;
  g.plainCandidate = !any && !tracks ? active : nullptr;
  UpdatePlainRoute();
  Active() = active;
  ReserveOwnerSlot();
}

void ShutdownAllocators() {
  if (g.stats != &gIdleStats) plat::Free(g.stats);
  g.stats = &gIdleStats;
  if (!Active()) return;

  IAllocator* all[kCategoryCount + 1];
  const u32 n = DistinctAllocators(all);
  // Entries that name a dying allocator would dangle. Blocks of platform-heap allocators stay
  // freeable through the fallback; the others' blocks have lost their heap, so their entries are
  // kept without an owner and freeing them does nothing, until a new block takes the address.
  TOwnerTable& t = g.owners;
  for (u32 e = 0; e < t.count; ++e) {
    for (u32 i = 0; i < n; ++i) {
      if (t.owners[e] != all[i]) continue;
      const bool platform = UsesPlatformHeap(all[i]);
      t.owners[e] = platform ? &Fallback() : nullptr;
      if (!platform) ++g.deadEntries;
      break;
    }
  }
  g.unknownOnPlatformHeap = UsesPlatformHeap(g.defaultAllocator);

  for (IAllocator*& a : g.categories) a = nullptr;
  g.hasCategories = false;
  g.tracksSizes = false;
  g.defaultAllocator = nullptr;
  g.plainCandidate = nullptr;
  g.plainRoute = nullptr;
  Active() = nullptr;
  // The active allocator is first; category allocators follow.
  for (u32 i = n; i-- > 0;) delete all[i];
}

bool AreAllocatorsInstalled() { return Active() != nullptr; }
u32 GetInstallationCount() { return gInstallations; }
IAllocator* GetActiveAllocator() { return Active(); }

IAllocator* GetCategoryAllocator(int category) {
  return category >= 0 && category < kCategoryCount ? g.categories[category] : nullptr;
}

IAllocator* CreateAllocator(const char* option) {
  const char* cursor = option ? option : "";
  const char* keyword;
  u32 length;
  if (NextToken(cursor, keyword, length)) {
    for (IAllocatorFactory* f = g.factories; f; f = f->mNext) {
      const char* name = f->GetName();
      if (!name || Length(name) != length || !SameNoCase(name, keyword, length)) continue;
      while (*cursor && IsSpace(*cursor)) ++cursor;
      if (IAllocator* made = f->Create(cursor)) return made;
      break;
    }
  }
  return new CSimpleAllocator;
}

bool HasParam(const char* text, const char* name) {
  if (!text || !name) return false;
  const u32 n = Length(name);
  const char* start;
  u32 length;
  while (NextToken(text, start, length))
    if (length == n && SameNoCase(start, name, n)) return true;
  return false;
}

bool GetParamValue(const char* text, const char* name, const char*& start, u32& length) {
  if (!text || !name) return false;
  const u32 n = Length(name);
  const char* token;
  u32 tokenLength;
  while (NextToken(text, token, tokenLength)) {
    if (tokenLength == n + 1 && token[n] == ':' && SameNoCase(token, name, n))
      return NextToken(text, start, length);
  }
  return false;
}

u32 ParseSize(const char* start, u32 length) {
  if (!start || length == 0) return 0;
  u64 value = 0;
  u64 unit = 1;
  for (u32 i = 0; i < length; ++i) {
    const char c = start[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<u64>(c - '0');
      // Too big for a size is as unusable as a stray character.
      if (value > 0xFFFFFFFFull) return 0;
    } else if (i + 1 == length && (c == 'k' || c == 'K')) {
      unit = 1024;
    } else if (i + 1 == length && (c == 'm' || c == 'M')) {
      unit = 1024 * 1024;
    } else {
      return 0;
    }
  }
  value *= unit;
  return value > 0xFFFFFFFFull ? 0 : static_cast<u32>(value);
}

namespace {

struct TKnownAllocator {
  const char* keyword;
  const char* className;
  const char* flag;      // a parameter on its own, or null
  const char* sizeName;  // a parameter written "name:" followed by a size token, or null
};

constexpr TKnownAllocator kKnownAllocators[] = {
    {"guarded-alloc", "CGuardedAllocator", "no-fill-mem", nullptr},
    {"douglea-alloc", "CDougLeaAllocator", nullptr, "initial-size"},
};

bool Same(const char* token, u32 length, const char* name) {
  return name && Length(name) == length && SameNoCase(token, name, length);
}

bool Refuse(char* error, u32 errorSize, const char* format, u32 length, const char* token) {
  if (error && errorSize) sal::SPrintf(error, static_cast<s32>(errorSize), format, static_cast<int>(length), token);
  return false;
}

}  // namespace

bool CheckAllocatorSpec(const char* option, char* error, u32 errorSize, const char** className) {
  if (error && errorSize) error[0] = '\0';
  if (className) *className = nullptr;
  const char* cursor = option ? option : "";
  const char* token;
  u32 length;
  if (!NextToken(cursor, token, length)) return Refuse(error, errorSize, "the option names no allocator%.*s", 0, "");
  const TKnownAllocator* known = nullptr;
  for (const TKnownAllocator& k : kKnownAllocators)
    if (Same(token, length, k.keyword)) known = &k;
  if (!known)
    return Refuse(error, errorSize, "unknown allocator \"%.*s\" (guarded-alloc or douglea-alloc)", length, token);
  if (className) *className = known->className;
  while (NextToken(cursor, token, length)) {
    if (Same(token, length, known->flag)) continue;
    const u32 n = known->sizeName ? Length(known->sizeName) : 0;
    if (!known->sizeName || length != n + 1 || token[n] != ':' || !SameNoCase(token, known->sizeName, n))
      return Refuse(error, errorSize, "unknown allocator parameter \"%.*s\"", length, token);
    const char* value;
    u32 valueLength;
    if (!NextToken(cursor, value, valueLength))
      return Refuse(error, errorSize, "\"%.*s\" needs a size after it", length, token);
    if (ParseSize(value, valueLength) == 0)
      return Refuse(error, errorSize,
                    "bad size \"%.*s\" (digits, then k or m, above 0 and below 4 GiB)", valueLength, value);
  }
  return true;
}

u32 GetOwnerTableCount() { return g.owners.count; }

void RegisterDefaultFactories() {
  GetGuardedAllocatorFactory();
  GetDougLeaAllocatorFactory();
}

void SetReportSink(TReportSink sink) { g.sink = sink; }

void ReportLine(const char* line) {
  if (g.sink)
    g.sink(line);
  else
    plat::WriteLine(line);
}

}  // namespace qoz::qot::mem
