#pragma once
// The default frame's light pre-pass, run while the preset's lighting mode is 1: the visible geometry
// is drawn once into a normal-and-gloss buffer and a depth buffer, then every directional and point
// light of the frame adds its light into a light buffer with one full-screen blit, and the main passes
// read that buffer as the context texture "_Lighting".
#include "gal/CParams.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "gfx/api/TRenderQueue.h"

namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

struct TRenderParams;

class CLightPrePassPhase {
 public:
  static constexpr const char* kDirectionalShader = "data/shaders/common/lpp/dir.shd";
  static constexpr const char* kPointShader = "data/shaders/common/lpp/point.shd";

  // Registers the geometry and blit passes and defines "_Lighting" in the context block.
  CLightPrePassPhase();
  ~CLightPrePassPhase();
  CLightPrePassPhase(const CLightPrePassPhase&) = delete;
  CLightPrePassPhase& operator=(const CLightPrePassPhase&) = delete;

  void Render(const TRenderParams& params, gal::CRenderTarget& target);
  // Gives this frame's light buffer back to the pool; the reference stays until the next frame.
  void EndFrame();
  // A frame drawn without the pre-pass: "_Lighting" is emptied, so no shader reads a light buffer
  // that went back to the pool.
  void ClearLighting();

  bool HasShaders() const { return mDirShader && mPointShader; }
  gal::CTexture* GetLightBuffer() const { return mLightBuffer.get(); }
  // Lights blitted in the last frame.
  u32 GetLastBlits() const { return mLastBlits; }

 private:
  // Slots of the directional block, then of the point block.
  static constexpr u32 kNormalGloss = 0, kDepth = 1, kLightColor = 2, kLightDir = 3, kIW2P = 4, kShadowMap = 5,
                       kShadowMapProj = 6, kEye = 7;
  static constexpr u32 kPNormalGloss = 0, kPDepth = 1, kPLightColor = 2, kPLightPosRange = 3, kPIW2P = 4, kPEye = 5;
  bool LoadShaders();

  s32 mGeometryOpaque = -1;
  s32 mGeometryTest = -1;
  s32 mBlit = -1;
  TRenderQueue mQueue;
  gal::CShader::TRef mDirShader;
  s32 mDirSlots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  gal::CParams::TRef mDirParams;
  gal::CShader::TRef mPointShader;
  s32 mPointSlots[6] = {-1, -1, -1, -1, -1, -1};
  gal::CParams::TRef mPointParams;
  s32 mLighting = -1;
  gal::CTexture::TRef mLightBuffer;
  bool mBufferTaken = false;
  u32 mLastBlits = 0;
};

}  // namespace qoz::gfx
