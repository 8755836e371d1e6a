#pragma once
// qoz::res::CRes: a loaded resource. One data block from the memory API holds, in order, the
// pointer table (addresses of the numeric and binary arrays), the string-pointer table (addresses
// of the strings), the cells with the root first, the raw array bytes and the NUL-terminated
// strings. The two tables hold native pointers, 8 bytes per entry on a 64-bit build; the file keeps
// 32-bit offsets in their place (see IOReader). The context names the ids, file ids and function
// handles that cells refer to by index.
//
// Life: resRef counts in mRefCount, resLock and CResLock in mLockCount; when a release leaves
// their sum at zero the releasing handle calls Release, which destroys a heap-owned resource.
#include <cstddef>

#include "res/CResContext.h"
#include "res/CResData.h"

namespace qoz {
class resLock;
}

namespace qoz::res {

class CRes {
 public:
  explicit CRes(bool heapOwned = false);
  // A deep copy; the new resource is not heap-owned.
  CRes(const CRes& other);
  // A standalone copy of the locked subtree, not heap-owned; empty when it cannot be made.
  explicit CRes(const resLock& lock);
  virtual ~CRes();
  // A deep copy of the other's block and context. The heap-owned flag and the counts stay ours.
  CRes& operator=(const CRes& other);

  virtual const char* GetName() const;
  // Destroys the object when it is heap-owned (made with cfg::CreateObject or new); nothing otherwise.
  virtual void Release();

  // Resources made with new come from the memory API too; a null answer gives a null new-expression.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

  // Frees the block and empties the context's tables (the context itself stays).
  void Clear();
  void Swap(CRes& other);
  bool operator==(const CRes& other) const;
  bool operator!=(const CRes& other) const { return !(*this == other); }

  // Counts one reference on the new context and releases the old one.
  void SetContext(CResContext* context);
  CResContext* GetContext() const { return mContext; }

  qot::HashStringNS GetId(u32 i) const;
  resFileId GetFileId(u32 i) const;
  FnHnd GetFn(u32 i) const;

  // Takes over a block laid out as described above (allocated with the memory API); the previous
  // block is freed. Used by the readers and by flattening.
  void AdoptBlock(u8* block, u32 cellCount, u32 ptrCount, u32 strPtrCount, u32 rawBytes, u32 strBytes);
  // Bytes of a block with these counts; 0 when it would not fit in 32 bits.
  static u32 BlockBytes(u32 cellCount, u32 ptrCount, u32 strPtrCount, u32 rawBytes, u32 strBytes);

  const u8* GetBlock() const { return mBlock; }
  const CResData* GetCells() const { return mCells; }
  const CResData* GetRoot() const { return mCellCount ? mCells : nullptr; }
  u32 GetCellCount() const { return mCellCount; }
  u32 GetPtrCount() const { return mPtrCount; }
  u32 GetStrPtrCount() const { return mStrPtrCount; }
  u32 GetRawBytes() const { return mRawBytes; }
  u32 GetStrBytes() const { return mStrBytes; }
  u8* const* GetPtrTable() const { return reinterpret_cast<u8* const*>(mBlock); }
  const char* const* GetStrPtrTable() const { return mStrPtrs; }
  // Start of the raw-data area and of the string area (null without a block).
  const u8* GetRawData() const;
  const char* GetStrData() const;
  // Entry i of a table; null when the index is past it.
  const u8* GetPtr(u32 i) const { return i < mPtrCount ? GetPtrTable()[i] : nullptr; }
  const char* GetStrPtr(u32 i) const { return i < mStrPtrCount ? mStrPtrs[i] : nullptr; }

  u32 GetCellIndex(const CResData* cell) const { return u32(cell - mCells); }
  bool Contains(const CResData* cell) const {
    return cell && mCells && cell >= mCells && cell < mCells + mCellCount;
  }
  // Bytes held by the object, its block and its context: a figure for statistics.
  u32 GetApproxSize() const;

  bool IsHeapOwned() const { return mHeapOwned != 0; }
  s32 GetRefCount() const { return mRefCount; }
  s32 GetLockCount() const { return mLockCount; }
  void AddRef() { ++mRefCount; }
  void AddLock() { ++mLockCount; }
  // The release rule of every handle: when both counts reach zero the resource's Release runs.
  void ReleaseRef() {
    if (--mRefCount + mLockCount == 0) Release();
  }
  void ReleaseLock() {
    if (--mLockCount + mRefCount == 0) Release();
  }

 private:
  void FreeBlock();

  u8* mBlock = nullptr;
  CResData* mCells = nullptr;
  u32 mCellCount = 0;
  u32 mPtrCount = 0;
  u32 mStrPtrCount = 0;
  u32 mRawBytes = 0;
  u32 mStrBytes = 0;
  const char** mStrPtrs = nullptr;
  u8 mHeapOwned = 0;
  s32 mRefCount = 0;
  s32 mLockCount = 0;
  CResContext* mContext = nullptr;
};

}  // namespace qoz::res
