// The online game services' answers as their module reads them: the first byte picks the document
// (0 the active events, 1 the extra content, 2 the announcements), the rest is its JSON, read as
// a successful or (odd first byte) failed call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/Online/COnlineGameServicesModule.h"
#include "FuzzFormatTypes.h"
#include "res/EditRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  if (size < 1 || size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  res::EditRes answer;
  if (qot::JSONToEditRes(&answer, text.c_str()) != 1) return 0;
  game::COnlineGameServicesModule module;
  res::CEditResRef root = answer.GetRoot();
  const bool error = (data[0] & 0x80) != 0;
  switch (data[0] % 3) {
    case 0:
      module.OnActiveEvents(root, error, 1);
      break;
    case 1:
      module.OnExtraContent(root, error, 2);
      break;
    default:
      module.OnNotificationsConfig(root, error, 3);
      break;
  }
  return 0;
}
