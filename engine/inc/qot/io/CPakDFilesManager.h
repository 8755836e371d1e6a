#pragma once
// The content store behind a package: its data files, the index of stored contents (entries,
// found by MD5 digest and collision index) and the free regions of the data files (holes). Each
// distinct content is stored once, compressed with the method that pays best, and shared by
// reference count among the files that hold it.
#include "qot/hash/THashValue.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/set.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/io/CPakDFile.h"
#include "qot/io/CPath.h"

namespace qoz::qot {
class CCompressedInputStream;
class CCompressedOutputStream;
class CDynamicMemOutputStream;
}  // namespace qoz::qot

namespace qoz::qot::io {

class CPakDFilesManager : public TIoObject {
 public:
  // The first 20 bytes of an entry: the digest of the contents and which of the different
  // contents sharing that digest it is.
  struct TEntryID {
    THashValue<4> mDigest;
    u32 mCollision = 0;

    bool IsNull() const { return mDigest == THashValue<4>(); }
    bool operator==(const TEntryID& o) const { return mDigest == o.mDigest && mCollision == o.mCollision; }
    // The order of the 20 bytes as they are stored.
    bool operator<(const TEntryID& o) const { return Compare(*this, o) < 0; }
    static int Compare(const TEntryID& a, const TEntryID& b);
    u8 Bucket() const { return mDigest.Byte(0); }
  };

  struct TEntry {
    TEntryID mId;
    u32 mOffset = 0;
    u32 mDataFile = 0;
    u32 mPlainSize = 0;
    u32 mStoredSize = 0;
    u32 mRefCount = 0;
  };

  // A free region of a data file.
  struct THole {
    u32 mDataFile = 0;
    u32 mOffset = 0;
    u32 mSize = 0;

    bool operator<(const THole& o) const {
      return mDataFile != o.mDataFile ? mDataFile < o.mDataFile : mOffset < o.mOffset;
    }
    bool operator==(const THole& o) const {
      return mDataFile == o.mDataFile && mOffset == o.mOffset && mSize == o.mSize;
    }
  };

  static constexpr u32 kEntriesTag = 0x53525444;  // "DTRS"
  static constexpr u32 kNoLimit = 0xFFFFFFFFu;
  // "pakd%03d" names 1,000 data files apart; a larger index would reuse a name.
  static constexpr u32 kMaxDataFiles = 1000;
  // Written data waiting in memory beyond this makes the package write itself out.
  static constexpr u32 kMuchWaiting = 0x3FFFFFF;
  static constexpr u32 kEntryBytes = 40;
  static constexpr u32 kHoleBytes = 12;

  // maxDataFileSize 0 means no limit; level is the compression level (0 to 2) of new contents;
  // ratio is how much compression must save to be used (stored size < plain size * ratio).
  CPakDFilesManager(const CPath& headerFolder, const CFileName::TString& headerName, u32 maxDataFileSize, u32 level,
                    bool searchDataFiles, bool verifyContents, float ratio);
  ~CPakDFilesManager();
  CPakDFilesManager(const CPakDFilesManager&) = delete;
  CPakDFilesManager& operator=(const CPakDFilesManager&) = delete;

  // Further folders where the data files of a read-only package may lie.
  void SetSearchFolders(const dtl::vector<CPath>& folders) { mSearchFolders = folders; }

  // Reads the data-file table from the header bytes and opens the data files. Every count is
  // checked against the bytes that remain and every entry and hole against the data files; a
  // table that fails leaves the manager empty and answers false.
  bool ReadTable(CMemInputStream& in, bool readOnly);
  bool WriteTable(IOutputStream& out) const;
  // Empties the table and closes the data files.
  void Reset();

  // Stores contents (plain when raw, otherwise a compressed stream of plainSize bytes) and answers
  // the entry that holds them with one reference added, or null. A null or all-zero hash is
  // replaced by the digest of the plain contents (written back through hash when given).
  TEntry* Store(const void* data, u32 size, u32 plainSize, THashValue<4>* hash, bool raw);
  void AddRef(TEntry* entry) { ++entry->mRefCount; }
  // Drops one reference; at none the region is freed and the entry destroyed.
  void Release(TEntry* entry);
  TEntry* FindEntry(const TEntryID& id);

  // The package's one reader, set on the entry's stored bytes; null when they do not start a
  // valid compressed stream. Valid until the next OpenReader.
  IInputStream* OpenReader(TEntry* entry);
  // The stored bytes themselves into *buffer (a new block from the memory API when null; else it
  // must hold *size >= the stored size); *size becomes the stored size.
  bool ReadStored(TEntry* entry, void** buffer, u32* size);

  bool HasMuchWaiting() const;
  bool FlushAll();
  void CloseAll();
  void ReopenAll();

  u32 GetMaxDataFileSize() const { return mMaxDataFileSize; }
  u32 GetDataFileCount() const { return mDataFiles.size(); }
  CPakDFile* GetDataFile(u32 index) const { return index < mDataFiles.size() ? mDataFiles[index] : nullptr; }
  const dtl::set<THole>& GetHoles() const { return mHoles; }
  u32 GetEntryCount() const;
  // Calls fn on every entry until it answers false.
  template <class F>
  void ForEachEntry(F fn) const {
    for (const auto& bucket : mBuckets)
      for (const auto& e : bucket)
        if (!fn(e.value)) return;
  }

  // The name of data file index ("pakd%03d").
  static CFileName::TString DataFileExtension(u32 index);

 private:
  using TBucket = dtl::sorted_vector<TEntryID, TEntry*>;

  bool ReadTableBody(CMemInputStream& in, bool readOnly);
  bool CheckRegions() const;
  CPakDFile* OpenDataFile(u32 index, bool readOnly);
  bool EnsureStreams();
  // Leaves the bytes to store in the staging buffer: pointer and stored size. Not raw: data is a
  // compressed stream kept as it is.
  bool Compress(const u8* data, u32 size, bool raw, const u8*& out, u32& outSize);
  void StageStored(const u8* data, u32 size);
  void PadStaging();
  bool Allocate(u32 size, u32& dataFile, u32& offset);
  void Free(u32 dataFile, u32 offset, u32 size);
  bool SameStored(const TEntry* entry, const u8* bytes, u32 size);
  void RemoveEntry(TEntry* entry);

  CPath mHeaderFolder;
  CFileName::TString mHeaderName;
  u32 mMaxDataFileSize;
  dtl::vector<CPakDFile*> mDataFiles;
  dtl::set<THole> mHoles;
  TBucket mBuckets[256];
  dtl::rawPool mEntryPool;
  CCompressedOutputStream* mZlibWriter = nullptr;
  CCompressedOutputStream* mLz4Writer = nullptr;
  CDynamicMemOutputStream* mStaging = nullptr;
  CCompressedInputStream* mReader = nullptr;
  u32 mLevel;
  u8 mSearchDataFiles;
  u8 mVerifyContents;
  float mRatio;
  dtl::vector<CPath> mSearchFolders;
};

}  // namespace qoz::qot::io
