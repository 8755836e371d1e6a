#include "qot/io/CFileId.h"

#include <cstring>

#include "io/PathText.h"
#include "sal/crt.h"

namespace qoz::qot::io {
namespace {
constexpr u32 kFullPathSize = 2048;
char gFullPath[kFullPathSize];
int gGameInstance = -1;
}  // namespace

CFileId::CFileId(const char* folder, const char* fileName) {
  if (SetPath(folder, true)) mFileName.Set(fileName);
}

bool CFileId::SetFromFullPath(const char* text) {
  Clear();
  if (!text) return true;
  const size_t length = std::strlen(text);
  if (length > CPath::kMaxLength) return false;
  const char* sep = nullptr;
  for (const char* p = text; *p; ++p) {
    if (*p == '/' || *p == '\\') sep = p;
  }
  if (!sep) {
    mFileName.Set(text);
    return true;
  }
  // The separator stays with the folder so that "/name" keeps the root as its folder.
  char folder[kFullPathSize];
  const size_t n = size_t(sep - text) + 1;
  std::memcpy(folder, text, n);
  folder[n] = 0;
  if (!CPath::Normalize(folder, mPath)) {
    Clear();
    return false;
  }
  mFileName.Set(sep + 1);
  return true;
}

bool CFileId::SetPath(const char* text, bool normalize) {
  if (!text) {
    mPath = CPath();
    return true;
  }
  if (!normalize) {
    mPath = CPath::FromText(text);
    return true;
  }
  if (!CPath::Normalize(text, mPath)) {
    Clear();
    return false;
  }
  return true;
}

const char* CFileId::GetFullPath() const {
  const TString& name = mFileName.GetName();
  const TString& ext = mFileName.GetExtension();
  const u64 total = u64(mPath.GetLength()) + name.GetLength() + (ext.IsEmpty() ? 0 : ext.GetLength() + 1);
  if (total >= kFullPathSize) return nullptr;
  char* out = gFullPath;
  std::memcpy(out, mPath.GetText(), mPath.GetLength());
  out += mPath.GetLength();
  std::memcpy(out, name.c_str(), name.GetLength());
  out += name.GetLength();
  if (!ext.IsEmpty()) {
    *out++ = '.';
    std::memcpy(out, ext.c_str(), ext.GetLength());
    out += ext.GetLength();
  }
  *out = 0;
  return gFullPath;
}

CFileId::TString CFileId::GetFullPathString() const {
  const TString fullName = mFileName.GetFullName();
  return JoinText<CHStrMgrCS>(mPath.GetText(), mPath.GetLength(), fullName.c_str(), fullName.GetLength(), "", 0);
}

void SetGameInstance(int instance) { gGameInstance = instance < 0 ? -1 : instance; }
int GetGameInstance() { return gGameInstance; }

CFileId MakeInstanceFileId(const CFileId& id) {
  if (gGameInstance < 0) return id;
  char suffix[24];
  const int n = sal::SPrintf(suffix, s32(sizeof suffix), "_(%d)", gGameInstance);
  const CFileId::TString& name = id.GetName();
  CFileId result = id;
  result.SetName(JoinText<CHStrMgrCS>(name.c_str(), name.GetLength(), suffix, u32(n), "", 0));
  return result;
}

}  // namespace qoz::qot::io
