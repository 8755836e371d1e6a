// A REST answer's body as the client reads it: bounded in size and nesting, parsed as JSON, and
// read for the error key a handler is told of.
#include <cstddef>
#include <cstdint>

#include "gut/online/CRestApi.h"
#include "FuzzFormatTypes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  res::EditRes response;
  const bool read = CRestApi::ReadAnswer(data, u32(size), response);
  res::CEditResRef root = response.GetRoot();
  const bool error = !read || !root.Find("SERVER_ERROR").IsEmpty();
  // What the profile handlers read of an answer.
  (void)root.Find("_id").AsString("");
  (void)root.Find("serverTime").AsUInt(0);
  (void)error;
  return 0;
}
