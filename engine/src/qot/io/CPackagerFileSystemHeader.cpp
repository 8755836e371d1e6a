// The package header: reading it into the folder tree and writing the tree back.
#include <cstring>

#include "PakBytes.h"
#include "PakNames.h"
#include "qot/hash/hash.h"
#include "qot/io/CFile.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "sal/file.h"

namespace qoz::qot::io {
namespace {

using TStringNS = CPackagerFileSystem::TStringNS;

// Every record is at least this long: an empty string record is 12 bytes.
constexpr u32 kMinString = 12;
constexpr u32 kFileBytes = 8 + 20;

struct TText {
  const char* text = nullptr;
  u32 length = 0;
  u32 hash = 0;
};

// A string record: length, hash, text, a 0 byte, padding to 4.
bool ReadString(CMemInputStream& in, TText& out) {
  if (!pak::ReadU32(in, out.length) || !pak::ReadU32(in, out.hash)) return false;
  const u64 padded = (u64(out.length) + 1 + 3) & ~u64(3);
  if (padded > pak::Remaining(in)) return false;
  out.text = reinterpret_cast<const char*>(in.mData + in.mPosition);
  // The text ends at its length: no 0 inside, a 0 right after.
  if (out.text[out.length] != 0 || std::memchr(out.text, 0, out.length)) return false;
  in.mPosition += u32(padded);
  return true;
}

TStringNS Intern(const TText& t) {
  return TStringNS::FromItem(CHStrMgr::GetHashed(t.text, t.hash, t.length, CHStrMgr::kModeNS));
}

bool WriteString(CDynamicMemOutputStream& out, const TStringNS& s) {
  static const u8 kZeros[4] = {0, 0, 0, 0};
  const u32 n = s.GetLength();
  const u32 pad = 4 - (n & 3);  // the 0 byte and the padding
  return pak::WriteU32(out, n) && pak::WriteU32(out, s.GetHash()) && (!n || out.Write(s.c_str(), n) == n) &&
         out.Write(kZeros, pad) == pad;
}

}  // namespace

bool CPackagerFileSystem::ReadHeader() {
  CFile file(mHeaderId, sal::FILE_MODE_READ);
  if (!file.IsOpen()) {
    mHeaderState = kHeaderNotRead;
    return false;
  }
  mHeaderDate = file.GetDate();
  const u32 size = file.GetSize();
  mHeaderSize = size;
  // A folder opens like a file here, with a size that does not fit 32 bits.
  if (size == 0xFFFFFFFFu) {
    mHeaderState = kHeaderRejected;
    return false;
  }
  u8* bytes = static_cast<u8*>(mem::Alloc(size ? size : 1, 0, nullptr));
  if (!bytes) {
    mHeaderState = kHeaderRejected;
    return false;
  }
  const bool ok = file.Read(bytes, size) == size && ReadHeaderBytes(bytes, size);
  if (!ok) mHeaderState = kHeaderRejected;
  mem::Free(bytes, nullptr);
  return ok;
}

bool CPackagerFileSystem::ReadHeaderBytes(const u8* data, u32 size) {
  ClearFolders();
  if (ParseHeader(data, size)) {
    mHeaderState = kHeaderLoaded;
    if (!mReadOnly) RecountReferences();
    mMaxDataFileSize = mManager->GetMaxDataFileSize();
    return true;
  }
  // Nothing of a rejected header stays: no folders, no entries, no data files.
  ClearFolders();
  mManager->Reset();
  mHeaderState = kHeaderRejected;
  return false;
}

bool CPackagerFileSystem::ParseHeader(const u8* data, u32 size) {
  if (!data || size < 4) return false;
  const u32 bodySize = size - 4;
  if (bodySize < 4 || pak::GetU32(data) != kMagic) {
    mNeedsNewHeader = 1;
    if (!mReadOnly) mHeaderDirty = 1;
    return false;
  }
  if (Crc32(data, bodySize) != pak::GetU32(data + bodySize)) return false;

  CMemInputStream in(data, bodySize);
  in.mPosition = 4;
  if (!mManager->ReadTable(in, mReadOnly != 0)) return false;

  u32 folderCount;
  if (!pak::ReadU32(in, folderCount)) return false;
  // A package without folders ends here.
  if (!pak::Remaining(in)) return true;
  u32 groupCount;
  if (!pak::ReadU32(in, groupCount) || groupCount > pak::Remaining(in) / (kMinString + 4)) return false;
  (void)folderCount;  // a size hint only; the folder table grows as records come

  const bool chooseRoot = mReadOnly && !mRoot.IsEmpty();
  for (u32 g = 0; g < groupCount; ++g) {
    TText name;
    u32 length;
    if (!ReadString(in, name) || !pak::ReadU32(in, length) || length > pak::Remaining(in)) return false;
    if (!pak::IsSafeFolderPath(name.text, name.length)) return false;
    CMemInputStream body(in.mData + in.mPosition, length);
    in.mPosition += length;
    if (chooseRoot && !Intern(name).EqualsNoCase(mRoot.GetString())) continue;

    while (pak::Remaining(body)) {
      TText path, within;
      if (!ReadString(body, path) || !pak::IsSafeFolderPath(path.text, path.length)) return false;
      if (path.length) {
        if (!ReadString(body, within) || !pak::IsSafeFolderPath(within.text, within.length)) return false;
        // The path within the group is the path without its first folder, nothing else.
        const char* rest = SkipFirstFolder(path.text);
        if (within.length != path.length - u32(rest - path.text) || std::memcmp(within.text, rest, within.length))
          return false;
      }
      const TStringNS key = Intern(chooseRoot ? within : path);
      CFolder* folder = FindFolder(key);
      if (!folder) {
        folder = NewFolder();
        if (!folder) return false;
        if (!mFolders.insert(key, folder).first) {
          FreeFolder(folder);
          return false;
        }
      }

      u32 extCount;
      if (!pak::ReadU32(body, extCount) || extCount > pak::Remaining(body) / (kMinString + 4)) return false;
      for (u32 x = 0; x < extCount; ++x) {
        TText ext;
        u32 fileCount;
        if (!ReadString(body, ext) || !pak::IsSafeComponent(ext.text, ext.length, true)) return false;
        if (!pak::ReadU32(body, fileCount) || fileCount > pak::Remaining(body) / (kMinString + kFileBytes))
          return false;
        const TStringNS extKey = Intern(ext);
        TExtRecord* record = nullptr;
        if (TExtRecord** found = folder->mExtensions.find_value(extKey)) {
          record = *found;
        } else {
          record = new TExtRecord();
          if (!record) return false;
          if (!folder->mExtensions.push_back(extKey, record)) {
            delete record;
            return false;
          }
        }
        for (u32 i = 0; i < fileCount; ++i) {
          TText fileName;
          u8 fixed[kFileBytes];
          if (!ReadString(body, fileName) || !pak::IsSafeComponent(fileName.text, fileName.length, true)) return false;
          if (!pak::ReadBytes(body, fixed, kFileBytes)) return false;
          TFileElem elem;
          elem.mDate.mWords[0] = pak::GetU32(fixed);
          elem.mDate.mWords[1] = pak::GetU32(fixed + 4);
          CPakDFilesManager::TEntryID id;
          for (u32 w = 0; w < 4; ++w) id.mDigest.mWords[w] = pak::GetU32(fixed + 8 + 4 * w);
          id.mCollision = pak::GetU32(fixed + 24);
          if (!id.IsNull()) elem.mEntry = mManager->FindEntry(id);
          // Files are filled unsorted; SortLoadedTree sorts each list once and refuses repeats.
          if (!record->mFiles.append(Intern(fileName), elem)) return false;
        }
      }

      u32 subCount;
      if (!pak::ReadU32(body, subCount) || subCount > pak::Remaining(body) / kMinString) return false;
      for (u32 s = 0; s < subCount; ++s) {
        TText sub;
        if (!ReadString(body, sub) || !pak::IsSafeComponent(sub.text, sub.length, false)) return false;
        if (!folder->mSubfolders.insert(Intern(sub)).first) return false;
      }
    }
  }
  return SortLoadedTree();
}

// One sort per file list once everything is read: sorting while the lists fill would sort each of
// them again and again, and looking every name up before adding it would scan their unsorted
// tails. A name listed twice under one folder and extension is a damaged header (the writer never
// lists one twice), so it is refused rather than guessed at.
bool CPackagerFileSystem::SortLoadedTree() {
  for (auto& f : mFolders) {
    f.second->mExtensions.sort();
    for (auto& ext : f.second->mExtensions) {
      auto& files = ext.value->mFiles;
      files.sort();
      for (u32 i = 1; i < files.size(); ++i)
        if (files[i - 1].key == files[i].key) return false;
    }
  }
  return true;
}

// Reference counts are taken from the tree rather than trusted from the file: a count below the
// number of files sharing an entry would free contents still in use the first time one of them
// is deleted. Entries no file refers to give their space back.
void CPackagerFileSystem::RecountReferences() {
  dtl::vector<TEntry*> entries;
  mManager->ForEachEntry([&entries](TEntry* e) {
    e->mRefCount = 0;
    return entries.push_back(e) != nullptr;
  });
  for (auto& f : mFolders)
    for (auto& ext : f.second->mExtensions)
      for (auto& file : ext.value->mFiles)
        if (file.value.mEntry) ++file.value.mEntry->mRefCount;
  for (TEntry* e : entries) {
    if (e->mRefCount) continue;
    e->mRefCount = 1;
    mManager->Release(e);
  }
}

bool CPackagerFileSystem::WriteHeader(bool force) {
  if (!mHeaderDirty) return true;
  if (mReadOnly || !mManager) return false;
  if (!force && !mManager->HasMuchWaiting()) return true;

  bool ok = mManager->FlushAll();
  CDynamicMemOutputStream body(256u << 10);
  ok = pak::WriteU32(body, kMagic) && ok;
  ok = mManager->WriteTable(body) && ok;
  ok = pak::WriteU32(body, mFolders.size()) && ok;

  if (!mFolders.empty()) {
    // Each top-level folder is a group with every folder below it; the root is a group of its own.
    dtl::map<TStringNS, CDynamicMemOutputStream*> groups;
    for (const auto& f : mFolders) {
      const char* path = f.first.c_str();
      const char* slash = std::strchr(path, '/');
      const TStringNS groupName = slash ? TStringNS(path, u32(slash - path) + 1) : TStringNS();
      CDynamicMemOutputStream** found = groups.get(groupName);
      CDynamicMemOutputStream* group = found ? *found : nullptr;
      if (!group) {
        group = new CDynamicMemOutputStream(64u << 10);
        if (!group || !groups.insert(groupName, group).first) {
          delete group;
          ok = false;
          continue;
        }
      }
      CDynamicMemOutputStream& out = *group;
      ok = WriteString(out, f.first) && ok;
      if (!f.first.IsEmpty()) ok = WriteString(out, TStringNS(SkipFirstFolder(path))) && ok;
      const CFolder& folder = *f.second;
      ok = pak::WriteU32(out, folder.mExtensions.size()) && ok;
      for (const auto& ext : folder.mExtensions) {
        ok = WriteString(out, ext.key) && pak::WriteU32(out, ext.value->mFiles.size()) && ok;
        for (const auto& file : ext.value->mFiles) {
          u8 fixed[kFileBytes] = {};
          pak::PutU32(fixed, file.value.mDate.mWords[0]);
          pak::PutU32(fixed + 4, file.value.mDate.mWords[1]);
          if (const TEntry* e = file.value.mEntry) {
            for (u32 w = 0; w < 4; ++w) pak::PutU32(fixed + 8 + 4 * w, e->mId.mDigest.mWords[w]);
            pak::PutU32(fixed + 24, e->mId.mCollision);
          }
          ok = WriteString(out, file.key) && out.Write(fixed, kFileBytes) == kFileBytes && ok;
        }
      }
      ok = pak::WriteU32(out, folder.mSubfolders.size()) && ok;
      for (const TStringNS& sub : folder.mSubfolders) ok = WriteString(out, sub) && ok;
    }
    ok = pak::WriteU32(body, groups.size()) && ok;
    for (const auto& g : groups) {
      ok = WriteString(body, g.first) && pak::WriteU32(body, g.second->mSize) && ok;
      if (g.second->mSize) ok = body.Write(g.second->mData, g.second->mSize) == g.second->mSize && ok;
      delete g.second;
    }
  }
  ok = pak::WriteU32(body, Crc32(body.mData, body.mSize)) && ok;
  if (!ok) return false;

  {
    CFile file(mHeaderId, sal::FILE_MODE_WRITE);
    if (!file.IsOpen() || file.Write(body.mData, body.mSize) != body.mSize) return false;
  }
  CFile written(mHeaderId, sal::FILE_MODE_READ);
  mHeaderDate = written.GetDate();
  mHeaderSize = written.GetSize();
  mHeaderDirty = 0;
  mNeedsNewHeader = 0;
  return true;
}

}  // namespace qoz::qot::io
