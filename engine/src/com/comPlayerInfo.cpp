#include "com/comPlayerInfo.h"

#include "com/comNames.h"
#include "qot/ptable/ptable.h"

namespace qoz {

namespace {

using namespace com::names;

template <class T>
T Read(const CPropTable& table, const HashStringNS& key, const T& fallback) {
  const int pos = table.Find<T>(key);
  if (pos < 0) return fallback;
  const T* value = table.GetValue<T>(u32(pos));
  return value ? *value : fallback;
}

// Equal values leave the entry, its modified mark included, as it was.
template <class T>
void Write(CPropTable& table, const HashStringNS& key, const T& value) {
  const int pos = table.Find<T>(key);
  if (pos < 0) {
    table.Add<T>(key, value);
    return;
  }
  const T* current = table.GetValue<T>(u32(pos));
  if (current && *current == value) return;
  if (T* slot = table.GetValueW<T>(u32(pos))) *slot = value;
}

template <class T>
void Touch(CPropTable& table, const HashStringNS& key) {
  const int pos = table.Find<T>(key);
  // A write access is what marks an entry.
  if (pos >= 0) table.GetValuePtrW(u32(pos));
}

}  // namespace

// ---- records ----

comTableInfo::comTableInfo() {
  mProperties.CreateBody();
  mExtra.CreateBody();
}

comTableInfo::comTableInfo(const comTableInfo& other) : comTableInfo() { Set(other); }

comTableInfo& comTableInfo::operator=(const comTableInfo& other) {
  if (this != &other) Set(other);
  return *this;
}

void comTableInfo::Set(const comTableInfo& other) {
  Set(mProperties, other.mProperties);
  Set(mExtra, other.mExtra);
}

void comTableInfo::Set(CPropTable& destination, const CPropTable& source) {
  destination = source.Clone();
  if (!destination.HasBody()) destination.CreateBody();
}

void comPlayerInfo::SetState(s32 state) {
  mState = state;
  SetLoadState(mProperties, state);
}

const char* comPlayerInfo::GetStateName(s32 state) {
  switch (state) {
    case ePlayer_Connecting: return "Connecting";
    case ePlayer_Lobby: return "Lobby";
    case ePlayer_Loading: return "Loading";
    case ePlayer_LoadFinished: return "LoadFinished";
    case ePlayer_Playing: return "Playing";
    case ePlayer_EndGame: return "EndGame";
    default: return "Unknow";
  }
}

// ---- match keys ----

qotNetInt64 comTableInfo::GetMatchId(const CPropTable& t) { return Read(t, kMatchId, qotNetInt64()); }
void comTableInfo::SetMatchId(CPropTable& t, const qotNetInt64& id) { Write(t, kMatchId, id); }
void comTableInfo::TouchMatchId(CPropTable& t) { Touch<qotNetInt64>(t, kMatchId); }
qotNetInt64 comTableInfo::GetServerId(const CPropTable& t) { return Read(t, kServerId, qotNetInt64()); }
void comTableInfo::SetServerId(CPropTable& t, const qotNetInt64& id) { Write(t, kServerId, id); }
void comTableInfo::TouchServerId(CPropTable& t) { Touch<qotNetInt64>(t, kServerId); }
qotNetInt64 comTableInfo::GetPartyId(const CPropTable& t) { return Read(t, kPartyId, qotNetInt64()); }
void comTableInfo::SetPartyId(CPropTable& t, const qotNetInt64& id) { Write(t, kPartyId, id); }
HashStringCS comTableInfo::GetMatchName(const CPropTable& t) { return Read(t, kMatchName, HashStringCS()); }
void comTableInfo::SetMatchName(CPropTable& t, const HashStringCS& name) { Write(t, kMatchName, name); }
HashStringNS comTableInfo::GetGameName(const CPropTable& t) { return Read(t, kGameName, HashStringNS()); }
void comTableInfo::SetGameName(CPropTable& t, const HashStringNS& name) { Write(t, kGameName, name); }
HashStringNS comTableInfo::GetGameMode(const CPropTable& t) { return Read(t, kGameMode, HashStringNS()); }
void comTableInfo::SetGameMode(CPropTable& t, const HashStringNS& mode) { Write(t, kGameMode, mode); }
const char* comTableInfo::GetVersion(const CPropTable& t) {
  const HashStringNS* v = t.FindValue<HashStringNS>(kVersion);
  return v ? v->c_str() : "";
}
void comTableInfo::SetVersion(CPropTable& t, const HashStringNS& version) { Write(t, kVersion, version); }
u16 comTableInfo::GetPlayersCount(const CPropTable& t) { return Read<u16>(t, kPlayersCount, 0); }
void comTableInfo::SetPlayersCount(CPropTable& t, u16 count) { Write<u16>(t, kPlayersCount, count); }
u16 comTableInfo::GetMaxFactions(const CPropTable& t) { return Read<u16>(t, kMaxFactions, 1); }
void comTableInfo::SetMaxFactions(CPropTable& t, u16 count) { Write<u16>(t, kMaxFactions, count); }
u16 comTableInfo::GetMinFactions(const CPropTable& t) { return Read<u16>(t, kMinFactions, 1); }
void comTableInfo::SetMinFactions(CPropTable& t, u16 count) { Write<u16>(t, kMinFactions, count); }
u16 comTableInfo::GetMaxPlayersForFaction(const CPropTable& t) { return Read<u16>(t, kMaxPlayersForFaction, 1); }
void comTableInfo::SetMaxPlayersForFaction(CPropTable& t, u16 count) { Write<u16>(t, kMaxPlayersForFaction, count); }
u16 comTableInfo::GetMinPlayersForFaction(const CPropTable& t) { return Read<u16>(t, kMinPlayersForFaction, 1); }
void comTableInfo::SetMinPlayersForFaction(CPropTable& t, u16 count) { Write<u16>(t, kMinPlayersForFaction, count); }

void comTableInfo::GetQuickMatchFilter(const CPropTable& t, s32* myRealValue, s32* onlyForQuickMatch) {
  if (myRealValue) *myRealValue = Read<s32>(t, kQuickMatchFilter_MyRealValue, -1);
  if (onlyForQuickMatch) *onlyForQuickMatch = Read<s32>(t, kQuickMatchFilter_OnlyForQuickMatch, -1);
}
void comTableInfo::SetQuickMatchFilter(CPropTable& t, s32 myRealValue, s32 onlyForQuickMatch) {
  Write<s32>(t, kQuickMatchFilter_MyRealValue, myRealValue);
  Write<s32>(t, kQuickMatchFilter_OnlyForQuickMatch, onlyForQuickMatch);
}
bool comTableInfo::HasQuickMatchFilter(const CPropTable& t) { return t.Find<s32>(kQuickMatchFilter_MyRealValue) >= 0; }
bool comTableInfo::IsQuickMatch(const CPropTable& t) { return Read<bool>(t, kIsQuickMatch, false); }
void comTableInfo::SetIsQuickMatch(CPropTable& t, bool value) { Write<bool>(t, kIsQuickMatch, value); }

const char* comTableInfo::GetServerAddr(const CPropTable& t) {
  const HashStringNS* v = t.FindValue<HashStringNS>(kServerAddr);
  return v ? v->c_str() : "";
}
u16 comTableInfo::GetServerPort(const CPropTable& t) { return Read<u16>(t, kServerPort, 0xFFFF); }
qotNetInt64 comTableInfo::GetServerConnId(const CPropTable& t) { return Read(t, kServerConnId, qotNetInt64()); }
void comTableInfo::SetServerEndpoint(CPropTable& t, const HashStringNS& address, u16 port, const qotNetInt64& connId) {
  Write(t, kServerAddr, address);
  Write<u16>(t, kServerPort, port);
  if (connId.IsValid()) Write(t, kServerConnId, connId);
}

// ---- player keys ----

qotNetInt64 comPlayerInfo::GetPlayerId(const CPropTable& t) { return Read(t, kPlayerId, qotNetInt64()); }
void comPlayerInfo::SetPlayerId(CPropTable& t, const qotNetInt64& id) { Write(t, kPlayerId, id); }
void comPlayerInfo::TouchPlayerId(CPropTable& t) { Touch<qotNetInt64>(t, kPlayerId); }
bool comPlayerInfo::SamePlayer(const CPropTable& a, const CPropTable& b) { return GetPlayerId(a) == GetPlayerId(b); }
HashStringCS comPlayerInfo::GetPlayerName(const CPropTable& t) { return Read(t, kPlayerName, HashStringCS()); }
void comPlayerInfo::SetPlayerName(CPropTable& t, const HashStringCS& name) { Write(t, kPlayerName, name); }
HashStringCS comPlayerInfo::GetLanguage(const CPropTable& t) { return Read(t, kLanguage, HashStringCS()); }
void comPlayerInfo::SetLanguage(CPropTable& t, const HashStringCS& language) { Write(t, kLanguage, language); }
bool comPlayerInfo::IsReadyToLoad(const CPropTable& t) { return Read<bool>(t, kIsReadyToLoad, false); }
void comPlayerInfo::SetIsReadyToLoad(CPropTable& t, bool ready) { Write<bool>(t, kIsReadyToLoad, ready); }
bool comPlayerInfo::IsLeader(const CPropTable& t) { return Read<bool>(t, kIsLeader, false); }
void comPlayerInfo::SetIsLeader(CPropTable& t, bool leader) { Write<bool>(t, kIsLeader, leader); }
bool comPlayerInfo::IsBoot(const CPropTable& t) { return Read<bool>(t, kIsBoot, false); }
u16 comPlayerInfo::GetFaction(const CPropTable& t) { return Read<u16>(t, kFaction, 0xFFFF); }
void comPlayerInfo::SetFaction(CPropTable& t, u16 faction) { Write<u16>(t, kFaction, faction); }
s32 comPlayerInfo::GetLoadState(const CPropTable& t) { return Read<s16>(t, kLoadState, ePlayer_Connecting); }
void comPlayerInfo::SetLoadState(CPropTable& t, s32 state) { Write<s16>(t, kLoadState, s16(state)); }
const char* comPlayerInfo::GetMigrationAddr(const CPropTable& t) {
  const HashStringNS* v = t.FindValue<HashStringNS>(kMigrationAddr);
  return v ? v->c_str() : "";
}
void comPlayerInfo::SetMigrationAddr(CPropTable& t, const HashStringNS& address) { Write(t, kMigrationAddr, address); }
u16 comPlayerInfo::GetMigrationPort(const CPropTable& t) { return Read<u16>(t, kMigrationPort, 0); }
void comPlayerInfo::SetMigrationPort(CPropTable& t, u16 port) { Write<u16>(t, kMigrationPort, port); }

}  // namespace qoz
