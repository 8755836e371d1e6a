#pragma once
// Writes bytes combined by XOR with a repeating key, the first ones with a separate prefix key.
// This is obfuscation for saved files, not protection: anyone with the program can undo it.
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
  char* mKey = nullptr;
  u32 mKeyLength = 0;
  char* mPrefixKey = nullptr;
  u32 mPrefixKeyLength = 0;
  u32 mPosition = 0;
};

}  // namespace qoz::qot
