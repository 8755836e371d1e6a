#include "qot/input/Input.h"

#include "qot/debug/assert.h"
#include "qot/dtl/listener_list.h"
#include "qot/dtl/static_queue.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "sal/sync.h"

namespace qoz::qot::input {
namespace {

using TEventQueue = dtl::static_queue<TMyEventHolder, kEventQueueSize>;
using TListeners = dtl::listener_list<TInputListener>;

TEventQueue* gQueue = nullptr;
TListeners* gListeners = nullptr;
// Set while this thread dispatches with the lock held; a push from a listener would wait for itself.
thread_local bool gDispatching = false;

template <class T>
struct TRecorder {
  explicit TRecorder(s32 kind) {
    for (u32 i = 0; i < kRecorderSize; ++i) mIncoming[i].mKind = mPublished[i].mKind = kind;
  }

  T mIncoming[kRecorderSize];
  u32 mCount = 0;
  u32 mStamped = 0;
  T mPublished[kRecorderSize];
  u32 mPublishedCount = 0;
  u64 mLastPublication = 0;

  void Collect(const TInputEvent& e, s32 kind) {
    if (e.mKind != kind || mCount >= kRecorderSize - 1) return;
    mIncoming[mCount++] = static_cast<const T&>(e);
  }
  void Stamp(u64 now) {
    for (u32 i = mStamped; i < mCount; ++i) mIncoming[i].mTime = now;
    mStamped = mCount;
  }
  // False when now is not later than the last publication: the events wait for a later one.
  bool Publish(u64 now) {
    if (now <= mLastPublication) return false;
    for (u32 i = 0; i < mCount; ++i) mPublished[i] = mIncoming[i];
    mPublishedCount = mCount;
    mCount = 0;
    mStamped = 0;
    mLastPublication = now;
    return true;
  }
};

struct TKey {
  float mHeld = 0.0f;  // ms
  u8 mDown = 0;
  u64 mLastChange = 0;
  u8 mPublishedDown = 0;
  float mPublishedFraction = 0.0f;
};

TRecorder<TInputEventButton> gButtons(EInputEventKind_Button);
TRecorder<TInputEventTouch> gTouches(EInputEventKind_Touch);
TRecorder<TInputEventAccelerometer> gAccelerometer(EInputEventKind_Accelerometer);
TKey gKeys[kKeyCount];

u64 Since(u64 now, u64 then) { return now > then ? now - then : 0; }

// The input lock lives for the whole process: a push from another thread may arrive at any moment,
// also while the queue is being created or destroyed, and always finds a lock to take. Whether the
// queue exists is only ever read under it.
salHandle& InputLock() {
  static salHandle lock = [] {
    salHandle h;
    sal::CriticalSectionInit(h);
    return h;
  }();
  return lock;
}

const TInputListener& KeyboardListener() {
  static const dtl::static_delegate<void(const TInputEvent&), &EventHandlerKeyboardCallback> d;
  return d;
}
const TInputListener& TouchListener() {
  static const dtl::static_delegate<void(const TInputEvent&), &EventHandlerTouchCallback> d;
  return d;
}
const TInputListener& AccelerometerListener() {
  static const dtl::static_delegate<void(const TInputEvent&), &EventHandlerAccelerometerCallback> d;
  return d;
}

void ConvertTouch(TInputEventTouch& t) {
  const TScreenPointF screen = DeviceToScreen(TScreenPointF{float(t.mX), float(t.mY)});
  const TScreenPoint design = ScreenToVirtual(TScreenPoint{int(screen.x), int(screen.y)});
  t.mX = design.x;
  t.mY = design.y;
}

}  // namespace

void PushEvent(const TInputEvent& event) {
  QOZ_ASSERT_MSG(!gDispatching, "input listeners must not push events");
  if (gDispatching) return;
  salHandle& lock = InputLock();
  sal::CriticalSectionEnter(lock);
  if (gQueue) gQueue->push(TMyEventHolder(event));
  sal::CriticalSectionLeave(lock);
}

void AddListener(const TInputListener& listener) {
  if (!gListeners) {
    gListeners = cfg::CreateObject<TListeners>(0);
    if (!gListeners) return;
    gListeners->reserve(16);
    TEventQueue* queue = cfg::CreateObject<TEventQueue>(0);
    sal::CriticalSectionEnter(InputLock());
    gQueue = queue;
    sal::CriticalSectionLeave(InputLock());
  }
  if (listener.is_null() || gListeners->contains(listener)) return;
  gListeners->push_back(listener);
}

void RemoveListener(const TInputListener& listener) {
  if (gListeners) gListeners->remove(listener);
}

void InitInput(bool buttons, bool touches, bool accelerometer) {
  if (buttons) {
    for (TKey& k : gKeys) k = TKey();
    AddListener(KeyboardListener());
  }
  if (touches) AddListener(TouchListener());
  if (accelerometer) AddListener(AccelerometerListener());
}

void ShutdownInput() {
  RemoveListener(KeyboardListener());
  RemoveListener(TouchListener());
  RemoveListener(AccelerometerListener());
  if (!gListeners) return;
  sal::CriticalSectionEnter(InputLock());
  TEventQueue* queue = gQueue;
  gQueue = nullptr;
  sal::CriticalSectionLeave(InputLock());
  cfg::DestroyObject(0, queue);
  cfg::DestroyObject(0, gListeners);
  gListeners = nullptr;
}

void UpdateInput(u64 now) {
  if (gQueue) {
    sal::CriticalSectionEnter(InputLock());
    gDispatching = true;
    while (!gQueue->empty()) {
      TInputEvent& e = gQueue->front().Get();
      if (e.mKind == EInputEventKind_Touch) ConvertTouch(static_cast<TInputEventTouch&>(e));
      // Listeners may add or remove listeners: each one present when the event's pass starts is called.
      if (gListeners) gListeners->call_each(static_cast<const TInputEvent&>(e));
      gQueue->pop();
    }
    gDispatching = false;
    sal::CriticalSectionLeave(InputLock());
  }
  StampTouchEvents(now);
  StampKeyboardEvents(now);
  StampAccelerometerEvents(now);
}

void PublishInput(u64 now) {
  PublishTouchEvents(now);
  PublishKeyboardEvents(now);
  PublishAccelerometerEvents(now);
}

void EventHandlerKeyboardCallback(const TInputEvent& event) { gButtons.Collect(event, EInputEventKind_Button); }
void EventHandlerTouchCallback(const TInputEvent& event) { gTouches.Collect(event, EInputEventKind_Touch); }
void EventHandlerAccelerometerCallback(const TInputEvent& event) {
  gAccelerometer.Collect(event, EInputEventKind_Accelerometer);
}

void StampTouchEvents(u64 now) { gTouches.Stamp(now); }
void StampAccelerometerEvents(u64 now) { gAccelerometer.Stamp(now); }

void StampKeyboardEvents(u64 now) {
  for (u32 i = gButtons.mStamped; i < gButtons.mCount; ++i) {
    TInputEventButton& b = gButtons.mIncoming[i];
    b.mTime = now;
    if (b.mAction != EButtonAction_Pressed && b.mAction != EButtonAction_Released) continue;
    // The key code comes from the platform; one outside the table has no state to keep.
    if (b.mKey < 0 || b.mKey >= kKeyCount) continue;
    TKey& k = gKeys[b.mKey];
    if (k.mDown) {
      const float held = float(Since(now, k.mLastChange));
      // A press and release within one stamp still counts as having been down.
      k.mHeld += held < 0.001f ? 0.001f : held;
    }
    k.mLastChange = now;
    k.mDown = b.mAction == EButtonAction_Pressed ? 1 : 0;
  }
  gButtons.mStamped = gButtons.mCount;
}

void PublishTouchEvents(u64 now) {
  gTouches.Stamp(now);
  gTouches.Publish(now);
}

void PublishAccelerometerEvents(u64 now) {
  gAccelerometer.Stamp(now);
  gAccelerometer.Publish(now);
}

void PublishKeyboardEvents(u64 now) {
  StampKeyboardEvents(now);
  const u64 previous = gButtons.mLastPublication;
  if (!gButtons.Publish(now)) return;
  const float frame = float(now - previous);
  for (TKey& k : gKeys) {
    k.mPublishedDown = k.mDown;
    float fraction = (k.mHeld + (k.mDown ? float(Since(now, k.mLastChange)) : 0.0f)) / frame;
    if (!(fraction > 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    k.mPublishedFraction = fraction;
    k.mLastChange = now;
    k.mHeld = 0.0f;
  }
}

const TInputEventButton* GetPublishedButtons(u32& count) {
  count = gButtons.mPublishedCount;
  return gButtons.mPublished;
}

const TInputEventTouch* GetPublishedTouches(u32& count) {
  count = gTouches.mPublishedCount;
  return gTouches.mPublished;
}

const TInputEventAccelerometer* GetPublishedAccelerometer(u32& count) {
  count = gAccelerometer.mPublishedCount;
  return gAccelerometer.mPublished;
}

bool IsKeyDown(s32 key) { return key >= 0 && key < kKeyCount && gKeys[key].mPublishedDown; }

float GetKeyPressedFraction(s32 key) { return key >= 0 && key < kKeyCount ? gKeys[key].mPublishedFraction : 0.0f; }

void ResetInputRecorders() {
  gButtons = TRecorder<TInputEventButton>(EInputEventKind_Button);
  gTouches = TRecorder<TInputEventTouch>(EInputEventKind_Touch);
  gAccelerometer = TRecorder<TInputEventAccelerometer>(EInputEventKind_Accelerometer);
  for (TKey& k : gKeys) k = TKey();
}

}  // namespace qoz::qot::input
