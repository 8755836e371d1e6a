// Addresses a web page opens, as the web view's control reads them: the page's origin, the game link's
// name, and the name looked up in a list of declared actions (the input's first line is the list).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/widgets/NativeViewWidgets.h"
#include "qot/mem/memory.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    return true;
  }();
  if (!ready || size > (1u << 16)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string list = input.substr(0, line == std::string::npos ? 0 : line);
  const std::string url = line == std::string::npos ? input : input.substr(line + 1);
  const dtl::string origin = gui::CWeb::OriginOf(url.c_str());
  if (origin.size() > u32(gui::CWeb::kMaxOriginLength)) std::abort();
  if (const char* name = gui::CWeb::LinkName(url.c_str())) {
    u32 begin = 0, length = 0;
    if (gui::CWeb::FindAction(list.c_str(), name, begin, length) &&
        (begin + length > list.size() || length != std::strlen(name)))
      std::abort();
  }
  return 0;
}
