#include "gfx/visuals/CVisualRay.h"

#include <cmath>

#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "res/EType.h"
#include "visuals/VisualStreams.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisRay("visRay");
const qot::HashStringConst kUVParamsName("UVParams"), kFnParamsName("FnParams"), kNoiseParamsName("NoiseParams"),
    kColorName("Color");
constexpr float kPi = 3.14159265358979f;

bool gMultiSegment = true;

bool ReadRay(CVisualRay& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadRayDesc(description, visual, resLock(), qotTaskQueue());
}

u32 Clamp(u32 v, u32 lo, u32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rows the 16-bit indices can hold for `perRow` vertices a row of each of m strips.
u32 FitSegments(u32 segments, u32 perRow, u32 m) {
  const u64 rows = visuals::kMaxVertices / (u64(perRow) * m);
  return segments + 1 > rows ? u32(rows - 1) : segments;
}

void BuildPolygon(visuals::TStreams& out, u32 n, u32 m) {
  u32 v = 0, k = 0;
  for (u32 side = 1; side <= m; ++side) {
    const float a = kPi + float(side) * (2.0f * kPi / float(m));
    const float b = kPi + float(side - 1) * (2.0f * kPi / float(m));
    const GVec3<float> ca(std::sin(a), std::cos(a), 0.0f), cb(std::sin(b), std::cos(b), 0.0f);
    const u32 first = v;
    for (u32 j = 0; j <= n; ++j) {
      const float z = float(j) / float(n);
      out.Position(v, GVec3<float>(ca.x, ca.y, z));
      out.Normal(v, ca);
      out.UV(v, 0.0f, ca.x);
      out.Position(v + 1, GVec3<float>(cb.x, cb.y, z));
      out.Normal(v + 1, cb);
      out.UV(v + 1, 0.0f, cb.x);
      v += 2;
    }
    for (u32 j = 0; j < n; ++j, k += 6) out.Quad(k, first + 2 * j);
  }
}

void BuildPlanes(visuals::TStreams& out, u32 n, u32 m) {
  u32 v = 0, k = 0;
  for (u32 plane = 0; plane < m; ++plane) {
    const float a = float(plane) * (kPi / float(m));
    const GVec3<float> edge(std::cos(a), std::sin(a), 0.0f);
    const GVec3<float> normal(-edge.y, edge.x, 0.0f);
    for (u32 face = 0; face < 2; ++face) {
      const u32 first = v;
      const float v0 = face == 0 ? 0.0f : 1.0f;
      for (u32 j = 0; j <= n; ++j) {
        const float z = float(j) / float(n);
        out.Position(v, GVec3<float>(edge.x, edge.y, z));
        out.Normal(v, face == 0 ? normal : -normal);
        out.UV(v, 0.0f, v0);
        out.Position(v + 1, GVec3<float>(-edge.x, -edge.y, z));
        out.Normal(v + 1, face == 0 ? normal : -normal);
        out.UV(v + 1, 0.0f, 1.0f - v0);
        v += 2;
      }
      for (u32 j = 0; j < n; ++j, k += 6) {
        const u32 b = first + 2 * j;
        if (face == 0) {
          out.Quad(k, b);
        } else {
          const u32 tri[6] = {b, b + 2, b + 1, b + 1, b + 2, b + 3};
          for (u32 t = 0; t < 6; ++t) out.Index(k + t, tri[t]);
        }
      }
    }
  }
}

bool OnRayLoad(gal::CResource* resource, const dtl::any& argument) {
  if (!resource || resource->GetKind() != gal::Resource::kGeometry) return false;
  const CVisualRay::TShape* shape = argument.get<CVisualRay::TShape>();
  if (!shape) return false;
  gal::CGeometry* g = static_cast<gal::CGeometry*>(resource);
  if (g->GetSubSetCount() == 0) {
    if (g->Setup(0, visuals::kFormatLit, 0) != 1) return false;
    g->AddSubSet(qot::HashStringNS(), nullptr, 0);
  }
  u32 n = shape->mSegments < 1 ? 1 : shape->mSegments;
  u32 m = 0, perRow = 0;
  if (shape->mType == CVisualRay::kRegularPolygon) m = Clamp(shape->mComplexity, 3, 10), perRow = 2;
  else if (shape->mType == CVisualRay::kPlanes) m = Clamp(shape->mComplexity, 1, 10), perRow = 4;
  if (m == 0) return g->ResizeSubSet(0, 0, 0) != 0;
  n = FitSegments(n, perRow, m);
  const u32 vertices = (n * m + m) * perRow, indices = n * m * perRow * 3;
  if (!g->ResizeSubSet(0, vertices, indices)) return false;
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return false;
  visuals::TStreams out;
  if (out.Open(*g, 0)) {
    if (shape->mType == CVisualRay::kRegularPolygon) BuildPolygon(out, n, m);
    else BuildPlanes(out, n, m);
  }
  g->Unlock(gal::CGeometry::kBVGiven, -1, -1, 0, 1, 1, 1, 1);
  return true;
}

// v turned about the unit axis k by `degrees` (Rodrigues' form of the half-angle quaternion).
GVec3<float> Turn(const GVec3<float>& v, const GVec3<float>& k, float degrees) {
  const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
  return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0f - c));
}

}  // namespace

CVisualRay::CVisualRay() = default;

CVisualRay::~CVisualRay() = default;

void CVisualRay::SetMultiSegmentRays(bool on) { gMultiSegment = on; }

bool CVisualRay::HasMultiSegmentRays() { return gMultiSegment; }

int CVisualRay::Init(u32 flags) {
  const TShape shape{mSegmentCount, mMeshType, mMeshComplexity};
  const gal::CGeometry::TRef geometry = visuals::MakeOwnGeometry(kVisRay.c_str(), &OnRayLoad, dtl::any(shape));
  if (geometry) SetOwnGeometryResource(geometry);
  mLookedUp = false;
  const int base = CVisual::Init(flags | 0x47);
  return base && geometry ? 1 : 0;
}

void CVisualRay::Rebuild() {
  const CVisualGeometry::TRef& view = GetOwnGeometry();
  if (gal::CGeometry* g = view ? view->GetResource() : nullptr) {
    g->SetLoader(gal::TResourceLoader(&OnRayLoad), dtl::any(TShape{mSegmentCount, mMeshType, mMeshComplexity}));
    g->Load();
  }
  NotifyVisualsChanged();
}

void CVisualRay::SetSegmentCount(u32 count) {
  // No segment would divide the rows and the wave by zero.
  if (count < 1) count = 1;
  if (!gMultiSegment) count = 1;
  if (count == mSegmentCount) return;
  mSegmentCount = count;
  Rebuild();
}

void CVisualRay::SetMeshType(u32 type) {
  if (type > kInvalidType) type = kInvalidType;
  if (type == mMeshType) return;
  mMeshType = type;
  Rebuild();
}

void CVisualRay::SetMeshComplexity(u32 complexity) {
  if (complexity == mMeshComplexity) return;
  mMeshComplexity = complexity;
  Rebuild();
}

void CVisualRay::SetRayLength(float length) {
  mRayLength = length;
  SetBoundsFromLength();
}

void CVisualRay::SetBoundsFromLength() {
  const float l = mRayLength;
  mBox.mMin = GVec3<float>(-l, -l, -l);
  mBox.mMax = GVec3<float>(l, l, l);
  mSphere.mCenter = GVec3<float>(0, 0, 0);
  mSphere.mRadius = l;
}

int CVisualRay::Update(float seconds) {
  const int base = CVisual::Update(seconds);
  if (!base || GetMaterialCount() == 0) return base;
  mTime += seconds;
  if (mTime > kTimeWrap) mTime -= kTimeWrap;
  float c = mWave[kNoiseTexelVariation] * (mRayLength / float(mSegmentCount)) * mWave[kFrequency];
  c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
  const float amplitude = c * mWave[kAmplitude];
  CMaterial* material = GetMaterialAt(0).get();
  if (!material) return base;
  if (!mLookedUp) {
    mUVParams = material->Find<GVec3<float>>(kUVParamsName.Get());
    mFnParams = material->Find<GVec4<float>>(kFnParamsName.Get());
    mNoiseParams = material->Find<GVec3<float>>(kNoiseParamsName.Get());
    mColorParam = material->Find<GColor<float>>(kColorName.Get());
    mLookedUp = true;
  }
  // A ray without width has nothing to widen: its quotients stay 0 rather than reach the shader as
  // infinities.
  const bool wide = mRayWidth > 0.0f;
  const float widen = wide ? mWave[kUVRaySize] * (amplitude / 2.0f) / (mRayWidth / 2.0f) : 0.0f;
  const float noiseSize = wide ? mWave[kUVRaySize] / mRayWidth : 0.0f;
  if (mUVParams >= 0)
    material->SetValue(u32(mUVParams),
                       GVec3<float>(mTime * mWave[kUVVelocity], mWave[kUVScaleX], mWave[kUVRaySize] + widen));
  if (mNoiseParams >= 0)
    material->SetValue(u32(mNoiseParams), GVec3<float>(mTime * mWave[kVelocity],
                                                       mWave[kNoiseOffset] + mTime * mWave[kNoiseVelocity], noiseSize));
  if (mFnParams >= 0)
    material->SetValue(u32(mFnParams), GVec4<float>(mWave[kAmplitude], mRayWidth / 2.0f + amplitude / 2.0f,
                                                    mRayLength, mWave[kFrequency]));
  if (mColorParam >= 0) material->SetValue(u32(mColorParam), mRayColor);
  return base;
}

CVisual::TRef CVisualRay::Clone() const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  CVisualRay& ray = static_cast<CVisualRay&>(*copy);
  ray.Init(0);
  for (const TMaterialEntry& m : mMaterials) ray.AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  return copy;
}

qot::HashStringNS CVisualRay::GetType() const { return kVisRay.Get(); }

const CVisualGeometry::TBox* CVisualRay::GetBoundingBox() const { return &mBox; }

const CVisualGeometry::TSphere* CVisualRay::GetBoundingSphere() const { return &mSphere; }

void CVisualRay::BuildGeometry(gal::CRenderTarget& target) {
  CScnObj* owner = GetOwner();
  if (!owner) return;
  owner->GetWorldMatrix(mMatrix);
  const GVec3<float> p = owner->GetWorldPosition();
  GVec3<float> d = mMatrix.Column(2);
  if (CScnFrame* aim = owner->GetTarget()) {
    const GVec3<float> to = aim->GetWorldPosition() - p;
    mRayLength = Length(to);
    d = Normalized(to);
  }
  d = Normalized(d);
  GVec3<float> side = mAligned2Camera ? Normalized(visuals::CameraPosition(target.GetView()) - p) : mMatrix.Column(1);
  if (mAngle != 0.0f) side = Turn(side, d, mAngle);
  const GVec3<float> x = Normalized(Cross(d, side));
  const GVec3<float> y = Normalized(Cross(d, x));
  const GVec3<float>& scale = owner->GetScale();
  mMatrix.SetColumn(0, x * scale.x);
  mMatrix.SetColumn(1, y * scale.y);
  mMatrix.SetColumn(2, d * scale.z);
  mMatrix.SetTranslation(p);
  if (GetMaterialCount() > 0)
    if (CMaterial* material = GetMaterialAt(0).get())
      material->SetTransforms(&mMatrix, gal::TTypedRange<GMat3x4<float>>());
  SetBoundsFromLength();
  NotifyBoundsChanged();
}

const qot::HashStringNS& CVisualRay::GetKindName() { return kVisRay.Get(); }

CVisualFactory<CVisualRay>& CVisualRay::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualRay>* sFactory = ::new CVisualFactory<CVisualRay>(&ReadRay);
  return *sFactory;
}

CVisual* CVisualRay::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

CVisual* CVisualRay::Create(const resLock& description) { return GetFactory().visual_create(description, kVisRay.Get()); }

void CVisualRay::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx
