// The network adapter: offline delivery once the kinds are registered, player flags, and two
// adapters on a LAN host and client over 127.0.0.1 exchanging kinds, with peers' messages taken
// only from the host or the owner of what they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "Entities/CInventory.h"
#include "Game/CChannelRegistry.h"
#include "game/Entities/ComponentFixture.h"
#include "Level/CNetAdapter.h"
#include "qot/mem/CreateObjects.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/CGameSessionServer.h"
#include "engine/com/ComTest.h"
#include "engine/com/LanTestKit.h"
#include "support/FakeGameSession.h"
#include "support/MessageRecorder.h"

namespace qoz::game {
namespace {

using test::Recorder;

struct NetAdapter : test::ComTest {};

TEST_F(NetAdapter, OfflineDeliversLocallyOnlyOnceTheKindsAreRegistered) {
  CNetAdapter adapter;
  EXPECT_TRUE(adapter.IsHost());
  EXPECT_TRUE(adapter.IsLocalTarget(CNetAdapter::HostAddress()));
  EXPECT_TRUE(adapter.IsLocalTarget(CNetAdapter::OfflinePlayerId()));
  EXPECT_FALSE(adapter.IsLocalTarget(qotNetInt64(5ull)));
  EXPECT_EQ(adapter.GetLocalPlayerId(), CNetAdapter::OfflinePlayerId());
  EXPECT_EQ(adapter.GetPlayerState(qotNetInt64(5ull)), -1);

  Recorder heard;
  heard.Listen<TMsgKillEmAll>(&adapter.GetInputChannel(), "kill");
  heard.Listen<TMsgReload>(&adapter.GetInputChannel(), "reload");
  heard.Listen<TMsgShootResult>(&adapter.GetInputChannel(), "shot");
  adapter.SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgKillEmAll{1});
  EXPECT_TRUE(heard.trace.empty());

  adapter.AttachGameSession(comGameSession());
  EXPECT_EQ(adapter.GetRegisteredCount(), 33u);
  adapter.SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgKillEmAll{1});
  ASSERT_EQ(heard.Got<TMsgKillEmAll>().size(), 1u);

  // Local delivery reads the bytes as an arrival would: missing ones keep the defaults.
  const u8 eight[8] = {0, 0, 0, 0, 9, 0, 0, 0};
  adapter.SendToPlayer(CNetAdapter::OfflinePlayerId(), dtl::TypeId<TMsgReload>::Id(), eight, 8, true, 0);
  ASSERT_EQ(heard.Got<TMsgReload>().size(), 1u);
  EXPECT_EQ(heard.Got<TMsgReload>()[0].mState, 9);
  EXPECT_EQ(heard.Got<TMsgReload>()[0].mEntityId, -1);
  EXPECT_EQ(heard.Got<TMsgReload>()[0].mValue, -1);

  // A bot's player: never sent (nothing is, offline), but delivered here when asked.
  const qotNetInt64 bot(0x42ull);
  adapter.SetPlayerFlags(bot, CNetAdapter::kNeverSend, true);
  EXPECT_EQ(adapter.SendMessageToPlayer(bot, TMsgKillEmAll{2}), CNetAdapter::kNoSession);
  EXPECT_EQ(heard.Got<TMsgKillEmAll>().size(), 1u);
  adapter.SetPlayerFlags(bot, CNetAdapter::kDeliverLocally, true);
  adapter.SendMessageToPlayer(bot, TMsgKillEmAll{3});
  ASSERT_EQ(heard.Got<TMsgKillEmAll>().size(), 2u);
  EXPECT_EQ(heard.Got<TMsgKillEmAll>()[1].mValue, 3);
  adapter.SetPlayerFlags(bot, CNetAdapter::kDeliverLocally, false);
  EXPECT_EQ(adapter.GetPlayerFlags(bot), CNetAdapter::kNeverSend);

  // The relayed kinds go nowhere without a session, and never come back in.
  adapter.GetOutputChannel().SendMessage(TMsgShootResult());
  EXPECT_TRUE(heard.Got<TMsgShootResult>().empty());

  // Attaching again replaces every kind; detaching empties the registry.
  adapter.AttachGameSession(comGameSession());
  EXPECT_EQ(adapter.GetRegisteredCount(), 33u);
  adapter.DetachGameSession();
  EXPECT_EQ(adapter.GetRegisteredCount(), 0u);
  adapter.SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgKillEmAll{1});
  EXPECT_EQ(heard.Got<TMsgKillEmAll>().size(), 2u);
  adapter.AttachGameSession(comGameSession());
  EXPECT_EQ(adapter.GetRegisteredCount(), 33u);
}

TEST_F(NetAdapter, SingletonAndChannelsAreFoundByName) {
  CNetAdapter* adapter = CNetAdapter::Get();
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(CNetAdapter::Get(), adapter);
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("NetInputChannel"), &adapter->GetInputChannel());
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("NetOutputChannel"), &adapter->GetOutputChannel());
  CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_FALSE(CSingleton<CNetAdapter>::Exists());
}

TEST_F(NetAdapter, PartyStatusFollowsTheAttachedPartyOnly) {
  CNetAdapter adapter;
  Recorder heard;
  heard.Listen<TMsgPartyStatusChanged>(&adapter.GetInputChannel(), "party");
  auto* made = cfg::CreateObject<com::CParty>(0);
  ASSERT_NE(made, nullptr);
  const comParty party(made);
  made->mLocalMemberId = qotNetInt64(1ull);
  made->mLeaderId = qotNetInt64(2ull);
  auto* otherMade = cfg::CreateObject<com::CParty>(0);
  ASSERT_NE(otherMade, nullptr);
  const comParty other(otherMade);
  other.AddResultDelegate(comParty::TResultDelegate());

  EXPECT_FALSE(adapter.IsPartyLeader());
  adapter.AttachParty(party);
  EXPECT_FALSE(adapter.IsPartyLeader());
  made->mLeaderId = qotNetInt64(1ull);
  EXPECT_TRUE(adapter.IsPartyLeader());
  made->Notify(comParty::eResult_LeaderChanged, nullptr);
  // Another party's news, and a result past the five, say nothing.
  adapter.AttachParty(party);
  otherMade->Notify(comParty::eResult_MemberJoined, nullptr);
  made->Notify(comParty::EResult(5), nullptr);
  made->Notify(comParty::eResult_PartyLeft, nullptr);
  adapter.DetachParty();
  made->Notify(comParty::eResult_MemberLeft, nullptr);

  std::vector<std::pair<s32, bool>> got;
  for (const TMsgPartyStatusChanged& m : heard.Got<TMsgPartyStatusChanged>()) got.emplace_back(m.mStatus, m.mParty != nullptr);
  const std::vector<std::pair<s32, bool>> expected = {{0, true}, {4, true}, {0, true}, {6, true}, {1, false}};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(adapter.GetParty().IsValid());
}

// A LAN host and one client in this process, each with its own adapter.
struct NetAdapterLan : test::ComTest {
  comGameSession host, client;
  test::lan::TLog hostLog, clientLog;
  CNetAdapter hostAdapter, clientAdapter;
  Recorder atHost, atClient;
  qotNetInt64 hostId, clientId;

  void SetUp() override {
    ComTest::SetUp();
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetMatchName(match, HashStringCS("Sala"));
    comTableInfo::SetGameMode(match, HashStringNS("dm"));
    comTableInfo::SetMaxFactions(match, 2);
    comTableInfo::SetMaxPlayersForFaction(match, 2);
    ASSERT_TRUE(com::CGameSessionServer::Create(host, comMatchBrowser(), 0, match, Named("Host"), hostLog.Delegate(), nullptr));
    ASSERT_TRUE(Pump([&] { return host.GetStatus() == 3; })) << host.GetStatus() << " " << hostLog.events.size()
                                                             << (hostLog.events.empty() ? "" : hostLog.events[0].text);
    CPropTable where;
    where.CreateBody();
    comTableInfo::SetServerEndpoint(where, HashStringNS("127.0.0.1"), u16(static_cast<com::CGameSessionServer*>(host.Get())->GetListener().GetPort()), qotNetInt64());
    ASSERT_TRUE(com::CGameSessionClient::Create(client, where, Named("Ana"), clientLog.Delegate(), nullptr));
    ASSERT_TRUE(Pump([&] { return client.GetStatus() == 3 && client.GetPlayers().size() == 2 && host.GetPlayers().size() == 2; }));
    hostAdapter.AttachGameSession(host);
    clientAdapter.AttachGameSession(client);
    hostId = host.GetLocalPlayerId();
    clientId = client.GetLocalPlayerId();
    for (auto pair : {std::make_pair(&atHost, &hostAdapter), std::make_pair(&atClient, &clientAdapter)}) {
      CChannel* in = &pair.second->GetInputChannel();
      pair.first->Listen<TMsgCreatePlayer>(in, "create");
      pair.first->Listen<TMsgEntityMovedNetwork>(in, "moved");
      pair.first->Listen<TMsgKillEmAll>(in, "kill");
      pair.first->Listen<TMsgDamageDone>(in, "damage");
      pair.first->Listen<TMsgLevelStatusChanged>(in, "status");
      pair.first->Listen<TMsgSyncEntitiesId>(in, "sync");
      pair.first->Listen<TMsgPlayerLost>(in, "lost");
    }
  }
  void TearDown() override {
    hostAdapter.DetachGameSession();
    clientAdapter.DetachGameSession();
    client.Reset();
    host.Reset();
    ComTest::TearDown();
  }
  static CPropTable Named(const char* name) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerName(t, HashStringCS(name));
    return t;
  }
};

TEST_F(NetAdapterLan, KindsTravelBothWaysAndPeersSpeakOnlyForWhatTheyOwn) {
  ASSERT_TRUE(hostId.IsValid());
  ASSERT_TRUE(clientId.IsValid());
  EXPECT_TRUE(hostAdapter.IsHost());
  EXPECT_FALSE(clientAdapter.IsHost());
  EXPECT_EQ(clientAdapter.GetHostPlayerId(), hostId);
  EXPECT_EQ(hostAdapter.GetHostPlayerId(), hostId);
  EXPECT_EQ(clientAdapter.GetLocalPlayerId(), clientId);
  dtl::vector<qotNetInt64> ids;
  clientAdapter.CollectPlayerIds(&ids);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_TRUE(clientAdapter.IsLocalTarget(clientId));
  EXPECT_FALSE(clientAdapter.IsLocalTarget(CNetAdapter::HostAddress()));

  // The host's match controller names the players' entities: slot 0 the host, slot 1 the client.
  TMsgCreatePlayer hostPlayer, clientPlayer;
  hostPlayer.mPlayerId = hostId, hostPlayer.mEntityId = 0x10000000u;
  clientPlayer.mPlayerId = clientId, clientPlayer.mEntityId = 0x20000000u, clientPlayer.mInitialLife = 80.0f;
  for (const TMsgCreatePlayer& m : {hostPlayer, clientPlayer}) {
    hostAdapter.SendMessageToPlayer(hostAdapter.GetLocalPlayerId(), m);
    hostAdapter.BroadcastMessage(m, true, 0);
  }
  ASSERT_TRUE(Pump([&] { return atClient.Got<TMsgCreatePlayer>().size() == 2; }));
  EXPECT_EQ(atClient.Got<TMsgCreatePlayer>()[1].mInitialLife, 80.0f);
  EXPECT_EQ(clientAdapter.GetEntityOwner(0x20000005u), clientId);
  EXPECT_EQ(hostAdapter.GetEntityOwner(0x20000000u), clientId);
  EXPECT_EQ(hostAdapter.GetEntityOwner(0x00000007u), hostId);

  // The client moves its own entity (unreliable) and forges a move of the host's and a kill-all;
  // a marker sent last tells when everything before it has come.
  TMsgEntityMovedNetwork own, forged;
  own.mEntityId = 0x20000003u, own.mSequence = 4, own.mSendFlag = 0;
  own.mPlacement.mPosition = GVec3<float>{1.5f, 2.0f, 0.0f};
  forged.mEntityId = 0x10000000u;
  clientAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), forged);
  clientAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgKillEmAll{1});
  TMsgLevelStatusChanged otherStatus{8, hostId, nullptr};
  clientAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), otherStatus);
  TMsgSyncEntitiesId sync{0x10000000u, 50};
  clientAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), sync);
  clientAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), own, false);
  TMsgLevelStatusChanged ownStatus{8, clientId, nullptr};
  clientAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), ownStatus);
  ASSERT_TRUE(Pump([&] { return atHost.Got<TMsgLevelStatusChanged>().size() == 1; }));
  Rounds(20);
  ASSERT_EQ(atHost.Got<TMsgEntityMovedNetwork>().size(), 1u);
  EXPECT_EQ(atHost.Got<TMsgEntityMovedNetwork>()[0].mEntityId, 0x20000003u);
  EXPECT_EQ(atHost.Got<TMsgEntityMovedNetwork>()[0].mPlacement.mPosition.x, 1.5f);
  EXPECT_TRUE(atHost.Got<TMsgKillEmAll>().empty());
  EXPECT_TRUE(atHost.Got<TMsgSyncEntitiesId>().empty());
  EXPECT_EQ(atHost.Got<TMsgLevelStatusChanged>()[0].mNetId, clientId);

  // The client's relayed damage (of its own entity, whose damage it applies) reaches the host with
  // its true sender; the host's word reaches the client, sync counters included.
  TMsgDamageDone damage;
  damage.mAttackerId = 0x10000000u, damage.mVictimId = 0x20000003, damage.mDamage = 12.0f;
  clientAdapter.GetOutputChannel().SendMessage(damage);
  hostAdapter.BroadcastMessage(TMsgKillEmAll{7}, true, 0);
  hostAdapter.SendMessageToPlayer(clientId, sync);
  ASSERT_TRUE(Pump([&] {
    return atHost.Got<TMsgDamageDone>().size() == 1 && atClient.Got<TMsgKillEmAll>().size() == 1 &&
           atClient.Got<TMsgSyncEntitiesId>().size() == 1;
  }));
  EXPECT_EQ(atHost.Got<TMsgDamageDone>()[0].mDamage, 12.0f);
  EXPECT_EQ(atClient.Got<TMsgKillEmAll>()[0].mValue, 7);
  EXPECT_EQ(atClient.Got<TMsgSyncEntitiesId>()[0].mNextNumber, 50);
  // The client's own damage is not posted back to it.
  EXPECT_TRUE(atClient.Got<TMsgDamageDone>().empty());

  // A broadcast for players in the match reaches nobody still in the lobby.
  hostAdapter.BroadcastMessage(TMsgKillEmAll{8});
  hostAdapter.SendMessageToPlayer(clientId, TMsgKillEmAll{9});
  ASSERT_TRUE(Pump([&] { return atClient.Got<TMsgKillEmAll>().size() >= 2; }));
  Rounds(20);
  ASSERT_EQ(atClient.Got<TMsgKillEmAll>().size(), 2u);
  EXPECT_EQ(atClient.Got<TMsgKillEmAll>()[1].mValue, 9);

  // A bot's player is never sent to.
  const qotNetInt64 bot(0x77ull);
  hostAdapter.SetPlayerFlags(bot, CNetAdapter::kNeverSend, true);
  EXPECT_EQ(hostAdapter.SendMessageToPlayer(bot, TMsgKillEmAll{1}), CNetAdapter::kNotSent);
}

// What the client hears with bit 0 was passed on by a listener that checked nothing and names only
// the host: it is taken for no entity, not even another client's; the host's own word is.
TEST_F(NetAdapterLan, RelayedMessagesAreNeverTaken) {
  CNetAdapter::TSender relayed;
  relayed.mLocal = false;
  relayed.mRelayed = true;
  relayed.mId = hostId;
  const qotNetInt64 other(0x1234ull);
  clientAdapter.SetEntityOwner(0x10000000u, hostId);
  clientAdapter.SetEntityOwner(0x20000000u, clientId);
  clientAdapter.SetEntityOwner(0x30000000u, other);
  const qotNetInt64 none;
  for (u32 entity : {0x10000001u, 0x20000001u, 0x00000009u, 0x40000001u, 0x30000001u})
    EXPECT_FALSE(clientAdapter.MayAccept(kNetEntityMovedNetwork, entity, none, relayed)) << std::hex << entity;
  EXPECT_FALSE(clientAdapter.MayAccept(kNetKillEmAll, 0xFFFFFFFFu, none, relayed));
  EXPECT_FALSE(clientAdapter.MayAccept(kNetLevelStatusChanged, 0xFFFFFFFFu, hostId, relayed));
  // From the host itself: anything but what only this device makes.
  CNetAdapter::TSender fromHost = relayed;
  fromHost.mRelayed = false;
  EXPECT_TRUE(clientAdapter.MayAccept(kNetKillEmAll, 0xFFFFFFFFu, none, fromHost));
  EXPECT_TRUE(clientAdapter.MayAccept(kNetEntityMovedNetwork, 0x30000001u, none, fromHost));
  EXPECT_TRUE(clientAdapter.MayAccept(kNetEntityMovedNetwork, 0x20000001u, none, fromHost));
  EXPECT_FALSE(clientAdapter.MayAccept(kNetPlayerLost, 0xFFFFFFFFu, none, fromHost));
}

// Over the network even the host can only say that it itself, as a new host, is ready: naming a new
// host, or telling a peer that it is the new one, is that peer's own session's word (its adapter
// posts it), or a host could end every client's match, or make any of them host it.
TEST_F(NetAdapterLan, OnlyAPeersOwnReadyReportOfAChangeOfHostIsTakenFromTheNetwork) {
  atClient.Listen<TMsgHostMigrationStatus>(&clientAdapter.GetInputChannel(), "migration");
  TMsgHostMigrationStatus named, told, forOther, ready;
  named.mHostId = hostId, named.mStage = 1, named.mLocalHost = 0;
  told.mHostId = clientId, told.mStage = 0, told.mLocalHost = 1;
  forOther.mHostId = clientId, forOther.mStage = 0, forOther.mLocalHost = 0;
  ready.mHostId = hostId, ready.mStage = 0, ready.mLocalHost = 0;
  for (const TMsgHostMigrationStatus& m : {named, told, forOther, ready}) hostAdapter.SendMessageToPlayer(clientId, m);
  ASSERT_TRUE(Pump([&] { return !atClient.Got<TMsgHostMigrationStatus>().empty(); }));
  Rounds(20);
  ASSERT_EQ(atClient.Got<TMsgHostMigrationStatus>().size(), 1u);
  EXPECT_EQ(atClient.Got<TMsgHostMigrationStatus>()[0].mHostId, hostId);
  EXPECT_EQ(atClient.Got<TMsgHostMigrationStatus>()[0].mStage, 0u);
}

// Three clients: one forges a move of another client's entity in a broadcast. The host, which
// knows who sent it, refuses it and passes it on to nobody, so the third client never takes it;
// the forger's own moves reach both other clients, passed on by the host, and a client's send to
// the host alone goes no further.
TEST_F(NetAdapterLan, AClientCannotSpeakForAnotherClientThroughTheHost) {
  const u16 port = u16(static_cast<com::CGameSessionServer*>(host.Get())->GetListener().GetPort());
  comGameSession bea, cid;
  test::lan::TLog beaLog, cidLog;
  CNetAdapter beaAdapter, cidAdapter;
  Recorder atBea, atCid;
  for (auto [session, log, who] : {std::make_tuple(&bea, &beaLog, "Bea"), std::make_tuple(&cid, &cidLog, "Cid")}) {
    CPropTable where;
    where.CreateBody();
    comTableInfo::SetServerEndpoint(where, HashStringNS("127.0.0.1"), port, qotNetInt64());
    ASSERT_TRUE(com::CGameSessionClient::Create(*session, where, Named(who), log->Delegate(), nullptr));
  }
  ASSERT_TRUE(Pump([&] {
    for (const comGameSession* s : {&host, &client, &bea, &cid})
      if (s->GetStatus() != 3 || s->GetPlayers().size() != 4) return false;
    return true;
  }));
  beaAdapter.AttachGameSession(bea);
  cidAdapter.AttachGameSession(cid);
  for (auto pair : {std::make_pair(&atBea, &beaAdapter), std::make_pair(&atCid, &cidAdapter)}) {
    pair.first->Listen<TMsgCreatePlayer>(&pair.second->GetInputChannel(), "create");
    pair.first->Listen<TMsgEntityMovedNetwork>(&pair.second->GetInputChannel(), "moved");
  }
  // Slot 1 the host, 2 Ana, 3 Bea, 4 Cid.
  const std::pair<qotNetInt64, u32> players[] = {{hostId, 0x10000000u},
                                                 {clientId, 0x20000000u},
                                                 {bea.GetLocalPlayerId(), 0x30000000u},
                                                 {cid.GetLocalPlayerId(), 0x40000000u}};
  for (const auto& [player, entity] : players) {
    TMsgCreatePlayer create;
    create.mPlayerId = player, create.mEntityId = entity;
    hostAdapter.SendMessageToPlayer(hostAdapter.GetLocalPlayerId(), create);
    hostAdapter.BroadcastMessage(create, true, 0);
  }
  ASSERT_TRUE(Pump([&] {
    return atClient.Got<TMsgCreatePlayer>().size() == 4 && atBea.Got<TMsgCreatePlayer>().size() == 4 &&
           atCid.Got<TMsgCreatePlayer>().size() == 4;
  }));
  EXPECT_EQ(cidAdapter.GetEntityOwner(0x20000001u), clientId);

  TMsgEntityMovedNetwork forged, own, toHostOnly, last;
  forged.mEntityId = 0x20000001u, forged.mSequence = 66;
  own.mEntityId = 0x30000001u, own.mSequence = 7, own.mSendFlag = 0;
  own.mPlacement.mPosition = GVec3<float>{3.0f, 0.5f, -2.0f};
  toHostOnly.mEntityId = 0x30000002u;
  last.mEntityId = 0x30000003u;
  beaAdapter.BroadcastMessage(forged, true, 0);
  beaAdapter.BroadcastMessage(own, false, 0);
  beaAdapter.SendMessageToPlayer(CNetAdapter::HostAddress(), toHostOnly);
  beaAdapter.BroadcastMessage(last, true, 0);
  ASSERT_TRUE(Pump([&] {
    const auto has = [](Recorder& r) {
      for (const TMsgEntityMovedNetwork& m : r.Got<TMsgEntityMovedNetwork>())
        if (m.mEntityId == 0x30000003u) return true;
      return false;
    };
    return has(atHost) && has(atClient) && has(atCid);
  }));
  Rounds(20);
  const auto ids = [](Recorder& r) {
    std::vector<u32> out;
    for (const TMsgEntityMovedNetwork& m : r.Got<TMsgEntityMovedNetwork>()) out.push_back(m.mEntityId);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(ids(atHost), (std::vector<u32>{0x30000001u, 0x30000002u, 0x30000003u}));
  for (Recorder* r : {&atClient, &atCid}) {
    EXPECT_EQ(ids(*r), (std::vector<u32>{0x30000001u, 0x30000003u}));
    for (const TMsgEntityMovedNetwork& m : r->Got<TMsgEntityMovedNetwork>())
      if (m.mEntityId == 0x30000001u) {
        EXPECT_EQ(m.mSequence, 7);
        EXPECT_EQ(m.mPlacement.mPosition.z, -2.0f);
      }
  }
  EXPECT_TRUE(atBea.Got<TMsgEntityMovedNetwork>().empty());
  beaAdapter.DetachGameSession();
  cidAdapter.DetachGameSession();
  bea.Reset();
  cid.Reset();
  Rounds(20);
}

// A host handler that detaches the adapter while a client's broadcast is delivered: the adapter
// neither passes it on nor touches the kind it has just let go.
struct DetachOnMove : CWeakRefTarget {
  CNetAdapter* adapter = nullptr;
  int calls = 0;
  void OnMoved(const TMsgEntityMovedNetwork*) {
    ++calls;
    adapter->DetachGameSession();
  }
};
TEST_F(NetAdapterLan, AHandlerDetachingDuringABroadcastsDeliveryIsSafe) {
  hostAdapter.SetEntityOwner(0x20000000u, clientId);
  DetachOnMove detach;
  detach.adapter = &hostAdapter;
  hostAdapter.GetInputChannel().RegisterCallback(&detach, &DetachOnMove::OnMoved);
  TMsgEntityMovedNetwork own;
  own.mEntityId = 0x20000001u;
  clientAdapter.BroadcastMessage(own, true, 0);
  ASSERT_TRUE(Pump([&] { return detach.calls == 1; }));
  Rounds(20);
  EXPECT_EQ(detach.calls, 1);
  EXPECT_EQ(hostAdapter.GetRegisteredCount(), 0u);
  hostAdapter.GetInputChannel().RemoveCallback(&detach, &DetachOnMove::OnMoved);
}

TEST_F(NetAdapterLan, ALostPlayerIsToldLocallyAndItsEntitiesLoseTheirOwner) {
  hostAdapter.SetEntityOwner(0x20000000u, clientId);
  clientAdapter.DetachGameSession();
  client.Reset();
  ASSERT_TRUE(Pump([&] { return atHost.Got<TMsgPlayerLost>().size() == 1; }));
  EXPECT_EQ(atHost.Got<TMsgPlayerLost>()[0].mPlayerId, clientId);
  EXPECT_EQ(atHost.Got<TMsgPlayerLost>()[0].mFlag, 1);
  EXPECT_FALSE(hostAdapter.GetEntityOwner(0x20000000u).IsValid());
}

}  // namespace
}  // namespace qoz::game

namespace qoz::test {
namespace {

using namespace game;

// Entities with inventories in a small level whose manager answers searches by id.
class NetAdapterSwap : public ComponentTest {
 protected:
  struct Finder : CWeakRefTarget {
    FakeEntityMgr* mgr = nullptr;
    void On(const TMsgFindEntity* msg) {
      if (msg->mMode == TMsgFindEntity::kById) const_cast<TMsgFindEntity*>(msg)->mResult = mgr->Find(msg->mEntityId);
    }
  };
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_TRUE(LoadEntities("inventory.txt",
                             "{ .entities {"
                             "  .soldier { .type player .items [ pistol rifle ] }"
                             "  .pistol { .type weapon .add_visuals { } .weapon_desc { .shoot_type dummy } }"
                             "  .rifle { .type weapon .weapon_desc { .shoot_type dummy } } } }"));
    finder.mgr = mMgr.get();
    Level()->RegisterCallback<TMsgFindEntity>(&finder, &Finder::On);
  }
  Finder finder;
};

// Item ids are this device's own: a swap names its item, and the receiver takes its own item of
// that name.
TEST_F(NetAdapterSwap, AWeaponSwapTravelsByItemName) {
  CEntity* soldier = Create("soldier", 0x10000000);
  ASSERT_NE(soldier, nullptr);
  const CInventory* inventory = soldier->GetComponent<CInventory>();
  ASSERT_NE(inventory, nullptr);
  const s32 rifle = inventory->FindItemByName("rifle", false);
  ASSERT_NE(rifle, -1);

  CNetAdapter adapter;
  adapter.AttachGameSession(comGameSession());
  Recorder heard;
  heard.Listen<TMsgSwapWeapon>(&adapter.GetInputChannel(), "swap");
  const TMsgSwapWeapon swap{0, 1, 0x10000000, -1, rifle};
  const u32 n = adapter.PackMessage(swap);
  ASSERT_EQ(n, 20u + 4u + 5u);
  EXPECT_EQ(std::memcmp(adapter.GetScratch() + 20, "\x05\0\0\0rifle", 9), 0);

  // As another device would send it: its own id for the rifle.
  u8 bytes[64];
  const u32 m = NetPack(TMsgSwapWeapon{0, 1, 0x10000000, -1, 999}, "RIFLE", bytes, sizeof bytes);
  adapter.SendToPlayer(CNetAdapter::HostAddress(), dtl::TypeId<TMsgSwapWeapon>::Id(), bytes, m, true, 0);
  const u32 none = NetPack(TMsgSwapWeapon{0, 1, 0x10000000, -1, 999}, "bazooka", bytes, sizeof bytes);
  adapter.SendToPlayer(CNetAdapter::HostAddress(), dtl::TypeId<TMsgSwapWeapon>::Id(), bytes, none, true, 0);
  // No name at all: the sender's id would be some other item here. And a swap to no weapon stays one
  // whatever follows it.
  const u32 bare = NetPack(TMsgSwapWeapon{0, 1, 0x10000000, -1, 999}, nullptr, bytes, sizeof bytes);
  ASSERT_EQ(bare, 20u);
  adapter.SendToPlayer(CNetAdapter::HostAddress(), dtl::TypeId<TMsgSwapWeapon>::Id(), bytes, bare, true, 0);
  const u32 empty = NetPack(TMsgSwapWeapon{0, 1, 0x10000000, 2, -1}, nullptr, bytes, sizeof bytes);
  std::memcpy(bytes + empty, "\x05\0\0\0rifle", 9);
  adapter.SendToPlayer(CNetAdapter::HostAddress(), dtl::TypeId<TMsgSwapWeapon>::Id(), bytes, empty + 9, true, 0);
  ASSERT_EQ(heard.Got<TMsgSwapWeapon>().size(), 4u);
  EXPECT_EQ(heard.Got<TMsgSwapWeapon>()[0].mNewItem, rifle);
  EXPECT_EQ(heard.Got<TMsgSwapWeapon>()[1].mNewItem, -1);
  EXPECT_EQ(heard.Got<TMsgSwapWeapon>()[2].mNewItem, -1);
  EXPECT_EQ(heard.Got<TMsgSwapWeapon>()[3].mNewItem, -1);
  EXPECT_EQ(heard.Got<TMsgSwapWeapon>()[3].mOldItem, 2);
  adapter.DetachGameSession();
}

}  // namespace
}  // namespace qoz::test

namespace qoz::game {
namespace {

using test::FakeSession;

struct NetAdapterSession : test::ComTest {
  FakeSession* fake = nullptr;
  comGameSession session;
  CNetAdapter adapter;
  Recorder heard;

  void SetUp() override {
    ComTest::SetUp();
    fake = cfg::CreateObject<FakeSession>(0);
    ASSERT_NE(fake, nullptr);
    session = comGameSession(fake);
    ASSERT_TRUE(fake->Init(comGameSession::TResultDelegate(), nullptr));
    fake->Add(1, ePlayer_Playing);
    fake->Add(2, ePlayer_Connecting);
    fake->Add(3, ePlayer_Lobby, true);
    fake->Add(4, ePlayer_Playing);
    fake->Add(5, ePlayer_Playing);
    adapter.AttachGameSession(session);
    heard.Listen<TMsgHostMigrationStatus>(&adapter.GetInputChannel(), "migration");
    heard.Listen<TMsgPlayerLost>(&adapter.GetInputChannel(), "lost");
  }
  void TearDown() override {
    adapter.DetachGameSession();
    session.Reset();
    ComTest::TearDown();
  }
};

TEST_F(NetAdapterSession, TheHostBroadcastsToPlayersInTheMaskedStatesOnly) {
  EXPECT_EQ(adapter.GetLocalPlayerId(), qotNetInt64(1ull));
  EXPECT_EQ(adapter.GetPlayerState(qotNetInt64(3ull)), ePlayer_Lobby);
  adapter.SetPlayerFlags(qotNetInt64(5ull), CNetAdapter::kNeverSend, true);
  adapter.BroadcastMessage(TMsgKillEmAll{1});
  EXPECT_EQ(fake->SentTo(), std::vector<u64>({4}));
  fake->sent.clear();
  // Mask 0: every state but Connecting; never the local player, never a bot's.
  adapter.BroadcastMessage(TMsgEntityMovedNetwork(), false, 0);
  EXPECT_EQ(fake->SentTo(), std::vector<u64>({3, 4}));
  for (const auto& s : fake->sent) EXPECT_EQ(s.flags, 2u);
  EXPECT_EQ(fake->broadcasts, 0);

  fake->sent.clear();
  EXPECT_EQ(adapter.SendMessageToPlayer(qotNetInt64(5ull), TMsgKillEmAll{1}), CNetAdapter::kNotSent);
  adapter.SendMessageToPlayer(qotNetInt64(9ull), TMsgKillEmAll{1});
  EXPECT_TRUE(fake->sent.empty());
  adapter.SendMessageToPlayer(qotNetInt64(3ull), TMsgKillEmAll{1});
  EXPECT_EQ(fake->SentTo(), std::vector<u64>({3}));
  EXPECT_EQ(fake->sent[0].flags, 0u);
}

TEST_F(NetAdapterSession, AClientSendsToTheHostAndBroadcastsThroughIt) {
  fake->host = false;
  fake->hostId = qotNetInt64(3ull);
  EXPECT_FALSE(adapter.IsHost());
  EXPECT_EQ(adapter.GetHostPlayerId(), qotNetInt64(3ull));
  adapter.SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgRequestPickUp{1, 0x10000000u});
  EXPECT_EQ(fake->SentTo(), std::vector<u64>({3}));
  adapter.BroadcastMessage(TMsgKillEmAll{1});
  EXPECT_EQ(fake->broadcasts, 1);
  EXPECT_EQ(fake->sent.size(), 1u);
}

TEST_F(NetAdapterSession, SessionResultsAreToldLocally) {
  fake->Notify(comGameSession::eResult_MigrationFinished, nullptr, HashStringCS());
  ASSERT_EQ(heard.Got<TMsgHostMigrationStatus>().size(), 2u);
  EXPECT_EQ(heard.Got<TMsgHostMigrationStatus>()[0].mStage, 1u);
  EXPECT_EQ(heard.Got<TMsgHostMigrationStatus>()[0].mLocalHost, 1);
  EXPECT_EQ(heard.Got<TMsgHostMigrationStatus>()[0].mHostId, qotNetInt64(1ull));
  EXPECT_EQ(heard.Got<TMsgHostMigrationStatus>()[1].mStage, 0u);

  fake->host = false;
  fake->Notify(comGameSession::eResult_MigrationFinished, nullptr, HashStringCS());
  ASSERT_EQ(heard.Got<TMsgHostMigrationStatus>().size(), 3u);
  EXPECT_EQ(heard.Got<TMsgHostMigrationStatus>()[2].mHostId, qotNetInt64(3ull));
  EXPECT_EQ(heard.Got<TMsgHostMigrationStatus>()[2].mLocalHost, 0);

  adapter.SetEntityOwner(0x40000000u, qotNetInt64(4ull));
  fake->Notify(comGameSession::eResult_PlayerRemoved, fake->FindPlayer(qotNetInt64(4ull)), HashStringCS());
  ASSERT_EQ(heard.Got<TMsgPlayerLost>().size(), 1u);
  EXPECT_EQ(heard.Got<TMsgPlayerLost>()[0].mPlayerId, qotNetInt64(4ull));
  EXPECT_FALSE(adapter.GetEntityOwner(0x40000001u).IsValid());
  // Other results say nothing.
  fake->Notify(comGameSession::eResult_PlayerAdded, fake->FindPlayer(qotNetInt64(3ull)), HashStringCS());
  EXPECT_EQ(heard.trace.size(), 4u);
}

TEST_F(NetAdapterSession, PlayerGameInformationGoesThroughTheInputChannel) {
  CPropTable info;
  info.CreateBody();
  adapter.GetInputChannel().SendMessage(TMsgSetMyPlayerGameInfo{&info});
  EXPECT_EQ(fake->infos, 1);
  TMsgQueryPlayerGameInfo query;
  query.mPlayerId = CNetAdapter::OfflinePlayerId();
  adapter.GetInputChannel().SendMessage(query);
  ASSERT_NE(query.mResult, nullptr);
  EXPECT_EQ(query.mResult->GetPlayerId(), qotNetInt64(1ull));
  TMsgQueryPlayerGameInfo unknown;
  unknown.mPlayerId = qotNetInt64(77ull);
  adapter.GetInputChannel().SendMessage(unknown);
  EXPECT_EQ(unknown.mResult, nullptr);
  // Once detached, the requests are not handled.
  adapter.DetachGameSession();
  adapter.GetInputChannel().SendMessage(TMsgSetMyPlayerGameInfo{&info});
  EXPECT_EQ(fake->infos, 1);
}

}  // namespace
}  // namespace qoz::game
