#pragma once
// Little-endian words in package headers, read and written field by field.
#include "qot/streams/CMemInputStream.h"
#include "qot/streams/IOutputStream.h"

namespace qoz::qot::io::pak {

inline u32 Remaining(const CMemInputStream& in) { return in.mPosition < in.mSize ? in.mSize - in.mPosition : 0; }

inline bool ReadU32(CMemInputStream& in, u32& out) {
  if (Remaining(in) < 4) return false;
  const u8* p = in.mData + in.mPosition;
  out = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
  in.mPosition += 4;
  return true;
}

inline bool ReadBytes(CMemInputStream& in, void* out, u32 n) { return Remaining(in) >= n && in.Read(out, n) == n; }

inline bool WriteU32(IOutputStream& out, u32 v) {
  const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
  return out.Write(b, 4) == 4;
}

inline void PutU32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}

inline u32 GetU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

}  // namespace qoz::qot::io::pak
