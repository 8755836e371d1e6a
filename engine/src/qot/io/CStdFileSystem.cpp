#include "qot/io/CStdFileSystem.h"

#include "StoredForm.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"
#include "sal/file.h"

namespace qoz::qot::io {
namespace {

// The platform opens a folder like a file and gives it a size that does not fit 32 bits; nothing
// this file system serves is that large.
constexpr u32 kNotAFile = 0xFFFFFFFFu;

constexpr u32 kMaxReportedAmbiguities = 256;

// File times move in steps of the system's clock tick (whole seconds on some volumes), so a rewrite
// of the same size soon after a version was stamped can carry the very same stamp. A stamp is only
// trusted to tell versions apart once the clock has moved clearly past its times; the status-change
// time, which nobody can set, shows whether the volume keeps fractions of a second.
bool IsSettled(const sal::TFileStamp& stamp, u64 now) {
  constexpr u64 kFine = 100000000ull;      // 0.1 s
  constexpr u64 kCoarse = 2000000000ull;   // 2 s
  const u64 window = stamp.mChangedNs % 1000000000ull ? kFine : kCoarse;
  const u64 latest = stamp.mModifiedNs > stamp.mChangedNs ? stamp.mModifiedNs : stamp.mChangedNs;
  return now > latest && now - latest > window;
}

bool IsAllZero(const THashValue<4>* hash) {
  return !hash || (hash->mWords[0] | hash->mWords[1] | hash->mWords[2] | hash->mWords[3]) == 0;
}

}  // namespace

CStdFileSystem::CStdFileSystem(const CPath& root) : mRoot(root) {
  if (mRoot.IsEmpty()) {
    char buffer[256];
    if (sal::GetCwd(buffer, s32(sizeof buffer))) mRoot = CPath::Normalize(buffer);
  }
}

CStdFileSystem::~CStdFileSystem() {
  for (CFile* f : mOpenFiles) delete f;
  for (CFile* f : mReaders) delete f;
  for (IOutputStream* w : mWriters) delete static_cast<CFile*>(w);
}

CFileId CStdFileSystem::Resolve(const CFileId& id) const {
  if (!CPath::IsRelative(id.GetPath())) return id;
  CPath folder;
  if (!CPath::Combine(mRoot, id.GetPath(), folder)) return CFileId();
  return CFileId(folder, id.GetFileName());
}

CFileId CStdFileSystem::Locate(const CFileId& id) {
  const CFileId resolved = Resolve(id);
  if (resolved.IsEmpty() || !CPath::IsRelative(id.GetPath())) return resolved;
  const char* full = resolved.GetFullPath();
  if (!full || sal::PathExists(full)) return resolved;
  const char* relative = id.GetFullPath();
  if (!relative || !*relative) return resolved;
  for (const char* c = relative; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') return resolved;
  char found[CPath::kMaxLength + 1];
  bool ambiguous = false;
  if (!sal::FindPathIgnoringCase(mRoot.IsEmpty() ? "" : mRoot.GetText(), relative, found, s32(sizeof found), &ambiguous))
    return resolved;
  const CFileId located(found);
  if (ambiguous) {
    // Once per name, and for a bounded number of names.
    const CFileIdNS key(resolved);
    if (!mReportedAmbiguities.find_value(key) && mReportedAmbiguities.size() < kMaxReportedAmbiguities) {
      mReportedAmbiguities.push_back(key, 1);
      // Full paths share one buffer: each is copied out before the next is asked for.
      char line[2 * CPath::kMaxLength + 96];
      sal::SPrintf(line, s32(sizeof line), "Files: \"%s\" names several files differing only in case; ",
                   resolved.GetFullPath());
      const u32 used = sal::StrLen(line);
      sal::SPrintf(line + used, s32(sizeof line - used), "\"%s\" is used", located.GetFullPath());
      sal::PrintLine(line);
    }
  }
  return located;
}

IInputStream* CStdFileSystem::OpenRead(const CFileId& id) {
  CFile* file = new CFile(Locate(id), sal::FILE_MODE_READ);
  if (!file) return nullptr;
  if (!file->IsOpen() || !mReaders.push_back(file)) {
    delete file;
    return nullptr;
  }
  return file;
}

bool CStdFileSystem::CloseRead(IInputStream* stream) {
  // Compared as stream pointers: a stranger's stream (or one closed already) is never cast.
  for (CFile* const* it = mReaders.begin(); it != mReaders.end(); ++it) {
    CFile* file = *it;
    if (static_cast<IInputStream*>(file) != stream) continue;
    mReaders.erase(it);
    delete file;
    return true;
  }
  return false;
}

IOutputStream* CStdFileSystem::OpenWrite(const CFileId& id, int mode) {
  if (mode != kOpenWriteCreate && mode != kOpenWriteAppend) return nullptr;
  const CFileId resolved = Resolve(id);
  if (resolved.IsEmpty()) return nullptr;
  CFile* file = new CFile(resolved, mode);
  if (!file) return nullptr;
  if (!file->IsOpen() && !resolved.GetPath().IsEmpty()) {
    // The usual reason is a missing folder: make the chain and try once more.
    delete file;
    MakeDirectory(resolved.GetPath());
    file = new CFile(resolved, mode);
    if (!file) return nullptr;
  }
  if (file->IsOpen() && mode == kOpenWriteAppend) file->Seek(0, sal::FILE_ORIGIN_END);
  IOutputStream* out = file;
  if (!file->IsOpen() || !mWriters.push_back(out)) {
    delete file;
    return nullptr;
  }
  return out;
}

bool CStdFileSystem::CloseWrite(IOutputStream* stream) {
  if (!stream || !mWriters.remove(stream)) return false;
  delete static_cast<CFile*>(stream);
  return true;
}

bool CStdFileSystem::Delete(const CFileId& id) {
  const CFileId resolved = Resolve(id);
  const char* path = resolved.GetFullPath();
  return path && sal::FileDelete(path) == 0;
}

bool CStdFileSystem::Exists(const CFileId& id) {
  CFile file(Locate(id), sal::FILE_MODE_READ);
  return file.IsOpen() && file.GetSize() != kNotAFile;
}

bool CStdFileSystem::GetFileHash(const CFileId& id, THashValue<4>* out) {
  const CFileId resolved = Locate(id);
  CFile file(resolved, sal::FILE_MODE_READ);
  if (!file.IsOpen()) return false;
  if (file.GetSize() == kNotAFile) return false;
  // The stamp is read before the contents: a change made while they are read shows in the next one.
  sal::TFileStamp stamp;
  const bool stamped = file.GetStamp(stamp);
  const CFileIdNS key(resolved);
  THashCacheValue* cached = mHashCache.find_value(key);
  if (!cached || !cached->mSettled || !stamped || !(cached->mStamp == stamp)) {
    THashCacheValue value;
    value.mDate = file.GetDate();
    value.mStamp = stamp;
    value.mDigest = file.ComputeHash();
    value.mSettled = stamped && IsSettled(stamp, sal::FileClockNowNs());
    ++mHashComputes;
    if (cached)
      *cached = value;
    else
      mHashCache.push_back(key, value);
    if (out) *out = value.mDigest;
    return true;
  }
  if (out) *out = cached->mDigest;
  return true;
}

bool CStdFileSystem::GetFileDate(const CFileId& id, TDateTime* out) {
  CFile file(Locate(id), sal::FILE_MODE_READ);
  if (!file.IsOpen()) return false;
  if (out) *out = file.GetDate();
  return true;
}

bool CStdFileSystem::GetFileSize(const CFileId& id, u32* out) {
  CFile file(Locate(id), sal::FILE_MODE_READ);
  if (!file.IsOpen()) return false;
  const u32 size = file.GetSize();
  if (size == kNotAFile) return false;
  if (out) *out = size;
  return true;
}

bool CStdFileSystem::GetStoredSize(const CFileId& id, u32* out) { return GetFileSize(id, out); }

bool CStdFileSystem::ListFolder(const CPath& path, TFileNameSet& files, TPathSet& folders) {
  CPath folder = path;
  if (CPath::IsRelative(path) && !CPath::Combine(mRoot, path, folder)) return true;
  sal::TDirIterator it;
  for (bool more = sal::FolderOpen(it, folder.IsEmpty() ? "." : folder.GetText()); more; more = sal::FolderNext(it)) {
    const char* name = sal::FolderEntryName(it);
    if (sal::FolderIsFolder(it))
      folders.insert(CPath::Normalize(name));
    else
      files.insert(CFileName(name));
  }
  return true;
}

bool CStdFileSystem::WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize,
                                   THashValue<4>* hash, bool raw) {
  const void* plain = data;
  void* decoded = nullptr;
  if (!raw) {
    if (!IsPlausiblePlainSize(dataSize, plainSize)) return false;
    decoded = mem::Alloc(plainSize ? plainSize : 1, 0, nullptr);
    if (!decoded) return false;
    // A stream that cannot give all of its stated bytes is refused before the file is touched.
    if (!DecodeStoredForm(data, dataSize, plainSize, decoded)) {
      mem::Free(decoded, nullptr);
      return false;
    }
    plain = decoded;
  } else {
    plainSize = dataSize;
    if (plainSize && !data) return false;
  }
  IOutputStream* out = OpenWrite(id, kOpenWriteCreate);
  bool ok = out != nullptr;
  if (out) {
    ok = !plainSize || out->Write(plain, plainSize) == plainSize;
    ok = CloseWrite(out) && ok;
  }
  mem::Free(decoded, nullptr);
  if (ok && hash && IsAllZero(hash)) GetFileHash(id, hash);
  return ok;
}

bool CStdFileSystem::ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) {
  if (!buffer || !size) return false;
  u32 fileSize = 0;
  if (!GetFileSize(id, &fileSize)) return false;
  CFile file(Locate(id), sal::FILE_MODE_READ);
  if (!file.IsOpen()) return false;
  const bool own = *buffer == nullptr;
  if (!own && *size < fileSize) return false;
  void* target = own ? mem::Alloc(fileSize ? fileSize : 1, 0, nullptr) : *buffer;
  if (!target) return false;
  if (file.Read(target, fileSize) != fileSize) {
    if (own) mem::Free(target, nullptr);
    return false;
  }
  *buffer = target;
  *size = fileSize;
  if (raw) *raw = true;
  return true;
}

CFile* CStdFileSystem::OpenFile(const CFileId& id, int mode) {
  CFile* file = new CFile(mode == sal::FILE_MODE_READ ? Locate(id) : Resolve(id), mode);
  if (!file) return nullptr;
  if (!file->IsOpen() || !mOpenFiles.push_back(file)) {
    delete file;
    return nullptr;
  }
  return file;
}

bool CStdFileSystem::CloseFile(CFile* file) {
  if (!file || !mOpenFiles.remove(file)) return false;
  delete file;
  return true;
}

bool CStdFileSystem::MakeDirectory(const CPath& path) {
  if (path.IsEmpty() || CPath::IsRoot(path)) return true;
  CPath folder = path;
  if (CPath::IsRelative(path) && !CPath::Combine(mRoot, path, folder)) return false;
  const CPath parent = CPath::GetParent(folder);
  if (parent != folder) MakeDirectory(parent);
  return sal::MakeDir(folder.GetText());
}

}  // namespace qoz::qot::io
