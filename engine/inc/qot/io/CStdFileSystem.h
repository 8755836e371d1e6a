#pragma once
// The file system over the machine's folders, below one root folder. It keeps a cache of content
// digests keyed by file and modification date so that asking again for the digest of an
// unchanged file does not read it again.
#include "qot/dtl/sorted_vector.h"
#include "qot/io/CFile.h"
#include "qot/io/CFileIdNS.h"
#include "qot/io/IFileSystem.h"

namespace qoz::qot::io {

class CStdFileSystem : public IFileSystem {
 public:
  // An empty root is the process's working folder.
  explicit CStdFileSystem(const CPath& root);
  ~CStdFileSystem() override;

  const CPath& GetRoot() const { return mRoot; }
  // A relative folder goes below the root; an absolute one is kept.
  CFileId Resolve(const CFileId& id) const;
  // The file a read of the id opens: the resolved id when something is there. Otherwise, for an
  // id below the root spelled without capitals (as packed resources store names), the path that
  // matches it ignoring case, if any: files named in any case on disk are found as they would be
  // on the original platform. A match among names differing only in case is reported once.
  CFileId Locate(const CFileId& id);

  IInputStream* OpenRead(const CFileId& id) override;
  bool CloseRead(IInputStream* stream) override;
  IOutputStream* OpenWrite(const CFileId& id, int mode) override;
  bool CloseWrite(IOutputStream* stream) override;
  bool Delete(const CFileId& id) override;
  bool Exists(const CFileId& id) override;
  bool GetFileHash(const CFileId& id, THashValue<4>* out) override;
  bool GetFileDate(const CFileId& id, TDateTime* out) override;
  bool GetFileSize(const CFileId& id, u32* out) override;
  bool GetStoredSize(const CFileId& id, u32* out) override;
  bool ListFolder(const CPath& path, TFileNameSet& files, TPathSet& folders) override;
  bool Flush() override { return true; }
  bool Suspend() override { return true; }
  void Resume(TFileChangeList*) override {}
  bool IsReadOnly() override { return false; }
  bool WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize, THashValue<4>* hash,
                     bool raw) override;
  bool ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) override;

  // Direct access for the registry's OpenFile / CloseFile.
  CFile* OpenFile(const CFileId& id, int mode);
  bool CloseFile(CFile* file);
  // Creates the folder and its missing parents; true at once for the empty path or a root.
  bool MakeDirectory(const CPath& path);

  // Digests computed (not answered from the cache) so far.
  u32 GetHashComputeCount() const { return mHashComputes; }

 private:
  struct THashCacheValue {
    TDateTime mDate;
    sal::TFileStamp mStamp;
    // The stamp tells this version from any later one: the file had not changed for a while when
    // its digest was taken. Otherwise the digest is taken again on every ask.
    bool mSettled = false;
    THashValue<4> mDigest;
  };

  dtl::vector<CFile*> mOpenFiles;
  dtl::vector<CFile*> mReaders;
  dtl::vector<IOutputStream*> mWriters;
  dtl::sorted_vector<CFileIdNS, THashCacheValue> mHashCache;
  dtl::sorted_vector<CFileIdNS, u8> mReportedAmbiguities;
  CPath mRoot;
  u32 mHashComputes = 0;
};

}  // namespace qoz::qot::io
