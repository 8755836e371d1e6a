#include "gut/CSaveStore.h"

#include "gut/CSaveRecordCheck.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CReplacingWriter.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCryptInputStream.h"
#include "qot/streams/CCryptOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/EditRes.h"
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

// The bytes of one copy as a record: enciphered first, then plain. A copy that parses but fails its
// check is tried the other way too (a plain record may happen to decipher into something), and is
// damaged only when no way gives a record that holds.
CSaveStore::ECopy ParseCopy(const u8* data, u32 size, res::CRes& out, const char* key, const char* prefixKey) {
  bool damaged = false;
  for (const bool decipher : {true, false}) {
    if (decipher && !HasKeys(key, prefixKey)) continue;
    if (!Parse(data, size, out, key, prefixKey, decipher)) continue;
    switch (CSaveRecordCheck::Verify(out)) {
      case CSaveRecordCheck::kGood:
        return CSaveStore::kCopyGood;
      case CSaveRecordCheck::kAbsent:
        return CSaveStore::kCopyUnchecked;
      case CSaveRecordCheck::kBad:
        damaged = true;
        out.Clear();
        break;
    }
  }
  return damaged ? CSaveStore::kCopyDamaged : CSaveStore::kCopyUnreadable;
}

// A sealed copy of a record whose root does not start with the check's pair: the check, then the
// record's pairs. A record whose root is no dictionary cannot hold a check and is written as it is.
// Null when no copy could be made.
const res::CRes* SealedCopy(const res::CRes& record, res::CRes& sealed) {
  const resLock root(const_cast<res::CRes*>(&record));
  if (root.GetType() != res::TYPE_DICT) return &record;
  res::EditRes tree;
  res::CEditResRef top = tree.GetRoot();
  if (top.IsEmpty() || !top.SetType(res::TYPE_DICT) || !CSaveRecordCheck::Begin(top)) return nullptr;
  const qot::HashStringNS check(CSaveRecordCheck::kKey);
  for (u32 i = 0; i < root.GetSize(); ++i) {
    const qot::HashStringNS name = root.DictKey(i).AsId(qot::HashStringNS());
    // A check met further in (a record read and written again) gives way to the new one.
    if (name == check) continue;
    if (name.IsEmpty() || !top.AddPair(name, root.DictVal(i)).ok) return nullptr;
  }
  if (!res::EditRes::ToRes(tree, sealed) || !CSaveRecordCheck::Seal(sealed)) return nullptr;
  return &sealed;
}

// The record serialised with its check: a record that starts with the check's pair
// (CSaveRecordCheck::Begin) is sealed in place when it may be, else a sealed copy is written.
bool Serialise(const res::CRes& record, res::CRes* inPlace, qot::CDynamicMemOutputStream& memory,
               qot::ECompressionLevel level) {
  res::CRes copy;
  const res::CRes* sealed = nullptr;
  if (inPlace && CSaveRecordCheck::Seal(*inPlace)) {
    sealed = inPlace;
  } else if (CSaveRecordCheck::Find(record)) {
    copy = record;
    if (CSaveRecordCheck::Seal(copy)) sealed = &copy;
  } else {
    sealed = SealedCopy(record, copy);
  }
  return sealed && res::SaveResStream(&memory, *sealed, res::ECompressionType::LZV4, level);
}

}  // namespace

qot::io::CFileId CSaveStore::BackupOf(const qot::io::CFileId& file) {
  qot::io::CFileId backup = file;
  backup.SetExtension(qot::io::CFileId::TString("bak"));
  return backup;
}

const char* CSaveStore::CopyText(ECopy copy) {
  switch (copy) {
    case kCopyGood:
      return "good";
    case kCopyUnchecked:
      return "good (an older save, without a check)";
    case kCopyMissing:
      return "missing";
    case kCopyUnreadable:
      return "not a save (cut short, overwritten or of another program)";
    case kCopyDamaged:
      return "damaged (its check fails)";
  }
  return "unknown";
}

bool CSaveStore::WriteEncryptedFile(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                                    const char* prefixKey, u32& written) {
  written = 0;
  qot::io::CReplacingWriter replace;
  qot::IOutputStream* out = replace.Open(file);
  if (!out) return false;
  if (n) {
    if (HasKeys(key, prefixKey)) {
      qot::CCryptOutputStream crypt(out, key ? key : "", prefixKey ? prefixKey : "");
      written = crypt.Write(bytes, n);
    } else {
      written = out->Write(bytes, n);
    }
  }
  // A short write (a full disk) leaves the old copy in place.
  if (written != n) return false;
  return replace.Commit();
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
  if (!Serialise(record, nullptr, memory, qot::kCompressionNormal)) return false;
  return WriteBytes(file.GetFileId(), memory.mData, memory.mSize, key, prefixKey);
}

bool CSaveStore::WriteFileKeepingPrevious(const resFileId& file, res::CRes& record, const char* key,
                                         const char* prefixKey, bool refreshBackup) {
  const qot::io::CFileId id = file.GetFileId();
  if (id.GetFileName().IsEmpty()) return false;
  qot::CDynamicMemOutputStream memory(32768);
  // The profile is written on the main thread a second after each change: LZ4's fast encoder, some
  // ten times quicker than the high-compression one for a file about a third larger. Both write the
  // same block format and the reader takes either.
  if (!Serialise(record, &record, memory, qot::kCompressionFast)) return false;
  if (refreshBackup) {
    const qot::io::CFileId backup = BackupOf(id);
    TFileBytes current;
    res::CRes check;
    u32 written = 0;
    if (ReadWhole(id, current) && ParseCopy(current.mData, current.mSize, check, key, prefixKey) == kCopyGood) {
      // The bytes as they lie (already enciphered): copied, not read and written again.
      if (!WriteEncryptedFile(backup, current.mData, current.mSize, "", "", written)) return false;
    } else {
      TFileBytes kept;
      const bool keptGood =
          ReadWhole(backup, kept) && ParseCopy(kept.mData, kept.mSize, check, key, prefixKey) == kCopyGood;
      // No copy that holds: the new record is the backup too, so that one whole copy is never alone.
      if (!keptGood && !WriteEncryptedFile(backup, memory.mData, memory.mSize, key, prefixKey, written)) return false;
    }
  }
  u32 written = 0;
  return WriteEncryptedFile(id, memory.mData, memory.mSize, key, prefixKey, written);
}

CSaveStore::ECopy CSaveStore::ReadCopy(const qot::io::CFileId& file, res::CRes& out, const char* key,
                                       const char* prefixKey) {
  out.Clear();
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  u32 size = 0;
  if (!files || !files->GetFileSize(file, &size) || size == 0) return kCopyMissing;
  TFileBytes bytes;
  if (!ReadWhole(file, bytes)) return kCopyUnreadable;
  return ParseCopy(bytes.mData, bytes.mSize, out, key, prefixKey);
}

bool CSaveStore::ReadOne(const qot::io::CFileId& file, res::CRes& out, const char* key, const char* prefixKey) {
  return IsUsable(ReadCopy(file, out, key, prefixKey));
}

bool CSaveStore::LoadFile(const resFileId& file, res::CRes& out, const char* key, const char* prefixKey) {
  out.Clear();
  const qot::io::CFileId id = file.GetFileId();
  if (id.GetFileName().IsEmpty()) return false;
  const qot::io::CFileId copies[2] = {id, BackupOf(id)};
  // A copy whose check holds before one that has none: the check's own key may be what was damaged.
  ECopy found[2];
  for (u32 i = 0; i < 2; ++i) {
    found[i] = ReadCopy(copies[i], out, key, prefixKey);
    if (found[i] == kCopyGood) return true;
  }
  for (u32 i = 0; i < 2; ++i)
    if (found[i] == kCopyUnchecked && ReadCopy(copies[i], out, key, prefixKey) == kCopyUnchecked) return true;
  out.Clear();
  return false;
}

}  // namespace qoz::gut
