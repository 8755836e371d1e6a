#pragma once
// 3D content in a layout.
// - "gfxobject" (CGfxObject): one model in a scene of its own, seen by a camera that orbits the
//   model's origin at the control's "distance", "yaw" and "pitch" (read as displayed values, so they
//   animate or follow game data), on a 2D layer moved just above the layout's. The camera is shifted
//   so that the model's origin sits at the middle of the control's bottom edge. "animation" plays on
//   the model, looping.
// - "gfxscene" (CGfxScene): a scene file loaded into a world scene of its own; the engine's
//   "SceneDraw" layer, which draws it, is moved just above the layout's. A GUI action plays the
//   scene's sequence of that name, else fires its trigger of that name.
// Neither takes touches. Without the graphics module both are plain controls.
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/GuiHandles.h"
#include "gui/CControl.h"
#include "qot/dtl/string.h"

namespace qoz::gui {

// Moves a 2D layer right above a layout's own layer in the draw order (to the bottom, then up one
// place at a time until the layout's layer is below it).
void PlaceLayerAbove(const gfxGuiLayer& layer, const gfxGuiLayer& below);

class CGfxObject : public CControl {
 public:
  enum : u32 { kDistance = 10, kYaw, kPitch, kModel, kAnimation };
  ~CGfxObject() override;
  const char* GetClassName() const override { return "CGfxObject"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Update(u32 now) override;
  void Draw(CCanvas& canvas) override;

  // The control's name, or "CGfxObject_" and its address in hexadecimal for a control without one;
  // every name the control gives starts with it. Set at init.
  const dtl::string& GetBaseName() const { return mBaseName; }
  const gfxScene& GetScene() const { return mScene; }
  const gfxScnGrp& GetGroup() const { return mGroup; }
  const gfxScnObj& GetModel() const { return mModel; }
  const gfxScnCam& GetCamera() const { return mCamera; }
  const gfxGuiLayer& GetLayer() const { return mLayer; }
  static CControl* Make();

 private:
  qot::HashStringNS Named(const char* suffix) const;
  void ApplyAnimation();
  void PlaceCamera(gfx::CScnCam& camera);

  dtl::string mBaseName;
  gfxScene mScene;
  gfxScnGrp mGroup;
  gfxScnObj mModel;  // kept to take it out of the group again: the scene outlives the control
  gfxScnCam mCamera;
  gfxGuiLayer mLayer;
  gfxGuiObj mDebugDrawer;
  u32 mLastUpdate = 0;
  bool mMadeScene = false;
};

class CGfxScene : public CControl {
 public:
  enum : u32 { kFile = 10 };
  ~CGfxScene() override;
  const char* GetClassName() const override { return "CGfxScene"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas&) override {}
  // GUI events: an action (kind 0) naming a sequence of the scene plays it, else one naming a trigger
  // fires it; 1 when one of them answered.
  int OnGuiEvent(int kind, const qot::HashStringNS& name);
  const gfxScene& GetScene() const { return mScene; }
  static CControl* Make();

 private:
  gfxScene mScene;
  bool mListening = false;
};

}  // namespace qoz::gui
