// What the console tool reads from a debug server: the first byte picks the reader, the rest is
// the payload ("CommandOutput" or "MsgSuscribeResponse" as resources, "LogLine" as raw bytes).
// Every reader stays within its payload, whatever the header of a log record claims.
#include <cstdint>
#include <cstring>

#include "DbgConsole.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/qotNetData.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const bool sReady = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    return true;
  }();
  (void)sReady;
  const u8 kind = data[0] % 3;
  if (kind == 0) {
    // A copy of exactly the record's size, so that the sanitizer sees any read past it.
    u8* bytes = size > 1 ? new u8[size - 1] : nullptr;
    if (bytes) std::memcpy(bytes, data + 1, size - 1);
    dbgtool::TLogLine line;
    // Each text lies within the text area; a header may point two texts at the same bytes.
    const size_t area = size - 1 >= 48 ? size - 1 - 48 : 0;
    if (dbgtool::ReadLogLine(bytes, s32(size - 1), line) &&
        (line.library.size() > area || line.message.size() > area || line.second.size() > area))
      __builtin_trap();
    delete[] bytes;
    return 0;
  }
  const qotNetData payload =
      qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, data + 1, s32(size - 1));
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  resource->AddRef();
  if (payload.IsValid() && payload.ToRes(*resource)) {
    const resLock root(resource);
    std::vector<dbgtool::TOutputLine> lines;
    if (kind == 1) dbgtool::ReadCommandOutput(root, lines);
    else dbgtool::IsGranted(root, "Command");
  }
  resource->ReleaseRef();
  return 0;
}
