// SSDP answers as anyone on the network may send them: the input is cut into datagrams at each
// 0xFF byte, each recorded as the multicast HTTP result records an answer, then the locations
// read from the collected answers and parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "com/upnp/UPnPText.h"
#include "qot/net/http/qotHttpResult.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/HttpResults.h"
#include "res/UtilTypesFill.h"

namespace {
using namespace qoz;

bool Ready() {
  static const bool ready = [] {
    qot::CHStrMgr::Init();
    auto* t = new qot::CUtilTypes();
    res::FillUtilTypes(*t);
    res::InstallHttpResultKinds();
    return true;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ready();
  qotHttpResult result(qot::CreateHttpResult(qot::eHttpResult_MCAST));
  if (!result.IsValid()) return 0;
  const dtl::vector<qot::HashStringNS> names = {qot::HashStringNS("LOCATION"), qot::HashStringNS("ST")};
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFF) continue;
    if (i > start) result.Get()->RecordAnswer(names, data + start, u32(i - start));
    start = i + 1;
  }
  res::CResLock lock;
  dtl::vector<dtl::string> locations;
  if (result.GetRes(lock)) qot::ReadSearchLocations(lock, 64, locations);
  if (locations.size() > 64) abort();
  for (const dtl::string& l : locations) {
    qot::TUPnPUrl url;
    qot::ParseUPnPUrl(l.c_str(), url);
  }
  return 0;
}
