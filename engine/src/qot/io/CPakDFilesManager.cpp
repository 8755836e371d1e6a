#include "qot/io/CPakDFilesManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "PakBytes.h"
#include "StoredForm.h"
#include "qot/dtl/algorithm.h"
#include "qot/hash/md5.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "sal/file.h"

namespace qoz::qot::io {
namespace {

constexpr u32 kKeepStaging = 4u << 20;

bool IsAllZero(const THashValue<4>* hash) {
  return !hash || (hash->mWords[0] | hash->mWords[1] | hash->mWords[2] | hash->mWords[3]) == 0;
}

void ReadEntryBytes(const u8* p, CPakDFilesManager::TEntry& e) {
  for (u32 w = 0; w < 4; ++w) e.mId.mDigest.mWords[w] = pak::GetU32(p + 4 * w);
  e.mId.mCollision = pak::GetU32(p + 16);
  e.mOffset = pak::GetU32(p + 20);
  e.mDataFile = pak::GetU32(p + 24);
  e.mPlainSize = pak::GetU32(p + 28);
  e.mStoredSize = pak::GetU32(p + 32);
  e.mRefCount = pak::GetU32(p + 36);
}

bool NativeFileExists(const CFileId& id) {
  salHandle h;
  const char* path = id.GetFullPath();
  if (!path || !sal::FileOpen(h, path, sal::FILE_MODE_READ)) return false;
  sal::FileClose(h);
  return true;
}

}  // namespace

int CPakDFilesManager::TEntryID::Compare(const TEntryID& a, const TEntryID& b) {
  for (u32 i = 0; i < 16; ++i) {
    const u8 x = a.mDigest.Byte(i), y = b.mDigest.Byte(i);
    if (x != y) return x < y ? -1 : 1;
  }
  for (u32 i = 0; i < 4; ++i) {
    const u8 x = u8(a.mCollision >> (8 * i)), y = u8(b.mCollision >> (8 * i));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

CFileName::TString CPakDFilesManager::DataFileExtension(u32 index) {
  char text[8];
  std::snprintf(text, sizeof text, "pakd%03u", index % kMaxDataFiles);
  return CFileName::TString(text);
}

CPakDFilesManager::CPakDFilesManager(const CPath& headerFolder, const CFileName::TString& headerName,
                                     u32 maxDataFileSize, u32 level, bool searchDataFiles, bool verifyContents,
                                     float ratio)
    : mHeaderFolder(headerFolder),
      mHeaderName(headerName),
      mMaxDataFileSize(maxDataFileSize ? maxDataFileSize : kNoLimit),
      mLevel(level > 2 ? 2 : level),
      mSearchDataFiles(searchDataFiles ? 1 : 0),
      mVerifyContents(verifyContents ? 1 : 0),
      mRatio(ratio) {
  mEntryPool.init(sizeof(TEntry), 40960, "CPackagerFileSystem::Entries");
}

CPakDFilesManager::~CPakDFilesManager() {
  for (CPakDFile* f : mDataFiles) delete f;
  // The writers end their pending streams into the staging buffer, so they go first.
  delete mZlibWriter;
  delete mLz4Writer;
  delete mStaging;
  delete mReader;
}

void CPakDFilesManager::Reset() {
  for (CPakDFile* f : mDataFiles) delete f;
  mDataFiles.free_mem();
  mHoles.free_mem();
  for (TBucket& b : mBuckets) b.free_mem();
  mEntryPool.reset();
  mMaxDataFileSize = kNoLimit;
}

u32 CPakDFilesManager::GetEntryCount() const {
  u32 n = 0;
  for (const TBucket& b : mBuckets) n += b.size();
  return n;
}

CPakDFile* CPakDFilesManager::OpenDataFile(u32 index, bool readOnly) {
  const CFileName name(mHeaderName, DataFileExtension(index));
  CFileId id(mHeaderFolder, name);
  if (readOnly) {
    if (!mSearchFolders.empty() && !NativeFileExists(id)) {
      for (const CPath& folder : mSearchFolders) {
        const CFileId there(folder, name);
        if (NativeFileExists(there)) {
          id = there;
          break;
        }
      }
    }
    return new CPakDFile(id, sal::FILE_MODE_READ);
  }
  return new CPakDFile(id, sal::FILE_MODE_READ_WRITE);
}

bool CPakDFilesManager::ReadTable(CMemInputStream& in, bool readOnly) {
  Reset();
  if (ReadTableBody(in, readOnly)) return true;
  Reset();
  return false;
}

bool CPakDFilesManager::ReadTableBody(CMemInputStream& in, bool readOnly) {
  u32 maxSize, count;
  if (!pak::ReadU32(in, maxSize) || !pak::ReadU32(in, count)) return false;
  mMaxDataFileSize = maxSize ? maxSize : kNoLimit;
  // The count has no bytes behind it to check against; the names bound it instead.
  if (count > kMaxDataFiles) return false;

  const bool openReadOnly = readOnly || mSearchDataFiles;
  if (!mDataFiles.reserve(count)) return false;
  for (u32 i = 0; i < count; ++i) {
    CPakDFile* file = OpenDataFile(i, openReadOnly);
    if (!file) return false;
    mDataFiles.push_back(file);
  }
  if (!openReadOnly && count && !mDataFiles[count - 1]->IsOpen()) return false;

  u32 holeCount;
  if (!pak::ReadU32(in, holeCount) || holeCount > pak::Remaining(in) / kHoleBytes) return false;
  for (u32 i = 0; i < holeCount; ++i) {
    u8 bytes[kHoleBytes];
    pak::ReadBytes(in, bytes, kHoleBytes);
    THole h;
    h.mDataFile = pak::GetU32(bytes);
    h.mOffset = pak::GetU32(bytes + 4);
    h.mSize = pak::GetU32(bytes + 8);
    if (h.mDataFile >= count || !h.mSize || u64(h.mOffset) + h.mSize > 0xFFFFFFFFu) return false;
    if (!mHoles.insert(h).second) return false;
  }

  u32 entryCount;
  if (!pak::ReadU32(in, entryCount)) return false;
  // Headers from before the tag carry the entry count right after the holes.
  if (entryCount == kEntriesTag && !pak::ReadU32(in, entryCount)) return false;
  if (entryCount > pak::Remaining(in) / kEntryBytes) return false;
  for (u32 i = 0; i < entryCount; ++i) {
    u8 bytes[kEntryBytes];
    pak::ReadBytes(in, bytes, kEntryBytes);
    TEntry read;
    ReadEntryBytes(bytes, read);
    // Every stored content begins with its 4-byte method word.
    if (read.mDataFile >= count || read.mStoredSize < 4 || u64(read.mOffset) + read.mStoredSize > 0xFFFFFFFFu)
      return false;
    void* slot = mEntryPool.alloc();
    if (!slot) return false;
    TEntry* e = new (slot) TEntry(read);
    // Buckets are filled unsorted and sorted once below.
    if (!mBuckets[e->mId.Bucket()].append(e->mId, e)) {
      mEntryPool.free(slot);
      return false;
    }
  }
  // One content per id: a second one could never be found and would leak its region.
  for (TBucket& b : mBuckets) {
    b.sort();
    for (u32 i = 1; i < b.size(); ++i)
      if (b[i - 1].key == b[i].key) return false;
  }
  if (!openReadOnly && !CheckRegions()) return false;
  return true;
}

// In a package that will be written, no two regions (entries and holes) may share a byte:
// allocating from an overlapping hole would overwrite contents that are still in use.
bool CPakDFilesManager::CheckRegions() const {
  dtl::vector<THole> regions;
  if (!regions.reserve(mHoles.size() + GetEntryCount())) return false;
  for (const THole& h : mHoles) regions.push_back(h);
  for (const TBucket& b : mBuckets) {
    for (const auto& e : b) {
      THole r;
      r.mDataFile = e.value->mDataFile;
      r.mOffset = e.value->mOffset;
      r.mSize = e.value->mStoredSize;
      regions.push_back(r);
    }
  }
  dtl::heap_sort(regions.begin(), regions.end(), dtl::less<THole>());
  for (u32 i = 0; i < regions.size(); ++i) {
    const THole& r = regions[i];
    if (CPakDFile* f = mDataFiles[r.mDataFile]) f->Reserve(r.mOffset + r.mSize);
    if (i && regions[i - 1].mDataFile == r.mDataFile &&
        u64(regions[i - 1].mOffset) + regions[i - 1].mSize > r.mOffset)
      return false;
  }
  return true;
}

bool CPakDFilesManager::WriteTable(IOutputStream& out) const {
  bool ok = pak::WriteU32(out, mMaxDataFileSize) && pak::WriteU32(out, mDataFiles.size()) &&
            pak::WriteU32(out, mHoles.size());
  for (const THole& h : mHoles) {
    if (!ok) break;
    u8 bytes[kHoleBytes];
    pak::PutU32(bytes, h.mDataFile);
    pak::PutU32(bytes + 4, h.mOffset);
    pak::PutU32(bytes + 8, h.mSize);
    ok = out.Write(bytes, kHoleBytes) == kHoleBytes;
  }
  ok = ok && pak::WriteU32(out, kEntriesTag) && pak::WriteU32(out, GetEntryCount());
  for (const TBucket& b : mBuckets) {
    for (const auto& item : b) {
      if (!ok) return false;
      const TEntry& e = *item.value;
      u8 bytes[kEntryBytes];
      for (u32 w = 0; w < 4; ++w) pak::PutU32(bytes + 4 * w, e.mId.mDigest.mWords[w]);
      pak::PutU32(bytes + 16, e.mId.mCollision);
      pak::PutU32(bytes + 20, e.mOffset);
      pak::PutU32(bytes + 24, e.mDataFile);
      pak::PutU32(bytes + 28, e.mPlainSize);
      pak::PutU32(bytes + 32, e.mStoredSize);
      pak::PutU32(bytes + 36, e.mRefCount);
      ok = out.Write(bytes, kEntryBytes) == kEntryBytes;
    }
  }
  return ok;
}

CPakDFilesManager::TEntry* CPakDFilesManager::FindEntry(const TEntryID& id) {
  TEntry** e = mBuckets[id.Bucket()].find_value(id);
  return e ? *e : nullptr;
}

bool CPakDFilesManager::EnsureStreams() {
  if (!mStaging) mStaging = new CDynamicMemOutputStream(64u << 10);
  if (!mStaging) return false;
  if (!mZlibWriter) mZlibWriter = new CCompressedOutputStream(mStaging, mLevel, kCompressionZlib);
  if (mLevel == kCompressionBest && !mLz4Writer) mLz4Writer = new CCompressedOutputStream(mStaging, mLevel, kCompressionLZ4);
  return mZlibWriter != nullptr;
}

void CPakDFilesManager::PadStaging() {
  static const u8 kZeros[4] = {0, 0, 0, 0};
  if (mStaging->mSize & 3) mStaging->Write(kZeros, 4 - (mStaging->mSize & 3));
}

void CPakDFilesManager::StageStored(const u8* data, u32 size) {
  mStaging->mSize = 0;
  u8 header[4];
  pak::PutU32(header, 0x80000000u | mLevel << 16);
  mStaging->Write(header, 4);
  if (size) mStaging->Write(data, size);
  PadStaging();
}

bool CPakDFilesManager::Compress(const u8* data, u32 size, bool raw, const u8*& out, u32& outSize) {
  mStaging->mSize = 0;
  if (!raw && data[2] >= mLevel) {
    // Already compressed at least as hard as this package would: kept as it is.
    if (mStaging->Write(data, size) != size) return false;
    PadStaging();
    out = mStaging->mData;
    outSize = mStaging->mSize;
    return true;
  }
  bool compressed = mZlibWriter && (size == 0 || mZlibWriter->Write(data, size) == size);
  compressed = mZlibWriter && mZlibWriter->Finish() && compressed;
  PadStaging();
  const u32 zlibSize = mStaging->mSize;
  if (compressed && float(zlibSize) < float(size) * mRatio) {
    u32 offset = 0, length = zlibSize;
    if (mLevel == kCompressionBest && mLz4Writer) {
      bool lz4 = mLz4Writer->Write(data, size) == size;
      lz4 = mLz4Writer->Finish() && lz4;
      PadStaging();
      const u32 lz4Size = mStaging->mSize - zlibSize;
      if (lz4 && float(zlibSize) > float(lz4Size) * mRatio) {
        offset = zlibSize;
        length = lz4Size;
      }
    }
    out = mStaging->mData + offset;
    outSize = length;
    return true;
  }
  StageStored(data, size);
  out = mStaging->mData;
  outSize = mStaging->mSize;
  return outSize == ((size + 4 + 3) & ~3u);
}

bool CPakDFilesManager::SameStored(const TEntry* entry, const u8* bytes, u32 size) {
  CPakDFile* file = GetDataFile(entry->mDataFile);
  if (!file) return false;
  u8* stored = static_cast<u8*>(mem::Alloc(size ? size : 1, 0, nullptr));
  if (!stored) return false;
  const bool same = file->ReadAt(entry->mOffset, stored, size) && std::memcmp(stored, bytes, size) == 0;
  mem::Free(stored, nullptr);
  return same;
}

CPakDFilesManager::TEntry* CPakDFilesManager::Store(const void* data, u32 size, u32 plainSize, THashValue<4>* hash,
                                                    bool raw) {
  if ((!data && size) || !EnsureStreams()) return nullptr;
  const u8* plain = static_cast<const u8*>(data);
  u32 plainLength = size;
  u8* decoded = nullptr;
  if (!raw) {
    // A stream that cannot give exactly its stated plain size is refused: storing it anyway
    // would hand readers something other than the file that was written.
    if (!IsPlausiblePlainSize(size, plainSize)) return nullptr;
    decoded = static_cast<u8*>(mem::Alloc(plainSize ? plainSize : 1, 0, nullptr));
    if (!decoded) return nullptr;
    if (!DecodeStoredForm(data, size, plainSize, decoded)) {
      mem::Free(decoded, nullptr);
      return nullptr;
    }
    plain = decoded;
    plainLength = plainSize;
  }

  TEntryID id;
  // The digest names the contents, so it is taken over the plain bytes whatever form they came in.
  if (IsAllZero(hash))
    MD5::Digest(plain, plainLength, id.mDigest);
  else
    id.mDigest = *hash;
  if (hash && IsAllZero(hash)) *hash = id.mDigest;

  TEntry* taken = FindEntry(id);
  if (mVerifyContents || !taken) {
    taken = nullptr;
    const u8* bytes = nullptr;
    u32 stored = 0;
    // A stream at least as compressed as this package would make it is kept as it came (its
    // third byte is its level); anything else is compressed from the plain bytes.
    const bool keepStream = !raw && static_cast<const u8*>(data)[2] >= mLevel;
    const bool ok = keepStream ? Compress(static_cast<const u8*>(data), size, false, bytes, stored)
                               : Compress(plain, plainLength, true, bytes, stored);
    if (ok) {
      if (mVerifyContents) {
        while (TEntry* e = FindEntry(id)) {
          if (e->mStoredSize == stored && SameStored(e, bytes, stored)) {
            taken = e;
            break;
          }
          if (++id.mCollision == 0) break;
        }
      }
      u32 dataFile, offset;
      if (!taken && Allocate(stored, dataFile, offset)) {
        void* slot = mEntryPool.alloc();
        TEntry* e = slot ? new (slot) TEntry() : nullptr;
        if (e) {
          e->mId = id;
          e->mOffset = offset;
          e->mDataFile = dataFile;
          e->mPlainSize = plainLength;
          e->mStoredSize = stored;
          e->mRefCount = 0;
        }
        if (e && mDataFiles[dataFile]->Write(bytes, offset, stored) && mBuckets[id.Bucket()].push_back(id, e)) {
          taken = e;
        } else {
          if (e) {
            mDataFiles[dataFile]->DropCached(offset);
            mEntryPool.free(e);
          }
          Free(dataFile, offset, stored);
        }
      }
    }
  }
  mStaging->mSize = 0;
  // A very large file leaves a very large staging block behind; it is not kept for the next one.
  if (mStaging->mCapacity > kKeepStaging) {
    mem::Free(mStaging->mData, nullptr);
    mStaging->mData = nullptr;
    mStaging->mCapacity = 0;
  }
  mem::Free(decoded, nullptr);
  if (taken) ++taken->mRefCount;
  return taken;
}

bool CPakDFilesManager::Allocate(u32 size, u32& dataFile, u32& offset) {
  const THole* best = nullptr;
  for (const THole& h : mHoles) {
    const CPakDFile* f = mDataFiles[h.mDataFile];
    if (!f || f->IsReadOnly() || !f->IsOpen() || h.mSize < size) continue;
    if (h.mSize == size) {
      best = &h;
      break;
    }
    if (!best || h.mSize < best->mSize) best = &h;
  }
  if (best) {
    const THole hole = *best;
    mHoles.erase(best);
    dataFile = hole.mDataFile;
    offset = hole.mOffset;
    if (hole.mSize > size) Free(hole.mDataFile, hole.mOffset + size, hole.mSize - size);
    mDataFiles[dataFile]->Reserve(offset + size);
    return true;
  }
  for (u32 i = 0; i < mDataFiles.size(); ++i) {
    CPakDFile* f = mDataFiles[i];
    if (!f || f->IsReadOnly() || !f->IsOpen()) continue;
    const u32 end = f->GetSize();
    if (u64(end) + size < mMaxDataFileSize) {
      dataFile = i;
      offset = end;
      f->Reserve(end + size);
      return true;
    }
  }
  const u32 index = mDataFiles.size();
  if (index >= kMaxDataFiles) return false;
  CPakDFile* f = new CPakDFile(CFileId(mHeaderFolder, CFileName(mHeaderName, DataFileExtension(index))),
                               sal::FILE_MODE_WRITE);
  if (!f || !f->IsOpen() || !mDataFiles.push_back(f)) {
    delete f;
    return false;
  }
  dataFile = index;
  offset = 0;
  f->Reserve(size);
  return true;
}

void CPakDFilesManager::Free(u32 dataFile, u32 offset, u32 size) {
  if (!size) return;
  THole hole;
  hole.mDataFile = dataFile;
  hole.mOffset = offset;
  hole.mSize = size;
  const THole* it = mHoles.lower_bound(hole);
  if (it != mHoles.begin()) {
    const THole& before = it[-1];
    if (before.mDataFile == dataFile && before.mOffset + before.mSize == offset) {
      hole.mOffset = before.mOffset;
      hole.mSize += before.mSize;
      it = mHoles.erase(it - 1);
    }
  }
  if (it != mHoles.end() && it->mDataFile == dataFile && u64(offset) + size == it->mOffset) {
    hole.mSize += it->mSize;
    mHoles.erase(it);
  }
  mHoles.insert(hole);
}

void CPakDFilesManager::RemoveEntry(TEntry* entry) {
  if (CPakDFile* f = GetDataFile(entry->mDataFile)) f->DropCached(entry->mOffset);
  Free(entry->mDataFile, entry->mOffset, entry->mStoredSize);
  mBuckets[entry->mId.Bucket()].erase(entry->mId);
  entry->~TEntry();
  mEntryPool.free(entry);
}

void CPakDFilesManager::Release(TEntry* entry) {
  if (!entry) return;
  if (entry->mRefCount > 1) {
    --entry->mRefCount;
    return;
  }
  entry->mRefCount = 0;
  RemoveEntry(entry);
}

IInputStream* CPakDFilesManager::OpenReader(TEntry* entry) {
  if (!entry) return nullptr;
  if (!mReader) mReader = new CCompressedInputStream();
  CPakDFile* file = GetDataFile(entry->mDataFile);
  if (!mReader || !file) return nullptr;
  // Contents cut short by a truncated data file are refused rather than handed out in part.
  if (file->IsReadOnly() && u64(entry->mOffset) + entry->mStoredSize > file->GetSize()) return nullptr;
  IInputStream* source = file->GetReader(entry->mOffset, entry->mStoredSize);
  if (!source) return nullptr;
  mReader->SetSource(source);
  if (!mReader->GetSource()) return nullptr;
  // The stored method passes its bytes straight through: the padding after the contents must not.
  if (mReader->GetMethod() == kCompressionStored && u64(entry->mPlainSize) + 4 < entry->mStoredSize)
    file->LimitReader(entry->mPlainSize + 4);
  return mReader;
}

bool CPakDFilesManager::ReadStored(TEntry* entry, void** buffer, u32* size) {
  if (!entry || !buffer || !size) return false;
  CPakDFile* file = GetDataFile(entry->mDataFile);
  // Checked against what the data file really holds before a block is sized by the header.
  if (!file || u64(entry->mOffset) + entry->mStoredSize > file->GetSize()) return false;
  const bool own = *buffer == nullptr;
  if (!own && *size < entry->mStoredSize) return false;
  void* target = own ? mem::Alloc(entry->mStoredSize, 0, nullptr) : *buffer;
  if (!target) return false;
  if (!file->ReadAt(entry->mOffset, target, entry->mStoredSize)) {
    if (own) mem::Free(target, nullptr);
    return false;
  }
  *buffer = target;
  *size = entry->mStoredSize;
  return true;
}

bool CPakDFilesManager::HasMuchWaiting() const {
  u64 waiting = 0;
  for (const CPakDFile* f : mDataFiles) waiting += f->GetCachedBytes();
  return waiting > kMuchWaiting;
}

bool CPakDFilesManager::FlushAll() {
  bool ok = true;
  for (CPakDFile* f : mDataFiles) ok = f->FlushCache() && ok;
  return ok;
}

void CPakDFilesManager::CloseAll() {
  for (CPakDFile* f : mDataFiles) f->Close();
}

void CPakDFilesManager::ReopenAll() {
  for (CPakDFile* f : mDataFiles) f->Reopen();
}

}  // namespace qoz::qot::io
