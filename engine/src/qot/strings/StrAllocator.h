#pragma once
// Where the string table's item records come from: one pool per text-length class, so that making
// a name of up to 255 characters never touches the general heap.
#include "qot/strings/CHStrMgr.h"
#include "qot/dtl/rawPool.h"

namespace qoz::qot {

class StrAllocator {
 public:
  using TItem = CHStrMgr::TItem;

  static constexpr u32 kClassCount = 8;
  // Texts of 256 characters and more: the record comes from the last pool, the text is a heap block.
  static constexpr u32 kLongClass = 7;
  // Records the allocator does not own (static constants, the empty items).
  static constexpr u8 kStaticClass = 0xFF;

  // 0..3 characters -> 0, 4..7 -> 1, 8..15 -> 2, ... 128..255 -> 6, longer -> 7.
  static u32 ClassOf(u32 length) {
    if (length < 4) return 0;
    const u32 log2 = 31u - u32(__builtin_clz(length));
    return log2 - 1 < kLongClass ? log2 - 1 : kLongClass;
  }
  static u32 InlineBytes(u32 cls) { return cls < kLongClass ? 4u << cls : 0; }
  static u32 RecordSize(u32 cls);
  static const char* PoolName(u32 cls);

  static constexpr u32 kChunkBytes = 8192;

  // Sets up the eight pools.
  bool Create();
  // Frees every pool at once, with every record still in them; the caller has freed the text
  // blocks of long records first (FreeText).
  void Destroy();
  bool IsCreated() const { return mCreated; }

  // A record for a text of length characters, with its class, external flag and text storage set
  // up (the caller copies the text); null when memory runs out.
  TItem* Alloc(u32 length);
  void Free(TItem* item);
  // The heap text of a long record, ahead of Destroy.
  void FreeText(TItem* item);
  // The same for a record of a parked allocator, whose statistics no longer matter.
  static void FreeRetiredText(TItem* item);
  // The texts that long records of a parked allocator still hold (a record dropped while its text
  // could not be freed keeps it), ahead of Destroy.
  void FreeRetiredTexts();

  u32 GetCount(u32 cls) const { return cls < kClassCount ? mCounts[cls] : 0; }
  // Bytes of the pools' chunks and the long texts.
  u64 GetBytes() const;

 private:
  bool mCreated = false;
  u32 mCounts[kClassCount] = {};
  u64 mTextBytes = 0;
  dtl::rawPool mPools[kClassCount];
};

}  // namespace qoz::qot
