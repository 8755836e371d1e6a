#include <cmath>
#include <cstdio>

#include "gfx/api/CPhyDebugDraw.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/DebugDrawer.h"
#include "gfx/api/Flags.h"

namespace qoz::gfx {

namespace {

const GColor<float> kBoxColour(0, 1, 1, 1);
const GColor<float> kSphereColour(1, 1, 0, 1);
const GColor<float> kPolytopeColour(1, 0, 1, 1);
const GColor<float> kLodColour(0, 0, 1, 1);
const GColor<float> kNone(0, 0, 0, 0);

}  // namespace

void CScnObj::DebugDraw(const gfxDebugDrawer& drawer, u32 options) {
  if (!drawer) return;
  GMat3x4<float> world;
  GetWorldMatrix(world);
  const float s = std::fmax(mScale.x, std::fmax(mScale.y, mScale.z));
  const TSphere& sphere = GetSphere();

  if (options & kDebugBox) {
    // The world matrix carries the scale in its columns: the box is turned by its rotation alone
    // and scaled by mScale.
    GMat3x4<float> frame = world;
    for (u32 c = 0; c < 3; ++c) {
      GVec3<float> axis = world.Column(c);
      Normalize(axis);
      frame.SetColumn(c, axis);
    }
    frame.SetTranslation(TransformPoint(world, (mBoxMin + mBoxMax) * 0.5f));
    const GVec3<float> half = (mBoxMax - mBoxMin) * 0.5f;
    drawer.DrawBoxHalfExtents(frame, GVec3<float>(half.x * mScale.x, half.y * mScale.y, half.z * mScale.z),
                              kBoxColour, kNone, 0);
    if (mHasSkeleton) {
      for (const TVisualInfo& info : mVisuals) {
        if (!info.mVisual || !info.mVisual->IsEnabled() || !info.mVisual->IsSkinned() || !info.mSkinEnabled) continue;
        for (u32 i = 0; i < info.mSkins.size() && i < info.mBoneMatrices.size(); ++i) {
          const CVisualGeometry::TSphere& bone = info.mSkins[i].mBounds;
          if (!(bone.mRadius > 0.0f)) continue;
          const GVec3<float> centre = TransformPoint(world, TransformPoint(info.mBoneMatrices[i], bone.mCenter));
          drawer.DrawSphereAt(centre, bone.mRadius, kSphereColour, kNone, 0, 4);
        }
      }
    }
  }
  if ((options & kDebugSphere) && sphere.mRadius >= 0.0f)
    drawer.DrawSphereAt(TransformPoint(world, sphere.mCenter), sphere.mRadius * s, kSphereColour, kNone, 0, 4);
  if ((options & kDebugLod) && mLodMax != 0) {
    char text[64];
    std::snprintf(text, sizeof(text), (mFlags & kFlagDynamicLOD) ? "AutoLod<%d/%d>" : "FixedLod<%d/%d>", int(mLodLevel),
                  int(mLodMax));
    const float lift = sphere.mRadius > 0.0f ? sphere.mRadius * s : 0.0f;
    drawer.DrawText3D(world.Translation() + GVec3<float>(0, 0, lift), text, 1.0f, kLodColour, 0, 0);
  }
  if ((options & kDebugPolytope) && mSpatialNode) {
    const TKDop& bounds = mSpatialNode->GetBounds();
    float slabs[2 * phy::col::kNumBoundAxes];
    for (u32 a = 0; a < phy::col::kNumBoundAxes; ++a) {
      slabs[2 * a] = bounds.mAxis[a].min;
      slabs[2 * a + 1] = bounds.mAxis[a].max;
    }
    CPhyDebugDraw lines(drawer);
    phy::col::DrawPolytope(&lines, slabs, phy::col::kNumBoundAxes,
                           GVec4<float>(kPolytopeColour.r, kPolytopeColour.g, kPolytopeColour.b, kPolytopeColour.a));
  }
}

}  // namespace qoz::gfx
