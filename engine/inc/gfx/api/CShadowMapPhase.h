#pragma once
// Shadow maps for directional lights (shadow technique 1): before the main passes, every light that
// casts shadows has its casters drawn into a depth (or colour) map fitted to the part of its
// receivers the camera can see, and the receivers' parameter blocks get the map and the matrix that
// projects into it ("_ShadowMap0", "_ShadowMap1", "_ShadowMapProj").
#include "gal/CParams.h"
#include "gal/CTexture.h"
#include "gal/CViewportStack.h"
#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/TRenderQueue.h"
#include "qot/dtl/svector.h"

namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

struct TRenderParams;
struct TRenderPresetParams;
class CScnCam;
class CScnLight;
class CScnObj;

struct TShadowSetup {
  GMat4x4<float> mViewProjection = GMat4x4<float>::Identity();
  dtl::svector<CScnObj*> mReceivers;
  dtl::svector<CScnObj*> mToClear;
  dtl::svector<CScnObj*> mCasters;
  TKDop mReceiverBounds;
  TKDop mCasterBounds;
  // The part of the receivers' bounds the casters can shadow and the camera can see.
  TKDop mRegion;

  TShadowSetup() { Reset(); }
  void Reset();
};

class CShadowMapPhase {
 public:
  // Defines the three parameters in the render manager's object template and registers the caster
  // passes "ShadowTest" and "ShadowMask".
  CShadowMapPhase();
  ~CShadowMapPhase();
  CShadowMapPhase(const CShadowMapPhase&) = delete;
  CShadowMapPhase& operator=(const CShadowMapPhase&) = delete;

  // Runs only with shadow technique 1.
  void Render(const TRenderParams& params, gal::CRenderTarget& target);
  // Fits the setup to one directional light; other lights leave it reset.
  static void FitLight(TShadowSetup& setup, CScnCam* camera, CScnLight* light, const TRenderPresetParams& settings);
  // The orthographic matrix taking the box (x0..x1, y0..y1, z0..z1) to the unit cube. A side without
  // extent is given a sliver of one, so the matrix stays finite; false for a box that is empty or
  // not finite.
  static bool BuildCrop(const GVec3<float>& lo, const GVec3<float>& hi, GMat4x4<float>& out);
  // Every map taken this frame goes back to the pool.
  void EndFrame();

  const TShadowSetup& GetSetup() const { return mSetup; }
  // Maps drawn in the last frame.
  u32 GetLastMapCount() const { return mLastMaps; }
  const gal::TViewport& GetLastViewport() const { return mLastViewport; }

 private:
  void ClearObject(CScnObj& object);
  void SetObject(CScnObj& object, gal::CTexture* map0, gal::CTexture* map1, const GMat4x4<float>& matrix);
  bool HasSlots(CScnObj& object) const;

  TRenderQueue mQueue;
  TShadowSetup mSetup;
  dtl::svector<gal::CTexture::TRef> mTextures;
  gal::CParams::TRef mTemplate;
  s32 mShadowMap0 = -1;
  s32 mShadowMap1 = -1;
  s32 mShadowMapProj = -1;
  s32 mShadowTest = -1;
  s32 mShadowMask = -1;
  u32 mLastMaps = 0;
  gal::TViewport mLastViewport;
};

}  // namespace qoz::gfx
