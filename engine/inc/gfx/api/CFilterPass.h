#pragma once
// The single-pass post-process filters: one full-target quad drawn with their shader from
// "data/shaders/common/postprocess/" in the render pass "PostProcess".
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
  // Loads the shader and finds "Texture0".."Texture<inputs - 1>"; false (after Clear) when any is
  // missing. The first `required` inputs must be set for a draw.
  // `slots` names the inputs' parameters when they are not "Texture<n>".
  bool InitPass(const char* shaderFile, const qot::HashStringNS& name, CAPI* api, const resLock* params,
                u32 inputs = 1, u32 required = 1, const qot::HashStringConst* slots = nullptr);
  // Sets the filter's own values before the draw.
  virtual void SetValues() {}

  gal::CShader::TRef mShader;
  gal::CParams::TRef mParams;
  static constexpr u32 kMaxInputs = 4;
  s32 mTextureSlots[kMaxInputs] = {-1, -1, -1, -1};
  u32 mInputCount = 1;
  u32 mRequired = 1;
  s32 mPass = -1;
  gal::CTexture::TRef mInputs[kMaxInputs];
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

// Adds up to four inputs, each times its weight; the second weight is the global "Bloom Intensity".
class CFilterAdd : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
  const GVec4<float>& GetWeights() const { return mWeights; }

 private:
  void SetValues() override;
  GVec4<float> mWeights{1.0f, 1.0f, 1.0f, 1.0f};
  s32 mWeightsSlot = -1;
};

}  // namespace qoz::gfx
