#pragma once
// qoz::resFileId: the name of a resource file as three case-insensitive ids (folder, name and
// extension) that compare by identity, with the file system's case-preserving form cached beside
// them. The ids carry the spelling the string table met first, so the cache is what keeps the
// spelling the id was made from: copies carry it, and paths are formed from it wherever it still
// belongs to the ids.
#include "qot/strings/HashString.h"
#include "qot/io/CFileId.h"

namespace qoz {

class resFileId {
 public:
  using TId = qot::HashStringNS;

  // Full paths formed in the shared buffers are at most this long.
  static constexpr u32 kMaxFullPath = 1023;

  resFileId() = default;
  // Split as a file id splits a full path: folder up to the last "/" or "\", normalised.
  explicit resFileId(const char* path);
  resFileId(const char* folder, const char* fileName);
  explicit resFileId(const qot::io::CFileId& id) { SetFileId(id); }
  // The path flag is not carried over; the cache is.
  resFileId(const resFileId& other);
  ~resFileId() = default;
  // Copies everything, cache and flag included.
  resFileId& operator=(const resFileId& other);

  void SetFileId(const qot::io::CFileId& id);
  // For callers that load from an absolute folder of the device: the cached folder is dropped and
  // the caller then replaces the folder id.
  void SetPath();
  void SetFolderId(const TId& folder) { mFolder = folder; }
  void SetNameId(const TId& name) { mName = name; }
  void SetExtensionId(const TId& extension) { mExtension = extension; }

  const TId& GetFolderId() const { return mFolder; }
  const TId& GetNameId() const { return mName; }
  const TId& GetExtensionId() const { return mExtension; }
  bool GetPathFlag() const { return mPathFlag; }
  bool IsEmpty() const { return mFolder.IsEmpty() && mName.IsEmpty() && mExtension.IsEmpty(); }

  // The file system's form: the cached spelling of each part that still belongs to its id, the
  // id's text (a folder normalised) for the others.
  operator qot::io::CFileId() const;
  qot::io::CFileId GetFileId() const { return *this; }

  // folder + name (+ "." + extension), spelled as the conversion spells them, in one buffer shared by the whole program, which the next
  // call overwrites. A path longer than kMaxFullPath gives "": a cut path would name another file.
  const char* GetFullPath() const;
  // The id of name (+ "." + extension); the empty id when longer than kMaxFullPath.
  TId GetFileNameId() const;
  // The full path and its terminator into dest when size is at least its length plus one;
  // otherwise dest is left as it was. True when written.
  bool CopyFullPath(char* dest, u32 size) const;

  bool operator==(const resFileId& o) const {
    return mFolder == o.mFolder && mName == o.mName && mExtension == o.mExtension;
  }
  bool operator!=(const resFileId& o) const { return !(*this == o); }
  // Identity order of the interned entries: stable during a run, not alphabetical.
  bool operator<(const resFileId& o) const {
    if (mFolder != o.mFolder) return mFolder < o.mFolder;
    if (mName != o.mName) return mName < o.mName;
    return mExtension < o.mExtension;
  }

 private:
  bool ComposeFullPath(char* out) const;

  TId mFolder;
  TId mName;
  TId mExtension;
  mutable qot::io::CPath mCachedFolder;
  mutable qot::io::CFileName mCachedName;
  bool mPathFlag = false;
};

}  // namespace qoz
