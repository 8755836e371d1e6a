// The community manager's backup file is outside data on disk: whatever it holds (a binary resource
// or its text form), its switches are read only from a version 0.1 dictionary, each one on or off,
// and a refused file leaves them untouched.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/CCommunityManagerModule.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;
using social::CCommunityManagerModule;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  constexpr u32 kCount = CCommunityManagerModule::kUsabilityCount;
  bool switches[kCount];
  unsigned char* bytes = reinterpret_cast<unsigned char*>(switches);
  for (u32 i = 0; i < kCount; ++i) bytes[i] = 7;  // neither true nor false: what a refusal must keep
  const bool read = CCommunityManagerModule::ReadUsability(resLock(&resource), switches);
  for (u32 i = 0; i < kCount; ++i)
    if (read ? bytes[i] > 1 : bytes[i] != 7) abort();
  return 0;
}
