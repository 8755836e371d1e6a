#pragma once
// A game session whose players and states a test sets, and which writes down what it is asked to
// send instead of sending it.
#include <utility>
#include <vector>

#include "com/game_session/CGameSession.h"
#include "com/comPlayerInfo.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::test {

class FakeSession : public com::CGameSession {
 public:
  bool host = true;
  qotNetInt64 local = qotNetInt64(1ull);
  qotNetInt64 hostId = qotNetInt64(1ull);
  std::vector<std::pair<u64, u32>> sent;  // player, flags
  int broadcasts = 0;
  int infos = 0;

  void Add(unsigned long long id, s32 state, bool leader = false) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerId(t, qotNetInt64((unsigned long long)id));
    comPlayerInfo::SetBool(t, "IsLeader", leader);
    // Listed among the players; a state of Connecting is set on the record afterwards.
    comPlayerInfo::SetLoadState(t, state == ePlayer_Connecting ? ePlayer_Lobby : state);
    if (comPlayerInfo* p = AddPlayer(t, qotNetInt64(), qotNetInt64(), -1)) p->mState = state;
  }
  std::vector<u64> SentTo() const {
    std::vector<u64> out;
    for (const auto& s : sent) out.push_back(s.first);
    return out;
  }
  void RequestClose() override {}
  qotNetInt64 GetHostId() const override { return hostId; }
  bool IsHost() const override { return host; }
  qotNetInt64 GetLocalPlayerId() const override { return local; }
  bool GetConnectMode() const override { return false; }
  qotNetConnectionStats* GetConnectionStats() const override { return nullptr; }
  void LoadFinished() override {}
  bool SendTo(const qotNetInt64&, const comMsgDesc&, u32) override { return false; }
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) override {
    if (!desc.IsValid() || !data.IsValid()) return false;
    sent.emplace_back(player.GetValue(), flags);
    return true;
  }
  bool Broadcast(const comMsgDesc&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, const qotNetData&, u32) override { return ++broadcasts, true; }
  void SetLocalPlayerInfo(const CPropTable&) override { ++infos; }
  comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64&, const CPropTable&) override { return nullptr; }
  void UpdatePlayerInfo(comPlayerInfo*, const CPropTable&) override {}
};

}  // namespace qoz::test
