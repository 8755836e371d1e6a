#pragma once
// An allocator with a budget of allocations: it serves from the platform heap until the budget is
// spent, then refuses (null) until the test gives it more; a budget of 0 refuses every block. It can
// also refuse one request alone: the one numbered RefuseOnly(), counted in Requests() from 0. Install it with
// AllocatorScope("budget-alloc") while a BudgetAllocatorFactory lives, and make and free every block
// inside the scope.
#include <cstdlib>
#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::test {

class BudgetAllocator : public qot::mem::IAllocator {
 public:
  // Allocations still allowed; negative for no limit.
  static long& Budget() {
    static long budget = -1;
    return budget;
  }
  // The one request refused whatever the budget; negative for none.
  static long& RefuseOnly() {
    static long refused = -1;
    return refused;
  }
  // Requests (allocations and growths) made since the test last set it.
  static long& Requests() {
    static long requests = 0;
    return requests;
  }

  void* Alloc(u32 size, const void*) override { return Take(size, 1); }
  void* AllocAligned(u32 size, u32, const void*) override { return Take(size, 1); }
  void* AllocArray(u32 bytes, u32 count, const void*) override { return Take(bytes, count); }
  void* Realloc(void* block, u32 size, const void*) override {
    if (!block) return Take(size, 1);
    if (!Spend()) return nullptr;
    unsigned char* base = static_cast<unsigned char*>(block) - kHeader;
    void* grown = std::realloc(base, kHeader + size);
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    return static_cast<unsigned char*>(grown) + kHeader;
  }
  void Free(void* block, const void*) override {
    if (block) std::free(static_cast<unsigned char*>(block) - kHeader);
  }
  void FreeAligned(void* block, const void* site) override { Free(block, site); }
  void FreeArray(void* block, const void* site) override { Free(block, site); }
  u32 GetArrayCount(void* block) override {
    u32 count = 0;
    if (block) std::memcpy(&count, static_cast<unsigned char*>(block) - kHeader + 4, sizeof count);
    return count;
  }
  void Tag(void*, const void*, u32) override {}
  void GetSizes(void*, qot::mem::TBlockSizes& out) override { out = qot::mem::TBlockSizes{}; }
  bool TracksSizes() override { return false; }
  const char* GetName() override { return "BudgetAllocator"; }
  void GetStatistics(qot::mem::TAllocatorStats& out) override { out = qot::mem::TAllocatorStats{}; }
  qot::mem::TBlockMap* GetBlockMap() override { return nullptr; }
  void FreeBlockMap(qot::mem::TBlockMap*) override {}
  u32 GetLiveBlockCount() override { return 0; }
  void Check() override {}
  void Dump() override {}

 private:
  // Size and count ahead of the block, which stays 16-byte aligned.
  static constexpr u32 kHeader = 16;
  static bool Spend() {
    if (Requests()++ == RefuseOnly()) return false;
    long& b = Budget();
    if (b == 0) return false;
    if (b > 0) --b;
    return true;
  }
  static void* Take(u32 size, u32 count) {
    if (!Spend()) return nullptr;
    unsigned char* base = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!base) return nullptr;
    std::memcpy(base, &size, sizeof size);
    std::memcpy(base + 4, &count, sizeof count);
    return base + kHeader;
  }
};

class BudgetAllocatorFactory : public qot::mem::IAllocatorFactory {
 public:
  BudgetAllocatorFactory() { Reset(); }
  ~BudgetAllocatorFactory() override { Reset(); }
  const char* GetName() override { return "budget-alloc"; }
  qot::mem::IAllocator* Create(const char*) override { return new BudgetAllocator; }

 private:
  static void Reset() {
    BudgetAllocator::Budget() = -1;
    BudgetAllocator::RefuseOnly() = -1;
  }
};

}  // namespace qoz::test
