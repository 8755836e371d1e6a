#include "com/comInvitations.h"

#include <cstring>

#include "com/comPlayerInfo.h"
#include "res/EType.h"

namespace qoz {

namespace {

// The text of a string cell of at most max bytes; null otherwise.
const char* BoundedText(const resLock& cell, u32 max) {
  if (cell.GetType() != res::TYPE_STRING) return nullptr;
  const char* text = cell.AsString(nullptr);
  if (!text) return nullptr;
  return strnlen(text, max + 1) <= max ? text : nullptr;
}

// A whole number from 1 to 65535, whether the cell holds it as an integer or as a float (JSON).
bool ReadPort(const resLock& cell, u16& out) {
  u32 value = 0;
  switch (cell.GetType()) {
    case res::TYPE_UINT: value = cell.AsUInt(0); break;
    case res::TYPE_INT: value = cell.AsInt(0) < 0 ? 0 : u32(cell.AsInt(0)); break;
    case res::TYPE_FLOAT: {
      const float number = cell.AsFloat(0.0f);
      if (!(number >= 1.0f && number <= 65535.0f) || number != float(u32(number))) return false;
      value = u32(number);
      break;
    }
    default: return false;
  }
  if (value < 1 || value > 65535) return false;
  out = u16(value);
  return true;
}

}  // namespace

bool comParseInvitationId(const char* text, qotNetInt64& out) {
  if (!text) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  const size_t digits = std::strlen(p);
  if (digits == 0 || digits + (negative ? 1 : 0) > kMaxInvitationIdText) return false;
  u64 value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const u64 digit = u64(*p - '0');
    if (value > (~u64(0) - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // "%lld" of the id: a negative text is the two's complement of its magnitude, which must fit.
  if (negative) {
    if (value > (u64(1) << 63)) return false;
    value = u64(0) - value;
  } else if (value > u64(~u64(0) >> 1)) {
    return false;
  }
  out = qotNetInt64(static_cast<unsigned long long>(value));
  return true;
}

int comPartyInviteToConfig(CPropTable& out, const resLock& inviteParty) {
  if (inviteParty.GetType() != res::TYPE_ARRAY || inviteParty.GetSize() != 2) return 0;
  const resLock server = inviteParty.Item(1u);
  if (server.GetType() != res::TYPE_ARRAY || server.GetSize() != 3) return 0;
  const char* address = BoundedText(server.Item(0u), kMaxInvitationAddress);
  u16 port = 0;
  if (!address || !*address || !ReadPort(server.Item(1u), port)) return 0;
  qotNetInt64 party;
  const char* idText = BoundedText(server.Item(2u), kMaxInvitationIdText);
  if (!idText || !comParseInvitationId(idText, party)) party = qotNetInt64();
  if (!out.HasBody()) out.CreateBody();
  comTableInfo::SetServerEndpoint(out, HashStringNS(address), port, qotNetInt64());
  if (party.IsValid()) comTableInfo::SetPartyId(out, party);
  return 1;
}

int comMatchInviteToConfig(CPropTable& out, const resLock& invitation) {
  const resLock params = invitation.DictFind("Params");
  if (params.GetType() != res::TYPE_DICT || params.GetSize() > kMaxMatchInviteParams) return 0;
  CPropTable table;
  table.CreateBody();
  for (u32 i = 0; i < params.GetSize(); ++i) {
    const resLock key = params.DictKey(i);
    const resLock value = params.DictVal(i);
    if (key.GetType() != res::TYPE_ID) return 0;
    const HashStringNS name = key.AsId(HashStringNS());
    if (name.IsEmpty()) return 0;
    switch (value.GetType()) {
      case res::TYPE_INT: table.AddUnique(name, value.AsInt(0), true); break;
      case res::TYPE_UINT: table.AddUnique(name, value.AsUInt(0), true); break;
      case res::TYPE_FLOAT: {
        const float number = value.AsFloat(0.0f);
        if (number != number || number - number != 0.0f) return 0;
        table.AddUnique(name, number, true);
        break;
      }
      case res::TYPE_STRING: {
        const char* text = BoundedText(value, kMaxMatchInviteText);
        if (!text) return 0;
        table.AddUnique(name, HashStringCS(text), true);
        break;
      }
      case res::TYPE_ID: table.AddUnique(name, value.AsId(HashStringNS()), true); break;
      default: return 0;
    }
  }
  out = table;
  return 1;
}

}  // namespace qoz
