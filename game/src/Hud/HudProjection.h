#pragma once
// How the HUD's markers place a world point: projected through the main camera to normalised
// (x, y, z), a point behind the camera (z > 1) mirrored to (-x, -1), then taken to the design
// resolution with y growing downwards. Markers of points out of view are pinned towards the border.
#include "gfx/api/Handles.h"
#include "numeric/GVec.h"

namespace qoz::game {

// The camera markers are projected with. Programs without an application (tools, tests) may install
// a source; null goes back to the engine's main camera.
using THUDCameraSource = gfxScnCam (*)();
void SetHUDCameraSource(THUDCameraSource source);
// Empty when there is no camera: markers are then not drawn.
gfxScnCam GetHUDCamera();

struct THUDProjection {
  GVec2<float> mNdc;     // after the mirroring of points behind the camera
  float mZ = 0.0f;
  bool mInFront = false;  // z at most 1: mNdc is the point as projected
  bool mInView = false;   // both coordinates strictly inside -1..1
};

THUDProjection ProjectForHUD(const gfxScnCam& camera, const GVec3<float>& world);
// The design point of normalised coordinates.
GVec2<float> HUDScreenPoint(const GVec2<float>& ndc, const GVec2<float>& resolution);
// The direction of a point out of view: atan(aspect x / y), plus pi when y > 0 (angles of the screen,
// 0 pointing down).
float HUDEdgeAngle(const GVec2<float>& ndc, float aspect);
// The point moved from `point` towards `centre` by `inset` (half a badge's height), on the line
// between them; the point itself when it is on the centre.
GVec2<float> HUDPinTowardsCentre(const GVec2<float>& centre, const GVec2<float>& point, float inset);

}  // namespace qoz::game
