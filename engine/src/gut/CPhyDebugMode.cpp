#include "gut/CPhyDebugMode.h"

#include <cstdio>

#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyJoint.h"
#include "qot/debug/Log.h"
#include "qot/bindings/CExpose.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"

namespace qoz {

namespace {
constexpr float kRayLength = 10000.0f;
constexpr float kRayRadius = 0.1f;
constexpr u32 kRayMode = 2;

GVec3<float> Sub(const GVec3<float>& a, const GVec3<float>& b) { return GVec3<float>(a.x - b.x, a.y - b.y, a.z - b.z); }
float Dot(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Publish(const phyEntity& entity) { qot::ExposeSelect(phy::MakeEntityProperties(entity), qot::HashStringNS()); }
}  // namespace

CPhyDebugMode::CPhyDebugMode() : mRayQuery(phyRayCastQuery::Create(100)) {}

CPhyDebugMode::~CPhyDebugMode() { End(); }

int CPhyDebugMode::Init() {
  CGameApp* app = CGameApp::GetInstance();
  return Start(app ? app->GetEngine() : nullptr);
}

int CPhyDebugMode::Start(CEngine* engine) {
  if (!engine) {
    End();
    return 0;
  }
  mEngine = engine;
  // A camera of the mode's own: the level's follows the player every tick and would undo each move.
  mCamera.Take(engine, "PhyDebugCamera");
  mCamera.GetCamera().SetLookAt(GVec3<float>(10.0f, -50.0f, 10.0f), GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 1));
  mKeyboard = cfg::CreateObject<CKeyboardFirstPersonCamera>(0);
  if (mKeyboard) mKeyboard->Attach(engine);
  engine->AddPreRenderCallback(CEngine::TFrameCallback(this, &CPhyDebugMode::OnRender));
  qotDesktop::Get(mDesktop);
  if (!mDesktop.IsEmpty()) {
    const float w = float(engine->GetSurfaceWidth()), h = float(engine->GetSurfaceHeight());
    mDesktop.SetRect(GVec2<float>(0.0f, 10.0f), GVec2<float>(w, h - 10.0f));
    mDesktop.SetColor(GColor<float>(0, 0, 0, 0));
  }
  if (!phy::HasDebugSupport()) {
    End();
    return 0;
  }
  return 1;
}

void CPhyDebugMode::End() {
  mCamera.GiveBack();
  if (mEngine) mEngine->RemovePreRenderCallback(CEngine::TFrameCallback(this, &CPhyDebugMode::OnRender));
  if (mKeyboard) cfg::DestroyObject(0, mKeyboard);
  mKeyboard = nullptr;
  mEngine = nullptr;
}

void CPhyDebugMode::Update(u32 ms) { mDesktop.Update(double(ms) * 0.001); }

void CPhyDebugMode::OnRender(unsigned ms) {
  if (!mEngine) return;
  if (mCamera.IsShown()) {
    if (mKeyboard) mKeyboard->Update(ms);
    if (const gfxDebugDrawer* dd = qot::dbg::GetDebugDraw())
      dd->DrawAxis(GMat3x4<float>::Identity(), 25.0f, GColor<float>(1, 0, 0, 1), GColor<float>(0, 1, 0, 1),
                   GColor<float>(0, 0, 1, 1), 0, 0, 0);
  }
  phy::DrawDebugView();
  mDesktop.Draw();
}

int CPhyDebugMode::OnKey(const qot::input::TInputEvent& event) {
  if (mDesktop.OnKeyEvent(event)) return 1;
  return mKeyboard ? mKeyboard->OnKey(event) : 0;
}

bool CPhyDebugMode::Pick(s32 x, s32 y, phyEntity& out) {
  if (!mEngine) return false;
  GVec3<float> o, d;
  if (!mEngine->GetCamera().GetPickRay(x, y, o, d)) return false;
  for (phyUniverse u = phyAPI::GetFirstUniverse(); u.GetUniverse(); u = u.GetNextUniverse())
    for (phyCRS crs = u.GetFirstCRS(); crs.IsValid(); crs = crs.GetNext())
      for (phyJoint joint = crs.GetFirstJoint(); joint.IsValid(); joint = joint.GetNext()) {
        const GVec3<float> v = Sub(joint.GetPosition(), o);
        const float t = Dot(v, d);
        if (!(t > 0.0f)) continue;
        const GVec3<float> off(v.x - t * d.x, v.y - t * d.y, v.z - t * d.z);
        if (Dot(off, off) < kJointPickDistance * kJointPickDistance) {
          out = joint.ToEntity();
          return true;
        }
      }
  for (phyUniverse u = phyAPI::GetFirstUniverse(); u.GetUniverse(); u = u.GetNextUniverse()) {
    if (!u.StartRayCast(mRayQuery, kRayMode, o, d, kRayLength, kRayRadius, 0, std::uintptr_t(-1), u32(-1), u32(-1)))
      continue;
    phyRayCastHit hit;
    if (mRayQuery.FindClosest(hit)) {
      out = hit.mEntity;
      return true;
    }
  }
  return false;
}

int CPhyDebugMode::OnTouch(const qot::input::TInputEvent& event) {
  if (mDesktop.OnMouseEvent(event)) return 1;
  if (mKeyboard && mKeyboard->OnPointer(event)) return 1;
  if (event.mKind != qot::input::EInputEventKind_Touch) return 0;
  const auto& touch = static_cast<const qot::input::TInputEventTouch&>(event);
  if (touch.mPhase != qot::input::ETouchPhase_Ended || !(touch.mOne & 1)) return 0;
  // Touches come in the layout's virtual coordinates; the camera's ray is cast from surface pixels.
  const qot::TScreenPointF at = qot::VirtualToScreen(qot::TScreenPointF{float(touch.mX), float(touch.mY)});
  phyEntity picked;
  if (!Pick(s32(at.x), s32(at.y), picked)) return 0;
  Publish(picked);
  // Told on the console too, for whoever drives the mode without the inspector in view.
  const bool selected = qot::ExposeGetSelected(qot::HashStringNS()).IsValid();
  qot::dbg::Log(qot::dbg::kLogProgress, qot::dbg::kLogLibraryGut, "PhyDebug: touch at (%d, %d) picked %s \"%s\"%s", int(at.x), int(at.y),
              picked.GetKind() == phy::EEntityKind_Joint ? "joint" : "body", picked.GetName().GetText(),
              selected ? ", the inspector's selection" : "");
  std::fflush(stdout);
  return 1;
}

}  // namespace qoz
