#include "qot/debug/CDebugService_RemoteInput.h"

#include <cmath>

#include "qot/input/Input.h"
#include "qot/tick/Screen.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace {

void PutU32(u8* at, u32 value) {
  for (u32 i = 0; i < 4; ++i) at[i] = u8(value >> (8 * i));
}
void PutF32(u8* at, float value) {
  u32 bits = 0;
  sal::MemCopy(&bits, &value, 4);
  PutU32(at, bits);
}
u32 GetU32(const u8* at) { return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24); }
float GetF32(const u8* at) {
  const u32 bits = GetU32(at);
  float value = 0.0f;
  sal::MemCopy(&value, &bits, 4);
  return value;
}
void PutHead(const input::TInputEvent& event, u8* out) {
  PutU32(out, u32(event.mKind));
  PutU32(out + 4, u32(event.mTime));
  PutU32(out + 8, u32(event.mTime >> 32));
}
void GetHead(const u8* in, input::TInputEvent& event) {
  event.mKind = s32(GetU32(in));
  event.mTime = u64(GetU32(in + 4)) | (u64(GetU32(in + 8)) << 32);
}
float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// The one remote finger: the id its touches carry in this process.
const char kRemoteFinger = 0;

}  // namespace

void WriteRemoteKey(const input::TInputEventButton& event, u8 (&out)[kRemoteKeyBytes]) {
  PutHead(event, out);
  PutU32(out + 12, u32(event.mAction));
  PutU32(out + 16, u32(event.mKey));
  PutU32(out + 20, event.mHandled);
  PutU32(out + 24, event.mModifiers);
}

void WriteRemoteAccelerometer(const input::TInputEventAccelerometer& event, u8 (&out)[kRemoteAccelerometerBytes]) {
  PutHead(event, out);
  PutF32(out + 12, event.mX);
  PutF32(out + 16, event.mY);
  PutF32(out + 20, event.mZ);
}

void WriteRemoteMouse(const input::TInputEventTouch& event, float u, float v, u8 (&out)[kRemoteMouseBytes]) {
  sal::MemSet(out, 0, kRemoteMouseBytes);
  PutHead(event, out);
  PutU32(out + 12, u32(event.mPhase));
  PutU32(out + 16, u32(event.mX));
  PutU32(out + 20, u32(event.mY));
  PutU32(out + 24, u32(event.mOne));
  PutU32(out + 28, u32(event.mTouchClass));
  PutU32(out + 36, event.mReserved);
  PutF32(out + 44, u);
  PutF32(out + 48, v);
}

s32 ReadRemoteInput(const u8* bytes, s32 size, input::TInputEventButton& key, input::TInputEventAccelerometer& reading) {
  if (!bytes || size < 4) return 0;
  const s32 kind = s32(GetU32(bytes));
  if (kind == input::EInputEventKind_Button && size == s32(kRemoteKeyBytes)) {
    GetHead(bytes, key);
    key.mAction = s32(GetU32(bytes + 12));
    key.mKey = s32(GetU32(bytes + 16));
    key.mHandled = GetU32(bytes + 20);
    key.mModifiers = GetU32(bytes + 24);
    return kind;
  }
  if (kind == input::EInputEventKind_Accelerometer && size == s32(kRemoteAccelerometerBytes)) {
    input::TInputEventAccelerometer read;
    GetHead(bytes, read);
    read.mX = GetF32(bytes + 12);
    read.mY = GetF32(bytes + 16);
    read.mZ = GetF32(bytes + 20);
    if (!std::isfinite(read.mX) || !std::isfinite(read.mY) || !std::isfinite(read.mZ)) return 0;
    reading = read;
    return kind;
  }
  return 0;
}

bool ReadRemoteMouse(const u8* bytes, s32 size, input::TInputEventTouch& out, float& u, float& v) {
  if (!bytes || size != s32(kRemoteMouseBytes) || s32(GetU32(bytes)) != input::EInputEventKind_Touch) return false;
  const float fu = GetF32(bytes + 44);
  const float fv = GetF32(bytes + 48);
  if (!std::isfinite(fu) || !std::isfinite(fv)) return false;
  input::TInputEventTouch touch;
  GetHead(bytes, touch);
  touch.mPhase = s32(GetU32(bytes + 12));
  touch.mX = s32(GetU32(bytes + 16));
  touch.mY = s32(GetU32(bytes + 20));
  touch.mOne = s32(GetU32(bytes + 24));
  touch.mTouchClass = s32(GetU32(bytes + 28));
  touch.mReserved = GetU32(bytes + 36);
  touch.mTouchId = &kRemoteFinger;
  out = touch;
  u = Clamp01(fu);
  v = Clamp01(fv);
  return true;
}

CDebugService_ServerRemoteInput::~CDebugService_ServerRemoteInput() { CDebugService_ServerRemoteInput::Detach(); }

bool CDebugService_ServerRemoteInput::Init(CDebugMgr* manager) {
  Detach();
  if (!CDebugService_Server::Attach(manager, HashStringNS("RemoteInput"), false)) {
    Detach();
    return false;
  }
  mInitialised = true;
  mInput = RegisterRawHandler("MsgInput", TRawHandler(this, &CDebugService_ServerRemoteInput::OnInput));
  mInputMouse = RegisterRawHandler("MsgInputMouse", TRawHandler(this, &CDebugService_ServerRemoteInput::OnInputMouse));
  return true;
}

void CDebugService_ServerRemoteInput::Detach() {
  if (mInitialised) {
    mInitialised = false;
    UnregisterRawHandler(mInput, TRawHandler(this, &CDebugService_ServerRemoteInput::OnInput));
    UnregisterRawHandler(mInputMouse, TRawHandler(this, &CDebugService_ServerRemoteInput::OnInputMouse));
    mInput = mInputMouse = qotNetMsgDesc();
  }
  CDebugService_Server::Detach();
}

void CDebugService_ServerRemoteInput::DesignFractionToSurface(float u, float v, s32& x, s32& y) {
  const TScreenPointF surface =
      VirtualToScreen(TScreenPointF{u * float(GetVirtualWidth()), v * float(GetVirtualHeight())});
  // Finite fractions of sides below 2^16 stay far inside an int.
  x = s32(surface.x);
  y = s32(surface.y);
}

void CDebugService_ServerRemoteInput::OnInput(qotNetConnection&, const u8* bytes, s32 size) {
  input::TInputEventButton key;
  input::TInputEventAccelerometer reading;
  const s32 kind = ReadRemoteInput(bytes, size, key, reading);
  if (kind == input::EInputEventKind_Button) input::PushEvent(key);
  if (kind == input::EInputEventKind_Accelerometer) input::PushEvent(reading);
}

void CDebugService_ServerRemoteInput::OnInputMouse(qotNetConnection&, const u8* bytes, s32 size) {
  input::TInputEventTouch touch;
  float u = 0.0f, v = 0.0f;
  if (!ReadRemoteMouse(bytes, size, touch, u, v)) return;
  DesignFractionToSurface(u, v, touch.mX, touch.mY);
  input::PushEvent(touch);
}

CDebugService_ClientRemoteInput::~CDebugService_ClientRemoteInput() { CDebugService::Detach(); }

bool CDebugService_ClientRemoteInput::Init(CDebugMgr* manager) {
  if (!CDebugService::Attach(manager, HashStringNS("RemoteInput"))) return false;
  mForceAccelerometer = true;
  return true;
}

void CDebugService_ClientRemoteInput::OnConnected() {
  mInput = GetMsgDesc("MsgInput", nullptr);
  mInputMouse = GetMsgDesc("MsgInputMouse", nullptr);
}

int CDebugService_ClientRemoteInput::SendKey(const input::TInputEvent& event) {
  if (event.mKind != input::EInputEventKind_Button) return 0;
  u8 bytes[kRemoteKeyBytes];
  WriteRemoteKey(static_cast<const input::TInputEventButton&>(event), bytes);
  SendRawToAll(mInput, bytes, s32(sizeof bytes), 0);
  return 1;
}

int CDebugService_ClientRemoteInput::SendMouse(const input::TInputEvent& event) {
  if (event.mKind != input::EInputEventKind_Touch) return 0;
  const input::TInputEventTouch& touch = static_cast<const input::TInputEventTouch&>(event);
  const int width = GetVirtualWidth();
  const int height = GetVirtualHeight();
  const float u = width > 0 ? float(touch.mX) / float(width) : 0.0f;
  const float v = height > 0 ? float(touch.mY) / float(height) : 0.0f;
  u8 bytes[kRemoteMouseBytes];
  WriteRemoteMouse(touch, u, v, bytes);
  SendRawToAll(mInputMouse, bytes, s32(sizeof bytes), 0);
  return 1;
}

int CDebugService_ClientRemoteInput::SendAccelerometer(const input::TInputEvent& event) {
  if (event.mKind != input::EInputEventKind_Accelerometer) return 0;
  const input::TInputEventAccelerometer& reading = static_cast<const input::TInputEventAccelerometer&>(event);
  const float now[3] = {reading.mX, reading.mY, reading.mZ};
  bool moved = mForceAccelerometer;
  for (u32 i = 0; i < 3 && !moved; ++i) moved = std::fabs(double(now[i]) - double(mLast[i])) > kAccelerometerStep;
  if (!moved) return 0;
  u8 bytes[kRemoteAccelerometerBytes];
  WriteRemoteAccelerometer(reading, bytes);
  SendRawToAll(mInput, bytes, s32(sizeof bytes), 0);
  for (u32 i = 0; i < 3; ++i) mLast[i] = now[i];
  mForceAccelerometer = false;
  return 1;
}

}  // namespace qoz::qot::dbg
