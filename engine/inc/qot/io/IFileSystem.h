#pragma once
// The interface every file system implements: the native one, the package one and the remote
// one. All of them are reached through the registry (CFileSystem), which picks one by mount
// prefix and priority and hands it the id with the prefix stripped.
#include "qot/hash/THashValue.h"
#include "qot/TDateTime.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/set.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/io/IoObject.h"
#include "qot/streams/IInputStream.h"
#include "qot/streams/IOutputStream.h"
#include "sal/sal_enums.h"

namespace qoz::qot::io {

// Modes of OpenWrite (the platform's file modes).
enum EOpenWriteMode : int {
  kOpenWriteCreate = 2,  // create or truncate
  kOpenWriteAppend = 3,  // append to what is there
};

// One entry of a file-change list.
struct TFileChange {
  CFileId mId;
  sal_enums::EFileUpdateType mType = sal_enums::FILE_UPDATE_CHANGED;

  TFileChange() = default;
  TFileChange(const CFileId& id, sal_enums::EFileUpdateType type) : mId(id), mType(type) {}
  bool operator==(const TFileChange& o) const { return mId == o.mId && mType == o.mType; }
};
using TFileChangeList = dtl::vector<TFileChange>;

// Listeners receive the changes as a range [first, last).
using TFileListener = dtl::delegate<void(const TFileChange* first, const TFileChange* last)>;

using TFileNameSet = dtl::set<CFileName>;
using TPathSet = dtl::set<CPath>;

class IFileSystem : public TIoObject {
 public:
  virtual ~IFileSystem() = default;

  // Null when the file cannot be opened.
  virtual IInputStream* OpenRead(const CFileId& id) = 0;
  virtual bool CloseRead(IInputStream* stream) = 0;
  // mode: kOpenWriteCreate or kOpenWriteAppend.
  virtual IOutputStream* OpenWrite(const CFileId& id, int mode) = 0;
  virtual bool CloseWrite(IOutputStream* stream) = 0;
  virtual bool Delete(const CFileId& id) = 0;
  virtual bool Exists(const CFileId& id) = 0;
  // The MD5 digest of the file's contents.
  virtual bool GetFileHash(const CFileId& id, THashValue<4>* out) = 0;
  virtual bool GetFileDate(const CFileId& id, TDateTime* out) = 0;
  // Size of the plain contents.
  virtual bool GetFileSize(const CFileId& id, u32* out) = 0;
  // Bytes the file occupies in the store (the plain size for native files).
  virtual bool GetStoredSize(const CFileId& id, u32* out) = 0;
  // Adds the files and subfolders of a folder to the two sets.
  virtual bool ListFolder(const CPath& path, TFileNameSet& files, TPathSet& folders) = 0;
  // Writes pending data and indexes.
  virtual bool Flush() = 0;
  // Releases native handles while the game is in the background.
  virtual bool Suspend() = 0;
  // Reopens what Suspend released; fills changes (when given) with the files found changed.
  virtual void Resume(TFileChangeList* changes) = 0;
  // A read-only file system is never chosen for writing.
  virtual bool IsReadOnly() = 0;
  // Stores a whole file in its stored form: raw = true, the bytes are the plain contents;
  // raw = false, they are a compressed stream of plainSize plain bytes. A hash of all zeros (or
  // null) asks the file system to compute the digest; it is then written back into *hash.
  virtual bool WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize, THashValue<4>* hash,
                             bool raw) = 0;
  // Reads a whole file in its stored form. A null *buffer gets a block from the memory API (the
  // caller frees it with mem::Free); a caller's buffer must hold at least *size >= the stored size.
  virtual bool ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) = 0;

  // The token that typed handles of file systems carry.
  static const void* TypeToken() {
    static const char kToken = 0;
    return &kToken;
  }
};

}  // namespace qoz::qot::io
