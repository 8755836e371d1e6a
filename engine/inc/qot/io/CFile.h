#pragma once
// A native file, readable and writable through the stream interfaces.
#include "qot/hash/THashValue.h"
#include "qot/TDateTime.h"
#include "qot/io/CFileId.h"
#include "qot/io/IoObject.h"
#include "qot/streams/IInputStream.h"
#include "qot/streams/IOutputStream.h"
#include "sal/Handle.h"
#include "sal/file.h"

namespace qoz::qot::io {

class CFile : public IInputStream, public IOutputStream, public TIoObject {
 public:
  // Opens the id's full path with a platform mode (sal::EFileMode); IsOpen tells whether it did.
  CFile(const CFileId& id, int mode);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool IsOpen() const { return !mHandle.IsEmpty(); }
  const CFileId& GetFileId() const { return mFileId; }

  // Both 0 when the file is not open. Writes are flushed to the system.
  u32 Read(void* buffer, u32 n) override;
  u32 Write(const void* data, u32 n) override;
  // origin: 0 from the current position, 1 from the start, 2 from the end.
  bool Seek(s32 offset, int origin);
  // Zeros / 0 when not open.
  TDateTime GetDate();
  u32 GetSize();
  // The version facts of the file (times to the nanosecond, size, identity); false when not open.
  bool GetStamp(sal::TFileStamp& out);
  // MD5 of the whole contents; the position is kept. Zeros when not open.
  THashValue<4> ComputeHash();

 private:
  CFileId mFileId;
  salHandle mHandle;
};

}  // namespace qoz::qot::io
