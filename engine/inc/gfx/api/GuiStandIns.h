#pragma once
// The debug drawer as the engine's frame holds it. Its drawing arrives with the debug-draw object;
// until then it is a layer object that draws nothing and says so once in the log, the first time it
// is asked to draw, while its handle offers what the frame calls on it.
#include "gfx/api/Handles.h"

namespace qoz::gfx {

class CGuiStandIn : public CGuiObj {
 public:
  explicit CGuiStandIn(const qot::HashStringNS& name) : CGuiObj(name) {}
  bool Render(gal::CRenderTarget* target) override;

  u32 mClears = 0;
  u8 mFontReady = 0;

  // Whether it has already said it draws nothing (tests reset it).
  static bool HasReported();
  static void ResetReports();
};

}  // namespace qoz::gfx

namespace qoz {

class gfxDebugDrawer : public gfxGuiObj {
 public:
  gfxDebugDrawer() = default;
  // Empty when given an object of another kind.
  explicit gfxDebugDrawer(const gfxGuiObj& object) : gfxGuiObj(dynamic_cast<gfx::CGuiStandIn*>(object.Get())) {}
  // Sets up the built-in text font.
  void SetupFont() const {
    if (gfx::CGuiStandIn* s = Self()) s->mFontReady = 1;
  }
  // Drops the primitives drawn in the frame.
  void Clear() const {
    if (gfx::CGuiStandIn* s = Self()) ++s->mClears;
  }

 private:
  gfx::CGuiStandIn* Self() const { return static_cast<gfx::CGuiStandIn*>(mPtr.get()); }
};

}  // namespace qoz
