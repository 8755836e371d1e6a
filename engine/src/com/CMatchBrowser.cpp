#include "com/CMatchBrowser.h"

#include "com/comPlayerInfo.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetMsgReg.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz {

namespace {
// What a browser without a list, and an empty handle, answer.
const dtl::vector<CPropTable>& NoMatches() {
  static const dtl::vector<CPropTable> none;
  return none;
}
}  // namespace

const dtl::vector<CPropTable>& com::IMatchBrowser::GetResults() const { return NoMatches(); }

const dtl::vector<CPropTable>& comMatchBrowser::GetResults() const {
  return mBrowser ? mBrowser->GetResults() : NoMatches();
}

namespace com {

// ---- base ----

CMatchBrowser::~CMatchBrowser() { CMatchBrowser::Stop(); }

bool CMatchBrowser::Start(const comMatchMaking& matchMaking, const CPropTable& filter, const TResultDelegate& listener) {
  CMatchBrowser::Stop();
  mMatchMaking = matchMaking;
  mFilter = filter.HasBody() ? filter.Clone() : CPropTable();
  mBrowserId = qot::GenerateNetId();
  if (!listener.is_null()) mListeners.push_back(listener);
  mMatches.clear();
  mActive = true;
  return true;
}

void CMatchBrowser::Stop() {
  if (!mActive) return;
  mListeners.clear();
  mMatchMaking.Reset();
  mMatches.clear();
  mActive = false;
  mBrowserId = qotNetInt64();
}

bool CMatchBrowser::BeginSearch(bool clear) {
  // The list is kept live from Start on: there is nothing stale to clear.
  (void)clear;
  if (!mActive) return false;
  Refresh();
  return mActive;
}

void CMatchBrowser::AddResultDelegate(const TResultDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CMatchBrowser::RemoveResultDelegate(const TResultDelegate& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CMatchBrowser::Notify(EResult result, const CPropTable& match) {
  comMatchBrowser self(this);
  const dtl::vector<TResultDelegate> pass = mListeners;
  for (const TResultDelegate& listener : pass) {
    bool registered = false;
    for (const TResultDelegate& l : mListeners) registered = registered || l == listener;
    if (registered) listener(self, result, match);
  }
}

s32 CMatchBrowser::FindMatch(const qotNetInt64& serverId, const qotNetInt64& matchId, bool last) const {
  s32 found = -1;
  for (u32 i = 0; i < mMatches.size(); ++i) {
    if (comTableInfo::GetServerId(mMatches[i]) != serverId || comTableInfo::GetMatchId(mMatches[i]) != matchId) continue;
    found = s32(i);
    if (!last) break;
  }
  return found;
}

void CMatchBrowser::RemoveMatch(u32 at) {
  const CPropTable gone = mMatches[at];
  Notify(eResult_MatchRemoved, gone);
  // A listener may have stopped the browser, or the list may have moved under it.
  for (u32 i = 0; i < mMatches.size(); ++i) {
    if (mMatches[i].GetBody() != gone.GetBody()) continue;
    mMatches.erase(mMatches.begin() + i);
    return;
  }
}

// ---- local ----

CMatchBrowserLocal::~CMatchBrowserLocal() { CMatchBrowserLocal::Stop(); }

bool CMatchBrowserLocal::Start(const comMatchMaking& matchMaking, const CPropTable& filter,
                               const TResultDelegate& listener) {
  CMatchBrowserLocal::Stop();
  CMatchBrowser::Start(matchMaking, filter, listener);
  mServiceIds.clear();
  qotNetServiceBrowser browser;
  if (!qotNetServiceBrowser::Create(browser, kServiceDomain, kServiceType,
                                    qot::INetServiceBrowser::TListener(this, &CMatchBrowserLocal::OnService)) ||
      browser.Browse() == 0) {
    CMatchBrowserLocal::Stop();
    return true;
  }
  mBrowser = browser;
  return true;
}

void CMatchBrowserLocal::Stop() {
  if (mBrowser.IsValid()) {
    mBrowser.StopBrowse();
    mBrowser = qotNetServiceBrowser();
  }
  mServiceIds.clear();
  CMatchBrowser::Stop();
}

bool CMatchBrowserLocal::Accepts(const CPropTable& match) const {
  // The landed LAN rules: both ids valid; a filter without a game name or mode takes any.
  if (!comTableInfo::GetMatchId(match).IsValid() || !comTableInfo::GetServerId(match).IsValid()) return false;
  const HashStringNS game = comTableInfo::GetGameName(mFilter);
  if (!game.IsEmpty() && comTableInfo::GetGameName(match) != game) return false;
  const HashStringNS mode = comTableInfo::GetGameMode(mFilter);
  return mode.IsEmpty() || comTableInfo::GetGameMode(match) == mode;
}

s32 CMatchBrowserLocal::FindService(const qotNetInt64& serviceId) const {
  for (u32 i = 0; i < mServiceIds.size(); ++i)
    if (mServiceIds[i] == serviceId) return s32(i);
  return -1;
}

void CMatchBrowserLocal::Drop(u32 at) {
  const CPropTable gone = mMatches[at];
  mMatches.erase(mMatches.begin() + at);
  mServiceIds.erase(mServiceIds.begin() + at);
  Notify(eResult_MatchRemoved, gone);
}

void CMatchBrowserLocal::OnService(qotNetServiceBrowser& browser, qotNetServiceDesc* desc,
                                   NetServiceBrowser::EResult result) {
  (void)browser;
  if (!mActive) return;
  if (result == NetServiceBrowser::eEnded) {
    Notify(eResult_ConnectionError, CPropTable());
    return;
  }
  if (!desc) return;
  const comMatchBrowser self(this);
  const s32 at = FindService(desc->mId);
  if (result == NetServiceBrowser::eRemoved) {
    if (at >= 0) Drop(u32(at));
    return;
  }
  if (result != NetServiceBrowser::eFound && result != NetServiceBrowser::eChanged) return;
  CPropTable match;
  match.CreateBody();
  if (desc->mUserData.HasBody()) CPropTable::Merge(match, desc->mUserData);
  if (!Accepts(match)) {
    // A match that changed into one the filter does not take leaves the list.
    if (at >= 0) Drop(u32(at));
    return;
  }
  comTableInfo::SetMatchName(match, HashStringCS(comTableInfo::GetMatchName(match).c_str()));
  comTableInfo::SetServerEndpoint(match, HashStringNS(desc->mHostName), desc->mPort, qotNetInt64());
  if (at >= 0) {
    const CPropTable& listed = mMatches[u32(at)];
    if (comTableInfo::GetMatchId(listed) == comTableInfo::GetMatchId(match) &&
        comTableInfo::GetServerId(listed) == comTableInfo::GetServerId(match)) {
      CPropTable::Merge(mMatches[u32(at)], match);
      const CPropTable updated = mMatches[u32(at)];
      Notify(eResult_MatchUpdated, updated);
      return;
    }
    // Listeners key matches by their ids: an update under new ids would leave the old match listed
    // with them for good, so it is the old match leaving and a new one arriving.
    Drop(u32(at));
    if (!mActive) return;
  }
  if (mMatches.size() >= kMaxMatches) return;
  mMatches.push_back(match);
  mServiceIds.push_back(desc->mId);
  Notify(eResult_MatchAdded, match);
}

// ---- remote ----

bool CMatchBrowserRemote::Fits(const CPropTable& match) const {
  const HashStringNS game = comTableInfo::GetGameName(mFilter);
  const HashStringNS mode = comTableInfo::GetGameMode(mFilter);
  return (game.IsEmpty() || comTableInfo::GetGameName(match) == game) &&
         (mode.IsEmpty() || comTableInfo::GetGameMode(match) == mode);
}

CMatchBrowserRemote::~CMatchBrowserRemote() { CMatchBrowserRemote::Stop(); }

bool CMatchBrowserRemote::Start(const comMatchMaking& matchMaking, const CPropTable& filter,
                                const TResultDelegate& listener) {
  CMatchBrowserRemote::Stop();
  CMatchBrowser::Start(matchMaking, filter, listener);
  mMatchMaking.AddListener(TMatchMakingDelegate(this, &CMatchBrowserRemote::OnMatchMaking));
  return true;
}

void CMatchBrowserRemote::Stop() {
  if (!mActive) return;
  mMatchMaking.RemoveListener(TMatchMakingDelegate(this, &CMatchBrowserRemote::OnMatchMaking));
  CMatchBrowser::Stop();
}

bool CMatchBrowserRemote::Refresh() {
  const qotNetConnection connection = mMatchMaking.GetConnection();
  qotNetMsgDescContainer* messages = mMatchMaking.GetMsgContainer();
  if (!connection.IsValid() || !messages) return true;
  char id[32];
  mBrowserId.ToStr(id, s32(sizeof id));
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  root.AddPair(HashStringNS("GameName"), comTableInfo::GetGameName(mFilter));
  root.AddPair(HashStringNS("GameMode"), comTableInfo::GetGameMode(mFilter));
  root.AddPair(HashStringNS("MatchBrowserId"), HashStringNS(id));
  res::CRes document;
  if (!res::EditRes::ToRes(edit, document)) return true;
  const qotNetData data = qotNetData::CreateFromRes(document, 0, false);
  if (data.IsValid()) connection.Send(messages->GetMsgDesc(HashStringNS("CreateBrowser")), data, 0);
  return true;
}

void CMatchBrowserRemote::Pause() {
  const qotNetConnection connection = mMatchMaking.GetConnection();
  qotNetMsgDescContainer* messages = mMatchMaking.GetMsgContainer();
  if (!connection.IsValid() || !messages) return;
  connection.Send(messages->GetMsgDesc(HashStringNS("RemoveBrowser")), MakeIdPayload(mBrowserId), 0);
}

namespace {
qotNetInt64 ReadDecimalId(const resLock& root, const char* key) {
  const resLock cell = root.DictFind(key);
  const char* text = cell.IsValid() ? cell.AsString("0") : "0";
  // A bounded read: at most 20 digits and a sign, anything else ends the number.
  const char* p = text ? text : "0";
  const bool negative = *p == '-';
  if (negative) ++p;
  u64 value = 0;
  for (u32 n = 0; n < 20 && *p >= '0' && *p <= '9'; ++n, ++p) value = value * 10 + u64(*p - '0');
  return qotNetInt64(static_cast<unsigned long long>(negative ? 0 - value : value));
}
}  // namespace

void CMatchBrowserRemote::OnMatchMaking(comMatchMaking& matchMaking, EMatchMakingResult result, const void* data,
                                        const qot::HashStringNS& text) {
  (void)matchMaking, (void)text;
  if (!mActive || !data) return;
  const comMatchBrowser self(this);
  switch (result) {
    case eMatchMaking_NewMatch: {
      const CPropTable& table = *static_cast<const CPropTable*>(data);
      const s32 at = FindMatch(comTableInfo::GetServerId(table), comTableInfo::GetMatchId(table), false);
      if (at >= 0) {
        if (table.HasBody()) CPropTable::Merge(mMatches[u32(at)], table);
        return;
      }
      // The server sends a connection one copy for all its browsers: each keeps what fits its own filter.
      if (!Fits(table) || mMatches.size() >= kMaxMatches) return;
      CPropTable copy = table.HasBody() ? table.Clone() : CPropTable();
      if (!copy.HasBody()) copy.CreateBody();
      mMatches.push_back(copy);
      Notify(eResult_MatchAdded, copy);
      return;
    }
    case eMatchMaking_MatchUpdated: {
      const CPropTable& table = *static_cast<const CPropTable*>(data);
      const s32 at = FindMatch(comTableInfo::GetServerId(table), comTableInfo::GetMatchId(table), false);
      if (at < 0) return;
      if (table.HasBody()) CPropTable::Merge(mMatches[u32(at)], table);
      const CPropTable updated = mMatches[u32(at)];
      Notify(eResult_MatchUpdated, updated);
      return;
    }
    case eMatchMaking_MatchLost: {
      const resLock& root = *static_cast<const resLock*>(data);
      const s32 at = FindMatch(ReadDecimalId(root, "ServerId"), ReadDecimalId(root, "MatchId"), false);
      if (at >= 0) RemoveMatch(u32(at));
      return;
    }
    default:
      return;
  }
}

}  // namespace com

}  // namespace qoz
