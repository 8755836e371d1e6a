#include "res/resFileId.h"

#include <cstring>

namespace qoz {
namespace {
// The two shared buffers: full paths, and name-dot-extension texts. Engine thread only.
char gFullPath[resFileId::kMaxFullPath + 1];
char gFileName[resFileId::kMaxFullPath + 1];

// Joins up to three texts and an optional dot before the last one; false when the result would
// be longer than kMaxFullPath.
bool Compose(char* out, const char* a, u32 aLength, const char* b, u32 bLength, const char* ext, u32 extLength) {
  const u64 total = u64(aLength) + bLength + (extLength ? extLength + 1 : 0);
  if (total > resFileId::kMaxFullPath) return false;
  char* p = out;
  std::memcpy(p, a, aLength);
  p += aLength;
  std::memcpy(p, b, bLength);
  p += bLength;
  if (extLength) {
    *p++ = '.';
    std::memcpy(p, ext, extLength);
    p += extLength;
  }
  *p = 0;
  return true;
}

// The spelling of one part: the cached one while it still belongs to the id (an id set since may
// name another text), else the id's own text. The ids ignore case and take the text of whichever
// spelling the string table met first, which a case-sensitive file system would not find.
template <class TCached>
const char* Spelling(const TCached& cached, const resFileId::TId& id, u32& length) {
  if (cached.EqualsNoCase(id)) {
    length = cached.GetLength();
    return cached.c_str();
  }
  length = id.GetLength();
  return id.c_str();
}
}  // namespace

resFileId::resFileId(const char* path) { SetFileId(qot::io::CFileId(path)); }

resFileId::resFileId(const char* folder, const char* fileName) { SetFileId(qot::io::CFileId(folder, fileName)); }

// The cache travels with the copy: it is the only record of the spelling the id was made from.
resFileId::resFileId(const resFileId& other)
    : mFolder(other.mFolder),
      mName(other.mName),
      mExtension(other.mExtension),
      mCachedFolder(other.mCachedFolder),
      mCachedName(other.mCachedName) {}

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

// The name keeps its spelling: only the folder is about to change.
void resFileId::SetPath() {
  mPathFlag = true;
  mCachedFolder = qot::io::CPath();
}

resFileId::operator qot::io::CFileId() const {
  using TString = qot::io::CFileName::TString;
  u32 length = 0;
  const char* text = Spelling(mCachedFolder.GetString(), mFolder, length);
  if (text != mCachedFolder.GetString().c_str()) mCachedFolder = qot::io::CPath::Normalize(text);
  const char* name = Spelling(mCachedName.GetName(), mName, length);
  if (name != mCachedName.GetName().c_str()) mCachedName.SetName(TString(name, length));
  const char* ext = Spelling(mCachedName.GetExtension(), mExtension, length);
  if (ext != mCachedName.GetExtension().c_str()) mCachedName.SetExtension(TString(ext, length));
  return qot::io::CFileId(mCachedFolder, mCachedName);
}

bool resFileId::ComposeFullPath(char* out) const {
  u32 a = 0, b = 0, e = 0;
  const char* folder = Spelling(mCachedFolder.GetString(), mFolder, a);
  const char* name = Spelling(mCachedName.GetName(), mName, b);
  const char* ext = Spelling(mCachedName.GetExtension(), mExtension, e);
  return Compose(out, folder, a, name, b, ext, e);
}

const char* resFileId::GetFullPath() const {
  if (!ComposeFullPath(gFullPath)) gFullPath[0] = 0;
  return gFullPath;
}

resFileId::TId resFileId::GetFileNameId() const {
  if (!Compose(gFileName, "", 0, mName.c_str(), mName.GetLength(), mExtension.c_str(), mExtension.GetLength()))
    return TId();
  return TId(gFileName);
}

bool resFileId::CopyFullPath(char* dest, u32 size) const {
  char path[kMaxFullPath + 1];
  if (!dest || !ComposeFullPath(path)) return false;
  const size_t length = std::strlen(path);
  if (size < length + 1) return false;
  std::memcpy(dest, path, length + 1);
  return true;
}

}  // namespace qoz
