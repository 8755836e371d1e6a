#pragma once
// Session players and match descriptions: property tables keyed by the fixed names of the community
// name table, read and written only through the accessors below, so that every module agrees on each
// key's name, value type and default.
// - A getter finds the key with exactly its value type (an entry of the same name and another type
//   counts as absent) and answers the stated default when there is none.
// - A setter adds the key when absent; otherwise it writes, and marks the entry modified, only when
//   the value changes.
// - A touch marks an entry modified without changing it, so that it travels in a block of changes.
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

using HashStringCS = qot::HashStringCS;
using HashStringNS = qot::HashStringNS;

// Player session states: a player is in exactly one.
enum EPlayerState : s32 {
  ePlayer_Connecting = 1,
  ePlayer_Lobby = 2,
  ePlayer_Loading = 4,
  ePlayer_LoadFinished = 8,
  ePlayer_Playing = 16,
  ePlayer_EndGame = 32,
};

// A match description: the info table and a second table, both copied deeply by Set.
class comTableInfo {
 public:
  comTableInfo();
  comTableInfo(const comTableInfo& other);
  comTableInfo& operator=(const comTableInfo& other);
  // Makes this record a deep copy of the other: no table body is shared.
  void Set(const comTableInfo& other);
  // A deep copy of the source table into the destination.
  static void Set(CPropTable& destination, const CPropTable& source);

  CPropTable mProperties;
  CPropTable mExtra;

  // ---- the match table's keys (the ids also serve the player table) ----
  static qotNetInt64 GetMatchId(const CPropTable& table);
  static void SetMatchId(CPropTable& table, const qotNetInt64& id);
  static void TouchMatchId(CPropTable& table);
  static qotNetInt64 GetServerId(const CPropTable& table);
  static void SetServerId(CPropTable& table, const qotNetInt64& id);
  static void TouchServerId(CPropTable& table);
  static qotNetInt64 GetPartyId(const CPropTable& table);
  static void SetPartyId(CPropTable& table, const qotNetInt64& id);
  static HashStringCS GetMatchName(const CPropTable& table);
  static void SetMatchName(CPropTable& table, const HashStringCS& name);
  static HashStringNS GetGameName(const CPropTable& table);
  static void SetGameName(CPropTable& table, const HashStringNS& name);
  static HashStringNS GetGameMode(const CPropTable& table);
  static void SetGameMode(CPropTable& table, const HashStringNS& mode);
  // "" when absent.
  static const char* GetVersion(const CPropTable& table);
  static void SetVersion(CPropTable& table, const HashStringNS& version);
  static u16 GetPlayersCount(const CPropTable& table);
  static void SetPlayersCount(CPropTable& table, u16 count);
  static u16 GetMaxFactions(const CPropTable& table);
  static void SetMaxFactions(CPropTable& table, u16 count);
  static u16 GetMinFactions(const CPropTable& table);
  static void SetMinFactions(CPropTable& table, u16 count);
  static u16 GetMaxPlayersForFaction(const CPropTable& table);
  static void SetMaxPlayersForFaction(CPropTable& table, u16 count);
  static u16 GetMinPlayersForFaction(const CPropTable& table);
  static void SetMinPlayersForFaction(CPropTable& table, u16 count);
  // Either out-parameter may be null; each absent value reads -1.
  static void GetQuickMatchFilter(const CPropTable& table, s32* myRealValue, s32* onlyForQuickMatch);
  static void SetQuickMatchFilter(CPropTable& table, s32 myRealValue, s32 onlyForQuickMatch);
  static bool HasQuickMatchFilter(const CPropTable& table);
  static bool IsQuickMatch(const CPropTable& table);
  static void SetIsQuickMatch(CPropTable& table, bool value);
  // "" when absent.
  static const char* GetServerAddr(const CPropTable& table);
  // 0xffff when absent.
  static u16 GetServerPort(const CPropTable& table);
  static qotNetInt64 GetServerConnId(const CPropTable& table);
  // Writes the address and the port; the connection id only when it is valid, so an invalid one
  // never replaces or creates that entry.
  static void SetServerEndpoint(CPropTable& table, const HashStringNS& address, u16 port, const qotNetInt64& connId);
};

// The traffic of one connection (a multiplayer back end's to its server, or the local player's to
// another player), 19 words as the networking kit keeps them. Only the networking-kit back end fills
// it; everywhere else it stays as constructed.
struct comNetStats {
  // Bytes: read, written, written by the game's own sends, sent again.
  u32 mTotal[4] = {};
  // Bytes in the last second: read, written, sent again.
  u32 mPerSecond[3] = {};
  // The highest of those a second.
  u32 mMax[3] = {};
  // Packets lost over the connection's life and in the last second, 0 to 1.
  float mLostTotal = 0.0f;
  float mLostPerSecond = 0.0f;
  // The back end's own words; the first two start at all ones.
  u32 mBackEnd[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
  // Round trips in ms: through the link, and through both games.
  float mNetworkPing = 0.0f;
  float mGamePing = 0.0f;
  u32 mExtra = 0;
};
static_assert(sizeof(comNetStats) == 19 * 4);

// A session's player record: its info table is the player table.
class comPlayerInfo : public comTableInfo {
 public:
  // Fields only the networking-kit back end fills; stored, copied and passed on here.
  struct TBackEnd {
    comNetStats mStats;
    // 0 disconnected, 1 high, 2 medium, 3 low.
    s32 mQuality = -1;
    s32 mNumber = -1;
  };

  s32 mReserved = 0;
  s32 mState = ePlayer_Lobby;
  s32 mBackEndValue = 0;
  TBackEnd mBackEnd;
  // What the session stored with the player when it added it.
  s32 mBackEndSlot = -1;

  qotNetInt64 GetPlayerId() const { return GetPlayerId(mProperties); }
  HashStringCS GetPlayerName() const { return GetPlayerName(mProperties); }
  u16 GetFaction() const { return GetFaction(mProperties); }
  bool IsReadyToLoad() const { return IsReadyToLoad(mProperties); }
  bool IsLeader() const { return IsLeader(mProperties); }
  bool IsBoot() const { return IsBoot(mProperties); }
  bool IsHost() const { return IsLeader(); }
  s32 GetState() const { return mState; }
  // The state field and "LoadState" together, so that peers that get the table see the state.
  void SetState(s32 state);
  s32 GetUserValue() const { return mBackEndSlot; }
  // "Connecting", "Lobby", "Loading", "LoadFinished", "Playing", "EndGame"; "Unknow" for any other.
  static const char* GetStateName(s32 state);

  // ---- the player table's keys ----
  static qotNetInt64 GetPlayerId(const CPropTable& table);
  static void SetPlayerId(CPropTable& table, const qotNetInt64& id);
  static void TouchPlayerId(CPropTable& table);
  // Two absent ids are the same player.
  static bool SamePlayer(const CPropTable& a, const CPropTable& b);
  static HashStringCS GetPlayerName(const CPropTable& table);
  static void SetPlayerName(CPropTable& table, const HashStringCS& name);
  static HashStringCS GetLanguage(const CPropTable& table);
  static void SetLanguage(CPropTable& table, const HashStringCS& language);
  static bool IsReadyToLoad(const CPropTable& table);
  static void SetIsReadyToLoad(CPropTable& table, bool ready);
  static bool IsLeader(const CPropTable& table);
  static void SetIsLeader(CPropTable& table, bool leader);
  static bool IsBoot(const CPropTable& table);
  // 0xffff when absent.
  static u16 GetFaction(const CPropTable& table);
  static void SetFaction(CPropTable& table, u16 faction);
  // "LoadState" as a state: Connecting when absent.
  static s32 GetLoadState(const CPropTable& table);
  static void SetLoadState(CPropTable& table, s32 state);
  // Where the player would host the match if its host were lost: the address the host sees it at
  // ("MigrationAddr", written by the host; "" when absent) and the port it keeps for that
  // ("MigrationPort", its own; 0 when absent).
  static const char* GetMigrationAddr(const CPropTable& table);
  static void SetMigrationAddr(CPropTable& table, const HashStringNS& address);
  static u16 GetMigrationPort(const CPropTable& table);
  static void SetMigrationPort(CPropTable& table, u16 port);
};

}  // namespace qoz
