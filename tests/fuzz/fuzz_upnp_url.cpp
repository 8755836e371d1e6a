// URLs as LAN devices give them (SSDP "LOCATION", "URLBase", "controlURL"): parsed with bounds,
// and what is accepted prints back to an origin that parses to the same address and port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "com/upnp/UPnPText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz::qot;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TUPnPUrl url;
  if (!ParseUPnPUrl(text.c_str(), url)) return 0;
  TUPnPUrl again;
  const qoz::dtl::string origin = UPnPUrlOrigin(url);
  if (!ParseUPnPUrl(origin.c_str(), again) || again.mAddress != url.mAddress || again.mPort != url.mPort) abort();
  return 0;
}
