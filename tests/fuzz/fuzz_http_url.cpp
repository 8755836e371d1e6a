// URLs as a caller or a server (a redirect, a UPnP location) hands them over: parsed into host,
// port, path and query. The first byte picks the default port and the secure flag of the request.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qot/mem/memory.h"
#include "qot/net/http/qotHttpRequest.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (mem::RegisterDefaultFactories(), mem::InstallAllocators(), CHStrMgr::Init(), true);
  (void)ready;
  if (size < 1 || size > 4096) return 0;
  THttpRequestDesc desc;
  desc.mPort = u16(data[0] & 0x7F) * 100;
  const std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
  qotHttpRequest request;
  if (!StartHttpRequest(request, url.c_str(), desc)) return 0;
  // Whatever was taken out of the text is no longer than the text.
  const CHttpRequest* r = request.Get();
  if (r && r->mHost.size() + r->mPath.size() + r->mQuery.size() > url.size()) abort();
  return 0;
}
