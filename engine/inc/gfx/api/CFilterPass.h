#pragma once
// The single-pass post-process filters: one full-target quad drawn with their shader from
// "data/shaders/common/postprocess/" in the render pass "PostProcess". Built so far: "Copy",
// "Luminance" and "BrightPass".
#include "gal/CParams.h"
#include "gal/CShader.h"
#include "gfx/api/CFilter.h"

namespace qoz::res {
class CResLock;
}

namespace qoz::gfx {

class CFilterPass : public CFilter {
 public:
  bool SetInput(u32 index, const gal::CTexture::TRef& texture) override;
  bool GetOutputSize(u32& width, u32& height, u32& format) const override;
  void Clear() override;
  bool Render() override;

 protected:
  // Loads the shader and finds "Texture0"; false (after Clear) when either is missing.
  bool InitPass(const char* shaderFile, const qot::HashStringNS& name, CAPI* api, const resLock* params);
  // Sets the filter's own values before the draw.
  virtual void SetValues() {}

  gal::CShader::TRef mShader;
  gal::CParams::TRef mParams;
  s32 mTextureSlot = -1;
  s32 mPass = -1;
  gal::CTexture::TRef mInput;
};

class CFilterCopy : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
};

class CFilterLuminance : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
};

// Keeps what is brighter than a threshold; the game tunes it through the global "Bloom Threshold".
class CFilterBrightPass : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
  float GetThreshold() const { return mThreshold; }

 private:
  void SetValues() override;
  float mThreshold = 0.5f;
  s32 mThresholdSlot = -1;
};

}  // namespace qoz::gfx
