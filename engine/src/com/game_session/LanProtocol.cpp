#include "com/game_session/LanProtocol.h"

#include "com/comNames.h"
#include "qot/dtl/TypeId.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/EditRes.h"

namespace qoz::com {

const comMsgReg::TIdTableData kLanStateMessages[kLanStateMessageCount] = {
    {"RefreshInfoPlayer", 101}, {"LoadFinished", 102}, {"EndGame", 103},   {"EndGameGoBackLobby", 104},
    {"CancelLoad", 105},        {"RefreshMatchInfo", 106}, {"StartLoadNow", 107}, {"ReadyToLoad", 108},
};

namespace {

void PutU32(u8* out, u32 v) {
  out[0] = u8(v);
  out[1] = u8(v >> 8);
  out[2] = u8(v >> 16);
  out[3] = u8(v >> 24);
}
u32 GetU32(const u8* in) { return u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24; }

// What the table takes saved as a resource; all ones when it cannot be saved.
u32 TableBytes(const CPropTable& table) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  CPropTable shared(table);
  bool written = false;
  if (!CPropTable::SaveToRes(root, shared, nullptr, &written)) return ~0u;
  if (!written) return 0;
  res::CRes compact;
  if (!res::EditRes::ToRes(edit, compact)) return ~0u;
  u64 bytes = compact.GetApproxSize();
  // Case-insensitive texts live in the context's id table, which the size above counts by entry
  // only: a match's game mode or a server address may be any length.
  if (const res::CResContext* context = compact.GetContext())
    for (const res::CResContext::TId& id : context->mIds) bytes += id.GetLength();
  return bytes > 0xFFFFFFFFull ? ~0u : u32(bytes);
}

}  // namespace

bool IsPeerTableWithinBounds(const CPropTable& table) {
  if (table.Size() > kMaxPeerTableKeys) return false;
  if (const qot::HashStringCS* name = table.FindValue<qot::HashStringCS>(names::kPlayerName))
    if (name->GetLength() > kMaxPlayerNameBytes) return false;
  return TableBytes(table) <= kMaxPeerTableBytes;
}

bool ReadPeerTable(const qotNetData& data, CPropTable& table) {
  if (data.GetSize() < 0 || u32(data.GetSize()) > kMaxPeerTableBytes) return false;
  return data.ToPropTable(table) && IsPeerTableWithinBounds(table);
}

bool IsMergeWithinBounds(const CPropTable& base, const CPropTable& update) {
  CPropTable merged = base.Clone();
  if (!merged.HasBody() && !merged.CreateBody()) return false;
  // Merge answers whether anything changed: an update that repeats the record is no failure.
  CPropTable::Merge(merged, update);
  return IsPeerTableWithinBounds(merged);
}

void WritePlayerId(u8* out, const qotNetInt64& id) {
  PutU32(out, id.mLow);
  PutU32(out + 4, id.mHigh);
}

bool ReadPlayerId(const u8* bytes, s32 size, qotNetInt64& id) {
  if (!bytes || size != kPlayerIdSize) return false;
  id.mLow = GetU32(bytes);
  id.mHigh = GetU32(bytes + 4);
  return true;
}

void WriteJoinGameResult(u8* out, const TJoinGameResult& result) {
  PutU32(out, u32(result.mCode));
  WritePlayerId(out + 4, result.mPlayerId);
}

bool ReadJoinGameResult(const u8* bytes, s32 size, TJoinGameResult& result) {
  if (!bytes || size != kJoinGameResultSize) return false;
  result.mCode = s32(GetU32(bytes));
  return ReadPlayerId(bytes + 4, kPlayerIdSize, result.mPlayerId);
}

void WriteKickPlayer(u8* out, const TTypeKickPlayer& kick) { PutU32(out, u32(kick.mType)); }

bool ReadKickPlayer(const u8* bytes, s32 size, TTypeKickPlayer& kick) {
  if (!bytes || size != kKickPlayerSize) return false;
  kick.mType = s32(GetU32(bytes));
  return true;
}

qotNetData MakePlayerIdData(const qotNetInt64& id) {
  u8 bytes[kPlayerIdSize];
  WritePlayerId(bytes, id);
  return qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), kPlayerIdSize, bytes, kPlayerIdSize);
}

qotNetData MakeJoinGameResultData(const TJoinGameResult& result) {
  u8 bytes[kJoinGameResultSize];
  WriteJoinGameResult(bytes, result);
  return qotNetData::CreateWithData(dtl::TypeId<TJoinGameResult>::Get(), kJoinGameResultSize, bytes,
                                    kJoinGameResultSize);
}

qotNetData MakeKickPlayerData(const TTypeKickPlayer& kick) {
  u8 bytes[kKickPlayerSize];
  WriteKickPlayer(bytes, kick);
  return qotNetData::CreateWithData(dtl::TypeId<TTypeKickPlayer>::Get(), kKickPlayerSize, bytes, kKickPlayerSize);
}

bool ReadPlayerId(const qotNetData& data, qotNetInt64& id) { return ReadPlayerId(data.GetBuffer(), data.GetSize(), id); }
bool ReadJoinGameResult(const qotNetData& data, TJoinGameResult& result) {
  return ReadJoinGameResult(data.GetBuffer(), data.GetSize(), result);
}
bool ReadKickPlayer(const qotNetData& data, TTypeKickPlayer& kick) {
  return ReadKickPlayer(data.GetBuffer(), data.GetSize(), kick);
}

}  // namespace qoz::com
