#pragma once
// The process-wide registry of file systems. Every file access of the engine and the game names a
// file by CFileId; the registry picks the mounted file system that serves it (by prefix and
// priority), strips the prefix from the folder and forwards the call. Ids that match no mount go
// to the default native file system, below the base path.
#include "qot/dtl/pair.h"
#include "qot/io/IFileSystem.h"

namespace qoz::qot::io {

class CFile;
class CStdFileSystem;

class CFileSystem : public TIoObject {
 public:
  struct TFileSystem {
    CPath mPrefix;  // relative to the base path; the empty prefix matches every id
    IFileSystem* mFileSystem = nullptr;  // not owned
    u32 mPriority = 0;

    bool operator==(const TFileSystem& o) const {
      return mPrefix == o.mPrefix && mFileSystem == o.mFileSystem && mPriority == o.mPriority;
    }
  };

  struct TOpenWriter {
    IOutputStream* mStream = nullptr;
    IFileSystem* mFileSystem = nullptr;
    CFileId mId;

    bool operator==(const TOpenWriter& o) const { return mStream == o.mStream; }
  };

  // Created on the first call.
  static CFileSystem* Instance();
  // Destroys the registry and its default file system; mounted file systems stay with their owners.
  static void DestroyInstance();
  // The registry when it exists, without creating it.
  static CFileSystem* Peek();

  bool SetBasePath(const CPath& path);
  const CPath& GetBasePath() const { return mBasePath; }
  // The base path becomes the id's folder (below the old base path when that folder is relative).
  void SetCurrentPath(const CFileId& id);

  // A null file system is ignored. Mounting one that is mounted already replaces its prefix and
  // priority in place. Among equal priorities the latest mount is asked first.
  void Mount(const CPath& prefix, u32 priority, IFileSystem* fileSystem);
  bool Unmount(IFileSystem* fileSystem);
  // Unmounts when mounted, then deletes the file system.
  void UnmountAndDestroy(IFileSystem* fileSystem);
  u32 GetMountCount() const { return mMounts.size(); }
  const TFileSystem& GetMount(u32 index) const { return mMounts[index]; }

  // One reader at a time: null while another reader is open.
  IInputStream* OpenRead(const CFileId& id);
  // Null gives true; a stream other than the open reader gives false.
  bool CloseRead(IInputStream* stream);
  IOutputStream* OpenWrite(const CFileId& id, int mode);
  bool CloseWrite(IOutputStream* stream);

  bool Exists(const CFileId& id);
  bool Delete(const CFileId& id);
  bool GetFileHash(const CFileId& id, THashValue<4>* out);
  bool GetFileDate(const CFileId& id, TDateTime* out);
  bool GetFileSize(const CFileId& id, u32* out);
  bool GetStoredSize(const CFileId& id, u32* out);
  // Flush on every mounted file system; true when all succeeded (or nothing is mounted).
  bool FlushAll();
  // The files and subfolders of a folder across every mount that covers it; mount points below
  // the folder show up as subfolders. Both vectors are emptied first.
  bool ListFolder(const CPath& path, dtl::vector<CFileName>& files, dtl::vector<CPath>& folders);

  void AddListener(const TFileListener& listener);
  void RemoveListener(const TFileListener& listener);
  void NotifyListeners(const TFileChangeList& changes);

  // Direct native access through the default file system, bypassing the mounts.
  CFile* OpenFile(const CFileId& id, int mode);
  bool CloseFile(CFile* file);
  // Creates an absolute folder and its missing parents; false for an empty or relative path.
  bool MakeDirectory(const CPath& path);

  bool IsSuspended() const { return mSuspended != 0; }
  IFileSystem* GetDefaultFileSystem() const;

  // Picks the file system for an id and adjusts the id for it (the mount prefix stripped, or the
  // folder put below the base path for the default file system). Null when nothing can serve it.
  IFileSystem* FindFileSystem(CFileId& id, bool forReading);

 private:
  CFileSystem();
  ~CFileSystem();
  CFileSystem(const CFileSystem&) = delete;
  CFileSystem& operator=(const CFileSystem&) = delete;

  CStdFileSystem* mDefault = nullptr;
  dtl::vector<TFileSystem> mMounts;  // ascending priority
  IInputStream* mOpenReader = nullptr;
  IFileSystem* mOpenReaderFileSystem = nullptr;
  CFileId mOpenReaderId;
  dtl::vector<TOpenWriter> mOpenWriters;
  CPath mBasePath;
  u8 mSuspended = 0;
  dtl::listener_list<TFileListener> mListeners;
};

// Free functions on the registry (created on first use).
bool SetBasePath(const CPath& path);
// Creates the registry if needed, then destroys it.
void DestroyFileSystem();
bool IsSuspended();
bool FileExists(const CFileId& id);
bool DeleteFile(const CFileId& id);
// True when the size is known and not zero.
bool GetFileSize(const CFileId& id, u32* out);
// The digest, all zeros when it is not available.
THashValue<4> GetFileHash(const CFileId& id);
IInputStream* OpenRead(const CFileId& id);
IOutputStream* OpenWrite(const CFileId& id, int mode);
bool CloseRead(IInputStream* stream);
bool CloseWrite(IOutputStream* stream);
void AddFileListener(const TFileListener& listener);
void RemoveFileListener(const TFileListener& listener);

}  // namespace qoz::qot::io
