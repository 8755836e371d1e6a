// The room server's answer to the login as the back end reads it: the rooms answer record (code,
// message, party descriptor) and the party it makes of it, each member once, the leader and the id
// from the descriptor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../support/RoomsFuzzSetup.h"
#include "com/comParty.h"
#include "com/rooms/RoomsRecords.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !test::RoomsFuzzReady()) return 0;
  BitStream bs(data, u32(size), false);
  Login_Func login;
  if (!login.SerializeOut(false, &bs) || login.resultCode != 0) return 0;
  com::CParty party;
  party.Init();
  dtl::vector<comParty::TMember> members;
  for (const PartyMemberDescriptor& m : login.partyDescriptor.members)
    members.push_back(comParty::TMember(qotNetInt64(static_cast<unsigned long long>(m.guid.g)), m.properties));
  party.OnLogin(qotNetInt64(static_cast<unsigned long long>(login.partyDescriptor.partyId.g)),
                qotNetInt64(static_cast<unsigned long long>(login.partyDescriptor.leaderGuid.g)), members);
  if (party.mMembers.size() > members.size()) abort();
  for (u32 i = 0; i < party.mMembers.size(); ++i)
    for (u32 j = i + 1; j < party.mMembers.size(); ++j)
      if (party.mMembers[i].mId == party.mMembers[j].mId) abort();
  party.End();
  return 0;
}
