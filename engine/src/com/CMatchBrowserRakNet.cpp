#include "com/CMatchBrowserRakNet.h"

#include <math.h>
#include <cstring>

#include "com/comPlayerInfo.h"
#include "qot/dtl/set.h"
#include "sal/crt.h"

namespace qoz::com {

namespace {
// Columns of the rooms table (the room's first property row).
constexpr u32 kRoomNameColumn = 2;
constexpr u32 kTotalSlotsColumn = 4;
}  // namespace

CMatchBrowserRakNet::~CMatchBrowserRakNet() { CMatchBrowserRakNet::Stop(); }

bool CMatchBrowserRakNet::Start(IRoomsSearch* backEnd, const CPropTable& filter, const TResultDelegate& listener) {
  CMatchBrowserRakNet::Stop();
  mBackEnd = backEnd;
  return CMatchBrowser::Start(comMatchMaking(), filter, listener);
}

bool CMatchBrowserRakNet::Start(const comMatchMaking& matchMaking, const CPropTable& filter,
                                const TResultDelegate& listener) {
  (void)matchMaking;
  return Start(mBackEnd, filter, listener);
}

void CMatchBrowserRakNet::Stop() {
  mBackEnd = nullptr;
  CMatchBrowser::Stop();
}

void CMatchBrowserRakNet::FillSearch(kit::SearchByFilter_Func& call) const {
  char game[512];
  sal::SPrintf(game, s32(sizeof game), "%s", comTableInfo::GetGameName(mFilter).c_str());
  for (char* p = game; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  call.gameIdentifier = kit::RakString(game);
  call.onlyJoinable = true;
  call.roomQuery.AddQuery_STRING("PROPERTY_GAMEMODE", comTableInfo::GetGameMode(mFilter).c_str());
  const char* version = comTableInfo::GetVersion(mFilter);
  if (version && version[0]) call.roomQuery.AddQuery_STRING("PROPERTY_GAMEVERSION", version);
}

bool CMatchBrowserRakNet::Refresh() {
  if (!mActive || !mBackEnd) return true;
  kit::SearchByFilter_Func call;
  FillSearch(call);
  mBackEnd->ExecuteSearch(call);
  return true;
}

bool CMatchBrowserRakNet::IsOwnSearch(const kit::SearchByFilter_Func& result) const {
  // The answer carries the search it answers: the same game and conditions as this browser's.
  kit::SearchByFilter_Func mine;
  FillSearch(mine);
  const kit::RoomQuery& a = mine.roomQuery;
  const kit::RoomQuery& b = result.roomQuery;
  if (!(result.gameIdentifier == mine.gameIdentifier) || result.onlyJoinable != mine.onlyJoinable ||
      a.numQueries != b.numQueries || (b.numQueries > 0 && !b.queries))
    return false;
  for (u32 i = 0; i < a.numQueries; ++i) {
    const kit::Table::FilterQuery& x = a.queries[i];
    const kit::Table::FilterQuery& y = b.queries[i];
    if (std::strncmp(x.columnName, y.columnName, sizeof x.columnName) != 0 || x.operation != y.operation ||
        !x.cellValue || !y.cellValue || std::strcmp(x.cellValue->GetText(), y.cellValue->GetText()) != 0)
      return false;
  }
  return true;
}

void CMatchBrowserRakNet::SearchByFilter_Callback(const kit::SystemAddress& sender, kit::SearchByFilter_Func* result) {
  (void)sender;
  // The back end keeps only its newest browser: an answer to an older browser's search (another
  // game or mode) would list matches this filter does not take, and lose the ones it does.
  if (!mActive || !result || !IsOwnSearch(*result)) return;
  const comMatchBrowser self(this);
  dtl::set<u32> rooms;
  for (const kit::RoomDescriptor& room : result->roomsOutput) {
    if (!mActive) return;
    const qotNetInt64 id(static_cast<unsigned long long>(room.lobbyRoomId));
    rooms.insert(room.lobbyRoomId);
    const u16 members = room.roomMemberList.size() > 0xFFFF ? u16(0xFFFF) : u16(room.roomMemberList.size());
    const s32 at = FindMatch(id, id, true);
    if (at >= 0) {
      comTableInfo::SetPlayersCount(mMatches[u32(at)], members);
      const CPropTable updated = mMatches[u32(at)];
      Notify(eResult_MatchUpdated, updated);
      continue;
    }
    u32 rowId = 0;
    const kit::Table::Row* row = room.roomProperties.GetRowByIndex(0, &rowId);
    const kit::Table::Cell* name = row && row->cells.size() > kRoomNameColumn ? &row->cells[kRoomNameColumn] : nullptr;
    const kit::Table::Cell* slots = row && row->cells.size() > kTotalSlotsColumn ? &row->cells[kTotalSlotsColumn] : nullptr;
    double total = 0;
    if (slots && !slots->isEmpty) total = slots->i;
    // A slot count that is no count is refused with its room.
    if (!isfinite(total) || total < 0 || total > 65534.0 || mMatches.size() >= kMaxMatches) continue;
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetMatchId(match, id);
    comTableInfo::SetServerId(match, id);
    comTableInfo::SetMatchName(match, HashStringCS(name ? name->GetText() : ""));
    comTableInfo::SetMaxFactions(match, 1);
    comTableInfo::SetMaxPlayersForFaction(match, u16(u32(total) + 1));
    comTableInfo::SetMinPlayersForFaction(match, 2);
    comTableInfo::SetPlayersCount(match, members);
    mMatches.push_back(match);
    Notify(eResult_MatchAdded, match);
  }
  // The rooms the answer no longer has.
  for (u32 i = 0; i < mMatches.size() && mActive;) {
    const qotNetInt64 server = comTableInfo::GetServerId(mMatches[i]);
    if (server.mHigh == 0 && rooms.contains(server.mLow)) {
      ++i;
      continue;
    }
    const u32 before = mMatches.size();
    RemoveMatch(i);
    if (mMatches.size() == before) ++i;
  }
}

}  // namespace qoz::com
