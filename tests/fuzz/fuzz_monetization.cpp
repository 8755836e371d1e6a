// "Monetization.dat" lives in the save folder, where anything may replace it: whatever the file holds
// (a binary resource or its text form), its three counters read as unsigned numbers or 0, and a root
// that is not a dictionary reads as nothing.
#include <cstdint>
#include <cstdlib>

#include "Modules/Social/CSocialBridge.h"
#include "FuzzGameDocument.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  u32 tapjoy = 7, playheaven = 7, times = 7;
  const bool read = social::CSocialBridge::ReadMonetization(root, tapjoy, playheaven, times);
  if (read != (root.GetType() == res::TYPE_DICT)) abort();
  if (!read && (tapjoy != 7 || playheaven != 7 || times != 7)) abort();
  if (read && root.DictFind("Times_Played").GetType() != res::TYPE_UINT && times != 0) abort();
  return 0;
}
