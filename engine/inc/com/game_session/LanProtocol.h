#pragma once
// The LAN session protocol's fixed records, written and read field by field (little-endian), and
// the table of state messages the session layer registers. Readers take peer bytes: a record of
// any other length is refused.
#include "com/comMsgDesc.h"
#include "qot/net/qotNetData.h"
#include "qot/ptable/CPropTable.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"

namespace qoz::com {

// "ResJoinGame": i32 code, then the player id (low word first); 12 bytes.
struct TJoinGameResult {
  s32 mCode = 0;
  qotNetInt64 mPlayerId;
};
// 6: the joining player's table passes the bounds below.
enum EJoinGameCode : s32 {
  eJoinGame_Accepted = 1,
  eJoinGame_Full = 3,
  eJoinGame_Closed = 4,
  eJoinGame_Duplicate = 5,
  eJoinGame_TableRefused = 6,
};
constexpr s32 kJoinGameResultSize = 12;

// "KickPlayer": i32, 0 kicked by the host, 1 kicked for ping.
struct TTypeKickPlayer {
  s32 mType = 0;
};
constexpr s32 kKickPlayerSize = 4;
constexpr s32 kPlayerIdSize = 8;

// The id table of the session layer's state messages (ids 101 to 108).
constexpr s32 kLanStateMessageCount = 8;
extern const comMsgReg::TIdTableData kLanStateMessages[kLanStateMessageCount];

// Bounds on a property table from a peer (a joining player's table, a player's update, the match
// table a client is sent), and on what merging one leaves behind: each is held by the host and
// passed on to every player. Bytes are those of the table saved as a resource, unpacked.
constexpr u32 kMaxPeerTableKeys = 256;
constexpr u32 kMaxPeerTableBytes = 64 * 1024;
constexpr u32 kMaxPlayerNameBytes = 128;
bool IsPeerTableWithinBounds(const CPropTable& table);
// The block's own bytes are checked before it is read, the table's once it is.
bool ReadPeerTable(const qotNetData& data, CPropTable& table);
// Whether base, with update merged in, stays within the bounds; base is not changed.
bool IsMergeWithinBounds(const CPropTable& base, const CPropTable& update);

void WritePlayerId(u8* out, const qotNetInt64& id);
bool ReadPlayerId(const u8* bytes, s32 size, qotNetInt64& id);
void WriteJoinGameResult(u8* out, const TJoinGameResult& result);
bool ReadJoinGameResult(const u8* bytes, s32 size, TJoinGameResult& result);
void WriteKickPlayer(u8* out, const TTypeKickPlayer& kick);
bool ReadKickPlayer(const u8* bytes, s32 size, TTypeKickPlayer& kick);

// Typed data blocks of the three records; an empty handle when memory is short.
qotNetData MakePlayerIdData(const qotNetInt64& id);
qotNetData MakeJoinGameResultData(const TJoinGameResult& result);
qotNetData MakeKickPlayerData(const TTypeKickPlayer& kick);
bool ReadPlayerId(const qotNetData& data, qotNetInt64& id);
bool ReadJoinGameResult(const qotNetData& data, TJoinGameResult& result);
bool ReadKickPlayer(const qotNetData& data, TTypeKickPlayer& kick);

}  // namespace qoz::com
