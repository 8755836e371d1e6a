#include "gut/CArcBallCamCtrl.h"

#include <cmath>

#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CScnGrp.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/bindings/CExpose.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

struct TPreset {
  float yaw;
  float pitch;
  const char* name;
};
constexpr TPreset kPresets[6] = {
    {kPi, 0.0f, "Left"},     {0.0f, 0.0f, "Right"},     {0.0f, kHalfPi, "Top"},
    {0.0f, -kHalfPi, "Bottom"}, {kHalfPi, 0.0f, "Front"}, {-kHalfPi, 0.0f, "Back"},
};

// The object's local sphere carried into the world (centre through the world matrix, radius by the
// largest axis of its scale).
gfx::TBoundSphere WorldSphere(gfx::CScnObj& object) {
  const gfx::TBoundSphere& local = object.GetSphere();
  GMat3x4<float> m;
  object.GetWorldMatrix(m);
  gfx::TBoundSphere world;
  const GVec3<float>& c = local.mCenter;
  for (u32 r = 0; r < 3; ++r) world.mCenter[r] = m(r, 0) * c.x + m(r, 1) * c.y + m(r, 2) * c.z + m(r, 3);
  float scale = 0.0f;
  for (u32 col = 0; col < 3; ++col) {
    const float s = std::sqrt(m(0, col) * m(0, col) + m(1, col) * m(1, col) + m(2, col) * m(2, col));
    if (s > scale) scale = s;
  }
  world.mRadius = local.mRadius * scale;
  return world;
}

}  // namespace

void TPredSelectionCenter::operator()(qotBindedObj object) {
  CPropTable properties;
  if (!object.GetProperties(properties)) return;
  GVec3<float> p;
  if (!properties.GetValue<GVec3<float>>(qot::HashStringNS("Position"), p)) return;
  // A position edited to a non-number would carry the camera's target with it.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  if (object.GetType() == dtl::TypeId<gfx::CScnFrame>::Id() && object.GetConstObject()) {
    auto* frame = static_cast<gfx::CScnFrame*>(const_cast<void*>(object.GetConstObject()));
    if (gfx::CScnObj* one = gfx::CScnFrame::AsObject(frame)) {
      const gfx::TBoundSphere s = WorldSphere(*one);
      p = GVec3<float>(p.x + s.mCenter.x, p.y + s.mCenter.y, p.z + s.mCenter.z);
    } else if (gfx::CScnFrame::AsGroup(frame)) {
      gfx::CScnFrame* first = gfx::CScnFrame::FindFirstOfKind(frame, gfx::kKindObject);
      if (first) {
        gfx::TBoundSphere merged = WorldSphere(*gfx::CScnFrame::AsObject(first));
        for (gfx::CScnFrame* f = gfx::CScnFrame::Next(frame, first); f; f = gfx::CScnFrame::Next(frame, f))
          if (gfx::CScnObj* o = gfx::CScnFrame::AsObject(f)) gfx::MergeSpheres(merged, WorldSphere(*o));
        p = GVec3<float>(p.x + merged.mCenter.x, p.y + merged.mCenter.y, p.z + merged.mCenter.z);
      }
    }
  }
  ++count;
  sum = GVec3<float>(sum.x + p.x, sum.y + p.y, sum.z + p.z);
}

CArcBallCamCtrl::CArcBallCamCtrl(const qot::HashStringNS& controllerName, CEngine* engine)
    : IController(controllerName, qot::HashStringNS("Camera")), mEngine(engine) {
  sal::SPrintf(name, s32(sizeof name), "Arcball camera");
}

void CArcBallCamCtrl::Apply() const {
  CGameApp* app = mEngine ? nullptr : CGameApp::GetInstance();
  CEngine* engine = mEngine ? mEngine : (app ? app->GetEngine() : nullptr);
  if (!engine) return;
  const float cp = std::cos(pitch);
  const GVec3<float> out(cp * std::cos(yaw), cp * std::sin(yaw), std::sin(pitch));
  const GVec3<float> eye(target.x + out.x * distance, target.y + out.y * distance, target.z + out.z * distance);
  // Straight above or below, z runs along the view: the yaw's horizontal direction stands for up.
  const bool vertical = std::fabs(cp) < 1e-4f;
  const float side = pitch > 0.0f ? -1.0f : 1.0f;
  const GVec3<float> up = vertical ? GVec3<float>(side * std::cos(yaw), side * std::sin(yaw), 0.0f) : GVec3<float>(0, 0, 1);
  engine->GetCamera().SetLookAt(eye, target, up);
}

void CArcBallCamCtrl::SetViewPreset(int index) {
  if (index < 0 || index > 5) return;
  yaw = kPresets[index].yaw;
  pitch = kPresets[index].pitch;
  sal::SPrintf(name, s32(sizeof name), "Arcball camera (%s)", kPresets[index].name);
  target = GVec3<float>(0, 0, 0);
  distance = kPresetDistance;
}

bool CArcBallCamCtrl::GetSelectionCenter(GVec3<float>& out) const {
  TPredSelectionCenter centre;
  if (selectionMode == 0 || (selectionMode == 2 && selectionObject.IsValid() && selectionObject.GetConstObject())) {
    centre(selectionObject);
  } else {
    qot::GetSelection(selectionName, true).ForEach(centre, 0);
  }
  if (centre.count == 0) return false;
  const float n = float(centre.count);
  out = GVec3<float>(centre.sum.x / n, centre.sum.y / n, centre.sum.z / n);
  return true;
}

void CArcBallCamCtrl::CenterOnSelection() {
  GVec3<float> centre;
  if (GetSelectionCenter(centre)) target = centre;
}

}  // namespace qoz
