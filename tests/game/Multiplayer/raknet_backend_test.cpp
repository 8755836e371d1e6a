// The networking-kit back end ("RakNet"): its configuration, the room-server choice, the packets it
// takes (and from whom), the login result and the party events; and two back ends in this process
// brought online against a rooms server on 127.0.0.1, quick-matched into one room, logged out, and
// losing their server.
#include <optional>

#include "Multiplayer/CMultiplayer_RakNet.h"
#include "MultiplayerTest.h"
#include "com/kit/ControlMessages.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsErrorCodes.h"
#include "com/game_session/SessionFrame.h"
#include "support/RakNetSessionSide.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;
using namespace qoz::com::kit;
using Back = qoz::com::CMultiplayer_RakNet;
using TServer = Back::TServer;

struct TResults {
  std::vector<std::string> seen;
  void On(comMultiplayer&, comMultiplayer::EResult r, const HashStringCS& key, const HashStringCS& text,
          const HashStringCS& title) {
    seen.push_back(std::to_string(r) + " " + key.c_str() + "|" + text.c_str() + "|" + title.c_str());
  }
  com::CMultiplayer::TListener Delegate() { return {this, &TResults::On}; }
  std::string Last() const { return seen.empty() ? "" : seen.back(); }
};

TServer Srv(u32 ip, u16 port, s32 zone, s32 users, s32 capacity, s32 available = 1) {
  TServer s;
  s.address = SystemAddress(ip, port);
  s.guid = RakNetGUID(u64(ip) << 16 | port);
  s.zone = zone;
  s.users = users;
  s.capacity = capacity;
  s.available = available;
  s.load = Back::LoadOf(users, capacity);
  return s;
}

Packet* MakePacket(std::vector<u8> bytes, const SystemAddress& from, const RakNetGUID& guid) {
  Packet* p = RakPeer::AllocatePacket(u32(bytes.size()));
  std::memcpy(p->data, bytes.data(), bytes.size());
  p->systemAddress = from;
  p->guid = guid;
  return p;
}

// A packet made here, not given to a peer.
void Free(Packet* p) {
  p->~Packet();
  std::free(p);
}

class RakNetBackEnd : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start(R"({ .Multiplayer { .Remoto [
      { .type RakNet .Develop_DisableUPNP true .Develop_DisableNatTypeDetection true .TimeOutConnections 3000
        .EncripterMsgs false .HaveCheckSumMsg false
        .Develop_RandomTraffic_Enabled true .Develop_RandomTraffic_PeriodMs 250 .DevelopZone 2 .LogMsgsFilter_OnlyServer true
        .Develop_ConnectOtherPlayer_LeaderAreListener true .PingToSetConexionStatatusTo_Medium 100
        .DYNDNS_ROOMS { .Dns "127.0.0.1" .Port 4300 .Config { .Password "dyn-secret" } } }
      { .type RakNet .IpFilter "203.0.113.7" } ] } })");
  }
  resLock Config() const { return app->GetConfigRoot().DictFind("Multiplayer").DictFind("Remoto").Item(0); }
  // A back end without a kit peer: its steps driven by hand.
  Back* Bare(bool develop) {
    Back::TStart start;
    start.config = Config();
    start.develop = develop;
    start.startPeer = false;
    start.owner = results.Delegate();
    Back* b = Back::Create(start);
    held.emplace_back(b);
    return b;
  }
  TResults results;
  std::vector<comMultiplayer> held;
};

TEST_F(RakNetBackEnd, RegisteredFirstAsRakNetAndDevelopmentKeysActOnlyInDevelopment) {
  EXPECT_TRUE(comMultiplayer::IsAvailable(NS("RakNet")));
  Back* release = Bare(false);
  Back* develop = Bare(true);
  ASSERT_NE(release, nullptr);
  ASSERT_NE(develop, nullptr);
  EXPECT_EQ(std::string(release->GetName().c_str()), "RakNet");
  // Development keys: off outside development, read in it; the other keys in both.
  EXPECT_FALSE(release->IsUPnPOff());
  EXPECT_TRUE(develop->IsUPnPOff());
  EXPECT_FALSE(release->GetSessionConfig().mRandomTrafficEnabled);
  EXPECT_FALSE(release->GetSessionConfig().mLeaderAreListener);
  EXPECT_EQ(release->GetSessionConfig().mRandomTrafficPeriodMs, 250u);
  EXPECT_TRUE(develop->GetSessionConfig().mRandomTrafficEnabled);
  EXPECT_TRUE(develop->GetSessionConfig().mLeaderAreListener);
  EXPECT_EQ(release->GetDevelopZone(), -1);
  EXPECT_EQ(develop->GetDevelopZone(), 2);
  EXPECT_EQ(release->GetTimeOutConnections(), 3000u);
  EXPECT_EQ(release->GetPingMedium(), 100);
  EXPECT_EQ(release->GetPingLow(), 500);
  // Time-outs by operation: the back end's own cover joining, quick match and connecting.
  const s32 expected[] = {90000, -1, -1, 15000, 15000, 10000, -1, -1, -1};
  for (s32 kind = 0; kind < 9; ++kind) EXPECT_EQ(release->GetTimeout(kind), expected[kind]) << kind;
  // Connection-method switches: any non-zero value is on; past kind 3, nothing.
  release->SetConnectMethodSwitch(2, 0.5f);
  EXPECT_EQ(release->GetConnectMethodSwitch(2), 1.0f);
  release->SetConnectMethodSwitch(4, 1.0f);
  EXPECT_EQ(release->GetConnectMethodSwitch(4), 0.0f);
  // A rooms browser is made without a kit peer too; its search then sends nothing.
  comMatchBrowser browser;
  EXPECT_TRUE(release->CreateMatchBrowser(browser, CPropTable(), com::IMatchBrowser::TResultDelegate()));
  EXPECT_TRUE(browser.IsValid());
  EXPECT_EQ(release->GetMatchBrowser(), browser);
  kit::SearchByFilter_Func search;
  EXPECT_FALSE(release->ExecuteSearch(search));
  EXPECT_TRUE(browser.Refresh());
}

TEST_F(RakNetBackEnd, AKitPeerThatCannotStartMakesNoBackEndAndSaysSo) {
  Back::TStart start;
  // An address of no interface here: no socket binds.
  start.config = app->GetConfigRoot().DictFind("Multiplayer").DictFind("Remoto").Item(1);
  start.owner = results.Delegate();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Back* b = Back::Create(start);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(err.find("assert CMultiplayer_RakNet:"), std::string::npos) << err;
  EXPECT_NE(err.find("sr==RakNet::RAKNET_STARTED"), std::string::npos) << err;
  EXPECT_EQ(out.find("RAKNET_STARTED"), std::string::npos) << out;
  EXPECT_TRUE(results.seen.empty());
}

TEST_F(RakNetBackEnd, ADynamicDnsPasswordInTheClientsConfigurationIsReportedAndNotKept) {
  Back::TStart start;
  start.config = Config();
  start.owner = results.Delegate();
  testing::internal::CaptureStderr();
  Back* b = Back::Create(start);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(b, nullptr);
  held.emplace_back(b);
  EXPECT_NE(err.find("\"DYNDNS_ROOMS\" holds a dynamic-DNS password"), std::string::npos) << err;
  EXPECT_EQ(err.find("dyn-secret"), std::string::npos) << err;
  // Without a server table the room server is looked for.
  EXPECT_EQ(b->GetState(), Back::eState_DecideNat);
  EXPECT_EQ(std::string(b->GetServerAddressText()), "");
}

TEST_F(RakNetBackEnd, TheNatTypeIsLookedForOnlyOnWifi) {
  struct TCase {
    const char* connection;
    bool develop;
    s32 state;
    s32 nat;
  };
  // Cellular (8) and no connection: "Unknown" at once; Wi-Fi: the detection server's query, unless
  // development switches detection off.
  const TCase cases[] = {{"8", false, Back::eState_NatKnown, 5},
                         {"1", false, Back::eState_NatKnown, 5},
                         {"2", false, Back::eState_StartNatServerQuery, 8},
                         {"2", true, Back::eState_NatKnown, 5}};
  for (const TCase& c : cases) {
    setenv("QOZ_CONNECTION_TYPE", c.connection, 1);
    Back* b = Bare(c.develop);
    b->SetState(Back::eState_DecideNat);
    // A type the UPnP client already keeps for this network is taken without asking.
    qot::CUPNP* upnp = qot::CUPNP::GetInstance();
    const s32 kept = upnp && c.state == Back::eState_StartNatServerQuery ? upnp->GetNetworkValue() : -1;
    b->Update();
    EXPECT_EQ(b->GetStateHistory()[1], kept != -1 ? s32(Back::eState_NatKnown) : c.state) << c.connection << " " << c.develop;
    EXPECT_EQ(b->GetNatType(), kept != -1 ? kept : c.nat) << c.connection;
  }
  unsetenv("QOZ_CONNECTION_TYPE");
}

TEST_F(RakNetBackEnd, ServersSortByZoneThenLoadThenAddress) {
  dtl::vector<TServer> list;
  list.push_back(Srv(0x0A000002, 10, 2, 10, 100));
  list.push_back(Srv(0x0A000001, 11, 1, 70, 100));
  list.push_back(Srv(0x0A000001, 10, 1, 70, 100));
  list.push_back(Srv(0x0A000003, 10, 1, 40, 100));
  list.push_back(Srv(0x0A000004, 10, 1, 5, 0));
  Back::SortServers(list);
  std::vector<std::pair<s32, u16>> order;
  for (const TServer& s : list) order.push_back({s.zone, s.address.port});
  EXPECT_EQ(list[0].capacity, 0);  // capacity 0: load 0
  EXPECT_EQ(list[0].load, 0.0f);
  EXPECT_EQ(list[1].load, 40.0f);
  EXPECT_EQ((std::pair<s32, u16>{list[2].address.port, list[3].address.port}), (std::pair<s32, u16>{10, 11}));
  EXPECT_EQ(list[4].zone, 2);
}

TEST_F(RakNetBackEnd, TheServerChosenInAZone) {
  struct TCase {
    const char* what;
    std::vector<TServer> servers;
    s32 maxUsers;
    s32 chosen;
  };
  const std::vector<TCase> cases = {
      {"the fuller of two with room", {Srv(1, 1, 1, 40, 100), Srv(2, 1, 1, 70, 100)}, 128, 1},
      {"none with room, both full: the first listed", {Srv(1, 1, 1, 128, 128), Srv(2, 1, 1, 130, 130)}, 128, 0},
      {"one candidate without room", {Srv(1, 1, 1, 200, 100)}, 128, 0},
      {"another zone is not looked at", {Srv(1, 1, 2, 90, 100), Srv(2, 1, 1, 10, 100)}, 128, 1},
  };
  for (const TCase& c : cases) {
    dtl::vector<TServer> list;
    for (const TServer& s : c.servers) list.push_back(s);
    EXPECT_EQ(Back::PickServerInZone(list, 1, c.maxUsers), c.chosen) << c.what;
  }
}

TEST_F(RakNetBackEnd, TheZoneOfTheLowestAveragePing) {
  dtl::vector<TServer> pinged;
  TServer a = Srv(1, 1, 1, 0, 10), b = Srv(2, 1, 1, 0, 10), c = Srv(3, 1, 2, 0, 10), d = Srv(4, 1, 3, 0, 10);
  a.pingSum = 30, a.pingCount = 1;
  b.pingSum = 100, b.pingCount = 2;  // 50 on average
  c.pingSum = 90, c.pingCount = 2;   // 45
  pinged.push_back(a), pinged.push_back(b), pinged.push_back(c), pinged.push_back(d);
  EXPECT_EQ(Back::LowestPingZone(pinged), 1);  // 40 beats 45; zone 3 never answered
  dtl::vector<TServer> silent;
  silent.push_back(d);
  EXPECT_EQ(Back::LowestPingZone(silent), -1);
  // A pong from the future or from long ago is no negative or endless ping.
  EXPECT_EQ(Back::PingFrom(1000, 2000), 0);
  EXPECT_EQ(Back::PingFrom(5000, 4970), 30);
}

TEST_F(RakNetBackEnd, AServerListPingsAFewOfEachZoneAndFallsBackOnTheCloudServer) {
  Back* b = Bare(false);
  ASSERT_NE(b, nullptr);
  // Five in zone 1 and one in zone 2: three of zone 1 (the least loaded) and the one of zone 2 pinged.
  b->SetState(Back::eState_WaitRoomsList);
  dtl::vector<TServer> list;
  for (u32 i = 0; i < 5; ++i) list.push_back(Srv(0x7F000001, u16(5000 + i), 1, s32(10 * (5 - i)), 100));
  list.push_back(Srv(0x7F000001, 6000, 2, 1, 100));
  list.push_back(Srv(0x7F000001, 6001, 2, 1, 100, 0));  // not available
  TServer marked = Srv(0x7F000001, 6002, 2, 1, 100);
  marked.mark = 1;
  list.push_back(marked);
  b->OnServerList(list);
  EXPECT_EQ(b->GetState(), Back::eState_PingServers);
  EXPECT_EQ(b->GetCandidates().size(), 6u);
  ASSERT_EQ(b->GetPinged().size(), 4u);
  EXPECT_EQ(b->GetPinged()[0].address.port, 5004);
  EXPECT_EQ(b->GetPinged()[2].address.port, 5002);
  // Nobody answers: the cloud server the content-delivery client is on.
  b->ChooseZone();
  EXPECT_EQ(b->GetState(), Back::eState_Connected);

  // One zone only: no pinging, the fullest with room.
  Back* one = Bare(false);
  one->SetState(Back::eState_WaitRoomsList);
  dtl::vector<TServer> single;
  single.push_back(Srv(0x7F000001, 7000, 3, 40, 100));
  single.push_back(Srv(0x7F000001, 7001, 3, 70, 100));
  one->OnServerList(single);
  EXPECT_EQ(one->GetState(), Back::eState_Connect);
  EXPECT_EQ(one->GetServerPort(), 7001);
  EXPECT_EQ(one->GetChosenZone(), 3);
  // A list outside the room-server query changes nothing.
  Back* idle = Bare(false);
  idle->SetState(Back::eState_LoggedIn);
  idle->OnServerList(single);
  EXPECT_EQ(idle->GetState(), Back::eState_LoggedIn);
  EXPECT_TRUE(idle->GetCandidates().empty());
}

TEST_F(RakNetBackEnd, PacketsAreTakenOnlyInTheirStateAndFromTheirSender) {
  Back* b = Bare(false);
  const SystemAddress server(0x7F000001, 4300), other(0x7F000001, 4301);
  b->SetRoomServer("127.0.0.1", 4300);
  const auto feed = [&](std::vector<u8> bytes, const SystemAddress& from, u64 guid) {
    Packet* p = MakePacket(std::move(bytes), from, RakNetGUID(guid));
    b->HandlePacket(p);
    Free(p);
  };
  // A refusal in state 9 is ignored; an accepted connection outside state 6, or from another
  // address than the one being connected to, too.
  b->SetState(Back::eState_WaitServerSeen);
  feed({ID_CONNECTION_ATTEMPT_FAILED}, server, 7);
  feed({ID_CONNECTION_REQUEST_ACCEPTED}, server, 7);
  EXPECT_EQ(b->GetState(), Back::eState_WaitServerSeen);
  EXPECT_TRUE(results.seen.empty());
  b->SetState(Back::eState_WaitConnection);
  feed({ID_CONNECTION_REQUEST_ACCEPTED}, other, 8);
  EXPECT_EQ(b->GetState(), Back::eState_WaitConnection);
  feed({ID_CONNECTION_REQUEST_ACCEPTED}, server, 7);
  EXPECT_EQ(b->GetState(), Back::eState_Connected);
  EXPECT_EQ(b->GetServerGuid(), RakNetGUID(7));
  // 145: only from the server, outside development, clamped.
  BitStream bs;
  WriteSetTimeOut(ID_SET_TIME_OUT_FOR_ALL, 5, 999999, &bs);
  std::vector<u8> timeouts(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
  feed(timeouts, other, 8);
  EXPECT_EQ(b->GetPushedTimeOut(), 0u);
  // Without a peer nothing is set; the reader's clamp is what a peer would get.
  u32 first = 0, second = 0;
  ASSERT_TRUE(com::raknet_backend::ReadTimeOutForAll(timeouts.data(), u32(timeouts.size()), &first, &second));
  EXPECT_EQ(first, Back::kMinPushedTimeOut);
  EXPECT_EQ(second, Back::kMaxPushedTimeOut);
  // A lost connection from another system is nothing to the back end; from the server, a failure.
  feed({ID_CONNECTION_LOST}, other, 8);
  EXPECT_TRUE(results.seen.empty());
  feed({ID_CONNECTION_LOST}, server, 7);
  EXPECT_EQ(results.Last(), "1 CONNECTION_CLOSED_OR_LOST|ID_CONNECTION_LOST|");
  EXPECT_EQ(b->GetState(), Back::eState_Failed);
  // 96 from anyone but the detection server: ignored.
  b->SetState(Back::eState_WaitNatDetection);
  feed({ID_NAT_TYPE_DETECTION_RESULT, 1}, other, 8);
  EXPECT_EQ(b->GetState(), Back::eState_WaitNatDetection);
  // Truncated pongs and malformed readers answer nothing.
  u64 time = 0;
  u16 socket = 0;
  SystemAddress seen;
  const u8 shortPong[] = {ID_UNCONNECTED_PONG, 0, 0, 0};
  EXPECT_FALSE(com::raknet_backend::ReadPong(shortPong, 4, &time, &socket, &seen));
  const u8 badNat[] = {ID_NAT_TYPE_DETECTION_RESULT, 9};
  EXPECT_EQ(com::raknet_backend::ReadNatType(badNat, 2), -1);
}

TEST_F(RakNetBackEnd, TheDevelopmentBackEndIgnoresTheServersTimeOuts) {
  Back* b = Bare(true);
  b->SetState(Back::eState_WaitConnection);
  b->SetRoomServer("127.0.0.1", 4300);
  Packet* p = MakePacket({ID_CONNECTION_REQUEST_ACCEPTED}, SystemAddress(0x7F000001, 4300), RakNetGUID(7));
  b->HandlePacket(p);
  Free(p);
  BitStream bs;
  WriteSetTimeOut(ID_SET_TIME_OUT_FOR_ALL, 5000, 6000, &bs);
  p = MakePacket(std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed()), SystemAddress(0x7F000001, 4300),
                 RakNetGUID(7));
  b->HandlePacket(p);
  Free(p);
  EXPECT_EQ(b->GetPushedTimeOut(), 0u);
}

TEST_F(RakNetBackEnd, TheLoginResult) {
  struct TCase {
    u32 code;
    const char* message;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {REC_CANOT_LOGGED_IN_PARTY_FULL, "", "PARTY_FULL_Desc|%s|PARTY_FULL_Tittle"},
      {REC_CANOT_LOGGED_IN_PARTY_NOT_FOUND, "", "PARTY_NOT_FOUND_Desc|%s|PARTY_NOT_FOUND_Tittle"},
      {REC_CANOT_LOGGED_IN_PARTY_LOCKED, "", "PARTY_LOCKED_Desc|%s|PARTY_LOCKED_Tittle"},
      {REC_CANOT_LOGGED_IN_PARTY_LOCKED, "Closed for the night", "Closed for the night||"},
      {1, "", "SERVER_UNREACHABLE|%s|"},
  };
  for (const TCase& c : cases) {
    results.seen.clear();
    Back* b = Bare(false);
    b->SetState(Back::eState_WaitLogin);
    Login_Func login;
    login.resultCode = RoomsErrorCode(c.code);
    login.message = c.message;
    b->Login_Callback(SystemAddress(), &login);
    std::string expected = "1 " + c.expected;
    const size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, RoomsErrorCodeDescription::ToEnglish(c.code));
    EXPECT_EQ(results.Last(), expected) << c.code;
    EXPECT_EQ(b->GetState(), Back::eState_Failed);
  }
  // Accepted: the party of the descriptor, its members announced, logged in.
  results.seen.clear();
  Back* b = Bare(false);
  std::vector<std::string> party;
  comParty handle;
  b->GetParty(handle);
  ASSERT_TRUE(handle.IsValid());
  struct TPartyLog {
    std::vector<std::string>* out;
    void On(comParty&, comParty::EResult r, const comParty::TMember* m) {
      out->push_back(std::to_string(r) + (m ? " #" + std::to_string(m->mId.GetValue()) : ""));
    }
  } partyLog{&party};
  handle.AddResultDelegate(comParty::TResultDelegate(&partyLog, &TPartyLog::On));
  b->SetState(Back::eState_WaitLogin);
  Login_Func login;
  login.resultCode = REC_SUCCESS;
  login.message = "Welcome";
  login.partyDescriptor.partyId = RakNetGUID(500);
  login.partyDescriptor.leaderGuid = RakNetGUID(11);
  for (u64 g : {11, 12}) {
    PartyMemberDescriptor m;
    m.guid = RakNetGUID(g);
    m.properties.CreateBody();
    login.partyDescriptor.members.push_back(m);
  }
  b->Login_Callback(SystemAddress(), &login);
  EXPECT_EQ(results.Last(), "0 Welcome||");
  EXPECT_EQ(b->GetState(), Back::eState_LoggedIn);
  EXPECT_EQ(handle.GetId().GetValue(), 500u);
  EXPECT_EQ(handle.GetLeaderId().GetValue(), 11u);
  EXPECT_EQ(party, (std::vector<std::string>{"0 #11", "0 #12"}));
  // A second answer outside state 17 changes nothing.
  login.partyDescriptor.partyId = RakNetGUID(501);
  b->Login_Callback(SystemAddress(), &login);
  EXPECT_EQ(handle.GetId().GetValue(), 500u);

  // Party events: another party's change nothing; ours are told.
  party.clear();
  PartyMemberLeftParty_Notification left;
  left.partyId = RakNetGUID(999);
  left.partyMember = RakNetGUID(12);
  b->PartyMemberLeftParty_Callback(SystemAddress(), &left);
  left.partyId = RakNetGUID(500);
  left.partyMember = RakNetGUID(77);  // not a member
  b->PartyMemberLeftParty_Callback(SystemAddress(), &left);
  EXPECT_TRUE(party.empty());
  left.partyMember = RakNetGUID(12);
  b->PartyMemberLeftParty_Callback(SystemAddress(), &left);
  EXPECT_EQ(party, (std::vector<std::string>{"1 #12"}));
  PartyExternalQuickMatch_Notification quick;
  quick.partyId = RakNetGUID(999);
  b->PartyExternalQuickMatch_Callback(SystemAddress(), &quick);
  EXPECT_EQ(results.Last(), "0 Welcome||");
  quick.partyId = RakNetGUID(500);
  b->PartyExternalQuickMatch_Callback(SystemAddress(), &quick);
  EXPECT_EQ(results.Last(), "6 ||");
  PartyMemberKicked_Notification kicked;
  b->PartyMemberKicked_Callback(SystemAddress(), &kicked);
  EXPECT_FALSE(handle.GetId().IsValid());
  EXPECT_EQ(party.back(), "4");
  // The inactivity kick.
  RoomMemberKickedForInactivity_Notification inactive;
  b->RoomMemberKickedForInactivity_Callback(SystemAddress(), &inactive);
  EXPECT_EQ(results.Last(), "1 PLAYERINACTIVITY_TEXT|kicked by inactivity|");
  EXPECT_EQ(b->GetState(), Back::eState_Failed);
  handle.RemoveResultDelegate(comParty::TResultDelegate(&partyLog, &TPartyLog::On));
}

// Two back ends with kit peers, a rooms server in this process.
class RakNetOnline : public RakNetBackEnd {
 protected:
  void SetUp() override {
    RakNetBackEnd::SetUp();
    rooms.emplace();
    ASSERT_TRUE(rooms->started);
  }
  void TearDown() override {
    held.clear();
    rooms.reset();
    RakNetBackEnd::TearDown();
  }
  Back* Online(TResults& log, const char* name, const qotNetInt64& party = qotNetInt64()) {
    Back::TStart start;
    start.config = Config();
    start.develop = true;
    start.owner = log.Delegate();
    start.localPlayer = Player(name);
    start.servers.CreateBody();
    comTableInfo::SetServerEndpoint(start.servers, HashStringNS("127.0.0.1"), rooms->Port(), qotNetInt64());
    if (party.IsValid()) comTableInfo::SetPartyId(start.servers, party);
    Back* b = Back::Create(start);
    held.emplace_back(b);
    return b;
  }
  static bool Linked(const comGameSession& s, const comGameSession& other) {
    const auto* session = static_cast<const com::CGameSession_RakNet*>(s.Get());
    const auto* record = session ? session->GetKitRecord(other.GetLocalPlayerId()) : nullptr;
    return session && session->GetMatchmakingState() == com::CGameSession_RakNet::eMM_Connected && record &&
           record->mLink == 2;
  }
  static bool Heard(const TLogSession& log, comGameSession::EResult result) {
    return std::find(log.results.begin(), log.results.end(), result) != log.results.end();
  }
  bool Until(const std::function<bool()>& done, int rounds = 3000) {
    return Pump(
        [&] {
          if (rooms) rooms->Drain();
          return done();
        },
        rounds);
  }
  std::optional<TRoomsServer> rooms;
};

TEST_F(RakNetOnline, TwoBackEndsLogInQuickMatchIntoOneRoomLinkDirectlyAndLogOut) {
  TResults la, lb;
  Back* a = Online(la, "ana");
  Back* b = Online(lb, "bea");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Until([&] { return !la.seen.empty() && !lb.seen.empty(); })) << a->GetState() << " " << b->GetState();
  EXPECT_EQ(la.Last(), "0 ||");
  const std::vector<s32> road = {10, 11, 5, 6, 7, 9, 16, 17, 0};
  EXPECT_EQ(std::vector<s32>(a->GetStateHistory().begin(), a->GetStateHistory().end()), road);
  EXPECT_EQ(std::vector<s32>(b->GetStateHistory().begin(), b->GetStateHistory().end()), road);
  // Every local socket's port as the server saw it.
  for (u32 i = 0; i < a->GetPeer()->GetSocketCount(); ++i) EXPECT_NE(a->GetPeer()->GetExternalPort(i), 0xFFFF);

  comGameSession sa, sb;
  TLogSession ra, rb;
  ASSERT_TRUE(a->QuickMatch(sa, Match(), Player("ana"), ra.Delegate(), nullptr));
  ASSERT_TRUE(b->QuickMatch(sb, Match(), Player("bea"), rb.Delegate(), nullptr));
  const auto linked = [](const comGameSession& s, const comGameSession& other) {
    const auto* session = static_cast<const com::CGameSession_RakNet*>(s.Get());
    const auto* record = session->GetKitRecord(other.GetLocalPlayerId());
    return session->GetMatchmakingState() == com::CGameSession_RakNet::eMM_Connected && record && record->mLink == 2;
  };
  ASSERT_TRUE(Until([&] { return linked(sa, sb) && linked(sb, sa); }));
  EXPECT_NE(sa.IsHost(), sb.IsHost());
  EXPECT_EQ(a->GetCurrentSession(), sa);

  // The game lets the session go: the back end releases it and closes its links.
  EXPECT_TRUE(a->RemoveSession(sa));
  EXPECT_FALSE(a->GetCurrentSession().IsValid());

  // Logout: 19, then the server's disconnection, 21 and result 5.
  a->RequestClose();
  EXPECT_EQ(a->GetState(), Back::eState_LoggingOut);
  ASSERT_TRUE(Until([&] { return a->GetState() == Back::eState_LoggedOut; }));
  EXPECT_EQ(la.Last(), "5 ||");

  // The room server goes: the other one hears its connection is lost.
  rooms.reset();
  ASSERT_TRUE(Until([&] { return b->GetState() == Back::eState_Failed; }, 2000));
  EXPECT_EQ(lb.seen.back().rfind("1 CONNECTION_CLOSED_OR_LOST|", 0), 0u) << lb.Last();
}

TEST_F(RakNetOnline, ANameThatIsNoServerFailsAsUnreachable) {
  Back::TStart start;
  start.config = Config();
  start.develop = true;
  start.owner = results.Delegate();
  start.servers.CreateBody();
  // Nothing listens there: after the kit's attempts the connection fails.
  comTableInfo::SetServerEndpoint(start.servers, HashStringNS("127.0.0.1"), 1, qotNetInt64());
  Back* b = Back::Create(start);
  held.emplace_back(b);
  ASSERT_TRUE(Until([&] { return !results.seen.empty(); }));
  EXPECT_EQ(results.Last().rfind("1 SERVER_UNREACHABLE|", 0), 0u) << results.Last();
  EXPECT_EQ(b->GetState(), Back::eState_Failed);
}

TEST_F(RakNetOnline, APartyMemberLogsInToItsLeadersPartyAndHearsItsQuickMatch) {
  TResults la, lb;
  Back* a = Online(la, "ana");
  ASSERT_TRUE(Until([&] { return !la.seen.empty(); }));
  ASSERT_EQ(la.Last(), "0 ||");
  comParty partyA;
  a->GetParty(partyA);
  ASSERT_TRUE(partyA.GetId().IsValid());
  // The second logs in to the first one's party, as a server table with "PartyId" asks.
  Back* b = Online(lb, "bea", partyA.GetId());
  ASSERT_TRUE(Until([&] { return !lb.seen.empty(); }));
  ASSERT_EQ(lb.Last(), "0 ||");
  comParty partyB;
  b->GetParty(partyB);
  EXPECT_EQ(partyB.GetId(), partyA.GetId());
  ASSERT_TRUE(Until([&] { return partyA.GetMembers().size() == 2 && partyB.GetMembers().size() == 2; }));

  // The leader quick-matches for the party: the member hears result 6 and follows. The creator's
  // own party members do not count toward the match's minimum, so a party of two makes a room
  // alone only for a match of at least one player.
  comGameSession sa, sb;
  TLogSession ra, rb;
  const CPropTable match = Match("deathmatch", 2, 4, 1, 1);
  ASSERT_TRUE(a->QuickMatch(sa, match, Player("ana"), ra.Delegate(), nullptr));
  ASSERT_TRUE(Until([&] { return lb.Last() == "6 ||"; })) << lb.Last();
  // The member's session joins the leader's queued group; the group, complete, makes the room.
  ASSERT_TRUE(b->QuickMatchInvitedParty(sb, match, Player("bea"), rb.Delegate(), nullptr));
  EXPECT_EQ(b->GetCurrentSession(), sb);
  ASSERT_TRUE(Until([&] { return Linked(sa, sb) && Linked(sb, sa); }));
  EXPECT_FALSE(Heard(ra, comGameSession::eResult_NoMatchesFound));
  EXPECT_EQ(comTableInfo::GetMatchId(sa.GetMatchInfo()), comTableInfo::GetMatchId(sb.GetMatchInfo()));
}

TEST_F(RakNetOnline, ARelayedMessageReachesTheSessionOnlyFromOneOfItsPlayers) {
  TResults la, lb, lc;
  Back* a = Online(la, "ana");
  Back* b = Online(lb, "bea");
  Back* c = Online(lc, "cid");
  ASSERT_TRUE(Until([&] { return !la.seen.empty() && !lb.seen.empty() && !lc.seen.empty(); }));
  ASSERT_EQ(lc.Last(), "0 ||");
  comGameSession sa, sb;
  TLogSession ra, rb;
  ASSERT_TRUE(a->QuickMatch(sa, Match(), Player("ana"), ra.Delegate(), nullptr));
  ASSERT_TRUE(b->QuickMatch(sb, Match(), Player("bea"), rb.Delegate(), nullptr));
  ASSERT_TRUE(Until([&] { return Linked(sa, sb) && Linked(sb, sa); }));
  // Both sessions are past "all connected" (session state 2, then 3 once the match is ready).
  for (const comGameSession* s : {&sa, &sb}) EXPECT_TRUE(s->GetStatus() == 2 || s->GetStatus() == 3) << s->GetStatus();

  struct TChats {
    std::vector<std::pair<std::string, s64>> heard;
    void On(const comMsgParams& p) {
      heard.emplace_back(std::string(reinterpret_cast<const char*>(p.mData.GetBuffer()), size_t(p.mData.GetSize())),
                         p.mSender.GetValue());
    }
  } chats;
  sa.AddIdTable(kChatTable, 1);
  const s32 key = sa.AddMsgDescContainer();
  ASSERT_TRUE(sa.SubscribeData(key, HashStringNS("Quill_Chat"), TComMsgHandler(&chats, &TChats::On)));
  const comMsgDesc chat = sa.GetMsgDesc(key, HashStringNS("Quill_Chat"));
  // A session frame inside a rooms bit stream (30), sent by one back end to ana through the room
  // server, which hands it on as a notification (52).
  const auto relay = [&](Back* from, const char* text) {
    com::CTempBuffer_comMsg frame;
    const qotNetData data = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, text, s32(std::strlen(text)));
    if (!com::BuildFrame(chat, data, 0, a->GetPeer()->GetMyGUID(), nullptr, frame)) return false;
    Bitstream_Func func;
    com::WriteRelayedFrame(func.bsToSend, frame.GetBytes(), u32(frame.GetLength()));
    func.privateMessageRecipient = a->GetPeer()->GetMyGUID();
    func.userGuid = from->GetPeer()->GetMyGUID();
    return from->GetRoomsPlugin()->ExecuteFunc(&func);
  };
  // What reaches ana's rooms plug-in, whoever takes it.
  struct TArrived : RoomsCallback {
    u32 count = 0;
    void BitstreamNotification_Callback(const SystemAddress&, Bitstream_Notification*) override { ++count; }
  } arrived;
  a->GetRoomsPlugin()->AddRoomsCallback(&arrived);
  // cid is logged in to the same server but plays in no room of ana's: its frame arrives and is
  // dropped.
  ASSERT_TRUE(relay(c, "from outside"));
  ASSERT_TRUE(relay(b, "relayed hello"));
  ASSERT_TRUE(Until([&] { return arrived.count == 2 && !chats.heard.empty(); }));
  a->GetRoomsPlugin()->RemoveRoomsCallback(&arrived);
  ASSERT_EQ(chats.heard.size(), 1u);
  EXPECT_EQ(chats.heard[0].first, "relayed hello");
  EXPECT_EQ(chats.heard[0].second, sb.GetLocalPlayerId().GetValue());
}

TEST_F(RakNetOnline, SessionsTheGameStillHoldsOutliveTheirBackEnd) {
  TResults la;
  Back* a = Online(la, "ana");
  ASSERT_TRUE(Until([&] { return !la.seen.empty(); }));
  // A quick match replaced by another, and one the game lets go, while the game keeps both handles.
  comGameSession replaced, released, current;
  TLogSession r1, r2, r3;
  ASSERT_TRUE(a->QuickMatch(replaced, Match(), Player("ana"), r1.Delegate(), nullptr));
  ASSERT_TRUE(a->QuickMatch(released, Match(), Player("ana"), r2.Delegate(), nullptr));
  EXPECT_TRUE(a->RemoveSession(released));
  ASSERT_TRUE(a->QuickMatch(current, Match(), Player("ana"), r3.Delegate(), nullptr));
  Until([] { return false; }, 20);
  // The back end goes first; the sessions' own updates and their release never reach it again.
  held.clear();
  Until([] { return false; }, 20);
  for (comGameSession* s : {&replaced, &released, &current}) *s = comGameSession();
}

TEST_F(RakNetOnline, ASessionTheGameLetsGoFromItsOwnResultIsEndedSafely) {
  TResults la, lb;
  Back* a = Online(la, "ana");
  Back* b = Online(lb, "bea");
  ASSERT_TRUE(Until([&] { return !la.seen.empty() && !lb.seen.empty(); }));
  comGameSession sa, sb;
  TLogSession ra;
  // bea's game lets its session go from inside its first result: the back end ends it there.
  struct TDrop {
    Back* back = nullptr;
    u32 results = 0;
    void On(comGameSession& s, comPlayerInfo*, comGameSession::EResult, const HashStringCS&) {
      if (results++ == 0) back->RemoveSession(s);
    }
  } drop{b};
  ASSERT_TRUE(a->QuickMatch(sa, Match(), Player("ana"), ra.Delegate(), nullptr));
  ASSERT_TRUE(b->QuickMatch(sb, Match(), Player("bea"), comGameSession::TResultDelegate(&drop, &TDrop::On), nullptr));
  ASSERT_TRUE(Until([&] { return drop.results > 0; }));
  EXPECT_FALSE(b->GetCurrentSession().IsValid());
  Until([] { return false; }, 20);
}

TEST_F(RakNetOnline, AQuickMatchNobodyJoinsExpiresAndABackgroundPlayerIsKicked) {
  rooms->plugin.SetBackgroundTimeout(300);
  TResults la;
  Back* a = Online(la, "ana");
  ASSERT_TRUE(Until([&] { return !la.seen.empty(); }));
  // Two players wanted, one came: the server's quick join gives up after its 15 s.
  comGameSession sa;
  TLogSession ra;
  ASSERT_TRUE(a->QuickMatch(sa, Match("deathmatch", 2, 4, 1, 2), Player("ana"), ra.Delegate(), nullptr));
  ASSERT_TRUE(Until([&] { return Heard(ra, comGameSession::eResult_NoMatchesFound); }, 4000));

  // In a room of one, then off to the background: the server sends the player away (58).
  comGameSession again;
  TLogSession rg;
  ASSERT_TRUE(a->QuickMatch(again, Match("deathmatch", 2, 4, 1, 1), Player("ana"), rg.Delegate(), nullptr));
  ASSERT_TRUE(Until([&] {
    const auto* s = static_cast<const com::CGameSession_RakNet*>(again.Get());
    return s && s->GetMatchmakingState() == com::CGameSession_RakNet::eMM_Connected;
  }));
  a->OnEnterBackground();
  ASSERT_TRUE(Until([&] { return Heard(rg, comGameSession::eResult_ConnectionError); }, 1500));
}

}  // namespace

// The rooms browser: a room one back end made is listed by another's browser through the room
// server's search; a newer browser replaces the older, and a browser the game still holds outlives
// its back end.
struct TListedRooms {
  std::vector<int> results;
  std::vector<CPropTable> tables;
  void On(comMatchBrowser&, com::IMatchBrowser::EResult r, const CPropTable& t) {
    results.push_back(int(r));
    tables.push_back(t.Clone());
  }
  com::IMatchBrowser::TResultDelegate Delegate() { return {this, &TListedRooms::On}; }
};

TEST_F(RakNetOnline, ARoomMadeByOneBackEndIsListedByAnothersRoomsBrowser) {
  TResults la, lb;
  Back* a = Online(la, "ana");
  Back* b = Online(lb, "bea");
  ASSERT_TRUE(Until([&] { return !la.seen.empty() && !lb.seen.empty(); }));
  ASSERT_EQ(lb.Last(), "0 ||");
  comGameSession sa;
  TLogSession ra;
  ASSERT_TRUE(a->CreateHostSessionRemote(sa, Match(), Player("ana"), ra.Delegate(), nullptr));
  ASSERT_TRUE(Until([&] {
    return static_cast<const com::CGameSession_RakNet*>(sa.Get())->GetMatchmakingState() ==
           com::CGameSession_RakNet::eMM_Connected;
  }));

  // Another mode finds nothing; the game's own mode finds ana's room.
  comMatchBrowser other, browser;
  TListedRooms none, listed;
  ASSERT_TRUE(b->CreateMatchBrowser(other, Match("teamdeathmatch"), none.Delegate()));
  ASSERT_TRUE(other.Refresh());
  Until([] { return false; }, 100);
  EXPECT_TRUE(none.results.empty());
  ASSERT_TRUE(b->CreateMatchBrowser(browser, Match(), listed.Delegate()));
  EXPECT_EQ(b->GetMatchBrowser(), browser);
  // The older browser is stopped: it no longer lists nor asks.
  EXPECT_FALSE(static_cast<com::CMatchBrowserRakNet*>(other.Get())->IsActive());
  ASSERT_TRUE(browser.BeginSearch(true));
  ASSERT_TRUE(Until([&] { return !listed.results.empty(); }));
  ASSERT_EQ(listed.results, std::vector<int>{0});
  const CPropTable& match = listed.tables[0];
  EXPECT_TRUE(comTableInfo::GetMatchId(match).IsValid());
  EXPECT_EQ(comTableInfo::GetServerId(match), comTableInfo::GetMatchId(match));
  EXPECT_EQ(comTableInfo::GetPlayersCount(match), 1);
  EXPECT_EQ(comTableInfo::GetMaxFactions(match), 1);
  EXPECT_EQ(comTableInfo::GetMaxPlayersForFaction(match), 8);
  EXPECT_EQ(comTableInfo::GetMinPlayersForFaction(match), 2);
  EXPECT_EQ(std::string(comTableInfo::GetMatchName(match).c_str()).rfind("Room_ana_", 0), 0u)
      << comTableInfo::GetMatchName(match).c_str();

  // The room goes with its host: the next search loses it.
  EXPECT_TRUE(a->RemoveSession(sa));
  sa = comGameSession();
  Until([] { return false; }, 50);
  ASSERT_TRUE(browser.Refresh());
  ASSERT_TRUE(Until([&] { return listed.results.size() == 2; }));
  EXPECT_EQ(listed.results.back(), 1);
  EXPECT_TRUE(browser.GetMatches().empty());

  // The back end goes while the game holds its browser: a search then asks nothing of it.
  held.clear();
  EXPECT_TRUE(browser.Refresh());
  EXPECT_FALSE(static_cast<com::CMatchBrowserRakNet*>(browser.Get())->IsActive());
}
