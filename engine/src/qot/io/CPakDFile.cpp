#include "qot/io/CPakDFile.h"

#include <cstring>

#include "qot/mem/memory.h"
#include "sal/file.h"

#include "FilePieces.h"

namespace qoz::qot::io {

// ---------------------------------------------------------------------------------------------
// CLimitedFile

CPakDFile::CLimitedFile::CLimitedFile(const char* path, int mode) {
  mReadOnly = mode == sal::FILE_MODE_READ ? 1 : 0;
  if (path) sal::FileOpen(mHandle, path, mode);
}

CPakDFile::CLimitedFile::~CLimitedFile() { sal::FileClose(mHandle); }

u32 CPakDFile::CLimitedFile::Read(void* buffer, u32 n) {
  if (!IsOpen() || !buffer) return 0;
  if (mLimit != kNoLimit) {
    const u32 left = mRead < mLimit ? mLimit - mRead : 0;
    if (n > left) n = left;
  }
  const u32 total = detail::ReadPieces(mHandle, buffer, n);
  mRead += total;
  mPosition += total;
  return total;
}

u32 CPakDFile::CLimitedFile::Write(const void* data, u32 n) {
  mLimit = kNoLimit;
  if (!IsOpen() || !data || mReadOnly) return 0;
  const u32 total = detail::WritePieces(mHandle, data, n);
  mPosition += total;
  return total;
}

bool CPakDFile::CLimitedFile::SeekFromStart(u32 offset) {
  if (!IsOpen()) return false;
  // One platform seek reaches 2 GiB; the rest is taken from there.
  const u32 first = offset > 0x7FFFFFFFu ? 0x7FFFFFFFu : offset;
  if (!sal::FileSeek(mHandle, s32(first), sal::FILE_ORIGIN_START)) return false;
  if (offset > first && !sal::FileSeek(mHandle, s32(offset - first), sal::FILE_ORIGIN_CURRENT)) return false;
  mPosition = offset;
  return true;
}

u32 CPakDFile::CLimitedFile::GetSize() { return IsOpen() ? sal::FileGetSize(mHandle) : 0; }

// ---------------------------------------------------------------------------------------------
// CPakDFile

CPakDFile::CPakDFile(const CFileId& id, int mode) : mFileId(id) {
  mReadOnly = mode == sal::FILE_MODE_READ ? 1 : 0;
  CLimitedFile* file = new CLimitedFile(id.GetFullPath(), mode);
  if (file && file->IsOpen())
    mNative = file;
  else
    delete file;
  if (mNative) mNativeSize = mNative->GetSize();
}

CPakDFile::~CPakDFile() {
  FlushCache();
  delete mNative;
  for (auto& block : mCache) mem::Free(block.value.mData, nullptr);
}

IInputStream* CPakDFile::GetReader(u32 offset, u32 size) {
  if (const TCacheFile* block = mCache.find_value(offset)) {
    mCacheReader.Set(block->mData, block->mSize < size ? block->mSize : size);
    mReaderIsCache = true;
    return &mCacheReader;
  }
  mReaderIsCache = false;
  if (!mNative || !mNative->SeekFromStart(offset)) return nullptr;
  mNative->SetLimit(size);
  return mNative;
}

void CPakDFile::LimitReader(u32 total) {
  if (mReaderIsCache) {
    if (mCacheReader.mSize > total) mCacheReader.mSize = total;
  } else if (mNative && (mNative->mLimit == CLimitedFile::kNoLimit || mNative->mLimit > total)) {
    mNative->mLimit = total;
  }
}

bool CPakDFile::ReadAt(u32 offset, void* buffer, u32 size) {
  if (const TCacheFile* block = mCache.find_value(offset)) {
    if (block->mSize < size) return false;
    std::memcpy(buffer, block->mData, size);
    return true;
  }
  if (!mNative) return false;
  // A reader handed out earlier keeps its place.
  const u32 position = mNative->GetPosition();
  const u32 limit = mNative->mLimit;
  const u32 read = mNative->mRead;
  bool ok = mNative->SeekFromStart(offset);
  if (ok) {
    mNative->SetLimit(size);
    ok = mNative->Read(buffer, size) == size;
  }
  mNative->SeekFromStart(position);
  mNative->mLimit = limit;
  mNative->mRead = read;
  return ok;
}

bool CPakDFile::Write(const void* data, u32 offset, u32 size) {
  if (mReadOnly) return false;
  u8* copy = static_cast<u8*>(mem::Alloc(size ? size : 1, 0, nullptr));
  if (!copy) return false;
  if (size) std::memcpy(copy, data, size);
  // New contents go past every cached block; only a rewrite of a freed region can meet one.
  if (!mCache.empty() && offset <= mHighestCached) DropCached(offset);
  TCacheFile block;
  block.mData = copy;
  block.mSize = size;
  if (!mCache.push_back(offset, block)) {
    mem::Free(copy, nullptr);
    return false;
  }
  mCachedBytes += size;
  if (mCache.size() == 1 || offset > mHighestCached) mHighestCached = offset;
  Reserve(u64(offset) + size);
  return true;
}

void CPakDFile::DropCached(u32 offset) {
  TCacheFile* block = mCache.find_value(offset);
  if (!block) return;
  mCachedBytes -= block->mSize;
  mem::Free(block->mData, nullptr);
  mCache.erase(offset);
}

u32 CPakDFile::GetSize() {
  // A read-only data file does not change under the package. A writable one changes only through
  // this object: its native size is kept as blocks are written out and every cached block's end
  // is in the extent, so the size costs neither a system call nor a walk of the cache.
  if (mReadOnly) return mNative ? mNativeSize : 0;
  return mNativeSize > mExtent ? mNativeSize : mExtent;
}

bool CPakDFile::FlushCache() {
  if (mReadOnly || mCache.empty()) return true;
  if (!mNative) return false;
  mCache.sort();
  bool ok = true;
  dtl::sorted_vector<u32, TCacheFile> kept;
  for (auto& block : mCache) {
    const bool written = mNative->SeekFromStart(block.key) &&
                         mNative->Write(block.value.mData, block.value.mSize) == block.value.mSize;
    const u32 end = mNative->GetPosition();
    if (end > mNativeSize) mNativeSize = end;
    if (written) {
      mCachedBytes -= block.value.mSize;
      mem::Free(block.value.mData, nullptr);
    } else {
      ok = false;
      kept.push_back(block.key, block.value);
    }
  }
  mCache.clear();
  for (auto& block : kept) mCache.push_back(block.key, block.value);
  return ok;
}

void CPakDFile::Close() {
  FlushCache();
  delete mNative;
  mNative = nullptr;
}

bool CPakDFile::Reopen() {
  if (mNative) return true;
  CLimitedFile* file = new CLimitedFile(mFileId.GetFullPath(), mReadOnly ? sal::FILE_MODE_READ : sal::FILE_MODE_READ_WRITE);
  if (!file || !file->IsOpen()) {
    delete file;
    return false;
  }
  mNative = file;
  mNativeSize = mNative->GetSize();
  return true;
}

}  // namespace qoz::qot::io
