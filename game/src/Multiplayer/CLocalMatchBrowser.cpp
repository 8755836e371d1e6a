#include "Multiplayer/CLocalMatchBrowser.h"

#include "com/comPlayerInfo.h"
#include "com/game_session/CGameSessionServer.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::com {

namespace {
constexpr const char* kTaskName = "CLocalMatchBrowser Update";

u32 Capacity(const CPropTable& match) {
  return u32(comTableInfo::GetMaxFactions(match)) * u32(comTableInfo::GetMaxPlayersForFaction(match));
}
}  // namespace

bool CLocalMatchBrowser::Create(comMatchBrowser& out, const CPropTable& search, const TOwnerDelegate& owner,
                                const TResultDelegate& listener) {
  out.Reset();
  CLocalMatchBrowser* browser = cfg::CreateObject<CLocalMatchBrowser>(0);
  if (!browser) return false;
  comMatchBrowser handle(browser);
  if (!browser->Init(search, owner, listener)) return false;
  out = handle;
  return true;
}

bool CLocalMatchBrowser::Init(const CPropTable& search, const TOwnerDelegate& owner, const TResultDelegate& listener) {
  mSearch = search.HasBody() ? search.Clone() : CPropTable();
  mOwner = owner;
  AddResultDelegate(listener);
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CLocalMatchBrowser::RunUpdate),
               dtl::any_ptr(), HashStringNS(kTaskName));
  return mTask.IsValid();
}

CLocalMatchBrowser::~CLocalMatchBrowser() {
  StopSearch();
  qot::RemoveTask(mTask);
  mTask.Reset();
}

bool CLocalMatchBrowser::BeginSearch(bool clear) {
  if (clear) {
    mMatches.clear();
    mServiceIds.clear();
  }
  if (mBrowser.IsValid()) return true;
  if (!qotNetServiceBrowser::Create(mBrowser, CGameSessionServer::kServiceDomain, CGameSessionServer::kServiceType,
                                    qot::INetServiceBrowser::TListener(this, &CLocalMatchBrowser::OnService)))
    return false;
  if (mBrowser.Browse() == 0) {
    mBrowser = qotNetServiceBrowser();
    return false;
  }
  return true;
}

void CLocalMatchBrowser::StopSearch() {
  if (!mBrowser.IsValid()) return;
  mBrowser.StopBrowse();
  mBrowser = qotNetServiceBrowser();
}

void CLocalMatchBrowser::AddResultDelegate(const TResultDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CLocalMatchBrowser::RemoveResultDelegate(const TResultDelegate& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

bool CLocalMatchBrowser::QuickMatch(const CPropTable& match, const CPropTable& player) {
  if (!BeginSearch(false)) return false;
  mQuickMatch = match.HasBody() ? match.Clone() : CPropTable();
  mQuickPlayer = player.HasBody() ? player.Clone() : CPropTable();
  mQuickPending = true;
  mQuickWindow.Start(mQuickMatchWindowMs, 1);
  return true;
}

bool CLocalMatchBrowser::QuickMatchCancel() {
  const bool was = mQuickPending;
  mQuickPending = false;
  return was;
}

bool CLocalMatchBrowser::Accepts(const CPropTable& match) const {
  if (!comTableInfo::GetMatchId(match).IsValid() || !comTableInfo::GetServerId(match).IsValid()) return false;
  const HashStringNS game = comTableInfo::GetGameName(mSearch);
  if (!game.IsEmpty() && comTableInfo::GetGameName(match) != game) return false;
  const HashStringNS mode = comTableInfo::GetGameMode(mSearch);
  return mode.IsEmpty() || comTableInfo::GetGameMode(match) == mode;
}

s32 CLocalMatchBrowser::FindMatch(const qotNetInt64& serviceId) const {
  for (u32 i = 0; i < mServiceIds.size(); ++i)
    if (mServiceIds[i] == serviceId) return s32(i);
  return -1;
}

void CLocalMatchBrowser::OnService(qotNetServiceBrowser& browser, qotNetServiceDesc* desc,
                                   NetServiceBrowser::EResult result) {
  (void)browser;
  if (!desc) return;
  // A listener may let go of the last handle while a change is still being applied.
  const comMatchBrowser self(this);
  const s32 at = FindMatch(desc->mId);
  if (result == NetServiceBrowser::eRemoved) {
    if (at < 0) return;
    const CPropTable gone = mMatches[u32(at)];
    mMatches.erase(mMatches.begin() + at);
    mServiceIds.erase(mServiceIds.begin() + at);
    Report(eResult_MatchRemoved, gone);
    return;
  }
  if (result != NetServiceBrowser::eFound && result != NetServiceBrowser::eChanged) return;
  CPropTable match = desc->mUserData.HasBody() ? desc->mUserData.Clone() : CPropTable();
  if (!match.HasBody()) match.CreateBody();
  comTableInfo::SetServerEndpoint(match, HashStringNS(desc->mHostName), desc->mPort, qotNetInt64());
  if (!Accepts(match)) {
    // A match that changed into one the search does not take leaves the list.
    if (at >= 0) {
      const CPropTable gone = mMatches[u32(at)];
      mMatches.erase(mMatches.begin() + at);
      mServiceIds.erase(mServiceIds.begin() + at);
      Report(eResult_MatchRemoved, gone);
    }
    return;
  }
  if (at >= 0) {
    const CPropTable& listed = mMatches[u32(at)];
    if (comTableInfo::GetMatchId(listed) == comTableInfo::GetMatchId(match) &&
        comTableInfo::GetServerId(listed) == comTableInfo::GetServerId(match)) {
      mMatches[u32(at)] = match;
      Report(eResult_MatchUpdated, match);
      return;
    }
    // Listeners key matches by their ids: an update under new ids would leave the old match listed
    // with them for good, so it is the old match leaving and a new one arriving.
    const CPropTable gone = listed;
    mMatches.erase(mMatches.begin() + at);
    mServiceIds.erase(mServiceIds.begin() + at);
    Report(eResult_MatchRemoved, gone);
  }
  if (mMatches.size() >= kMaxMatches) return;
  mMatches.push_back(match);
  mServiceIds.push_back(desc->mId);
  Report(eResult_MatchAdded, match);
}

void CLocalMatchBrowser::Report(EResult result, const CPropTable& match) {
  comMatchBrowser self(this);
  const dtl::vector<TResultDelegate> pass = mListeners;
  for (const TResultDelegate& listener : pass) {
    bool registered = false;
    for (const TResultDelegate& l : mListeners) registered = registered || l == listener;
    if (registered) listener(self, result, match);
  }
}

int CLocalMatchBrowser::RunUpdate(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task, (void)parameter;
  if (!mQuickPending) return 0;
  comMatchBrowser self(this);
  for (const CPropTable& match : mMatches) {
    if (comTableInfo::GetPlayersCount(match) >= Capacity(match)) continue;
    mQuickPending = false;
    CPropTable answer;
    answer.CreateBody();
    answer.Add(HashStringNS("MatchParams"), match.Clone());
    answer.Add(HashStringNS("PlayerParams"), mQuickPlayer);
    if (!mOwner.is_null()) mOwner(eOwner_QuickMatchJoin, answer, HashStringCS());
    return 0;
  }
  if (!mQuickWindow.HasExpired()) return 0;
  mQuickPending = false;
  CPropTable answer;
  answer.CreateBody();
  answer.Add(HashStringNS("MatchParams"), mQuickMatch);
  answer.Add(HashStringNS("PlayerParams"), mQuickPlayer);
  if (!mOwner.is_null()) mOwner(eOwner_QuickMatchHost, answer, HashStringCS());
  return 0;
}

}  // namespace qoz::com
