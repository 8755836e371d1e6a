#pragma once
// The memory API: every dynamic block of the engine and the game goes through these front doors,
// which route it to the allocator installed for its category.
#include <cstdint>

#include "qot/types.h"

namespace qoz::qot::mem {

// Where a block was asked for; allocators that keep sites copy it, the rest ignore it.
struct TAllocSite {
  u32 context;
  const char* file;
  int line;
};

struct TBlockSizes {
  u32 user;        // bytes the caller can use
  u32 system;      // bytes the allocator spends on the block
  const void* site;
  u32 serial;
};

struct TStatPair {
  const char* label;
  u32 value;
};

struct TAllocatorStats {
  const TStatPair* pairs;
  u32 count;
};

// One live block as memory-map tools see it.
struct TBlockMapEntry {
  void* user;
  u32 userSize;
  void* raw;
  u32 bytes;  // from the raw start to the end of the trailer
  u32 serial;
  const char* site;
  u32 kind;  // 1 plain or reallocated, 2 aligned, 3 array, 4 unknown
  u32 extra;
  u32 stack;
};

// Follows its entries in one block; the entries run from `entries` up to the header itself.
struct TBlockMap {
  TBlockMapEntry* entries;
  TBlockMap* header;
  uintptr_t lowest;
  uintptr_t highest;
  u32 magic;  // 42
};

inline u32 GetBlockMapCount(const TBlockMap* map) {
  return map ? static_cast<u32>(reinterpret_cast<const TBlockMapEntry*>(map) - map->entries) : 0;
}

class IAllocator {
 public:
  // Allocator objects live on the platform heap, never on the heap they manage.
  static void* operator new(std::size_t bytes) noexcept;
  static void operator delete(void* block) noexcept;

  virtual ~IAllocator() = default;
  virtual void* Alloc(u32 size, const void* site) = 0;
  virtual void* AllocAligned(u32 size, u32 alignment, const void* site) = 0;
  virtual void* AllocArray(u32 bytes, u32 count, const void* site) = 0;
  virtual void* Realloc(void* block, u32 size, const void* site) = 0;
  // A block of at least size bytes only when one already held for reuse serves it, so that
  // nothing new is taken from the system; null otherwise (allocators that keep nothing).
  virtual void* AllocHeld(u32 /*size*/, const void* /*site*/) { return nullptr; }
  virtual void Free(void* block, const void* site) = 0;
  virtual void FreeAligned(void* block, const void* site) = 0;
  virtual void FreeArray(void* block, const void* site) = 0;
  virtual u32 GetArrayCount(void* block) = 0;
  virtual void Tag(void* block, const void* site, u32 serial) = 0;
  virtual void GetSizes(void* block, TBlockSizes& out) = 0;
  virtual bool TracksSizes() = 0;
  virtual const char* GetName() = 0;
  virtual void GetStatistics(TAllocatorStats& out) = 0;
  virtual TBlockMap* GetBlockMap() = 0;
  virtual void FreeBlockMap(TBlockMap* map) = 0;
  virtual u32 GetLiveBlockCount() = 0;
  virtual void Check() = 0;
  virtual void Dump() = 0;
};

// Constructing a factory puts it on the front of the global factory list.
class IAllocatorFactory {
 public:
  IAllocatorFactory();
  virtual ~IAllocatorFactory();
  virtual const char* GetName() = 0;
  virtual IAllocator* Create(const char* params) = 0;

  IAllocatorFactory* mNext = nullptr;
};

// The 17-word statistics record.
struct TMemoryStats {
  u32 reserved[3];
  u32 allocCalls;
  u32 allocFailures;
  u32 freeCalls;
  u32 allocArrayCalls;
  u32 allocArrayFailures;
  u32 freeArrayCalls;
  u32 reallocCalls;
  u32 reallocFailures;
  u32 reallocFromNull;
  u32 reallocToZero;
  u32 reallocInPlace;
  u32 reallocMoved;
  s32 userBytesLive;
  s32 systemBytesLive;
};

// Used outside an installation (before InstallAllocators, after ShutdownAllocators) the doors raise
// the assertion "qoz::globals::qot_mem_active_allocator" and still serve the call from a built-in
// allocator on the platform heap; its blocks stay on record, so they may be freed after installing.
void* Alloc(u32 size, int category, const void* site);
void* AllocArray(u32 bytes, u32 count, int category, const void* site);
u32 GetArrayCount(void* block);
void* Realloc(void* block, u32 size, int category, const void* site);
// A block freed earlier and held for reuse, of at least size bytes, or null when there is none (or
// blocks are being tracked): a reader that knows a large final size but grows its block as data
// arrives takes it whole this way without asking for memory the data has not yet shown it needs.
// The block is freed as any other.
void* AllocHeld(u32 size, int category, const void* site);
void Free(void* block, const void* site);
void FreeArray(void* block, const void* site);

const TMemoryStats* GetMemoryStats();
// Whether the installed allocators count the bytes of their live blocks (userBytesLive and
// systemBytesLive); the platform heap's fast route does not.
bool AreSizesTracked();
const TMemoryStats* GetCategoryMemoryStats(int category);
u32 GetLiveBlockCount();
void CheckAllocators();
void DumpAllocators();

// The option text and the overrides are copied; they must be given before installation.
void SetAllocatorSpec(const char* option);
const char* GetAllocatorSpec();
// Per-category overrides (categories 0..31), read once by InstallAllocators; false for a bad category.
bool AddCategoryOverride(int category, const char* option);
void ClearCategoryOverrides();
// Links the "guarded-alloc" and "douglea-alloc" factories into the factory list (once).
void RegisterDefaultFactories();
// Installing twice keeps the first installation.
void InstallAllocators();
void ShutdownAllocators();
bool AreAllocatorsInstalled();
// Rises with every installation of the allocators: a block made under one installation can be freed
// under that one only, its heap going with its allocators.
u32 GetInstallationCount();
IAllocator* GetActiveAllocator();
IAllocator* GetCategoryAllocator(int category);
IAllocator* CreateAllocator(const char* option);

// The strict reading of an "-allocator" option for the command line, which CreateAllocator (lenient:
// anything it cannot use falls back to a default) leaves to its caller. Known keywords are the built-in
// factories': "guarded-alloc" with the flag "no-fill-mem", and "douglea-alloc" with "initial-size:"
// followed by a size (digits, then optionally k or m). True when every token is understood; otherwise
// false with a one-line reason in error. className receives the allocator class the option asks for.
bool CheckAllocatorSpec(const char* option, char* error, u32 errorSize, const char** className);

// Parameter helpers for factories.
bool HasParam(const char* text, const char* name);
bool GetParamValue(const char* text, const char* name, const char*& start, u32& length);
u32 ParseSize(const char* start, u32 length);

// Entries of the table that remembers the owners of blocks outside the default allocator.
u32 GetOwnerTableCount();
IAllocatorFactory* GetFirstFactory();

// Where allocator dumps write their lines; null restores the default (standard output).
using TReportSink = void (*)(const char* line);
void SetReportSink(TReportSink sink);
void ReportLine(const char* line);

}  // namespace qoz::qot::mem
