#include "res/resFileId.h"

#include <cstring>

namespace qoz {
namespace {
// The two shared buffers: full paths, and name-dot-extension texts. Engine thread only.
char gFullPath[resFileId::kMaxFullPath + 1];
char gFileName[resFileId::kMaxFullPath + 1];

// Joins up to three texts and an optional dot before the last one; false when the result would
// be longer than kMaxFullPath.
bool Compose(char* out, const resFileId::TId& a, const resFileId::TId& b, const resFileId::TId& ext) {
  const u64 total = u64(a.GetLength()) + b.GetLength() + (ext.IsEmpty() ? 0 : ext.GetLength() + 1);
  if (total > resFileId::kMaxFullPath) return false;
  char* p = out;
  std::memcpy(p, a.c_str(), a.GetLength());
  p += a.GetLength();
  std::memcpy(p, b.c_str(), b.GetLength());
  p += b.GetLength();
  if (!ext.IsEmpty()) {
    *p++ = '.';
    std::memcpy(p, ext.c_str(), ext.GetLength());
    p += ext.GetLength();
  }
  *p = 0;
  return true;
}
}  // namespace

resFileId::resFileId(const char* path) { SetFileId(qot::io::CFileId(path)); }

resFileId::resFileId(const char* folder, const char* fileName) { SetFileId(qot::io::CFileId(folder, fileName)); }

resFileId::resFileId(const resFileId& other)
    : mFolder(other.mFolder), mName(other.mName), mExtension(other.mExtension) {}

resFileId& resFileId::operator=(const resFileId& other) {
  if (this != &other) {
    mFolder = other.mFolder;
    mName = other.mName;
    mExtension = other.mExtension;
    mCachedFolder = other.mCachedFolder;
    mCachedName = other.mCachedName;
    mPathFlag = other.mPathFlag;
  }
  return *this;
}

void resFileId::SetFileId(const qot::io::CFileId& id) {
  mCachedFolder = id.GetPath();
  mCachedName = id.GetFileName();
  mFolder = id.GetPath().GetString().GetNS();
  mName = id.GetName().GetNS();
  mExtension = id.GetExtension().GetNS();
}

void resFileId::SetPath() {
  mPathFlag = true;
  mCachedFolder = qot::io::CPath();
  mCachedName = qot::io::CFileName();
}

resFileId::operator qot::io::CFileId() const {
  if (mCachedFolder.IsEmpty() && mCachedName.IsEmpty()) {
    mCachedFolder = qot::io::CPath::Normalize(mFolder.c_str());
    mCachedName = qot::io::CFileName(qot::io::CFileName::TString(mName.c_str(), mName.GetLength()),
                                     qot::io::CFileName::TString(mExtension.c_str(), mExtension.GetLength()));
  }
  return qot::io::CFileId(mCachedFolder, mCachedName);
}

const char* resFileId::GetFullPath() const {
  if (!Compose(gFullPath, mFolder, mName, mExtension)) gFullPath[0] = 0;
  return gFullPath;
}

resFileId::TId resFileId::GetFileNameId() const {
  if (!Compose(gFileName, TId(), mName, mExtension)) return TId();
  return TId(gFileName);
}

bool resFileId::CopyFullPath(char* dest, u32 size) const {
  char path[kMaxFullPath + 1];
  if (!dest || !Compose(path, mFolder, mName, mExtension)) return false;
  const size_t length = std::strlen(path);
  if (size < length + 1) return false;
  std::memcpy(dest, path, length + 1);
  return true;
}

}  // namespace qoz
