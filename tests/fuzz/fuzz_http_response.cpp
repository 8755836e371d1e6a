// The HTTP response reader over bytes from a server. The first byte picks the result kind (plain
// or XML) and the size of the pieces the bytes arrive in; the rest is the response. Limits are
// small so that the bounds are reached.
#include <cstdint>
#include <cstdlib>

#include "qot/mem/memory.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/HttpResults.h"

using namespace qoz;
using namespace qoz::qot;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qotQueueManager queues;
  static const bool ready = (mem::RegisterDefaultFactories(), mem::InstallAllocators(), CHStrMgr::Init(),
                             res::InstallHttpResultKinds(), CreateQueueManager(queues, 1), SetQueueManager(queues), true);
  (void)ready;
  if (size < 1 || size > (1u << 18)) return 0;
  THttpLimits limits;
  limits.mMaxHeaderBytes = 4096;
  limits.mMaxBodyBytes = 1 << 16;
  SetHttpLimits(limits);

  THttpRequestDesc desc;
  qotHttpRequest request;
  if (!StartHttpRequest(request, "http://127.0.0.1/x", desc)) return 0;
  qotNetConnectionHttp connection;
  const bool xml = data[0] & 0x80;
  if (!(xml ? connection.RequestXML(request, {}, 0, nullptr, 0) : connection.Request(request, {}, 0, nullptr, 0)))
    return 0;
  const size_t piece = size_t(data[0] & 0x7F) + 1;
  CNetConnectionHttp* c = connection.Get();
  for (size_t pos = 1; pos < size; pos += piece) {
    const size_t n = size - pos < piece ? size - pos : piece;
    if (c->ProcessPiece(data + pos, u32(n))) break;
  }
  u32 n = 0;
  if (c->mResult.GetBody(n) && n > limits.mMaxBodyBytes) abort();
  if (c->mResult.GetHeader(n) && n > limits.mMaxHeaderBytes + 4) abort();
  return 0;
}
