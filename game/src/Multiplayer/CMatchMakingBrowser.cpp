#include "Multiplayer/CMatchMakingBrowser.h"

#include "com/comPlayerInfo.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::com {

namespace {
constexpr const char* kTaskName = "CMatchMakingBrowser Update";

u32 Capacity(const CPropTable& match) {
  return u32(comTableInfo::GetMaxFactions(match)) * u32(comTableInfo::GetMaxPlayersForFaction(match));
}

CPropTable Answer(const CPropTable& match, const CPropTable& player) {
  CPropTable answer;
  answer.CreateBody();
  answer.Add(HashStringNS("MatchParams"), match);
  answer.Add(HashStringNS("PlayerParams"), player);
  return answer;
}
}  // namespace

bool CMatchMakingBrowser::Create(comMatchBrowser& out, const comMatchMaking& matchMaking, const TOwnerDelegate& owner) {
  out.Reset();
  CMatchMakingBrowser* browser = cfg::CreateObject<CMatchMakingBrowser>(0);
  if (!browser) return false;
  comMatchBrowser handle(browser);
  if (!browser->Init(matchMaking, owner)) return false;
  out = handle;
  return true;
}

bool CMatchMakingBrowser::Init(const comMatchMaking& matchMaking, const TOwnerDelegate& owner) {
  if (!matchMaking.IsValid()) return false;
  mMatchMaking = matchMaking;
  mOwner = owner;
  mMatchMaking.AddListener(TMatchMakingDelegate(this, &CMatchMakingBrowser::OnMatchMaking));
  // A remote connection that is already up reported it before this browser listened.
  mConnected = !mMatchMaking.IsRemote();
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CMatchMakingBrowser::RunUpdate),
               dtl::any_ptr(), HashStringNS(kTaskName));
  return mTask.IsValid();
}

CMatchMakingBrowser::~CMatchMakingBrowser() {
  mMatchMaking.RemoveListener(TMatchMakingDelegate(this, &CMatchMakingBrowser::OnMatchMaking));
  qot::RemoveTask(mTask);
  mTask.Reset();
}

bool CMatchMakingBrowser::IsConnected() const {
  return mMatchMaking.IsRemote() ? mConnected && mMatchMaking.GetConnection().IsValid() : true;
}

bool CMatchMakingBrowser::BeginSearch(bool clear) {
  (void)clear;
  if (!mList.IsValid() || !static_cast<CMatchBrowser*>(mList.Get())->IsActive()) {
    mList.Reset();
    if (!mMatchMaking.CreateBrowser(mList, CPropTable(), TResultDelegate())) return false;
  }
  return mList.BeginSearch(false);
}

void CMatchMakingBrowser::StopSearch() {
  mList.StopSearch();
  mList.Reset();
}

bool CMatchMakingBrowser::QuickMatch(const CPropTable& match, const CPropTable& player) {
  mQuickMatch = match.HasBody() ? match.Clone() : CPropTable();
  mQuickPlayer = player.HasBody() ? player.Clone() : CPropTable();
  if (mMatchMaking.IsRemote()) {
    if (!IsConnected()) return false;
    mQuickPending = true;
    return mMatchMaking.RequestQuickMatch(mQuickMatch, mQuickPlayer);
  }
  if (!BeginSearch(false)) return false;
  mQuickPending = true;
  mQuickWindow.Start(mQuickMatchWindowMs, 1);
  return true;
}

bool CMatchMakingBrowser::QuickMatchCancel() {
  const bool was = mQuickPending;
  mQuickPending = false;
  if (was && mMatchMaking.IsRemote()) mMatchMaking.CancelQuickMatch();
  return was;
}

void CMatchMakingBrowser::Tell(s32 result, const CPropTable& table, const char* text) {
  if (!mOwner.is_null()) mOwner(result, table, HashStringCS(text));
}

void CMatchMakingBrowser::OnMatchMaking(comMatchMaking& matchMaking, EMatchMakingResult result, const void* data,
                                        const qot::HashStringNS& text) {
  (void)matchMaking, (void)text;
  const comMatchBrowser hold(this);
  switch (result) {
    case eMatchMaking_Connected:
      mConnected = true;
      Tell(eOwner_Connected, CPropTable(), "");
      return;
    case eMatchMaking_ConnectionError:
      mConnected = false;
      mQuickPending = false;
      Tell(eOwner_Error, CPropTable(), "en CMatchMaking se perdio la conexion con el servidor de MatchMaking");
      return;
    case eMatchMaking_CreateServerQuickMatch:
    case eMatchMaking_JoinQuickMatch:
      // Only the answer to a request of this device's that still waits.
      if (!mQuickPending || !data) return;
      mQuickPending = false;
      Tell(result == eMatchMaking_CreateServerQuickMatch ? eOwner_QuickMatchHost : eOwner_QuickMatchJoin,
           *static_cast<const CPropTable*>(data), "");
      return;
    case eMatchMaking_NoMatchesQuickMatchFound:
      if (!mQuickPending) return;
      mQuickPending = false;
      Tell(eOwner_NoMatches, CPropTable(), "en CMatchMaking el servidor no encontro partida");
      return;
    default:
      return;
  }
}

int CMatchMakingBrowser::RunUpdate(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task, (void)parameter;
  if (!mQuickPending || mMatchMaking.IsRemote()) return 0;
  comMatchBrowser self(this);
  for (const CPropTable& match : mList.GetResults()) {
    if (comTableInfo::GetPlayersCount(match) >= Capacity(match)) continue;
    mQuickPending = false;
    Tell(eOwner_QuickMatchJoin, Answer(match.Clone(), mQuickPlayer), "");
    return 0;
  }
  if (!mQuickWindow.HasExpired()) return 0;
  mQuickPending = false;
  Tell(eOwner_QuickMatchHost, Answer(mQuickMatch, mQuickPlayer), "");
  return 0;
}

}  // namespace qoz::com
