#pragma once
// The one way the program keeps a record on the device ("save/..."): the record is written as a
// compressed binary resource, through the keyed cipher stream, first to the backup copy (the same id
// with the extension "bak") and only then to the file itself. Each copy is written under a temporary
// name and renamed into place, so a write cut short at any point leaves the copy as it was. Every
// record carries the integrity check of CSaveRecordCheck: a copy whose check fails is refused, never
// read as another record. Reading takes the file, else its backup; each is tried enciphered, then
// plain (records written before the cipher keys were set, or by older builds).
//
// The cipher is obfuscation only: its keys ship with the program, so anyone holding it can read and
// rewrite a save. Nothing here is meant to keep a secret.
#include "qot/io/CFileId.h"
#include "res/CRes.h"
#include "res/resFileId.h"

namespace qoz::gut {

class CSaveStore {
 public:
  // A record file is read whole into memory: a bigger file is refused unread.
  static constexpr u32 kMaxFileBytes = 16u << 20;

  // What one copy of a record held.
  enum ECopy : u8 {
    kCopyGood,        // a record whose check holds
    kCopyUnchecked,   // a record without a check: written by an older build
    kCopyMissing,     // no file, or an empty one
    kCopyUnreadable,  // not a record: cut short, overwritten, too big, or of other keys
    kCopyDamaged,     // a record whose check fails
  };
  // A few words for logs: "missing", "damaged" ...
  static const char* CopyText(ECopy copy);
  static bool IsUsable(ECopy copy) { return copy == kCopyGood || copy == kCopyUnchecked; }

  // The record through the cipher (empty keys: plain), backup first, each copy written whole or not
  // at all. The record is written with its check (a copy of it is sealed). False when it could not
  // be serialised or the backup was not written whole (the file itself is then left alone); a failed
  // write of the file after a good backup is false too, the backup then holds the record.
  static bool WriteFile(const resFileId& file, const res::CRes& record, const char* key = "",
                        const char* prefixKey = "");
  // The file, else its backup: a copy whose check holds first, then one without a check (older
  // builds). False (out cleared) when neither holds a usable record.
  static bool LoadFile(const resFileId& file, res::CRes& out, const char* key = "", const char* prefixKey = "");

  // One copy: the bytes through the cipher, under a temporary name renamed into place. True only
  // when all n were taken and the file closed and put in place.
  static bool WriteEncryptedFile(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                                 const char* prefixKey, u32& written);
  // One copy, no fallback: enciphered first, then plain; out is filled only for a usable copy.
  static ECopy ReadCopy(const qot::io::CFileId& file, res::CRes& out, const char* key, const char* prefixKey);
  // ReadCopy's answer is usable.
  static bool ReadOne(const qot::io::CFileId& file, res::CRes& out, const char* key, const char* prefixKey);
  // The serialised, compressed bytes of a record, then written as WriteFile writes them.
  static bool WriteBytes(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                         const char* prefixKey);
  // For a record whose backup must stay the last good one (the profile), written often: only the
  // file is replaced. With refreshBackup (a run's first write) the backup is brought up to date
  // first: it becomes the current file when that reads as a record whose check holds; when the file
  // does not, a backup whose check holds is left as it is; when neither does, the new record is the
  // backup too. A copy that does not verify never reaches the backup. The record is sealed in place
  // when its root's first pair is the check's (CSaveRecordCheck::Begin), else a sealed copy is
  // written. False when the new record was not written whole.
  static bool WriteFileKeepingPrevious(const resFileId& file, res::CRes& record, const char* key = "",
                                       const char* prefixKey = "", bool refreshBackup = true);
  static qot::io::CFileId BackupOf(const qot::io::CFileId& file);
};

}  // namespace qoz::gut
