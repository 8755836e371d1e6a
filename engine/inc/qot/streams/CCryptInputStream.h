#pragma once
// Reads back what CCryptOutputStream wrote with the same keys. The keyed XOR only keeps bytes from
// being read at a glance; it protects nothing. Reading must start at the beginning of the data
// and go on sequentially: the transform follows the position within this object.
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
  char* mKey = nullptr;
  u32 mKeyLength = 0;
  char* mPrefixKey = nullptr;
  u32 mPrefixKeyLength = 0;
  u32 mPosition = 0;
};

}  // namespace qoz::qot
