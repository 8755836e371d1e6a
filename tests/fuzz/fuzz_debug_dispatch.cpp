// Messages of a remote debugging peer reach the debug manager's dispatch: any id, any payload kind
// and any bytes must end in the right handler or be dropped, never read past the payload. The
// first byte chooses the payload kind, the second and third the message id.
#include <cstdint>
#include <cstdlib>

#include "qot/debug/CDebugMgr_Net.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/ptable/CPropTable.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;
using namespace qoz::qot::dbg;

namespace {

struct TSink {
  u32 bytes = 0;
  void Raw(qotNetConnection&, const u8* data, s32 size) {
    for (s32 i = 0; i < size; ++i) bytes += data[i];
  }
  void Table(qotNetConnection&, CPropTable& table) { bytes += table.Size(); }
  void Res(qotNetConnection&, resLock& root) { bytes += root.GetSize(); }
};

struct TWorld {
  qotQueueManager queues;
  qotNetConnection listener;
  CDebugMgr_Net manager;
  TSink sink;
  qotNetMsgDesc descs[3];
  TWorld() {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    qot::NetInit();
    listener.Listen(0, qotNetConnection::TResultDelegate(), 0);
    manager.Init();
    manager.SetConnection(listener);
    descs[0] = manager.RegisterRawHandler("MsgRaw", TRawHandler(&sink, &TSink::Raw), nullptr);
    descs[1] = manager.RegisterPropTableHandler("MsgTable", TPropTableHandler(&sink, &TSink::Table), nullptr);
    descs[2] = manager.RegisterResHandler("MsgRes", TResHandler(&sink, &TSink::Res), nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  static TWorld* sWorld = new TWorld;
  const dtl::TTypeIdInfo* types[3] = {nullptr, dtl::TypeId<CPropTable>::Get(), dtl::TypeId<res::CRes>::Get()};
  const u32 kind = data[0] % 3;
  const u8 header[8] = {data[1], data[2]};
  qotNetResponseParams params;
  params.mHeader = header;
  params.mData = qotNetData::CreateWithData(types[kind], qot::kNetDataVariable, data + 3, s32(size - 3));
  params.mDesc = sWorld->descs[kind];
  sWorld->manager.Dispatch(&params);
  return 0;
}
