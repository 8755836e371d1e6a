#pragma once
// The case-insensitive key form of a file id, for caches and package folders: it keeps the
// spelling it was made from but orders and compares by the case-insensitive items only.
#include "qot/io/CFileId.h"

namespace qoz::qot::io {

class CFileIdNS {
 public:
  using TStringNS = HashString<CHStrMgrNS>;
  using TStringCS = HashString<CHStrMgrCS>;

  CFileIdNS() = default;
  CFileIdNS(const CFileId& id) { _SetFileId(id); }

  void _SetFileId(const CFileId& id);
  // The id as spelled when the key was made.
  CFileId GetFileId() const;

  const TStringNS& GetFolderNS() const { return mFolderNS; }
  const TStringNS& GetNameNS() const { return mNameNS; }
  const TStringNS& GetExtensionNS() const { return mExtensionNS; }
  const TStringCS& GetFolder() const { return mFolder; }
  const TStringCS& GetName() const { return mName; }
  const TStringCS& GetExtension() const { return mExtension; }
  // A hash of the three case-insensitive parts.
  u32 GetHash() const { return mFolderNS.GetHash() * 31u * 31u + mNameNS.GetHash() * 31u + mExtensionNS.GetHash(); }

  // folder + name (+ "." + extension) of the case-insensitive items in a process-wide 1,024-byte
  // buffer that the next call overwrites (engine thread only). Null when the text would not fit.
  const char* GetFullPath() const;
  // name (+ "." + extension) as an NS string.
  TStringNS GetFullName() const;

  bool operator==(const CFileIdNS& other) const {
    return mFolderNS == other.mFolderNS && mNameNS == other.mNameNS && mExtensionNS == other.mExtensionNS;
  }
  bool operator!=(const CFileIdNS& other) const { return !(*this == other); }
  bool operator<(const CFileIdNS& other) const {
    if (mFolderNS != other.mFolderNS) return mFolderNS < other.mFolderNS;
    if (mNameNS != other.mNameNS) return mNameNS < other.mNameNS;
    return mExtensionNS < other.mExtensionNS;
  }

 private:
  TStringNS mFolderNS;
  TStringNS mNameNS;
  TStringNS mExtensionNS;
  TStringCS mFolder;
  TStringCS mName;
  TStringCS mExtension;
};

}  // namespace qoz::qot::io
