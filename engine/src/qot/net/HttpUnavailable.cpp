#include "qot/net/HttpUnavailable.h"

namespace qoz::qot {

const char* GetHttpUnavailableText() { return "HTTP is not available"; }
bool IsHttpAvailable() { return false; }

bool StartHttpRequest(qotHttpRequest& out, const char*, const THttpRequestDesc&) {
  out.Release();
  return false;
}

bool StartHttpPOSTRequest(qotHttpRequest& out, const char*, const CDynamicMemOutputStream&, const THttpRequestDesc&) {
  out.Release();
  return false;
}

bool StartHttpMCASTRequest(qotHttpRequest& out, const char*, const THttpRequestDesc&) {
  out.Release();
  return false;
}

}  // namespace qoz::qot
