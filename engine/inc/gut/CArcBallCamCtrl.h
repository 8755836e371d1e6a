#pragma once
// qoz::CArcBallCamCtrl: the editor tools' orbiting camera, a controller of the controllers module. It
// circles a target point at a distance, at a horizontal angle (yaw, about z) and a vertical angle
// (pitch), and places the engine's active camera there when activated or applied. It jumps to six
// fixed views and can take the centre of its selection as its target.
#include "gut/CControllersModule.h"
#include "numeric/GVec.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotSelection.h"

namespace qoz {

class CEngine;

// Sums the positions of the bound objects it is called with: the "Position" property, moved to the
// centre of the world bounds of a scene object, or of a group's objects.
struct TPredSelectionCenter : TSelectionItemPred {
  void operator()(qotBindedObj object) override;

  u32 count = 0;
  GVec3<float> sum;
};

class CArcBallCamCtrl : public IController {
 public:
  static constexpr float kPresetDistance = 250.0f;

  // The engine whose active camera it moves (the application's when null).
  CArcBallCamCtrl(const qot::HashStringNS& name, CEngine* engine);

  TTypeKey GetTypeId() const override { return dtl::TypeId<CArcBallCamCtrl>::Id(); }
  // Places the camera.
  void Activate() override { Apply(); }
  // The camera at target + distance along the yaw and pitch, looking at the target, z up.
  void Apply() const;

  // 0 to 5: left, right, top, bottom, front, back, about the origin at the preset distance; any other
  // index changes nothing.
  void SetViewPreset(int index);
  // The mean position of the selection; false, out untouched, when nothing was counted.
  bool GetSelectionCenter(GVec3<float>& out) const;
  void CenterOnSelection();

  GVec3<float> target;
  float yaw = 0.0f;
  float pitch = 0.0f;
  // 0 its own bound object, 2 that object when it holds one else the named selection, other values
  // the named selection.
  int selectionMode = 1;
  qot::HashStringNS selectionName;
  char name[128] = {};
  float distance = kPresetDistance;
  qotBindedObj selectionObject;
  // Flipped by the entity editor's key and cleared when the editor starts; read by the camera's
  // owner.
  bool toggle = false;

 private:
  CEngine* mEngine = nullptr;
};

}  // namespace qoz
