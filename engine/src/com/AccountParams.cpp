#include "com/AccountParams.h"

#include "com/comParty.h"
#include "com/comPlayerInfo.h"
#include "com/game_session/CGameSession.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::com {
namespace {

using res::CEditResRef;

// The cell's text cut to kMaxAccountText characters; def when it holds none.
template <class THash>
THash Text(const resLock& cell, const char* def = "") {
  const char* text = cell.AsString(def);
  if (!text) text = def;
  const u32 length = sal::StrLen(text);
  return THash(text, length < kMaxAccountText ? length : kMaxAccountText);
}

qotNetInt64 Halves(s32 low, s32 high) {
  qotNetInt64 id;
  id.mLow = u32(low);
  id.mHigh = u32(high);
  return id;
}

bool AddHalves(CEditResRef dict, const char* low, const char* high, const qotNetInt64& id) {
  return !id.IsValid() || (dict.AddPair(qot::HashStringNS(low), s32(id.mLow)).ok &&
                           dict.AddPair(qot::HashStringNS(high), s32(id.mHigh)).ok);
}

}  // namespace

void ReadEndpointPort(const resLock& section, u16* port) {
  if (!port) return;
  const resLock cell = section.DictFind("Port");
  if (!cell.IsValid()) return;
  if (cell.GetType() == res::TYPE_ID) {
    char digits[256];
    const char* text = cell.AsString("-1");
    if (!sal::StrCopy(digits, sizeof digits, text ? text : "-1", -1)) digits[0] = '\0';
    *port = u16(sal::AtoI(digits));
  } else if (cell.GetType() == res::TYPE_UINT) {
    *port = u16(cell.AsUInt(0xFFFFFFFFu));
  }
}

void ReadEndpoint(const resLock& section, qot::HashStringNS* address, u16* port) {
  if (address) *address = Text<qot::HashStringNS>(section.DictFind("Ip"));
  ReadEndpointPort(section, port);
}

void ReadAccountParams(const resLock& section, qot::HashStringNS* address, u16* port, qot::HashStringCS* name,
                       qot::HashStringCS* user, qot::HashStringCS* password) {
  ReadEndpoint(section, address, port);
  if (name) *name = Text<qot::HashStringCS>(section.DictFind("Name"));
  if (user) *user = Text<qot::HashStringCS>(section.DictFind("User"));
  if (password) *password = Text<qot::HashStringCS>(section.DictFind("Password"));
}

bool WriteInviteToMatchPush(CEditResRef document, const comGameSession& session) {
  if (document.IsEmpty()) return false;
  if (!document.AddPair(qot::HashStringNS("PN_Type"), qot::HashStringNS("InviteToMatch")).ok) return false;
  const auto params = document.AddPair(qot::HashStringNS("Params"), res::TYPE_DICT);
  if (!params.ok) return false;
  qotNetInt64 matchId, serverId, connectionId;
  dtl::string address;
  u16 port = 0;
  if (!session.GetConnectionInfo(matchId, serverId, address, port, connectionId)) return true;
  CEditResRef dict = params.value;
  return AddHalves(dict, "MatchIdL", "MatchIdH", matchId) && AddHalves(dict, "ServerIdLow", "ServerIdHigh", serverId) &&
         dict.AddPair(qot::HashStringNS("Addr"), res::StrData(address.c_str())).ok &&
         dict.AddPair(qot::HashStringNS("Port"), s32(port)).ok &&
         AddHalves(dict, "ServerConnIdL", "ServerConnIdH", connectionId);
}

bool ReadInviteToMatchPush(CPropTable& matchTable, const resLock& document) {
  const resLock params = document.DictFind("Params");
  if (!params.IsValid()) return false;
  const s32 matchLow = params.DictFind("MatchIdL").AsInt(-1), matchHigh = params.DictFind("MatchIdH").AsInt(-1);
  const s32 serverLow = params.DictFind("ServerIdLow").AsInt(-1),
            serverHigh = params.DictFind("ServerIdHigh").AsInt(-1);
  const qot::HashStringNS address = Text<qot::HashStringNS>(params.DictFind("Addr"));
  const s32 port = params.DictFind("Port").AsInt(-1);
  const s32 connLow = params.DictFind("ServerConnIdL").AsInt(-1), connHigh = params.DictFind("ServerConnIdH").AsInt(-1);
  comTableInfo::SetServerEndpoint(matchTable, address, u16(port), Halves(connLow, connHigh));
  if ((serverLow & serverHigh) != -1) comTableInfo::SetServerId(matchTable, Halves(serverLow, serverHigh));
  if ((matchLow | matchHigh) != 0) comTableInfo::SetMatchId(matchTable, Halves(matchLow, matchHigh));
  return true;
}

void AddPartyInviteParams(CEditResRef arguments, const comParty& party) {
  if (arguments.IsEmpty() || arguments.GetType() != res::TYPE_ARRAY) return;
  qotNetInt64 id;
  qot::HashStringNS address;
  u16 port = 0;
  if (!party.GetServerInfo(&id, &address, &port)) return;
  arguments.Add(res::StrData(address.c_str()));
  arguments.Add(s32(port));
  if (!id.IsValid()) return;
  char text[32];
  sal::Int64ToStrBuf(text, s32(sizeof text), s64(id.GetValue()));
  arguments.Add(res::StrData(text));
}

bool ReadPartyInvitePush(CPropTable& matchTable, const resLock& value) {
  if (value.GetType() != res::TYPE_ARRAY || value.GetSize() != 2) return false;
  const resLock inner = value.Item(1u);
  if (inner.GetType() != res::TYPE_ARRAY || inner.GetSize() != 3) return false;
  const qot::HashStringNS address = Text<qot::HashStringNS>(inner.Item(0u));
  const s32 port = inner.Item(1u).AsInt(-1);
  // The id as text: the digits a 64-bit number can have, and no more.
  char digits[24];
  const char* text = inner.Item(2u).AsString("");
  if (!text || !sal::StrCopy(digits, sizeof digits, text, -1)) digits[0] = '\0';
  const s64 partyId = sal::AtoI64(digits);
  comTableInfo::SetServerEndpoint(matchTable, address, u16(port), qotNetInt64());
  if (partyId != -1) comTableInfo::SetPartyId(matchTable, qotNetInt64(static_cast<long long>(partyId)));
  return true;
}

}  // namespace qoz::com
