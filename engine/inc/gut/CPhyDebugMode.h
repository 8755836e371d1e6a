#pragma once
// "CPhyDebugMode": a developer module (developer key 32 toggles it) that takes the engine's active
// camera over as a free-flying keyboard camera, draws the world axes, the physics debug view and the
// debug desktop over the game, and makes a touched joint or body the exposer's selection, so that the
// remote debugger's inspector shows it.
#include "gfx/api/Handles.h"
#include "gut/CDebugCamera.h"
#include "gut/CKeyboardFirstPersonCamera.h"
#include "gut/DebugDesktop.h"
#include "gut/IGameModule.h"
#include "phy/phyRayCastQuery.h"

namespace qoz {

class CEngine;

class CPhyDebugMode : public IGameModule {
 public:
  // How far from the touch's ray a joint may lie and still be picked.
  static constexpr float kJointPickDistance = 0.05f;

  CPhyDebugMode();
  ~CPhyDebugMode() override;
  int Init() override;
  // Init on the given engine (Init takes the application's).
  int Start(CEngine* engine);
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouch(const qot::input::TInputEvent& event) override;
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 0; }
  int OnStick(const qot::input::TInputEvent&) override { return 0; }
  qot::HashStringNS GetName() override { return qot::HashStringNS("CPhyDebugMode"); }
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CPhyDebugMode>::Id(); }

  // The engine driven by the mode (null while ended) and the frame work of its pre-render callback.
  CEngine* GetEngine() const { return mEngine; }
  // The mode's own camera, shown while it runs; the one shown before comes back at End.
  const gfxScnCam& GetCamera() const { return mCamera.GetCamera(); }
  const qotDesktop& GetDesktop() const { return mDesktop; }
  CKeyboardFirstPersonCamera* GetKeyboardCamera() const { return mKeyboard; }
  void OnRender(unsigned ms);
  // The entity under a screen point: the first joint near its ray, else the nearest body hit.
  bool Pick(s32 x, s32 y, phyEntity& out);

 private:
  CEngine* mEngine = nullptr;
  CDebugCamera mCamera;
  CKeyboardFirstPersonCamera* mKeyboard = nullptr;
  qotDesktop mDesktop;
  phyRayCastQuery mRayQuery;
};

}  // namespace qoz
