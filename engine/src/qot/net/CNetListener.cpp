#include "qot/net/CNetListener.h"

namespace qoz::qot {

CNetListener::~CNetListener() { Close(); }
bool CNetListener::Create(dtl::CRefPtr<CNetListener>& out, u32, const TListenerDelegate&, s32) {
  out.reset();
  return false;
}
void CNetListener::Close() { mOpen = 0; }
s32 CNetListener::ConnectedClients() const { return 0; }
bool CNetListener::ReplaceClient(const qotNetSocket&, const qotNetSocket&) { return false; }
void CNetListener::SetBufferSize(s32, s32, s32) {}

}  // namespace qoz::qot
