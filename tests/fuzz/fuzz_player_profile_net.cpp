// A player's profile comes from a peer in its network form: whatever the bytes say of its lengths and
// counts, reading stays within them, allocates no more than a name may hold, and what was read is
// written back within the room given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CPlayerProfile.h"
#include "qot/mem/CreateObjects.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 0xFFFFu) return 0;
  fuzzres::UseProfileShop();
  const u32 length = u32(size);
  {
    CPlayerProfile profile;
    const u32 read = profile.ReadNet(data, length);
    if (read > length) std::abort();
    if (profile.GetName() && std::strlen(profile.GetName()) >= CPlayerProfile::kMaxNetNameBytes) std::abort();
    if (profile.GetAlias() && std::strlen(profile.GetAlias()) >= CPlayerProfile::kMaxNetNameBytes) std::abort();
    static u8 out[4096];
    const u32 written = profile.WriteNet(out, 64);
    if (written > 64) std::abort();
    // Read back, the written form is read whole.
    const u32 whole = profile.WriteNet(out, sizeof out);
    CPlayerProfile again;
    if (whole < sizeof out && again.ReadNet(out, whole) != whole) std::abort();
  }
  TPlayerProfileNet record;
  if (ReadPlayerProfileNet(&record, data, length) > length) std::abort();
  cfg::DestroyObject(0, record.mProfile);
  return 0;
}
