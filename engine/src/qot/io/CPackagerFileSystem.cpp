#include "qot/io/CPackagerFileSystem.h"

#include <new>

#include "PakNames.h"
#include "qot/io/CFile.h"
#include "qot/io/CFileSystem.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "sal/clock.h"
#include "sal/file.h"

namespace qoz::qot::io {
namespace {

constexpr u32 kWriteBufferSize = 256u << 10;
constexpr u32 kFolderChunkBytes = 12u << 10;

// Creates a folder and its missing parents, relative ones included.
void MakeFolderChain(const CPath& path) {
  if (path.IsEmpty() || CPath::IsRoot(path)) return;
  const CPath parent = CPath::GetParent(path);
  if (parent != path) MakeFolderChain(parent);
  sal::MakeDir(path.GetText());
}

CPath RegistryBasePath() { return CFileSystem::Instance()->GetBasePath(); }

}  // namespace

CPackagerFileSystem::CPackagerFileSystem(const CFileId& header, const CPath& root, bool readOnly, u32 maxDataFileSize,
                                         u32 level, bool searchDataFiles, bool verifyContents, float ratio)
    : mHeaderId(header),
      mMaxDataFileSize(maxDataFileSize),
      mRoot(root),
      mReadOnly(readOnly ? 1 : 0),
      mLevel(level > 2 ? 2 : level),
      mSearchDataFiles(searchDataFiles ? 1 : 0),
      mVerifyContents(verifyContents ? 1 : 0),
      mRatio(ratio) {
  mFolderPool.init(sizeof(CFolder), kFolderChunkBytes, "CPackagerFileSystem::Folders");
  if (!readOnly) mWriteBuffer = new CDynamicMemOutputStream(kWriteBufferSize);
  mManager = MakeManager();
}

CPakDFilesManager* CPackagerFileSystem::MakeManager() const {
  CPakDFilesManager* manager = new CPakDFilesManager(mHeaderId.GetPath(), mHeaderId.GetName(), mMaxDataFileSize,
                                                     mLevel, mSearchDataFiles, mVerifyContents, mRatio);
  if (manager) manager->SetSearchFolders(mSearchFolders);
  return manager;
}

CPackagerFileSystem* CPackagerFileSystem::Open(const CFileId& header, const CPath& root,
                                               const dtl::vector<CPath>& searchFolders) {
  CFileId id = header;
  id.SetExtension(CFileName::TString("pakh"));
  // Relative like every other id: below the base path (the empty folder is the base path).
  if (CPath::IsRelative(id.GetPath())) {
    CPath folder;
    if (!CPath::Combine(RegistryBasePath(), id.GetPath(), folder)) return nullptr;
    id.SetPath(folder);
  }
  {
    CFile probe(id, sal::FILE_MODE_READ);
    if (!probe.IsOpen()) return nullptr;
  }
  CPackagerFileSystem* package = new CPackagerFileSystem(id, root, true, 0, 0, false, false, 1.0f);
  if (!package) return nullptr;
  if (!package->mManager) {
    delete package;
    return nullptr;
  }
  package->mSearchFolders = searchFolders;
  package->mManager->SetSearchFolders(searchFolders);
  package->ReadHeader();
  return package;
}

CPackagerFileSystem* CPackagerFileSystem::OpenHeaderBytes(const CFileId& header, const void* data, u32 size,
                                                          const CPath& root) {
  CFileId id = header;
  id.SetExtension(CFileName::TString("pakh"));
  CPackagerFileSystem* package = new CPackagerFileSystem(id, root, true, 0, 0, false, false, 1.0f);
  if (!package) return nullptr;
  if (!package->mManager) {
    delete package;
    return nullptr;
  }
  package->ReadHeaderBytes(static_cast<const u8*>(data), data ? size : 0);
  return package;
}

CPackagerFileSystem* CPackagerFileSystem::Create(const CFileId& header, const CPath& root, u32 maxDataFileSize,
                                                 u32 level, bool searchDataFiles, bool verifyContents,
                                                 bool loadExisting, float ratio) {
  CFileId id = header;
  id.SetExtension(CFileName::TString("pakh"));
  if (CPath::IsRelative(id.GetPath())) {
    CPath folder;
    if (!CPath::Combine(RegistryBasePath(), id.GetPath(), folder)) return nullptr;
    id.SetPath(folder);
  }
  CPackagerFileSystem* package = new CPackagerFileSystem(
      id, root, false, maxDataFileSize ? maxDataFileSize : CPakDFilesManager::kNoLimit, level, searchDataFiles,
      verifyContents, ratio);
  if (!package) return nullptr;
  if (!package->mManager || !package->mWriteBuffer) {
    delete package;
    return nullptr;
  }
  package->mHeaderDirty = 1;
  if (!loadExisting || !package->ReadHeader()) MakeFolderChain(id.GetPath());
  return package;
}

CPackagerFileSystem::~CPackagerFileSystem() {
  if (!mReadOnly) WriteHeader(true);
  delete mWriteBuffer;
  ClearFolders();
  delete mManager;
}

// ---------------------------------------------------------------------------------------------
// Folders

CPackagerFileSystem::CFolder* CPackagerFileSystem::NewFolder() {
  void* slot = mFolderPool.alloc();
  return slot ? new (slot) CFolder() : nullptr;
}

void CPackagerFileSystem::FreeFolder(CFolder* folder) {
  for (auto& ext : folder->mExtensions) delete ext.value;
  folder->~CFolder();
  mFolderPool.free(folder);
}

void CPackagerFileSystem::ClearFolders() {
  for (auto& f : mFolders) FreeFolder(f.second);
  mFolders.free_mem();
}

CFileIdNS CPackagerFileSystem::MakeKey(const CFileId& id) const {
  if (mReadOnly || mRoot.IsEmpty()) return CFileIdNS(id);
  CPath folder;
  if (!CPath::Combine(mRoot, id.GetPath(), folder)) return CFileIdNS();
  return CFileIdNS(CFileId(folder, id.GetFileName()));
}

CPackagerFileSystem::CFolder* CPackagerFileSystem::FindFolder(const TStringNS& path) const {
  CFolder* const* f = mFolders.get(path);
  return f ? *f : nullptr;
}

CPackagerFileSystem::TFileElem* CPackagerFileSystem::FindElem(const CFileIdNS& key) {
  CFolder* folder = FindFolder(key.GetFolderNS());
  if (!folder) return nullptr;
  TExtRecord** ext = folder->mExtensions.find_value(key.GetExtensionNS());
  return ext ? (*ext)->mFiles.find_value(key.GetNameNS()) : nullptr;
}

CPackagerFileSystem::CFolder* CPackagerFileSystem::EnsureFolder(const CPath& path) {
  const TStringNS key = path.GetString().GetNS();
  if (CFolder* f = FindFolder(key)) return f;
  if (mReadOnly || !CPath::IsRelative(path)) return nullptr;
  CFolder* parent = nullptr;
  if (!path.IsEmpty()) {
    parent = EnsureFolder(CPath::GetParent(path));
    if (!parent) return nullptr;
  }
  CFolder* folder = NewFolder();
  if (!folder) return nullptr;
  if (!mFolders.insert(key, folder).first) {
    FreeFolder(folder);
    return nullptr;
  }
  if (parent) parent->mSubfolders.insert(CPath::GetLastComponent(path).GetNS());
  return folder;
}

CPackagerFileSystem::TEntry* CPackagerFileSystem::FindEntry(const CFileId& id) {
  TFileElem* e = FindElem(MakeKey(id));
  return e ? e->mEntry : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Slots

IInputStream* CPackagerFileSystem::OpenRead(const CFileId& id) {
  if (mOpenMode) return nullptr;
  const CFileIdNS key = MakeKey(id);
  TFileElem* elem = FindElem(key);
  if (!elem || !elem->mEntry) return nullptr;
  IInputStream* reader = mManager->OpenReader(elem->mEntry);
  if (!reader) {
    // Contents that cannot be read are dropped, so the next download replaces them.
    Delete(id);
    mCurrent = CFileIdNS();
    return nullptr;
  }
  mCurrent = CFileIdNS(id);
  mOpenMode = 1;
  mOpenReader = reader;
  return reader;
}

bool CPackagerFileSystem::CloseRead(IInputStream* stream) {
  if (mOpenMode != 1 || !stream || stream != mOpenReader) return false;
  mCurrent = CFileIdNS();
  mOpenReader = nullptr;
  mOpenMode = 0;
  return true;
}

IOutputStream* CPackagerFileSystem::OpenWrite(const CFileId& id, int mode) {
  if (mReadOnly || mode != kOpenWriteCreate || mOpenMode || !mWriteBuffer) return nullptr;
  mCurrent = CFileIdNS(id);
  mOpenMode = 2;
  mWriteBuffer->mSize = 0;
  return mWriteBuffer;
}

bool CPackagerFileSystem::CloseWrite(IOutputStream* stream) {
  if (mOpenMode != 2 || !stream || stream != mWriteBuffer) return false;
  CFileId id = mCurrent.GetFileId();
  if (id.GetPath().IsEmpty() && id.GetName().IsEmpty() && id.GetExtension().IsEmpty())
    id = CFileId(CPath(CPath::TString(mCurrent.GetFolderNS().c_str())),
                 CFileName(mCurrent.GetNameNS().c_str(), mCurrent.GetExtensionNS().c_str()));
  mCurrent = CFileIdNS();
  mOpenMode = 0;
  THashValue<4> hash;
  const bool ok = WriteFileData(id, mWriteBuffer->mData, mWriteBuffer->mSize, mWriteBuffer->mSize, &hash, true);
  mWriteBuffer->mSize = 0;
  return ok;
}

bool CPackagerFileSystem::Delete(const CFileId& id) {
  if (mReadOnly) return false;
  const CFileIdNS key = MakeKey(id);
  CFolder* folder = FindFolder(key.GetFolderNS());
  if (!folder) return true;
  if (mOpenMode && CFileIdNS(id) == mCurrent) return false;
  TExtRecord** ext = folder->mExtensions.find_value(key.GetExtensionNS());
  TFileElem* elem = ext ? (*ext)->mFiles.find_value(key.GetNameNS()) : nullptr;
  if (!elem) return true;
  if (elem->mEntry) mManager->Release(elem->mEntry);
  (*ext)->mFiles.erase(key.GetNameNS());
  if ((*ext)->mFiles.empty()) {
    delete *ext;
    folder->mExtensions.erase(key.GetExtensionNS());
  }
  // Folders left empty go, up to the first that still holds something.
  CPath path(CPath::TString(key.GetFolderNS().c_str()));
  while (folder && folder->IsEmpty()) {
    mFolders.erase(path.GetString().GetNS());
    FreeFolder(folder);
    if (path.IsEmpty() || !CPath::IsRelative(path)) break;
    const TStringNS name = CPath::GetLastComponent(path).GetNS();
    path = CPath::GetParent(path);
    folder = FindFolder(path.GetString().GetNS());
    if (folder) folder->mSubfolders.erase(name);
  }
  mHeaderDirty = 1;
  WriteHeader(false);
  return true;
}

bool CPackagerFileSystem::Exists(const CFileId& id) { return FindElem(MakeKey(id)) != nullptr; }

bool CPackagerFileSystem::GetFileHash(const CFileId& id, THashValue<4>* out) {
  const TFileElem* e = FindElem(MakeKey(id));
  if (!e || !e->mEntry) return false;
  if (out) *out = e->mEntry->mId.mDigest;
  return true;
}

bool CPackagerFileSystem::GetFileDate(const CFileId& id, TDateTime* out) {
  const TFileElem* e = FindElem(MakeKey(id));
  if (!e) return false;
  if (out) *out = e->mDate;
  return true;
}

bool CPackagerFileSystem::GetFileSize(const CFileId& id, u32* out) {
  const TFileElem* e = FindElem(MakeKey(id));
  if (!e || !e->mEntry) return false;
  if (out) *out = e->mEntry->mPlainSize;
  return true;
}

bool CPackagerFileSystem::GetStoredSize(const CFileId& id, u32* out) {
  const TFileElem* e = FindElem(MakeKey(id));
  if (!e || !e->mEntry) return false;
  const u32 refs = e->mEntry->mRefCount ? e->mEntry->mRefCount : 1;
  if (out) *out = e->mEntry->mStoredSize / refs;
  return true;
}

bool CPackagerFileSystem::ListFolder(const CPath& path, TFileNameSet& files, TPathSet& folders) {
  const CFileIdNS key = MakeKey(CFileId(path, CFileName()));
  const CFolder* folder = FindFolder(key.GetFolderNS());
  if (!folder) return true;
  for (const auto& ext : folder->mExtensions)
    for (const auto& file : ext.value->mFiles) files.insert(CFileName(file.key.c_str(), ext.key.c_str()));
  for (const TStringNS& sub : folder->mSubfolders) folders.insert(CPath::Normalize(sub.c_str()));
  return true;
}

bool CPackagerFileSystem::Flush() { return mReadOnly ? true : WriteHeader(true); }

bool CPackagerFileSystem::Suspend() {
  if (mOpenMode || !Flush()) return false;
  mManager->CloseAll();
  return true;
}

void CPackagerFileSystem::Resume(TFileChangeList* changes) {
  TDateTime date;
  u32 size = 0;
  {
    CFile header(mHeaderId, sal::FILE_MODE_READ);
    if (header.IsOpen()) {
      date = header.GetDate();
      size = header.GetSize();
    }
  }
  // An open reader belongs to the current store; it is not pulled from under its caller, and a
  // later Resume does the re-read.
  if ((date == mHeaderDate && size == mHeaderSize) || mOpenMode == 1) {
    mManager->ReopenAll();
    return;
  }

  // What the tree held, so that the new one can be told apart from it. The old tree is emptied
  // before its store goes: nothing may keep pointing into the discarded index.
  struct TBefore {
    TDateTime mDate;
    CPakDFilesManager::TEntryID mContents;
  };
  dtl::sorted_vector<CFileIdNS, TBefore> before;
  for (const auto& f : mFolders) {
    const CPath folder(CPath::TString(f.first.c_str()));
    for (const auto& ext : f.second->mExtensions) {
      for (const auto& file : ext.value->mFiles) {
        TBefore b;
        b.mDate = file.value.mDate;
        if (file.value.mEntry) b.mContents = file.value.mEntry->mId;
        before.push_back(CFileIdNS(CFileId(folder, CFileName(file.key.c_str(), ext.key.c_str()))), b);
      }
    }
  }
  ClearFolders();
  delete mManager;
  mManager = MakeManager();
  if (mManager) ReadHeader();
  if (!changes) return;

  for (const auto& f : mFolders) {
    const CPath folder(CPath::TString(f.first.c_str()));
    for (const auto& ext : f.second->mExtensions) {
      for (const auto& file : ext.value->mFiles) {
        const CFileId id(folder, CFileName(file.key.c_str(), ext.key.c_str()));
        const CFileIdNS key(id);
        if (const TBefore* old = before.find_value(key)) {
          // The contents count as well as the date: two writes within one second share a date.
          CPakDFilesManager::TEntryID contents;
          if (file.value.mEntry) contents = file.value.mEntry->mId;
          if (!(old->mDate == file.value.mDate) || !(old->mContents == contents))
            changes->push_back(TFileChange(id, sal_enums::FILE_UPDATE_CHANGED));
          before.erase(key);
        } else {
          changes->push_back(TFileChange(id, sal_enums::FILE_UPDATE_ADDED));
        }
      }
    }
  }
  for (const auto& gone : before) changes->push_back(TFileChange(gone.key.GetFileId(), sal_enums::FILE_UPDATE_REMOVED));
}

bool CPackagerFileSystem::WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize,
                                        THashValue<4>* hash, bool raw) {
  // A read-only package would otherwise grow new data files beside the shipped ones.
  if (mReadOnly || !mManager) return false;
  const CFileIdNS key = MakeKey(id);
  const CPath folderPath(CPath::TString(key.GetFolder().c_str()));
  // Only names that a reader of the header accepts are written into it.
  if (!pak::IsSafeFolderPath(folderPath.GetText(), folderPath.GetLength()) ||
      !pak::IsSafeComponent(key.GetName().c_str(), key.GetName().GetLength(), true) ||
      !pak::IsSafeComponent(key.GetExtension().c_str(), key.GetExtension().GetLength(), true))
    return false;

  TEntry* entry = mManager->Store(data, dataSize, plainSize, hash, raw);
  if (!entry) return false;
  CFolder* folder = EnsureFolder(folderPath);
  TExtRecord* ext = nullptr;
  if (folder) {
    if (TExtRecord** found = folder->mExtensions.find_value(key.GetExtensionNS())) {
      ext = *found;
    } else if ((ext = new TExtRecord()) != nullptr && !folder->mExtensions.push_back(key.GetExtensionNS(), ext)) {
      delete ext;
      ext = nullptr;
    }
  }
  TFileElem* elem = nullptr;
  if (ext) {
    elem = ext->mFiles.find_value(key.GetNameNS());
    if (!elem) {
      TFileElem fresh;
      fresh.mDate = sal::GetUtcDateTime();
      if (auto* added = ext->mFiles.push_back(key.GetNameNS(), fresh)) elem = &added->value;
    }
  }
  if (!elem) {
    mManager->Release(entry);
    return false;
  }
  if (elem->mEntry == entry) {
    // The same contents again: the file keeps its date and its one reference.
    mManager->Release(entry);
  } else {
    if (elem->mEntry) mManager->Release(elem->mEntry);
    elem->mEntry = entry;
    elem->mDate = sal::GetUtcDateTime();
    mHeaderDirty = 1;
  }
  WriteHeader(false);
  return true;
}

bool CPackagerFileSystem::ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) {
  TFileElem* e = FindElem(MakeKey(id));
  if (!e || !e->mEntry || !mManager->ReadStored(e->mEntry, buffer, size)) return false;
  if (raw) *raw = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Mounting

void CMountHandle::Release() {
  MountHandleOps(mPackage, mOwner, mToken);
  mPackage = mOwner = nullptr;
  mToken = nullptr;
}

void MountHandleOps(IFileSystem* package, IFileSystem* owner, const void* token) {
  (void)package;
  if (!owner || token != IFileSystem::TypeToken()) return;
  if (CFileSystem* registry = CFileSystem::Peek())
    registry->UnmountAndDestroy(owner);
  else
    delete owner;
}

bool MountPackage(CMountHandle& out, const CPath& prefix, const CFileId& header, const char* rootText, u32 priority) {
  out.Release();
  CPackagerFileSystem* package = CPackagerFileSystem::Open(header, CPath::Normalize(rootText), dtl::vector<CPath>());
  if (!package) return false;
  out.mPackage = package;
  out.mOwner = package;
  out.mToken = IFileSystem::TypeToken();
  CFileSystem::Instance()->Mount(prefix, priority, package);
  return true;
}

}  // namespace qoz::qot::io
