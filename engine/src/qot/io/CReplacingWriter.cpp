#include "qot/io/CReplacingWriter.h"

#include <cstring>

#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "sal/file.h"

namespace qoz::qot::io {

IOutputStream* CReplacingWriter::Open(const CFileId& id) {
  Abort();
  mTarget = id;
  CFileSystem* files = CFileSystem::Instance();
  mFileSystem = files ? files->FindFileSystem(mTarget, false) : nullptr;
  if (!mFileSystem) return nullptr;
  mNative = dynamic_cast<CStdFileSystem*>(mFileSystem);
  if (mNative) {
    const CFileName& name = mTarget.GetFileName();
    const CFileName temp = name.GetExtension().IsEmpty() ? CFileName(name.GetName() + "~", name.GetExtension())
                                                         : CFileName(name.GetName(), name.GetExtension() + "~");
    mTemp = CFileId(mTarget.GetPath(), temp);
  }
  mStream = mFileSystem->OpenWrite(mNative ? mTemp : mTarget, kOpenWriteCreate);
  return mStream;
}

bool CReplacingWriter::Commit() {
  if (!mStream) return false;
  IOutputStream* stream = mStream;
  mStream = nullptr;
  const bool closed = mFileSystem->CloseWrite(stream);
  if (!mNative) return closed;
  if (closed && Rename()) return true;
  mFileSystem->Delete(mTemp);
  return false;
}

void CReplacingWriter::Abort() {
  if (!mStream) return;
  mFileSystem->CloseWrite(mStream);
  mStream = nullptr;
  if (mNative) mFileSystem->Delete(mTemp);
}

bool CReplacingWriter::Rename() {
  // Full paths come in one shared buffer: the first is copied before the second is asked for.
  char from[2048];
  const char* temp = mNative->Resolve(mTemp).GetFullPath();
  if (!temp || std::strlen(temp) >= sizeof from) return false;
  std::strcpy(from, temp);
  const char* to = mNative->Resolve(mTarget).GetFullPath();
  return to && sal::FileRename(from, to);
}

}  // namespace qoz::qot::io
