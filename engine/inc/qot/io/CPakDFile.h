#pragma once
// One data file of a package ("<name>.pakd000", "<name>.pakd001", ...): a plain concatenation of
// stored contents at the offsets the package's entries give. Written blocks wait in memory until
// the package flushes.
#include "qot/dtl/sorted_vector.h"
#include "qot/io/CFileId.h"
#include "qot/io/IoObject.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/streams/IOutputStream.h"
#include "sal/Handle.h"

namespace qoz::qot::io {

class CPakDFile : public TIoObject {
 public:
  // A native file that reads at most a set number of bytes from where it was positioned.
  class CLimitedFile : public IInputStream, public IOutputStream, public TIoObject {
   public:
    static constexpr u32 kNoLimit = 0xFFFFFFFFu;

    CLimitedFile(const char* path, int mode);
    ~CLimitedFile() override;
    CLimitedFile(const CLimitedFile&) = delete;
    CLimitedFile& operator=(const CLimitedFile&) = delete;

    bool IsOpen() const { return !mHandle.IsEmpty(); }
    // At most limit - read-so-far bytes.
    u32 Read(void* buffer, u32 n) override;
    // Lifts the limit.
    u32 Write(const void* data, u32 n) override;
    void SetLimit(u32 limit) {
      mLimit = limit;
      mRead = 0;
    }
    // Offsets up to 4 GiB, past what one platform seek can take.
    bool SeekFromStart(u32 offset);
    u32 GetPosition() const { return mPosition; }
    u32 GetSize();

    u32 mLimit = kNoLimit;
    u32 mRead = 0;
    u8 mReadOnly = 0;

   private:
    salHandle mHandle;
    u32 mPosition = 0;
  };

  // A block written but still in memory (both from the memory API).
  struct TCacheFile {
    u8* mData = nullptr;
    u32 mSize = 0;
  };

  // mode: 0 reading only, 1 update, 2 create or truncate. The native file is opened at once.
  CPakDFile(const CFileId& id, int mode);
  ~CPakDFile();
  CPakDFile(const CPakDFile&) = delete;
  CPakDFile& operator=(const CPakDFile&) = delete;

  // The stored bytes at offset: from the cached block that starts there, else from the native
  // file with a read limit of size. Null when neither can serve them. The stream stays valid
  // until the next call on this data file.
  IInputStream* GetReader(u32 offset, u32 size);
  // Narrows the reader last handed out to total bytes counted from its start.
  void LimitReader(u32 total);
  // Exactly size bytes at offset into buffer, without disturbing a reader handed out before.
  bool ReadAt(u32 offset, void* buffer, u32 size);
  // Caches a copy of the bytes for offset; nothing reaches the native file before FlushCache.
  bool Write(const void* data, u32 offset, u32 size);
  void DropCached(u32 offset);
  // For a writable data file, the native size or the end of the furthest region handed out if
  // larger (regions are handed out before their bytes are written; a data file never shrinks).
  u32 GetSize();
  // Records that a region up to end has been handed out.
  void Reserve(u64 end) {
    const u32 e = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(end);
    if (e > mExtent) mExtent = e;
  }
  // Writes every cached block at its offset and frees it. A block that cannot be written stays
  // cached (and readable) and the result is false.
  bool FlushCache();
  void Close();
  bool Reopen();

  bool IsReadOnly() const { return mReadOnly != 0; }
  bool IsOpen() const { return mNative != nullptr; }
  u32 GetCachedBytes() const { return mCachedBytes; }
  const CFileId& GetFileId() const { return mFileId; }

 private:
  u8 mReadOnly = 0;
  CFileId mFileId;
  CLimitedFile* mNative = nullptr;
  CMemInputStream mCacheReader;
  dtl::sorted_vector<u32, TCacheFile> mCache;
  u32 mCachedBytes = 0;
  u32 mExtent = 0;      // end of the furthest region handed out or cached
  u32 mNativeSize = 0;  // taken when the native file is opened, kept up to date by FlushCache
  u32 mHighestCached = 0;  // the largest offset of a cached block, while there is one
  bool mReaderIsCache = false;
};

}  // namespace qoz::qot::io
