#pragma once
// The default allocator: every block straight from the platform heap, counted and nothing more.
#include "CLargeBlocks.h"
#include "qot/mem/memory.h"

namespace qoz::qot::mem {

class CSimpleAllocator : public IAllocator {
 public:
  void* Alloc(u32 size, const void* site) override;
  void* AllocAligned(u32 size, u32 alignment, const void* site) override;
  void* AllocArray(u32 bytes, u32 count, const void* site) override;
  void* Realloc(void* block, u32 size, const void* site) override;
  void* AllocHeld(u32 size, const void* site) override;
  void Free(void* block, const void* site) override;
  void FreeAligned(void* block, const void* site) override;
  void FreeArray(void* block, const void* site) override;
  u32 GetArrayCount(void* block) override;
  void Tag(void*, const void*, u32) override {}
  void GetSizes(void*, TBlockSizes&) override {}
  bool TracksSizes() override { return false; }
  const char* GetName() override { return "CSimpleAllocator"; }
  void GetStatistics(TAllocatorStats& out) override;
  TBlockMap* GetBlockMap() override { return nullptr; }
  void FreeBlockMap(TBlockMap*) override {}
  u32 GetLiveBlockCount() override { return static_cast<u32>(mLiveBlocks); }
  void Check() override {}
  void Dump() override {}

 private:
  s32 mLiveBlocks = 0;
  CLargeBlocks mLarge;
};

}  // namespace qoz::qot::mem
