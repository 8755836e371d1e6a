// The status message server's answer as the status module reads it: any bytes as the body. Either
// both keys are read, or the module lets the player in without a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/Online/CHttpStatusMesgModule.h"
#include "FuzzFormatTypes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  game::CHttpStatusMesgModule module;
  const bool read = module.TakeAnswer(data, u32(size));
  module.Update(16);
  if (!module.IsReceived()) std::abort();
  if (!read && (!module.CanLogin() || module.GetMessage()[0] != '\0')) std::abort();
  return 0;
}
