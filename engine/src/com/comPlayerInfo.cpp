#include "com/comPlayerInfo.h"

#include "com/comNames.h"
#include "qot/ptable/ptable.h"

namespace qoz {

namespace {

using qot::HashStringNS;

template <class T>
T GetOr(const CPropTable& table, const HashStringNS& key, const T& fallback) {
  T value;
  return table.GetValue<T>(key, value) ? value : fallback;
}

template <class T>
void Put(CPropTable& table, const HashStringNS& key, const T& value) {
  table.AddUnique<T>(key, value, true);
}

}  // namespace

namespace com {
const char* GetPlayerStateName(s32 state) {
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
}  // namespace com

comPlayerInfo::comPlayerInfo() {
  mProperties.CreateBody();
  mExtra.CreateBody();
}

comPlayerInfo::comPlayerInfo(const comPlayerInfo& other)
    : mProperties(other.mProperties.Clone()),
      mExtra(other.mExtra.Clone()),
      mReserved(other.mReserved),
      mState(other.mState),
      mBackEndValue(other.mBackEndValue),
      mBackEnd(other.mBackEnd),
      mBackEndSlot(other.mBackEndSlot) {}

comPlayerInfo& comPlayerInfo::operator=(const comPlayerInfo& other) {
  if (this == &other) return *this;
  comTableInfo::Set(mProperties, other.mProperties);
  comTableInfo::Set(mExtra, other.mExtra);
  mReserved = other.mReserved;
  mState = other.mState;
  mBackEndValue = other.mBackEndValue;
  mBackEnd = other.mBackEnd;
  mBackEndSlot = other.mBackEndSlot;
  return *this;
}

void comPlayerInfo::SetState(s32 state) {
  mState = state;
  SetLoadState(mProperties, state);
}

qotNetInt64 comPlayerInfo::GetPlayerId(const CPropTable& table) { return GetOr(table, com::names::kPlayerId, qotNetInt64()); }
void comPlayerInfo::SetPlayerId(CPropTable& table, const qotNetInt64& id) { Put(table, com::names::kPlayerId, id); }
HashStringCS comPlayerInfo::GetPlayerName(const CPropTable& table) {
  return GetOr(table, com::names::kPlayerName, HashStringCS());
}
void comPlayerInfo::SetPlayerName(CPropTable& table, const HashStringCS& name) { Put(table, com::names::kPlayerName, name); }
HashStringCS comPlayerInfo::GetLanguage(const CPropTable& table) { return GetOr(table, com::names::kLanguage, HashStringCS()); }
void comPlayerInfo::SetLanguage(CPropTable& table, const HashStringCS& language) {
  Put(table, com::names::kLanguage, language);
}
u16 comPlayerInfo::GetFaction(const CPropTable& table) { return GetOr<u16>(table, com::names::kFaction, 0xFFFF); }
void comPlayerInfo::SetFaction(CPropTable& table, u16 faction) { Put<u16>(table, com::names::kFaction, faction); }
s32 comPlayerInfo::GetLoadState(const CPropTable& table) { return GetOr<s16>(table, com::names::kLoadState, 1); }
void comPlayerInfo::SetLoadState(CPropTable& table, s32 state) { Put<s16>(table, com::names::kLoadState, s16(state)); }
bool comPlayerInfo::GetBool(const CPropTable& table, const char* key) { return GetOr<bool>(table, HashStringNS(key), false); }
void comPlayerInfo::SetBool(CPropTable& table, const char* key, bool value) { Put<bool>(table, HashStringNS(key), value); }
qotNetInt64 comPlayerInfo::GetId(const CPropTable& table, const char* key) {
  return GetOr(table, HashStringNS(key), qotNetInt64());
}
void comPlayerInfo::SetId(CPropTable& table, const char* key, const qotNetInt64& id) { Put(table, HashStringNS(key), id); }

void comPlayerInfo::MarkPlayerId(CPropTable& table) {
  const int pos = table.Find<qotNetInt64>(com::names::kPlayerId);
  // A write access is what marks an entry.
  if (pos >= 0) table.GetValuePtrW(u32(pos));
}

bool comPlayerInfo::SamePlayer(const CPropTable& a, const CPropTable& b) { return GetPlayerId(a) == GetPlayerId(b); }

qotNetInt64 comTableInfo::GetMatchId(const CPropTable& table) { return GetOr(table, com::names::kMatchId, qotNetInt64()); }
void comTableInfo::SetMatchId(CPropTable& table, const qotNetInt64& id) { Put(table, com::names::kMatchId, id); }
qotNetInt64 comTableInfo::GetServerId(const CPropTable& table) { return GetOr(table, com::names::kServerId, qotNetInt64()); }
void comTableInfo::SetServerId(CPropTable& table, const qotNetInt64& id) { Put(table, com::names::kServerId, id); }
HashStringCS comTableInfo::GetMatchName(const CPropTable& table) { return GetOr(table, com::names::kMatchName, HashStringCS()); }
HashStringCS comTableInfo::GetGameName(const CPropTable& table) { return GetOr(table, com::names::kGameName, HashStringCS()); }
HashStringCS comTableInfo::GetGameMode(const CPropTable& table) { return GetOr(table, com::names::kGameMode, HashStringCS()); }
HashStringCS comTableInfo::GetVersion(const CPropTable& table) { return GetOr(table, com::names::kVersion, HashStringCS()); }
void comTableInfo::SetText(CPropTable& table, const char* key, const HashStringCS& text) { Put(table, HashStringNS(key), text); }
u16 comTableInfo::GetMaxFactions(const CPropTable& table) { return GetOr<u16>(table, com::names::kMaxFactions, 1); }
u16 comTableInfo::GetMaxPlayersForFaction(const CPropTable& table) {
  return GetOr<u16>(table, com::names::kMaxPlayersForFaction, 1);
}
u16 comTableInfo::GetU16(const CPropTable& table, const char* key, u16 fallback) {
  return GetOr<u16>(table, HashStringNS(key), fallback);
}
void comTableInfo::SetU16(CPropTable& table, const char* key, u16 value) { Put<u16>(table, HashStringNS(key), value); }
bool comTableInfo::IsQuickMatch(const CPropTable& table) { return GetOr<bool>(table, com::names::kIsQuickMatch, false); }
void comTableInfo::SetQuickMatch(CPropTable& table, bool value) { Put<bool>(table, com::names::kIsQuickMatch, value); }
dtl::string comTableInfo::GetServerAddr(const CPropTable& table) {
  return GetOr(table, com::names::kServerAddr, dtl::string());
}
void comTableInfo::SetServerAddr(CPropTable& table, const char* address) {
  Put(table, com::names::kServerAddr, dtl::string(address ? address : ""));
}
qotNetInt64 comTableInfo::GetServerConnId(const CPropTable& table) {
  return GetOr(table, com::names::kServerConnId, qotNetInt64());
}
void comTableInfo::SetServerConnId(CPropTable& table, const qotNetInt64& id) { Put(table, com::names::kServerConnId, id); }

void comTableInfo::Set(CPropTable& destination, const CPropTable& source) {
  destination = source.Clone();
  if (!destination.HasBody()) destination.CreateBody();
}

}  // namespace qoz
