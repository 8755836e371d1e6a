#pragma once
// What the effect visuals (tracers, tails, rays, bone tails, lens flares) share: an own geometry of
// one subset made by a loader, and the locked streams their per-camera quads are written into.
#include <cstring>

#include "gal/CGeometry.h"
#include "gal/CGeometryData.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"

namespace qoz::gfx::visuals {

// Position, colour and one texture coordinate.
constexpr u32 kFormatColoured = 98;
// Position, normal and one texture coordinate.
constexpr u32 kFormatLit = 70;
constexpr u32 kUsageDynamic = 1;
constexpr u32 kStreamIndex = 0, kStreamPosition = 1, kStreamNormal = 2, kStreamColor = 5, kStreamUV = 6;
// Indices are 16 bits and the graphics layer keeps 0xFFFF out of indexed ranges: a subset's vertices
// end at or before this many.
constexpr u64 kMaxVertices = 65534;

// The loader of a coloured dynamic geometry: set up once with one subset.
bool SetUpColouredGeometry(gal::CResource* resource, const dtl::any& argument);

// A geometry named `name` set up by `loader`, loaded at once; empty when it could not be made.
gal::CGeometry::TRef MakeOwnGeometry(const char* name, bool (*loader)(gal::CResource*, const dtl::any&),
                                     const dtl::any& argument);

// The streams of a locked geometry, each with its stride and the elements it really holds.
class TStreams {
 public:
  // Takes the streams of the geometry locked for writing; false when positions or indices are missing.
  bool Open(gal::CGeometry& geometry, u32 subset);
  u32 GetVertexCapacity() const { return mVertexCapacity; }
  u32 GetIndexCapacity() const { return mIndexCapacity; }

  // Vertex i of the subset; writes past the capacity are dropped.
  void Position(u32 i, const GVec3<float>& p) { Put(mPosition, mPositionStride, i, &p.x, 12); }
  void Normal(u32 i, const GVec3<float>& n) { Put(mNormal, mNormalStride, i, &n.x, 12); }
  void Color(u32 i, u32 rgba) { Put(mColor, mColorStride, i, &rgba, 4); }
  void UV(u32 i, float u, float v) {
    const float uv[2] = {u, v};
    Put(mUV, mUVStride, i, uv, 8);
  }
  void Vertex(u32 i, const GVec3<float>& p, u32 rgba, float u, float v) {
    Position(i, p);
    Color(i, rgba);
    UV(i, u, v);
  }
  // Index k of the subset, naming vertex `vertex` of the subset.
  void Index(u32 k, u32 vertex) {
    if (k >= mIndexCapacity) return;
    const u16 value = u16(mBaseVertex + vertex);
    std::memcpy(mIndex + u64(k) * 2, &value, 2);
  }
  // Two triangles (b, b+1, b+2), (b+1, b+3, b+2) at index k.
  void Quad(u32 k, u32 b) {
    const u32 tri[6] = {b, b + 1, b + 2, b + 1, b + 3, b + 2};
    for (u32 j = 0; j < 6; ++j) Index(k + j, tri[j]);
  }

 private:
  void Put(u8* stream, u32 stride, u32 i, const void* value, u32 size) {
    if (stream && i < mVertexCapacity) std::memcpy(stream + u64(i) * stride, value, size);
  }

  u8* mPosition = nullptr;
  u8* mNormal = nullptr;
  u8* mColor = nullptr;
  u8* mUV = nullptr;
  u8* mIndex = nullptr;
  u32 mPositionStride = 0, mNormalStride = 0, mColorStride = 0, mUVStride = 0;
  u32 mBaseVertex = 0;
  u32 mVertexCapacity = 0;
  u32 mIndexCapacity = 0;
};

// White with the given alpha, as the ribbons draw.
inline u32 WhiteWithAlpha(u32 alpha) { return 0x00FFFFFFu | (alpha & 0xFFu) << 24; }

// The camera's position from a view matrix: -R^T t.
inline GVec3<float> CameraPosition(const GMat3x4<float>& view) {
  const GVec3<float> t(view.m[3], view.m[7], view.m[11]);
  const GVec4<float> r0 = view.Row(0), r1 = view.Row(1), r2 = view.Row(2);
  return -(GVec3<float>(r0.x, r0.y, r0.z) * t.x + GVec3<float>(r1.x, r1.y, r1.z) * t.y +
           GVec3<float>(r2.x, r2.y, r2.z) * t.z);
}

inline float LargestHalfExtent(const GVec3<float>& lo, const GVec3<float>& hi) {
  const GVec3<float> h = (hi - lo) * 0.5f;
  return h.x > h.y ? (h.x > h.z ? h.x : h.z) : (h.y > h.z ? h.y : h.z);
}

}  // namespace qoz::gfx::visuals
