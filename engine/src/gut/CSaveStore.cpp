#include "gut/CSaveStore.h"

#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCryptInputStream.h"
#include "qot/streams/CCryptOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::gut {
namespace {

bool HasKeys(const char* key, const char* prefixKey) { return (key && key[0]) || (prefixKey && prefixKey[0]); }

// The whole file in one block of the engine allocator (null when missing, empty or too big).
struct TFileBytes {
  ~TFileBytes() {
    if (mData) qot::mem::Free(mData, nullptr);
  }
  u8* mData = nullptr;
  u32 mSize = 0;
};

bool ReadWhole(const qot::io::CFileId& file, TFileBytes& out) {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  u32 size = 0;
  if (!files || !files->GetFileSize(file, &size) || size == 0 || size > CSaveStore::kMaxFileBytes) return false;
  qot::IInputStream* in = files->OpenRead(file);
  if (!in) return false;
  out.mData = static_cast<u8*>(qot::mem::Alloc(size, 0, nullptr));
  u32 got = 0;
  while (out.mData && got < size) {
    const u32 n = in->Read(out.mData + got, size - got);
    if (n == 0) break;
    got += n;
  }
  files->CloseRead(in);
  out.mSize = got;
  return out.mData && got == size;
}

bool Parse(const u8* data, u32 size, res::CRes& out, const char* key, const char* prefixKey, bool decipher) {
  out.Clear();
  qot::CMemInputStream memory(data, size);
  bool loaded;
  if (decipher) {
    qot::CCryptInputStream crypt(&memory, key, prefixKey);
    loaded = res::LoadResStream(&crypt, out);
  } else {
    loaded = res::LoadResStream(&memory, out);
  }
  if (loaded && resLock(&out).GetType() != res::TYPE_NONE) return true;
  out.Clear();
  return false;
}

}  // namespace

qot::io::CFileId CSaveStore::BackupOf(const qot::io::CFileId& file) {
  qot::io::CFileId backup = file;
  backup.SetExtension(qot::io::CFileId::TString("bak"));
  return backup;
}

bool CSaveStore::WriteEncryptedFile(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                                    const char* prefixKey, u32& written) {
  written = 0;
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!files) return false;
  qot::IOutputStream* out = files->OpenWrite(file, qot::io::kOpenWriteCreate);
  if (!out) return false;
  if (n) {
    if (HasKeys(key, prefixKey)) {
      qot::CCryptOutputStream crypt(out, key ? key : "", prefixKey ? prefixKey : "");
      written = crypt.Write(bytes, n);
    } else {
      written = out->Write(bytes, n);
    }
  }
  const bool closed = files->CloseWrite(out);
  return closed && written == n;
}

bool CSaveStore::WriteBytes(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                            const char* prefixKey) {
  if (file.GetFileName().IsEmpty()) return false;
  u32 written = 0;
  // Only a whole backup lets the file itself be replaced: one complete copy survives any cut.
  if (!WriteEncryptedFile(BackupOf(file), bytes, n, key, prefixKey, written)) return false;
  return WriteEncryptedFile(file, bytes, n, key, prefixKey, written);
}

bool CSaveStore::WriteFile(const resFileId& file, const res::CRes& record, const char* key, const char* prefixKey) {
  qot::CDynamicMemOutputStream memory(32768);
  if (!res::SaveResStream(&memory, record, res::ECompressionType::LZV4)) return false;
  return WriteBytes(file.GetFileId(), memory.mData, memory.mSize, key, prefixKey);
}

bool CSaveStore::WriteFileKeepingPrevious(const resFileId& file, const res::CRes& record, const char* key,
                                         const char* prefixKey, bool currentKnownGood) {
  const qot::io::CFileId id = file.GetFileId();
  if (id.GetFileName().IsEmpty()) return false;
  qot::CDynamicMemOutputStream memory(32768);
  // The profile is written on the main thread a second after each change: LZ4's fast encoder, some
  // ten times quicker than the high-compression one for a file about a third larger. Both write the
  // same block format and the reader takes either.
  if (!res::SaveResStream(&memory, record, res::ECompressionType::LZV4, qot::kCompressionFast)) return false;
  TFileBytes current;
  res::CRes check;
  if (ReadWhole(id, current) &&
      (currentKnownGood || (HasKeys(key, prefixKey) && Parse(current.mData, current.mSize, check, key, prefixKey, true)) ||
       Parse(current.mData, current.mSize, check, key, prefixKey, false))) {
    u32 written = 0;
    // The bytes as they lie (already enciphered): copied, not read and written again.
    if (!WriteEncryptedFile(BackupOf(id), current.mData, current.mSize, "", "", written)) return false;
  }
  u32 written = 0;
  return WriteEncryptedFile(id, memory.mData, memory.mSize, key, prefixKey, written);
}

bool CSaveStore::ReadOne(const qot::io::CFileId& file, res::CRes& out, const char* key, const char* prefixKey) {
  out.Clear();
  TFileBytes bytes;
  if (!ReadWhole(file, bytes)) return false;
  if (HasKeys(key, prefixKey) && Parse(bytes.mData, bytes.mSize, out, key, prefixKey, true)) return true;
  return Parse(bytes.mData, bytes.mSize, out, key, prefixKey, false);
}

bool CSaveStore::LoadFile(const resFileId& file, res::CRes& out, const char* key, const char* prefixKey) {
  const qot::io::CFileId id = file.GetFileId();
  if (id.GetFileName().IsEmpty()) return false;
  return ReadOne(id, out, key, prefixKey) || ReadOne(BackupOf(id), out, key, prefixKey);
}

}  // namespace qoz::gut
