#pragma once
// qoz::res::IOWriter: writes a loaded resource in the current binary form: "QZB1", a compression
// tag, a CTX4 context and a "DAT0" data block.
#include "qot/strings/HashString.h"
#include "qot/streams/ECompression.h"
#include "qot/streams/IOutputStream.h"
#include "res/CRes.h"
#include "res/ECompressionType.h"

namespace qoz::res {

class IOWriter {
 public:
  IOWriter() = default;
  IOWriter(const IOWriter&) = delete;
  IOWriter& operator=(const IOWriter&) = delete;

  // False when a write is short, the compression is LZMA or unknown, the resource has no context
  // or no cells, or an id has 1,024 characters or more.
  bool Save(qot::IOutputStream* stream, const CRes& res, ECompressionType compression,
            qot::ECompressionLevel level = qot::kCompressionNormal);

  bool SaveContext(const CResContext* context);
  // One id record, text lower-cased; its size in bytes, 0 on failure.
  u32 SaveID(const qot::HashStringNS& id);
  bool SaveResource(const CRes& res);

 private:
  bool Put(const void* data, u32 n);
  bool PutWord(u32 word);

  qot::IOutputStream* mStream = nullptr;
};

}  // namespace qoz::res
