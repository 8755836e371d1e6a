// The connection handle: counting, and the operations that pass to the connection object.
#include "qot/net/qotNetConnection.h"

#include "qot/net/CNetConnection.h"

namespace qoz {

namespace {

// Shared neutral answers of empty handles.
const qotNetMsgReg sEmptyReg;

}  // namespace

qotNetConnection::qotNetConnection(qot::CNetConnection* connection) : mConnection(connection) {
  if (mConnection) ++mConnection->mRefCount;
}

qotNetConnection::qotNetConnection(const qotNetConnection& other) : qotNetConnection(other.mConnection) {}

qotNetConnection& qotNetConnection::operator=(const qotNetConnection& other) {
  if (other.mConnection) ++other.mConnection->mRefCount;
  Reset();
  mConnection = other.mConnection;
  return *this;
}

qotNetConnection::~qotNetConnection() { Reset(); }

void qotNetConnection::Reset() {
  qot::CNetConnection* connection = mConnection;
  mConnection = nullptr;
  if (connection) connection->Release();
}

bool qotNetConnection::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) const {
  if (!mConnection) return false;
  // A description another connection's registry gave means nothing here: nothing goes out.
  if (!mConnection->mMsgReg.HasMsg(desc)) return true;
  return mConnection->Send(desc, payload, flags);
}

bool qotNetConnection::SendEmpty(const qotNetMsgDesc& desc, u32 flags) const {
  if (!mConnection) return false;
  if (!mConnection->mMsgReg.HasMsg(desc)) return true;
  return mConnection->SendEmpty(desc, flags);
}

qotNetMsgDesc qotNetConnection::FindMsg(const qot::HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const {
  return mConnection ? mConnection->mMsgReg.FindMsg(name, type, size) : qotNetMsgDesc();
}

const qotNetMsgReg& qotNetConnection::GetMsgReg() const { return mConnection ? mConnection->mMsgReg : sEmptyReg; }

void qotNetConnection::RemoveDefaultHandler(const TMsgHandler& handler) const {
  if (mConnection) mConnection->mMsgReg.RemoveDefaultHandler(handler);
}

void qotNetConnection::AddListener(const TResultDelegate& listener) const {
  if (mConnection) mConnection->AddListener(listener);
}

void qotNetConnection::RemoveListener(const TResultDelegate& listener) const {
  if (mConnection) mConnection->RemoveListener(listener);
}

qotNetInt64 qotNetConnection::GetId() const { return mConnection ? mConnection->mId : kInvalidNetId; }

qotNetInt64 qotNetConnection::GetLinkId() const { return mConnection ? mConnection->GetLinkId() : kInvalidNetId; }

qot::HashStringNS qotNetConnection::GetAddress() const {
  return mConnection ? mConnection->GetAddress() : qot::HashStringNS();
}

u32 qotNetConnection::GetPort() const { return mConnection ? mConnection->GetPort() : 0; }

s32 qotNetConnection::GetClientCount() const { return mConnection ? mConnection->GetClientCount() : 0; }

qotNetConnectionStats* qotNetConnection::GetStats() const { return mConnection ? &mConnection->mStats : nullptr; }

void qotNetConnection::EnableBroadcast(bool enable) const {
  if (mConnection) mConnection->EnableBroadcast(enable);
}

void qotNetConnection::AddNoRelay(const qot::HashStringNS& name) const {
  if (mConnection) mConnection->AddNoRelay(name);
}

bool qotNetConnection::CloseClient(const qotNetConnection& client) const {
  return mConnection && client.IsValid() && mConnection->CloseClient(client);
}

void qotNetConnection::LimitUnadmitted(u32 maxClients, u32 timeOutMs) const {
  if (mConnection) mConnection->LimitUnadmitted(maxClients, timeOutMs);
}

bool qotNetConnection::AdmitClient(const qotNetConnection& client) const {
  return mConnection && client.IsValid() && mConnection->AdmitClient(client);
}

void qotNetConnection::ReceiveNow() const {
  if (mConnection) mConnection->ReceiveNow();
}

void qotNetConnection::SetOptions(u8 first, u8 second) const {
  if (mConnection) mConnection->SetOptions(first, second);
}

void qotNetConnection::SetBufferSize(s32 selector, s32 which, s32 bytes) const {
  if (mConnection) mConnection->SetBufferSize(selector, which, bytes);
}

}  // namespace qoz
