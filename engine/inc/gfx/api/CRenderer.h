#pragma once
// Renderers draw one scene, seen through one camera, into the current render target. The graphics
// API keeps them by name; a render preset names the renderer it uses and carries the phase settings
// the renderer reads. Post-process filters work on the result.
#include "gal/CRenderPrimitive.h"
#include "gal/CShader.h"
#include "gal/CViewportStack.h"
#include "gfx/api/CFilter.h"
#include "gfx/api/CRenderPreset.h"
#include "gfx/api/TRenderQueue.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz {
class CPropTable;
}
namespace qoz::res {
class CResLock;
}
namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

class CAPI;
class CScnObj;
class CScnLight;
class CScnCam;
class CSpatialMgr;
class CWorldLightingPhase;
class CLightPrePassPhase;
class CShadowMapPhase;
class CReflectorsPhase;

// What the caller of a renderer hands it for one frame; the renderer only reads it. The ranges hold
// pointers and step by their stride (a pointer's size unless the caller says otherwise).
struct TRenderParams {
  gal::TTypedRange<CScnObj*> mObjects;
  gal::TTypedRange<CScnLight*> mLights;
  // Null: identity view and projection, the eye at the origin.
  CScnCam* mCamera = nullptr;
  CSpatialMgr* mSpatialMgr = nullptr;
  // A copy of the preset's phase settings.
  TRenderPresetParams mSettings;
};

class CRenderer : public dtl::CRefCount {
 public:
  explicit CRenderer(CAPI* api) : mAPI(api) {}
  ~CRenderer() override = default;
  // Draws the frame; true when drawn.
  virtual bool Render(const TRenderParams& params) = 0;
  virtual bool GetProperties(CPropTable& table);
  virtual bool SetProperties(const CPropTable& table);
  CAPI* GetAPI() const { return mAPI; }

 protected:
  // The render target frames are drawn on: the device's main target; null without one, or once the
  // graphics API the renderer was made by has gone.
  gal::CRenderTarget* GetTarget() const;
  CAPI* mAPI;
};

// The camera's matrices and eye as the renderers draw with them; identity and the origin without a
// camera.
void GetCameraMatrices(CScnCam* camera, GMat3x4<float>& view, GMat4x4<float>& projection, GVec3<float>& eye);

// Draws a frame: prepares the objects, runs the lighting, shadow, reflection and light pre-pass
// phases, then the opaque, alpha-tested and blended geometry through the main queue. A phase that
// could not be made is skipped, said once; the geometry is still drawn.
class CDefaultRenderer : public CRenderer {
 public:
  // The phases, in the order a frame runs them.
  enum EPhase : u32 { kWorldLighting = 0, kShadowMaps, kReflections, kLightPrePass, kPlanarShadows, kPhaseCount };

  explicit CDefaultRenderer(CAPI* api);
  ~CDefaultRenderer() override;
  bool Render(const TRenderParams& params) override;
  // Planar shadows between the opaque and the other geometry (technique 2): the casters of every
  // directional light that casts shadows, flattened along the light onto the horizontal plane at
  // the preset's height. A light that runs level with the plane (or is no finite direction) never
  // reaches it and draws none.
  bool RenderPlanarShadows(const TRenderParams& params, gal::CRenderTarget& target);
  // The matrix flattening points along the direction onto the plane z = height; false when the
  // direction never meets the plane.
  static bool BuildPlanarShadowMatrix(const GVec3<float>& direction, float height, GMat4x4<float>& out);

  // Whether the phase has said it is skipped (once per renderer).
  bool HasReportedSkip(EPhase phase) const { return phase < kPhaseCount && mSkipReported[phase] != 0; }
  TRenderQueue& GetMainQueue() { return mQueue; }
  CWorldLightingPhase* GetWorldLighting() const { return mWorldLighting; }
  CLightPrePassPhase* GetLightPrePass() const { return mLightPrePass; }
  CShadowMapPhase* GetShadowMaps() const { return mShadowMaps; }
  CReflectorsPhase* GetReflectors() const { return mReflectors; }
  // Lights whose casters the last frame flattened.
  u32 GetLastPlanarShadowLights() const { return mLastPlanarLights; }
  // Times the planar shadows ran.
  u32 GetPlanarShadowRuns() const { return mPlanarShadowRuns; }

 private:
  void Skip(EPhase phase);

  CWorldLightingPhase* mWorldLighting = nullptr;
  CLightPrePassPhase* mLightPrePass = nullptr;
  CShadowMapPhase* mShadowMaps = nullptr;
  CReflectorsPhase* mReflectors = nullptr;
  u32 mLastPlanarLights = 0;
  u32 mPlanarShadowRuns = 0;
  TRenderQueue mQueue;
  // Planar shadows draw through a queue of their own.
  TRenderQueue mShadowQueue;
  u8 mSkipReported[kPhaseCount] = {};
};

// Draws only geometry: the "GeometryOpaque" and "GeometryTest" passes, no phase.
class CDeferredRenderer : public CRenderer {
 public:
  explicit CDeferredRenderer(CAPI* api);
  bool Render(const TRenderParams& params) override;
  s32 GetGeometryOpaquePass() const { return mGeometryOpaque; }
  s32 GetGeometryTestPass() const { return mGeometryTest; }
  TRenderQueue& GetQueue() { return mQueue; }

 private:
  s32 mGeometryOpaque = -1;
  s32 mGeometryTest = -1;
  TRenderQueue mQueue;
};

// A renderer that hands the frame to another one, held for the wrapper's life.
class CRendererWrapper : public CRenderer {
 public:
  CRendererWrapper(CAPI* api, const dtl::CRefPtr<CRenderer>& inner) : CRenderer(api), mInner(inner) {}
  CRenderer* GetInner() const { return mInner.get(); }

 protected:
  dtl::CRefPtr<CRenderer> mInner;
};

// Lowers the rendering resolution: the inner renderer draws the frame into a smaller off-screen
// target, centred in a texture of power-of-two sides, which is then blitted over the viewport. The
// one tunable value, "RenderScale", goes through the renderer properties.
class CScaledRenderer : public CRendererWrapper {
 public:
  CScaledRenderer(CAPI* api, const dtl::CRefPtr<CRenderer>& inner);
  ~CScaledRenderer() override;
  bool Render(const TRenderParams& params) override;
  bool GetProperties(CPropTable& table) override;
  bool SetProperties(const CPropTable& table) override;

  float GetRenderScale() const { return mRenderScale; }
  void SetRenderScale(float scale) { mRenderScale = scale; }

  // Where the inner renderer draws inside the texture, and the texture's size, for a viewport of
  // w x h at that scale: the texture's sides are the powers of two at or above w and h, the drawn
  // size is w x scale and h x scale made even, centred.
  struct TLayout {
    u32 mTextureWidth = 0;
    u32 mTextureHeight = 0;
    gal::TViewport mRect;
  };
  static TLayout Layout(s32 width, s32 height, float scale);

 private:
  float mRenderScale = 1.0f;
  gal::CShader::TRef mShader;
  gal::CParams::TRef mBlitParams;
  s32 mTextureSlot = -1;
};

// The renderer the preset of that name uses, through the graphics API's registries; empty when the
// preset or its renderer is not registered.
dtl::CRefPtr<CRenderer> FindPresetRenderer(const qot::HashStringNS& preset);
// The current preset's renderer.
dtl::CRefPtr<CRenderer> GetCurrentRenderer();

using TFilterCreate = CFilter* (*)(CAPI* api, const qot::HashStringNS& name, const res::CResLock* description);

// The post-process filter kinds by name.
class CFilterFactory {
 public:
  static CFilterFactory* Get();
  static void Destroy();
  static bool Exists();
  void Register(const qot::HashStringNS& name, TFilterCreate create);
  // Null for a kind that is not registered, and while filters are not available.
  CFilter* Create(CAPI* api, const qot::HashStringNS& kind, const qot::HashStringNS& name,
                  const res::CResLock* description) const;
  // From a filter description { .Type kind .Params { .. } } ("Params" may be absent); none for a
  // description without a kind, an unregistered kind or a filter whose Init fails.
  CFilter::TRef Create(CAPI* api, const qot::HashStringNS& name, const resLock& description) const;
  // The description at the root of that file, the filter named after the file.
  CFilter::TRef CreateFromFile(CAPI* api, const resFileId& file) const;
  u32 GetCount() const { return mKinds.size(); }
  bool Has(const qot::HashStringNS& name) const;

 private:
  dtl::vector<qot::HashStringNS> mKinds;
  dtl::vector<TFilterCreate> mCreates;
};

// The last step that answered that it cannot do its work here (empty when none did) and how many did.
const char* GetLastNotAvailable();
u32 GetNotAvailableCount();
// Records the step and answers 0.
int NotAvailable(const char* what);

}  // namespace qoz::gfx
