#include "Hud/HudProjection.h"

#include <cmath>

#include "gut/CGameApp.h"

namespace qoz::game {

namespace {

THUDCameraSource gCameraSource = nullptr;

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void SetHUDCameraSource(THUDCameraSource source) { gCameraSource = source; }

gfxScnCam GetHUDCamera() {
  if (gCameraSource) return gCameraSource();
  if (CGameApp* app = CGameApp::GetInstance())
    if (CEngine* engine = app->GetEngine()) return engine->GetCamera();
  return gfxScnCam();
}

THUDProjection ProjectForHUD(const gfxScnCam& camera, const GVec3<float>& world) {
  THUDProjection out;
  GVec3<float> p = camera.Project(world);
  // The projection leaves a point on the camera's plane undivided, near the centre and seemingly in
  // front; such a point, the camera's own position and a point that is not finite are taken as
  // straight behind.
  const GVec3<float> ahead = world - camera.GetPosition();
  const GVec3<float> direction = camera.GetDirection();
  const float depth = ahead.x * direction.x + ahead.y * direction.y + ahead.z * direction.z;
  if (!Finite(p) || (!(depth > 0.0f) && p.z <= 1.0f)) p = GVec3<float>(0.0f, -1.0f, 2.0f);
  out.mZ = p.z;
  out.mInFront = p.z <= 1.0f;
  out.mNdc = GVec2<float>(p.x, p.y);
  if (p.z > 1.0f) out.mNdc = GVec2<float>(-p.x, -1.0f);
  out.mInView = out.mNdc.x > -1.0f && out.mNdc.x < 1.0f && out.mNdc.y > -1.0f && out.mNdc.y < 1.0f;
  return out;
}

GVec2<float> HUDScreenPoint(const GVec2<float>& ndc, const GVec2<float>& resolution) {
  return GVec2<float>(resolution.x * (0.5f * ndc.x + 0.5f), resolution.y * (0.5f - 0.5f * ndc.y));
}

float HUDEdgeAngle(const GVec2<float>& ndc, float aspect) {
  float a = std::atan(aspect * ndc.x / ndc.y);
  if (std::isnan(a)) a = 0.0f;
  if (ndc.y > 0.0f) a += float(M_PI);
  return a;
}

GVec2<float> HUDPinTowardsCentre(const GVec2<float>& centre, const GVec2<float>& point, float inset) {
  const GVec2<float> d = point - centre;
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(length > 0.0f) || !std::isfinite(length)) return point;
  return centre + d * ((length - inset) / length);
}

}  // namespace qoz::game
