#include "gfx/api/DebugDrawer.h"

#include <cmath>
#include <cstring>

#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"
#include "gal/ProceduralGeometry.h"
#include "qot/tick/Screen.h"

namespace qoz {

namespace {

namespace P = gal::Primitives;
using TColor = GColor<float>;
using gfx::CGuiDebugObj;

s32 WorldLayer(const TColor& colour, int overlay) {
  if (overlay == 1) return CGuiDebugObj::kWorldOverlay;
  return colour.a == 1.0f ? CGuiDebugObj::kWorldOpaque : CGuiDebugObj::kWorldSemitransparent;
}

bool Differs(const TColor& a, const TColor& b) { return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a; }

GVec3<float> V3(const GVec2<float>& p) { return GVec3<float>(p.x, p.y, 0.0f); }

GMat3x4<float> Scale(const GVec3<float>& s) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m.m[0] = s.x;
  m.m[5] = s.y;
  m.m[10] = s.z;
  return m;
}

// The rotation turning the unit vector `from` onto the unit vector `to`.
GMat3x3<float> Turning(const GVec3<float>& from, const GVec3<float>& to) {
  const float d = Dot(from, to);
  GVec3<float> axis = Cross(from, to);
  if (Length(axis) < 1e-6f) {
    if (d > 0.0f) return GMat3x3<float>::Identity();
    // Opposite: half a turn about any axis across `from`.
    axis = std::fabs(from.x) < 0.9f ? Cross(from, GVec3<float>(1, 0, 0)) : Cross(from, GVec3<float>(0, 1, 0));
  }
  Normalize(axis);
  const float angle = std::acos(d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d);
  return numeric::ToMat3x3(numeric::FromAxisAngle(axis, angle));
}

}  // namespace

void gfxDebugDrawer::Simple(s32 kind, s32 layer, const GVec3<float>* points, u32 count, u32 colour) const {
  CGuiDebugObj::TStreamWriter positions, colours;
  const u32 per = 3 - u32(kind);
  if (!Self()->LockSimplePrimitives(count / per, kind, layer, positions, colours)) return;
  for (u32 i = 0; i < count; ++i) {
    std::memcpy(positions.mFirst + size_t(i) * positions.mStride, &points[i], 12);
    std::memcpy(colours.mFirst + size_t(i) * colours.mStride, &colour, 4);
  }
}

void gfxDebugDrawer::FillAndOutline(const GVec3<float>* fill, u32 fillCount, const GVec3<float>* edges, u32 edgeCount,
                                    const TColor& outline, const TColor& fillColour, int overlay, bool screen) const {
  if (!Self()) return;
  bool written = false;
  if (fillColour.a > 0.0f) {
    Simple(CGuiDebugObj::kTriangles, screen ? s32(CGuiDebugObj::kScreen) : WorldLayer(fillColour, overlay), fill,
           fillCount, CGuiDebugObj::PackColour(fillColour));
    written = true;
  }
  if (outline.a > 0.0f && Differs(outline, fillColour)) {
    Simple(CGuiDebugObj::kLines, screen ? s32(CGuiDebugObj::kScreen) : WorldLayer(outline, overlay), edges, edgeCount,
           CGuiDebugObj::PackColour(outline));
    written = true;
  }
  if (written) Self()->UnlockSimplePrimitives();
}

template <class TDesc>
void gfxDebugDrawer::Shape(s32 kind, const TDesc& desc, const GMat3x4<float>& transform, const TColor& outline,
                           const TColor& fill, int overlay, bool outlineFromFill) const {
  CGuiDebugObj* s = Self();
  if (!s) return;
  if (fill.a > 0.0f) {
    if (CGuiDebugObj::TPrimitive* p = s->AcquirePrimitive(kind, 0, WorldLayer(fill, overlay), fill, desc)) {
      p->mTransform = transform;
      s->AddPrimitive(p);
    }
  }
  if (outline.a > 0.0f && Differs(outline, fill)) {
    const s32 layer = WorldLayer(outlineFromFill ? fill : outline, overlay);
    if (CGuiDebugObj::TPrimitive* p = s->AcquirePrimitive(kind, 1, layer, outline, desc)) {
      p->mTransform = transform;
      s->AddPrimitive(p);
    }
  }
}

void gfxDebugDrawer::DrawPoint2D(const GVec2<float>& p, const TColor& colour) const {
  if (!Self() || !(colour.a > 0.0f)) return;
  const GVec3<float> v = V3(p);
  Simple(CGuiDebugObj::kPoints, CGuiDebugObj::kScreen, &v, 1, CGuiDebugObj::PackColour(colour));
  Self()->UnlockSimplePrimitives();
}

void gfxDebugDrawer::DrawLine2D(const GVec2<float>& from, const GVec2<float>& to, const TColor& colour) const {
  if (!Self() || !(colour.a > 0.0f)) return;
  const GVec3<float> v[2] = {V3(from), V3(to)};
  Simple(CGuiDebugObj::kLines, CGuiDebugObj::kScreen, v, 2, CGuiDebugObj::PackColour(colour));
  Self()->UnlockSimplePrimitives();
}

void gfxDebugDrawer::DrawTriangle2D(const GVec2<float>& p0, const GVec2<float>& p1, const GVec2<float>& p2,
                                    const TColor& outline, const TColor& fill) const {
  const GVec3<float> a = V3(p0), b = V3(p1), c = V3(p2);
  const GVec3<float> tri[3] = {a, b, c}, edges[6] = {a, b, b, c, c, a};
  FillAndOutline(tri, 3, edges, 6, outline, fill, 0, true);
}

void gfxDebugDrawer::DrawRect2D(const GVec2<float>& min, const GVec2<float>& max, const TColor& outline,
                                const TColor& fill) const {
  const GVec3<float> a(min.x, min.y, 0), b(min.x, max.y, 0), c(max.x, max.y, 0), d(max.x, min.y, 0);
  const GVec3<float> tris[6] = {a, b, c, c, d, a}, edges[8] = {a, b, b, c, c, d, d, a};
  FillAndOutline(tris, 6, edges, 8, outline, fill, 0, true);
}

void gfxDebugDrawer::DrawPoint(const GVec3<float>& p, const TColor& colour, int overlay) const {
  if (!Self() || !(colour.a > 0.0f)) return;
  Simple(CGuiDebugObj::kPoints, WorldLayer(colour, overlay), &p, 1, CGuiDebugObj::PackColour(colour));
  Self()->UnlockSimplePrimitives();
}

void gfxDebugDrawer::DrawLine(const GVec3<float>& from, const GVec3<float>& to, const TColor& colour,
                              int overlay) const {
  if (!Self() || !(colour.a > 0.0f)) return;
  const GVec3<float> v[2] = {from, to};
  Simple(CGuiDebugObj::kLines, WorldLayer(colour, overlay), v, 2, CGuiDebugObj::PackColour(colour));
  Self()->UnlockSimplePrimitives();
}

void gfxDebugDrawer::DrawTriangle(const GVec3<float>& p0, const GVec3<float>& p1, const GVec3<float>& p2,
                                  const TColor& outline, const TColor& fill, int overlay) const {
  const GVec3<float> tri[3] = {p0, p1, p2}, edges[6] = {p0, p1, p1, p2, p2, p0};
  FillAndOutline(tri, 3, edges, 6, outline, fill, overlay, false);
}

void gfxDebugDrawer::DrawQuad(const GVec3<float>& p0, const GVec3<float>& p1, const GVec3<float>& p2,
                              const GVec3<float>& p3, const TColor& outline, const TColor& fill, int overlay) const {
  const GVec3<float> tris[6] = {p0, p1, p2, p2, p3, p0}, edges[8] = {p0, p1, p1, p2, p2, p3, p3, p0};
  FillAndOutline(tris, 6, edges, 8, outline, fill, overlay, false);
}

void gfxDebugDrawer::DrawQuadTransformed(const GMat3x4<float>& t, const GVec3<float>& p0, const GVec3<float>& p1,
                                         const GVec3<float>& p2, const GVec3<float>& p3, const TColor& outline,
                                         const TColor& fill, int overlay) const {
  DrawQuad(TransformPoint(t, p0), TransformPoint(t, p1), TransformPoint(t, p2), TransformPoint(t, p3), outline, fill,
           overlay);
}

void gfxDebugDrawer::DrawAlignedBox(const GVec3<float>& a, const GVec3<float>& b, const TColor& outline,
                                    const TColor& fill, int overlay) const {
  const GVec3<float> lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
  const GVec3<float> hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
  GMat3x4<float> t = Scale(hi - lo);
  t.SetTranslation((lo + hi) * 0.5f);
  DrawBox(t, GVec3<float>(-0.5f, -0.5f, -0.5f), GVec3<float>(0.5f, 0.5f, 0.5f), outline, fill, overlay);
}

void gfxDebugDrawer::DrawBox(const GMat3x4<float>& transform, const GVec3<float>& min, const GVec3<float>& max,
                             const TColor& outline, const TColor& fill, int overlay) const {
  GMat3x4<float> s = Scale(max - min);
  s.SetTranslation((min + max) * 0.5f);
  Shape(CGuiDebugObj::kBox, P::TBox{1}, transform * s, outline, fill, overlay, true);
}

void gfxDebugDrawer::DrawBoxHalfExtents(const GMat3x4<float>& transform, const GVec3<float>& h, const TColor& outline,
                                        const TColor& fill, int overlay) const {
  DrawBox(transform, h * -1.0f, h, outline, fill, overlay);
}

void gfxDebugDrawer::DrawArrow(const GMat3x4<float>& transform, float length, const TColor& colour, int overlay,
                               int solid) const {
  CGuiDebugObj* s = Self();
  if (!s || !(colour.a > 0.0f)) return;
  if (CGuiDebugObj::TPrimitive* p =
          s->AcquirePrimitive(CGuiDebugObj::kArrow, solid == 1 ? 0 : 1, WorldLayer(colour, overlay), colour, P::TArrow())) {
    p->mTransform = transform * Scale(GVec3<float>(length, length, length));
    s->AddPrimitive(p);
  }
}

void gfxDebugDrawer::DrawArrowDir(const GVec3<float>& origin, const GVec3<float>& direction, float length,
                                  const TColor& colour, int overlay, int solid) const {
  if (!(colour.a > 0.0f)) return;
  const GVec3<float> d = Normalized(direction);
  DrawArrow(GMat3x4<float>::FromRotationTranslation(Turning(GVec3<float>(0, 1, 0), d), origin), length, colour,
            overlay, solid);
}

void gfxDebugDrawer::DrawAxis(const GMat3x4<float>& transform, float size, const TColor& x, const TColor& y,
                              const TColor& z, int overlay, int asArrows, int solid) const {
  CGuiDebugObj* s = Self();
  if (!s) return;
  if (asArrows == 1) {
    const TColor* colours[3] = {&x, &y, &z};
    for (u32 a = 0; a < 3; ++a) {
      if (!(colours[a]->a > 0.0f)) continue;
      GVec3<float> axis = transform.Column(a);
      Normalize(axis);
      GVec3<float> up = transform.Column(1);
      Normalize(up);
      // The arrow's +Y turned onto the axis, inside the transform's own frame.
      GMat3x4<float> t = transform;
      t.SetRotation(Turning(up, axis) * transform.Rotation());
      DrawArrow(t, size, *colours[a], overlay, solid);
    }
    return;
  }
  const s32 layer = overlay == 1 ? s32(CGuiDebugObj::kWorldOverlay)
                    : (x.a == 1.0f && y.a == 1.0f && z.a == 1.0f) ? s32(CGuiDebugObj::kWorldOpaque)
                                                                  : s32(CGuiDebugObj::kWorldSemitransparent);
  P::TAxis desc;
  desc.mLength = size;
  CGuiDebugObj::TPrimitive* p = s->AcquirePrimitive(CGuiDebugObj::kAxis, 1, layer, x, desc);
  if (!p) return;
  p->mTransform = transform;
  // Each axis in its own colour: vertices 0-1 x, 2-3 y, 4-5 z.
  gal::CGeometry& g = *p->mGeometry;
  if (g.Lock(gal::CGeometryBuffer::kLockWrite, 0) == 1) {
    if (gal::CGeometryData* data = g.GetVertexFormat()) {
      const gal::CGeometryData::TStream& stream = data->GetStream(5);
      const TColor* colours[3] = {&x, &y, &z};
      for (u32 v = 0; v < 6; ++v) {
        const u32 c = CGuiDebugObj::PackColour(*colours[v / 2]);
        const u64 at = u64(v) * stream.mStride;
        if (stream.mBegin && !stream.mConst && at + 4 <= u64(stream.mEnd - stream.mBegin))
          std::memcpy(stream.mBegin + at, &c, 4);
      }
    }
    g.Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
  }
  s->AddPrimitive(p);
}

void gfxDebugDrawer::DrawAxisQuat(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation,
                                  float size, const TColor& x, const TColor& y, const TColor& z, int overlay,
                                  int asArrows, int solid) const {
  DrawAxis(numeric::ToMat3x4(rotation, position), size, x, y, z, overlay, asArrows, solid);
}

void gfxDebugDrawer::DrawGrid(const GVec3<float>& centre, const GVec3<float>& a, const GVec3<float>& b, float extent1,
                              float extent2, u32 cells1, u32 cells2, const TColor& outline, const TColor& fill,
                              int overlay) const {
  if (cells1 == 0 || cells2 == 0) return;
  P::TGrid desc;
  desc.mCellWidth = extent1 / float(cells1);
  desc.mCellHeight = extent2 / float(cells2);
  desc.mColumns = cells1;
  desc.mRows = cells2;
  GVec3<float> n = Cross(a, b);
  Normalize(n);
  Shape(CGuiDebugObj::kGrid, desc, GMat3x4<float>::FromRotationTranslation(Turning(GVec3<float>(0, 0, 1), n), centre),
        outline, fill, overlay, false);
}

void gfxDebugDrawer::DrawGeoSphereAt(const GVec3<float>& position, float radius, const TColor& outline,
                                     const TColor& fill, int overlay) const {
  GMat3x4<float> t = GMat3x4<float>::Identity();
  t.SetTranslation(position);
  DrawGeoSphere(t, radius, outline, fill, overlay);
}

void gfxDebugDrawer::DrawGeoSphere(const GMat3x4<float>& transform, float radius, const TColor& outline,
                                   const TColor& fill, int overlay) const {
  Shape(CGuiDebugObj::kGeoSphere, P::TSphere{4}, transform * Scale(GVec3<float>(radius, radius, radius)), outline,
        fill, overlay, false);
}

void gfxDebugDrawer::DrawSphereAt(const GVec3<float>& position, float radius, const TColor& outline,
                                  const TColor& fill, int overlay, u32 segments) const {
  GMat3x4<float> t = GMat3x4<float>::Identity();
  t.SetTranslation(position);
  DrawSphere(t, radius, outline, fill, overlay, segments);
}

void gfxDebugDrawer::DrawSphere(const GMat3x4<float>& transform, float radius, const TColor& outline,
                                const TColor& fill, int overlay, u32 segments) const {
  Shape(CGuiDebugObj::kSphere, P::TSphere{segments}, transform * Scale(GVec3<float>(radius, radius, radius)), outline,
        fill, overlay, false);
}

void gfxDebugDrawer::DrawCapsule(const GMat3x4<float>& transform, float radius, float height, const TColor& outline,
                                 const TColor& fill, int overlay) const {
  P::TCapsule desc;
  desc.mRadius = radius;
  desc.mHeight = height;
  desc.mRings = 4;
  desc.mSlices = 9;
  Shape(CGuiDebugObj::kCapsule, desc, transform, outline, fill, overlay, false);
}

void gfxDebugDrawer::DrawCylinder(const GMat3x4<float>& transform, float radius1, float radius2, float height,
                                  bool cap1, bool cap2, const TColor& outline, const TColor& fill, int overlay) const {
  P::TCylinder desc;
  desc.mBottomRadius = radius1;
  desc.mTopRadius = radius2;
  desc.mHeight = height;
  desc.mStacks = 2;
  desc.mSlices = 16;
  desc.mBottomCap = cap1 ? 1 : 0;
  desc.mTopCap = cap2 ? 1 : 0;
  Shape(CGuiDebugObj::kCylinder, desc, transform, outline, fill, overlay, false);
}

void gfxDebugDrawer::DrawDisk(const GMat3x4<float>& transform, float radius, const TColor& outline, const TColor& fill,
                              int overlay) const {
  P::TDisk desc;
  desc.mRadius = radius;
  desc.mSegments = 10;
  Shape(CGuiDebugObj::kDisk, desc, transform, outline, fill, overlay, false);
}

void gfxDebugDrawer::DrawText2D(const GVec2<float>& position, const char* text, int centred, const TColor& colour,
                                float scale) const {
  if (CGuiDebugObj* s = Self()) s->AddText2D(position, text, centred, colour, scale);
}

void gfxDebugDrawer::DrawText3D(const GVec3<float>& position, const char* text, float size, const TColor& colour,
                                int centred, int overlay) const {
  if (CGuiDebugObj* s = Self()) s->AddText3D(position, text, size, colour, centred, overlay);
}

u32 gfxDebugDrawer::GetCharWidth() const { return Self() ? Self()->GetTextHandler().GetCellWidth() : 0; }

u32 gfxDebugDrawer::GetCharHeight() const { return Self() ? Self()->GetTextHandler().GetCellHeight() : 0; }

GVec2<float> gfxDebugDrawer::GetScreenSize() const {
  return Self() ? GVec2<float>(float(qot::GetScreenWidth()), float(qot::GetScreenHeight())) : GVec2<float>(0, 0);
}

GVec2<float> gfxDebugDrawer::GetCharSize() const { return GVec2<float>(float(GetCharWidth()), float(GetCharHeight())); }

}  // namespace qoz
