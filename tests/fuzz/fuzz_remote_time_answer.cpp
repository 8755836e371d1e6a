// The time server's answer as the remote time module reads it: JSON with "serverTime". Whatever it
// holds, the reference time either becomes the one whole time it names or stays as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/Online/CTarvockRemoteTimeModule.h"
#include "FuzzFormatTypes.h"
#include "res/EditRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  res::EditRes answer;
  if (qot::JSONToEditRes(&answer, text.c_str()) != 1) return 0;
  game::CTarvockRemoteTimeModule module;
  module.GetData().mReferenceTime = 1000;
  res::CEditResRef root = answer.GetRoot();
  module.OnRestTime(root, false, 1);
  const u32 server = module.GetData().mServerTime;
  const u32 now = module.GetData().Current();
  if (server == 0 ? now != 1000 : now != server) std::abort();
  return 0;
}
