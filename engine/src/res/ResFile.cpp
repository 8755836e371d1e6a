#include "res/ResFile.h"

#include <cstring>

#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/ParseText.h"
#include "sal/file.h"

namespace qoz::res {
namespace {

// Measures what a save would write without keeping it.
class CCountingStream : public qot::IOutputStream {
 public:
  u32 Write(const void*, u32 n) override {
    mCount += n;
    return n;
  }
  u64 mCount = 0;
};

// A file written for replacing another. On the device's folders the bytes go to a temporary file
// beside the target, renamed over it once all of them are written; a failure deletes the
// temporary and leaves the target alone. Other file systems (packages) collect a written file and
// store it only when it is closed, which keeps the old contents on failure by itself.
class CReplacingWriter {
 public:
  CReplacingWriter() = default;
  ~CReplacingWriter() { Abort(); }
  CReplacingWriter(const CReplacingWriter&) = delete;
  CReplacingWriter& operator=(const CReplacingWriter&) = delete;

  qot::IOutputStream* Open(const resFileId& id) {
    mTarget = id;
    mFileSystem = qot::io::CFileSystem::Instance()->FindFileSystem(mTarget, false);
    if (!mFileSystem) return nullptr;
    mNative = dynamic_cast<qot::io::CStdFileSystem*>(mFileSystem);
    if (mNative) {
      const qot::io::CFileName& name = mTarget.GetFileName();
      const qot::io::CFileName temp = name.GetExtension().IsEmpty()
                                          ? qot::io::CFileName(name.GetName() + "~", name.GetExtension())
                                          : qot::io::CFileName(name.GetName(), name.GetExtension() + "~");
      mTemp = qot::io::CFileId(mTarget.GetPath(), temp);
    }
    mStream = mFileSystem->OpenWrite(mNative ? mTemp : mTarget, qot::io::kOpenWriteCreate);
    return mStream;
  }

  // Closes the file and puts it in place; false when closing or renaming failed.
  bool Commit() {
    if (!mStream) return false;
    qot::IOutputStream* stream = mStream;
    mStream = nullptr;
    const bool closed = mFileSystem->CloseWrite(stream);
    if (!mNative) return closed;
    if (closed && Rename()) return true;
    mFileSystem->Delete(mTemp);
    return false;
  }

  // Closes and throws away what was written under the temporary name.
  void Abort() {
    if (!mStream) return;
    mFileSystem->CloseWrite(mStream);
    mStream = nullptr;
    if (mNative) mFileSystem->Delete(mTemp);
  }

 private:
  bool Rename() {
    // Full paths come in one shared buffer: the first is copied before the second is asked for.
    char from[2048];
    const char* temp = mNative->Resolve(mTemp).GetFullPath();
    if (!temp || std::strlen(temp) >= sizeof from) return false;
    std::strcpy(from, temp);
    const char* to = mNative->Resolve(mTarget).GetFullPath();
    return to && sal::FileRename(from, to);
  }

  qot::io::CFileId mTarget;
  qot::io::CFileId mTemp;
  qot::io::IFileSystem* mFileSystem = nullptr;
  qot::io::CStdFileSystem* mNative = nullptr;
  qot::IOutputStream* mStream = nullptr;
};

}  // namespace

bool LoadResFile(const resFileId& id, CRes& res) {
  if (id.IsEmpty()) return false;
  qot::IInputStream* stream = qot::io::OpenRead(id);
  if (!stream) return false;
  IOReader reader;
  const bool ok = reader.Load(stream, res);
  qot::io::CloseRead(stream);
  return ok;
}

bool LoadResStream(qot::IInputStream* stream, CRes& res) {
  if (!stream) return false;
  IOReader reader;
  return reader.Load(stream, res);
}

bool SaveResStream(qot::IOutputStream* stream, const CRes& res, ECompressionType compression,
                   qot::ECompressionLevel level) {
  IOWriter writer;
  return writer.Save(stream, res, compression, level);
}

bool SaveEditResStream(qot::IOutputStream* stream, EditRes& res, ECompressionType compression,
                       qot::ECompressionLevel level) {
  CRes flat(false);
  if (!EditRes::ToRes(res, flat)) return false;
  return SaveResStream(stream, flat, compression, level);
}

bool SaveResFile(const resFileId& id, const CRes& res, ECompressionType compression, qot::ECompressionLevel level) {
  CCountingStream counter;
  u64 measured = 0;
  {
    IOWriter writer;
    if (writer.Save(&counter, res, ECompressionType::NONE)) measured = counter.mCount;
  }

  CReplacingWriter file;
  if (measured >= kDirectSaveBytes) {
    // Too large for a second copy in memory: straight to the file, uncompressed.
    qot::IOutputStream* out = file.Open(id);
    if (!out) return false;
    IOWriter writer;
    if (!writer.Save(out, res, ECompressionType::NONE)) return false;
    return file.Commit();
  }

  qot::CDynamicMemOutputStream memory{u32(measured)};
  {
    IOWriter writer;
    if (!writer.Save(&memory, res, compression, level)) return false;
  }
  qot::IOutputStream* out = file.Open(id);
  if (!out) return false;
  // A short write is a full disk or a lost device: the temporary goes, the old file stays.
  if (memory.mSize && out->Write(memory.mData, memory.mSize) != memory.mSize) return false;
  return file.Commit();
}

bool ParseTextToRes(qot::IInputStream* stream, CRes& res) {
  if (!stream) return false;
  EditRes parsed;
  return ParseTextToEditRes(stream, parsed) && EditRes::ToRes(parsed, res);
}

}  // namespace qoz::res
