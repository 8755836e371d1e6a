#include "gfx/api/CGuiSpriteBatch.h"

#include <cstring>
#include <new>

#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gfx/api/Names.h"
#include "gfx/api/Projection.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"

namespace qoz::gfx {

namespace {

constexpr u32 kPoolChunkBytes = 4096;
// Position, colour and one texture coordinate.
constexpr u32 kVertexFormat = gal::VertexFormat::kPosition | gal::VertexFormat::kColor0 | gal::VertexFormat::kTexUV0;
constexpr u32 kBufferMode = 1;
constexpr u32 kStreamPosition = 1, kStreamColor = 5, kStreamUV = 6;
// The 16-bit indices must reach every vertex: a range ends below this.
constexpr u32 kIndexedVertexLimit = 0xFFFF;

const qot::HashStringConst kGui("Gui");
const qot::HashStringConst kSpritePool("CGuiSpriteBatchObj::Sprites");

// The stream's i-th element, or null past the lock.
u8* Element(const gal::CGeometryData::TStream& s, u32 i, u32 bytes) {
  if (!s.mBegin || s.mConst) return nullptr;
  const u64 at = u64(i) * s.mStride;
  return at + bytes <= u64(s.mEnd - s.mBegin) ? s.mBegin + at : nullptr;
}

}  // namespace

CGuiSpriteBatchObj::TRef CGuiSpriteBatchObj::Create(const qot::HashStringNS& name) {
  return TRef(cfg::CreateObject<CGuiSpriteBatchObj>(0, cfg::TMemoryMonitorInfo(), name));
}

CGuiSpriteBatchObj::CGuiSpriteBatchObj(const qot::HashStringNS& name) : CGuiObj(name) {
  if (gal::CRenderAPI* api = qot::GetRenderAPI())
    if (gal::CRenderManager* manager = api->GetRenderManager()) mPassIndex = manager->FindPass(names::kDiffuseOpaque);
  mShader = gal::CShader::TRef(gal::CShader::Find(kGui));
  mPool = cfg::CreateObject<dtl::rawPool>(0);
  static_assert(alignof(CGuiSprite) <= 16, "pool items are 16-byte aligned");
  if (mPool && !mPool->init(sizeof(CGuiSprite), kPoolChunkBytes, kSpritePool.Get().c_str())) {
    cfg::DestroyObject(0, mPool);
    mPool = nullptr;
  }
  mGeometry = gal::CGeometry::Create(names::kGuiSpriteBatchObj,
                                     gal::TResourceLoader(this, &CGuiSpriteBatchObj::OnGeometryLoad), dtl::any(), true);
  if (mShader) mShader->AddListener(gal::TResourceListener(this, &CGuiSpriteBatchObj::OnShaderEvent));
  gal::TPrimitiveTransforms::Set(mTransforms, nullptr, gal::TTypedRange<GMat3x4<float>>(), gal::TTypedRange<u8>(), 1);
}

CGuiSpriteBatchObj::~CGuiSpriteBatchObj() {
  if (mShader) mShader->RemoveListener(gal::TResourceListener(this, &CGuiSpriteBatchObj::OnShaderEvent));
  // Sprites only the draw list held land on the free list here; every sprite is then either free
  // (no reference) or still held, and those outlive the batch, taking the pool down with the last.
  mDrawList.clear();
  mFreeList.clear();
  for (CGuiSprite* sprite : mAllSprites) {
    if (sprite->GetRefCount() > 0) {
      sprite->Orphan(mPool);
      continue;
    }
    sprite->~CGuiSprite();
    mPool->free(sprite);
  }
  mAllSprites.clear();
  if (mPool && mPool->count() == 0) cfg::DestroyObject(0, mPool);
  mPool = nullptr;
  mPrimitives.clear();
  if (mGeometry) mGeometry->SetLoader(gal::TResourceLoader(), dtl::any());
}

bool CGuiSpriteBatchObj::OnGeometryLoad(gal::CResource* resource, const dtl::any&) {
  if (mGeometry && resource != mGeometry.get()) return false;
  if (resource->IsLoaded()) return true;
  return static_cast<gal::CGeometry*>(resource)->Setup(0, kVertexFormat, kBufferMode) == 1;
}

void CGuiSpriteBatchObj::OnShaderEvent(const gal::CResource*, gal::Resource::EEvent event) {
  if (event == gal::Resource::kLoaded) {
    // Each primitive keeps its own block: the one of the run's first sprite it last drew.
    for (const gal::CRenderPrimitive::TRef& p : mPrimitives) p->SetShader(mShader.get(), p->GetLocalParams());
  } else if (event == gal::Resource::kReloading) {
    for (const gal::CRenderPrimitive::TRef& p : mPrimitives) p->SetShader(nullptr, nullptr);
  }
}

void CGuiSpriteBatchObj::Clear() {
  mDrawList.clear();
  mIndices.clear();
  mBlendMode = 0;
}

bool CGuiSpriteBatchObj::AddSprite(CGuiSprite* sprite) {
  if (!sprite || sprite->GetBatch() != this) return false;
  if (!mDrawList.push_back(dtl::CRefPtr<CGuiSprite>(sprite))) return false;
  sprite->SetBlendMode(mBlendMode);
  const u16 a = u16(sprite->GetFirstVertex());
  const u16 pattern[6] = {u16(a + 2), u16(a + 1), a, a, u16(a + 3), u16(a + 2)};
  for (u16 index : pattern) mIndices.push_back(index);
  return true;
}

CGuiSprite* CGuiSpriteBatchObj::NewSprite() {
  if (!mFreeList.empty()) {
    CGuiSprite* sprite = mFreeList.back();
    mFreeList.pop_back();
    return sprite;
  }
  // One more would need vertex numbers past 16 bits: its indices would wrap onto the first sprites.
  if (!mPool || !mShader || !mShader->GetParams() || mAllSprites.size() >= kMaxSprites) return nullptr;
  gal::CParams::TRef params = gal::CParams::Clone(*mShader->GetParams());
  if (!params) return nullptr;
  const u32 first = mVertices.size();
  if (!mVertices.resize(first + 4, TVertex()) || !mAllSprites.push_back(nullptr)) {
    mVertices.resize(first, TVertex());
    return nullptr;
  }
  void* item = mPool->alloc();
  if (!item) {
    mVertices.resize(first, TVertex());
    mAllSprites.pop_back();
    return nullptr;
  }
  CGuiSprite* sprite = ::new (item) CGuiSprite();
  sprite->Init(this, mGeometry.get(), params, s32(first));
  mAllSprites.back() = sprite;
  return sprite;
}

bool CGuiSpriteBatchObj::Upload() {
  gal::CGeometry& g = *mGeometry;
  if (g.GetSubSetCount() == 0) g.AddSubSet(qot::HashStringNS(), nullptr, 0);
  const u32 vertexCount = mVertices.size(), indexCount = mIndices.size();
  if (!g.ResizeSubSet(0, vertexCount, indexCount)) return false;
  const u32 base = g.GetFirstVertex() + g.GetSubSet(0).mFirstVertex;
  if (u64(base) + vertexCount > kIndexedVertexLimit) return false;
  if (g.Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return true;
  if (gal::CGeometryData* data = g.GetVertexFormat()) {
    const gal::CGeometryData::TStream& indices = data->GetStream(0);
    for (u32 i = 0; i < indexCount; ++i) {
      const u16 index = u16(mIndices[i] + base);
      if (u8* at = indices.mBegin && !indices.mConst && (u64(i) + 1) * 2 <= u64(indices.mEnd - indices.mBegin)
                       ? indices.mBegin + u64(i) * 2
                       : nullptr)
        std::memcpy(at, &index, 2);
    }
    const gal::CGeometryData::TStream& position = data->GetStream(kStreamPosition);
    const gal::CGeometryData::TStream& uv = data->GetStream(kStreamUV);
    const gal::CGeometryData::TStream& colour = data->GetStream(kStreamColor);
    for (u32 i = 0; i < vertexCount; ++i) {
      const TVertex& v = mVertices[i];
      const float p[3] = {v.x, v.y, v.z}, t[2] = {v.u, v.v};
      if (u8* at = Element(position, i, 12)) std::memcpy(at, p, 12);
      if (u8* at = Element(uv, i, 8)) std::memcpy(at, t, 8);
      // Little-endian: the bytes r, g, b, a in stream order.
      const u8 c[4] = {u8(v.color), u8(v.color >> 8), u8(v.color >> 16), u8(v.color >> 24)};
      if (u8* at = Element(colour, i, 4)) std::memcpy(at, c, 4);
    }
  }
  g.Unlock(gal::CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0);
  return true;
}

bool CGuiSpriteBatchObj::SameRun(const CGuiSprite& first, const CGuiSprite& next) {
  return next.GetSortKey() == first.GetSortKey() && next.GetTexture() == first.GetTexture() &&
         next.GetBlendMode() == first.GetBlendMode();
}

bool CGuiSpriteBatchObj::Render(gal::CRenderTarget* target) {
  // The developers' switch hides the sprite pass: the batch is not even asked to draw.
  if (gal::Stats().mHideSprites) return true;
  return target && Render(*target);
}

bool CGuiSpriteBatchObj::Render(gal::CRenderTarget& target) {
  if (mDrawList.empty()) return true;
  if (!mGeometry || !Upload()) return false;

  target.PushState();
  target.SetView(GMat3x4<float>::Identity());
  target.SetProjection(BuildPixelProjection(qot::GetVirtualWidth(), qot::GetVirtualHeight()));
  if (!target.BeginPass(mPassIndex)) {
    target.PopState();
    return true;
  }

  const u32 firstIndex = mGeometry->GetFirstIndex() + (mGeometry->GetSubSetCount() ? mGeometry->GetSubSet(0).mFirstIndex : 0);
  gal::TStats& stats = gal::Stats();
  ++stats.mFrame.mSpriteBatchRenders;
  u32 triangles = 0, run = 0;
  for (u32 start = 0; start < mDrawList.size(); ++run) {
    const CGuiSprite& head = *mDrawList[start];
    u32 end = start + 1;
    while (end < mDrawList.size() && SameRun(head, *mDrawList[end])) ++end;
    const u32 n = end - start;
    if (mPrimitives.size() < run + 1) {
      gal::CRenderPrimitive::TRef p = gal::CRenderPrimitive::Create();
      if (!p) break;
      p->SetGeometry(mGeometry.get());
      p->SetTransforms(mTransforms);
      if (!mPrimitives.push_back(p)) break;
    }
    gal::CRenderPrimitive* p = mPrimitives[run].get();
    p->SetShader(mShader.get(), head.GetParams());
    p->UpdateCaches();
    p->SetIndexRange(firstIndex + 3 * triangles, firstIndex + 3 * (triangles + 2 * n));
    target.Draw(&p, &p + 1, run, nullptr);
    ++stats.mFrame.mSpriteBatchDraws;
    triangles += 2 * n;
    start = end;
  }
  stats.mFrame.mSpriteBatchTriangles += triangles;
  target.EndPass();
  target.PopState();
  return true;
}

}  // namespace qoz::gfx
