#pragma once
// The tokens, invitations and notification callbacks of the script functions: the states ask
// whether the player has a primary token and announce the Facebook id, remind the player now and
// then to enable notifications; the lobby sends a match invitation by push notification; the
// application installs the two notification callbacks. (The community's start,
// "TARVOCK_EnableCommunity" and "TARVOCK_EnableCommunityBridge", is among the social functions.)
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "qot/ptable/CPropTable.h"
#include "res/EditRes.h"

namespace qoz::game::script {

TScriptFunctionTable GetInvitationScriptFunctions();

// A push notification's custom data comes from a sender nobody vouched for yet: larger or deeper
// documents than these are dropped before anyone reads them.
constexpr u32 kMaxPushPayloadText = 1024;  // its JSON text, with the terminator
constexpr u32 kMaxPushPayloadDepth = 8;    // nested dictionaries and arrays
constexpr u32 kMaxPushPayloadCells = 256;

// Whether the document is within those bounds; its JSON text goes into the buffer when it is.
bool IsPushPayloadBounded(const res::EditRes& payload, char (&text)[kMaxPushPayloadText]);

// Invites the others to the current match by push notification (the lobby: n is 1, 2 or 3, the
// address's port is 4000n): the session's invitation fields and the local party member's
// "UserId" ("Remite"), through the community module. False when nothing was sent (no multiplayer
// module or connection, no session, no community module, no address of the device, or the queue
// refused it).
bool SendMatchInvitePush(s32 n);
// The address invitation n goes to: this device's IPv4 address (its host name's) and the port
// 4000n. False, and nothing written, when the device names no address.
bool MatchInviteAddress(s32 n, char (&out)[256]);
// The invitation's document: the session's fields ("PN_Type" "InviteToMatch", "Params"), then
// "Remite" {"UserId"} of the party's local member when the party has him. False without a session.
bool WriteMatchInvitation(const TMultiplayerView& multiplayer, res::EditRes& out);

// Installed by the application: a received push notification's custom data goes to the party
// module as TMsgInvitationReceived (a document out of bounds is dropped and said); a local
// notification of the game is said.
void CallbackForPushNotifications(const res::EditRes& payload, bool fromSystem);
void CallbackForLocalNotifications(const CPropTable& notification);

}  // namespace qoz::game::script
