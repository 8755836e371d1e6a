#include "gut/CKeyboardFirstPersonCamera.h"

#include "gut/CEngine.h"

namespace qoz {

namespace {
// Key code to flag; -1 for codes the camera leaves alone.
constexpr s32 kKeyFlags[16] = {
    CKeyboardFirstPersonCamera::kMoveDown, CKeyboardFirstPersonCamera::kMoveUp,   CKeyboardFirstPersonCamera::kTurnXNeg,
    -1,                                    CKeyboardFirstPersonCamera::kTurnYPos, CKeyboardFirstPersonCamera::kBoost,
    CKeyboardFirstPersonCamera::kTurnYNeg, CKeyboardFirstPersonCamera::kTurnZPos, CKeyboardFirstPersonCamera::kTurnXPos,
    CKeyboardFirstPersonCamera::kTurnZNeg, -1,                                    -1,
    CKeyboardFirstPersonCamera::kMoveBack, CKeyboardFirstPersonCamera::kMoveForward,
    CKeyboardFirstPersonCamera::kMoveLeft, CKeyboardFirstPersonCamera::kMoveRight};
}  // namespace

bool CKeyboardFirstPersonCamera::Attach(CEngine* engine) {
  Detach();
  mEngine = engine;
  if (!mEngine) Detach();
  return mEngine != nullptr;
}

int CKeyboardFirstPersonCamera::OnKey(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mKey < 0 || key.mKey > 15 || kKeyFlags[key.mKey] < 0) return 0;
  mKeys[kKeyFlags[key.mKey]] = key.mAction == qot::input::EButtonAction_Pressed;
  return 1;
}

void CKeyboardFirstPersonCamera::Update(u32 ms) {
  if (!mEngine) return;
  const gfxScnCam camera = mEngine->GetCamera();
  const double dt = double(ms) * 0.001;
  float move = float(dt * double(mSpeed));
  float turn = float(dt * double(mTurnSpeed));
  if (mKeys[kBoost]) {
    move *= mBoost;
    turn *= mBoost;
  }
  if (mKeys[kMoveLeft]) camera.MoveLocal(GVec3<float>(-move, 0, 0));
  if (mKeys[kMoveRight]) camera.MoveLocal(GVec3<float>(move, 0, 0));
  if (mKeys[kMoveBack]) camera.MoveLocal(GVec3<float>(0, 0, -move));
  if (mKeys[kMoveForward]) camera.MoveLocal(GVec3<float>(0, 0, move));
  if (mKeys[kMoveUp]) camera.MoveLocal(GVec3<float>(0, move, 0));
  if (mKeys[kMoveDown]) camera.MoveLocal(GVec3<float>(0, -move, 0));
  if (mKeys[kTurnXPos]) camera.Rotate(turn, 0, 0);
  if (mKeys[kTurnXNeg]) camera.Rotate(-turn, 0, 0);
  if (mKeys[kTurnYPos]) camera.Rotate(0, turn, 0);
  if (mKeys[kTurnYNeg]) camera.Rotate(0, -turn, 0);
  if (mKeys[kTurnZPos]) camera.Rotate(0, 0, turn);
  if (mKeys[kTurnZNeg]) camera.Rotate(0, 0, -turn);
}

}  // namespace qoz
