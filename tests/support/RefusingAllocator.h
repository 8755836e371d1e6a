#pragma once
// An allocator that refuses every block, for tests of what code does without memory. Installed by
// name through AllocatorScope("refusing-alloc") while a CRefusingFactory exists.
#include "qot/mem/memory.h"

namespace qoz::test {

class CRefusingAllocator : public qot::mem::IAllocator {
 public:
  void* Alloc(u32, const void*) override { return nullptr; }
  void* AllocAligned(u32, u32, const void*) override { return nullptr; }
  void* AllocArray(u32, u32, const void*) override { return nullptr; }
  void* Realloc(void*, u32, const void*) override { return nullptr; }
  void Free(void*, const void*) override {}
  void FreeAligned(void*, const void*) override {}
  void FreeArray(void*, const void*) override {}
  u32 GetArrayCount(void*) override { return 0; }
  void Tag(void*, const void*, u32) override {}
  void GetSizes(void*, qot::mem::TBlockSizes& out) override { out = qot::mem::TBlockSizes{}; }
  bool TracksSizes() override { return false; }
  const char* GetName() override { return "CRefusingAllocator"; }
  void GetStatistics(qot::mem::TAllocatorStats& out) override { out = qot::mem::TAllocatorStats{}; }
  qot::mem::TBlockMap* GetBlockMap() override { return nullptr; }
  void FreeBlockMap(qot::mem::TBlockMap*) override {}
  u32 GetLiveBlockCount() override { return 0; }
  void Check() override {}
  void Dump() override {}
};

class CRefusingFactory : public qot::mem::IAllocatorFactory {
 public:
  const char* GetName() override { return "refusing-alloc"; }
  qot::mem::IAllocator* Create(const char*) override { return new CRefusingAllocator; }
};

}  // namespace qoz::test
