// The device profiles document may be downloaded content: whatever it holds (a binary resource or
// its text form, references that make one dictionary stand in many places), choosing and merging
// the profiles for a range of devices must stay within bounds and within work of the document's size.
#include <cstdint>
#include <cstdlib>

#include "FuzzResDocument.h"
#include "Data/CDeviceProfiles.h"
#include "Data/StatIds.h"
#include "res/CRes.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

namespace {

class CFuzzHost : public IDeviceProfilesHost {
 public:
  TDeviceFacts facts;
  void GetDeviceFacts(TDeviceFacts& out) override { out = facts; }
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sIds = (InitStatIds(), true);
  static CFuzzHost sHost;
  if (!sIds || size > 0xFFFFFu) return 0;
  SetDeviceProfilesHost(&sHost);

  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock document(&resource);
  // The last bytes choose the device, so the fuzzer reaches every template choice.
  const uint8_t pick = size ? data[size - 1] : 0;
  sHost.facts.mModel = (pick & 1) ? "iPad2,1" : "";
  sHost.facts.mFormFactor = (pick >> 1) % 4;
  sHost.facts.mGeneration = (pick >> 3) % 6;
  sHost.facts.mDpi = (pick & 0x40) ? 326 : 132;
  sHost.facts.mScale2 = (pick & 0x80) != 0;
  sHost.facts.mSurfaceWidth = (pick & 2) ? 0 : 1024;
  sHost.facts.mSurfaceHeight = (pick & 4) ? 0 : 768;
  CDeviceProfiles::TData profiles;
  profiles.LoadProfile(document, qot::HashStringNS());
  profiles.LoadProfile(document, profiles.mActive.mName);
  SetDeviceProfilesHost(nullptr);
  return 0;
}
