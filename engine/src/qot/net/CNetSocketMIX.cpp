#include "qot/net/qotNetSocket.h"

namespace qoz {

bool qotNetSocket::CreateMIX(const char*, u32, s32, const TEventDelegate&, const TEventDelegate&, s32) {
  mSocket.reset();
  return false;
}

}  // namespace qoz

namespace qoz::qot {

CNetSocketMIX::~CNetSocketMIX() { Close(); }
bool CNetSocketMIX::Create(const char*, u32, s32, const TEventDelegate&, const TEventDelegate&, s32) { return false; }
void CNetSocketMIX::Close() { mOpen = 0; }
void CNetSocketMIX::Disconnect() {}
s32 CNetSocketMIX::GetPending(u32) { return -1; }
s32 CNetSocketMIX::Receive(u32, void*, s32) { return -1; }
s32 CNetSocketMIX::Send(const void*, s32, u32) { return -1; }
void CNetSocketMIX::AddListener(const TEventDelegate&) {}
void CNetSocketMIX::RemoveListener(const TEventDelegate&) {}
bool CNetSocketMIX::Reopen() { return false; }
bool CNetSocketMIX::Adopt(INetSocket*) { return false; }
void CNetSocketMIX::SetOptions(u8, u8) {}
void CNetSocketMIX::SetBufferSize(s32, s32, s32) {}

}  // namespace qoz::qot
