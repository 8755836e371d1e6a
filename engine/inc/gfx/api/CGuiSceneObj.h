#pragma once
// The 2D-layer object that draws a 3D scene: when its layer renders, it collects the scene's visible
// nodes for the layer's camera and hands them to the renderer of the current render preset. The
// engine's main 3D view is one; a layout's 3D control may hold another.
#include "gfx/api/CGui.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/GuiHandles.h"

namespace qoz::gfx {

class CScene;

class CGuiSceneObj : public CGuiObj {
 public:
  using TRef = dtl::CRefPtr<CGuiSceneObj>;

  // Null when no memory is available.
  static TRef Create(const qot::HashStringNS& name);
  explicit CGuiSceneObj(const qot::HashStringNS& name);
  ~CGuiSceneObj() override;
  CGuiSceneObj(const CGuiSceneObj&) = delete;
  CGuiSceneObj& operator=(const CGuiSceneObj&) = delete;

  // True without a target or a scene (nothing drawn); false without a layer camera or a renderer;
  // otherwise the renderer's answer.
  bool Render(gal::CRenderTarget* target) override;

  void SetScene(CScene* scene);
  CScene* GetScene() const { return mScene.get(); }
  // What the last render collected.
  const TVisibleSet& GetVisibleSet() const { return mVisibleSet; }

 private:
  dtl::CRefPtr<CScene> mScene;
  TVisibleSet mVisibleSet;
};

}  // namespace qoz::gfx

namespace qoz {

// A counted handle on a scene object; an empty one does nothing.
class gfxGuiScene : public gfxHandle<gfx::CGuiSceneObj> {
 public:
  using gfxHandle::gfxHandle;
  // The object as a plain 2D object, for adding it to a layer.
  operator gfxGuiObj() const { return gfxGuiObj(mPtr.get()); }
  void SetScene(const gfxScene& scene) const {
    if (mPtr) mPtr->SetScene(scene.Get());
  }
  gfxScene GetScene() const { return gfxScene(mPtr ? mPtr->GetScene() : nullptr); }
};

}  // namespace qoz
