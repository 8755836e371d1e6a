// Placeholder front doors over the platform heap until the allocator registry lands.
#include "qot/mem/memory.h"

#include <cstdlib>
#include <cstring>

namespace qoz::qot::mem {
namespace {
struct ArrayHeader {
  u32 count;
  u32 pad[3];
};
TMemoryStats gStats{};
IAllocatorFactory* gFactories = nullptr;
}  // namespace

IAllocatorFactory::IAllocatorFactory() : mNext(gFactories) { gFactories = this; }
IAllocatorFactory::~IAllocatorFactory() = default;

void* Alloc(u32 size, int, const void*) { return size ? std::malloc(size) : nullptr; }
void* AllocArray(u32 bytes, u32 count, int, const void*) {
  if (!bytes || !count) return nullptr;
  auto* h = static_cast<ArrayHeader*>(std::malloc(sizeof(ArrayHeader) + bytes));
  if (!h) return nullptr;
  h->count = count;
  return h + 1;
}
u32 GetArrayCount(void* block) { return block ? (static_cast<ArrayHeader*>(block) - 1)->count : 0; }
void* Realloc(void* block, u32 size, int, const void*) {
  if (!size) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}
void Free(void* block, const void*) { std::free(block); }
void FreeArray(void* block, const void*) {
  if (block) std::free(static_cast<ArrayHeader*>(block) - 1);
}
const TMemoryStats* GetMemoryStats() { return &gStats; }
const TMemoryStats* GetCategoryMemoryStats(int) { return nullptr; }
u32 GetLiveBlockCount() { return 0; }
void CheckAllocators() {}
void DumpAllocators() {}
void SetAllocatorSpec(const char*) {}
const char* GetAllocatorSpec() { return nullptr; }
void AddCategoryOverride(int, const char*) {}
void InstallAllocators() {}
void ShutdownAllocators() {}
bool AreAllocatorsInstalled() { return true; }
IAllocator* GetActiveAllocator() { return nullptr; }
IAllocator* GetCategoryAllocator(int) { return nullptr; }
IAllocator* CreateAllocator(const char*) { return nullptr; }
bool HasParam(const char*, const char*) { return false; }
bool GetParamValue(const char*, const char*, const char*&, u32&) { return false; }
u32 ParseSize(const char*, u32) { return 0; }
}  // namespace qoz::qot::mem
