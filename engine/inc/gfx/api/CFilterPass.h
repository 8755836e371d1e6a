#pragma once
// The single-pass post-process filters: one full-target quad drawn with their shader from
// "data/shaders/common/postprocess/" in the render pass "PostProcess".
#include "gal/CParams.h"
#include "gal/CShader.h"
#include "gfx/api/CFilter.h"

#include "qot/ptable/CPropTable.h"

namespace qoz::res {
class CResLock;
}
namespace qoz::gal {
class CRenderTarget;
}

namespace qoz::gfx {

class CFilterPass : public CFilter {
 public:
  bool SetInput(u32 index, const gal::CTexture::TRef& texture) override;
  bool GetOutputSize(u32& width, u32& height, u32& format) const override;
  void Clear() override;
  bool Render() override;
  // The shader's parameter block as the last draw left it.
  const gal::CParams* GetParams() const { return mParams.get(); }

 protected:
  // Loads the shader and finds "Texture0".."Texture<inputs - 1>"; false (after Clear) when any is
  // missing. The first `required` inputs must be set for a draw.
  // `slots` names the inputs' parameters when they are not "Texture<n>".
  bool InitPass(const char* shaderFile, const qot::HashStringNS& name, CAPI* api, const resLock* params,
                u32 inputs = 1, u32 required = 1, const qot::HashStringConst* slots = nullptr);
  // Sets the filter's own values before the draw.
  virtual void SetValues() {}
  // Draws the inputs, bound to their slots, into the target: one full-target quad. False when the
  // filter could not draw at all.
  virtual bool Draw(gal::CRenderTarget& target);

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

// Blurs its input in two passes, across through a pooled target of the output size and then down
// into the current target, each taking five taps at 0, ±1.5 and ±3.5 input texels ("Offset").
class CFilterBlur : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;

 private:
  // False without its temporary target (an output size the device cannot make).
  bool Draw(gal::CRenderTarget& target) override;
  s32 mOffsetSlot = -1;
};

// Splits the scene's red and blue apart by an offset that pulses between "min_offset" and
// "max_offset" (pixels), and adds the bloom (input 1) times "bloom_intensity". The three values are
// the game's globals "RGBSeparationMin", "RGBSeparationMax" and "Bloom Intensity".
class CFilterRGBSeparation : public CFilterPass {
 public:
  // The pulse: two of 0.7 s (up for 0.35 s, k = e, then down from 1), then rest until 10 s have
  // gone; one process-wide state drives every such filter.
  struct TPulse {
    double mLast = 0.0;
    double mElapsed = 0.0;
    bool mStarted = false;
    bool mSecond = false;
    float Step(double now);
  };
  static TPulse& GetPulse();

  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
  const GVec3<float>& GetLastParams() const { return mLastParams; }

 private:
  void SetValues() override;
  GVec2<float> mMin{0.0f, 0.0f};
  GVec2<float> mMax{0.0f, 0.0f};
  float mBloomIntensity = 0.0f;
  GVec3<float> mLastParams{0.0f, 0.0f, 0.0f};
  s32 mParamsSlot = -1;
};

// Draws its input over a colour, one texel in from the edges; "Color0" and "TexelSize" are editable
// properties of the filter.
class CFilterPad : public CFilterPass {
 public:
  static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params);
  bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) override;
  CPropTable* GetProperties() override { return mShader ? &mProperties : nullptr; }

 private:
  void SetValues() override;
  CPropTable mProperties;
  s32 mColorSlot = -1;
  s32 mTexelSizeSlot = -1;
};

}  // namespace qoz::gfx
