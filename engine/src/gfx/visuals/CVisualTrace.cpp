#include "gfx/visuals/CVisualTrace.h"

#include <cmath>

#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "qot/random.h"
#include "res/EType.h"
#include "visuals/VisualStreams.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisTrace("visTRACE");
constexpr float kFar = 3.402823e38f;

bool ReadTrace(CVisualTrace& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadTraceDesc(description, visual, resLock(), qotTaskQueue());
}

}  // namespace

// ---- the tracer

CTracer::CTracer() { Reset(); }

CTracer::~CTracer() { mTraces.free_mem(); }

void CTracer::Reset() {
  if (!mTraces.resize(mMaxTraces)) {
    mTraces.clear();
    mMaxTraces = 0;
  }
  for (TTraceInstance& t : mTraces) {
    t.mActiveFlag = false;
    t.mHold.reset();
  }
  mActive = 0;
}

bool CTracer::SetMaxTraces(u32 count) {
  mMaxTraces = count < kMaxTraces ? count : kMaxTraces;
  Reset();
  return mMaxTraces == (count < kMaxTraces ? count : kMaxTraces);
}

void CTracer::SetColor(const GColor<float>& color) {
  for (u32 k = 0; k < 4; ++k) {
    const float c = color[k];
    // NaN compares false both ways and stays out.
    mColor[k] = u32((c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f) * 255.0f);
  }
}

s32 CTracer::AddTrace(const GVec3<float>& start, const GVec3<float>& end, s32 tag) {
  const float r = qot::RandomFloat();
  if (mVisibleChance < r) return -1;
  if (mTraces.empty()) return -1;
  u32 slot = 0;
  while (slot < mTraces.size() && mTraces[slot].mActiveFlag) ++slot;
  if (slot == mTraces.size()) return -1;
  TTraceInstance& t = mTraces[slot];
  t.mActiveFlag = true;
  t.mLife = mLifeTime;
  t.mTravelled = mOffset[0] + (mOffset[1] - mOffset[0]) * qot::RandomFloat();
  t.mStart = start;
  t.mEnd = end;
  t.mDir = Normalized(end - start);
  t.mDistance = Length(end - start);
  t.mHoldFrames = 0;
  t.mTag = tag;
  t.mHold.reset();
  ++mActive;
  return s32(slot);
}

void CTracer::StopTrace(s32 slot, s32 tag) {
  if (slot < 0 || u32(slot) >= mTraces.size()) return;
  TTraceInstance& t = mTraces[u32(slot)];
  if (t.mActiveFlag && t.mTag == tag) t.mLife = -1.0f;
}

GVec3<float> CTracer::GetStart(s32 slot) const {
  return slot >= 0 && u32(slot) < mTraces.size() ? mTraces[u32(slot)].mStart : GVec3<float>(kFar, kFar, kFar);
}

GVec3<float> CTracer::GetEnd(s32 slot) const {
  return slot >= 0 && u32(slot) < mTraces.size() ? mTraces[u32(slot)].mEnd : GVec3<float>(kFar, kFar, kFar);
}

void CTracer::Update(float seconds) {
  if (mActive == 0) return;
  // `seen` counts the live tracers passed; one that ends leaves the count, so the walk stops only
  // once every tracer still flying has moved.
  u32 seen = 0;
  for (TTraceInstance& t : mTraces) {
    if (seen >= mActive) break;
    if (t.mHoldFrames > 0) --t.mHoldFrames;
    else t.mHold.reset();
    if (!t.mActiveFlag) continue;
    ++seen;
    if (t.mLife > 0.0f) t.mLife -= seconds;
    if (t.mLife < 0.0f) {
      t.mActiveFlag = false;
      --mActive;
      --seen;
      continue;
    }
    if (mSpeed > 0.0f) {
      t.mTravelled += seconds * mSpeed;
      if (t.mTravelled > t.mDistance) {
        t.mActiveFlag = false;
        --mActive;
        --seen;
      }
    } else if (t.mDistance < t.mTravelled) {
      t.mLife = 0.0f;
    }
  }
}

void CTracer::BuildQuads(gal::CGeometry& geometry, u32 subset, const GVec3<float>& camera) const {
  const u32 n = mActive;
  if (subset >= geometry.GetSubSetCount()) return;
  const u64 base = u64(geometry.GetSubSet(subset).mFirstVertex);
  if (base + u64(n) * 4 > visuals::kMaxVertices) return;
  if (!geometry.ResizeSubSet(subset, n * 4, n * 6)) return;
  if (geometry.Lock(gal::CGeometryBuffer::kLockWrite, s32(subset)) != 1) return;
  visuals::TStreams out;
  if (out.Open(geometry, subset)) {
    const u32 colour = mColor[0] | mColor[1] << 8 | mColor[2] << 16 | mColor[3] << 24;
    u32 q = 0;
    for (const TTraceInstance& t : mTraces) {
      if (q >= n) break;
      if (!t.mActiveFlag) continue;
      const GVec3<float>& d = t.mDir;
      const GVec3<float> w = Normalized(Cross(d, camera - t.mEnd)) * mWidth;
      GVec3<float> head = t.mEnd, tail = t.mStart;
      if (mSpeed > 0.0f) {
        head = t.mStart + d * t.mTravelled;
        tail = t.mTravelled >= mLength ? head - d * mLength : t.mStart;
      }
      const u32 v = q * 4;
      out.Vertex(v, head - w, colour, 0.0f, 1.0f);
      out.Vertex(v + 1, tail - w, colour, 1.0f, 1.0f);
      out.Vertex(v + 2, head + w, colour, 0.0f, 0.0f);
      out.Vertex(v + 3, tail + w, colour, 1.0f, 0.0f);
      out.Quad(q * 6, v);
      ++q;
    }
  }
  geometry.Unlock(gal::CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0);
}

// ---- the visual

CVisualTrace::CVisualTrace() : mTracer(cfg::CreateObject<CTracer>(0)) {}

CVisualTrace::~CVisualTrace() {
  if (mTracer) cfg::DestroyObject(0, mTracer);
}

int CVisualTrace::Init(u32 flags) {
  const gal::CGeometry::TRef geometry = visuals::MakeOwnGeometry(kVisTrace.c_str(), &visuals::SetUpColouredGeometry, dtl::any());
  if (geometry) {
    mSubset = geometry->GetSubSetCount() > 0 ? 0 : -1;
    SetOwnGeometryResource(geometry);
  }
  if (mTracer) mTracer->Reset();
  const int base = CVisual::Init(flags | 0x47);
  return base && geometry && mTracer && mSubset >= 0 ? 1 : 0;
}

int CVisualTrace::Update(float seconds) {
  if (mTracer) mTracer->Update(seconds);
  const int result = CVisual::Update(seconds);
  NotifyBoundsChanged();
  return result;
}

CVisual::TRef CVisualTrace::Clone() const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  CVisualTrace& trace = static_cast<CVisualTrace&>(*copy);
  trace.Init(0);
  for (const TMaterialEntry& m : mMaterials) trace.AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  if (!trace.mTracer || !mTracer) return copy;
  CTracer& to = *trace.mTracer;
  const CTracer& from = *mTracer;
  to.mWidth = from.mWidth;
  to.mLength = from.mLength;
  to.mOffset[0] = from.mOffset[0], to.mOffset[1] = from.mOffset[1];
  to.mSpeed = from.mSpeed;
  for (u32 k = 0; k < 4; ++k) to.mColor[k] = from.mColor[k];
  to.mVisibleChance = from.mVisibleChance;
  to.SetMaxTraces(from.GetMaxTraces());
  to.mLifeTime = from.mLifeTime;
  for (u32 k = 0; k < from.GetActive(); ++k) to.AddTrace(from.GetStart(s32(k)), from.GetEnd(s32(k)), s32(k));
  return copy;
}

qot::HashStringNS CVisualTrace::GetType() const { return kVisTrace.Get(); }

const CVisualGeometry::TBox* CVisualTrace::GetBoundingBox() const {
  static const CVisualGeometry::TBox kBox{GVec3<float>(-4096, -4096, -4096), GVec3<float>(4096, 4096, 4096)};
  return &kBox;
}

const CVisualGeometry::TSphere* CVisualTrace::GetBoundingSphere() const {
  static const CVisualGeometry::TSphere kSphere{GVec3<float>(0, 0, 0), 8192.0f};
  return &kSphere;
}

void CVisualTrace::BuildGeometry(gal::CRenderTarget& target) {
  const CVisualGeometry::TRef& view = GetOwnGeometry();
  gal::CGeometry* g = view ? view->GetResource() : nullptr;
  if (!g || !mTracer || mSubset < 0) return;
  mTracer->BuildQuads(*g, u32(mSubset), visuals::CameraPosition(target.GetView()));
}

const qot::HashStringNS& CVisualTrace::GetKindName() { return kVisTrace.Get(); }

CVisualFactory<CVisualTrace>& CVisualTrace::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualTrace>* sFactory = ::new CVisualFactory<CVisualTrace>(&ReadTrace);
  return *sFactory;
}

CVisual* CVisualTrace::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

CVisual* CVisualTrace::Create(const resLock& description) {
  return GetFactory().visual_create(description, kVisTrace.Get());
}

void CVisualTrace::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx
