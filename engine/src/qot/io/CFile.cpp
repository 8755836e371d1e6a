#include "qot/io/CFile.h"

#include "qot/hash/md5.h"
#include "qot/mem/memory.h"
#include "sal/file.h"

#include "FilePieces.h"

namespace qoz::qot::io {

CFile::CFile(const CFileId& id, int mode) : mFileId(id) {
  if (const char* path = id.GetFullPath()) sal::FileOpen(mHandle, path, mode);
}

CFile::~CFile() { sal::FileClose(mHandle); }

u32 CFile::Read(void* buffer, u32 n) {
  if (!IsOpen() || !buffer) return 0;
  return detail::ReadPieces(mHandle, buffer, n);
}

u32 CFile::Write(const void* data, u32 n) {
  if (!IsOpen() || !data) return 0;
  return detail::WritePieces(mHandle, data, n);
}

bool CFile::Seek(s32 offset, int origin) { return IsOpen() && sal::FileSeek(mHandle, offset, origin); }

TDateTime CFile::GetDate() { return IsOpen() ? sal::FileGetDate(mHandle) : TDateTime{}; }

u32 CFile::GetSize() { return IsOpen() ? sal::FileGetSize(mHandle) : 0; }

bool CFile::GetStamp(sal::TFileStamp& out) { return IsOpen() && sal::FileGetStamp(mHandle, out); }

THashValue<4> CFile::ComputeHash() {
  THashValue<4> digest;
  if (!IsOpen()) return digest;
  const int here = sal::FileTell(mHandle);
  if (!sal::FileSeek(mHandle, 0, sal::FILE_ORIGIN_START)) return digest;
  // Pieces rather than the whole file at once: a large file needs no large block.
  constexpr u32 kPiece = 1u << 16;
  u8* buffer = static_cast<u8*>(mem::Alloc(kPiece, 0, nullptr));
  if (buffer) {
    MD5 md5;
    for (;;) {
      const int r = sal::FileRead(mHandle, buffer, int(kPiece));
      if (r <= 0) break;
      md5.Update(buffer, u32(r));
    }
    md5.Final(digest);
    mem::Free(buffer, nullptr);
  }
  sal::FileSeek(mHandle, here < 0 ? 0 : here, sal::FILE_ORIGIN_START);
  return digest;
}

}  // namespace qoz::qot::io
