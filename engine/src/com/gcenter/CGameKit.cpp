#include "com/gcenter/CGameKit.h"

#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/qotNetData.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/StrData.h"
#include "sal/crt.h"
#include "sal/ports.h"

namespace qoz::com {

namespace {

qot::HashStringCS Text(const resLock& cell) { return qot::HashStringCS(cell.AsString("")); }

CGameKit* gInstalled = nullptr;

}  // namespace

bool ReadGameKitAnswer(const u8* bytes, u32 size, res::CRes& tree) {
  tree = res::CRes();
  if (!bytes || size == 0) return false;
  qot::CMemInputStream in(bytes, size);
  if (!res::LoadResStream(&in, tree) || resLock(&tree).GetType() != res::TYPE_DICT) {
    tree = res::CRes();
    return false;
  }
  return true;
}

u32 GameKitArraySize(const resLock& answer, const char* key) {
  const resLock list = answer.DictFind(key);
  if (list.GetType() != res::TYPE_ARRAY) return 0;
  return list.GetSize() < CGameKit::kMaxArray ? list.GetSize() : CGameKit::kMaxArray;
}

resLock GameKitArrayItem(const resLock& answer, const char* key, u32 index) {
  if (index >= GameKitArraySize(answer, key)) return resLock();
  return answer.DictFind(key).Item(index);
}

CGameKit* GetGameKit() { return gInstalled; }
void SetGameKit(CGameKit* kit) {
  if (gInstalled && gInstalled != kit) gInstalled->ClearAuthObservers();
  gInstalled = kit;
}

CGameKit::~CGameKit() {
  // First: the handlers that hear of the end must not find this layer to call again.
  if (gInstalled == this) gInstalled = nullptr;
  End();
}

bool CGameKit::Configure(const resLock& section) {
  End();
  mPort = 0;
  s32 port = section.DictFind("Port").AsInt(0);
  if (const u16 moved = sal::PortFromEnvironment(sal::kGameServicePortVariable)) port = moved;
  mAddress = Text(section.DictFind("Address"));
  mConfiguredId = Text(section.DictFind("PlayerId"));
  mSecret = Text(section.DictFind("Secret"));
  mVersion = Text(section.DictFind("Version"));
  if (mAddress.IsEmpty() || port <= 0 || port > 65535 || mConfiguredId.IsEmpty()) return false;
  mPort = u32(port);
  return true;
}

void CGameKit::End() {
  mLink.Reset();
  FailAll(kErrorLinkLost, kURLDomain);
}

void CGameKit::AddAuthObserver(const TAuthObserver& observer) {
  for (const TAuthObserver& o : mObservers)
    if (o == observer) return;
  mObservers.push_back(observer);
}

void CGameKit::RemoveAuthObserver(const TAuthObserver& observer) {
  for (u32 i = 0; i < mObservers.size(); ++i)
    if (mObservers[i] == observer) {
      mObservers.erase(mObservers.begin() + i);
      return;
    }
}

bool CGameKit::EnsureLink() {
  if (mLink.IsValid()) return true;
  if (!IsConfigured()) return false;
  qotNetConnection link;
  if (!link.Connect(mAddress.c_str(), mPort, qotNetConnection::TResultDelegate(this, &CGameKit::OnLink), false))
    return false;
  mLink = link;
  mRequestMsg = mLink.FindMsg(qot::HashStringNS("GCRequest"), nullptr, qot::kNetMsgVariable);
  mAnswerMsg = mLink.FindMsg(qot::HashStringNS("GCAnswer"), nullptr, qot::kNetMsgVariable);
  mAnswerMsg.AddHandler(TNetMsgHandler(this, &CGameKit::OnAnswer));
  return true;
}

void CGameKit::OnLink(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
  if (result == NetConnection::eResult_Connected) return;
  // The link is gone for good: nothing pending will be answered, and the service no longer holds
  // this player as authenticated.
  // Held to the end of this call: the connection is the one calling.
  const qotNetConnection dropped = mLink;
  mLink.Reset();
  FailAll(kErrorLinkLost, kURLDomain);
}

void CGameKit::FailAll(s32 code, const char* domain) {
  dtl::vector<TPending> pending;
  pending.swap(mPending);
  const bool wasAuthenticated = mAuthenticated;
  mAuthenticated = false;
  mTokenProof = qot::HashStringCS();
  TGKError error;
  error.mCode = code;
  error.mDomain = qot::HashStringNS(domain);
  for (const TPending& p : pending)
    if (p.mHandler) p.mHandler(error, resLock());
  if (!wasAuthenticated) return;
  // A copy: an observer may remove itself.
  const dtl::vector<TAuthObserver> observers = mObservers;
  for (const TAuthObserver& o : observers) o(*this);
}

bool CGameKit::Request(const char* op, const res::CRes* params, const THandler& handler) {
  if (!op || mPending.size() >= kMaxInFlight || !EnsureLink()) return false;
  res::CRes copy;
  if (params && params->GetCellCount()) copy = *params;
  res::EditRes edit = copy.GetCellCount() ? res::EditRes(copy) : res::EditRes();
  res::CEditResRef root = edit.GetRoot();
  const s32 seq = mNextSeq;
  mNextSeq = mNextSeq == 0x7fffffff ? 1 : mNextSeq + 1;
  qot::CDynamicMemOutputStream out;
  if (root.GetType() != res::TYPE_DICT || !root.AddPair(qot::HashStringNS("Op"), res::StrData(op)).ok ||
      !root.AddPair(qot::HashStringNS("Seq"), seq).ok ||
      !res::SaveEditResStream(&out, edit, res::ECompressionType::NONE))
    return false;
  TPending pending;
  pending.mSeq = seq;
  pending.mHandler = handler;
  pending.mAuthenticate = qot::HashStringNS(op) == qot::HashStringNS("Authenticate");
  if (!mPending.push_back(pending)) return false;
  if (!mLink.Send(mRequestMsg, qotNetData::CreateWithData(nullptr, qot::kNetMsgVariable, out.mData, s32(out.mSize)),
                  qot::kNetSendTcp)) {
    mPending.pop_back();
    return false;
  }
  return true;
}

void CGameKit::OnAnswer(qotNetResponseParams* params) {
  if (!params || params->mConnection != mLink) return;
  res::CRes tree;
  const s32 size = params->mData.GetSize();
  if (size <= 0 || !ReadGameKitAnswer(params->mData.GetBuffer(), u32(size), tree)) return;
  const resLock answer(&tree);
  const s32 seq = answer.DictFind("Seq").AsInt(0);
  for (u32 i = 0; i < mPending.size(); ++i) {
    if (mPending[i].mSeq != seq) continue;
    const TPending pending = mPending[i];
    mPending.erase(mPending.begin() + i);
    TGKError error;
    error.mCode = answer.DictFind("Error").AsInt(kErrorCancelled);
    if (error.mCode) error.mDomain = qot::HashStringNS(answer.DictFind("Domain").AsString(""));
    if (pending.mAuthenticate && !error.IsError()) {
      mPlayerId = Text(answer.DictFind("PlayerId"));
      mAlias = Text(answer.DictFind("Alias"));
      mTokenProof = Text(answer.DictFind("TokenProof"));
      mAuthenticated = !mPlayerId.IsEmpty();
    }
    if (pending.mHandler) pending.mHandler(error, answer);
    return;
  }
}

bool CGameKit::Authenticate(const THandler& handler) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CRes params;
  if (!root.AddPair(qot::HashStringNS("PlayerId"), res::StrData(mConfiguredId.c_str())).ok ||
      !root.AddPair(qot::HashStringNS("Secret"), res::StrData(mSecret.c_str())).ok || !res::EditRes::ToRes(edit, params))
    return false;
  return Request("Authenticate", &params, handler);
}

bool CGameKit::LoadPlayers(const dtl::vector<qot::HashStringCS>& ids, const THandler& handler) {
  res::EditRes edit;
  auto list = edit.GetRoot().AddPair(qot::HashStringNS("Ids"), res::TYPE_ARRAY);
  bool built = list.ok;
  for (u32 i = 0; built && i < ids.size(); ++i) built = list.value.Add(res::StrData(ids[i].c_str())).ok;
  res::CRes params;
  return built && res::EditRes::ToRes(edit, params) && Request("LoadPlayers", &params, handler);
}

bool CGameKit::ReportAchievement(const char* identifier, double percent, const THandler& handler) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CRes params;
  return root.AddPair(qot::HashStringNS("Identifier"), res::StrData(identifier ? identifier : "")).ok &&
         root.AddPair(qot::HashStringNS("PercentComplete"), float(percent)).ok && res::EditRes::ToRes(edit, params) &&
         Request("ReportAchievement", &params, handler);
}

bool CGameKit::LoadScores(s32 playerScope, s32 timeScope, s32 location, s32 length, const char* category,
                          const THandler& handler) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CRes params;
  bool built = root.AddPair(qot::HashStringNS("PlayerScope"), playerScope).ok &&
               root.AddPair(qot::HashStringNS("TimeScope"), timeScope).ok &&
               root.AddPair(qot::HashStringNS("Location"), location).ok &&
               root.AddPair(qot::HashStringNS("Length"), length).ok;
  if (built && category && *category) built = root.AddPair(qot::HashStringNS("Category"), res::StrData(category)).ok;
  return built && res::EditRes::ToRes(edit, params) && Request("LoadScores", &params, handler);
}

bool CGameKit::ReportScore(const char* category, s64 value, const THandler& handler) {
  char text[32];
  sal::SPrintf(text, s32(sizeof text), "%lld", static_cast<long long>(value));
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CRes params;
  return root.AddPair(qot::HashStringNS("Category"), res::StrData(category ? category : "")).ok &&
         root.AddPair(qot::HashStringNS("Value"), res::StrData(text)).ok && res::EditRes::ToRes(edit, params) &&
         Request("ReportScore", &params, handler);
}

}  // namespace qoz::com
