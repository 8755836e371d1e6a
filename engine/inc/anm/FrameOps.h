#pragma once
// Frame and table operations: decoded animation values and values of other property tables are
// copied or blended into a destination property table through precomputed index pairs. One set of
// five operations per value type; the property registry keeps them so callers dispatch by type.
//
// Every written destination entry is marked modified, then written in place. Source entries of a
// by-reference type are read through their pointer. A binding whose index lies outside the frame
// or a table is skipped: the binders keep indices inside, this only keeps a stale one harmless.
#include <cmath>
#include <cstring>

#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "anm/ICodec.h"
#include "qot/ptable/ptable.h"

namespace qoz::anm {

struct TBindAnim {
  int source;       // element of the decoded frame, or entry of the source table
  int destination;  // entry of the destination table
};
static_assert(sizeof(TBindAnim) == 8);

struct TBindMixer {
  int source;
  int destination;
  float weight;
};
static_assert(sizeof(TBindMixer) == 12);

// mix(a, b, w): a is the value already there, b the incoming one.
inline float Mix(float a, float b, float w) { return w * b + (1 - w) * a; }

inline GVec3<float> Mix(const GVec3<float>& a, const GVec3<float>& b, float w) {
  return GVec3<float>(Mix(a.x, b.x, w), Mix(a.y, b.y, w), Mix(a.z, b.z, w));
}

// Rounded down and kept within a byte; a weight that is not a number leaves the byte as it was.
inline unsigned char MixByte(unsigned char a, unsigned char b, float w) {
  const float v = std::floor(w * float(b) + (1 - w) * float(a));
  if (v != v) return a;
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<unsigned char>(int(v));
}

inline GVec3<unsigned char> Mix(const GVec3<unsigned char>& a, const GVec3<unsigned char>& b, float w) {
  return GVec3<unsigned char>(MixByte(a.x, b.x, w), MixByte(a.y, b.y, w), MixByte(a.z, b.z, w));
}

// Colours blend channel by channel, alpha included.
inline GColor<float> Mix(const GColor<float>& a, const GColor<float>& b, float w) {
  return GColor<float>(Mix(a.r, b.r, w), Mix(a.g, b.g, w), Mix(a.b, b.b, w), Mix(a.a, b.a, w));
}

inline GMat4x4<float> Mix(const GMat4x4<float>& a, const GMat4x4<float>& b, float w) {
  GMat4x4<float> r;
  for (unsigned i = 0; i < 16; ++i) r.m[i] = (1 - w) * a.m[i] + w * b.m[i];
  return r;
}

// Scaled to unit length; a quaternion without length (or not finite) is no rotation.
inline numeric::TQuaternion<float> NormalizedOrIdentity(const numeric::TQuaternion<float>& q) {
  const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!(len2 > 0) || !std::isfinite(len2)) return numeric::TQuaternion<float>::Identity();
  const float k = 1 / std::sqrt(len2);
  return numeric::TQuaternion<float>(q.x * k, q.y * k, q.z * k, q.w * k);
}

// Normalised linear interpolation; b is flipped into a's hemisphere.
inline numeric::TQuaternion<float> Mix(const numeric::TQuaternion<float>& a, const numeric::TQuaternion<float>& b,
                                       float w) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float s = dot >= 0 ? w : -w;
  const float k = 1 - w;
  return NormalizedOrIdentity(
      numeric::TQuaternion<float>(k * a.x + s * b.x, k * a.y + s * b.y, k * a.z + s * b.z, k * a.w + s * b.w));
}

namespace detail {

template <class T>
inline T Load(const void* p) {
  T v;
  std::memcpy(static_cast<void*>(&v), p, sizeof(T));
  return v;
}

template <class T>
inline void Store(ptable& table, u32 pos, const T& v) {
  ptable::TEntry& e = table.Entries()[pos];
  e.mFlags = ptable::kFlagModified;
  std::memcpy(e.Slot(), static_cast<const void*>(&v), sizeof(T));
}

// The current destination value (in place).
template <class T>
inline T Current(const ptable& table, u32 pos) {
  return Load<T>(table.Entries()[pos].Slot());
}

}  // namespace detail

// Calls fn(source value, destination entry) for every binding inside the frame and the table.
template <class T, class Fn>
inline void EachFrameBinding(ptable& dst, const TArray<const void>& frame, const TArray<const TBindAnim>& binds, Fn fn) {
  const T* values = static_cast<const T*>(frame.mData);
  for (u32 i = 0; i < binds.mCount; ++i) {
    const TBindAnim& b = binds.mData[i];
    if (u32(b.source) >= frame.mCount || u32(b.destination) >= dst.Count()) continue;
    fn(detail::Load<T>(values + b.source), u32(b.destination));
  }
}

// Calls fn(binding, source value, destination entry) for every binding inside both tables.
template <class T, class Bind, class Fn>
inline void EachTableBinding(ptable& dst, const ptable& src, const TArray<const Bind>& binds, Fn fn) {
  for (u32 i = 0; i < binds.mCount; ++i) {
    const Bind& b = binds.mData[i];
    if (u32(b.source) >= src.Count() || u32(b.destination) >= dst.Count()) continue;
    const void* value = src.Read(u32(b.source));
    if (value) fn(b, detail::Load<T>(value), u32(b.destination));
  }
}

template <class T>
void CopyFrame(ptable& dst, const TArray<const void>& frame, const TArray<const TBindAnim>& binds) {
  EachFrameBinding<T>(dst, frame, binds, [&dst](const T& v, u32 d) { detail::Store<T>(dst, d, v); });
}

template <class T>
void CopyBlendFrame(ptable& dst, const TArray<const void>& frame, const TArray<const TBindAnim>& binds, float x) {
  EachFrameBinding<T>(dst, frame, binds,
                      [&dst, x](const T& v, u32 d) { detail::Store<T>(dst, d, Mix(detail::Current<T>(dst, d), v, x)); });
}

template <class T>
void CopyTables(ptable& dst, const ptable& src, const TArray<const TBindAnim>& binds) {
  EachTableBinding<T>(dst, src, binds, [&dst](const TBindAnim&, const T& v, u32 d) { detail::Store<T>(dst, d, v); });
}

// A weight of at least 1 copies the source bit for bit; any other weight, NaN included, blends.
template <class T>
void BlendTables(ptable& dst, const ptable& src, const TArray<const TBindMixer>& mixers) {
  EachTableBinding<T>(dst, src, mixers, [&dst](const TBindMixer& m, const T& v, u32 d) {
    detail::Store<T>(dst, d, m.weight >= 1 ? v : Mix(detail::Current<T>(dst, d), v, m.weight));
  });
}

template <class T>
void BlendTablesWithFade(ptable& dst, const ptable& src, const TArray<const TBindMixer>& mixers, float fade) {
  EachTableBinding<T>(dst, src, mixers, [&dst, fade](const TBindMixer& m, const T& v, u32 d) {
    detail::Store<T>(dst, d, Mix(detail::Current<T>(dst, d), v, fade * m.weight));
  });
}

// The five operations of one value type, as the registry hands them out.
struct TFrameOps {
  void (*copyFrame)(ptable&, const TArray<const void>&, const TArray<const TBindAnim>&);
  void (*copyBlendFrame)(ptable&, const TArray<const void>&, const TArray<const TBindAnim>&, float);
  void (*copyTables)(ptable&, const ptable&, const TArray<const TBindAnim>&);
  void (*blendTables)(ptable&, const ptable&, const TArray<const TBindMixer>&);
  void (*blendTablesWithFade)(ptable&, const ptable&, const TArray<const TBindMixer>&, float);
};

template <class T>
constexpr TFrameOps MakeFrameOps() {
  return TFrameOps{&CopyFrame<T>, &CopyBlendFrame<T>, &CopyTables<T>, &BlendTables<T>, &BlendTablesWithFade<T>};
}

}  // namespace qoz::anm
