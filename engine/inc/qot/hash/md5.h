#pragma once
// MD5 (RFC 1321). Used for content digests, not for anything that must resist an attacker.
#include "qot/hash/THashValue.h"

namespace qoz::qot {

class MD5 {
 public:
  MD5() { Init(); }
  void Init();
  void Update(const void* data, u32 length);
  // With lowerCase the text is folded (A-Z to a-z) through a scratch buffer before hashing.
  void UpdateText(const char* text, u32 length, bool lowerCase);
  // The 16-byte digest in RFC byte order: byte i of the digest is THashValue::Byte(i).
  void Final(THashValue<4>& out);

  static void Digest(const void* data, u32 length, THashValue<4>& out);

 private:
  void Blocks(const u8* data, u32 count);

  u64 mBitCount = 0;
  u32 mState[4] = {};
  u8 mBuffer[64] = {};
};

}  // namespace qoz::qot
