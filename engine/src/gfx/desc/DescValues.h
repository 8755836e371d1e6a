#pragma once
// Values as the description readers take them from resource cells: numbers of any numeric cell that
// are finite (anything else is the default), vectors of exactly their count, rotations normalised,
// and the digest test that tells an unchanged subtree.
#include <cmath>

#include "gfx/api/CScnFrame.h"
#include "gfx/api/NamedList.h"
#include "qot/hash/md5.h"
#include "qot/tick/Screen.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/ResDigest.h"
#include "res/resLock.h"

namespace qoz::gfx::desc {

inline bool IsNumber(const resLock& cell) {
  const u32 t = cell.GetType();
  return t == res::TYPE_FLOAT || t == res::TYPE_INT || t == res::TYPE_UINT;
}

// False (out untouched) unless the cell is a finite number.
inline bool ReadFloat(const resLock& cell, float& out) {
  if (!IsNumber(cell)) return false;
  const float v = cell.AsFloat(0.0f);
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

inline float FloatOr(const resLock& cell, float def) {
  float v = def;
  ReadFloat(cell, v);
  return v;
}

// n finite numbers of an array of cells or a binary array; false (out untouched) otherwise.
inline bool ReadFloats(const resLock& cell, float* out, u32 n) {
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() != n) return false;
  float v[4] = {0, 0, 0, 0};
  if (n == 3) {
    const GVec3<float> a = cell.AsVec3(GVec3<float>(NAN, NAN, NAN));
    v[0] = a.x, v[1] = a.y, v[2] = a.z;
  } else if (n == 4) {
    const GVec4<float> a = cell.AsVec4(GVec4<float>(NAN, NAN, NAN, NAN));
    v[0] = a.x, v[1] = a.y, v[2] = a.z, v[3] = a.w;
  } else {
    return false;
  }
  for (u32 i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  for (u32 i = 0; i < n; ++i) out[i] = v[i];
  return true;
}

inline GVec3<float> Vec3Or(const resLock& cell, const GVec3<float>& def) {
  float v[3];
  return ReadFloats(cell, v, 3) ? GVec3<float>(v[0], v[1], v[2]) : def;
}

// A rotation (x, y, z, w), normalised; one without length is no rotation: identity.
inline TQuat QuatOr(const resLock& cell, const TQuat& def) {
  float v[4];
  if (!ReadFloats(cell, v, 4)) return def;
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  if (!(length > 0.0f) || !std::isfinite(length)) return TQuat(0, 0, 0, 1);
  return TQuat(v[0] / length, v[1] / length, v[2] / length, v[3] / length);
}

// The screen's width over its height at this moment; the fallback while it has no size.
inline float ScreenAspect(float fallback) {
  const int w = qot::GetScreenWidth(), h = qot::GetScreenHeight();
  return w > 0 && h > 0 ? float(w) / float(h) : fallback;
}

// Both present and of the same content: nothing to read again.
inline bool SameContent(const resLock& a, const resLock& b) {
  if (!a.IsValid() || !b.IsValid()) return false;
  qot::MD5 ma, mb;
  if (!res::DigestResLock(a, ma) || !res::DigestResLock(b, mb)) return false;
  qot::THashValue<4> da, db;
  ma.Final(da);
  mb.Final(db);
  return da == db;
}

inline resLock Find(const resLock& dict, const qot::HashStringNS& key) {
  return dict.GetType() == res::TYPE_DICT ? dict.DictFind(key) : resLock();
}

// A dictionary's entries by key, hashed once: a look-up per entry of another list stays linear in
// the two, where the dictionary's own search would make it quadratic.
class TDictIndex {
 public:
  explicit TDictIndex(const resLock& dict) : mDict(dict) {
    for (u32 i = 0; dict.GetType() == res::TYPE_DICT && i < dict.GetSize(); ++i) {
      const resLock key = dict.DictKey(i);
      if (key.GetType() == res::TYPE_ID && !mIndex.Get(key.GetId())) mIndex.Append(key.GetId(), i);
    }
  }
  ~TDictIndex() { mIndex.FreeMem(); }
  TDictIndex(const TDictIndex&) = delete;
  TDictIndex& operator=(const TDictIndex&) = delete;
  resLock Find(const qot::HashStringNS& key) {
    const u32* at = mIndex.Get(key);
    return at ? mDict.DictVal(*at) : resLock();
  }
  bool Has(const qot::HashStringNS& key) { return mIndex.Get(key) != nullptr; }

 private:
  resLock mDict;
  TNamedList<u32> mIndex;
};

// An array of number cells, as the text form writes one.
inline bool AddFloats(res::CEditResRef& dict, const qot::HashStringNS& key, const float* v, u32 n) {
  const auto added = dict.AddPair(key, res::TYPE_ARRAY);
  if (!added.ok) return false;
  res::CEditResRef array = added.value;
  bool ok = true;
  for (u32 i = 0; i < n; ++i) ok = array.Add(v[i]).ok && ok;
  return ok;
}

// A finite number truncated to an unsigned integer (negative: 0); the default otherwise.
inline u32 UIntOr(const resLock& cell, u32 def) {
  float v = 0.0f;
  if (!ReadFloat(cell, v)) return def;
  if (cell.GetType() == res::TYPE_INT || cell.GetType() == res::TYPE_UINT) {
    const s64 i = cell.GetType() == res::TYPE_INT ? s64(cell.AsInt(0)) : s64(u32(cell.AsInt(0)));
    return i < 0 ? 0u : u32(i);
  }
  return v <= 0.0f ? 0u : (v >= 4294967040.0f ? 4294967040u : u32(v));
}

}  // namespace qoz::gfx::desc
