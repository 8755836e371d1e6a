#pragma once
// The debug client's network manager: one connection to a debug server, its version check, and
// the client services' sends to it. The outcome of a connection reaches the result delegate:
// 0 connected with the same version, 1 could not connect or closed, 2 lost, 3 another version.
#include "com/zeroconf/qotNetService.h"
#include "qot/debug/CDebugMgr_Net.h"

namespace qoz::qot::dbg {

class CDebugMgr_NetClient : public CDebugMgr_Net {
 public:
  enum EResult : u32 { eConnected = 0, eCouldNotConnect = 1, eLost = 2, eOtherVersion = 3 };
  using TResultDelegate = dtl::delegate<void(u32)>;

  static constexpr s32 kReceiveBufferBytes = 910000;
  static constexpr s32 kSendBufferBytes = 524288;
  // The longest version text read from an answer (its 25 bytes hold a terminator).
  static constexpr u32 kMaxVersionLength = 24;

  CDebugMgr_NetClient() = default;
  ~CDebugMgr_NetClient() override;

  bool Init();
  void Shutdown() override;

  // Drops the connection it had (reporting nothing for it) and connects; false when the connection
  // cannot even be started. The outcome arrives through the delegate (an empty one reports none).
  bool Connect(const char* host, u16 port, const TResultDelegate& result);
  // A service found on the local network; one at an address of this machine is reached through
  // 127.0.0.1, where a debug server listens unless configured otherwise.
  bool ConnectToService(const qotNetServiceDesc& service, const TResultDelegate& result);
  void Disconnect();

  void SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) override;
  void SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) override;
  // No client service sends property tables to the server.
  void SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags) override;

  // The version text of an answer's payload, read within its bytes: at most kMaxVersionLength
  // characters, ending at the first NUL. Answers the result the text gives against `own`.
  static u32 CheckVersionReply(const u8* bytes, s32 size, const HashStringNS& own);

 private:
  void OnConnectionEvent(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnControlMessage(qotNetResponseParams* params);
  void Report(u32 result);

  TResultDelegate mResult;
  qotNetMsgDesc mCheckVersion;
};

}  // namespace qoz::qot::dbg
