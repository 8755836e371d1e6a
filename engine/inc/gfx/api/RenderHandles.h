#pragma once
// What the game's level presentation holds of rendering: the current render preset, to switch its
// shadow technique when a level loads and ends, and renderers found by name.
//   gfxRenderPreset preset = gfx::CAPI::GetPreset(gfx::CAPI::GetCurrentPresetName());
//   if (!preset.SetShadowTechnique(1)) preset.SetPlanarShadows(0.06f, -1, 1, -1);
#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"

namespace qoz {

// Found again by name on every use, so a registry that grew since never leaves it pointing astray.
using gfxRenderPreset = gfx::TPresetHandle;

class gfxRenderer {
 public:
  // Empty when no renderer has the name.
  static dtl::CRefPtr<gfx::CRenderer> Find(const qot::HashStringNS& name) { return gfx::CAPI::GetRenderer(name); }
};

}  // namespace qoz
