#pragma once
// qoz::phy::col::IDebugDrawer: what the collision code draws its volumes through. The physics module
// loads before graphics, so the graphics side implements this interface over its debug drawer and
// hands it in; tests record the calls.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy::col {

// The one vertex format of the drawer's batches: a position and a colour of four bytes (r, g, b, a).
struct TDebugVertex {
  float mPosition[3];
  u8 mColour[4];
};

enum EDebugPrimitive : u32 { kDebugLines = 0, kDebugTriangles = 1 };

class IDebugDrawer {
 public:
  virtual ~IDebugDrawer() = default;
  virtual void DrawLine(const GVec3<float>& from, const GVec3<float>& to, const GVec4<float>& colour, u32 flag) = 0;
  // The axis-aligned box spanned by two opposite corners (per-axis minimum and maximum).
  virtual void DrawBox(const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour,
                       const GVec4<float>& colour2, u32 options) = 0;
  virtual void DrawSphere(const GVec3<float>& centre, float radius, const GVec4<float>& colour,
                          const GVec4<float>& colour2, u32 options, u32 detail) = 0;
  // frame: column 0 the capsule's axis, column 3 its centre; length is the segment's.
  virtual void DrawCapsule(const GMat3x4<float>& frame, float radius, float length, const GVec4<float>& colour,
                           const GVec4<float>& colour2, u32 options) = 0;
  // The box placed by a transform (columns 0-2 its axes, column 3 its centre) with its half extents.
  virtual void DrawBox(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec4<float>& colour,
                       const GVec4<float>& colour2) = 0;
  // Corners in order around the quad.
  virtual void DrawQuad(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& d,
                        const GVec4<float>& colour, const GVec4<float>& colour2) = 0;
  virtual void DrawTriangle(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                            const GVec4<float>& colour, const GVec4<float>& colour2) = 0;
  // Room for `count` vertices of primitives of `kind` (two per line, three per triangle), drawn at
  // EndBatch; null when the drawer cannot take them, and EndBatch is then not called.
  virtual TDebugVertex* BeginBatch(EDebugPrimitive kind, u32 count) = 0;
  virtual void EndBatch() = 0;
  virtual void DrawText(const GVec3<float>& at, const char* text, u32 flags, const GVec4<float>& colour, float scale,
                        u32 options) = 0;
};

// The polytope of the first slabCount slabs (minimum, maximum pairs along the bound axes, 18 values
// for all 9) drawn as its edges; three slabs draw as one box.
void DrawPolytope(IDebugDrawer* drawer, const float* slabs, u32 slabCount, const GVec4<float>& colour);

// The engine-wide drawer that labels go through: null until the graphics side installs one, and
// every label is then skipped.
void SetDebugDraw(IDebugDrawer* drawer);
IDebugDrawer* GetDebugDraw();

}  // namespace qoz::phy::col
