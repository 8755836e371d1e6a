#pragma once
// Records that control messages carry, with their sizes on the wire.
#include "qot/types.h"

namespace qoz::qot {

// The payload of "MCastHello": 140 bytes, filled by the local service announcements.
struct TMCastHelloMsg {
  u8 mBytes[140] = {};
};
static_assert(sizeof(TMCastHelloMsg) == 140);

}  // namespace qoz::qot
