#include "com/gcenter/CFriends_GCenter.h"

#include "com/comNames.h"
#include "res/EType.h"
#include "res/StrData.h"

namespace qoz::com {

namespace {

qot::HashStringConst kRequestFriends("RequestFriends");
qot::HashStringConst kCSID("CSID");

const CFriends_GCenter::TNamedProcess kNames[] = {{&kRequestFriends.Get(), eFriendsProcess_RequestFriends}};

enum EOp : s32 { eOp_Friends = 0, eOp_Players = 1 };

bool RequestFriends(CGameKit& kit, const CGameKit::THandler& handler, void*) { return kit.LoadFriends(handler); }
bool RequestPlayers(CGameKit& kit, const CGameKit::THandler& handler, void* ids) {
  return kit.LoadPlayers(*static_cast<const dtl::vector<qot::HashStringCS>*>(ids), handler);
}

}  // namespace

// ---- CFriends_GCenter ----

const CFriends_GCenter::TNamedProcess* CFriends_GCenter::GetNames(u32& count) const {
  count = 1;
  return kNames;
}

CQueryExec_GCenter* CFriends_GCenter::CreateExec() { return cfg::CreateObject<CQueryExec_Friends_GCenter>(0); }

void CFriends_GCenter::OnEnd() {
  mSession.Reset();
  mFriends.clear();
}

comUser CFriends_GCenter::FindFriend(const qot::HashStringNS& id) const {
  for (const comUser& user : mFriends)
    if (user.GetId() == id) return user;
  return comUser();
}

bool CFriends_GCenter::IsNotSessionUser(const qot::HashStringNS& id) const {
  const comUser user = mSession.GetLocalUser();
  return !(user.IsValid() && user.GetId() == id);
}

// ---- CQueryExec_Friends_GCenter ----

bool CQueryExec_Friends_GCenter::Start(const qot::HashStringNS&, const resLock&) {
  const auto added = mRoot.AddPair(names::kFriends.Get(), res::TYPE_ARRAY);
  if (!added.ok) return false;
  mFriendsCursor = added.value;
  Friends_GameCenterManager* platform = cfg::CreateObject<Friends_GameCenterManager>(0);
  if (!platform) return false;
  TakePlatform(platform);
  platform->retrieveFriends();
  return true;
}

void CQueryExec_Friends_GCenter::WriteFailurePayload(res::CEditResRef root) {
  mFriendsCursor = res::CEditResRef();
  root.AddPair(names::kFriends.Get(), res::TYPE_ARRAY);
}

void CQueryExec_Friends_GCenter::End() {
  mFriendsCursor = res::CEditResRef();
  CQueryExec_GCenter::End();
}

// ---- Friends_GameCenterManager ----

void Friends_GameCenterManager::retrieveFriends() {
  if (!mQueryExec) return;
  const CGameKit* kit = GetGameKit();
  if (!kit || !kit->IsAuthenticated() || !Send(eOp_Friends, &RequestFriends)) Exec()->FinishFailure();
}

void Friends_GameCenterManager::loadPlayerData() {
  dtl::vector<qot::HashStringCS> batch;
  for (u32 i = mNext; i < mIds.size() && batch.size() < kPlayersPerRequest; ++i) batch.push_back(mIds[i]);
  mNext += batch.size();
  if (!Send(eOp_Players, &RequestPlayers, &batch)) Exec()->FinishFailure();
}

void Friends_GameCenterManager::OnAnswer(s32 op, const TGKError& error, const resLock& answer) {
  if (!mQueryExec) return;
  if (error.IsError()) {
    Exec()->FinishFailure();
    return;
  }
  if (op == eOp_Friends) {
    mIds.clear();
    mNext = 0;
    const u32 count = GameKitArraySize(answer, "Friends");
    for (u32 i = 0; i < count; ++i) mIds.push_back(qot::HashStringCS(GameKitArrayItem(answer, "Friends", i).AsString("")));
    if (mIds.empty())
      Exec()->FinishSuccess();
    else
      loadPlayerData();
    return;
  }
  if (answer.DictFind("Players").GetType() != res::TYPE_ARRAY) {
    Exec()->FinishFailure();
    return;
  }
  const res::CEditResRef friends = Exec()->GetFriendsCursor();
  const u32 count = GameKitArraySize(answer, "Players");
  for (u32 i = 0; i < count; ++i) {
    const resLock player = GameKitArrayItem(answer, "Players", i);
    const char* id = player.DictFind("PlayerId").AsString("");
    res::EditRes extra;
    res::CRes extraInfo;
    if (!extra.GetRoot().AddPair(kCSID.Get(), res::StrData(id)).ok || !res::EditRes::ToRes(extra, extraInfo) ||
        !AddFriendRecord(friends, qot::HashStringNS(id), player.DictFind("Alias").AsString(""), resLock(&extraInfo))) {
      Exec()->FinishFailure();
      return;
    }
  }
  if (mNext < mIds.size())
    loadPlayerData();
  else
    Exec()->FinishSuccess();
}

}  // namespace qoz::com
