#pragma once
// The memory API: every dynamic block of the engine and the game goes through these front doors,
// which route it to the allocator installed for its category.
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

struct TBlockMap;

class IAllocator {
 public:
  virtual ~IAllocator() = default;
  virtual void* Alloc(u32 size, const void* site) = 0;
  virtual void* AllocAligned(u32 size, u32 alignment, const void* site) = 0;
  virtual void* AllocArray(u32 bytes, u32 count, const void* site) = 0;
  virtual void* Realloc(void* block, u32 size, const void* site) = 0;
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

void* Alloc(u32 size, int category, const void* site);
void* AllocArray(u32 bytes, u32 count, int category, const void* site);
u32 GetArrayCount(void* block);
void* Realloc(void* block, u32 size, int category, const void* site);
void Free(void* block, const void* site);
void FreeArray(void* block, const void* site);

const TMemoryStats* GetMemoryStats();
const TMemoryStats* GetCategoryMemoryStats(int category);
u32 GetLiveBlockCount();
void CheckAllocators();
void DumpAllocators();

void SetAllocatorSpec(const char* spec);
const char* GetAllocatorSpec();
// Per-category overrides, read once by InstallAllocators.
void AddCategoryOverride(int category, const char* spec);
void InstallAllocators();
void ShutdownAllocators();
bool AreAllocatorsInstalled();
IAllocator* GetActiveAllocator();
IAllocator* GetCategoryAllocator(int category);
IAllocator* CreateAllocator(const char* spec);

// Parameter helpers for factories.
bool HasParam(const char* text, const char* name);
bool GetParamValue(const char* text, const char* name, const char*& start, u32& length);
u32 ParseSize(const char* start, u32 length);

}  // namespace qoz::qot::mem
