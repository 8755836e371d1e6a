#pragma once
// The name of a file: its folder (a canonical path) and its file name.
#include "qot/io/CFileName.h"
#include "qot/io/CPath.h"

namespace qoz::qot::io {

class CFileId {
 public:
  using TString = HashString<CHStrMgrCS>;

  CFileId() = default;
  // SetFromFullPath; an over-long text leaves the id empty.
  explicit CFileId(const char* fullPath) { SetFromFullPath(fullPath); }
  // The folder normalised, the file name split at its last "."; an over-long folder leaves the
  // id empty.
  CFileId(const char* folder, const char* fileName);
  CFileId(const CPath& folder, const CFileName& fileName) : mPath(folder), mFileName(fileName) {}

  // Splits at the last "/" or "\": the folder (normalised) and the file name. Without a separator
  // the folder is the empty path. False, with the id emptied, for a text longer than 2,047
  // characters or a folder that normalises beyond that.
  bool SetFromFullPath(const char* text);
  // With normalize the folder is the canonical form of the text, otherwise the text as it stands;
  // null gives the empty folder. False, with the whole id emptied, when normalising refuses the
  // text: a refused folder must not leave the name pointing into another one.
  bool SetPath(const char* text, bool normalize);
  void SetPath(const CPath& path) { mPath = path; }
  void SetFileName(const CFileName& fileName) { mFileName = fileName; }
  void SetFileName(const char* fullName) { mFileName.Set(fullName); }
  void SetName(const TString& name) { mFileName.SetName(name); }
  void SetExtension(const TString& extension) { mFileName.SetExtension(extension); }
  void Clear() { *this = CFileId(); }

  const CPath& GetPath() const { return mPath; }
  const CFileName& GetFileName() const { return mFileName; }
  const TString& GetName() const { return mFileName.GetName(); }
  const TString& GetExtension() const { return mFileName.GetExtension(); }
  bool IsEmpty() const { return mPath.IsEmpty() && mFileName.IsEmpty(); }

  // folder + name (+ "." + extension) in one process-wide 2,048-byte buffer that the next call
  // overwrites (engine thread only). Null when the text would not fit.
  const char* GetFullPath() const;
  // The same text as an interned string, without a length limit.
  TString GetFullPathString() const;

  // Same spelling of all three parts.
  bool operator==(const CFileId& other) const { return mPath == other.mPath && mFileName == other.mFileName; }
  bool operator!=(const CFileId& other) const { return !(*this == other); }
  bool operator<(const CFileId& other) const {
    if (mPath != other.mPath) return mPath < other.mPath;
    return mFileName < other.mFileName;
  }

 private:
  CPath mPath;
  CFileName mFileName;
};

// The number of this game instance when several run on one machine (-1: none), given at start.
void SetGameInstance(int instance);
int GetGameInstance();
// With an instance number the name becomes "%s_(%d)" of the name and the number
// ("save/profile.dat" -> "save/profile_(2).dat"); otherwise the id unchanged.
CFileId MakeInstanceFileId(const CFileId& id);

}  // namespace qoz::qot::io
