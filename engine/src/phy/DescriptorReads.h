#pragma once
// The checked reads the physics descriptors make of their resource dictionaries: every value is
// taken only when present with its type, and binary arrays hand out their bytes as a range that
// lies inside the resource. Records in those arrays are read byte by byte, little-endian.
#include <cmath>
#include <cstring>

#include "numeric/GVec.h"
#include "qot/types.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::phy::descread {

inline u16 LoadU16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
inline s16 LoadS16(const u8* p) { return s16(LoadU16(p)); }

inline float LoadFloat(const u8* p) {
  const u32 bits = u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline GVec3<float> LoadVec3(const u8* p) { return GVec3<float>(LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8)); }

// Positions, sizes and lengths stay far enough from the float limit that their sums and squares
// (bounds, squared distances, contact depths) stay finite: a world is never this large.
constexpr float kMaxExtent = 1e18f;
inline bool Within(float v) { return std::fabs(v) <= kMaxExtent; }

inline bool IsNumber(u32 type) { return type == res::TYPE_INT || type == res::TYPE_UINT || type == res::TYPE_FLOAT; }

// Integer values: INT or UINT cells.
inline bool ReadInt(const resLock& dict, const char* key, s32& out) {
  const resLock v = dict.DictFind(key);
  if (v.GetType() != res::TYPE_INT && v.GetType() != res::TYPE_UINT) return false;
  out = v.AsInt(0);
  return true;
}

inline bool ReadUInt(const resLock& dict, const char* key, u32& out) {
  const resLock v = dict.DictFind(key);
  if (v.GetType() == res::TYPE_UINT) {
    out = v.AsUInt(0);
    return true;
  }
  if (v.GetType() != res::TYPE_INT || v.AsInt(-1) < 0) return false;
  out = u32(v.AsInt(0));
  return true;
}

// Id values: id cells.
inline bool ReadId(const resLock& dict, const char* key, qot::HashStringNS& out) {
  const resLock v = dict.DictFind(key);
  if (v.GetType() != res::TYPE_ID) return false;
  out = v.GetId();
  return true;
}

inline bool ReadFloat(const resLock& dict, const char* key, float& out) {
  const resLock v = dict.DictFind(key);
  if (!IsNumber(v.GetType())) return false;
  out = v.AsFloat(0.0f);
  return true;
}

// The bytes of a binary array. An absent key gives no bytes when the key is optional; an empty
// array counts as a binary array of no bytes.
struct TBytes {
  const u8* mData = nullptr;
  u64 mSize = 0;
  bool mPresent = false;
};

inline bool ReadBytes(const resLock& dict, const char* key, bool required, TBytes& out) {
  out = TBytes();
  const resLock v = dict.DictFind(key);
  if (v.IsEmpty()) return !required;
  if (v.GetType() != res::TYPE_ARRAY) return false;
  out.mPresent = true;
  if (v.GetSize() == 0) return true;
  if (v.GetElemSize() == 0) return false;
  const resLock::TByteRange range = v.AsTypedArray(resLock::TByteRange());
  if (!range.mBegin || range.mEnd < range.mBegin) return false;
  out.mData = range.mBegin;
  out.mSize = u64(range.mEnd - range.mBegin);
  return true;
}

inline bool ReadExact(const resLock& dict, const char* key, u64 bytes, TBytes& out) {
  return ReadBytes(dict, key, true, out) && out.mSize == bytes && (bytes == 0 || out.mData);
}

inline bool ReadFloats(const resLock& dict, const char* key, float* out, u32 n) {
  TBytes b;
  if (!ReadExact(dict, key, u64(n) * 4, b)) return false;
  for (u32 i = 0; i < n; ++i) out[i] = LoadFloat(b.mData + 4 * i);
  return true;
}

// The start of every checked Load: the descriptor reset, then the lock kept when it designates a
// dictionary. False, keeping nothing, for anything else.
template <class TReset>
bool BeginLoad(const resLock& lock, resLock& keep, TReset reset) {
  reset();
  if (lock.GetType() != res::TYPE_DICT) return false;
  keep = lock;
  return true;
}

}  // namespace qoz::phy::descread
