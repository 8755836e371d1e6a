// Parked telemetry files as the device's storage gives them back: read through the save store (or,
// for deeper mutations, as resource text), then their events and pending list taken, bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzResRuntime.h"
#include "gut/CSaveStore.h"
#include "gut/online/CTelemetryProvider.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

namespace {
using namespace qoz;
fuzz::COneFileSystem gFiles;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzz::StartResources(gFiles);
  if (!started) return 0;
  if (size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  res::CRes record;
  res::EditRes text;
  resLock root;
  if (gut::CSaveStore::ReadOne(qot::io::CFileId("mem/telemetry-0.dat"), record, "", "")) {
    root = resLock(&record);
  } else {
    qot::CMemInputStream in(data, u32(size));
    if (!res::ParseTextToEditRes(&in, text) || !text.GetRoot().ToRes(record)) return 0;
    root = resLock(&record);
  }
  CTelemetryProvider provider(false);
  provider.UnSerialize(root);
  if (provider.GetEventCount() > CTelemetryProvider::kMaxEventsPerFile) abort();
  dtl::vector<u32> pending;
  CTelemetryProvider::ReadPendingList(root, pending);
  if (pending.size() > CTelemetryProvider::kMaxPendingFiles) abort();
  return 0;
}
