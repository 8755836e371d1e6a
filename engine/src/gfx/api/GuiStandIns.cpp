#include "gfx/api/GuiStandIns.h"

#include "gal/Stats.h"
#include "sal/gpu_device.h"

namespace qoz::gfx {

namespace {
bool gReported[3] = {false, false, false};
constexpr const char* kNames[3] = {"the scene-drawing object", "the sprite batch", "the debug drawer"};
}  // namespace

int CGuiStandIn::Render() {
  // The sprite pass and the debug drawing are hidden while their switches are set: not even asked.
  if (mKind == kSpriteBatch && gal::Stats().mHideSprites) return 1;
  if (mKind == kDebugDrawer && gal::Stats().mHideDebugDraw) return 1;
  if (!gReported[mKind]) {
    gReported[mKind] = true;
    sal::GpuLog("gfx: %s \"%s\" draws nothing: not available yet", kNames[mKind], mName.c_str());
  }
  return 1;
}

bool CGuiStandIn::HasReported(EKind kind) { return kind < 3 && gReported[kind]; }

void CGuiStandIn::ResetReports() {
  for (bool& told : gReported) told = false;
}

}  // namespace qoz::gfx
