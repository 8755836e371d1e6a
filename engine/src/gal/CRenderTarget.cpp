#include "gal/CRenderTarget.h"

#include <cstring>

#include "gal/CGeometryBatcher.h"
#include "gal/CParams.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderAPI.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

TDrawObserver gDrawObserver = nullptr;

namespace {

GMat4x4<float> OrientationMatrix() {
  GMat4x4<float> m;
  const float* rotation = qot::GetScreenRotationMatrix();
  for (unsigned i = 0; i < 16; ++i) m.m[i] = rotation[i];
  return m;
}

// The blit quad: its corners in clip space, each with the texture coordinate the back end's
// clip-to-texture mapping gives it.
bool LoadBlitQuad(CResource* resource, const dtl::any&) {
  if (!resource || resource->GetKind() != Resource::kGeometry) return false;
  CGeometry* geometry = static_cast<CGeometry*>(resource);
  if (geometry->IsLoaded()) return true;
  if (geometry->Setup(0, VertexFormat::kPosition | VertexFormat::kTexUV0, 0) != 1) return false;
  const u32 subset = geometry->AddSubSet(qot::HashStringNS(), nullptr, 0);
  if (geometry->ResizeSubSet(subset, 4, 6) != 1 || geometry->Lock(CGeometryBuffer::kLockWrite, -1) != 1) return false;
  float toTexture[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gles20::MakeTextureProjection(toTexture, 0.0f);
  const CGeometryData& data = *geometry->GetVertexFormat();
  const u16 first = u16(geometry->GetFirstVertex());
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  for (u32 i = 0; i < 6; ++i) {
    const u16 index = u16(first + indices[i]);
    std::memcpy(data.GetStream(0).mBegin + i * 2u, &index, 2);
  }
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const CGeometryData::TStream& positions = data.GetStream(1);
  const CGeometryData::TStream& uvs = data.GetStream(6);
  for (u32 v = 0; v < 4; ++v) {
    const float x = corners[v][0], y = corners[v][1];
    const float position[3] = {x, y, 0.0f};
    const float uv[2] = {toTexture[0] * x + toTexture[1] * y + toTexture[3],
                         toTexture[4] * x + toTexture[5] * y + toTexture[7]};
    std::memcpy(positions.mBegin + v * positions.mStride, position, 12);
    std::memcpy(uvs.mBegin + v * uvs.mStride, uv, 8);
  }
  return geometry->Unlock(CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0) == 1;
}

}  // namespace

CRenderTarget::CRenderTarget(CRenderAPI* owner) : mOwner(owner) {
  mStack = cfg::CreateObject<CViewportStack>(0, cfg::TMemoryMonitorInfo(), owner);
  mBatcher = cfg::CreateObject<CGeometryBatcher>(0, cfg::TMemoryMonitorInfo(), this);
  mBlitPrimitive = CRenderPrimitive::Create();
  gles20::SetFrontFace(1);
  if (CParams* global = GlobalParams()) mTimeSlot = global->Add<float>("_Time", mTime, false);
}

CParams* CRenderTarget::GlobalParams() const {
  CRenderManager* manager = mOwner ? mOwner->GetRenderManager() : nullptr;
  return manager ? manager->GetGlobalParams() : nullptr;
}

CRenderTarget::~CRenderTarget() {
  mBlitPrimitive.reset();
  mBlitGeometry.reset();
  cfg::DestroyObject(0, mBatcher);
  cfg::DestroyObject(0, mStack);
}

bool CRenderTarget::BeginFrame(u32 elapsedMs) {
  s32 width = qot::GetScreenWidth();
  s32 height = qot::GetScreenHeight();
  if (width <= 0 || height <= 0) gles20::GetBackBufferSize(width, height);
  GMat4x4<float> ortho = GMat4x4<float>::Identity();
  if (width > 0 && height > 0) {
    ortho(0, 0) = 2.0f / static_cast<float>(width);
    ortho(0, 3) = -1.0f;
    ortho(1, 1) = -2.0f / static_cast<float>(height);
    ortho(1, 3) = 1.0f;
  }
  mScreenProjection = OrientationMatrix() * ortho;

  mTime += static_cast<float>(elapsedMs) * 0.001f;
  if (mTime >= kTimeWrap) mTime -= kTimeWrap;
  if (CParams* global = GlobalParams(); global && mTimeSlot >= 0)
    global->SetValue<float>(static_cast<u32>(mTimeSlot), mTime, true);

  Stats().ResetFrame();
  if (Stats().mDeferredPresent && mPending) {
    gles20::Present();
    mPending = false;
  }
  gles20::EndFrame();
  mStack->ClearBound();
  mPending = true;
  gles20::ResetVertexBinding();
  const bool bound = mStack->IsBound() || mStack->Validate();
  mBatcher->BeginFrame();
  return bound;
}

void CRenderTarget::EndFrame(const TReadBack* readBack) {
  mBatcher->EndFrame();
  if (readBack && readBack->buffer) ReadPixels(*readBack);
  if (!Stats().mDeferredPresent) {
    if (mPending) gles20::Present();
    mPending = false;
  }
  CParams::EndFrameAll();
  ++mFrameNumber;
}

bool CRenderTarget::ReadPixels(const TReadBack& request) {
  if (!request.buffer) return false;
  return gles20::ReadPixels(request.x, request.y, request.width, request.height, request.buffer) != 0;
}

bool CRenderTarget::BeginPass(s32 pass) {
  if (pass == -1) return false;
  if (!mStack->Push()) return false;
  mCurrentPass = pass;
  if (mStack->Validate()) return true;
  mStack->Pop();
  mCurrentPass = -1;
  return false;
}

s32 CRenderTarget::EndPass() {
  mBatcher->Flush();
  mStack->Pop();
  mCurrentPass = -1;
  return -1;
}

void CRenderTarget::SetTargets(CTexture* color, CTexture* depth) {
  mStack->SetColorTarget(color);
  mStack->SetDepthTarget(depth);
}

void CRenderTarget::Clear(const GColor<float>& color, float depth, s32 stencil, u32 mask) {
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  gles20::Clear(rgba, depth, stencil, mask);
}

bool CRenderTarget::Draw(CRenderPrimitive* const* first, CRenderPrimitive* const* last, u32 sortKey,
                         const char* tag) {
  if (gDrawObserver) gDrawObserver(*this, mCurrentPass, first, last, sortKey, tag);
  return mBatcher->Add(mCurrentPass, first, last, sortKey, tag);
}

void CRenderTarget::SetView(const GMat3x4<float>& view) {
  mView = view;
  UpdateViewProjection();
}

void CRenderTarget::SetProjection(const GMat4x4<float>& projection) {
  const CViewportStack::TEntry& top = mStack->Top();
  mProjection = top.mColor || top.mDepth ? projection : OrientationMatrix() * projection;
  UpdateViewProjection();
}

void CRenderTarget::SetFrontFace(s32 value) {
  if (value == mFrontFace) return;
  mFrontFace = value;
  gles20::SetFrontFace(value != 0);
}

bool CRenderTarget::Blit(CShader* shader, CParams* params, s32 pass, CTexture* destination, u8 clear,
                         const GMat3x4<float>& view) {
  if (!mStack->Push()) return false;
  if (destination) SetTargets(destination, nullptr);
  bool result = false;
  if (pass != -1 && shader && mBlitPrimitive && mStack->Validate()) {
    mCurrentPass = pass;
    const bool pushed = mStack->Push();
    if (!pushed || !mStack->Validate()) {
      if (pushed) mStack->Pop();
      mCurrentPass = -1;
    } else {
      if (destination && clear == 1) Clear(GColor<float>(0, 0, 0, 0), 1.0f, 0, 7);
      if (!mBlitGeometry) {
        mBlitGeometry = CGeometry::Create(qot::HashStringNS("CRenderTarget::Blit"), TResourceLoader(&LoadBlitQuad),
                                          dtl::any(), true);
        if (mBlitGeometry) {
          mBlitPrimitive->SetSubset(-1);
          mBlitPrimitive->SetIndexRange(0, 6);
          mBlitPrimitive->SetGeometry(mBlitGeometry.get());
          mBlitPrimitive->SetTransforms(mBlitTransforms);
        }
      }
      if (mBlitGeometry) {
        SetView(view);
        SetProjection(GMat4x4<float>::Identity());
        mBlitPrimitive->SetShader(shader, params);
        mBlitPrimitive->UpdateCaches();
        CRenderPrimitive* primitive = mBlitPrimitive.get();
        mBatcher->Add(mCurrentPass, &primitive, &primitive + 1, 0, nullptr);
        mBatcher->Flush();
        mBlitPrimitive->SetShader(nullptr, nullptr);
        result = true;
      }
      mStack->Pop();
      mCurrentPass = -1;
    }
  }
  mStack->Pop();
  return result;
}

void CRenderTarget::UpdateViewProjection() {
  GMat4x4<float> view = GMat4x4<float>::Identity();
  for (unsigned i = 0; i < 12; ++i) view.m[i] = mView.m[i];
  mViewProjection = mProjection * view;
}

}  // namespace qoz::gal
