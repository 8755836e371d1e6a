#include "gfx/api/CVisualPS.h"

#include <cstring>

#include "gal/CGeometryData.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/Flags.h"
#include "gfx/desc/ParticleDesc.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisPS("visPS");
// Position, colour and one texture coordinate; a dynamic buffer.
constexpr u32 kVertexFormat = 98;
constexpr u32 kDynamicBuffer = 2;
constexpr u32 kStreamIndex = 0, kStreamPosition = 1, kStreamColor = 5, kStreamUV = 6;

bool OnGeometryLoad(gal::CResource* resource, const dtl::any&) {
  if (!resource || resource->GetKind() != gal::Resource::kGeometry) return false;
  gal::CGeometry* g = static_cast<gal::CGeometry*>(resource);
  if (g->Setup(0, kVertexFormat, kDynamicBuffer) != 1) return false;
  g->AddSubSet(qot::HashStringNS(), nullptr, 0);
  return true;
}

bool ReadPS(CVisualPS& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadParticleSystemDesc(description, visual, resLock(), qotTaskQueue());
}

u32 Elements(const gal::CGeometryData::TStream& s) {
  return s.mBegin && !s.mConst && s.mStride ? u32(u64(s.mEnd - s.mBegin) / s.mStride) : 0;
}

}  // namespace

CVisualPS::~CVisualPS() { mSystem.reset(); }

int CVisualPS::Init(u32 flags) {
  const gal::CGeometry::TRef geometry =
      gal::CGeometry::Create(kVisPS.Get(), gal::TResourceLoader(&OnGeometryLoad), dtl::any(), true);
  if (geometry) SetOwnGeometryResource(geometry);
  const int base = CVisual::Init(flags | 0xC3);
  if (!mSystem) mSystem = CParticleSystem::TRef(cfg::CreateObject<CParticleSystem>(0));
  return base && mSystem && geometry ? 1 : 0;
}

int CVisualPS::Update(float seconds) {
  CScnObj* owner = GetOwner();
  const CScnGrp* group = owner ? owner->GetGroup() : nullptr;
  if (IsEnabled() && owner && (owner->GetFlags() & kFlagVisible) && group && (group->GetFlags() & kFlagVisible))
    if (CScene* scene = group->GetScene()) scene->AddActiveParticleSystem(this);
  return CVisual::Update(seconds);
}

void CVisualPS::SetEnabled(bool enabled) {
  const bool was = IsEnabled();
  CVisual::SetEnabled(enabled);
  if (!was && enabled && mSystem) mSystem->Restart();
}

CVisual::TRef CVisualPS::Clone() const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  CVisualPS& ps = static_cast<CVisualPS&>(*copy);
  if (!ps.Init(0) || !ps.mSystem || !mSystem) return copy;
  ps.mSystem->CopySettings(*mSystem);
  for (const TMaterialEntry& m : mMaterials) ps.AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  if (ps.GetMaterialCount() == 1) ps.mSystem->Restart();
  return copy;
}

qot::HashStringNS CVisualPS::GetType() const { return kVisPS.Get(); }

const CVisualGeometry::TBox* CVisualPS::GetBoundingBox() const {
  if (!mSystem) return nullptr;
  mBox.mMin = mSystem->GetBoxMin();
  mBox.mMax = mSystem->GetBoxMax();
  return &mBox;
}

const CVisualGeometry::TSphere* CVisualPS::GetBoundingSphere() const {
  if (!mSystem) return nullptr;
  mSphere.mCenter = mSystem->GetSphereCentre();
  mSphere.mRadius = mSystem->GetSphereRadius();
  return &mSphere;
}

bool CVisualPS::Simulate(float seconds) {
  CScnObj* owner = GetOwner();
  if (!owner || !mSystem) return true;
  GMat3x4<float> world;
  owner->GetWorldMatrix(world);
  if (!mSystem->Step(seconds, world)) return false;
  if (GetMaterialCount() > 0)
    if (CMaterial* material = GetMaterialAt(0).get(); material && !material->GetPrimitives().empty())
      material->SetTransforms(&mSystem->GetMatrix(), gal::TTypedRange<GMat3x4<float>>());
  NotifyBoundsChanged();
  return true;
}

void CVisualPS::BuildGeometry(gal::CRenderTarget& target) {
  if (!mSystem) return;
  const u32 flags = mSystem->GetSettings().mRelativeToParent ? (mFlags | kFlagOwnTransform)
                                                             : (mFlags & ~u32(kFlagOwnTransform));
  if (flags != mFlags) SetFlags(flags);
  const CVisualGeometry::TRef& view = GetGeometry();
  gal::CGeometry* g = view ? view->GetResource() : nullptr;
  if (!g || g->GetSubSetCount() == 0) return;
  const u32 n = mSystem->GetPool().GetCount();
  // Failures keep the previous frame's quads.
  if (!g->ResizeSubSet(0, n * 4, n * 6)) return;
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return;
  if (gal::CGeometryData* data = g->GetVertexFormat()) {
    const auto& position = data->GetStream(kStreamPosition);
    const auto& color = data->GetStream(kStreamColor);
    const auto& uv = data->GetStream(kStreamUV);
    const auto& index = data->GetStream(kStreamIndex);
    TParticleStreams out;
    out.position = position.mBegin, out.positionStride = position.mStride;
    out.color = color.mBegin, out.colorStride = color.mStride;
    out.uv = uv.mBegin, out.uvStride = uv.mStride;
    out.index = index.mBegin && !index.mConst ? index.mBegin : nullptr;
    out.baseVertex = g->GetFirstVertex() + g->GetSubSet(0).mFirstVertex;
    const u32 p = Elements(position), c = Elements(color), t = Elements(uv);
    out.vertexCapacity = p < c ? (p < t ? p : t) : (c < t ? c : t);
    out.indexCapacity = index.mBegin ? u32(u64(index.mEnd - index.mBegin) / 2) : 0;
    // Quads past 16-bit vertex numbers would wrap onto the first ones.
    if (u64(out.baseVertex) + u64(n) * 4 <= 65536) mSystem->BuildVertices(out, target.GetView(), target.GetFrontFace());
  }
  const GVec3<float>& lo = mSystem->GetBoxMin();
  const GVec3<float>& hi = mSystem->GetBoxMax();
  const GVec3<float> h = (hi - lo) * 0.5f;
  const float radius = h.x > h.y ? (h.x > h.z ? h.x : h.z) : (h.y > h.z ? h.y : h.z);
  g->Unlock(gal::CGeometry::kBVGiven, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, radius);
}

const qot::HashStringNS& CVisualPS::GetKindName() { return kVisPS.Get(); }

CVisualFactory<CVisualPS>& CVisualPS::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualPS>* sFactory = ::new CVisualFactory<CVisualPS>(&ReadPS);
  return *sFactory;
}

CVisual* CVisualPS::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

CVisual* CVisualPS::Create(const resLock& description) { return GetFactory().visual_create(description, kVisPS.Get()); }

void CVisualPS::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx
