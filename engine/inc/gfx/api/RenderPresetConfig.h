#pragma once
// The "Config" dictionary of a render preset: the blend sorter ("BlendSorter": "SortByZ" 1,
// "SortByLayer" 3, "None" 0), the planar reflection ("Reflection" with "Enabled", "Scale" and a
// "ClearColor" of 3 or 4 numbers) and the shadow technique ("Shadows" / "Type": "ShadowMap" 1,
// "Plannar" 2, "None" 0). Every key is optional; other keys are ignored.
#include "gfx/api/CRenderPreset.h"
#include "numeric/GColor.h"
#include "res/resLock.h"

namespace qoz::gfx {

// False for an unknown blend sorter (nothing stored) or shadow type (what came before it stays).
bool LoadRenderPresetConfig(const resLock& config, TRenderPresetParams& settings);

GColor<float> GetReflectionClearColor(const TRenderPresetParams& settings);

}  // namespace qoz::gfx
