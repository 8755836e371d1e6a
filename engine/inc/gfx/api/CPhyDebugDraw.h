#pragma once
// The collision code's drawer (phy/col/IDebugDrawer.h) served by the engine-wide debug drawer: the
// physics module loads before graphics, so graphics implements its interface and installs it.
#include "gfx/api/DebugDrawer.h"
#include "phy/col/IDebugDrawer.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CPhyDebugDraw : public phy::col::IDebugDrawer {
 public:
  CPhyDebugDraw() = default;
  explicit CPhyDebugDraw(const gfxDebugDrawer& drawer) : mDrawer(drawer) {}
  void SetDrawer(const gfxDebugDrawer& drawer) { mDrawer = drawer; }
  const gfxDebugDrawer& GetDrawer() const { return mDrawer; }

  // Flag 1 draws over everything.
  void DrawLine(const GVec3<float>& from, const GVec3<float>& to, const GVec4<float>& colour, u32 flag) override;
  void DrawBox(const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour, const GVec4<float>& colour2,
               u32 options) override;
  void DrawSphere(const GVec3<float>& centre, float radius, const GVec4<float>& colour, const GVec4<float>& colour2,
                  u32 options, u32 detail) override;
  void DrawCapsule(const GMat3x4<float>& frame, float radius, float length, const GVec4<float>& colour,
                   const GVec4<float>& colour2, u32 options) override;
  void DrawBox(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec4<float>& colour,
               const GVec4<float>& colour2) override;
  void DrawQuad(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& d,
                const GVec4<float>& colour, const GVec4<float>& colour2) override;
  void DrawTriangle(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c, const GVec4<float>& colour,
                    const GVec4<float>& colour2) override;
  // The vertices are staged here and handed to the drawer's line or triangle list at EndBatch.
  phy::col::TDebugVertex* BeginBatch(phy::col::EDebugPrimitive kind, u32 count) override;
  void EndBatch() override;
  void DrawText(const GVec3<float>& at, const char* text, u32 flags, const GVec4<float>& colour, float scale,
                u32 options) override;

 private:
  gfxDebugDrawer mDrawer;
  dtl::vector<phy::col::TDebugVertex> mBatch;
  phy::col::EDebugPrimitive mBatchKind = phy::col::kDebugLines;
};

}  // namespace qoz::gfx
