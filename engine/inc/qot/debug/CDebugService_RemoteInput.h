#pragma once
// "RemoteInput": a debug client forwards its device's keys, touches and accelerometer to the game,
// which queues them as if its own device had made them.
//
// Wire forms (little-endian, the event records as a 32-bit device lays them out, the 64-bit time
// 4-aligned): common head {kind s32 @0, time u64 @4}.
//   "MsgInput", key, 28 bytes: action @12, key code @16, handled @20, modifiers @24.
//   "MsgInput", accelerometer, 24 bytes: x, y, z (f32) @12, @16, @20.
//   "MsgInputMouse", 52 bytes: the 44-byte touch record {phase @12, x @16, y @20, one @24, touch
//   class @28, touch id @32 (always 0: a pointer means nothing in another process), reserved @36,
//   4 bytes 0 @40}, then u @44 and v @48 (f32): the position as fractions of the client's design
//   screen.
#include "qot/debug/CDebugService.h"
#include "qot/input/TInputEvent.h"

namespace qoz::qot::dbg {

constexpr u32 kRemoteKeyBytes = 28;
constexpr u32 kRemoteAccelerometerBytes = 24;
constexpr u32 kRemoteTouchBytes = 44;
constexpr u32 kRemoteMouseBytes = 52;

void WriteRemoteKey(const input::TInputEventButton& event, u8 (&out)[kRemoteKeyBytes]);
void WriteRemoteAccelerometer(const input::TInputEventAccelerometer& event, u8 (&out)[kRemoteAccelerometerBytes]);
void WriteRemoteMouse(const input::TInputEventTouch& event, float u, float v, u8 (&out)[kRemoteMouseBytes]);
// "MsgInput": exactly 28 bytes of kind 1 (into `key`), or 24 of kind 3 with finite values (into
// `reading`); answers the kind read, 0 for anything else.
s32 ReadRemoteInput(const u8* bytes, s32 size, input::TInputEventButton& key, input::TInputEventAccelerometer& reading);
// "MsgInputMouse": exactly 52 bytes, kind 2, finite u and v (clamped to [0, 1]).
bool ReadRemoteMouse(const u8* bytes, s32 size, input::TInputEventTouch& out, float& u, float& v);

class CDebugService_ServerRemoteInput : public CDebugService_Server {
 public:
  CDebugService_ServerRemoteInput() = default;
  ~CDebugService_ServerRemoteInput() override;

  bool Init(CDebugMgr* manager);
  void Shutdown() { Detach(); }
  void Detach() override;

  // The design-screen point (u x design width, v x design height) on the device surface, cut
  // toward zero.
  static void DesignFractionToSurface(float u, float v, s32& x, s32& y);

 private:
  void OnInput(qotNetConnection& from, const u8* bytes, s32 size);
  void OnInputMouse(qotNetConnection& from, const u8* bytes, s32 size);

  bool mInitialised = false;
  qotNetMsgDesc mInput;
  qotNetMsgDesc mInputMouse;
};

class CDebugService_ClientRemoteInput : public CDebugService_Client {
 public:
  // An accelerometer reading travels when an axis moved by more than this since the last one sent.
  static constexpr double kAccelerometerStep = 0.05;

  CDebugService_ClientRemoteInput() = default;
  ~CDebugService_ClientRemoteInput() override;

  bool Init(CDebugMgr* manager);
  void Shutdown() { Detach(); }

  void OnConnected() override;
  // 1 when sent; 0 for an event of another kind (or a reading too close to the last one sent).
  int SendKey(const input::TInputEvent& event) override;
  int SendMouse(const input::TInputEvent& event) override;
  int SendAccelerometer(const input::TInputEvent& event) override;

 private:
  bool mForceAccelerometer = false;
  float mLast[3] = {};
  qotNetMsgDesc mInput;
  qotNetMsgDesc mInputMouse;
};

}  // namespace qoz::qot::dbg
