// A "PNWINDOWS" record comes from whoever reaches the development listener: it is read only when it
// is exactly 1280 bytes and every field ends within its 256 bytes; its custom data becomes a tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzGameDocument.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/FormatConvert.h"
#include "Social/notifications/PushPayload.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

using namespace qoz;
using namespace qoz::social::notifications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 2 * kPNRecordBytes) return 0;
  // The JSON converters the game's runtime installs.
  static qot::CUtilTypes* sTypes = [] {
    auto* types = new qot::CUtilTypes();
    qot::FillFormatConverters(*types);
    return types;
  }();
  (void)sTypes;
  SSharedDataToRegisterPNWindows record;
  if (!ReadPNWindows(data, u32(size), record)) {
    if (size == kPNRecordBytes) {
      bool terminated = true;
      for (u32 f = 0; f < kPNFieldCount; ++f) terminated = terminated && std::memchr(data + f * kPNFieldBytes, 0, kPNFieldBytes);
      if (terminated) abort();
    }
    return 0;
  }
  for (u32 f = 0; f < kPNFieldCount; ++f)
    if (std::strlen(record.mFields[f]) >= kPNFieldBytes) abort();
  res::EditRes tree;
  qot::JSONToEditRes(&tree, record.mFields[kPNCustomData]);
  // A record written back holds what was read.
  SSharedDataToRegisterPNWindows copy;
  for (u32 f = 0; f < kPNFieldCount; ++f) copy.SetField(f, record.mFields[f]);
  for (u32 f = 0; f < kPNFieldCount; ++f)
    if (std::strcmp(copy.mFields[f], record.mFields[f]) != 0) abort();
  return 0;
}
