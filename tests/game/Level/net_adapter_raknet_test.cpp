// The network adapter on networking-kit sessions, as on the LAN ones: two players quick-matched on a
// rooms server on 127.0.0.1, each adapter attached to its session; the match's kinds travel as
// session frames peer to peer, and a peer speaks only for what it owns.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Level/CNetAdapter.h"
#include "engine/com/ComTest.h"
#include "support/MessageRecorder.h"
#include "support/RakNetSessionSide.h"

namespace qoz::game {
namespace {

using test::Recorder;
using test::TRoomsServer;
using test::TSide;

struct NetAdapterRakNet : test::ComTest {
  std::optional<TRoomsServer> rooms;
  std::unique_ptr<TSide> a, b;
  CNetAdapter adapterA, adapterB;
  Recorder atA, atB;

  void Pump() {
    rooms->Drain();
    a->Pump();
    b->Pump();
    Round();
  }
  bool PumpUntil(const std::function<bool()>& done, int rounds = 6000) {
    for (int i = 0; i < rounds && !done(); ++i) Pump();
    return done();
  }
  void SetUp() override {
    ComTest::SetUp();
    rooms.emplace();
    ASSERT_TRUE(rooms->started);
    a = std::make_unique<TSide>();
    b = std::make_unique<TSide>();
    for (TSide* s : {a.get(), b.get()}) {
      s->server = com::kit::SystemAddress(0x7F000001u, rooms->Port());
      ASSERT_EQ(s->peer.Connect("127.0.0.1", rooms->Port(), nullptr, 0), com::kit::CONNECTION_ATTEMPT_STARTED);
      ASSERT_TRUE(PumpUntil([&] { return s->peer.IsConnected(com::kit::AddressOrGUID(s->server)); }));
      s->rooms.SetServerAddress(s->server);
      com::kit::Login_Func login;
      login.userGuid = s->Guid();
      login.userName = "quill";
      for (dtl::vector<u16>* list : {&login.list1, &login.list2, &login.list3}) list->push_back(s->Port());
      ASSERT_TRUE(s->rooms.ExecuteFunc(&login));
      ASSERT_TRUE(PumpUntil([&] { return s->loginResult == com::kit::REC_SUCCESS; }));
      ASSERT_TRUE(s->Start(com::CGameSession_RakNet::eRequest_QuickJoin, test::Match(), s == a.get() ? "ana" : "bea"));
    }
    ASSERT_TRUE(PumpUntil([&] {
      return a->Sees(*b) && a->Sees(*b)->GetState() == ePlayer_Lobby && b->Sees(*a) && b->Sees(*a)->GetState() == ePlayer_Lobby;
    }));
    // The host's adapter is ana's.
    if (!a->session.IsHost()) std::swap(a, b);
    adapterA.AttachGameSession(a->session);
    adapterB.AttachGameSession(b->session);
    for (auto pair : {std::make_pair(&atA, &adapterA), std::make_pair(&atB, &adapterB)}) {
      CChannel* in = &pair.second->GetInputChannel();
      pair.first->Listen<TMsgCreatePlayer>(in, "create");
      pair.first->Listen<TMsgEntityMovedNetwork>(in, "moved");
      pair.first->Listen<TMsgKillEmAll>(in, "kill");
    }
  }
  void TearDown() override {
    adapterA.DetachGameSession();
    adapterB.DetachGameSession();
    a.reset();
    b.reset();
    rooms.reset();
    ComTest::TearDown();
  }
};

TEST_F(NetAdapterRakNet, KindsTravelAsSessionFramesAndPeersSpeakOnlyForWhatTheyOwn) {
  const qotNetInt64 hostId = a->Id(), clientId = b->Id();
  EXPECT_TRUE(adapterA.IsHost());
  EXPECT_FALSE(adapterB.IsHost());
  EXPECT_EQ(adapterB.GetHostPlayerId(), hostId);
  // The host names the players' entities: slot 0 itself, slot 1 the other.
  TMsgCreatePlayer hostPlayer, clientPlayer;
  hostPlayer.mPlayerId = hostId, hostPlayer.mEntityId = 0x10000000u;
  clientPlayer.mPlayerId = clientId, clientPlayer.mEntityId = 0x20000000u, clientPlayer.mInitialLife = 80.0f;
  for (const TMsgCreatePlayer& m : {hostPlayer, clientPlayer}) {
    adapterA.SendMessageToPlayer(adapterA.GetLocalPlayerId(), m);
    adapterA.BroadcastMessage(m, true, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return atB.Got<TMsgCreatePlayer>().size() == 2; }));
  EXPECT_EQ(atB.Got<TMsgCreatePlayer>()[1].mInitialLife, 80.0f);
  EXPECT_EQ(adapterA.GetEntityOwner(0x20000000u), clientId);
  // The client moves its own entity and forges a move of the host's; a kill-all from the host comes
  // after both, so that everything before it has arrived.
  TMsgEntityMovedNetwork own, forged;
  own.mEntityId = 0x20000003u, own.mSequence = 4;
  forged.mEntityId = 0x10000000u;
  adapterB.SendMessageToPlayer(CNetAdapter::HostAddress(), forged);
  adapterB.SendMessageToPlayer(CNetAdapter::HostAddress(), own);
  ASSERT_TRUE(PumpUntil([&] { return !atA.Got<TMsgEntityMovedNetwork>().empty(); }));
  for (int i = 0; i < 20; ++i) Pump();
  ASSERT_EQ(atA.Got<TMsgEntityMovedNetwork>().size(), 1u);
  EXPECT_EQ(atA.Got<TMsgEntityMovedNetwork>()[0].mEntityId, 0x20000003u);
  adapterA.BroadcastMessage(TMsgKillEmAll{7}, true, 0);
  ASSERT_TRUE(PumpUntil([&] { return atB.Got<TMsgKillEmAll>().size() == 1; }));
  EXPECT_EQ(atB.Got<TMsgKillEmAll>()[0].mValue, 7);
}

}  // namespace
}  // namespace qoz::game
