#pragma once
// Input: the platform pushes events into one locked queue (128 events; a full queue drops its oldest);
// once per engine frame the tick hands every event to every listener, touches converted into the
// game's design coordinates. Three built-in recorders keep the frame's buttons, touches and
// accelerometer readings, and once per application frame publish them with, for each key, the share
// of the frame during which it was down.
#include "qot/dtl/delegate.h"
#include "qot/input/TInputEvent.h"

namespace qoz::qot::input {

using TInputListener = dtl::delegate<void(const TInputEvent&)>;

constexpr u32 kEventQueueSize = 128;
// Each recorder keeps 511 events of a frame; later ones are dropped.
constexpr u32 kRecorderSize = 512;

// From any thread. Ignored until the first listener is added. Listeners must not push.
void PushEvent(const TInputEvent& event);

// The first listener creates the queue and its lock. A delegate already registered is not added again.
void AddListener(const TInputListener& listener);
void RemoveListener(const TInputListener& listener);
inline void AddEventListener(const TInputListener& listener, int = 0) { AddListener(listener); }
inline void RemoveEventListener(const TInputListener& listener) { RemoveListener(listener); }

// Registers the built-in recorders asked for (the button one clears the key table).
void InitInput(bool buttons, bool touches, bool accelerometer);
// Removes the recorders and destroys the listener list, the queue and its lock.
void ShutdownInput();

// Every engine frame, with the platform clock: dispatches the queue and stamps the recorders.
void UpdateInput(u64 now);
// Every application frame: publishes touches, buttons and accelerometer readings.
void PublishInput(u64 now);
inline void UpdateStates(u64 now) { PublishInput(now); }

// The recorders, one by one.
void EventHandlerKeyboardCallback(const TInputEvent& event);
void EventHandlerTouchCallback(const TInputEvent& event);
void EventHandlerAccelerometerCallback(const TInputEvent& event);
void StampKeyboardEvents(u64 now);
void StampTouchEvents(u64 now);
void StampAccelerometerEvents(u64 now);
void PublishKeyboardEvents(u64 now);
void PublishTouchEvents(u64 now);
void PublishAccelerometerEvents(u64 now);

// What the last publication holds.
const TInputEventButton* GetPublishedButtons(u32& count);
const TInputEventTouch* GetPublishedTouches(u32& count);
const TInputEventAccelerometer* GetPublishedAccelerometer(u32& count);
bool IsKeyDown(s32 key);
// 0..1: how much of the last published frame the key was down.
float GetKeyPressedFraction(s32 key);

// Back to the state at program start; for tests.
void ResetInputRecorders();

}  // namespace qoz::qot::input
