#pragma once
// The party invitation as it travels: the push notification's custom data
// {"InviteParty": [inviter name, [relay address, port, party id text]]}, and the same tree as the
// resource text of the launch options "PN_Party" / "PN_Match". Everything here reads outside input:
// shapes and lengths are checked before anything is taken.
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::res {
class CRes;
class EditRes;
}  // namespace qoz::res

namespace qoz::game::party {

// The launch options' values: at most this many bytes are read.
constexpr u32 kMaxOptionText = 4096;
// Player names are short; a payload with a longer one is not an invitation of this game.
constexpr u32 kMaxInviterName = 128;

// What "InviteParty" holds once checked.
struct TInviteParty {
  // Empty when the first element is no text.
  qot::HashStringCS mInviter;
  // The second element is an array of exactly three elements.
  bool mHasServer = false;
  // From the third element's decimal text; invalid when that is no id.
  qotNetInt64 mPartyId;
};

// Whether the root holds "InviteParty" as an array of exactly two elements whose texts are within
// their bounds (the name kMaxInviterName, the address and the id text those of comInvitations.h);
// out is filled only then.
bool ReadInviteParty(const resLock& root, TInviteParty& out);

// Parses a launch option's resource text (at most kMaxOptionText bytes, a dictionary at its root)
// into out; false (out emptied) for anything else.
bool ParseInvitationOption(const char* text, res::CRes& out);

// The payload of an invitation to the party at that relay: {"InviteParty": [name, [address, port,
// id as "%lld"]]}; the id element only when the id is valid. False when the tree cannot be made.
bool BuildPartyInvitation(res::EditRes& out, const char* inviter, const char* address, u16 port,
                          const qotNetInt64& partyId);

// Whether address:port is one of the room servers the application's configuration names for its
// online back ends ("Multiplayer" / "Remoto": each entry's "Develop_ServerTable" ServerAddr and
// ServerPort, and its "DYNDNS_ROOMS" Dns and Port). An invitation may only send the game there.
bool IsConfiguredRelay(const resLock& config, const char* address, u16 port);

}  // namespace qoz::game::party
