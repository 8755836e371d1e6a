#pragma once
// A file written to replace another. On the device's folders the bytes go to a temporary file
// beside the target (its extension followed by "~"), renamed over it once all of them are written;
// a failure deletes the temporary and leaves the target alone, so a cut at any point leaves either
// the old file or the new one whole. Other file systems (packages) collect a written file and store
// it only when it is closed, which keeps the old contents on failure by itself.
#include "qot/io/CFileId.h"
#include "qot/streams/IOutputStream.h"

namespace qoz::qot::io {

class IFileSystem;
class CStdFileSystem;

class CReplacingWriter {
 public:
  CReplacingWriter() = default;
  ~CReplacingWriter() { Abort(); }
  CReplacingWriter(const CReplacingWriter&) = delete;
  CReplacingWriter& operator=(const CReplacingWriter&) = delete;

  // The stream to write the new contents to; null when no file system serves the id or the file
  // cannot be opened.
  IOutputStream* Open(const CFileId& id);
  // Closes the file and puts it in place; false when closing or renaming failed.
  bool Commit();
  // Closes and throws away what was written under the temporary name.
  void Abort();

 private:
  bool Rename();

  CFileId mTarget;
  CFileId mTemp;
  IFileSystem* mFileSystem = nullptr;
  CStdFileSystem* mNative = nullptr;
  IOutputStream* mStream = nullptr;
};

}  // namespace qoz::qot::io
