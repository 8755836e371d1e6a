#include "gal/ProceduralGeometry.h"

#include <cmath>
#include <cstring>

#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"

namespace qoz::gal::pg {

namespace {

using TVec = GVec3<float>;
using namespace Primitives;

constexpr float kTwoPi = 6.28318530718f;
// Vertices of a list that no index reaches; beyond this a description asks for more memory than any
// mesh of the game needs.
constexpr u64 kMaxListVertices = 1u << 20;
// Vertices one 16-bit index can name.
constexpr u64 kMaxIndexedVertices = 0x10000;

enum EStream : u32 { kIndexStream = 0, kPositionStream = 1, kNormalStream = 2, kTangentStream = 3,
                     kBiTangentStream = 4, kUVStream = 6 };

bool Finite(float v) { return std::isfinite(v); }

TVec Normalised(const TVec& v) {
  const float length = Length(v);
  return length > 0.0f ? v / length : v;
}

// The i-th element of a locked stream; null when the format has no such stream or i lies past the lock.
u8* Element(CGeometryData& data, u32 stream, u32 i, u32 bytes) {
  const CGeometryData::TStream& s = data.GetStream(stream);
  if (!s.mBegin || s.mConst) return nullptr;
  const u64 at = u64(i) * (stream == kIndexStream ? 2u : s.mStride);
  if (at + bytes > u64(s.mEnd - s.mBegin)) return nullptr;
  return s.mBegin + at;
}

void Put(CGeometryData& data, u32 stream, u32 i, const void* value, u32 bytes) {
  if (u8* at = Element(data, stream, i, bytes)) std::memcpy(at, value, bytes);
}
void PutVec3(CGeometryData& data, u32 stream, u32 i, const TVec& v) {
  const float f[3] = {v.x, v.y, v.z};
  Put(data, stream, i, f, 12);
}
void PutVec2(CGeometryData& data, u32 stream, u32 i, float u, float v) {
  const float f[2] = {u, v};
  Put(data, stream, i, f, 8);
}
void PutIndex(CGeometryData& data, u32 i, u32 value) {
  const u16 index = u16(value);
  Put(data, kIndexStream, i, &index, 2);
}

// The vertex the subset's local vertex 0 is in the buffer, which the indices name.
u32 BaseVertex(const CGeometry& g, u32 subset) { return g.GetFirstVertex() + g.GetSubSet(subset).mFirstVertex; }

// Reserves the subset and locks it for writing; false (nothing locked) when either fails.
bool Begin(CGeometry* g, u32 subset, u64 vertices, u64 indices) {
  if (vertices > 0xFFFFFFFFull || indices > 0xFFFFFFFFull) return false;
  if (indices && vertices > kMaxIndexedVertices) return false;
  if (!g->ResizeSubSet(subset, u32(vertices), u32(indices))) return false;
  if (indices && u64(BaseVertex(*g, subset)) + vertices > kMaxIndexedVertices) return false;
  return g->Lock(CGeometryBuffer::kLockWrite, s32(subset)) == 1;
}

// The unlock with the bounds; a failed unlock fails the build.
bool End(CGeometry* g, u32 kind, const TVec& min = TVec(), const TVec& max = TVec(), float radius = 0.0f) {
  return g->Unlock(kind, min.x, min.y, min.z, max.x, max.y, max.z, radius) == 1;
}

template <class T>
const T* Param(const TPrimitiveContext& context) {
  return context.mParameters.get<T>();
}

u32 NewSubSet(CGeometry* g) { return g->AddSubSet(qot::HashStringNS(), nullptr, 0); }

// ---- cube-sphere ----

// One octant: the face z = 1 as a 4 x 4 grid, the face y = 1 without its z = 1 row, the face x = 1
// without both seam rows: 37 points.
constexpr u32 kOctantPoints = 37;
u32 FaceZ(u32 i, u32 r) { return i * 4 + r; }                    // x = i/3, y = r/3
u32 FaceY(u32 i, u32 k) { return k == 0 ? FaceZ(i, 3) : 16 + i * 3 + (k - 1); }  // x = i/3, z = 1 - k/3
u32 FaceX(u32 j, u32 k) {                                          // y = j/3, z = 1 - k/3
  if (k == 0) return FaceZ(3, j);
  if (j == 3) return FaceY(3, k);
  return 28 + j * 3 + (k - 1);
}

void OctantPoints(TVec* out) {
  for (u32 i = 0; i < 4; ++i)
    for (u32 r = 0; r < 4; ++r) out[FaceZ(i, r)] = TVec(float(i) / 3, float(r) / 3, 1);
  for (u32 i = 0; i < 4; ++i)
    for (u32 k = 1; k < 4; ++k) out[FaceY(i, k)] = TVec(float(i) / 3, 1, 1 - float(k) / 3);
  for (u32 j = 0; j < 3; ++j)
    for (u32 k = 1; k < 4; ++k) out[FaceX(j, k)] = TVec(1, float(j) / 3, 1 - float(k) / 3);
}

// The 27 quads, each (q0, q1, q2, q3) with q0 -> q3 and q0 -> q1 turning towards the outside, so the
// triangles (q0, q3, q2) and (q0, q2, q1) wind counter-clockwise seen from outside.
u32 OctantQuads(u32 (*out)[4]) {
  u32 n = 0;
  for (u32 i = 0; i < 3; ++i)
    for (u32 r = 0; r < 3; ++r) {
      const u32 q[4] = {FaceZ(i, r), FaceZ(i, r + 1), FaceZ(i + 1, r + 1), FaceZ(i + 1, r)};
      std::memcpy(out[n++], q, sizeof q);
    }
  for (u32 i = 0; i < 3; ++i)
    for (u32 k = 0; k < 3; ++k) {
      const u32 q[4] = {FaceY(i, k), FaceY(i, k + 1), FaceY(i + 1, k + 1), FaceY(i + 1, k)};
      std::memcpy(out[n++], q, sizeof q);
    }
  for (u32 j = 0; j < 3; ++j)
    for (u32 k = 0; k < 3; ++k) {
      const u32 q[4] = {FaceX(j, k), FaceX(j + 1, k), FaceX(j + 1, k + 1), FaceX(j, k + 1)};
      std::memcpy(out[n++], q, sizeof q);
    }
  return n;
}

// ---- geodesic sphere ----

constexpr float kIcoX = 0.525731f;
constexpr float kIcoZ = 0.850651f;
const TVec kIcoVertices[12] = {{-kIcoX, 0, kIcoZ}, {kIcoX, 0, kIcoZ},   {-kIcoX, 0, -kIcoZ}, {kIcoX, 0, -kIcoZ},
                               {0, kIcoZ, kIcoX},   {0, kIcoZ, -kIcoX},  {0, -kIcoZ, kIcoX},  {0, -kIcoZ, -kIcoX},
                               {kIcoZ, kIcoX, 0},   {-kIcoZ, kIcoX, 0},  {kIcoZ, -kIcoX, 0},  {-kIcoZ, -kIcoX, 0}};
const u8 kIcoFaces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
                             {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
                             {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

// ---- box ----

const TVec kBoxCorners[8] = {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f},
                             {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}};
const u8 kBoxLines[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 7, 7, 3, 7, 6, 6, 5, 5, 4, 6, 2, 5, 1};
// Each face: its normal and two in-plane axes u, v with u x v = normal.
const TVec kBoxFaces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                              {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                              {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};

// ---- cylinder and capsule ----

struct TTube {
  float r0, r1, h;
  u32 stacks, slices;
  bool bottomCap, topCap;
};

TVec RingPoint(float height, float radius, float angle) {
  return TVec(radius * float(std::cos(double(angle))), height, radius * float(std::sin(double(angle))));
}

bool BuildTube(CGeometry* g, const TTube& t, u32 primitiveType) {
  // The steps divide by m - 1 and the rings by n.
  if (t.slices < 2 || t.stacks == 0) return false;
  if (!Finite(t.r0) || !Finite(t.r1) || !Finite(t.h)) return false;
  const u32 subset = NewSubSet(g);
  const u32 n = t.stacks, steps = t.slices - 1;
  TPositions positions, normals;
  TLineIndices lines;
  const u64 roomVertices = u64(18 * n + 6) * steps, roomLines = u64(24 * n + 8) * steps;
  if (roomVertices > kMaxIndexedVertices) return false;
  if (!positions.reserve(u32(roomVertices)) || !normals.reserve(u32(roomVertices)) || !lines.reserve(u32(roomLines)))
    return false;
  const float step = kTwoPi / float(steps);
  const float nf = float(n);
  // The smooth normals of the three parts: the caps' from their half spheres' centres, the side's
  // across its slope (radial where the side has no height and no slope).
  const TVec bottom(0, -t.h / 2, 0), top(0, t.h / 2, 0);
  enum EPart { kBottomCap, kSide, kTopCap };
  auto normalAt = [&](EPart part, const TVec& p, float angle) {
    if (part == kBottomCap) return Normalised(p - bottom);
    if (part == kTopCap) return Normalised(p - top);
    const TVec radial = RingPoint(0, 1, angle);
    const TVec n(radial.x * t.h, t.r0 - t.r1, radial.z * t.h);
    return Length(n) > 0.0f ? Normalised(n) : radial;
  };
  u32 counter = 0;
  for (u32 i = 0; i < steps; ++i) {
    const float a0 = step * float(i), a1 = step * float(i + 1);
    EPart part = kBottomCap;
    auto quad = [&](float y0, float rho0, float y1, float rho1) {
      const TVec a = RingPoint(y0, rho0, a0), b = RingPoint(y1, rho1, a0), c = RingPoint(y1, rho1, a1),
                 d = RingPoint(y0, rho0, a1);
      if (!AddQuad(counter, positions, lines, a, b, c, d)) return false;
      const TVec na = normalAt(part, a, a0), nb = normalAt(part, b, a0), nc = normalAt(part, c, a1),
                 nd = normalAt(part, d, a1);
      for (const TVec& v : {na, nb, nc, nc, nd, na})
        if (!normals.push_back(v)) return false;
      return true;
    };
    if (t.r0 != 0.0f && t.bottomCap) {
      auto ring = [&](u32 k, float& y, float& rho) {
        const float s = 1.0f - float(k) / nf;
        y = -t.h / 2 - t.r0 + float(k) * t.r0 / nf;
        rho = s * s < 1.0f ? t.r0 * std::sqrt(1.0f - s * s) : 0.0f;
      };
      for (u32 k = 0; k < n; ++k) {
        float y0, rho0, y1, rho1;
        ring(k, y0, rho0);
        ring(k + 1, y1, rho1);
        if (!quad(y0, rho0, y1, rho1)) return false;
      }
    }
    part = kSide;
    if (t.r0 != 0.0f || t.r1 != 0.0f) {
      for (u32 k = 0; k < n; ++k) {
        const float f0 = float(k) / nf, f1 = float(k + 1) / nf;
        if (!quad(-t.h / 2 + f0 * t.h, t.r0 + (t.r1 - t.r0) * f0, -t.h / 2 + f1 * t.h, t.r0 + (t.r1 - t.r0) * f1))
          return false;
      }
    }
    part = kTopCap;
    if (t.r1 != 0.0f && t.topCap) {
      auto ring = [&](u32 k, float& y, float& rho) {
        const float s = float(k) / nf;
        y = t.h / 2 + float(k) * t.r1 / nf;
        rho = s * s < 1.0f ? t.r1 * std::sqrt(1.0f - s * s) : 0.0f;
      };
      for (u32 k = 0; k <= n; ++k) {
        float y0, rho0, y1, rho1;
        ring(k, y0, rho0);
        ring(k + 1, y1, rho1);
        if (!quad(y0, rho0, y1, rho1)) return false;
      }
    }
  }
  return WriteSubSet(primitiveType, g, positions, lines, subset, &normals);
}

bool BuildConeShape(CGeometry* g, float radius, float height, u32 segments) {
  if (segments == 0 || !Finite(radius) || !Finite(height)) return false;
  const u32 subset = NewSubSet(g);
  const u64 vertices = u64(segments) + 3;
  if (!Begin(g, subset, vertices, 6ull * segments)) return false;
  CGeometryData& data = *g->GetVertexFormat();
  const u32 base = BaseVertex(*g, subset);
  PutVec3(data, kPositionStream, 0, TVec(0, 0, 0));
  PutVec3(data, kPositionStream, 1, TVec(0, height, 0));
  const float step = kTwoPi / float(segments);
  PutVec3(data, kPositionStream, 2, TVec(radius, 0, 0));
  for (u32 i = 1; i <= segments; ++i) PutVec3(data, kPositionStream, 2 + i, RingPoint(0, radius, step * float(i)));
  u32 at = 0;
  for (u32 i = 1; i <= segments; ++i) {
    const u32 prev = 2 + i - 1, cur = 2 + i;
    const u32 tri[6] = {prev, cur, 1, cur, prev, 0};
    for (u32 v : tri) PutIndex(data, at++, base + v);
  }
  // The cone stands on y = 0 and points up +Y: bounds from its vertices contain it.
  return End(g, CGeometry::kBVCompute);
}

// Moves the vertices of a subset up by dy; the lock of the whole geometry is the caller's.
void Lift(CGeometry* g, u32 subset, float dy) {
  CGeometryData& data = *g->GetVertexFormat();
  const CSubSet& s = g->GetSubSet(subset);
  for (u32 v = s.mFirstVertex; v < s.mEndVertex; ++v) {
    if (u8* at = Element(data, kPositionStream, v, 12)) {
      float p[3];
      std::memcpy(p, at, 12);
      p[1] += dy;
      std::memcpy(at, p, 12);
    }
  }
}

// The geometry, emptied into a new buffer for the context; false for a missing context or geometry.
CGeometry* Prepare(CResource* resource, const TPrimitiveContext* context) {
  if (!resource || resource->GetKind() != Resource::kGeometry || !context) return nullptr;
  CGeometry* g = static_cast<CGeometry*>(resource);
  if (g->Setup(context->mPrimitiveType, context->mVertexFormat, context->mBufferOption) != 1) return nullptr;
  return g;
}

// A build that stopped halfway leaves nothing behind: the geometry stays unloaded.
bool Finish(CGeometry* g, bool built) {
  if (!built) g->Unload();
  return built;
}

bool GenerateList(CResource* resource, const dtl::any& value, u32 perItem) {
  const TPrimitiveContext* context = value.get<TPrimitiveContext>();
  const u32* n = context ? Param<u32>(*context) : nullptr;
  if (!n) return false;
  const u64 vertices = u64(*n) * perItem;
  if (vertices > kMaxListVertices) return false;
  CGeometry* g = Prepare(resource, context);
  if (!g) return false;
  return Finish(g, g->ResizeSubSet(NewSubSet(g), u32(vertices), 0) == 1);
}

}  // namespace

bool AddQuad(u32& counter, TPositions& positions, TLineIndices& lines, const TVec& a, const TVec& b, const TVec& c,
             const TVec& d) {
  if (u64(counter) + 6 > kMaxIndexedVertices) return false;
  const u32 vertices = positions.size(), indices = lines.size();
  const TVec corners[6] = {a, b, c, c, d, a};
  const u32 edges[8] = {0, 1, 1, 2, 3, 4, 4, 5};
  bool ok = true;
  for (const TVec& p : corners) ok = ok && positions.push_back(p);
  for (u32 e : edges) ok = ok && lines.push_back(u16(counter + e));
  if (!ok) {
    positions.resize(vertices);
    lines.resize(indices);
    return false;
  }
  counter += 6;
  return true;
}

bool WriteSubSet(u32 primitiveType, CGeometry* geometry, const TPositions& positions, const TLineIndices& lines,
                 u32 subset, const TPositions* normals) {
  if (!geometry || subset >= geometry->GetSubSetCount()) return false;
  const u32 vertices = positions.size();
  const bool lineList = primitiveType == kLines;
  const u32 indices = lineList ? lines.size() : vertices;
  if (vertices == 0) return false;
  if (lineList)
    for (u16 index : lines)
      if (index >= vertices) return false;
  if (!Begin(geometry, subset, vertices, indices)) return false;
  CGeometryData& data = *geometry->GetVertexFormat();
  const u32 base = BaseVertex(*geometry, subset);
  for (u32 v = 0; v < vertices; ++v) PutVec3(data, kPositionStream, v, positions[v]);
  if (normals && normals->size() == vertices) {
    for (u32 v = 0; v < vertices; ++v) PutVec3(data, kNormalStream, v, (*normals)[v]);
  } else if (primitiveType == kTriangles) {
    for (u32 v = 0; v + 2 < vertices; v += 3) {
      const TVec n = Normalised(Cross(positions[v + 1] - positions[v], positions[v + 2] - positions[v]));
      for (u32 k = 0; k < 3; ++k) PutVec3(data, kNormalStream, v + k, n);
    }
  }
  for (u32 i = 0; i < indices; ++i) PutIndex(data, i, base + (lineList ? lines[i] : i));
  return End(geometry, CGeometry::kBVCompute);
}

bool BuildCubeSphere(CGeometry* g, u32, const TPrimitiveContext& context) {
  if (!g || context.mPrimitiveType > kPoints) return false;
  const u32 subset = NewSubSet(g);
  if (!Begin(g, subset, 8 * kOctantPoints, 8 * 27 * 6)) return false;
  CGeometryData& data = *g->GetVertexFormat();
  const u32 base = BaseVertex(*g, subset);
  TVec octant[kOctantPoints];
  OctantPoints(octant);
  u32 quads[27][4];
  OctantQuads(quads);
  u32 at = 0;
  for (u32 o = 0; o < 8; ++o) {
    const TVec sign(o & 1 ? -1.0f : 1.0f, o & 2 ? -1.0f : 1.0f, o & 4 ? -1.0f : 1.0f);
    const u32 offset = o * kOctantPoints;
    // On the unit sphere a point is its own normal.
    for (u32 p = 0; p < kOctantPoints; ++p) {
      const TVec point = Normalised(MulComponents(octant[p], sign));
      PutVec3(data, kPositionStream, offset + p, point);
      PutVec3(data, kNormalStream, offset + p, point);
    }
    // An odd number of mirrored axes turns the winding over: the corners go the other way round.
    const bool mirrored = ((o & 1) + ((o >> 1) & 1) + ((o >> 2) & 1)) & 1;
    for (const u32* q : quads) {
      const u32 q0 = q[0], q1 = mirrored ? q[3] : q[1], q2 = q[2], q3 = mirrored ? q[1] : q[3];
      const u32 six[6] = {q0, q3, q2, q0, q2, q1};
      for (u32 v : six) PutIndex(data, at++, base + offset + v);
    }
  }
  return End(g, CGeometry::kBVGiven, TVec(-1, -1, -1), TVec(1, 1, 1), 1.0f);
}

bool BuildGeoSphere(CGeometry* g, u32, const TPrimitiveContext& context) {
  if (!g) return false;
  const bool lineList = context.mPrimitiveType == kLines;
  const u32 subset = NewSubSet(g);
  if (!g->ResizeSubSet(subset, 240, lineList ? 480 : 240)) return false;
  if (u64(BaseVertex(*g, subset)) + 240 > kMaxIndexedVertices) return false;
  if (g->Lock(CGeometryBuffer::kLockWrite, -1) != 1) return false;
  CGeometryData& data = *g->GetVertexFormat();
  const u32 base = BaseVertex(*g, subset);
  u32 vertex = 0, at = 0;
  auto triangle = [&](const TVec& a, const TVec& b, const TVec& c) {
    const u32 v = vertex;
    PutVec3(data, kPositionStream, v, a);
    PutVec3(data, kPositionStream, v + 1, b);
    PutVec3(data, kPositionStream, v + 2, c);
    PutVec3(data, kNormalStream, v, a);
    PutVec3(data, kNormalStream, v + 1, b);
    PutVec3(data, kNormalStream, v + 2, c);
    vertex += 3;
    if (lineList) {
      const u32 segments[6] = {v, v + 2, v + 2, v + 1, v + 1, v};
      for (u32 i : segments) PutIndex(data, at++, base + i);
    } else {
      const u32 tri[3] = {v, v + 2, v + 1};
      for (u32 i : tri) PutIndex(data, at++, base + i);
    }
  };
  for (const u8* f : kIcoFaces) {
    const TVec& A = kIcoVertices[f[0]];
    const TVec& B = kIcoVertices[f[1]];
    const TVec& C = kIcoVertices[f[2]];
    const TVec ab = Normalised((A + B) * 0.5f), bc = Normalised((B + C) * 0.5f), ac = Normalised((A + C) * 0.5f);
    triangle(A, ab, ac);
    triangle(B, bc, ab);
    triangle(C, ac, bc);
    triangle(ab, bc, ac);
  }
  return End(g, CGeometry::kBVGiven, TVec(-1, -1, -1), TVec(1, 1, 1), 1.0f);
}

bool BuildBox(CGeometry* g, u32, const TPrimitiveContext& context) {
  if (!g || context.mPrimitiveType > kPoints) return false;
  const u32 subset = NewSubSet(g);
  const TVec min(-0.5f, -0.5f, -0.5f), max(0.5f, 0.5f, 0.5f);
  const float radius = 0.866025f;
  if (context.mPrimitiveType != kTriangles) {
    const bool lineList = context.mPrimitiveType == kLines;
    if (!Begin(g, subset, 8, lineList ? 24 : 0)) return false;
    CGeometryData& data = *g->GetVertexFormat();
    const u32 base = BaseVertex(*g, subset);
    for (u32 v = 0; v < 8; ++v) PutVec3(data, kPositionStream, v, kBoxCorners[v]);
    if (lineList)
      for (u32 i = 0; i < 24; ++i) PutIndex(data, i, base + kBoxLines[i]);
    return End(g, CGeometry::kBVGiven, min, max, radius);
  }
  if (!Begin(g, subset, 36, 0)) return false;
  CGeometryData& data = *g->GetVertexFormat();
  const float cornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const u32 order[6] = {0, 1, 2, 0, 2, 3};  // two triangles, counter-clockwise seen from outside
  u32 v = 0;
  for (const TVec* face : kBoxFaces) {
    const TVec& n = face[0];
    TVec corners[4];
    for (u32 c = 0; c < 4; ++c)
      corners[c] = n * 0.5f + face[1] * (cornerUV[c][0] - 0.5f) + face[2] * (cornerUV[c][1] - 0.5f);
    for (u32 t = 0; t < 2; ++t) {
      const u32* tri = order + 3 * t;
      const TVec &p0 = corners[tri[0]], &p1 = corners[tri[1]], &p2 = corners[tri[2]];
      const float* uv0 = cornerUV[tri[0]];
      const float* uv1 = cornerUV[tri[1]];
      const float* uv2 = cornerUV[tri[2]];
      const TVec e1 = p1 - p0, e2 = p2 - p0;
      const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1], du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
      const float det = du1 * dv2 - du2 * dv1;
      const float r = det != 0.0f ? 1.0f / det : 0.0f;
      const TVec tangent = (e1 * dv2 - e2 * dv1) * r;
      const TVec bitangent = (e2 * du1 - e1 * du2) * r;
      for (u32 k = 0; k < 3; ++k, ++v) {
        const float* uv = cornerUV[tri[k]];
        const TVec t1 = Normalised(tangent - n * Dot(n, tangent));
        const float handedness = Dot(Cross(n, tangent), bitangent) < 0.0f ? -1.0f : 1.0f;
        PutVec3(data, kPositionStream, v, corners[tri[k]]);
        PutVec3(data, kNormalStream, v, n);
        PutVec2(data, kUVStream, v, uv[0], uv[1]);
        PutVec3(data, kTangentStream, v, t1);
        PutVec3(data, kBiTangentStream, v, Cross(n, t1) * handedness);
      }
    }
  }
  return End(g, CGeometry::kBVGiven, min, max, radius);
}

bool BuildCapsule(CGeometry* g, u32, const TPrimitiveContext& context) {
  const TCapsule* p = Param<TCapsule>(context);
  if (!g || !p) return false;
  return BuildTube(g, {p->mRadius, p->mRadius, p->mHeight, p->mRings, p->mSlices, true, true},
                   context.mPrimitiveType);
}

bool BuildCylinder(CGeometry* g, u32, const TPrimitiveContext& context) {
  const TCylinder* p = Param<TCylinder>(context);
  if (!g || !p) return false;
  return BuildTube(g,
                   {p->mBottomRadius, p->mTopRadius, p->mHeight, p->mStacks, p->mSlices, p->mBottomCap != 0,
                    p->mTopCap != 0},
                   context.mPrimitiveType);
}

bool BuildDisk(CGeometry* g, u32, const TPrimitiveContext& context) {
  const TDisk* p = Param<TDisk>(context);
  if (!g || !p || p->mSegments == 0 || !Finite(p->mRadius)) return false;
  // Six vertices a sector, all named by 16-bit indices.
  if (u64(p->mSegments) * 6 > kMaxIndexedVertices) return false;
  const u32 subset = NewSubSet(g);
  const u32 s = p->mSegments;
  TPositions positions;
  TLineIndices lines;
  if (!positions.reserve(6 * s) || !lines.reserve(8 * s)) return false;
  const float step = kTwoPi / float(s);
  u32 counter = 0;
  TVec previous(p->mRadius, 0, 0);
  for (u32 i = 1; i <= s; ++i) {
    const TVec current = RingPoint(0, p->mRadius, step * float(i));
    // Both faces of the sector: (centre, p(i-1), p(i)) and (p(i), p(i-1), centre).
    if (!AddQuad(counter, positions, lines, TVec(0, 0, 0), previous, current, previous)) return false;
    previous = current;
  }
  return WriteSubSet(context.mPrimitiveType, g, positions, lines, subset);
}

bool BuildCone(CGeometry* g, u32, const TPrimitiveContext& context) {
  if (!g) return false;
  const TCone* p = Param<TCone>(context);
  const TCone cone = p ? *p : TCone();
  return BuildConeShape(g, cone.mRadius, cone.mHeight, cone.mSegments);
}

namespace {
const TBuilder kBuilders[7] = {&BuildCubeSphere, &BuildGeoSphere, &BuildBox, &BuildCapsule,
                               &BuildCylinder,   &BuildDisk,      &BuildCone};
const TResourceLoader::function_type kLoaders[6] = {&GenerateArrow,     &GenerateAxis,     &GenerateGrid,
                                                    &GeneratePointList, &GenerateLineList, &GenerateTriangleList};

TPrimitiveContext MakeContext(u32 vertexFormat, u32 bufferOption, u32 primitiveType, const dtl::any& parameters) {
  TPrimitiveContext context;
  context.mVertexFormat = vertexFormat;
  context.mBufferOption = bufferOption;
  context.mPrimitiveType = primitiveType;
  context.mParameters = parameters;
  return context;
}
}  // namespace

bool SetupGeometry(CGeometry* geometry, u32 generator, u32 vertexFormat, u32 bufferOption, u32 primitiveType,
                   const dtl::any& parameters) {
  if (!geometry || generator >= kGeneratorCount) return false;
  const TPrimitiveContext context = MakeContext(vertexFormat, bufferOption, primitiveType, parameters);
  if (generator <= kCone)
    geometry->SetLoader(TResourceLoader(&GeneratePrimitive), dtl::any(TGenerator(kBuilders[generator], context)));
  else
    geometry->SetLoader(TResourceLoader(kLoaders[generator - kArrow]), dtl::any(context));
  return geometry->Load();
}

bool Generate(CGeometry* geometry, u32 generator, u32 vertexFormat, u32 bufferOption, u32 primitiveType,
              const dtl::any& parameters) {
  if (!geometry || generator >= kGeneratorCount) return false;
  const TPrimitiveContext context = MakeContext(vertexFormat, bufferOption, primitiveType, parameters);
  if (generator <= kCone) return GeneratePrimitive(geometry, dtl::any(TGenerator(kBuilders[generator], context)));
  return kLoaders[generator - kArrow](geometry, dtl::any(context));
}

bool GeneratePrimitive(CResource* resource, const dtl::any& value) {
  const TGenerator* generator = value.get<TGenerator>();
  if (!generator || !generator->first) return false;
  CGeometry* g = Prepare(resource, &generator->second);
  return g && Finish(g, generator->first(g, 0, generator->second));
}

namespace {
bool BuildArrow(CGeometry* g, const TArrow* p, u32 primitiveType) {
  const float L = p->mLength;
  if (primitiveType != kTriangles) {
    TPositions positions;
    TLineIndices lines;
    const TVec points[4] = {{0, 0, 0}, {0, L, 0}, {0.05f * L, 0.9f * L, 0}, {-0.05f * L, 0.9f * L, 0}};
    const u16 segments[6] = {0, 1, 1, 2, 1, 3};
    for (const TVec& v : points)
      if (!positions.push_back(v)) return false;
    for (u16 i : segments)
      if (!lines.push_back(i)) return false;
    return WriteSubSet(primitiveType, g, positions, lines, NewSubSet(g));
  }
  // The shaft (without caps: the head closes it) on y = 0, the head on the shaft.
  if (!BuildTube(g, {p->mShaftRadius, p->mShaftRadius, 0.8f * L, p->mStacks, p->mSlices, false, false}, kTriangles))
    return false;
  if (!BuildConeShape(g, p->mHeadRadius, 0.2f * L, p->mSlices)) return false;
  if (g->Lock(CGeometryBuffer::kLockWrite, -1) != 1) return false;
  Lift(g, 0, 0.4f * L);
  Lift(g, 1, 0.8f * L);
  return End(g, CGeometry::kBVCompute);
}
}  // namespace

bool GenerateArrow(CResource* resource, const dtl::any& value) {
  const TPrimitiveContext* context = value.get<TPrimitiveContext>();
  const TArrow* p = context ? Param<TArrow>(*context) : nullptr;
  if (!p || !Finite(p->mLength)) return false;
  CGeometry* g = Prepare(resource, context);
  return g && Finish(g, BuildArrow(g, p, context->mPrimitiveType));
}

bool GenerateAxis(CResource* resource, const dtl::any& value) {
  const TPrimitiveContext* context = value.get<TPrimitiveContext>();
  const TAxis* p = context ? Param<TAxis>(*context) : nullptr;
  if (!p || !Finite(p->mLength) || !Finite(p->mYFactor) || !Finite(p->mZFactor)) return false;
  CGeometry* g = Prepare(resource, context);
  if (!g) return false;
  const u32 subset = NewSubSet(g);
  if (!Begin(g, subset, 6, 0)) return Finish(g, false);
  CGeometryData& data = *g->GetVertexFormat();
  const TVec ends[3] = {{p->mLength, 0, 0}, {0, p->mLength * p->mYFactor, 0}, {0, 0, p->mLength * p->mZFactor}};
  for (u32 a = 0; a < 3; ++a) {
    PutVec3(data, kPositionStream, 2 * a, TVec(0, 0, 0));
    PutVec3(data, kPositionStream, 2 * a + 1, ends[a]);
  }
  // Bounds from the six points contain the three segments.
  return Finish(g, End(g, CGeometry::kBVCompute));
}

bool GenerateGrid(CResource* resource, const dtl::any& value) {
  const TPrimitiveContext* context = value.get<TPrimitiveContext>();
  if (!context) return false;
  const TGrid* given = Param<TGrid>(*context);
  const TGrid grid = given ? *given : TGrid();
  const float w = grid.mCellWidth, gh = grid.mCellHeight;
  const u64 c = grid.mColumns, n = grid.mRows;
  if (!Finite(w) || !Finite(gh) || c == 0 || n == 0) return false;
  const bool lineList = context->mPrimitiveType == kLines;
  // Counts in 64 bits: (c + 1)(n + 1) and 6 c n overflow 32 bits long before a grid is refused.
  const u64 vertices = lineList ? 2 * (c / 2 + 1) + 2 * (n / 2 + 1) : (c + 1) * (n + 1);
  const u64 indices = lineList ? 0 : 6 * c * n;
  if (vertices > (lineList ? kMaxListVertices : kMaxIndexedVertices)) return false;
  CGeometry* g = Prepare(resource, context);
  if (!g) return false;
  const u32 subset = NewSubSet(g);
  if (!Begin(g, subset, vertices, indices)) return Finish(g, false);
  CGeometryData& data = *g->GetVertexFormat();
  const float width = w * float(c), height = gh * float(n);
  u32 v = 0;
  if (lineList) {
    for (u64 i = 0; i <= c; i += 2) {
      PutVec3(data, kPositionStream, v++, TVec(w * float(i), 0, 0));
      PutVec3(data, kPositionStream, v++, TVec(w * float(i), height, 0));
    }
    for (u64 j = 0; j <= n; j += 2) {
      PutVec3(data, kPositionStream, v++, TVec(0, gh * float(j), 0));
      PutVec3(data, kPositionStream, v++, TVec(width, gh * float(j), 0));
    }
    for (u32 k = 0; k < v; ++k) PutVec3(data, kNormalStream, k, TVec(0, 0, 1));
  } else {
    const u32 base = BaseVertex(*g, subset);
    for (u64 i = 0; i <= c; ++i)
      for (u64 j = 0; j <= n; ++j, ++v) {
        PutVec3(data, kPositionStream, v, TVec(w * float(i), gh * float(j), 0));
        PutVec3(data, kNormalStream, v, TVec(0, 0, 1));
        PutVec2(data, kUVStream, v, float(i) / float(c), float(j) / float(n));
      }
    u32 at = 0;
    for (u64 i = 0; i < c; ++i)
      for (u64 j = 0; j < n; ++j) {
        const u32 A = u32(i * (n + 1) + j), B = u32((i + 1) * (n + 1) + j);
        const u32 six[6] = {A, B, A + 1, B, B + 1, A + 1};
        for (u32 k : six) PutIndex(data, at++, base + k);
      }
  }
  const TVec corner(width, height, 0);
  return Finish(g, End(g, CGeometry::kBVGiven, Min(TVec(), corner), Max(TVec(), corner), Length(corner)));
}

bool GeneratePointList(CResource* resource, const dtl::any& value) { return GenerateList(resource, value, 1); }
bool GenerateLineList(CResource* resource, const dtl::any& value) { return GenerateList(resource, value, 2); }
bool GenerateTriangleList(CResource* resource, const dtl::any& value) { return GenerateList(resource, value, 3); }

}  // namespace qoz::gal::pg
