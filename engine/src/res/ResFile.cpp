#include "res/ResFile.h"

#include "qot/io/CFileSystem.h"
#include "qot/io/CReplacingWriter.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/ParseText.h"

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

  qot::io::CReplacingWriter file;
  if (measured >= kDirectSaveBytes) {
    // Too large for a second copy in memory: straight to the file, uncompressed.
    qot::IOutputStream* out = file.Open(id.GetFileId());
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
  qot::IOutputStream* out = file.Open(id.GetFileId());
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
