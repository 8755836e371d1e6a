#include "StoredForm.h"

#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace qoz::qot::io {

bool DecodeStoredForm(const void* data, u32 dataSize, u32 plainSize, void* out) {
  if (!data || dataSize < 4 || (plainSize && !out) || !IsPlausiblePlainSize(dataSize, plainSize)) return false;
  CMemInputStream source(data, dataSize);
  CCompressedInputStream reader(&source);
  if (!reader.GetSource()) return false;
  if (plainSize && reader.Read(out, plainSize) != plainSize) return false;
  // Stored contents in a package are followed by padding; the other methods mark their end.
  if (reader.GetMethod() == kCompressionStored) return true;
  u8 extra;
  return reader.Read(&extra, 1) == 0 && !reader.HasError();
}

}  // namespace qoz::qot::io
