#include "com/debug/CDebugMgr_NetClient.h"

#include "sal/crt.h"
#include "sal/net/interfaces.h"
#include "sal/net/socket.h"

namespace qoz::qot::dbg {

namespace {

// Whether the address names this machine: a loop-back address, or one of its own interfaces.
bool IsOwnAddress(const char* host) {
  u32 address = 0;
  if (!sal::ParseIPv4(host, &address)) return false;
  if ((address & 0xFF) == 127) return true;
  for (u32 i = 0; i < sal::GetInterfaceCount(); ++i) {
    u32 own = 0;
    if (sal::ParseIPv4(sal::GetInterfaceAddress(i), &own) && own == address) return true;
  }
  return false;
}

}  // namespace

CDebugMgr_NetClient::~CDebugMgr_NetClient() { CDebugMgr_NetClient::Shutdown(); }

bool CDebugMgr_NetClient::Init() {
  if (CDebugMgr::Init()) return true;
  Shutdown();
  return false;
}

void CDebugMgr_NetClient::Shutdown() {
  if (!IsInitialised()) return;
  Disconnect();
  CDebugMgr_Net::Shutdown();
}

bool CDebugMgr_NetClient::Connect(const char* host, u16 port, const TResultDelegate& result) {
  if (!IsInitialised()) return false;
  Disconnect();
  if (!result.is_null()) mResult = result;
  qotNetConnection connection;
  if (!connection.Connect(host ? host : "", port,
                          qotNetConnection::TResultDelegate(this, &CDebugMgr_NetClient::OnConnectionEvent), false)) {
    mResult.reset();
    return false;
  }
  SetConnection(connection);
  qotNetMsgDescContainer& container = GetMsgDescContainer();
  if (container.Attach(connection.GetMsgReg())) {
    container.SetDefaultHandler(TNetMsgHandler(this, &CDebugMgr_NetClient::OnControlMessage));
    container.SubscribeData(HashStringNS("MsgResponseVersion"));
  }
  mCheckVersion = GetMsgDesc("MsgCheckVersion", nullptr);
  return true;
}

bool CDebugMgr_NetClient::ConnectToService(const qotNetServiceDesc& service, const TResultDelegate& result) {
  const char* host = IsOwnAddress(service.mHostName) ? "127.0.0.1" : service.mHostName;
  return Connect(host, service.mPort, result);
}

void CDebugMgr_NetClient::Disconnect() {
  mResult.reset();
  const qotNetConnection connection = GetConnection();
  if (connection.IsValid())
    connection.RemoveListener(qotNetConnection::TResultDelegate(this, &CDebugMgr_NetClient::OnConnectionEvent));
  GetMsgDescContainer() = qotNetMsgDescContainer();
  mCheckVersion = qotNetMsgDesc();
  SetConnection(qotNetConnection());
}

void CDebugMgr_NetClient::Report(u32 result) {
  if (mResult.is_null()) return;
  // The delegate may connect again or disconnect: call a copy.
  const TResultDelegate call = mResult;
  call(result);
}

void CDebugMgr_NetClient::OnConnectionEvent(qotNetConnection& connection, qotNetConnection&,
                                            NetConnection::EResult result) {
  switch (u32(result)) {
    case 0:
      connection.SetBufferSize(0, 0, kReceiveBufferBytes);
      connection.SetBufferSize(0, 1, kSendBufferBytes);
      SendRawToAll(mCheckVersion, nullptr, 0, 0);
      break;
    case 1:
    case 2:
      Report(eLost);
      break;
    case 3:
    case 4:
    case 9:
      Report(eCouldNotConnect);
      break;
    default:
      break;
  }
}

u32 CDebugMgr_NetClient::CheckVersionReply(const u8* bytes, s32 size, const HashStringNS& own) {
  u32 length = 0;
  const u32 room = size > 0 && bytes ? u32(size) : 0;
  while (length < room && length < kMaxVersionLength && bytes[length]) ++length;
  const HashStringNS version(length ? reinterpret_cast<const char*>(bytes) : "", length);
  return version == own ? eConnected : eOtherVersion;
}

void CDebugMgr_NetClient::OnControlMessage(qotNetResponseParams* params) {
  if (!params || params->mDesc.GetName() != HashStringNS("MsgResponseVersion")) return;
  const qotNetData& data = params->mData;
  const u8* bytes = data.IsValid() ? data.GetBuffer() : nullptr;
  Report(CheckVersionReply(bytes, bytes ? data.GetSize() : 0, GetName()));
}

void CDebugMgr_NetClient::SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) {
  SendRaw(desc, data, size, GetConnection(), flags);
}

void CDebugMgr_NetClient::SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) {
  SendRes(desc, resource, GetConnection(), flags);
}

void CDebugMgr_NetClient::SendPropTableToAll(const qotNetMsgDesc&, CPropTable&, u32) {}

}  // namespace qoz::qot::dbg
