#include "gfx/api/CGuiSprite.h"

#include <cmath>

#include "gal/CTexture.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/Names.h"
#include "qot/dtl/rawPool.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropDef.h"

namespace qoz {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

namespace {

// Looked up in the block of the first sprite that asks; a block laid out otherwise is searched on
// its own.
s32 gTextureSlot = -1;
s32 gBlendSlot = -1;

template <class T>
s32 SlotOf(const gal::CParams* block, s32& shared, const qot::HashStringNS& name) {
  if (!block) return -1;
  const u16 definition = CPropDef(name, CPropTypeBuilder<T>::Value()).GetIndex();
  if (shared < 0) shared = block->FindSlot(definition);
  if (shared >= 0 && u32(shared) < block->GetSlotCount() && block->GetDefinition(u32(shared)) == definition)
    return shared;
  return block->FindSlot(definition);
}

}  // namespace

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture) : mTexture(texture) {
  if (const dtl::CRefPtrConst<gal::CTexture> t = texture.GetTexture()) {
    mWidth = float(t->GetWidth());
    mHeight = float(t->GetHeight());
  }
}

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float width, float height)
    : mTexture(texture), mWidth(width), mHeight(height) {}

gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float w, float h)
    : mTexture(texture) {
  const dtl::CRefPtrConst<gal::CTexture> t = texture.GetTexture();
  // Without texels there is nothing to divide by: the description draws nothing.
  if (!t || !t->GetWidth() || !t->GetHeight()) return;
  const float tw = float(t->GetWidth()), th = float(t->GetHeight());
  mU0 = x / tw;
  mV0 = y / th;
  mU1 = (x + w) / tw;
  mV1 = (y + h) / th;
  mWidth = w;
  mHeight = h;
}

namespace gfx {

void CGuiSprite::Destroy() {
  if (mBatch) {
    mBatch->Recycle(this);
    return;
  }
  dtl::rawPool* pool = mOrphanPool;
  this->~CGuiSprite();
  if (!pool) return;
  pool->free(this);
  if (pool->count() == 0) cfg::DestroyObject(0, pool);
}

void CGuiSprite::Orphan(dtl::rawPool* pool) {
  mBatch = nullptr;
  mOrphanPool = pool;
}

void CGuiSprite::Init(CGuiSpriteBatchObj* batch, gal::CGeometry* geometry, const gal::CParams::TRef& params,
                      s32 firstVertex) {
  mBatch = batch;
  mGeometry = gal::CGeometry::TRef(geometry);
  mParams = params;
  mFirstVertex = firstVertex;
  TextureSlot();
  BlendSlot();
}

s32 CGuiSprite::TextureSlot() const { return SlotOf<TTextureRef>(mParams.get(), gTextureSlot, names::kTexture); }
s32 CGuiSprite::BlendSlot() const { return SlotOf<u32>(mParams.get(), gBlendSlot, names::kBlendMode); }

const gal::CTexture* CGuiSprite::GetTexture() const {
  const s32 slot = TextureSlot();
  return slot >= 0 ? mParams->GetValue<TTextureRef>(u32(slot)).get() : nullptr;
}

u32 CGuiSprite::GetBlendMode() const {
  const s32 slot = BlendSlot();
  return slot >= 0 ? mParams->GetValue<u32>(u32(slot)) : 0u;
}

u32 CGuiSprite::PackColor(const GColor<float>& colour) {
  const auto byte = [](float c) -> u32 {
    // Outside [0, 1] a component would spill into its neighbour (or convert a negative, which is
    // undefined); not a number fails both tests and reads 0.
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return u32(c * 255.0f);
  };
  return byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16 | byte(colour.a) << 24;
}

bool CGuiSprite::SetRotatedQuad(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                                GColor<float> colour, const GVec2<float>& scale) {
  if (desc.mTexture.IsEmpty()) return false;
  mPosition = position;
  mWidth = desc.mWidth;
  mHeight = desc.mHeight;
  mOffsetX = desc.mOffsetX;
  mOffsetY = desc.mOffsetY;
  mU0 = desc.mU0;
  mV0 = desc.mV0;
  mU1 = desc.mU1;
  mV1 = desc.mV1;
  mColor = colour;
  mAngle = angle;
  mScale = scale;
  mUVAngle = 0.0f;
  const s32 slot = TextureSlot();
  if (slot >= 0) mParams->SetValue<TTextureRef>(u32(slot), desc.mTexture.GetTexture(), false);
  UpdatePositions();
  UpdateColors();
  UpdateUVs();
  UpdateSortKey();
  return true;
}

bool CGuiSprite::SetClippedQuad(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& rect,
                                GColor<float> colour, const GVec2<float>& scale) {
  const float x0 = rect.x, y0 = rect.y, x1 = rect.z, y1 = rect.w;
  const float sx = scale.x, sy = scale.y;
  float w = desc.mWidth, h = desc.mHeight;
  float left = position.x - desc.mOffsetX * sx;
  float top = position.y - desc.mOffsetY * sy;
  if (left > x1 || top > y1 || left + sx * w < x0 || top + sy * h < y0) return false;
  gfxGuiSpriteDesc clipped = desc;
  const float du = (desc.mU1 - desc.mU0) / w, dv = (desc.mV1 - desc.mV0) / h;
  if (left < x0) {
    const float cut = (x0 - left) / sx;
    clipped.mU0 += du * cut;
    w -= cut;
    left = x0;
  }
  if (left + sx * w > x1) {
    const float cut = (left + sx * w - x1) / sx;
    clipped.mU1 -= du * cut;
    w -= cut;
  }
  if (top < y0) {
    const float cut = (y0 - top) / sy;
    clipped.mV0 += dv * cut;
    h -= cut;
    top = y0;
  }
  if (top + sy * h > y1) {
    const float cut = (top + sy * h - y1) / sy;
    clipped.mV1 -= dv * cut;
    h -= cut;
  }
  // Also false for a size that is not a number (a zero scale or size divided by).
  if (!(w > 0.0f) || !(h > 0.0f)) return false;
  clipped.mWidth = w;
  clipped.mHeight = h;
  clipped.mOffsetX = 0.0f;
  clipped.mOffsetY = 0.0f;
  return SetRotatedQuad(GVec2<float>(left, top), clipped, 0.0f, colour, scale);
}

void CGuiSprite::SetUVRotation(float angle) {
  if (angle == mUVAngle) return;
  mUVAngle = angle;
  UpdateUVs();
}

void CGuiSprite::SetColor(const GColor<float>& colour) {
  mColor = colour;
  UpdateColors();
}

void CGuiSprite::SetPositions(const GVec2<float>& p0, const GVec2<float>& p1, const GVec2<float>& p2,
                              const GVec2<float>& p3) {
  if (!mBatch) return;
  const GVec2<float>* p[4] = {&p0, &p1, &p2, &p3};
  for (u32 i = 0; i < 4; ++i) {
    if (CGuiSpriteBatchObj::TVertex* v = mBatch->GetVertex(u32(mFirstVertex) + i)) {
      v->x = p[i]->x;
      v->y = p[i]->y;
      v->z = 0.0f;
    }
  }
}

void CGuiSprite::SetUVs(const GVec2<float>& t0, const GVec2<float>& t1, const GVec2<float>& t2,
                        const GVec2<float>& t3) {
  if (!mBatch) return;
  const GVec2<float>* t[4] = {&t0, &t1, &t2, &t3};
  for (u32 i = 0; i < 4; ++i) {
    if (CGuiSpriteBatchObj::TVertex* v = mBatch->GetVertex(u32(mFirstVertex) + i)) {
      v->u = t[i]->x;
      v->v = t[i]->y;
    }
  }
}

void CGuiSprite::SetBlendMode(u32 mode) {
  const s32 slot = BlendSlot();
  if (slot >= 0 && mParams->GetValue<u32>(u32(slot)) != mode) mParams->SetValue<u32>(u32(slot), mode, false);
  UpdateSortKey();
}

void CGuiSprite::UpdatePositions() {
  const float sx = mScale.x, sy = mScale.y;
  const float lx[4] = {-mOffsetX * sx, (mWidth - mOffsetX) * sx, (mWidth - mOffsetX) * sx, -mOffsetX * sx};
  const float ly[4] = {-mOffsetY * sy, -mOffsetY * sy, (mHeight - mOffsetY) * sy, (mHeight - mOffsetY) * sy};
  GVec2<float> p[4];
  if (mAngle == 0.0f) {
    for (u32 i = 0; i < 4; ++i) p[i] = GVec2<float>(mPosition.x + lx[i], mPosition.y + ly[i]);
  } else {
    const float c = std::cos(mAngle), s = std::sin(mAngle);
    for (u32 i = 0; i < 4; ++i)
      p[i] = GVec2<float>(mPosition.x + c * lx[i] - s * ly[i], mPosition.y + s * lx[i] + c * ly[i]);
  }
  SetPositions(p[0], p[1], p[2], p[3]);
}

void CGuiSprite::UpdateUVs() {
  GVec2<float> t[4] = {GVec2<float>(mU0, mV0), GVec2<float>(mU1, mV0), GVec2<float>(mU1, mV1), GVec2<float>(mU0, mV1)};
  if (mUVAngle != 0.0f) {
    const float c = std::cos(mUVAngle), s = std::sin(mUVAngle);
    const float cu = (mU0 + mU1) * 0.5f, cv = (mV0 + mV1) * 0.5f;
    for (GVec2<float>& q : t) {
      const float du = q.x - cu, dv = q.y - cv;
      q = GVec2<float>(cu + c * du - s * dv, cv + s * du + c * dv);
    }
  }
  SetUVs(t[0], t[1], t[2], t[3]);
}

void CGuiSprite::UpdateColors() {
  if (!mBatch) return;
  const u32 packed = PackColor(mColor);
  for (u32 i = 0; i < 4; ++i)
    if (CGuiSpriteBatchObj::TVertex* v = mBatch->GetVertex(u32(mFirstVertex) + i)) v->color = packed;
}

void CGuiSprite::UpdateSortKey() {
  const auto address = u32(reinterpret_cast<__UINTPTR_TYPE__>(GetTexture()));
  mSortKey = (address << 4) | (GetBlendMode() & 0xFu);
}

}  // namespace gfx
}  // namespace qoz
