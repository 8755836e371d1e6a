#include "gfx/api/CPhyDebugDraw.h"

#include <cmath>
#include <cstring>

namespace qoz::gfx {

namespace {

GColor<float> C(const GVec4<float>& v) { return GColor<float>(v.x, v.y, v.z, v.w); }

// One batch is one lock of the drawer's list: at most what its 16-bit vertex numbers reach.
constexpr u32 kMaxBatchVertices = 0xFFFF;

}  // namespace

void CPhyDebugDraw::DrawLine(const GVec3<float>& from, const GVec3<float>& to, const GVec4<float>& colour, u32 flag) {
  mDrawer.DrawLine(from, to, C(colour), flag == 1 ? 1 : 0);
}

void CPhyDebugDraw::DrawBox(const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour,
                            const GVec4<float>& colour2, u32 options) {
  mDrawer.DrawAlignedBox(a, b, C(colour), C(colour2), options == 1 ? 1 : 0);
}

void CPhyDebugDraw::DrawSphere(const GVec3<float>& centre, float radius, const GVec4<float>& colour,
                               const GVec4<float>& colour2, u32 options, u32 detail) {
  mDrawer.DrawSphereAt(centre, radius, C(colour), C(colour2), options == 1 ? 1 : 0, detail);
}

void CPhyDebugDraw::DrawCapsule(const GMat3x4<float>& frame, float radius, float length, const GVec4<float>& colour,
                                const GVec4<float>& colour2, u32 options) {
  // The drawer's capsule stands on local +Y; the collision frame's column 0 is the axis.
  GMat3x4<float> t = GMat3x4<float>::Identity();
  GVec3<float> x = frame.Column(0), y = frame.Column(1), z = frame.Column(2);
  Normalize(x);
  Normalize(y);
  Normalize(z);
  t.SetColumn(0, y);
  t.SetColumn(1, x);
  t.SetColumn(2, z * -1.0f);
  t.SetTranslation(frame.Translation());
  mDrawer.DrawCapsule(t, radius, length, C(colour), C(colour2), options == 1 ? 1 : 0);
}

void CPhyDebugDraw::DrawBox(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec4<float>& colour,
                            const GVec4<float>& colour2) {
  mDrawer.DrawBoxHalfExtents(frame, halfExtents, C(colour), C(colour2), 0);
}

void CPhyDebugDraw::DrawQuad(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& d,
                             const GVec4<float>& colour, const GVec4<float>& colour2) {
  mDrawer.DrawQuad(a, b, c, d, C(colour), C(colour2), 0);
}

void CPhyDebugDraw::DrawTriangle(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                                 const GVec4<float>& colour, const GVec4<float>& colour2) {
  mDrawer.DrawTriangle(a, b, c, C(colour), C(colour2), 0);
}

phy::col::TDebugVertex* CPhyDebugDraw::BeginBatch(phy::col::EDebugPrimitive kind, u32 count) {
  if (!mDrawer || count == 0 || count > kMaxBatchVertices) return nullptr;
  if (!mBatch.resize(count, phy::col::TDebugVertex())) return nullptr;
  mBatchKind = kind;
  return mBatch.data();
}

void CPhyDebugDraw::EndBatch() {
  const u32 per = mBatchKind == phy::col::kDebugTriangles ? 3 : 2;
  const u32 count = mBatch.size() / per;
  const s32 kind = mBatchKind == phy::col::kDebugTriangles ? CGuiDebugObj::kTriangles : CGuiDebugObj::kLines;
  CGuiDebugObj::TStreamWriter positions, colours;
  // Batched lines are drawn over the scene, as the skeleton displays draw theirs.
  if (count && mDrawer.LockSimplePrimitives(count, kind, CGuiDebugObj::kWorldOverlay, positions, colours)) {
    for (u32 i = 0; i < count * per; ++i) {
      std::memcpy(positions.mFirst + size_t(i) * positions.mStride, mBatch[i].mPosition, 12);
      const u8* c = mBatch[i].mColour;
      const u32 packed = u32(c[0]) | u32(c[1]) << 8 | u32(c[2]) << 16 | u32(c[3]) << 24;
      std::memcpy(colours.mFirst + size_t(i) * colours.mStride, &packed, 4);
    }
    mDrawer.UnlockSimplePrimitives();
  }
  mBatch.clear();
}

void CPhyDebugDraw::DrawText(const GVec3<float>& at, const char* text, u32, const GVec4<float>& colour, float scale,
                             u32 options) {
  mDrawer.DrawText3D(at, text, scale, C(colour), 0, options == 1 ? 1 : 0);
}

}  // namespace qoz::gfx
