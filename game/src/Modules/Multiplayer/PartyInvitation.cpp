#include "Modules/Multiplayer/PartyInvitation.h"

#include <cstring>

#include "com/comInvitations.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "sal/crt.h"
#include "sal/ports.h"

namespace qoz::game::party {

namespace {

using TId = qot::HashStringNS;

// The text of a string cell of at most max bytes; null otherwise.
const char* BoundedText(const resLock& cell, u32 max) {
  if (cell.GetType() != res::TYPE_STRING) return nullptr;
  const char* text = cell.AsString(nullptr);
  return text && strnlen(text, max + 1) <= max ? text : nullptr;
}

bool SameHost(const char* a, const char* b) { return a && b && *a && sal::StrICmp(a, b) == 0; }

}  // namespace

bool ReadInviteParty(const resLock& root, TInviteParty& out) {
  const resLock invite = root.DictFind("InviteParty");
  if (invite.GetType() != res::TYPE_ARRAY || invite.GetSize() != 2) return false;
  const resLock name = invite.Item(0u);
  const char* inviter = "";
  if (name.GetType() == res::TYPE_STRING) {
    inviter = BoundedText(name, kMaxInviterName);
    if (!inviter) return false;
  }
  const resLock server = invite.Item(1u);
  const bool hasServer = server.GetType() == res::TYPE_ARRAY && server.GetSize() == 3;
  qotNetInt64 party;
  if (hasServer) {
    const resLock address = server.Item(0u);
    if (address.GetType() == res::TYPE_STRING && !BoundedText(address, kMaxInvitationAddress)) return false;
    const resLock id = server.Item(2u);
    if (id.GetType() == res::TYPE_STRING) {
      const char* text = BoundedText(id, kMaxInvitationIdText);
      if (!text) return false;
      if (!comParseInvitationId(text, party)) party = qotNetInt64();
    }
  }
  out.mInviter = qot::HashStringCS(inviter);
  out.mHasServer = hasServer;
  out.mPartyId = party;
  return true;
}

bool ParseInvitationOption(const char* text, res::CRes& out) {
  out.Clear();
  if (!text) return false;
  const size_t length = strnlen(text, kMaxOptionText + 1);
  if (length == 0 || length > kMaxOptionText) return false;
  qot::CMemInputStream in(text, u32(length));
  res::EditRes tree;
  if (!res::ParseTextToEditRes(&in, tree)) return false;
  const res::CEditResRef root = tree.FindRoot();
  if (root.IsEmpty() || root.GetType() != res::TYPE_DICT) return false;
  if (!res::EditRes::ToRes(tree, out)) {
    out.Clear();
    return false;
  }
  return true;
}

bool BuildPartyInvitation(res::EditRes& out, const char* inviter, const char* address, u16 port,
                          const qotNetInt64& partyId) {
  out.Clear(0);
  res::CEditResRef root = out.GetRoot();
  res::CEditResRef outer = out.NewCell(res::TYPE_ARRAY);
  res::CEditResRef inner = out.NewCell(res::TYPE_ARRAY);
  if (root.IsEmpty() || outer.IsEmpty() || inner.IsEmpty()) return false;
  const char* host = address ? address : "";
  bool ok = inner.Add(res::StrData(host, u32(std::strlen(host)))).ok && inner.Add(u32(port)).ok;
  if (partyId.IsValid()) {
    char id[32];
    partyId.ToStr(id, sizeof id);
    ok = ok && inner.Add(res::StrData(id, u32(std::strlen(id)))).ok;
  }
  const char* name = inviter ? inviter : "";
  ok = ok && outer.Add(res::StrData(name, u32(std::strlen(name)))).ok && outer.AddCell(inner);
  return ok && root.AddPairCell(TId("InviteParty"), outer).ok;
}

bool IsConfiguredRelay(const resLock& config, const char* address, u16 port) {
  if (!address || !*address || port == 0) return false;
  const resLock list = config.DictFind("Multiplayer").DictFind("Remoto");
  if (list.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock entry = list.Item(i);
    const resLock table = entry.DictFind("Develop_ServerTable");
    if (SameHost(table.DictFind("ServerAddr").AsString(nullptr), address) && sal::OverridePort(sal::kRoomServerPortVariable, table.DictFind("ServerPort").AsUInt(0)) == port)
      return true;
    const resLock rooms = entry.DictFind("DYNDNS_ROOMS");
    if (SameHost(rooms.DictFind("Dns").AsString(nullptr), address) && sal::OverridePort(sal::kRoomServerPortVariable, rooms.DictFind("Port").AsUInt(0)) == port)
      return true;
  }
  return false;
}

}  // namespace qoz::game::party
