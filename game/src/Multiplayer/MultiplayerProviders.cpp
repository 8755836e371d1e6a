#include "Multiplayer/MultiplayerProviders.h"

#include <cstdio>

#include "com/comPlayerInfo.h"
#include "gut/CGameDataQuery.h"
#include "qot/ptable/CPropType.h"
#include "sal/clock.h"

namespace qoz::gut {

namespace {
using NS = qot::HashStringNS;

// A cell query's index: item 3 + item 2 x columns (items read as integers, 0 when absent).
void BindCell(gui::CGameDataQuery* query, const resLock& description, s32 columns) {
  query->mKey = description.Item(1u).AsId(NS());
  query->mData = 0;
  if (query->mKey != NS("cell")) return;
  const s64 index = s64(description.Item(3u).AsInt(0)) + s64(description.Item(2u).AsInt(0)) * s64(columns);
  query->mData = uintptr_t(index < 0 || index > 0x7FFFFFFF ? -1 : index);
}

s32 Index(const gui::CGameDataQuery& query) { return s32(intptr_t(query.mData)); }
}  // namespace

bool PropertyText(const CPropTable& table, const NS& key, char* out, u32 capacity) {
  out[0] = 0;
  const int pos = table.FindByName(key);
  if (pos < 0) return false;
  const CPropType* type = table.GetType(u32(pos));
  const void* value = table.GetValuePtr(u32(pos));
  if (!type || !value) return false;
  type->ToStr(out, int(capacity), value);
  out[capacity - 1] = 0;
  return true;
}

// ---- the lobby players ----

CLobbyPlayersProvider::CLobbyPlayersProvider(const comGameSession& session, s32 columns, u8 titleRows, s32 faction,
                                             s32 fakePlayers)
    : mColumns(columns < 0 ? 0 : columns > kMaxColumns ? kMaxColumns : columns),
      mTitleRows(titleRows),
      mFaction(faction),
      mFakePlayers(fakePlayers) {
  mManager = GetGameDataManager();
  if (mManager) mManager->RegisterProvider(this);
  SetGameSession(session);
}

CLobbyPlayersProvider::~CLobbyPlayersProvider() {
  SetGameSession(comGameSession());
  if (mManager) mManager->UnregisterProvider(this);
}

void CLobbyPlayersProvider::Touch() { mChangeTime = u32(sal::GetTimeMs()); }

NS CLobbyPlayersProvider::GetName() {
  if (mFaction == -1) return NS("lobby_players");
  char name[48];
  std::snprintf(name, sizeof(name), "lobby_players_faction_%d", mFaction);
  return NS(name);
}

bool CLobbyPlayersProvider::Passes(const CPropTable& player) const {
  return mFaction == -1 || s32(comPlayerInfo::GetFaction(player)) == mFaction;
}

void CLobbyPlayersProvider::SetGameSession(const comGameSession& session) {
  const comGameSession::TResultDelegate listener(this, &CLobbyPlayersProvider::OnGameSessionResult);
  if (mSession.IsValid()) mSession.RemoveResultDelegate(listener);
  mShown.clear();
  mAll.clear();
  mSession = session;
  if (mSession.IsValid()) {
    mSession.AddResultDelegate(listener);
    const dtl::vector<comPlayerInfo>& players = mSession.GetPlayers();
    if (mFakePlayers == -1) {
      for (const comPlayerInfo& p : players) {
        mAll.push_back({p.GetPlayerId()});
        if (Passes(p.mProperties)) mShown.push_back({p.GetPlayerId(), p.mProperties.Clone()});
      }
    } else if (!players.empty()) {
      const comPlayerInfo& first = players[0];
      const NS name = GetName();
      for (s32 i = 0; i < mFakePlayers; ++i) {
        CPropTable copy = first.mProperties.Clone();
        char text[kTextBuffer];
        std::snprintf(text, sizeof(text), "%s (%d)", name.c_str(), i);
        comPlayerInfo::SetPlayerName(copy, HashStringCS(text));
        qotNetInt64 id = first.GetPlayerId();
        if (i > 0) {
          id = qotNetInt64((unsigned long long)i);
          comPlayerInfo::SetPlayerId(copy, id);
        }
        mShown.push_back({id, copy});
        mAll.push_back({id});
      }
    }
  }
  Touch();
}

bool CLobbyPlayersProvider::Filter(const comPlayerInfo& player) {
  const qotNetInt64 id = player.GetPlayerId();
  s32 at = -1;
  for (u32 i = 0; i < mShown.size(); ++i)
    if (mShown[i].mPlayerId == id) at = s32(i);
  if (Passes(player.mProperties)) {
    if (at >= 0)
      mShown[u32(at)] = {id, player.mProperties.Clone()};
    else
      mShown.push_back({id, player.mProperties.Clone()});
    return true;
  }
  if (at < 0) return false;
  mShown.erase(mShown.begin() + at);
  return true;
}

void CLobbyPlayersProvider::OnGameSessionResult(comGameSession& session, comPlayerInfo* player,
                                                comGameSession::EResult result, const HashStringCS& text) {
  (void)session, (void)text;
  if (mFakePlayers != -1 || s32(result) > 14 || !player) return;
  const qotNetInt64 id = player->GetPlayerId();
  s32 inAll = -1;
  for (u32 i = 0; i < mAll.size(); ++i)
    if (mAll[i].mPlayerId == id) inAll = s32(i);
  switch (result) {
    case comGameSession::eResult_PlayerRemoved:
    case comGameSession::eResult_KickedByHost:
    case comGameSession::eResult_KickedByPing:
      for (u32 i = mShown.size(); i-- > 0;)
        if (mShown[i].mPlayerId == id) {
          mShown.erase(mShown.begin() + i);
          Touch();
        }
      if (inAll >= 0) mAll.erase(mAll.begin() + inAll);
      return;
    case comGameSession::eResult_PlayerUpdated:
    case comGameSession::eResult_ReadyChanged:
      if (inAll < 0) return;
      if (Filter(*player)) Touch();
      return;
    case comGameSession::eResult_PlayerAdded:
      if (inAll >= 0)
        mAll[u32(inAll)].mPlayerId = id;
      else
        mAll.push_back({id});
      Touch();
      Filter(*player);
      return;
    default:
      return;
  }
}

const char* CLobbyPlayersProvider::GetRowText(u32 row, const NS& key) {
  mText[0] = 0;
  if (row < mTitleRows || row - mTitleRows >= mShown.size()) return mText;
  PropertyText(mShown[row - mTitleRows].mPlayer, key, mText, kTextBuffer);
  return mText;
}

void CLobbyPlayersProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  BindCell(query, description, mColumns);
}

float CLobbyPlayersProvider::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == NS("rows")) return float(mShown.size() + mTitleRows);
  if (key == NS("cols") || key == NS("columns")) return float(mColumns);
  if (key == NS("titlerows")) return float(mTitleRows);
  if (key == NS("columnwidth")) {
    // Without columns there is no column to measure (the modulo used to divide by zero).
    if (mColumns < 1) return 40.0f;
    const s32 index = Index(query);
    switch (index < 0 ? -1 : index % mColumns) {
      case 0: return 158.0f;
      case 1:
      case 2: return 100.0f;
      default: return 40.0f;
    }
  }
  return 0.0f;
}

const char* CLobbyPlayersProvider::GetString(const gui::CGameDataQuery& query) {
  mText[0] = 0;
  const s32 index = Index(query);
  if (query.mKey == NS("cell")) {
    // No columns, no cells: the row used to be the index divided by zero.
    if (mColumns < 1 || index < 0) return mText;
    const s32 row = index / mColumns;
    const s32 column = index - row * mColumns;
    if (row < s32(mTitleRows)) {
      static constexpr const char* kTitles[] = {"Player Name", "Ready", "Ping"};
      return column < 3 ? kTitles[column] : mText;
    }
    const u32 shown = u32(row - s32(mTitleRows));
    // A row past the list has no player: the empty text.
    if (shown >= mShown.size()) return mText;
    const CPropTable& player = mShown[shown].mPlayer;
    if (column == 0) {
      std::snprintf(mText, sizeof(mText), "%s", comPlayerInfo::GetPlayerName(player).c_str());
      return mText;
    }
    if (column == 1) return comPlayerInfo::IsReadyToLoad(player) ? "READY" : "NOT READY";
    return mText;
  }
  if (index < 0 || u32(index) >= mShown.size()) return mText;
  PropertyText(mShown[u32(index)].mPlayer, query.mKey, mText, sizeof(mText));
  return mText;
}

// ---- the match list ----

CMatchesProvider::CMatchesProvider(CMultiplayerGameModule* module) {
  mManager = GetGameDataManager();
  if (mManager) mManager->RegisterProvider(this);
  SetMultiplayerModule(module);
  Touch();
}

CMatchesProvider::~CMatchesProvider() {
  SetMultiplayerModule(nullptr);
  if (mManager) mManager->UnregisterProvider(this);
}

void CMatchesProvider::Touch() { mChangeTime = u32(sal::GetTimeMs()); }

void CMatchesProvider::SetMultiplayerModule(CMultiplayerGameModule* module) {
  const CMultiplayerGameModule::TMatchResultDelegate listener(this, &CMatchesProvider::OnMatchResult);
  if (mModule) mModule->RemoveMatchResultDelegate(listener);
  mModule = module;
  mMatches.clear();
  if (!mModule) return;
  mModule->AddMatchResultDelegate(listener);
  for (const CPropTable& m : mModule->GetMatches()) mMatches.push_back({m.Clone(), comTableInfo::GetMatchId(m)});
}

s32 CMatchesProvider::Find(const qotNetInt64& id) const {
  for (u32 i = 0; i < mMatches.size(); ++i)
    if (mMatches[i].mMatchId == id) return s32(i);
  return -1;
}

void CMatchesProvider::OnMatchResult(MultiplayerGameModule::EMatchResult result, const CPropTable* match) {
  if (!match || !match->HasBody()) return;
  const qotNetInt64 id = comTableInfo::GetMatchId(*match);
  const s32 at = Find(id);
  switch (result) {
    case MultiplayerGameModule::eMatchAdded:
      if (at >= 0) return;
      mMatches.push_back({match->Clone(), id});
      break;
    case MultiplayerGameModule::eMatchRemoved:
      if (at < 0) return;
      mMatches.erase(mMatches.begin() + at);
      break;
    case MultiplayerGameModule::eMatchUpdated:
      if (at < 0) return;
      mMatches[u32(at)] = {match->Clone(), id};
      break;
    default:
      return;
  }
  Touch();
}

void CMatchesProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  BindCell(query, description, kColumns);
}

float CMatchesProvider::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == NS("rows")) return float(mMatches.size() + 1);
  if (key == NS("cols") || key == NS("columns")) return float(kColumns);
  if (key == NS("titlerows")) return 1.0f;
  if (key == NS("columnwidth")) return (Index(query) & 1) ? 181.0f : 158.0f;
  return 0.0f;
}

const char* CMatchesProvider::GetString(const gui::CGameDataQuery& query) {
  mText[0] = 0;
  const s32 index = Index(query);
  if (index < 0) return mText;
  if (query.mKey == NS("cell")) {
    const s32 row = index / kColumns;
    const s32 column = index % kColumns;
    if (row == 0) return column == 0 ? "MATCHES" : "PLAYERS";
    // A row past the list has no match: the empty text.
    if (u32(row - 1) >= mMatches.size()) return mText;
    const CPropTable& match = mMatches[u32(row - 1)].mMatch;
    if (column == 0)
      std::snprintf(mText, sizeof(mText), "%s", comTableInfo::GetMatchName(match).c_str());
    else
      std::snprintf(mText, sizeof(mText), "%d/%d", s32(comTableInfo::GetPlayersCount(match)),
                    s32(comTableInfo::GetMaxFactions(match)) * s32(comTableInfo::GetMaxPlayersForFaction(match)));
    return mText;
  }
  if (u32(index) >= mMatches.size()) return mText;
  PropertyText(mMatches[u32(index)].mMatch, query.mKey, mText, sizeof(mText));
  return mText;
}

}  // namespace qoz::gut
