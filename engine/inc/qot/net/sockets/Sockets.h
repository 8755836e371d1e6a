#pragma once
// The stream and multicast platform sockets: TCP, TLS, multicast with a channel filter, and plain
// datagrams to one address.
#include "qot/net/sockets/ISocket.h"

namespace qoz::sal {

class ISocketImp;
class ISocketSSLImp;
class ISocketMCastImp;
class ISocketSimpleMCastImp;
class CNetRecvBufferMCast;
class CNetPacket;

class CSocketTcp : public ISocket {
 public:
  CSocketTcp();
  ~CSocketTcp() override;
  void Close() override;
  s32 Update() override;
  s32 Send(const void* data, s32 length, u32 unreliable) override;
  s32 GetAvailable() override;
  s32 Disconnect(s32 reason) override;
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override;
  bool IsOpen() override;
  s32 Receive(void* buffer, s32 length) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) override;

  // The next host of the list after a failed attempt; false when none is left.
  bool NextHost();
  ISocketImp* GetImp() const { return mImp; }
  TNetAddress GetPeerAddress() const override;
  int GetReadDescriptor() override;

 private:
  ISocketImp* mImp;
};

class CSocketSSL : public ISocket {
 public:
  CSocketSSL();
  ~CSocketSSL() override;
  void Close() override;
  s32 Update() override;
  s32 Send(const void* data, s32 length, u32 unreliable) override;
  s32 GetAvailable() override;
  s32 Disconnect(s32 reason) override;
  bool KeepWhileClosing() override { return true; }
  bool IsCloseFinished() override { return true; }
  bool IsOpen() override;
  s32 Receive(void* buffer, s32 length) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) override;

  bool NextHost();

 private:
  ISocketSSLImp* mImp;
};

class CSocketMultiCast : public ISocket {
 public:
  static constexpr s32 kHeaderSize = 12;
  static constexpr s32 kSendBufferSize = 64 * 1024;
  // The largest payload one datagram carries.
  static constexpr s32 kMaxPayload = kSendBufferSize - kHeaderSize;

  CSocketMultiCast();
  ~CSocketMultiCast() override;
  void Close() override;
  s32 Update() override;
  // Payloads over kMaxPayload are refused (-1).
  s32 Send(const void* data, s32 length, u32 flags) override;
  s32 GetAvailable() override;
  s32 Disconnect(s32 reason) override { (void)reason; return 1; }
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override { return true; }
  bool IsOpen() override;
  s32 Receive(void* buffer, s32 length) override;
  s32 ReceiveFrom(void* buffer, s32 length, char* from, s32 fromCapacity, u16* port) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  void SetChannelId(const qotNetInt64& id) override { mChannel = id; }
  // One received datagram: queued when it is for this socket's channel and carries a payload.
  bool Take(CNetPacket* packet);
  bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) override;
  int GetReadDescriptor() override;

 private:
  ISocketMCastImp* mImp;
  qotNetInt64 mChannel;
  CNetRecvBufferMCast* mQueue;
};

class CSocketSimpleMCast : public ISocket {
 public:
  CSocketSimpleMCast();
  ~CSocketSimpleMCast() override;
  void Close() override;
  s32 Update() override;
  s32 Send(const void* data, s32 length, u32 unreliable) override;
  s32 GetAvailable() override;
  s32 Disconnect(s32 reason) override { (void)reason; return 1; }
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override { return true; }
  bool IsOpen() override;
  s32 Receive(void* buffer, s32 length) override;
  s32 ReceiveFrom(void* buffer, s32 length, char* from, s32 fromCapacity, u16* port) override {
    (void)buffer, (void)length, (void)from, (void)fromCapacity, (void)port;
    return -1;
  }
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  bool Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) override;

 private:
  ISocketSimpleMCastImp* mImp;
};

}  // namespace qoz::sal
