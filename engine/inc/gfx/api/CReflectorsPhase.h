#pragma once
// Planar reflections for the default frame: objects whose shaders read the context texture
// "_Reflection" and that hold a reflection frame are grouped into reflectors by plane; the scene,
// mirrored in each plane, is drawn into one shared off-screen target, each reflector inside its own
// screen rectangle, and the target is published as "_Reflection" for the main passes.
#include "gal/CParams.h"
#include "gal/CTexture.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/TRenderQueue.h"
#include "qot/dtl/svector.h"

namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

struct TRenderParams;
class CScnCam;
class CScnObj;

class CReflectorsPhase {
 public:
  class CCollector {
   public:
    struct CReflector {
      GVec3<float> mEye = GVec3<float>(0, 0, 0);
      GMat3x4<float> mView = GMat3x4<float>::Identity();
      GMat4x4<float> mProjection = GMat4x4<float>::Identity();
      GMat4x4<float> mViewProjection = GMat4x4<float>::Identity();
      dtl::svector<CScnObj*> mObjects;
      float mMargin = 0.0f;
      // Unit normal and d, n·p + d = 0.
      GVec4<float> mPlane = GVec4<float>(0, 0, 0, 1);
      // The eye's distance to the plane.
      float mKey = 0.0f;

      static bool GreaterCmp(const CReflector& a, const CReflector& b) { return a.mKey > b.mKey; }
    };
    // Groups the frame's reflecting objects (those reading a context value of the mask and holding a
    // reflection frame) by plane, farthest plane first; `count` is how many of the list are used.
    static void Collect(u32 mask, CScnCam* camera, const TRenderParams& params, dtl::svector<CReflector>& reflectors,
                        u32& count);
  };

  // Defines "ReflectionScale" in the object template and "_Reflection" in the context block.
  CReflectorsPhase();
  ~CReflectorsPhase();
  CReflectorsPhase(const CReflectorsPhase&) = delete;
  CReflectorsPhase& operator=(const CReflectorsPhase&) = delete;

  // Only while reflections are enabled; false when there is no target to draw into.
  bool Render(const TRenderParams& params, gal::CRenderTarget* target);
  void EndFrame();

  u32 GetReflectorCount() const { return mCount; }
  const CCollector::CReflector& GetReflector(u32 i) const { return mReflectors[i]; }
  gal::CTexture* GetTarget() const { return mTarget.get(); }
  // Frames whose mirrored scene was drawn, of the calls so far.
  u32 GetDrawnFrames() const { return mDrawnFrames; }
  u32 GetReflectionMask() const { return mReflectionMask; }

 private:
  TVisibleSet mVisibleSet;
  TRenderQueue mQueue;
  dtl::svector<CCollector::CReflector> mReflectors;
  u32 mCount = 0;
  gal::CTexture::TRef mTarget;
  gal::CParams::TRef mTemplate;
  s32 mReflectionScale = -1;
  s32 mReflection = -1;
  u32 mReflectionMask = 0;
  u32 mFrameCounter = 0;
  u32 mDrawnFrames = 0;
};

}  // namespace qoz::gfx
