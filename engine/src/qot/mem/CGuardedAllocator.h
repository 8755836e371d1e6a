#pragma once
// The debugging allocator: every block carries a header and a trailer with guard words, stays on
// a live list in allocation order and is filled with recognisable patterns when made and freed.
#include "qot/mem/memory.h"

namespace qoz::qot::mem {

class CGuardedAllocator : public IAllocator {
 public:
  static constexpr u32 kTypePlain = 0xA110EAD0;
  static constexpr u32 kTypeAligned = 0xA110EAD8;
  static constexpr u32 kTypeArray = 0xA110EADA;
  static constexpr u32 kTypeFreed = 0xDEADBEEF;
  static constexpr u32 kTypeHead = 0x00FACADE;
  static constexpr u32 kTypeTail = 0xFFFACADE;
  static constexpr u32 kGuard = 0xA110F007;
  static constexpr u32 kNewFill = 0xBAADF00D;
  static constexpr u32 kFreedFill = 0xD15EA5ED;

  // Header in front of the user data, trailer after its size rounded up to 4 bytes.
  static constexpr u32 kHeaderBytes = 48;
  static constexpr u32 kTrailerBytes = 24;

  enum ECounter : u32 {
    kAllocs = 32,
    kArrayAllocs = 33,
    kAlignedAllocs = 34,
    kReallocs = 35,
    kReallocsMoved = 36,
    kReallocsFromNull = 37,
    kReallocsToZero = 38,
    kCounterCount = 39,
  };

  struct THeader {
    void* raw;
    THeader* next;
    THeader* prev;
    const char* tagSite;
    u32 tagSerial;
    u32 size;
    u32 extra;
    u32 type;
  };

  explicit CGuardedAllocator(bool fill);
  ~CGuardedAllocator() override;
  bool IsValid() const { return mState != nullptr; }

  void* Alloc(u32 size, const void* site) override;
  void* AllocAligned(u32 size, u32 alignment, const void* site) override;
  void* AllocArray(u32 bytes, u32 count, const void* site) override;
  void* Realloc(void* block, u32 size, const void* site) override;
  void Free(void* block, const void* site) override;
  void FreeAligned(void* block, const void* site) override;
  void FreeArray(void* block, const void* site) override;
  u32 GetArrayCount(void* block) override;
  void Tag(void* block, const void* site, u32 serial) override;
  void GetSizes(void* block, TBlockSizes& out) override;
  bool TracksSizes() override { return true; }
  const char* GetName() override { return "CGuardedAllocator"; }
  void GetStatistics(TAllocatorStats& out) override;
  TBlockMap* GetBlockMap() override;
  void FreeBlockMap(TBlockMap* map) override;
  u32 GetLiveBlockCount() override;
  void Check() override;
  void Dump() override;

  u32 GetCounter(u32 index) const;
  bool FillsMemory() const;
  // The header and trailer checks that Check runs, for one block; false when anything is off.
  static bool IsIntact(const void* block);
  static THeader* HeaderOf(const void* block);

 private:
  struct TState;
  // Whether the block is live in this allocator; reads nothing of the block itself.
  bool Holds(const void* block) const;
  THeader* NewBlock(u8* raw, u32 headerSpace, u32 size, u32 type, u32 extra, const void* site);
  void Release(void* block, const void* site);
  TState* mState;
};

IAllocatorFactory& GetGuardedAllocatorFactory();

}  // namespace qoz::qot::mem
