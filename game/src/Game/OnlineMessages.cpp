#include "Game/OnlineMessages.h"

namespace qoz::game {

namespace {
// Process-wide: ids stay unique across modules, and across restarts of the application in one
// process, so a late answer never matches a newer request.
u32 gNextRequestId = 1;
}  // namespace

u32 NextRequestId() {
  const u32 id = gNextRequestId++;
  // Ids travel as 32-bit signed values; 0 and the negatives mean "none" to some senders.
  if (gNextRequestId > 0x7FFFFFFFu) gNextRequestId = 1;
  return id;
}

}  // namespace qoz::game
