#pragma once
// The drawing context everything is drawn through: it runs the frame (screen projection, shader time,
// presenting), keeps the stack of targets and viewports, opens and closes passes, queues render
// primitives, clears, reads pixels back and copies textures with a full-screen quad.
#include "gal/CGeometry.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CViewportStack.h"
#include "numeric/GColor.h"
#include "numeric/GMat.h"

namespace qoz::gal {

class CRenderAPI;
class CGeometryBatcher;
class CRenderPrimitive;
class CShader;
class CParams;

class CRenderTarget;

// Sees every Draw before the primitives are queued (pass -1 when none is open): tools and tests
// record what was submitted without reading pixels back.
using TDrawObserver = void (*)(const CRenderTarget& target, s32 pass, CRenderPrimitive* const* first,
                               CRenderPrimitive* const* last, u32 sortKey, const char* tag);
extern TDrawObserver gDrawObserver;

class CRenderTarget {
 public:
  struct TReadBack {
    s32 x = 0;
    s32 y = 0;
    s32 width = 0;
    s32 height = 0;
    void* buffer = nullptr;
  };

  // "_Time" wraps here so the float keeps millisecond resolution.
  static constexpr float kTimeWrap = 10000.0f;

  explicit CRenderTarget(CRenderAPI* owner);
  ~CRenderTarget();
  CRenderTarget(const CRenderTarget&) = delete;
  CRenderTarget& operator=(const CRenderTarget&) = delete;

  // True when the back buffer is bound and complete.
  bool BeginFrame(u32 elapsedMs);
  void EndFrame(const TReadBack* readBack);
  // Reads the request's rectangle of the bound framebuffer (GL's bottom-left origin) into its buffer;
  // false for a null buffer or a GL error.
  bool ReadPixels(const TReadBack& request);
  bool Validate() { return mStack->Validate(); }
  bool BeginPass(s32 pass);
  s32 EndPass();
  bool PushState() { return mStack->Push(); }
  bool PopState() { return mStack->Pop(); }
  void SetTargets(CTexture* color, CTexture* depth);
  void SetViewport(const TViewport& viewport) { mStack->SetViewport(viewport); }
  void SetScissor(const TViewport& rect) { mStack->SetScissor(rect); }
  void GetViewport(TViewport& out) const { out = mStack->GetViewport(); }
  void Clear(const GColor<float>& color, float depth, s32 stencil, u32 mask);
  // Queues the primitives for the current pass; false without an open pass.
  bool Draw(CRenderPrimitive* const* first, CRenderPrimitive* const* last, u32 sortKey, const char* tag);
  void SetView(const GMat3x4<float>& view);
  void SetProjection(const GMat4x4<float>& projection);
  void SetFrontFace(s32 value);
  // Draws a full-screen quad with the shader's pass into the destination (null: the current target),
  // cleared first when asked; false when a target cannot be bound or pass is -1.
  bool Blit(CShader* shader, CParams* params, s32 pass, CTexture* destination, u8 clear, const GMat3x4<float>& view);

  CRenderAPI* GetOwner() const { return mOwner; }
  CViewportStack& GetStack() { return *mStack; }
  CGeometryBatcher& GetBatcher() { return *mBatcher; }
  const GMat3x4<float>& GetView() const { return mView; }
  const GMat4x4<float>& GetProjection() const { return mProjection; }
  const GMat4x4<float>& GetViewProjection() const { return mViewProjection; }
  const GMat4x4<float>& GetScreenProjection() const { return mScreenProjection; }
  float GetTime() const { return mTime; }
  void SetTime(float time) { mTime = time; }
  s32 GetCurrentPass() const { return mCurrentPass; }
  // 1: counter-clockwise front faces; 0: clockwise, while mirrored views are drawn.
  s32 GetFrontFace() const { return mFrontFace; }
  u32 GetFrameNumber() const { return mFrameNumber; }
  // The per-frame block the camera's values go to (the render manager's global block); null
  // without a manager.
  CParams* GetContextParams() const { return GlobalParams(); }

 private:
  void UpdateViewProjection();
  CParams* GlobalParams() const;

  CViewportStack* mStack = nullptr;
  CRenderAPI* mOwner;
  CGeometryBatcher* mBatcher = nullptr;
  GMat3x4<float> mView = GMat3x4<float>::Identity();
  GMat4x4<float> mProjection = GMat4x4<float>::Identity();
  GMat4x4<float> mViewProjection = GMat4x4<float>::Identity();
  GMat4x4<float> mScreenProjection = GMat4x4<float>::Identity();
  float mTime = 0.0f;
  s32 mTimeSlot = -1;
  s32 mCurrentPass = -1;
  u32 mFrameNumber = 0;
  s32 mFrontFace = 1;
  // A frame drawn but not yet presented.
  bool mPending = false;
  // The full-screen quad of Blit: the geometry made on the first blit, the primitive with the target.
  CGeometry::TRef mBlitGeometry;
  CRenderPrimitive::TRef mBlitPrimitive;
  TPrimitiveTransforms mBlitTransforms;
};

}  // namespace qoz::gal
