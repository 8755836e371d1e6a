#pragma once
// Reads back what CCryptOutputStream wrote with the same keys. The keyed XOR only keeps bytes from
// being read at a glance; it protects nothing. Reading must start at the beginning of the data
// and go on sequentially: the transform follows the position within this object.
#include "qot/dtl/string.h"
#include "qot/streams/IInputStream.h"

namespace qoz::qot {

class CCryptInputStream : public IInputStream {
 public:
  // Both keys are copied; the inner stream is not owned.
  CCryptInputStream(IInputStream* inner, const char* key, const char* prefixKey);
  ~CCryptInputStream() override;
  CCryptInputStream(const CCryptInputStream&) = delete;
  CCryptInputStream& operator=(const CCryptInputStream&) = delete;

  u32 Read(void* buffer, u32 n) override;

 private:
  IInputStream* mInner;
  dtl::basic_string<char> mKey;        // repeats after the prefix
  dtl::basic_string<char> mPrefixKey;  // covers the first bytes of the stream
  u32 mPosition = 0;
};

}  // namespace qoz::qot
