#include "Modules/Multiplayer/CFactionBalancerModule.h"

#include "App/AppMessages.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CNetAdapter.h"
#include "com/comPlayerInfo.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/debug/assert.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::game {

namespace faction_balance {
namespace {

s64 Abs(s64 v) { return v < 0 ? -v : v; }

// Fewest players first, the lower faction number on ties: a strict order, so any sort gives it.
void SortFactions(dtl::vector<TFactionInfo>& factions) {
  for (u32 i = 1; i < factions.size(); ++i) {
    const TFactionInfo x = factions[i];
    u32 j = i;
    for (; j > 0; --j) {
      const TFactionInfo& before = factions[j - 1];
      if (before.mCount < x.mCount || (before.mCount == x.mCount && before.mFaction < x.mFaction)) break;
      factions[j] = before;
    }
    factions[j] = x;
  }
}

struct TParty {
  qotNetInt64 mId;
  dtl::vector<TPlayerInfo*> mMembers;
  s64 mElo = 0;
};

// The parties in order of id (high word, then low word), each with its members in session order.
dtl::vector<TParty> GroupByParty(dtl::vector<TPlayerInfo>& players) {
  dtl::vector<TParty> parties;
  for (TPlayerInfo& p : players) {
    if (!p.mPartyId.IsValid()) continue;
    u32 at = 0;
    while (at < parties.size() && parties[at].mId < p.mPartyId) ++at;
    if (at == parties.size() || parties[at].mId != p.mPartyId) {
      TParty party;
      party.mId = p.mPartyId;
      parties.insert(parties.begin() + at, party);
    }
    parties[at].mMembers.push_back(&p);
    parties[at].mElo += p.mElo;
  }
  return parties;
}

// The heap sort the order of equally large parties follows: smaller groups first.
void HeapSortBySize(dtl::vector<const TParty*>& e) {
  const u32 k = e.size();
  const auto less = [](const TParty* a, const TParty* b) { return a->mMembers.size() < b->mMembers.size(); };
  for (u32 i = 1; i < k; ++i)
    for (u32 j = i; j > 0 && less(e[(j - 1) / 2], e[j]); j = (j - 1) / 2) {
      const TParty* t = e[j];
      e[j] = e[(j - 1) / 2];
      e[(j - 1) / 2] = t;
    }
  for (u32 i = k; i-- > 1;) {
    const TParty* x = e[i];
    e[i] = e[0];
    u32 hole = 0;
    for (;;) {
      u32 child = 2 * hole + 1;
      if (child >= i) break;
      if (child + 1 < i && less(e[child], e[child + 1])) ++child;
      if (!less(x, e[child])) break;
      e[hole] = e[child];
      hole = child;
    }
    e[hole] = x;
  }
}

dtl::vector<TFactionInfo> MakeFactions(u32 n) {
  dtl::vector<TFactionInfo> factions;
  for (u32 i = 0; i < n; ++i) {
    TFactionInfo f;
    f.mFaction = u16(i);
    factions.push_back(f);
  }
  return factions;
}

// Those still unplaced, in order, each to the emptiest faction with room, the one that brings that
// faction's total nearest the target first.
void PlaceByElo(u32 m, s64 target, dtl::vector<TFactionInfo>& factions, dtl::vector<TPlayerInfo*>& unassigned) {
  while (!unassigned.empty()) {
    SortFactions(factions);
    TFactionInfo* faction = nullptr;
    for (TFactionInfo& f : factions)
      if (f.mCount < m) {
        faction = &f;
        break;
      }
    if (!faction) return;
    u32 best = 0;
    s64 bestDistance = -1;
    for (u32 i = 0; i < unassigned.size(); ++i) {
      const s64 d = Abs(s64(faction->mTotalElo) + unassigned[i]->mElo - target);
      if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    TPlayerInfo* p = unassigned[best];
    p->mNewFaction = faction->mFaction;
    faction->mCount += 1;
    faction->mTotalElo += p->mElo;
    unassigned.erase(unassigned.begin() + best);
  }
}

s64 Target(const dtl::vector<TPlayerInfo>& players, u32 n) {
  s64 sum = 0;
  for (const TPlayerInfo& p : players) sum += p.mElo;
  // Signed: players without a rating count -1, and a negative sum must not wrap to a huge target.
  return sum / s64(n);
}

void ByElo(u32 n, u32 m, dtl::vector<TPlayerInfo>& players) {
  dtl::vector<TFactionInfo> factions = MakeFactions(n);
  const s64 target = Target(players, n);
  dtl::vector<TPlayerInfo*> unassigned;
  for (TPlayerInfo& p : players) {
    if (p.mFaction < n) {
      factions[p.mFaction].mTotalElo += p.mElo;
      factions[p.mFaction].mCount += 1;
    } else {
      unassigned.push_back(&p);
    }
  }
  PlaceByElo(m, target, factions, unassigned);
}

void ByParties(u32 n, u32 m, dtl::vector<TPlayerInfo>& players) {
  dtl::vector<TFactionInfo> factions = MakeFactions(n);
  const s64 target = Target(players, n);
  const dtl::vector<TParty> parties = GroupByParty(players);
  dtl::vector<const TParty*> list;
  for (const TParty& party : parties) list.push_back(&party);
  if (list.size() >= 2) HeapSortBySize(list);
  while (!list.empty()) {
    const u32 s = list.back()->mMembers.size();
    SortFactions(factions);
    TFactionInfo& faction = factions[0];
    if (faction.mCount + s > m) break;
    const TParty* kept = nullptr;
    s64 bestDistance = -1;
    for (u32 i = list.size(); i-- > 0 && list[i]->mMembers.size() == s;) {
      const s64 d = Abs(list[i]->mElo - target + faction.mTotalElo);
      if (bestDistance < 0 || d < bestDistance) kept = list[i], bestDistance = d;
    }
    for (TPlayerInfo* member : kept->mMembers) {
      member->mNewFaction = faction.mFaction;
      faction.mCount += 1;
      faction.mTotalElo += member->mElo;
    }
    for (u32 i = list.size(); i-- > 0;)
      if (list[i] == kept) list.erase(list.begin() + i);
  }
  // Players who came alone are no party: they fill the room the parties left, by rating.
  dtl::vector<TPlayerInfo*> alone;
  for (TPlayerInfo& p : players)
    if (!p.mPartyId.IsValid()) alone.push_back(&p);
  PlaceByElo(m, target, factions, alone);
}

}  // namespace

EMethod Distribute(u32 n, u32 m, dtl::vector<TPlayerInfo>& players) {
  if (n < 1 || m < 1 || n > kNoFaction) return kRefused;
  for (const TPlayerInfo& p : players)
    if (p.mFaction != kNoFaction) {
      ByElo(n, m, players);
      return kByElo;
    }
  for (TPlayerInfo& p : players)
    if (p.mPartyId.IsValid()) {
      u32 sameParty = 0;
      for (const TPlayerInfo& q : players) sameParty += q.mPartyId == p.mPartyId;
      if (sameParty >= 2) {
        ByParties(n, m, players);
        return kByParties;
      }
    }
  ByElo(n, m, players);
  return kByElo;
}

}  // namespace faction_balance

namespace {

using NS = qot::HashStringNS;
using namespace faction_balance;

bool gNoFactionsReported = false;

CTarvockGameModule* FindMatchModule() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByType(CTarvockGameModule::GetStaticTypeId());
  if (index >= modules->GetModuleCount() || modules->GetDesc(index).mState == CGameModuleManager::kRemoved) return nullptr;
  return static_cast<CTarvockGameModule*>(modules->GetModule(index));
}

}  // namespace

CFactionBalancerModule::CFactionBalancerModule() = default;

CFactionBalancerModule::~CFactionBalancerModule() { RemoveResultDelegate(); }

void CFactionBalancerModule::RemoveResultDelegate() {
  if (mListened.IsValid())
    mListened.RemoveResultDelegate(comGameSession::TResultDelegate(this, &CFactionBalancerModule::OnGameSessionResult));
  mListened.Reset();
}

int CFactionBalancerModule::Init() {
  mConfig = TMatchConfig();
  if (CChannel* application = script::Channel("Application")) {
    application->SendMessage(TMsgQueryMatchConfig{&mConfig});
    application->RegisterCallback<TMsgFreeSession>(this, &CFactionBalancerModule::OnFreeSession);
  }
  if (mConfig.mMatchMode == -1) return 1;
  CNetAdapter* adapter = CNetAdapter::Get();
  const comGameSession session = adapter ? adapter->GetGameSession() : comGameSession();
  if (!session.IsValid()) return 1;
  RemoveResultDelegate();
  session.AddResultDelegate(comGameSession::TResultDelegate(this, &CFactionBalancerModule::OnGameSessionResult));
  mListened = session;
  // A match continuing on a new host keeps the factions it was played with.
  const CTarvockGameModule* match = FindMatchModule();
  if (session.IsHost() && !(match && match->GetEndReason() == kEndMatchHostMigration))
    Redistribute(session, qotNetInt64());
  return 1;
}

void CFactionBalancerModule::End() {
  if (CChannelRegistry* registry = CChannelRegistry::Get())
    if (CChannel* application = registry->FindChannel("Application")) application->RemoveAllCallbacks(this);
  RemoveResultDelegate();
  mConfig = TMatchConfig();
}

void CFactionBalancerModule::OnFreeSession(const TMsgFreeSession* msg) {
  (void)msg;
  RemoveResultDelegate();
}

void CFactionBalancerModule::OnGameSessionResult(comGameSession& session, comPlayerInfo* player,
                                                 comGameSession::EResult result, const HashStringCS& text) {
  (void)text;
  if (result != comGameSession::eResult_PlayerRemoved && result != comGameSession::eResult_PlayerAdded) return;
  if (!session.IsValid() || !session.IsHost()) return;
  const bool leaving = result == comGameSession::eResult_PlayerRemoved && player;
  Redistribute(session, leaving ? player->GetPlayerId() : qotNetInt64());
}

void CFactionBalancerModule::Redistribute(const comGameSession& session, const qotNetInt64& excluded) {
  if (!session.IsValid() || !session.IsHost()) return;
  const CPropTable& table = session.GetMatchInfo();
  const u32 n = comTableInfo::GetMaxFactions(table);
  const u32 m = comTableInfo::GetMaxPlayersForFaction(table);
  dtl::vector<TPlayerInfo> players;
  for (const comPlayerInfo& p : session.GetPlayers()) {
    TPlayerInfo info;
    info.mPlayerId = p.GetPlayerId();
    if (excluded.IsValid() && info.mPlayerId == excluded) continue;
    comTableInfo::GetQuickMatchFilter(p.mProperties, &info.mElo, nullptr);
    info.mFaction = p.GetState() == ePlayer_Playing ? p.GetFaction() : kNoFaction;
    info.mPartyId = comTableInfo::GetPartyId(p.mProperties);
    players.push_back(info);
  }
  if (Distribute(n, m, players) == kRefused) {
    if (!gNoFactionsReported) {
      gNoFactionsReported = true;
      QOZ_ASSERT_MSG(false, "FactionBalancerModule: a match table with %u factions of %u players: factions kept", n, m);
    }
    return;
  }
  for (const TPlayerInfo& p : players) {
    if (p.mNewFaction == kNoFaction) continue;
    CPropTable update;
    update.CreateBody();
    comPlayerInfo::SetFaction(update, p.mNewFaction);
    session.UpdatePlayerInfo(p.mPlayerId, update);
  }
}

}  // namespace qoz::game
