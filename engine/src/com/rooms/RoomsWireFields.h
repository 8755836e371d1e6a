#pragma once
// Fields of the rooms records, each one function for both directions: a write answers true, a read
// whether the field came whole. Counts and lengths from the wire are bounded by the bits left
// before anything is taken for them.
#include "com/kit/BitStream.h"
#include "com/kit/RakString.h"
#include "qot/dtl/vector.h"

namespace qoz::com::kit::wire {

template <class T>
bool Field(bool write, BitStream* bs, T& value) {
  if (write) {
    bs->Write(value);
    return true;
  }
  return bs->Read(value);
}

inline bool Field(bool write, BitStream* bs, RakString& text) {
  if (write) {
    text.Serialize(bs);
    return true;
  }
  return text.Deserialize(bs);
}

// Signed fields and enumerations travel as their 32 bits.
template <class T>
bool FieldAsU32(bool write, BitStream* bs, T& value) {
  static_assert(sizeof(T) == 4);
  u32 bits = u32(value);
  if (!Field(write, bs, bits)) return false;
  value = T(bits);
  return true;
}

// A count that sizes what follows: never more than the bits left could hold at minBits each.
inline bool Count(bool write, BitStream* bs, u32& count, u32 minBits) {
  if (!Field(write, bs, count)) return false;
  return write || u64(count) * minBits <= bs->GetNumberOfUnreadBits();
}

// u16 count, then each value (a longer list sends its first 65535).
bool U16List(bool write, BitStream* bs, dtl::vector<u16>& list);

}  // namespace qoz::com::kit::wire
