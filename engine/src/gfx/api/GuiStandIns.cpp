#include "gfx/api/GuiStandIns.h"

#include "gal/Stats.h"
#include "sal/gpu_device.h"

namespace qoz::gfx {

namespace {
bool gReported = false;
}  // namespace

bool CGuiStandIn::Render(gal::CRenderTarget*) {
  // The debug drawing is hidden while its switch is set: not even asked.
  if (gal::Stats().mHideDebugDraw) return true;
  if (!gReported) {
    gReported = true;
    sal::GpuLog("gfx: the debug drawer \"%s\" draws nothing: not available yet", mName.c_str());
  }
  return true;
}

bool CGuiStandIn::HasReported() { return gReported; }

void CGuiStandIn::ResetReports() { gReported = false; }

}  // namespace qoz::gfx
