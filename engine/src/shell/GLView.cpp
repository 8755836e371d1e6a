// The GL view, its scales, and the input sources that feed the runtime's input queue.
#include "shell/GLView.h"

#include <vector>

#include "qot/input/Input.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "sal/clock.h"
#include "sal/device.h"
#include "shell/AppMain.h"

namespace qoz::sal {
namespace {

CGLView gView;
ITiltSource* gTiltSource = nullptr;

struct TController {
  u32 mId;
  bool mExtended;
};

enum EAttached : s32 { EAttached_None, EAttached_Extended, EAttached_Standard };

struct TControllers {
  std::vector<TController> mConnected;
  bool mEnable = false;
  bool mAllowStandard = false;
  bool mConfigured = false;
  EAttached mAttached = EAttached_None;
  u32 mCurrent = 0;
};
TControllers gControllers;

u64 EventTime() { return u64(s64(s32(u32(GetTimeMs())))); }

bool Attached(u32 controller) {
  return gControllers.mAttached != EAttached_None && gControllers.mCurrent == controller;
}

void PushButton(s32 action, s32 key, u32 modifiers = 0) {
  qot::input::TInputEventButton e;
  e.mKind = qot::input::EInputEventKind_Button;
  e.mTime = EventTime();
  e.mAction = action;
  e.mKey = key;
  e.mModifiers = modifiers;
  qot::input::PushEvent(e);
}

}  // namespace

void CGLView::SetBounds(s32 width, s32 height) {
  mWidth = width > 0 ? width : 0;
  mHeight = height > 0 ? height : 0;
}

void CGLView::SetRenderScale(float scale) {
  mTouchScale = scale;
  if (mScreenScale == 2.0f) mTouchScale *= 2.0f;
  mContentScale = mTouchScale;
}

void CGLView::GetDrawableSize(s32& width, s32& height) const {
  width = s32(float(mWidth) * mContentScale);
  height = s32(float(mHeight) * mContentScale);
}

void CGLView::Reset() { *this = CGLView(); }

CGLView& GetGLView() { return gView; }

void SetRenderScale(float scale) {
  if (!(scale > 0.0f && scale <= 1.0f)) return;
  gView.SetRenderScale(scale);
  qot::SetScreenSize(0, 0);
}

float GetTouchScale() { return gView.GetTouchScale(); }

void ScreenToViewCoords(s32 x, s32 y, s32& outX, s32& outY) {
  const s32 virtualWidth = qot::GetVirtualWidth();
  const s32 virtualHeight = qot::GetVirtualHeight();
  // A virtual size of 0 (nothing set yet) has no ratio to the view.
  outX = virtualWidth ? s32(float(x) * (float(gView.GetWidth()) / float(virtualWidth))) : 0;
  outY = virtualHeight ? s32(float(y) * (float(gView.GetHeight()) / float(virtualHeight))) : 0;
}

void PushTouchEvent(s32 phase, const TTouchPoint* touches, u32 count) {
  if (!touches) return;
  const float scale = gView.GetTouchScale();
  for (u32 i = 0; i < count; ++i) {
    qot::input::TInputEventTouch e;
    e.mKind = qot::input::EInputEventKind_Touch;
    e.mTime = EventTime();
    e.mPhase = phase;
    e.mX = s32(float(s32(touches[i].x)) * scale);
    e.mY = s32(float(s32(touches[i].y)) * scale);
    e.mOne = 1;
    e.mTouchClass = count > 1 ? 3 : 1;
    e.mTouchId = touches[i].id;
    qot::input::PushEvent(e);
  }
}

void PushKeyEvent(s32 key, bool pressed, bool developer) {
  if (key < 0 || key >= qot::input::kKeyCount) return;
  PushButton(pressed ? qot::input::EButtonAction_Pressed : qot::input::EButtonAction_Released, key, developer ? 1u : 0u);
}

void PushTiltEvent(float x, float y, float z) {
  qot::input::TInputEventAccelerometer e;
  e.mKind = qot::input::EInputEventKind_Accelerometer;
  e.mTime = EventTime();
  e.mX = x;
  e.mY = y;
  e.mZ = z;
  qot::input::PushEvent(e);
}

void OnAccelerometerSample(double x, double y, double z) {
  float fx = float(x), fy = float(y);
  const float fz = float(z);
  if (IsPadIdiom() && GetInterfaceOrientation() == EInterfaceOrientation_LandscapeLeft) {
    fx = -fx;
    fy = -fy;
  }
  if (!qot::GetApplication()) return;
  PushTiltEvent(fx, fy, fz);
}

void SetTiltSource(ITiltSource* source) { gTiltSource = source; }

void PollTiltSource() {
  double x = 0, y = 0, z = 0;
  if (gTiltSource && gTiltSource->Sample(x, y, z)) OnAccelerometerSample(x, y, z);
}

void EnableGameControllers(bool enable, bool allowStandardGamepad) {
  InitGameControllers(enable, allowStandardGamepad);
}

void InitGameControllers(bool enable, bool allowStandardGamepad) {
  gControllers.mEnable = enable;
  gControllers.mAllowStandard = allowStandardGamepad;
  gControllers.mConfigured = true;
  gControllers.mAttached = EAttached_None;
  if (!enable || gControllers.mConnected.empty()) return;
  // The last connected controller decides, as the set-up walks them all in order.
  const TController& last = gControllers.mConnected.back();
  gControllers.mCurrent = last.mId;
  if (last.mExtended) {
    gControllers.mAttached = EAttached_Extended;
  } else if (allowStandardGamepad) {
    gControllers.mAttached = EAttached_Standard;
  }
}

void OnGameControllerConnected() {
  if (gControllers.mConfigured) InitGameControllers(gControllers.mEnable, gControllers.mAllowStandard);
}

void AddGameController(u32 id, bool extended) {
  RemoveGameController(id);
  gControllers.mConnected.push_back({id, extended});
}

void RemoveGameController(u32 id) {
  auto& list = gControllers.mConnected;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->mId == id) {
      list.erase(it);
      break;
    }
  }
  if (gControllers.mCurrent == id) gControllers.mAttached = EAttached_None;
}

s32 GamepadKeyCode(EGamepadElement element) {
  switch (element) {
    case EGamepadElement_A: return qot::input::EKeyCode_A;
    case EGamepadElement_B: return qot::input::EKeyCode_B;
    case EGamepadElement_X: return qot::input::EKeyCode_X;
    case EGamepadElement_Y: return qot::input::EKeyCode_Y;
    case EGamepadElement_LeftTrigger: return qot::input::EKeyCode_LeftTrigger;
    case EGamepadElement_LeftShoulder: return qot::input::EKeyCode_LeftShoulder;
    case EGamepadElement_RightTrigger: return qot::input::EKeyCode_RightTrigger;
    case EGamepadElement_RightShoulder: return qot::input::EKeyCode_RightShoulder;
    default: return -1;
  }
}

void OnGamepadButton(u32 controller, EGamepadElement element, float, bool pressed) {
  if (!Attached(controller)) return;
  // A standard gamepad has no triggers.
  if (gControllers.mAttached == EAttached_Standard &&
      (element == EGamepadElement_LeftTrigger || element == EGamepadElement_RightTrigger))
    return;
  const s32 key = GamepadKeyCode(element);
  if (key < 0) return;
  PushButton(pressed ? qot::input::EButtonAction_Pressed : qot::input::EButtonAction_Released, key);
}

void OnGamepadAxis(u32 controller, EGamepadPad pad, float x, float y) {
  if (!Attached(controller)) return;
  s32 stick = 0;
  if (gControllers.mAttached == EAttached_Extended) {
    if (pad == EGamepadPad_ExtendedDirectionPad) stick = 0;
    else if (pad == EGamepadPad_LeftThumbstick) stick = 1;
    else if (pad == EGamepadPad_RightThumbstick) stick = 2;
    else return;
  } else {
    if (pad != EGamepadPad_StandardDirectionPad) return;
    stick = 1;
  }
  qot::input::TInputEventStick e;
  e.mKind = qot::input::EInputEventKind_Stick;
  e.mTime = EventTime();
  e.mX = x;
  e.mY = -y;
  e.mStick = stick;
  qot::input::PushEvent(e);
}

void OnGamepadPause(u32 controller) {
  if (!Attached(controller) || gControllers.mAttached != EAttached_Extended) return;
  PushButton(qot::input::EButtonAction_Pressed, kPauseKeyCode);
  PushButton(qot::input::EButtonAction_Released, kPauseKeyCode);
}

void ResetInputSources() {
  gControllers = TControllers();
  gTiltSource = nullptr;
}

}  // namespace qoz::sal
