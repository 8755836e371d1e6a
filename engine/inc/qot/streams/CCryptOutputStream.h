#pragma once
// Writes bytes combined by XOR with a repeating key, the first ones with a separate prefix key.
// This is obfuscation for saved files, not protection: anyone with the program can undo it.
#include "qot/dtl/string.h"
#include "qot/streams/IOutputStream.h"

namespace qoz::qot {

class CCryptOutputStream : public IOutputStream {
 public:
  // Both keys are copied; the inner stream is not owned.
  CCryptOutputStream(IOutputStream* inner, const char* key, const char* prefixKey);
  ~CCryptOutputStream() override;
  CCryptOutputStream(const CCryptOutputStream&) = delete;
  CCryptOutputStream& operator=(const CCryptOutputStream&) = delete;

  // The inner stream's result; the position advances by the bytes it accepted.
  u32 Write(const void* data, u32 n) override;

 private:
  IOutputStream* mInner;
  dtl::basic_string<char> mKey;        // repeats after the prefix
  dtl::basic_string<char> mPrefixKey;  // covers the first bytes of the stream
  u32 mPosition = 0;
};

}  // namespace qoz::qot
