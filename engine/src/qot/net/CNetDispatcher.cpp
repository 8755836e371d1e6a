// Dispatchers: receiving, dispatching and sending frames, shared by both sides.
#include "qot/net/CNetDispatcher.h"

namespace qoz::qot {

CNetDispatcher::~CNetDispatcher() {
  for (TLife* life = mLife; life; life = life->mOuter) life->mAlive = false;
}
void CNetDispatcher::Close() { mOpen = false; }
qotNetMsgDesc CNetDispatcher::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  return mRegistry.FindMsg(name, type, size);
}
s32 CNetDispatcher::ApplyTable(const qotNetData& payload) { return mRegistry.ReadMsgTable(payload); }
int CNetDispatcher::Update(int, qotTask, dtl::any_ptr&) { return ETaskState_Running; }
bool CNetDispatcher::QueueOrSend(const qotNetMsgDesc&, const qotNetData&, u32) { return true; }
bool CNetDispatcher::FlushControl() { return mControlQueue.empty(); }

CNetDispatcherAccepted::~CNetDispatcherAccepted() {}
bool CNetDispatcherAccepted::Init(const qotNetMsgReg&, const qotNetSocket&, CNetConnection*, const TOwnerDelegate&) {
  return false;
}
void CNetDispatcherAccepted::Close() { CNetDispatcher::Close(); }
int CNetDispatcherAccepted::Update(int run, qotTask task, dtl::any_ptr& parameter) {
  return CNetDispatcher::Update(run, task, parameter);
}
bool CNetDispatcherAccepted::SendNow(const qotNetMsgDesc&, const qotNetData&, u32) { return false; }
bool CNetDispatcherAccepted::Send(const qotNetMsgDesc&, const qotNetData&, u32) { return false; }

CNetDispatcherTalker::~CNetDispatcherTalker() {}
bool CNetDispatcherTalker::Init(const qotNetMsgReg&, const qotNetSocket&, CNetConnection*, const TOwnerDelegate&) {
  return false;
}
void CNetDispatcherTalker::Close() { CNetDispatcher::Close(); }
bool CNetDispatcherTalker::SendNow(const qotNetMsgDesc&, const qotNetData&, u32) { return false; }
bool CNetDispatcherTalker::Send(const qotNetMsgDesc&, const qotNetData&, u32) { return false; }
void CNetDispatcherTalker::TalkerUpdate() {}

}  // namespace qoz::qot
