// A debug client's "MsgSuscribe" as the debug server reads it: any bytes as a resource payload must
// give a bounded request or none, never a read past the payload.
#include <cstdint>

#include "com/debug/CDebugMgr_NetServer.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::qot::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const bool sReady = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    return true;
  }();
  (void)sReady;
  // The first byte says whether the server has a secret.
  const qotNetData payload = qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable,
                                                        data + 1, s32(size - 1));
  CDebugMgr_NetServer::TSubscription request;
  if (CDebugMgr_NetServer::ReadSubscription(payload, data[0] & 1 ? "secret" : "", request) &&
      request.mNames.size() > CDebugMgr_NetServer::kMaxSubscribeNames)
    __builtin_trap();
  return 0;
}
