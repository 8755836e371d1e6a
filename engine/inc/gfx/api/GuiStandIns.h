#pragma once
// The renderer's 2D objects as the engine's frame holds them: the scene-drawing object, the sprite
// batch and the debug drawer. Their drawing arrives with the renderer; until then each is a layer
// object that draws nothing and says so once in the log, the first time it is asked to draw, while
// its handle offers what the frame calls on it.
#include "gfx/api/Handles.h"

namespace qoz::gfx {

class CGuiStandIn : public CGuiObj {
 public:
  enum EKind : u8 { kSceneRenderer = 0, kSpriteBatch = 1, kDebugDrawer = 2 };

  CGuiStandIn(const qot::HashStringNS& name, EKind kind) : CGuiObj(name), mKind(kind) {}
  int Render() override;
  EKind GetKind() const { return mKind; }

  // What the frame sets on it, kept so the real object can take over from the same calls.
  CScene* GetScene() const { return mScene.get(); }
  void SetScene(CScene* scene) { mScene = scene; }
  u32 mSpriteMode = 0;
  u32 mClears = 0;
  u8 mFontReady = 0;

  // Whether the kind has already said it draws nothing (tests reset it).
  static bool HasReported(EKind kind);
  static void ResetReports();

 private:
  EKind mKind;
  dtl::CRefPtr<CScene> mScene;
};

}  // namespace qoz::gfx

namespace qoz {

// A handle on one kind of the 2D objects above; empty when given an object of another kind.
class gfxGuiStandInHandle : public gfxGuiObj {
 public:
  gfxGuiStandInHandle() = default;

 protected:
  gfxGuiStandInHandle(const gfxGuiObj& object, gfx::CGuiStandIn::EKind kind) : gfxGuiObj(Kind(object, kind)) {}
  static gfx::CGuiObj* Kind(const gfxGuiObj& object, gfx::CGuiStandIn::EKind kind) {
    gfx::CGuiStandIn* s = dynamic_cast<gfx::CGuiStandIn*>(object.Get());
    return s && s->GetKind() == kind ? s : nullptr;
  }
  gfx::CGuiStandIn* Self() const { return static_cast<gfx::CGuiStandIn*>(mPtr.get()); }
};

// The scene-drawing object ("Render"): draws its scene with the camera of its layer.
class gfxGuiSceneRenderer : public gfxGuiStandInHandle {
 public:
  gfxGuiSceneRenderer() = default;
  explicit gfxGuiSceneRenderer(const gfxGuiObj& object)
      : gfxGuiStandInHandle(object, gfx::CGuiStandIn::kSceneRenderer) {}
  void SetScene(const gfxScene& scene) const {
    if (gfx::CGuiStandIn* s = Self()) s->SetScene(scene.Get());
  }
  gfxScene GetScene() const { return gfxScene(Self() ? Self()->GetScene() : nullptr); }
};

class gfxDebugDrawer : public gfxGuiStandInHandle {
 public:
  gfxDebugDrawer() = default;
  explicit gfxDebugDrawer(const gfxGuiObj& object) : gfxGuiStandInHandle(object, gfx::CGuiStandIn::kDebugDrawer) {}
  // Sets up the built-in text font.
  void SetupFont() const {
    if (gfx::CGuiStandIn* s = Self()) s->mFontReady = 1;
  }
  // Drops the primitives drawn in the frame.
  void Clear() const {
    if (gfx::CGuiStandIn* s = Self()) ++s->mClears;
  }
};

}  // namespace qoz
