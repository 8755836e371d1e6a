#include "Modules/Multiplayer/CLobbyProvider.h"

#include "Modules/Multiplayer/LobbyMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Game/CChannel.h"
#include "Level/CNetAdapter.h"
#include "Multiplayer/MultiplayerProviders.h"
#include "com/comParty.h"
#include "com/comPlayerInfo.h"

namespace qoz::game {

namespace {
using NS = qot::HashStringNS;

u16 LocalFaction(const comGameSession& session, bool* found) {
  const comPlayerInfo* local = session.FindPlayer(session.GetLocalPlayerId());
  *found = local != nullptr;
  return local ? local->GetFaction() : 0xFFFF;
}
}  // namespace

CLobbyProvider::~CLobbyProvider() { gui::IInformationProvider::Unregister(this); }

bool CLobbyProvider::Init(const NS& name, const comGameSession& session, s32 kind, const TLobbyPlayersMap* map,
                          s32 factionIndex) {
  mFactionIndex = factionIndex;
  mSession = session;
  if (!mSession.IsValid()) return false;
  mMap = map;
  if (!mMap || mMap->empty()) return false;
  mKind = kind;
  if (mKind == kNoKind) return false;
  mName = name;
  gui::IInformationProvider::Register(mName, this);
  return true;
}

gut::CLobbyPlayersProvider* CLobbyProvider::FindPlayersProvider() const {
  if (!mMap || !mSession.IsValid()) return nullptr;
  bool found = false;
  switch (mKind) {
    case kMyTeam: {
      const u16 faction = LocalFaction(mSession, &found);
      if (!found) return nullptr;
      gut::CLobbyPlayersProvider* const* p = mMap->get(faction);
      return p ? *p : nullptr;
    }
    case kEnemyTeam: {
      const u16 faction = LocalFaction(mSession, &found);
      if (!found) return nullptr;
      s32 count = 0;
      for (const auto& entry : *mMap) {
        if (entry.first == faction) continue;
        // A missing provider gives its place to the next entry.
        if (++count >= mFactionIndex && entry.second) return entry.second;
      }
      return nullptr;
    }
    case kAllPlayers: {
      gut::CLobbyPlayersProvider* const* p = mMap->get(kAllPlayersKey);
      return p ? *p : nullptr;
    }
    default:
      return nullptr;
  }
}

s32 CLobbyProvider::GetCount() {
  const gut::CLobbyPlayersProvider* p = FindPlayersProvider();
  return p ? s32(p->GetRowCount()) : 0;
}

float CLobbyProvider::GetValue(const TKey& key) {
  if (key == NS("developer_mode")) return CGameParams::Get()->IsDeveloperMode() ? 1.0f : 0.0f;
  gut::CLobbyPlayersProvider* p = FindPlayersProvider();
  if (!p || mCurrent < 0 || u32(mCurrent) >= p->GetShown().size()) return 0.0f;
  const gut::TLobbyPlayerInfoData& row = p->GetShown()[u32(mCurrent)];
  const bool local = row.mPlayerId == mSession.GetLocalPlayerId();
  if (key == NS("is_player")) return local ? 1.0f : 0.0f;
  if (key == NS("friend")) {
    if (local) return 1.0f;
    const char* user = p->GetRowText(u32(mCurrent), NS("UserId"));
    CChannel* application = script::Channel("Application");
    if (!user[0] || !application) return 0.0f;
    TMsgQueryIsFriend query;
    query.mUserId = qot::HashStringCS(user);
    application->SendMessage(query);
    return query.mAnswer ? 1.0f : 0.0f;
  }
  if (key == NS("is_player_squad")) {
    const comParty& party = CNetAdapter::Get()->GetParty();
    if (!party.IsValid() || party.GetMembers().size() < 2) return 0.0f;
    return comTableInfo::GetPartyId(row.mPlayer) == party.GetId() ? 1.0f : 0.0f;
  }
  return 0.0f;
}

const char* CLobbyProvider::GetText(const TKey& key) {
  if (key == NS("level")) return key.c_str();
  gut::CLobbyPlayersProvider* p = FindPlayersProvider();
  if (!p || mCurrent < 0) return "";
  return p->GetRowText(u32(mCurrent), key);
}

u32 CLobbyProvider::GetChangeStamp() const {
  const u32 own = gui::IInformationProvider::GetChangeStamp();
  gut::CLobbyPlayersProvider* p = FindPlayersProvider();
  const u32 players = p ? p->GetChangeStamp() : 0;
  return own > players ? own : players;
}

const char* CLobbyProvider::GetSelectedUserId() {
  const s32 current = mCurrent;
  mCurrent = GetHighlightObject();
  const char* user = mCurrent < 0 ? "" : GetText(NS("UserId"));
  mCurrent = current;
  return user;
}

}  // namespace qoz::game
