#pragma once
// A file system over one package: a header file ("<name>.pakh") holding the whole folder tree
// and the index of stored contents, and data files holding the contents. A package is opened
// read-only (the game's shipped data) or created writable (a download cache). The folder tree
// lives in memory; one file is open at a time; a written file is collected in memory and stored
// when it is closed; the header is rewritten lazily.
#include "qot/dtl/map.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/set.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/io/CFileIdNS.h"
#include "qot/io/CPakDFilesManager.h"
#include "qot/io/IFileSystem.h"

namespace qoz::qot {
class CDynamicMemOutputStream;
}

namespace qoz::qot::io {

class CPackagerFileSystem : public IFileSystem {
 public:
  using TEntry = CPakDFilesManager::TEntry;
  using TStringNS = HashString<CHStrMgrNS>;

  static constexpr u32 kMagic = 0x50414B36;  // "6KAP"

  struct TFileElem {
    TDateTime mDate;
    TEntry* mEntry = nullptr;  // null: the file has no stored contents
  };
  // The files of one extension in one folder.
  struct TExtRecord : TIoObject {
    dtl::sorted_vector<TStringNS, TFileElem> mFiles;
  };
  struct CFolder {
    dtl::sorted_vector<TStringNS, TExtRecord*> mExtensions;
    dtl::set<TStringNS> mSubfolders;  // one component each, without "/"

    bool IsEmpty() const { return mExtensions.empty() && mSubfolders.empty(); }
  };

  enum EHeaderState : u8 {
    kHeaderNotRead,   // nothing read (a fresh package, or the file is missing)
    kHeaderLoaded,
    kHeaderRejected,  // the header failed its checks
  };

  // Opens a package read-only. The header id's extension becomes "pakh"; a relative folder goes
  // below the registry's base path. Null when the header file cannot be opened; a header that fails its
  // checks gives a package without files. root chooses a top-level folder of the package as the
  // root of this file system (empty: the whole tree). searchFolders: further folders where the
  // data files may lie.
  static CPackagerFileSystem* Open(const CFileId& header, const CPath& root, const dtl::vector<CPath>& searchFolders);
  // Creates a writable package (a relative folder goes below the registry's base path). With
  // loadExisting an existing header is read; otherwise, or when it is missing or rejected, the
  // package starts empty. maxDataFileSize 0 means no limit; level is 0 to 2; ratio is how much
  // compression must save to be used. root: a folder inside the package put in front of every id.
  static CPackagerFileSystem* Create(const CFileId& header, const CPath& root, u32 maxDataFileSize, u32 level,
                                     bool searchDataFiles, bool verifyContents, bool loadExisting, float ratio);
  // A read-only package whose header bytes are given rather than read from the header file (the
  // data files are still looked for beside the header id). For tools and tests.
  static CPackagerFileSystem* OpenHeaderBytes(const CFileId& header, const void* data, u32 size, const CPath& root);

  // Writes the header (a writable package), then the data still waiting.
  ~CPackagerFileSystem() override;

  IInputStream* OpenRead(const CFileId& id) override;
  bool CloseRead(IInputStream* stream) override;
  IOutputStream* OpenWrite(const CFileId& id, int mode) override;
  bool CloseWrite(IOutputStream* stream) override;
  bool Delete(const CFileId& id) override;
  bool Exists(const CFileId& id) override;
  bool GetFileHash(const CFileId& id, THashValue<4>* out) override;
  bool GetFileDate(const CFileId& id, TDateTime* out) override;
  bool GetFileSize(const CFileId& id, u32* out) override;
  // The file's share of the store: the stored size over the number of files sharing it.
  bool GetStoredSize(const CFileId& id, u32* out) override;
  bool ListFolder(const CPath& path, TFileNameSet& files, TPathSet& folders) override;
  bool Flush() override;
  bool Suspend() override;
  void Resume(TFileChangeList* changes) override;
  bool IsReadOnly() override { return mReadOnly != 0; }
  bool WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize, THashValue<4>* hash,
                     bool raw) override;
  bool ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) override;

  // Forced: writes whenever the header is dirty. Deferred: only once much written data waits.
  bool WriteHeader(bool force);

  const CFileId& GetHeaderId() const { return mHeaderId; }
  const CPath& GetRoot() const { return mRoot; }
  EHeaderState GetHeaderState() const { return mHeaderState; }
  // The header was found with a wrong magic: a writable package writes a fresh one.
  bool NeedsNewHeader() const { return mNeedsNewHeader != 0; }
  bool IsHeaderDirty() const { return mHeaderDirty != 0; }
  u32 GetFolderCount() const { return mFolders.size(); }
  CPakDFilesManager* GetManager() const { return mManager; }
  // The file's stored contents, null when it has none or is not in the package.
  TEntry* FindEntry(const CFileId& id);

 private:
  CPackagerFileSystem(const CFileId& header, const CPath& root, bool readOnly, u32 maxDataFileSize, u32 level,
                      bool searchDataFiles, bool verifyContents, float ratio);
  CPackagerFileSystem(const CPackagerFileSystem&) = delete;
  CPackagerFileSystem& operator=(const CPackagerFileSystem&) = delete;

  CPakDFilesManager* MakeManager() const;
  bool ReadHeader();
  bool ReadHeaderBytes(const u8* data, u32 size);
  bool ParseHeader(const u8* data, u32 size);
  void RecountReferences();
  void ClearFolders();
  CFolder* NewFolder();
  void FreeFolder(CFolder* folder);

  CFileIdNS MakeKey(const CFileId& id) const;
  CFolder* FindFolder(const TStringNS& path) const;
  bool SortLoadedTree();
  CFolder* EnsureFolder(const CPath& path);
  TFileElem* FindElem(const CFileIdNS& key);

  CFileId mHeaderId;
  u32 mMaxDataFileSize;
  CPath mRoot;
  u8 mReadOnly;
  CDynamicMemOutputStream* mWriteBuffer = nullptr;
  IInputStream* mOpenReader = nullptr;
  CFileIdNS mCurrent;  // the file open for reading or writing
  u8 mOpenMode = 0;    // 0 none, 1 reading, 2 writing
  u8 mHeaderDirty = 0;
  u32 mLevel;
  u8 mSearchDataFiles;
  u8 mVerifyContents;
  TDateTime mHeaderDate;
  u32 mHeaderSize = 0;  // with the date: dates count whole seconds
  float mRatio;
  dtl::map<TStringNS, CFolder*> mFolders;
  dtl::rawPool mFolderPool;
  CPakDFilesManager* mManager = nullptr;
  dtl::vector<CPath> mSearchFolders;
  EHeaderState mHeaderState = kHeaderNotRead;
  u8 mNeedsNewHeader = 0;
};

// A mounted package, released (unmounted and destroyed) with the handle.
class CMountHandle {
 public:
  CMountHandle() = default;
  ~CMountHandle() { Release(); }
  CMountHandle(const CMountHandle&) = delete;
  CMountHandle& operator=(const CMountHandle&) = delete;
  CMountHandle(CMountHandle&& o) noexcept { Take(o); }
  CMountHandle& operator=(CMountHandle&& o) noexcept {
    if (this != &o) {
      Release();
      Take(o);
    }
    return *this;
  }

  void Release();
  CPackagerFileSystem* Get() const { return static_cast<CPackagerFileSystem*>(mPackage); }
  explicit operator bool() const { return mOwner != nullptr; }

  IFileSystem* mPackage = nullptr;
  IFileSystem* mOwner = nullptr;  // the package again; null when nothing was opened
  const void* mToken = nullptr;

 private:
  void Take(CMountHandle& o) {
    mPackage = o.mPackage;
    mOwner = o.mOwner;
    mToken = o.mToken;
    o.mPackage = o.mOwner = nullptr;
    o.mToken = nullptr;
  }
};

// With a non-null owner and the file-system token: unmounts the package and destroys it.
void MountHandleOps(IFileSystem* package, IFileSystem* owner, const void* token);
// Opens the package (rootText normalised into its root folder) and mounts it under prefix with
// priority. False, with an empty handle, when the header cannot be opened.
bool MountPackage(CMountHandle& out, const CPath& prefix, const CFileId& header, const char* rootText, u32 priority);

}  // namespace qoz::qot::io
