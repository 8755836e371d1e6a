#pragma once
// A game session whose players and states the test sets, which writes down what it is asked to
// send (to whom, with which flags, the kind's name and the bytes), and which hands the adapter a
// kind's bytes as if a given peer had sent them.
#include <string>
#include <utility>
#include <vector>

#include "com/comPlayerInfo.h"
#include "com/game_session/CGameSession.h"
#include "qot/net/qotNetData.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::test {

class FakeGameSession : public com::CGameSession {
 public:
  struct TSent {
    u64 player;
    u32 flags;
    std::string name;
    std::vector<u8> bytes;
  };
  bool host = true;
  qotNetInt64 local = qotNetInt64(1ull);
  qotNetInt64 hostId = qotNetInt64(1ull);
  std::vector<TSent> sent;
  int broadcasts = 0;
  // A client's broadcasts (to all, through the host) are written down too, as sent to player 0.
  bool recordBroadcasts = false;
  int infos = 0;

  void Add(unsigned long long id, s32 state, bool leader = false) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerId(t, qotNetInt64((unsigned long long)id));
    comPlayerInfo::SetIsLeader(t, leader);
    // Listed among the players; a state of Connecting is set on the record afterwards.
    comPlayerInfo::SetLoadState(t, state == ePlayer_Connecting ? ePlayer_Lobby : state);
    if (comPlayerInfo* p = AddPlayer(t, qotNetInt64(), qotNetInt64(), -1)) p->mState = state;
  }
  std::vector<u64> SentTo() const {
    std::vector<u64> out;
    for (const auto& s : sent) out.push_back(s.player);
    return out;
  }
  // The sends of one kind, in order.
  std::vector<TSent> SentOf(const std::string& name) const {
    std::vector<TSent> out;
    for (const auto& s : sent)
      if (s.name == name) out.push_back(s);
    return out;
  }
  // The frame flag a client's broadcast carries when the host relays it to the other clients.
  static constexpr u16 kRelayedByHost = 1;
  // The kind's bytes arrive from the sender, as the session's receive path hands them on.
  void Deliver(const char* name, const std::vector<u8>& bytes, const qotNetInt64& sender, u16 frameFlags = 0) {
    comMsgParams params;
    params.mSender = sender;
    params.mHeader = u32(frameFlags) << 16;
    params.mData = qotNetData::CreateWithData(nullptr, -2, bytes.data(), s32(bytes.size()));
    const comMsgDesc desc = GetMsgDesc(HashStringNS(name));
    if (desc.IsValid()) desc.Call(params);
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
    const u8* b = data.GetBuffer();
    sent.push_back(TSent{player.GetValue(), flags, desc.GetName().c_str(),
                         std::vector<u8>(b, b + (data.GetSize() > 0 ? data.GetSize() : 0))});
    return true;
  }
  bool Broadcast(const comMsgDesc&, u32) override { return false; }
  bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) override {
    ++broadcasts;
    if (recordBroadcasts && desc.IsValid() && data.IsValid()) {
      const u8* b = data.GetBuffer();
      sent.push_back(TSent{0, flags, desc.GetName().c_str(),
                           std::vector<u8>(b, b + (data.GetSize() > 0 ? data.GetSize() : 0))});
    }
    return true;
  }
  void SetLocalPlayerInfo(const CPropTable&) override { ++infos; }
  comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64&, const CPropTable&) override { return nullptr; }
  void UpdatePlayerInfo(comPlayerInfo*, const CPropTable&) override {}
};

using FakeSession = FakeGameSession;

}  // namespace qoz::test
