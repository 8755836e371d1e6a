// The services program's HTTP reader, and what its services make of a request that reads, on a
// database in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Services.h"
#include "ServicesHttp.h"

namespace {
using namespace quill::services;

CServices* Services() {
  static CServices* services = [] {
    auto* s = new CServices();
    std::string error;
    if (!s->Open(":memory:", error)) abort();
    s->SetAdminToken("fuzz");
    return s;
  }();
  return services;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THttpRequest request;
  const THttpParseResult r = ParseHttpRequest(reinterpret_cast<const char*>(data), size, request);
  if (r.state == EHttpParse::Bad && (r.status < 400 || r.status > 599)) abort();
  if (r.state != EHttpParse::Complete) return 0;
  if (r.consumed > size || request.body.size() > kMaxBodyBytes || request.segments.size() > kMaxSegments) abort();
  THttpReply reply = Services()->Handle(request);
  // Scripted delays are the admin's; the fuzzer never waits for one.
  if (reply.status < 200 || reply.status > 599 || reply.delayMs < 0) abort();
  return 0;
}
