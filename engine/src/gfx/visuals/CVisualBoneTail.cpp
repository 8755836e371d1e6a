#include "gfx/visuals/CVisualBoneTail.h"

#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "res/EType.h"
#include "visuals/VisualStreams.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisBoneTail("visBoneTail");

bool ReadBoneTail(CVisualBoneTail& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadBoneTailDesc(description, visual, resLock(), qotTaskQueue());
}

GVec3<float> ToLocal(const GMat3x4<float>& m, const GVec3<float>& p) {
  const GVec3<float> d = p - m.Translation();
  return GVec3<float>(Dot(m.Column(0), d), Dot(m.Column(1), d), Dot(m.Column(2), d));
}

// The sample count a ring really holds: an unset count stands for none.
u32 RingSamples(u32 maxSamples) { return maxSamples > CVisualBoneTail::kMaxSamples ? 0 : maxSamples; }

}  // namespace

// ---- one bone's trail

CVisualBoneTail::CBoneTrail::CBoneTrail(const qot::HashStringNS& bone, u32 maxSamples, float duration)
    : mBoneName(bone), mDuration(duration) {
  Resize(maxSamples);
}

CVisualBoneTail::CBoneTrail::~CBoneTrail() { mSamples.free_mem(); }

bool CVisualBoneTail::CBoneTrail::Resize(u32 maxSamples) {
  mTail = mHead = 0;
  if (!mSamples.resize(RingSamples(maxSamples) + 1)) return false;
  for (TBoneSample& s : mSamples) s = TBoneSample();
  return true;
}

u32 CVisualBoneTail::CBoneTrail::GetCount() const {
  const u32 size = mSamples.size();
  if (size == 0) return 0;
  return mHead >= mTail ? mHead - mTail : size - mTail + mHead;
}

void CVisualBoneTail::CBoneTrail::Record(const GVec3<float>& bone, const GVec3<float>& parent) {
  const u32 size = mSamples.size();
  if (size == 0) return;
  if (!IsEmpty()) {
    const TBoneSample& last = mSamples[mHead == 0 ? size - 1 : mHead - 1];
    if (Distance(last.mBone, bone) <= kMinMove && Distance(last.mParent, parent) <= kMinMove) return;
  }
  mSamples[mHead] = TBoneSample{bone, parent, 0.0f};
  mHead = (mHead + 1) % size;
  if (mHead == mTail) mTail = (mTail + 1) % size;
}

// ---- the visual

CVisualBoneTail::CVisualBoneTail() = default;

CVisualBoneTail::~CVisualBoneTail() {
  ClearTrails();
  mTrails.free_mem();
}

void CVisualBoneTail::ClearTrails() {
  for (CBoneTrail* t : mTrails) cfg::DestroyObject(0, t);
  mTrails.clear();
}

void CVisualBoneTail::SetMaxSamples(u32 n) {
  if (n > kMaxSamples) n = kMaxSamples;
  // The rings of the trails there are hold no more together than a description may ask.
  const u64 trails = mTrails.empty() ? 1 : mTrails.size();
  if ((u64(n) + 1) * trails > kMaxRingEntries) n = u32(kMaxRingEntries / trails - 1);
  mMaxSamples = n;
  for (CBoneTrail* t : mTrails) t->Resize(n);
}

void CVisualBoneTail::SetDuration(float seconds) {
  mDuration = seconds;
  for (CBoneTrail* t : mTrails) t->mDuration = seconds;
}

bool CVisualBoneTail::AddBone(const qot::HashStringNS& name) {
  if ((u64(mTrails.size()) + 1) * (u64(RingSamples(mMaxSamples)) + 1) > kMaxRingEntries) return false;
  CBoneTrail* trail = cfg::CreateObject<CBoneTrail>(0, cfg::TMemoryMonitorInfo(), name, mMaxSamples, mDuration);
  if (!trail) return false;
  if (trail->mSamples.empty() || !mTrails.push_back(trail)) {
    cfg::DestroyObject(0, trail);
    return false;
  }
  return true;
}

void CVisualBoneTail::ClearBones() {
  ClearTrails();
  mBound = false;
}

int CVisualBoneTail::Init(u32 flags) {
  const gal::CGeometry::TRef geometry =
      visuals::MakeOwnGeometry(kVisBoneTail.c_str(), &visuals::SetUpColouredGeometry, dtl::any());
  if (geometry) {
    // Room for every trail full; a trail of no samples needs none (12c - 12 would wrap).
    const u64 c = u64(mTrails.size()) * RingSamples(mMaxSamples);
    if (c > 0 && c * 2 <= visuals::kMaxVertices) geometry->ResizeSubSet(0, u32(2 * c), u32(12 * c - 12));
    SetOwnGeometryResource(geometry);
  }
  const int base = CVisual::Init(flags | 0x47);
  return base && geometry ? 1 : 0;
}

int CVisualBoneTail::Update(float) {
  CScnObj* owner = GetOwner();
  if (!owner) return 1;
  if (!mBound) {
    for (u32 i = 0; i < mTrails.size();) {
      CScnFrame* bone = CScnFrame::FindByName(owner, mTrails[i]->mBoneName, 1);
      if (!bone) {
        cfg::DestroyObject(0, mTrails[i]);
        mTrails.erase(mTrails.begin() + i);
        continue;
      }
      mTrails[i]->mBone = dtl::CRefPtr<CScnFrame>(bone);
      ++i;
    }
    mBound = true;
  }
  for (CBoneTrail* t : mTrails) {
    CScnFrame* bone = t->mBone.get();
    if (!bone) continue;
    CScnFrame* parent = bone->GetParent();
    const GVec3<float> a = bone->GetWorldPosition();
    t->Record(a, parent ? parent->GetWorldPosition() : a);
  }
  return 1;
}

CVisual::TRef CVisualBoneTail::Clone() const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  CVisualBoneTail& tail = static_cast<CVisualBoneTail&>(*copy);
  tail.mBox = mBox, tail.mSphere = mSphere;
  tail.ClearTrails();
  tail.mMaxSamples = mMaxSamples;
  tail.mDuration = mDuration;
  for (const CBoneTrail* t : mTrails) tail.AddBone(t->mBoneName);
  tail.Init(0);
  for (const TMaterialEntry& m : mMaterials) tail.AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  return copy;
}

qot::HashStringNS CVisualBoneTail::GetType() const { return kVisBoneTail.Get(); }

const CVisualGeometry::TBox* CVisualBoneTail::GetBoundingBox() const { return &mBox; }

const CVisualGeometry::TSphere* CVisualBoneTail::GetBoundingSphere() const { return &mSphere; }

void CVisualBoneTail::BuildGeometry(gal::CRenderTarget&) {
  mBox.mMin = GVec3<float>(3.402823e38f, 3.402823e38f, 3.402823e38f);
  mBox.mMax = -mBox.mMin;
  const CVisualGeometry::TRef& view = GetOwnGeometry();
  gal::CGeometry* g = view ? view->GetResource() : nullptr;
  if (!g || g->GetSubSetCount() == 0) return;
  GMat3x4<float> world = GMat3x4<float>::Identity();
  if (CScnObj* owner = GetOwner()) owner->GetWorldMatrix(world);
  u64 vertices = 0, indices = 0;
  for (const CBoneTrail* t : mTrails) {
    const u32 n = t->GetCount();
    if (n < 2) continue;
    // Trails past what 16-bit indices name are left out.
    if (u64(g->GetSubSet(0).mFirstVertex) + vertices + 2 * n > visuals::kMaxVertices) break;
    vertices += 2 * n, indices += 12 * (n - 1);
  }
  if (!g->ResizeSubSet(0, u32(vertices), u32(indices))) return;
  if (vertices == 0) return;
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return;
  visuals::TStreams out;
  if (out.Open(*g, 0)) {
    u32 base = 0, k0 = 0;
    for (const CBoneTrail* t : mTrails) {
      const u32 n = t->GetCount();
      if (n < 2) continue;
      if (base + 2 * n > vertices) break;
      const u32 step = 255 / n;
      for (u32 k = 0; k < n; ++k) {
        const CBoneTrail::TBoneSample& s = t->GetSample(k);
        const GVec3<float> a = ToLocal(world, s.mBone), b = ToLocal(world, s.mParent);
        const u32 colour = visuals::WhiteWithAlpha(k * step);
        const float v = float(k) / float(n - 1);
        out.Vertex(base + 2 * k, a, colour, 0.0f, v);
        out.Vertex(base + 2 * k + 1, b, colour, 1.0f, v);
        for (const GVec3<float>* q : {&a, &b}) {
          mBox.mMin = GVec3<float>(q->x < mBox.mMin.x ? q->x : mBox.mMin.x, q->y < mBox.mMin.y ? q->y : mBox.mMin.y,
                                   q->z < mBox.mMin.z ? q->z : mBox.mMin.z);
          mBox.mMax = GVec3<float>(q->x > mBox.mMax.x ? q->x : mBox.mMax.x, q->y > mBox.mMax.y ? q->y : mBox.mMax.y,
                                   q->z > mBox.mMax.z ? q->z : mBox.mMax.z);
        }
        if (k == 0) continue;
        const u32 i = base + 2 * (k - 1);
        const u32 both[12] = {i, i + 1, i + 2, i + 1, i + 2, i + 3, i + 3, i + 2, i + 1, i + 2, i + 1, i};
        for (u32 j = 0; j < 12; ++j) out.Index(k0 + j, both[j]);
        k0 += 12;
      }
      base += 2 * n;
    }
  }
  g->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0);
  mSphere.mCenter = (mBox.mMin + mBox.mMax) * 0.5f;
  mSphere.mRadius = visuals::LargestHalfExtent(mBox.mMin, mBox.mMax);
}

const qot::HashStringNS& CVisualBoneTail::GetKindName() { return kVisBoneTail.Get(); }

CVisualFactory<CVisualBoneTail>& CVisualBoneTail::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualBoneTail>* sFactory = ::new CVisualFactory<CVisualBoneTail>(&ReadBoneTail);
  return *sFactory;
}

CVisual* CVisualBoneTail::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

CVisual* CVisualBoneTail::Create(const resLock& description) {
  return GetFactory().visual_create(description, kVisBoneTail.Get());
}

void CVisualBoneTail::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx
