#pragma once
// Session players and match tables: the player record a session keeps for each player, and the
// typed accessors of the player and match keys. Getters answer the stated default when a key is
// absent or holds another type; setters add the key when absent and overwrite it otherwise.
#include "qot/dtl/string.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

using HashStringCS = qot::HashStringCS;

// Player session states.
enum EPlayerState : s32 {
  ePlayer_Connecting = 1,
  ePlayer_Lobby = 2,
  ePlayer_Loading = 4,
  ePlayer_LoadFinished = 8,
  ePlayer_Playing = 16,
  ePlayer_EndGame = 32,
};

namespace com {
// "Connecting", "Lobby", ..., and "Unknow" for any other value.
const char* GetPlayerStateName(s32 state);
}  // namespace com

class comPlayerInfo {
 public:
  // Fields only the networking-kit back end fills; stored, copied and passed on here.
  struct TBackEnd {
    s32 mStats[8] = {};
    s32 mQuality = -1;
    s32 mNumber = -1;
  };

  comPlayerInfo();
  // Both tables are copied deeply: a copy never shares a body with the record it came from.
  comPlayerInfo(const comPlayerInfo& other);
  comPlayerInfo& operator=(const comPlayerInfo& other);

  CPropTable mProperties;
  CPropTable mExtra;
  s32 mReserved = 0;
  s32 mState = ePlayer_Lobby;
  s32 mBackEndValue = 0;
  TBackEnd mBackEnd;
  s32 mBackEndSlot = -1;

  qotNetInt64 GetPlayerId() const { return GetPlayerId(mProperties); }
  HashStringCS GetPlayerName() const { return GetPlayerName(mProperties); }
  u16 GetFaction() const { return GetFaction(mProperties); }
  s32 GetState() const { return mState; }
  // The state field and "LoadState" together.
  void SetState(s32 state);
  bool IsHost() const { return GetBool(mProperties, "IsLeader"); }

  // ---- accessors on a bare player table ----
  static qotNetInt64 GetPlayerId(const CPropTable& table);
  static void SetPlayerId(CPropTable& table, const qotNetInt64& id);
  static HashStringCS GetPlayerName(const CPropTable& table);
  static void SetPlayerName(CPropTable& table, const HashStringCS& name);
  static HashStringCS GetLanguage(const CPropTable& table);
  static void SetLanguage(CPropTable& table, const HashStringCS& language);
  static u16 GetFaction(const CPropTable& table);
  static void SetFaction(CPropTable& table, u16 faction);
  // "LoadState" as a state: 1 when absent.
  static s32 GetLoadState(const CPropTable& table);
  static void SetLoadState(CPropTable& table, s32 state);
  static bool GetBool(const CPropTable& table, const char* key);
  static void SetBool(CPropTable& table, const char* key, bool value);
  static qotNetInt64 GetId(const CPropTable& table, const char* key);
  static void SetId(CPropTable& table, const char* key, const qotNetInt64& id);
  // Sets the modified mark of the table's "PlayerId" entry, so that it travels in a block that
  // carries only what changed.
  static void MarkPlayerId(CPropTable& table);
  static bool SamePlayer(const CPropTable& a, const CPropTable& b);
};

class comTableInfo {
 public:
  static qotNetInt64 GetMatchId(const CPropTable& table);
  static void SetMatchId(CPropTable& table, const qotNetInt64& id);
  static qotNetInt64 GetServerId(const CPropTable& table);
  static void SetServerId(CPropTable& table, const qotNetInt64& id);
  static HashStringCS GetMatchName(const CPropTable& table);
  static HashStringCS GetGameName(const CPropTable& table);
  static HashStringCS GetGameMode(const CPropTable& table);
  static HashStringCS GetVersion(const CPropTable& table);
  static void SetText(CPropTable& table, const char* key, const HashStringCS& text);
  static u16 GetMaxFactions(const CPropTable& table);
  static u16 GetMaxPlayersForFaction(const CPropTable& table);
  static u16 GetU16(const CPropTable& table, const char* key, u16 fallback);
  static void SetU16(CPropTable& table, const char* key, u16 value);
  static u16 GetPlayersCount(const CPropTable& table) { return GetU16(table, "PlayersCount", 0); }
  static void SetPlayersCount(CPropTable& table, u16 count) { SetU16(table, "PlayersCount", count); }
  static bool IsQuickMatch(const CPropTable& table);
  static void SetQuickMatch(CPropTable& table, bool value);
  static dtl::string GetServerAddr(const CPropTable& table);
  static void SetServerAddr(CPropTable& table, const char* address);
  static u16 GetServerPort(const CPropTable& table) { return GetU16(table, "ServerPort", 0); }
  static qotNetInt64 GetServerConnId(const CPropTable& table);
  static void SetServerConnId(CPropTable& table, const qotNetInt64& id);
  // A deep copy of the source into the destination.
  static void Set(CPropTable& destination, const CPropTable& source);
};

}  // namespace qoz
