#include "res/CRes.h"

#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"

namespace qoz::res {

CRes::CRes(bool heapOwned) : mHeapOwned(heapOwned ? 1 : 0) {}

CRes::CRes(const CRes& other) : CRes(false) { *this = other; }

CRes::~CRes() {
  FreeBlock();
  if (mContext) mContext->Release();
  mContext = nullptr;
}

void* CRes::operator new(std::size_t size) noexcept { return qot::mem::Alloc(u32(size), 0, nullptr); }
void CRes::operator delete(void* p) noexcept { qot::mem::Free(p, nullptr); }

const char* CRes::GetName() const { return "Not available on resource"; }

void CRes::Release() {
  if (mHeapOwned) cfg::DestroyObject(0, this);
}

void CRes::FreeBlock() {
  if (mBlock) qot::mem::Free(mBlock, nullptr);
  mBlock = nullptr;
  mCells = nullptr;
  mStrPtrs = nullptr;
}

u32 CRes::BlockBytes(u32 cellCount, u32 ptrCount, u32 strPtrCount, u32 rawBytes, u32 strBytes) {
  const u64 total = u64(sizeof(u8*)) * (u64(ptrCount) + strPtrCount) + u64(sizeof(CResData)) * cellCount + rawBytes +
                    strBytes;
  return total > 0xFFFFFFF0ull ? 0 : u32(total);
}

void CRes::AdoptBlock(u8* block, u32 cellCount, u32 ptrCount, u32 strPtrCount, u32 rawBytes, u32 strBytes) {
  FreeBlock();
  mBlock = block;
  mCellCount = cellCount;
  mPtrCount = ptrCount;
  mStrPtrCount = strPtrCount;
  mRawBytes = rawBytes;
  mStrBytes = strBytes;
  if (block) {
    mStrPtrs = reinterpret_cast<const char**>(block + sizeof(u8*) * ptrCount);
    mCells = reinterpret_cast<CResData*>(block + sizeof(u8*) * (u64(ptrCount) + strPtrCount));
  }
}

const u8* CRes::GetRawData() const {
  if (!mBlock) return nullptr;
  return mBlock + sizeof(u8*) * (u64(mPtrCount) + mStrPtrCount) + sizeof(CResData) * u64(mCellCount);
}

const char* CRes::GetStrData() const {
  const u8* raw = GetRawData();
  return raw ? reinterpret_cast<const char*>(raw + mRawBytes) : nullptr;
}

CRes& CRes::operator=(const CRes& other) {
  if (this == &other) return *this;
  FreeBlock();
  mCellCount = other.mCellCount;
  mPtrCount = other.mPtrCount;
  mStrPtrCount = other.mStrPtrCount;
  mRawBytes = other.mRawBytes;
  mStrBytes = other.mStrBytes;
  if (!other.mContext) {
    // Without a context there is nothing to copy; counts without a block would lie.
    SetContext(nullptr);
    mCellCount = mPtrCount = mStrPtrCount = mRawBytes = mStrBytes = 0;
    return *this;
  }
  if (mContext) {
    mContext->Clear();
  } else {
    SetContext(cfg::CreateObject<CResContext>(0));
  }
  if (mContext) mContext->Append(*other.mContext);
  if (!other.mBlock) return *this;
  const u32 bytes = BlockBytes(mCellCount, mPtrCount, mStrPtrCount, mRawBytes, mStrBytes);
  u8* block = static_cast<u8*>(qot::mem::Alloc(bytes, 0, nullptr));
  if (!block) {
    // Without memory the copy is an empty resource rather than one whose counts name no block.
    mCellCount = mPtrCount = mStrPtrCount = mRawBytes = mStrBytes = 0;
    return *this;
  }
  std::memcpy(block, other.mBlock, bytes);
  AdoptBlock(block, mCellCount, mPtrCount, mStrPtrCount, mRawBytes, mStrBytes);
  // The tables hold addresses inside the source's block: move them into ours.
  const u8* from = other.GetRawData();
  const u8* to = GetRawData();
  u8** ptrs = reinterpret_cast<u8**>(mBlock);
  for (u32 i = 0; i < mPtrCount; ++i) ptrs[i] = const_cast<u8*>(to + (ptrs[i] - from));
  for (u32 i = 0; i < mStrPtrCount; ++i)
    mStrPtrs[i] = reinterpret_cast<const char*>(to + (reinterpret_cast<const u8*>(mStrPtrs[i]) - from));
  return *this;
}

void CRes::Clear() {
  FreeBlock();
  if (mContext) mContext->Clear();
  mCellCount = mPtrCount = mStrPtrCount = mRawBytes = mStrBytes = 0;
}

void CRes::Swap(CRes& other) {
  auto swap = [](auto& a, auto& b) {
    auto t = a;
    a = b;
    b = t;
  };
  swap(mBlock, other.mBlock);
  swap(mCells, other.mCells);
  swap(mCellCount, other.mCellCount);
  swap(mPtrCount, other.mPtrCount);
  swap(mStrPtrCount, other.mStrPtrCount);
  swap(mRawBytes, other.mRawBytes);
  swap(mStrBytes, other.mStrBytes);
  swap(mStrPtrs, other.mStrPtrs);
  swap(mContext, other.mContext);
}

bool CRes::operator==(const CRes& other) const {
  if (this == &other) return true;
  if (mContext && other.mContext) {
    if (!(*mContext == *other.mContext)) return false;
  } else if (mContext || other.mContext) {
    // A missing context reads like an empty one.
    const CResContext* c = mContext ? mContext : other.mContext;
    if (c->mIds.size() || c->mFileIds.size() || c->mFns.size()) return false;
  }
  if (mCellCount != other.mCellCount || mPtrCount != other.mPtrCount || mStrPtrCount != other.mStrPtrCount ||
      mRawBytes != other.mRawBytes || mStrBytes != other.mStrBytes)
    return false;
  if (mCellCount && std::memcmp(mCells, other.mCells, sizeof(CResData) * size_t(mCellCount)) != 0) return false;
  if (mRawBytes + u64(mStrBytes) == 0) return true;
  // Raw data and strings lie together at the end of the block.
  return std::memcmp(GetRawData(), other.GetRawData(), size_t(mRawBytes) + mStrBytes) == 0;
}

void CRes::SetContext(CResContext* context) {
  if (context == mContext) return;
  if (context) context->AddRef();
  CResContext* old = mContext;
  mContext = context;
  if (old) old->Release();
}

qot::HashStringNS CRes::GetId(u32 i) const { return mContext ? mContext->GetId(i) : qot::HashStringNS(); }
resFileId CRes::GetFileId(u32 i) const { return mContext ? mContext->GetFileId(i) : resFileId(); }
FnHnd CRes::GetFn(u32 i) const { return mContext ? mContext->GetFn(i) : FnHnd(); }

u32 CRes::GetApproxSize() const {
  u64 bytes = sizeof(CRes) + BlockBytes(mCellCount, mPtrCount, mStrPtrCount, mRawBytes, mStrBytes);
  if (mContext) {
    bytes += sizeof(CResContext) + u64(mContext->mIds.capacity()) * sizeof(CResContext::TId) +
             u64(mContext->mFileIds.capacity()) * sizeof(resFileId) + u64(mContext->mFns.capacity()) * sizeof(FnHnd);
  }
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(bytes);
}

}  // namespace qoz::res
