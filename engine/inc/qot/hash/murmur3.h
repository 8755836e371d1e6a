#pragma once
// Incremental MurmurHash3 x86_128. The graphics module keys its state-object pools with it.
#include "qot/hash/THashValue.h"

namespace qoz::qot {

class Murmur3 {
 public:
  Murmur3() { Init(); }
  // The engine always hashes with seed 0; other seeds exist for checking against the
  // reference algorithm's published values.
  void Init(u32 seed = 0);
  void Update(const void* data, u32 length);
  void UpdateText(const char* text, u32 length, bool lowerCase);
  // h1, h2, h3, h4 of everything fed since Init.
  void Final(THashValue<4>& out);

 private:
  void Block(const u8* block);

  u32 mH[4] = {};
  u8 mBuffer[16] = {};
  u8 mBuffered = 0;
  u32 mLength = 0;
};

}  // namespace qoz::qot
