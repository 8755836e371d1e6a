#include "gfx/visuals/CVisualTail.h"

#include <cmath>

#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "res/EType.h"
#include "visuals/VisualStreams.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisTail("visTail");

bool ReadTail(CVisualTail& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadTailDesc(description, visual, resLock(), qotTaskQueue());
}

// R^T (p - t): a world point in the space of the matrix.
GVec3<float> ToLocal(const GMat3x4<float>& m, const GVec3<float>& p) {
  const GVec3<float> d = p - m.Translation();
  return GVec3<float>(Dot(m.Column(0), d), Dot(m.Column(1), d), Dot(m.Column(2), d));
}

float OutsideBy(float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); }

}  // namespace

CVisualTail::CVisualTail() { mSamples.resize(10); }

CVisualTail::~CVisualTail() { mSamples.free_mem(); }

int CVisualTail::Init(u32 flags) {
  const gal::CGeometry::TRef geometry =
      visuals::MakeOwnGeometry(kVisTail.c_str(), &visuals::SetUpColouredGeometry, dtl::any());
  if (geometry) SetOwnGeometryResource(geometry);
  const int base = CVisual::Init(flags | 0x47);
  return base && geometry && !mSamples.empty() ? 1 : 0;
}

void CVisualTail::SetLength(u32 length) {
  // An empty ring would take every sample position modulo zero.
  if (length < 1) length = 1;
  if (length > kMaxLength) length = kMaxLength;
  if (!mSamples.resize(length)) mSamples.resize(1);
  for (GVec3<float>& p : mSamples) p = GVec3<float>(0, 0, 0);
  mTail = mHead = 0;
  mFull = false;
}

u32 CVisualTail::GetSampleCount() const {
  const u32 size = mSamples.size();
  if (mFull || size == 0) return size;
  return mHead >= mTail ? mHead - mTail : size - mTail + mHead;
}

int CVisualTail::Update(float seconds) {
  mSampleTime += seconds;
  const u32 size = mSamples.size();
  if (mSampleTime > kSamplePeriod && size > 0) {
    // Off its object the tail has no position to sample (the world's origin would streak the ribbon
    // there once it is on an object again).
    CScnObj* owner = GetOwner();
    const GVec3<float> p = owner ? owner->GetWorldPosition() : GVec3<float>(0, 0, 0);
    const u32 last = mHead == 0 ? size - 1 : mHead - 1;
    const bool empty = mHead == mTail && !mFull;
    if (owner && (empty || !(mSamples[last] == p))) {
      mSamples[mHead] = p;
      mHead = (mHead + 1) % size;
      if (mHead == mTail) {
        mTail = (mTail + 1) % size;
        mFull = true;
      }
    }
    mTotalTime += kSamplePeriod;
    mSampleTime = std::fmod(mSampleTime, kSamplePeriod);
  }
  return CVisual::Update(seconds);
}

CVisual::TRef CVisualTail::Clone() const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  CVisualTail& tail = static_cast<CVisualTail&>(*copy);
  tail.Init(0);
  for (const TMaterialEntry& m : mMaterials) tail.AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  tail.mRangeMin = mRangeMin, tail.mRangeMax = mRangeMax;
  tail.mFadeRange = mFadeRange;
  tail.mBox = mBox, tail.mSphere = mSphere;
  tail.mTextureColumn = mTextureColumn;
  tail.mSampleTime = mSampleTime;
  tail.mFadeOut = mFadeOut;
  tail.mTotalTime = mTotalTime;
  tail.mWidth = mWidth;
  if (tail.mSamples.resize(mSamples.size())) {
    for (u32 i = 0; i < mSamples.size(); ++i) tail.mSamples[i] = mSamples[i];
    tail.mFull = mFull, tail.mTail = mTail, tail.mHead = mHead;
  }
  return copy;
}

qot::HashStringNS CVisualTail::GetType() const { return kVisTail.Get(); }

const CVisualGeometry::TBox* CVisualTail::GetBoundingBox() const { return &mBox; }

const CVisualGeometry::TSphere* CVisualTail::GetBoundingSphere() const { return &mSphere; }

void CVisualTail::BuildGeometry(gal::CRenderTarget& target) {
  mBox.mMin = GVec3<float>(3.402823e38f, 3.402823e38f, 3.402823e38f);
  mBox.mMax = -mBox.mMin;
  CScnObj* owner = GetOwner();
  const CVisualGeometry::TRef& view = GetOwnGeometry();
  gal::CGeometry* g = view ? view->GetResource() : nullptr;
  if (!g || g->GetSubSetCount() == 0) return;
  GMat3x4<float> world = GMat3x4<float>::Identity();
  if (owner) owner->GetWorldMatrix(world);
  const GVec3<float> camera = ToLocal(world, visuals::CameraPosition(target.GetView()));

  const u32 size = mSamples.size();
  const u32 n = GetSampleCount();
  if (n < 2 || u64(g->GetSubSet(0).mFirstVertex) + u64(n) * 2 > visuals::kMaxVertices) {
    g->ResizeSubSet(0, 0, 0);
    return;
  }
  if (!g->ResizeSubSet(0, 2 * n, 6 * (n - 1))) return;
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return;
  visuals::TStreams out;
  if (out.Open(*g, 0)) {
    const s32 step = s32(255 / n);
    // Long past the fade the product leaves int range; it only ever ends at or below -255.
    const double fade = mFadeOut > 0.0f ? -255.0 * double(mTotalTime) / double(mFadeOut) : 0.0;
    s32 a = fade < -1.0e6 ? -1000000 : s32(fade);
    float tv = 1.0f;
    const float u0 = float(mTextureColumn) * 0.49f, u1 = float(mTextureColumn + 1) * 0.49f;
    GVec3<float> w(0, 0, 0);
    for (u32 k = 0; k < n; ++k) {
      const u32 i = (GetOldest() + k) % size;
      const u32 next = (i + 1) % size;
      a += step;
      GVec3<float> point(0, 0, 0);
      u32 alpha = 0;
      if (k + 1 < n) {
        point = ToLocal(world, mSamples[i]);
        w = Normalized(Cross(point - camera, ToLocal(world, mSamples[next]) - point)) * mWidth;
        alpha = u32(a > 0 ? a : 0);
      }
      if (mFadeRange != 0.0f) {
        // The newest pair's alpha is 0 whatever its next slot holds.
        const GVec3<float>& p = mSamples[next];
        float e = OutsideBy(p.x, mRangeMin.x, mRangeMax.x) + OutsideBy(p.y, mRangeMin.y, mRangeMax.y) +
                  OutsideBy(p.z, mRangeMin.z, mRangeMax.z);
        if (e > mFadeRange) e = mFadeRange;
        const float f = float(alpha & 0xFFu) * (mFadeRange - e) / mFadeRange;
        alpha = f > 0.0f ? u32(f) : 0u;
      }
      const u32 colour = visuals::WhiteWithAlpha(alpha);
      const GVec3<float> left = point + w, right = point - w;
      out.Vertex(2 * k, left, colour, u0, tv);
      out.Vertex(2 * k + 1, right, colour, u1, tv);
      for (const GVec3<float>* q : {&left, &right}) {
        mBox.mMin = GVec3<float>(q->x < mBox.mMin.x ? q->x : mBox.mMin.x, q->y < mBox.mMin.y ? q->y : mBox.mMin.y,
                                 q->z < mBox.mMin.z ? q->z : mBox.mMin.z);
        mBox.mMax = GVec3<float>(q->x > mBox.mMax.x ? q->x : mBox.mMax.x, q->y > mBox.mMax.y ? q->y : mBox.mMax.y,
                                 q->z > mBox.mMax.z ? q->z : mBox.mMax.z);
      }
      tv -= 1.0f / float(n);
      if (k > 0) out.Quad(6 * (k - 1), 2 * (k - 1));
    }
  }
  g->Unlock(gal::CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0);
  mSphere.mCenter = (mBox.mMin + mBox.mMax) * 0.5f;
  mSphere.mRadius = visuals::LargestHalfExtent(mBox.mMin, mBox.mMax);
}

const qot::HashStringNS& CVisualTail::GetKindName() { return kVisTail.Get(); }

CVisualFactory<CVisualTail>& CVisualTail::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualTail>* sFactory = ::new CVisualFactory<CVisualTail>(&ReadTail);
  return *sFactory;
}

CVisual* CVisualTail::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

CVisual* CVisualTail::Create(const resLock& description) { return GetFactory().visual_create(description, kVisTail.Get()); }

void CVisualTail::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx
