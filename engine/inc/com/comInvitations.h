#pragma once
// Invitations to play together, as a push notification or the platform's launch options carry them,
// turned into the configuration the multiplayer module joins with. Both readers take outside input:
// every cell is checked for its kind and bounded before it reaches the table.
#include "qot/ptable/CPropTable.h"
#include "res/resLock.h"

namespace qoz {

// The party id travels as "%lld" text: at most a sign and 19 digits.
constexpr u32 kMaxInvitationIdText = 20;
// Relay addresses are host names or dotted addresses.
constexpr u32 kMaxInvitationAddress = 255;
// Pairs taken from a match invitation's "Params".
constexpr u32 kMaxMatchInviteParams = 64;
constexpr u32 kMaxMatchInviteText = 256;

// The 64-bit id of a decimal text ("-" allowed, as "%lld" writes it); false for anything else,
// an empty or too long text, or a value beyond 64 bits.
bool comParseInvitationId(const char* text, qotNetInt64& out);

// The "InviteParty" array [name, [relay address, port, party id text]]: writes the relay's address
// and port into out (comTableInfo's server endpoint), and the party id when its text gives a valid
// id. 1 when the array has that shape, the address is non-empty and bounded and the port is a
// whole number from 1 to 65535; 0 (out untouched) otherwise.
int comPartyInviteToConfig(CPropTable& out, const resLock& inviteParty);

// The "Params" dictionary of a match invitation (its root {"PN_Type" "InviteToMatch", "Params"
// {...}}): each pair with a numeric, text or id value becomes a property of out (texts are held
// by the table). 1 when "Params" is a dictionary of at most kMaxMatchInviteParams such pairs; 0
// (out untouched) otherwise.
int comMatchInviteToConfig(CPropTable& out, const resLock& invitation);

}  // namespace qoz
