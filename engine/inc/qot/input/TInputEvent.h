#pragma once
// Input events as the platform layer reports them: a kind, a time in platform milliseconds, then the
// fields of the kind. Listeners receive the common head and read the record of its kind.
#include <new>

#include "qot/types.h"

namespace qoz::qot::input {

enum EInputEventKind : s32 {
  EInputEventKind_None = 0,
  EInputEventKind_Button = 1,
  EInputEventKind_Touch = 2,
  EInputEventKind_Accelerometer = 3,
  EInputEventKind_Stick = 4,
};

enum EButtonAction : s32 {
  EButtonAction_Pressed = 1,
  EButtonAction_Released = 2,
};

// As the platform's view reports them; a cancelled touch ends.
enum ETouchPhase : s32 {
  ETouchPhase_Began = 1,
  ETouchPhase_Ended = 2,
  ETouchPhase_Moved = 3,
};

// Controller button key codes; every key code indexes the key table.
enum EKeyCode : s32 {
  EKeyCode_A = 17,
  EKeyCode_B = 18,
  EKeyCode_Pause = 52,  // the controller's pause button: pressed, then released at once
  EKeyCode_LeftTrigger = 71,
  EKeyCode_LeftShoulder = 72,
  EKeyCode_RightTrigger = 73,
  EKeyCode_RightShoulder = 74,
  EKeyCode_X = 75,
  EKeyCode_Y = 76,
};
constexpr s32 kKeyCount = 82;

struct TInputEvent {
  s32 mKind = EInputEventKind_None;
  u64 mTime = 0;
};

struct TInputEventButton : TInputEvent {
  s32 mAction = 0;
  s32 mKey = 0;
  u32 mHandled = 0;    // set to 1 by whoever consumes the key
  u32 mModifiers = 0;  // bit 0 marks a developer key
};

struct TInputEventTouch : TInputEvent {
  s32 mPhase = 0;
  s32 mX = 0;  // pixels, already multiplied by the display's content scale
  s32 mY = 0;
  s32 mOne = 1;
  s32 mTouchClass = 1;  // 1 when the platform event carried fewer than two touches, 3 otherwise
  const void* mTouchId = nullptr;
  u32 mReserved = 0;
};

struct TInputEventAccelerometer : TInputEvent {
  float mX = 0.0f;
  float mY = 0.0f;
  float mZ = 0.0f;
};

enum EStick : s32 {
  EStick_Left = 1,  // or the directional pad
  EStick_Right = 2,
};

struct TInputEventStick : TInputEvent {
  u32 mReserved = 0;
  float mX = 0.0f;
  float mY = 0.0f;  // up is positive
  s32 mStick = EStick_Left;
};

// Room for an event of any kind; a copy keeps the fields of its kind (a zeroed event otherwise).
class TMyEventHolder {
 public:
  TMyEventHolder() { ::new (static_cast<void*>(mBytes)) TInputEvent(); }
  explicit TMyEventHolder(const TInputEvent& e) { Set(e); }

  void Set(const TInputEvent& e) {
    switch (e.mKind) {
      case EInputEventKind_Button: Put(static_cast<const TInputEventButton&>(e)); break;
      case EInputEventKind_Touch: Put(static_cast<const TInputEventTouch&>(e)); break;
      case EInputEventKind_Accelerometer: Put(static_cast<const TInputEventAccelerometer&>(e)); break;
      case EInputEventKind_Stick: Put(static_cast<const TInputEventStick&>(e)); break;
      default: Put(TInputEvent()); break;
    }
  }
  TInputEvent& Get() { return *std::launder(reinterpret_cast<TInputEvent*>(mBytes)); }
  const TInputEvent& Get() const { return *std::launder(reinterpret_cast<const TInputEvent*>(mBytes)); }

 private:
  template <class T>
  void Put(const T& e) {
    for (unsigned char& b : mBytes) b = 0;
    ::new (static_cast<void*>(mBytes)) T(e);
  }

  static constexpr unsigned kBytes = sizeof(TInputEventTouch) > sizeof(TInputEventStick) ? sizeof(TInputEventTouch)
                                                                                         : sizeof(TInputEventStick);
  alignas(8) unsigned char mBytes[kBytes];
};

}  // namespace qoz::qot::input
