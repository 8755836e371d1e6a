#pragma once
// Three small formats of the online layer, kept as resource trees: the connection section of a
// configuration (address, port and login of a server or database), the invite-to-match push document
// and the party-invite arguments. The push documents come from outside (a push service, another
// device): every text read from them is cut to kMaxText characters and every count is checked.
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz {
class comGameSession;
class comParty;
}  // namespace qoz

namespace qoz::com {

// The database section ("DataBase_Local") of a server, and any connection section. Password is a
// secret: never logged.
struct TAccountParams {
  qot::HashStringCS mName;
  qot::HashStringNS mIp;
  u16 mPort = 0;
  qot::HashStringCS mUser;
  qot::HashStringCS mPassword;
};

// Texts of configuration sections and push documents keep at most this many characters.
constexpr u32 kMaxAccountText = 255;

// "Port": an id cell of decimal digits or an unsigned number cell, stored in 16 bits; a missing key,
// another cell type or a null out leaves the port as it is.
void ReadEndpointPort(const resLock& section, u16* port);
// "Ip" (the empty text when missing), then the port. Null outs are skipped.
void ReadEndpoint(const resLock& section, qot::HashStringNS* address, u16* port);
// The endpoint, then "Name", "User" and "Password" (case kept; the empty text when missing).
void ReadAccountParams(const resLock& section, qot::HashStringNS* address, u16* port, qot::HashStringCS* name,
                       qot::HashStringCS* user, qot::HashStringCS* password);
inline void ReadAccountParams(const resLock& section, TAccountParams& out) {
  ReadAccountParams(section, &out.mIp, &out.mPort, &out.mName, &out.mUser, &out.mPassword);
}

// The invite-to-match document of a session: "PN_Type" "InviteToMatch" and "Params" with what a
// friend needs to join (ids split in two signed 32-bit halves, low first, each pair only when valid).
bool WriteInviteToMatchPush(res::CEditResRef document, const comGameSession& session);
// Into a match table: the server endpoint, and the server and match ids when the document has them.
// False (the table untouched) without "Params".
bool ReadInviteToMatchPush(CPropTable& matchTable, const resLock& document);

// Appends the party's relay server to an argument array: address, port and, when valid, the party id
// as decimal text. Nothing unless the cell is an array and the party answers.
void AddPartyInviteParams(res::CEditResRef arguments, const comParty& party);
// The "InviteParty" value: [inviter name, [address, port, party id text]]. False for any other shape.
bool ReadPartyInvitePush(CPropTable& matchTable, const resLock& value);

}  // namespace qoz::com
