#pragma once
// "galSyntethicTestModule": loads the graphics layer with procedural geometry and nothing else.
// Every layer is an N x N grid of coloured, textured quads covering the viewport in clip space, drawn
// each frame in the pass "DiffuseOpaque" with one draw call per layer or one per quad, so the cost of
// a draw call can be read against the cost of the triangles. Added inactive at start-up; it draws
// only while enabled, and each enabling adds one more layer.
#include "gal/CGeometry.h"
#include "gal/CParams.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "gut/IAppService.h"
#include "gut/IGameModule.h"
#include "qot/dtl/any.h"
#include "qot/dtl/vector.h"

namespace qoz {

namespace gal {
class CRenderTarget;
}

class CGalSyntheticTestModule : public IGameModule {
 public:
  // A vertex count of a layer is 16-bit: 127 x 127 quads of 4 vertices is the most that fits.
  static constexpr u32 kMaxGridSize = 127;

  class CLayer {
   public:
    CLayer();
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // Queues the layer on the current pass: one draw (single) or one per quad.
    void Render(bool single, gal::CRenderTarget& target);
    bool _CreateGeometry(gal::CResource* resource, const dtl::any& argument);
    bool _CreateTexture(gal::CResource* resource, const dtl::any& argument);

    gal::CShader::TRef mShader;
    gal::CParams::TRef mParams;
    gal::CGeometry::TRef mGeometry;
    gal::CTexture::TRef mTexture;
    u16 mTextureSize = 16;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    float mDepth = 0.0f;
    u32 mGridSize = 90;
    float mScale = 1.0f;
    gal::TPrimitiveTransforms mTransforms;
    gal::CRenderPrimitive::TRef mPrimitive;
    // Render primitives queued by the last Render (what the statistics count as draws).
    u32 mLastQueued = 0;
  };

  // The game-state service is taken for the application's sake; the module needs nothing of it.
  explicit CGalSyntheticTestModule(IAppService* states);
  ~CGalSyntheticTestModule() override;

  int Init() override;
  void End() override;
  void Update(u32) override {}
  TTypeKey GetTypeId() override { return GetClassType(); }
  qot::HashStringNS GetName() override;
  static TTypeKey GetClassType() { return dtl::TypeId<CGalSyntheticTestModule>::Id(); }

  // Settings read at the next configuration (Init or ConfigureLayers).
  void SetGridSize(u32 n) { mGridSize = n; }
  void SetScale(float scale) { mScale = scale; }
  void SetSingleDraw(bool single) { mSingleDraw = single; }
  void SetReverseDepth(bool reverse) { mReverseDepth = reverse; }
  u32 GetGridSize() const { return mGridSize; }
  bool GetSingleDraw() const { return mSingleDraw; }
  s32 GetPass() const { return mPass; }
  IAppService* GetStates() const { return mStates; }
  u32 GetLayerCount() const { return mLayers.size(); }
  CLayer* GetLayer(u32 i) const { return i < mLayers.size() ? mLayers[i] : nullptr; }

  // Gives every layer the module's settings and rebuilds its geometry and texture; false when a
  // reload failed (the layers after it keep what they had).
  bool ConfigureLayers();
  // The draw callback: the layers in the pass "DiffuseOpaque" of the target; nothing when the pass
  // cannot begin.
  void Draw(gal::CRenderTarget& target);

 private:
  void OnRender(u32 elapsedMs);

  dtl::vector<CLayer*> mLayers;
  u32 mGridSize = 90;
  float mScale = 1.0f;
  bool mSingleDraw = true;
  bool mReverseDepth = false;
  s32 mPass = -1;
  IAppService* mStates;
  bool mCallbackAdded = false;
};

}  // namespace qoz
