#include "qot/io/CFileSystem.h"

#include "qot/io/CStdFileSystem.h"
#include "sal/crt.h"

namespace qoz::qot::io {
namespace {

CFileSystem* gInstance = nullptr;

// path begins with prefix, ignoring case (the prefix may be as long as the path).
bool BeginsWithNoCase(const CPath& path, const CPath& prefix) {
  const u32 n = prefix.GetLength();
  return path.GetLength() >= n && (n == 0 || sal::StrICmp(path.GetText(), prefix.GetText(), s32(n)) == 0);
}

// The path with the first n characters removed, interned as it stands.
CPath StripPrefix(const CPath& path, u32 n) {
  return n ? CPath::FromText(path.GetText() + n) : path;
}

}  // namespace

CFileSystem* CFileSystem::Instance() {
  if (!gInstance) gInstance = new CFileSystem();
  return gInstance;
}

CFileSystem* CFileSystem::Peek() { return gInstance; }

void CFileSystem::DestroyInstance() {
  delete gInstance;
  gInstance = nullptr;
}

CFileSystem::CFileSystem() { mDefault = new CStdFileSystem(CPath()); }

CFileSystem::~CFileSystem() { delete mDefault; }

IFileSystem* CFileSystem::GetDefaultFileSystem() const { return mDefault; }

bool CFileSystem::SetBasePath(const CPath& path) {
  mBasePath = path;
  return true;
}

void CFileSystem::SetCurrentPath(const CFileId& id) {
  const CPath& folder = id.GetPath();
  mBasePath = CPath::IsRelative(folder) ? CPath::Combine(mBasePath, folder) : folder;
}

void CFileSystem::Mount(const CPath& prefix, u32 priority, IFileSystem* fileSystem) {
  if (!fileSystem) return;
  const CPath stored = CPath::IsRelative(prefix) ? prefix : CPath::MakeRelative(prefix, mBasePath);
  for (TFileSystem& m : mMounts) {
    if (m.mFileSystem == fileSystem) {
      m.mPrefix = stored;
      m.mPriority = priority;
      return;
    }
  }
  u32 at = 0;
  while (at < mMounts.size() && mMounts[at].mPriority <= priority) ++at;
  TFileSystem entry;
  entry.mPrefix = stored;
  entry.mFileSystem = fileSystem;
  entry.mPriority = priority;
  mMounts.insert(mMounts.begin() + at, entry);
}

bool CFileSystem::Unmount(IFileSystem* fileSystem) {
  for (TFileSystem& m : mMounts) {
    if (m.mFileSystem == fileSystem) {
      mMounts.erase(&m);
      return true;
    }
  }
  return false;
}

void CFileSystem::UnmountAndDestroy(IFileSystem* fileSystem) {
  if (!fileSystem) return;
  Unmount(fileSystem);
  if (mOpenReaderFileSystem == fileSystem) {
    mOpenReader = nullptr;
    mOpenReaderFileSystem = nullptr;
    mOpenReaderId.Clear();
  }
  for (u32 i = mOpenWriters.size(); i-- > 0;)
    if (mOpenWriters[i].mFileSystem == fileSystem) mOpenWriters.erase(mOpenWriters.begin() + i);
  delete fileSystem;
}

IFileSystem* CFileSystem::FindFileSystem(CFileId& id, bool forReading) {
  const CPath original = id.GetPath();
  const CPath p = CPath::IsRelative(original) ? original : CPath::MakeRelative(original, mBasePath);
  const TFileSystem* fallback = nullptr;
  for (u32 i = mMounts.size(); i-- > 0;) {
    const TFileSystem& m = mMounts[i];
    if (!BeginsWithNoCase(p, m.mPrefix)) continue;
    id.SetPath(StripPrefix(p, m.mPrefix.GetLength()));
    if (forReading) {
      if (m.mFileSystem->Exists(id)) return m.mFileSystem;
      if (!fallback) fallback = &m;
    } else if (!m.mFileSystem->IsReadOnly()) {
      if (m.mFileSystem->Exists(id)) return m.mFileSystem;
      if (!fallback) fallback = &m;
    }
  }
  if (fallback) {
    id.SetPath(StripPrefix(p, fallback->mPrefix.GetLength()));
    return fallback->mFileSystem;
  }
  id.SetPath(original);
  if (CPath::IsRelative(original)) {
    CPath below;
    if (!CPath::Combine(mBasePath, original, below)) return nullptr;
    id.SetPath(below);
  }
  return mDefault;
}

IInputStream* CFileSystem::OpenRead(const CFileId& id) {
  if (mOpenReader) return nullptr;
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, true);
  if (!fs) return nullptr;
  IInputStream* stream = fs->OpenRead(adjusted);
  if (stream) {
    mOpenReader = stream;
    mOpenReaderFileSystem = fs;
    mOpenReaderId = id;
  }
  return stream;
}

bool CFileSystem::CloseRead(IInputStream* stream) {
  if (!stream) return true;
  if (stream != mOpenReader) return false;
  IFileSystem* fs = mOpenReaderFileSystem ? mOpenReaderFileSystem : mDefault;
  mOpenReader = nullptr;
  mOpenReaderFileSystem = nullptr;
  mOpenReaderId.Clear();
  return fs->CloseRead(stream);
}

IOutputStream* CFileSystem::OpenWrite(const CFileId& id, int mode) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, false);
  if (!fs) return nullptr;
  IOutputStream* stream = fs->OpenWrite(adjusted, mode);
  if (stream) {
    TOpenWriter w;
    w.mStream = stream;
    w.mFileSystem = fs;
    w.mId = id;
    if (!mOpenWriters.push_back(w)) {
      fs->CloseWrite(stream);
      return nullptr;
    }
  }
  return stream;
}

bool CFileSystem::CloseWrite(IOutputStream* stream) {
  if (!stream) return true;
  for (u32 i = 0; i < mOpenWriters.size(); ++i) {
    if (mOpenWriters[i].mStream != stream) continue;
    IFileSystem* fs = mOpenWriters[i].mFileSystem;
    mOpenWriters.erase(mOpenWriters.begin() + i);
    return fs->CloseWrite(stream);
  }
  return false;
}

bool CFileSystem::Exists(const CFileId& id) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, true);
  return fs && fs->Exists(adjusted);
}

bool CFileSystem::Delete(const CFileId& id) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, false);
  return fs && fs->Delete(adjusted);
}

bool CFileSystem::GetFileHash(const CFileId& id, THashValue<4>* out) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, true);
  return fs && fs->GetFileHash(adjusted, out);
}

bool CFileSystem::GetFileDate(const CFileId& id, TDateTime* out) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, true);
  return fs && fs->GetFileDate(adjusted, out);
}

bool CFileSystem::GetFileSize(const CFileId& id, u32* out) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, true);
  return fs && fs->GetFileSize(adjusted, out);
}

bool CFileSystem::GetStoredSize(const CFileId& id, u32* out) {
  CFileId adjusted = id;
  IFileSystem* fs = FindFileSystem(adjusted, true);
  return fs && fs->GetStoredSize(adjusted, out);
}

bool CFileSystem::FlushAll() {
  bool ok = true;
  for (TFileSystem& m : mMounts) ok = m.mFileSystem->Flush() && ok;
  return ok;
}

bool CFileSystem::ListFolder(const CPath& path, dtl::vector<CFileName>& files, dtl::vector<CPath>& folders) {
  files.clear();
  folders.clear();
  const CPath p = CPath::IsRelative(path) ? path : CPath::MakeRelative(path, mBasePath);
  const bool relative = CPath::IsRelative(p);
  TFileNameSet fileSet;
  TPathSet folderSet;
  bool ok = true;
  bool covered = false;
  for (u32 i = mMounts.size(); i-- > 0;) {
    const TFileSystem& m = mMounts[i];
    if (BeginsWithNoCase(p, m.mPrefix)) {
      covered = true;
      if (ok) ok = m.mFileSystem->ListFolder(StripPrefix(p, m.mPrefix.GetLength()), fileSet, folderSet);
    } else if (m.mPrefix.GetLength() > p.GetLength() && CPath::IsRelative(m.mPrefix) == relative &&
               BeginsWithNoCase(m.mPrefix, p)) {
      // A mount point below the listed folder shows up as one of its subfolders.
      covered = true;
      const char* rest = m.mPrefix.GetText() + p.GetLength();
      u32 n = 0;
      while (rest[n] && rest[n] != '/') ++n;
      folderSet.insert(CPath(CPath::TString(rest, n + (rest[n] == '/' ? 1 : 0))));
    }
  }
  if (!covered) {
    CPath folder = p;
    if (relative && !CPath::Combine(mBasePath, p, folder)) return false;
    ok = mDefault->ListFolder(folder, fileSet, folderSet);
  }
  files.reserve(fileSet.size());
  for (const CFileName& f : fileSet) files.push_back(f);
  folders.reserve(folderSet.size());
  for (const CPath& f : folderSet) folders.push_back(f);
  return ok;
}

void CFileSystem::AddListener(const TFileListener& listener) {
  if (!mListeners.contains(listener)) mListeners.push_back(listener);
}

void CFileSystem::RemoveListener(const TFileListener& listener) { mListeners.remove(listener); }

void CFileSystem::NotifyListeners(const TFileChangeList& changes) {
  mListeners.call_each(changes.begin(), changes.end());
}

CFile* CFileSystem::OpenFile(const CFileId& id, int mode) { return mDefault->OpenFile(id, mode); }

bool CFileSystem::CloseFile(CFile* file) { return mDefault->CloseFile(file); }

bool CFileSystem::MakeDirectory(const CPath& path) {
  if (path.IsEmpty() || CPath::IsRelative(path)) return false;
  mDefault->MakeDirectory(path);
  return true;
}

// ---------------------------------------------------------------------------------------------

bool SetBasePath(const CPath& path) { return CFileSystem::Instance()->SetBasePath(path); }

void DestroyFileSystem() {
  CFileSystem::Instance();
  CFileSystem::DestroyInstance();
}

bool IsSuspended() { return CFileSystem::Instance()->IsSuspended(); }

bool FileExists(const CFileId& id) { return CFileSystem::Instance()->Exists(id); }

bool DeleteFile(const CFileId& id) { return CFileSystem::Instance()->Delete(id); }

bool GetFileSize(const CFileId& id, u32* out) {
  u32 size = 0;
  const bool known = CFileSystem::Instance()->GetFileSize(id, &size) && size != 0;
  if (out) *out = known ? size : 0;
  return known;
}

THashValue<4> GetFileHash(const CFileId& id) {
  THashValue<4> digest;
  if (!CFileSystem::Instance()->GetFileHash(id, &digest)) digest = THashValue<4>();
  return digest;
}

IInputStream* OpenRead(const CFileId& id) { return CFileSystem::Instance()->OpenRead(id); }

IOutputStream* OpenWrite(const CFileId& id, int mode) { return CFileSystem::Instance()->OpenWrite(id, mode); }

bool CloseRead(IInputStream* stream) { return CFileSystem::Instance()->CloseRead(stream); }

bool CloseWrite(IOutputStream* stream) { return CFileSystem::Instance()->CloseWrite(stream); }

void AddFileListener(const TFileListener& listener) { CFileSystem::Instance()->AddListener(listener); }

void RemoveFileListener(const TFileListener& listener) { CFileSystem::Instance()->RemoveListener(listener); }

}  // namespace qoz::qot::io
