#pragma once
// The 2D object that draws many sprites with one dynamic geometry and a handful of draw calls. Its
// owner refills it every frame (Clear, then AddSprite for each sprite to show, grouped by texture);
// consecutive sprites of the same texture and blend mode are drawn by one call, in the order added.
#include "gal/CGeometry.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CShader.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSprite.h"
#include "gfx/api/GuiHandles.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"

namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

class CGuiSpriteBatchObj : public CGuiObj {
 public:
  using TRef = dtl::CRefPtr<CGuiSpriteBatchObj>;

  struct TVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    u32 color = 0;
  };

  // Vertex numbers are 16-bit: four vertices per sprite ever taken from the pool, 65,532 at most.
  static constexpr u32 kMaxSprites = 16383;

  // Null when no memory is available.
  static TRef Create(const qot::HashStringNS& name);
  explicit CGuiSpriteBatchObj(const qot::HashStringNS& name);
  ~CGuiSpriteBatchObj() override;
  CGuiSpriteBatchObj(const CGuiSpriteBatchObj&) = delete;
  CGuiSpriteBatchObj& operator=(const CGuiSpriteBatchObj&) = delete;

  // Draws the added sprites into the target with a pixel projection of the virtual screen. True for
  // an empty list and when the pass cannot begin (nothing drawn); false when the geometry cannot be
  // sized for the sprites.
  bool Render(gal::CRenderTarget& target);
  // A layer's draw; false without a target.
  bool Render(gal::CRenderTarget* target) override;

  void SetSpriteMode(u32 mode) { mBlendMode = mode; }
  u32 GetSpriteMode() const { return mBlendMode; }
  // Empties the draw list and the indices, and sets the mode back to 0.
  void Clear();
  // Draws the sprite (again) in order; one of another batch, or none, is refused.
  bool AddSprite(CGuiSprite* sprite);
  // Uncounted: a released sprite again, else a new one; null once kMaxSprites sprites exist.
  CGuiSprite* NewSprite();

  TVertex* GetVertex(u32 index) { return index < mVertices.size() ? &mVertices[index] : nullptr; }
  u32 GetVertexCount() const { return mVertices.size(); }
  u32 GetIndexCount() const { return mIndices.size(); }
  const dtl::vector<u16>& GetIndices() const { return mIndices; }
  u32 GetDrawCount() const { return mDrawList.size(); }
  u32 GetFreeCount() const { return mFreeList.size(); }
  u32 GetPrimitiveCount() const { return mPrimitives.size(); }
  gal::CGeometry* GetGeometry() const { return mGeometry.get(); }
  gal::CShader* GetShader() const { return mShader.get(); }

 private:
  friend class CGuiSprite;

  bool OnGeometryLoad(gal::CResource* resource, const dtl::any& argument);
  void OnShaderEvent(const gal::CResource* shader, gal::Resource::EEvent event);
  void Recycle(CGuiSprite* sprite) { mFreeList.push_back(sprite); }
  bool Upload();
  // Sprites continue a run only with the run's key, texture and mode: keys of two textures whose
  // addresses differ above bit 27 are equal.
  static bool SameRun(const CGuiSprite& first, const CGuiSprite& next);

  s32 mPassIndex = -1;
  gal::CGeometry::TRef mGeometry;
  gal::CShader::TRef mShader;
  u32 mBlendMode = 0;
  dtl::vector<TVertex> mVertices;
  dtl::vector<u16> mIndices;
  dtl::vector<dtl::CRefPtr<CGuiSprite>> mDrawList;
  dtl::vector<CGuiSprite*> mFreeList;
  // Every sprite taken from the pool, by vertex slot: those still held when the batch goes are
  // left to their holders.
  dtl::vector<CGuiSprite*> mAllSprites;
  dtl::rawPool* mPool = nullptr;
  dtl::vector<gal::CRenderPrimitive::TRef> mPrimitives;
  gal::TPrimitiveTransforms mTransforms;
};

}  // namespace qoz::gfx

namespace qoz {

// A counted handle on a sprite batch; an empty one does nothing and hands out empty sprites.
class gfxGuiSpriteBatch : public gfxHandle<gfx::CGuiSpriteBatchObj> {
 public:
  using gfxHandle::gfxHandle;
  operator gfxGuiObj() const { return gfxGuiObj(mPtr.get()); }
  void SetSpriteMode(u32 mode) const {
    if (mPtr) mPtr->SetSpriteMode(mode);
  }
  u32 GetSpriteMode() const { return mPtr ? mPtr->GetSpriteMode() : 0; }
  void Clear() const {
    if (mPtr) mPtr->Clear();
  }
  void AddSprite(const gfxGuiSprite& sprite) const {
    if (mPtr) mPtr->AddSprite(sprite.Get());
  }
  gfxGuiSprite NewSprite() const { return gfxGuiSprite(mPtr ? mPtr->NewSprite() : nullptr); }
};

}  // namespace qoz
