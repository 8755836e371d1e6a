#pragma once
// The one way the program keeps a record on the device ("save/..."): the record is written as a
// compressed binary resource, through the keyed cipher stream, first to the backup copy (the same id
// with the extension "bak") and only then to the file itself, so a write cut short at any point
// leaves one whole copy. Reading takes the file, else its backup; each is tried enciphered, then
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

  // The record through the cipher (empty keys: plain), backup first. False when it could not be
  // serialised or the backup was not written whole (the file itself is then left alone); a failed
  // write of the file after a good backup is false too, the backup then holds the record.
  static bool WriteFile(const resFileId& file, const res::CRes& record, const char* key = "",
                        const char* prefixKey = "");
  // The file, else its backup. False (out cleared) when neither holds a resource.
  static bool LoadFile(const resFileId& file, res::CRes& out, const char* key = "", const char* prefixKey = "");

  // One copy: the bytes through the cipher. True only when all n were taken and the file closed.
  static bool WriteEncryptedFile(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                                 const char* prefixKey, u32& written);
  // One copy, no fallback: enciphered first, then plain.
  static bool ReadOne(const qot::io::CFileId& file, res::CRes& out, const char* key, const char* prefixKey);
  // The serialised, compressed bytes of a record, then written as WriteFile writes them.
  static bool WriteBytes(const qot::io::CFileId& file, const void* bytes, u32 n, const char* key,
                         const char* prefixKey);
  // For a record whose backup must stay the last good one (the profile): the file's current bytes,
  // when they read as a record, become the backup, and only then is the new record written over the
  // file. A file that does not read leaves the backup as it is; a cut at any point leaves one whole
  // copy, and the backup is never the record being written. A caller that knows the current file is
  // good (it read or wrote it whole) passes currentKnownGood and saves reading it again. False when
  // the new record was not written whole.
  static bool WriteFileKeepingPrevious(const resFileId& file, const res::CRes& record, const char* key = "",
                                       const char* prefixKey = "", bool currentKnownGood = false);
  static qot::io::CFileId BackupOf(const qot::io::CFileId& file);
};

}  // namespace qoz::gut
