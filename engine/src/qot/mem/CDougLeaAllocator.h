#pragma once
// An allocator over a private heap: all its blocks live in regions of its own, which go away
// together when the allocator is destroyed.
#include "qot/mem/memory.h"

namespace qoz::qot::mem {

class CRegionHeap;

class CDougLeaAllocator : public IAllocator {
 public:
  static constexpr u32 kDefaultInitialSize = 64u * 1024 * 1024;

  explicit CDougLeaAllocator(u32 initialSize);
  ~CDougLeaAllocator() override;
  bool IsValid() const { return mHeap != nullptr; }
  CRegionHeap* GetHeap() const { return mHeap; }

  void* Alloc(u32 size, const void* site) override;
  void* AllocAligned(u32 size, u32 alignment, const void* site) override;
  void* AllocArray(u32 bytes, u32 count, const void* site) override;
  void* Realloc(void* block, u32 size, const void* site) override;
  void Free(void* block, const void* site) override;
  void FreeAligned(void* block, const void* site) override;
  void FreeArray(void* block, const void* site) override;
  u32 GetArrayCount(void* block) override;
  void Tag(void*, const void*, u32) override {}
  void GetSizes(void* block, TBlockSizes& out) override;
  bool TracksSizes() override { return true; }
  const char* GetName() override { return "CDougLeaAllocator"; }
  void GetStatistics(TAllocatorStats& out) override;
  TBlockMap* GetBlockMap() override;
  void FreeBlockMap(TBlockMap* map) override;
  u32 GetLiveBlockCount() override { return 0; }
  void Check() override;
  void Dump() override;

 private:
  CRegionHeap* mHeap;
  TStatPair mStats[6];
};

IAllocatorFactory& GetDougLeaAllocatorFactory();

}  // namespace qoz::qot::mem
