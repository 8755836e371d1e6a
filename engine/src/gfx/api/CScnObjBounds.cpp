// Scene-object bounds: the local box and sphere from the visuals or the bones, the world polytope
// published to the spatial index, the choice of the bound matrix, and camera-facing matrices.
#include <cmath>

#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"

namespace qoz::gfx {

namespace {

constexpr u32 kFacingFlags = kFlagAlign2Camera | kFlagAlignBone2Camera | kFlagAlign2CameraLockZ;

// Where a visual's local bounds come from; one place, so the visual interface can take it over.
const CVisualGeometry::TBox* VisualBox(const CVisual& visual) { return visual.GetBoundingBox(); }
const CVisualGeometry::TSphere* VisualSphere(const CVisual& visual) { return visual.GetBoundingSphere(); }

GVec3<float> Min(const GVec3<float>& a, const GVec3<float>& b) {
  return GVec3<float>(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
GVec3<float> Max(const GVec3<float>& a, const GVec3<float>& b) {
  return GVec3<float>(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}
GVec3<float> Mul(const GVec3<float>& a, const GVec3<float>& b) { return GVec3<float>(a.x * b.x, a.y * b.y, a.z * b.z); }

// A frame's position in the space of the object above it, from the local transforms up the chain
// (the object's own scale left out, as in the local box). False when the chain does not reach it.
bool PositionInObject(const CScnFrame* frame, const CScnFrame* object, GVec3<float>& out) {
  GVec3<float> p = frame->mLocalPos;
  for (const CScnFrame* f = frame->mParent; f != object; f = f->mParent) {
    if (!f) return false;
    p = MatrixFromQuat(f->mLocalRot) * p + f->mLocalPos;
  }
  out = p;
  return true;
}

bool IsUnitScale(const GVec3<float>& s) {
  return std::fabs(s.x - 1.0f) <= 0.001f && std::fabs(s.y - 1.0f) <= 0.001f && std::fabs(s.z - 1.0f) <= 0.001f;
}

bool IsIdentity(const GMat3x3<float>& r) {
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j)
      if (std::fabs(r(i, j) - (i == j ? 1.0f : 0.0f)) > 0.0001f) return false;
  return true;
}

// The polytope of the box's eight corners, each scaled component-wise, rotated and moved.
void BoxKDop(const GVec3<float>& min, const GVec3<float>& max, const GVec3<float>& scale, const GMat3x3<float>& rot,
             const GVec3<float>& t, TKDop& out) {
  out.SetEmpty();
  // An empty box (a skeleton whose bones bound nothing) has no corners to publish.
  if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) return;
  for (u32 c = 0; c < 8; ++c) {
    const GVec3<float> corner((c & 1) ? max.x : min.x, (c & 2) ? max.y : min.y, (c & 4) ? max.z : min.z);
    ExtendKDop(out, rot * Mul(corner, scale) + t, 0.0f);
  }
}

}  // namespace

void CScnObj::ResetBounds(const TSphere& sphere, const GVec3<float>& boxMin, const GVec3<float>& boxMax) {
  mSphere = sphere;
  mBoxMin = boxMin;
  mBoxMax = boxMax;
  mBoxCentre = GVec3<float>();
  mBoundMatrix = nullptr;
}

void CScnObj::UpdateLocalBounds() {
  mDirtyBits &= ~u32(kDirtyBounds);
  if (mDirtyBits & kDirtyVisualInfo) RebuildVisualInfo();
  if (mVisuals.empty()) {
    ResetBounds(TSphere(), GVec3<float>(), GVec3<float>());
    return;
  }
  if (mHasSkeleton) {
    TKDop dop;
    dop.SetEmpty();
    for (const TVisualInfo& v : mVisuals) {
      for (const TSkinInfo& skin : v.mSkins) {
        GVec3<float> p;
        if (!(skin.mBounds.mRadius > 0.1f) || !skin.mFrame || !PositionInObject(skin.mFrame, this, p)) continue;
        ExtendKDop(dop, p, skin.mBounds.mRadius);
      }
    }
    mBoxMin = GVec3<float>(dop.mAxis[0].min, dop.mAxis[1].min, dop.mAxis[2].min);
    mBoxMax = GVec3<float>(dop.mAxis[0].max, dop.mAxis[1].max, dop.mAxis[2].max);
    mBoxCentre = (mBoxMin + mBoxMax) * 0.5f;
    mSphere.mCenter = mBoxCentre;
    mSphere.mRadius = Length(mBoxMax - mBoxCentre);
    return;
  }
  // Every visual counts, enabled or not, so that switching levels leaves the bounds alone. A visual
  // without geometry has no bounds to give.
  bool any = false;
  for (const TVisualInfo& v : mVisuals) {
    const CVisualGeometry::TBox* box = v.mVisual ? VisualBox(*v.mVisual) : nullptr;
    const CVisualGeometry::TSphere* sphere = v.mVisual ? VisualSphere(*v.mVisual) : nullptr;
    if (!box || !sphere) continue;
    if (!any) {
      mBoxMin = box->mMin;
      mBoxMax = box->mMax;
      mSphere = *sphere;
      any = true;
    } else {
      mBoxMin = Min(mBoxMin, box->mMin);
      mBoxMax = Max(mBoxMax, box->mMax);
      MergeSpheres(mSphere, *sphere);
    }
  }
  if (!any) {
    ResetBounds(TSphere(), GVec3<float>(), GVec3<float>());
    return;
  }
  mBoxCentre = (mBoxMin + mBoxMax) * 0.5f;
}

const CScnObj::TSphere& CScnObj::GetSphere() {
  if (mDirtyBits & kDirtyBounds) UpdateLocalBounds();
  return mSphere;
}

void CScnObj::GetBox(GVec3<float>& min, GVec3<float>& max, GVec3<float>& centre) {
  if (mDirtyBits & kDirtyBounds) UpdateLocalBounds();
  min = mBoxMin;
  max = mBoxMax;
  centre = mBoxCentre;
}

void CScnObj::UpdateBounds(int) {
  if (mVisuals.empty()) return;
  if (mDirtyBits & kDirtyBounds) UpdateLocalBounds();
  GMat3x4<float> world;
  GetWorldMatrix(world);
  const GMat3x4<float>* previous = mBoundMatrix;
  mBoundMatrix = &mRenderMatrix;
  const bool unit = IsUnitScale(mScale);
  const GVec3<float> t = world.Translation();
  TKDop dop;
  dop.SetEmpty();
  if (mFlags & kFacingFlags) {
    // The facing turns the object about its centre: the sphere covers every turn.
    float r = mSphere.mRadius;
    if (!unit) r *= std::fmax(std::fabs(mScale.x), std::fmax(std::fabs(mScale.y), std::fabs(mScale.z)));
    ExtendKDop(dop, TransformPoint(world, mSphere.mCenter), r);
  } else {
    // The world matrix carries the object's scale in its columns; the box is scaled by mScale, so
    // it is turned by the rotation alone.
    const GMat3x3<float> rot = MatrixFromQuat(mWorldRot);
    if (IsIdentity(rot)) {
      if (unit && std::fabs(t.x) <= 0.001f && std::fabs(t.y) <= 0.001f && std::fabs(t.z) <= 0.001f) {
        mBoundMatrix = nullptr;
        BoxKDop(mBoxMin, mBoxMax, GVec3<float>(1, 1, 1), GMat3x3<float>::Identity(), GVec3<float>(), dop);
      } else {
        BoxKDop(mBoxMin, mBoxMax, mScale, GMat3x3<float>::Identity(), t, dop);
      }
    } else {
      BoxKDop(mBoxMin, mBoxMax, mScale, rot, t, dop);
    }
  }
  if (mSpatialNode) mSpatialNode->SetBounds(dop);
  if (mBoundMatrix != previous) mDirtyBits |= kDirtyStep5;
}

void CScnObj::RefreshRenderMatrix(const GMat3x4<float>& view) {
  const u32 facing = mFlags & kFacingFlags;
  if (!mBoundMatrix && !facing) return;
  GetWorldMatrix(mRenderMatrix);
  if (facing) ComputeBillboard(mWorldPos, mWorldRot, view, mRenderMatrix, (mFlags & kFlagAlign2CameraLockZ) != 0);
}

void CScnObj::ComputeBillboard(const GVec3<float>& position, const TQuat& rotation, const GMat3x4<float>& view,
                               GMat3x4<float>& m, bool axial) {
  const GVec3<float> eye = -TransformVectorTransposed(view, view.Translation());
  GVec3<float> f = eye - position;
  if (!(Normalize(f) > 0.0f)) return;
  if (axial) {
    const GVec3<float> u = m.Column(2);
    GVec3<float> x = Cross(u, f);
    if (!(Normalize(x) > 0.0f)) return;
    m.SetColumn(0, x);
    m.SetColumn(1, Cross(u, x));
    return;
  }
  const GVec3<float> right = view.Rotation().Row(0);
  GVec3<float> z = Cross(f, right);
  if (!(Normalize(z) > 0.0f)) return;
  // X = Y × Z keeps the basis a rotation (Z × Y would mirror what is drawn and turn its faces).
  const GMat3x3<float> basis = GMat3x3<float>::FromColumns(Cross(f, z), f, z);
  m.SetRotation(basis * MatrixFromQuat(rotation));
}

}  // namespace qoz::gfx
