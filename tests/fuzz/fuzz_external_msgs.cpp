// "ExternalMsgs.cfg" as an operator (or a broken deployment) may leave it: the input parsed in the
// resource text syntax and applied to a rooms framework of a host that is not started. Games, ranges
// and messages are taken up to their bounds; applying it twice changes no count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../support/RoomsFuzzSetup.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/RoomServerFramework.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  if (size > 65536 || !test::RoomsFuzzReady()) return 0;
  res::CRes flat;
  if (!test::ParseFuzzDocument(data, size, flat)) return 0;
  const resLock root(&flat);
  gut::CRakNetServerModule host;
  gut::RoomServerFramework rooms;
  rooms.Init(nullptr, &host);
  rooms.ApplyExternalMsgs(root);
  const u32 games = host.mGames.size();
  if (games > gut::RoomServerFramework::kMaxGames) abort();
  rooms.GetPlugin()->ClearLoginMessages();
  rooms.ApplyExternalMsgs(root);
  if (host.mGames.size() != games) abort();
  rooms.Shutdown(nullptr);
  return 0;
}
