#pragma once
// The GL view: the one full-screen drawable the renderer draws into and the touches land on, with
// its render scale; and the platform's input sources (touches and the mouse, tilt, game
// controllers), each turned into the runtime's input records and queued with
// qot::input::PushEvent. The time of every record is the platform clock in milliseconds (its low
// 32 bits, sign-extended).
#include "qot/input/TInputEvent.h"
#include "qot/types.h"

namespace qoz::sal {

class CGLView {
 public:
  // The view's size in points (the window's size); 0 x 0 without a view.
  void SetBounds(s32 width, s32 height);
  s32 GetWidth() const { return mWidth; }
  s32 GetHeight() const { return mHeight; }
  // Pixels per point of the screen the view is on (2.0 on a doubled screen).
  void SetScreenScale(float scale) { mScreenScale = scale; }
  float GetScreenScale() const { return mScreenScale; }
  // Touch scale := scale, doubled on a doubled screen; the content scale follows it.
  void SetRenderScale(float scale);
  float GetTouchScale() const { return mTouchScale; }
  float GetContentScale() const { return mContentScale; }
  // The drawable's size in pixels: the bounds times the content scale.
  void GetDrawableSize(s32& width, s32& height) const;

  void Reset();

 private:
  s32 mWidth = 0;
  s32 mHeight = 0;
  float mScreenScale = 1.0f;
  float mTouchScale = 1.0f;
  float mContentScale = 1.0f;
};

CGLView& GetGLView();
inline CGLView& GetMainView() { return GetGLView(); }

// Only 0 < scale <= 1: the view's render scale, then the runtime recomputes its surface size.
void SetRenderScale(float scale);
float GetTouchScale();
// Engine virtual coordinates to view points (truncated, single precision); 0 on an axis whose
// virtual size is 0.
void ScreenToViewCoords(s32 x, s32 y, s32& outX, s32& outY);

// Touch phases as the view reports them (cancelled touches end too).
enum ETouchReport : s32 {
  ETouchReport_Began = qot::input::ETouchPhase_Began,
  ETouchReport_Ended = qot::input::ETouchPhase_Ended,
  ETouchReport_Moved = qot::input::ETouchPhase_Moved,
};

struct TTouchPoint {
  float x = 0.0f;  // points in the view
  float y = 0.0f;
  const void* id = nullptr;  // the same for one finger from began to ended
};

// One record per touch, in order: position truncated, times the touch scale, truncated again; 1
// when the call reports a single touch, 3 when several. Queued whether or not the engine runs.
void PushTouchEvent(s32 phase, const TTouchPoint* touches, u32 count);
// A keyboard key as a button record of the key table (0 to 81; others are dropped); a developer key
// carries modifier bit 0.
void PushKeyEvent(s32 key, bool pressed, bool developer);
// Queues a tilt record as given.
void PushTiltEvent(float x, float y, float z);
// An accelerometer sample (in g): narrowed to floats, x and y negated on a pad held in landscape
// left, queued only once the application object exists.
void OnAccelerometerSample(double x, double y, double z);

// The tilt source the shell samples every 0.05 s; none by default (a desktop has no
// accelerometer). False: no sample this time.
class ITiltSource {
 public:
  virtual ~ITiltSource() = default;
  virtual bool Sample(double& x, double& y, double& z) = 0;
};
void SetTiltSource(ITiltSource* source);
// Takes one sample from the source, if any.
void PollTiltSource();

// Game controllers. The platform reports connections and disconnections (each controller by an id
// of its own, extended gamepads having thumbsticks and triggers); InitGameControllers attaches the
// handlers to the last connected one: an extended gamepad gets buttons A, B, X, Y, both triggers
// and shoulders, both thumbsticks and the direction pad, and its pause button; a standard one, only
// when allowed, buttons A, B, X, Y and the shoulders and its direction pad. Elements of other
// controllers, and elements without a handler, queue nothing.
enum EGamepadElement : s32 {
  EGamepadElement_A,
  EGamepadElement_B,
  EGamepadElement_X,
  EGamepadElement_Y,
  EGamepadElement_LeftTrigger,
  EGamepadElement_RightTrigger,
  EGamepadElement_LeftShoulder,
  EGamepadElement_RightShoulder,
  EGamepadElement_Count,
};
// Axis pads: the extended gamepad's direction pad 0, left thumbstick 1 (or the standard gamepad's
// direction pad), right thumbstick 2.
enum EGamepadPad : s32 {
  EGamepadPad_ExtendedDirectionPad = 0,
  EGamepadPad_LeftThumbstick = 1,
  EGamepadPad_RightThumbstick = 2,
  EGamepadPad_StandardDirectionPad = 3,
};
constexpr s32 kPauseKeyCode = qot::input::EKeyCode_Pause;

void EnableGameControllers(bool enable, bool allowStandardGamepad);
void InitGameControllers(bool enable, bool allowStandardGamepad);
// Repeats the set-up with the stored flags (a controller came or went).
void OnGameControllerConnected();
void AddGameController(u32 id, bool extended);
void RemoveGameController(u32 id);
// The key code of an element (the codes the input records carry: A 17, B 18, X 75, Y 76, triggers 71 and
// 73, shoulders 72 and 74), -1 for none.
s32 GamepadKeyCode(EGamepadElement element);
// Handlers: a button (phase 1 pressed, 2 released; the value is not used), an axis pad (x and y,
// up positive, queued as x, -y), the pause button (key 52 pressed, then released).
void OnGamepadButton(u32 controller, EGamepadElement element, float value, bool pressed);
void OnGamepadAxis(u32 controller, EGamepadPad pad, float x, float y);
void OnGamepadPause(u32 controller);
// Back to no controllers, no handlers, no tilt source.
void ResetInputSources();

}  // namespace qoz::sal
