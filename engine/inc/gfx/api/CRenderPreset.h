#pragma once
// A render preset: a named bundle of pass indices and lighting, shadow and reflection settings that
// the renderers draw with.
#include <cfloat>

#include "numeric/GColor.h"
#include "qot/strings/HashString.h"

namespace qoz::gfx {

struct TRenderPresetParams {
  // Pass indices of the render manager (-1 while not registered).
  s32 mDiffuseOpaque = -1;
  s32 mDiffuseBlend = -1;
  s32 mDiffuseTest = -1;
  s32 mZFill = -1;
  s32 mForceZ = -1;
  s32 mPostprocess = -1;
  // 1 runs the light pre-pass.
  u32 mLightingMode = 0;
  // Sort mode of blended geometry: 0 none, 1 by depth, 3 by layer.
  u32 mBlendSorter = 1;
  u8 mReflectionEnabled = 1;
  s32 mReflectionOpaque = -1;
  s32 mReflectionBlend = -1;
  s32 mReflectionTest = -1;
  GColor<float> mReflectionClearColor = GColor<float>(0.5f, 0.5f, 0.5f, 0.0f);
  float mReflectionScale = 1.0f;
  u32 mReflectionUpdateInterval = 0;
  // 0 none, 1 shadow maps, 2 planar shadows.
  u32 mShadowTechnique = 0;
  u32 mShadowSettings = 0;
  u32 mShadowMapSize = 1024;
  float mShadowDepthBias = -0.001953125f;
  u32 mShadowColorFormat = 0;
  u32 mShadowDepthFormat = 7;
  u32 mShadowWord24 = 0;
  u32 mShadowWord25 = 0;
  float mShadowDistance = FLT_MAX;
  qot::HashStringNS mShadowName;
  float mShadowWord28 = 1.0f;
  float mShadowWord29 = 0.9f;
  float mPlanarShadowHeight = 0.0f;
  // Kept for the game, which sets them with the height; no phase reads them.
  float mPlanarShadowValues[3] = {0.0f, 0.0f, 1.0f};
  s32 mPlanarShadow = -1;
  // The harmonics objects are lit with in a frame without lights: 9 coefficients x (r, g, b).
  float mDefaultSH[27] = {};
  u8 mReserved[12] = {};
};

class CRenderPreset {
 public:
  CRenderPreset() = default;
  CRenderPreset(const qot::HashStringNS& name, const TRenderPresetParams& params) : mName(name), mParams(params) {}

  qot::HashStringNS mName;
  TRenderPresetParams mParams;
};

// A preset registered with the graphics API, found again by name on every use so that it never
// points into a registry that has grown since.
class TPresetHandle {
 public:
  TPresetHandle() = default;
  explicit TPresetHandle(const qot::HashStringNS& name) : mName(name) {}

  CRenderPreset* Get() const;
  bool IsEmpty() const { return Get() == nullptr; }
  // Shadow mode 1 draws into shadow maps, which need the preset's shadow colour format (unless 0)
  // to be a texture or colour target of the device (capability 0x01 or 0x08) and its depth format
  // (unless 0) a texture or depth target (0x01 or 0x10). Refused, the mode set back to 0, when they
  // are not. False when refused or empty.
  bool SetShadowMode(u32 mode);
  bool SetShadowTechnique(u32 technique) { return SetShadowMode(technique); }
  u32 GetShadowMode() const;
  // Planar shadows (mode 2) at that height, with the three values the game keeps beside it.
  bool SetPlanarShadows(float height, float a, float b, float c);

 private:
  qot::HashStringNS mName;
};

// Where the device's pixel-format capability flags come from (0x01 texture, 0x08 colour target, 0x10
// depth target): the device record the graphics back end fills when it starts, unless a test gives
// a source of its own (null goes back to the record). Without a device every format answers 0.
using TPixelFormatCaps = u32 (*)(u32 format);
void SetPixelFormatCapsSource(TPixelFormatCaps source);
TPixelFormatCaps GetPixelFormatCapsSource();
u32 GetPixelFormatCaps(u32 format);
// Whether the shadow colour format (unless 0) can be a colour target and the depth format (unless 0)
// a depth target of the device: shadow maps need both.
bool ShadowFormatsUsable(const TRenderPresetParams& params);

}  // namespace qoz::gfx
