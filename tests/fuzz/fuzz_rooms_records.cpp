// The rooms records as a peer sends them: the first byte picks the record, the rest is the bit
// stream. A record read whole writes back to bits that read the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../support/RoomsFuzzSetup.h"
#include "com/rooms/RoomsWire.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

// Reads a record, and when it came whole, writes it and reads it again.
template <class Record, class Serializer>
void Check(BitStream& bs, Serializer serialize) {
  Record record;
  if (!serialize(false, &bs, record)) return;
  BitStream back;
  serialize(true, &back, record);
  Record again;
  if (!serialize(false, &back, again)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536 || !test::RoomsFuzzReady()) return 0;
  BitStream bs(data + 1, u32(size - 1), false);
  switch (data[0] % 9) {
    case 0: Check<Slots>(bs, SerializeSlots); break;
    case 1: Check<NetworkedRoomCreationParameters>(bs, SerializeCreationParameters); break;
    case 2: {
      QuickJoinUser user;
      if (SerializeQuickJoinUser(false, &bs, user.networkedQuickJoinUser)) {
        BitStream back;
        SerializeQuickJoinUser(true, &back, user.networkedQuickJoinUser);
        QuickJoinUser again;
        if (!SerializeQuickJoinUser(false, &back, again.networkedQuickJoinUser)) abort();
      }
      break;
    }
    case 3: Check<InvitedUser>(bs, SerializeInvitedUser); break;
    case 4: Check<RoomMemberDescriptor>(bs, SerializeRoomMemberDescriptor); break;
    case 5: Check<RoomDescriptor>(bs, SerializeRoomDescriptor); break;
    case 6: Check<JoinedRoomResult>(bs, SerializeJoinedRoomResult); break;
    case 7: Check<RemoveUserResult>(bs, SerializeRemoveUserResult); break;
    case 8: Check<PartyDescriptor>(bs, SerializePartyDescriptor); break;
  }
  return 0;
}
