#include "qot/io/CFileIdNS.h"

#include <cstring>

#include "io/PathText.h"

namespace qoz::qot::io {
namespace {
constexpr u32 kFullPathSize = 1024;
char gFullPath[kFullPathSize];
}  // namespace

void CFileIdNS::_SetFileId(const CFileId& id) {
  mFolder = id.GetPath().GetString();
  mName = id.GetName();
  mExtension = id.GetExtension();
  mFolderNS = mFolder.GetNS();
  mNameNS = mName.GetNS();
  mExtensionNS = mExtension.GetNS();
}

CFileId CFileIdNS::GetFileId() const { return CFileId(CPath(mFolder), CFileName(mName, mExtension)); }

const char* CFileIdNS::GetFullPath() const {
  const u32 nf = mFolderNS.GetLength(), nn = mNameNS.GetLength(), ne = mExtensionNS.GetLength();
  const u64 total = u64(nf) + nn + (ne ? ne + 1 : 0);
  if (total >= kFullPathSize) return nullptr;
  char* out = gFullPath;
  std::memcpy(out, mFolderNS.c_str(), nf);
  out += nf;
  std::memcpy(out, mNameNS.c_str(), nn);
  out += nn;
  if (ne) {
    *out++ = '.';
    std::memcpy(out, mExtensionNS.c_str(), ne);
    out += ne;
  }
  *out = 0;
  return gFullPath;
}

CFileIdNS::TStringNS CFileIdNS::GetFullName() const {
  if (mExtensionNS.IsEmpty()) return mNameNS;
  return JoinText<CHStrMgrNS>(mNameNS.c_str(), mNameNS.GetLength(), ".", 1, mExtensionNS.c_str(),
                              mExtensionNS.GetLength());
}

}  // namespace qoz::qot::io
