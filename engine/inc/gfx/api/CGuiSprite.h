#pragma once
// Sprites: one textured, coloured quad in screen pixels, drawn by a sprite batch. A description
// (gfxGuiSpriteDesc) names a texture and a rectangle of it; a sprite (gfx::CGuiSprite, reached
// through the gfxGuiSprite handle) places one at a position with a rotation, colour and scale,
// optionally clipped against a rectangle, and writes its four vertices into its batch.
//
// Vertex order: top-left, top-right, bottom-right, bottom-left of the unrotated quad (y grows
// downwards); z is always 0.
#include "gal/CGeometry.h"
#include "gal/CParams.h"
#include "gal/galTexture.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz {

namespace dtl {
class rawPool;
}

struct gfxGuiSpriteDesc {
  galTexture mTexture;
  float mWidth = 0.0f;
  float mHeight = 0.0f;
  // The pivot in unscaled pixels from the top-left corner: where the position lands, what the
  // rotation turns about.
  float mOffsetX = 0.0f;
  float mOffsetY = 0.0f;
  float mU0 = 0.0f;
  float mV0 = 0.0f;
  float mU1 = 1.0f;
  float mV1 = 1.0f;

  gfxGuiSpriteDesc() = default;
  // The whole texture at its size in texels (0 x 0 for an empty handle).
  explicit gfxGuiSpriteDesc(const galTexture& texture);
  // The whole texture at that size; the texture is not consulted.
  gfxGuiSpriteDesc(const galTexture& texture, float width, float height);
  // The pixel rectangle (x, y, w, h) of the texture at its own size. An empty texture, or one
  // without texels, gives a description of size 0, which draws nothing.
  gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float w, float h);
};

namespace gfx {

class CGuiSpriteBatchObj;

class CGuiSprite : public dtl::CRefCount {
 public:
  CGuiSprite() = default;
  ~CGuiSprite() override = default;
  CGuiSprite(const CGuiSprite&) = delete;
  CGuiSprite& operator=(const CGuiSprite&) = delete;

  // The last reference does not destroy the sprite: it waits on its batch's free list with its
  // vertex slot, block and last quad. A sprite whose batch is gone goes back to the pool instead.
  void Destroy() override;

  void Init(CGuiSpriteBatchObj* batch, gal::CGeometry* geometry, const gal::CParams::TRef& params, s32 firstVertex);

  // False (nothing changes) when the description has no texture.
  bool SetRotatedQuad(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, GColor<float> colour,
                      const GVec2<float>& scale);
  // rect: x0, y0, x1, y1 in pixels. False when the quad lies outside the rectangle, nothing of it
  // is left, or the description has no texture.
  bool SetClippedQuad(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& rect,
                      GColor<float> colour, const GVec2<float>& scale);
  void SetUVRotation(float angle);
  void SetColor(const GColor<float>& colour);
  void SetPositions(const GVec2<float>& p0, const GVec2<float>& p1, const GVec2<float>& p2, const GVec2<float>& p3);
  void SetUVs(const GVec2<float>& t0, const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3);
  // The batch's mode for an added sprite (written only when it differs); the key follows.
  void SetBlendMode(u32 mode);

  // Each component clamped to [0, 1] (not a number: 0), times 255, truncated: r | g << 8 | b << 16 | a << 24.
  static u32 PackColor(const GColor<float>& colour);

  u32 GetSortKey() const { return mSortKey; }
  // The "Texture" and "BlendMode" values of the block (null / 0 when it has none).
  const gal::CTexture* GetTexture() const;
  u32 GetBlendMode() const;
  gal::CParams* GetParams() const { return mParams.get(); }
  s32 GetFirstVertex() const { return mFirstVertex; }
  CGuiSpriteBatchObj* GetBatch() const { return mBatch; }
  const GVec2<float>& GetPosition() const { return mPosition; }
  GVec2<float> GetSize() const { return GVec2<float>(mWidth, mHeight); }
  GVec4<float> GetUVRect() const { return GVec4<float>(mU0, mV0, mU1, mV1); }
  float GetUVAngle() const { return mUVAngle; }
  const GColor<float>& GetColor() const { return mColor; }

  // Tests: a key as a collision of two textures' addresses would give it.
  void OverrideSortKey(u32 key) { mSortKey = key; }

 private:
  friend class CGuiSpriteBatchObj;

  void UpdatePositions();
  void UpdateUVs();
  void UpdateColors();
  void UpdateSortKey();
  // The block's slot of the "Texture" / "BlendMode" value, or -1.
  s32 TextureSlot() const;
  s32 BlendSlot() const;
  // Its batch died while it was still held: it lives on without one and goes back to the pool.
  void Orphan(dtl::rawPool* pool);

  GVec2<float> mPosition;
  float mWidth = 0.0f;
  float mHeight = 0.0f;
  float mOffsetX = 0.0f;
  float mOffsetY = 0.0f;
  GColor<float> mColor = GColor<float>(1, 1, 1, 1);
  float mAngle = 0.0f;
  GVec2<float> mScale = GVec2<float>(1, 1);
  float mU0 = 0.0f;
  float mV0 = 0.0f;
  float mU1 = 1.0f;
  float mV1 = 1.0f;
  float mUVAngle = 0.0f;
  CGuiSpriteBatchObj* mBatch = nullptr;
  gal::CParams::TRef mParams;
  s32 mFirstVertex = 0;
  gal::CGeometry::TRef mGeometry;
  u32 mSortKey = 0;
  dtl::rawPool* mOrphanPool = nullptr;
};

}  // namespace gfx

// A counted handle on a sprite; every operation of an empty handle does nothing (setters: false).
class gfxGuiSprite {
 public:
  gfxGuiSprite() = default;
  explicit gfxGuiSprite(gfx::CGuiSprite* sprite) : mPtr(sprite) {}

  bool SetRotatedQuad(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, GColor<float> colour,
                      const GVec2<float>& scale) const {
    return mPtr && mPtr->SetRotatedQuad(position, desc, angle, colour, scale);
  }
  bool SetClippedQuad(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& rect,
                      GColor<float> colour, const GVec2<float>& scale) const {
    return mPtr && mPtr->SetClippedQuad(position, desc, rect, colour, scale);
  }
  void SetUVRotation(float angle) const {
    if (mPtr) mPtr->SetUVRotation(angle);
  }
  void SetColor(const GColor<float>& colour) const {
    if (mPtr) mPtr->SetColor(colour);
  }
  void SetPositions(const GVec2<float>& p0, const GVec2<float>& p1, const GVec2<float>& p2,
                    const GVec2<float>& p3) const {
    if (mPtr) mPtr->SetPositions(p0, p1, p2, p3);
  }
  void SetUVs(const GVec2<float>& t0, const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3) const {
    if (mPtr) mPtr->SetUVs(t0, t1, t2, t3);
  }

  gfx::CGuiSprite* Get() const { return mPtr.get(); }
  bool IsEmpty() const { return !mPtr; }
  explicit operator bool() const { return bool(mPtr); }

 private:
  dtl::CRefPtr<gfx::CGuiSprite> mPtr;
};

}  // namespace qoz
