// The rooms plug-in as a server on a kit peer, with clients on peers of their own on 127.0.0.1:
// logins and parties, quick match into a room, a client gone, callers who name someone else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitPeerTest.h"
#include "RoomsTest.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsPlugin.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
namespace kt = qoz::com::kit::test;
using qoz::test::Rated;

struct RoomsPluginServer : qoz::test::RoomsTest {};

// A client: its peer, its plug-in and what its callbacks heard, as codes and result codes.
struct TClient : RoomsCallback {
  RoomsPlugin plugin;
  kt::TPeer peer;
  std::vector<u32> codes;
  std::vector<std::pair<u32, u32>> results;
  RakNetGUID partyId;
  RakNetGUID externalParty;

  TClient() {
    peer.peer.AttachPlugin(&plugin);
    plugin.AddRoomsCallback(this);
  }
  ~TClient() override { peer.peer.DetachPlugin(&plugin); }
  RakNetGUID Me() const { return peer.peer.GetMyGUID(); }
  u32 Count(u32 code) const { return u32(std::count(codes.begin(), codes.end(), code)); }
  u32 Result(u32 code) const {
    for (auto it = results.rbegin(); it != results.rend(); ++it)
      if (it->first == code) return it->second;
    return ~0u;
  }
  void Answered(u32 code, const RoomsPluginFunc* func) {
    codes.push_back(code);
    results.push_back({code, func->resultCode});
  }
  void Login_Callback(const SystemAddress&, Login_Func* r) override {
    Answered(RPO_LOGIN, r);
    partyId = r->partyDescriptor.partyId;
  }
  void LeaveRoom_Callback(const SystemAddress&, LeaveRoom_Func* r) override { Answered(RPO_LEAVE_ROOM, r); }
  void KickPartyMember_Callback(const SystemAddress&, KickPartyMember_Func* r) override {
    Answered(RPO_KICK_PARTY_MEMBER, r);
  }
  void AddUserToQuickJoin_Callback(const SystemAddress&, AddUserToQuickJoin_Func* r) override {
    Answered(RPO_ADD_USER_TO_QUICK_JOIN, r);
  }
  void AddUserToQuickJoinInvitedParty_Callback(const SystemAddress&, AddUserToQuickJoinInvitedParty_Func* r) override {
    Answered(RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY, r);
  }
  void SetUserInfo_Callback(const SystemAddress&, SetUserInfo_Func* r) override { Answered(RPO_SET_USER_INFO, r); }
  void Chat_Callback(const SystemAddress&, Chat_Func* r) override { Answered(RPO_CHAT, r); }
  void QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification*) override {
    codes.push_back(RPN_QUICK_JOIN_ENTERED_ROOM);
  }
  void RoomMemberJoinedRoom_Callback(const SystemAddress&, RoomMemberJoinedRoom_Notification*) override {
    codes.push_back(RPN_ROOM_MEMBER_JOINED_ROOM);
  }
  void RoomMemberLeftRoom_Callback(const SystemAddress&, RoomMemberLeftRoom_Notification*) override {
    codes.push_back(RPN_ROOM_MEMBER_LEFT_ROOM);
  }
  void PartyExternalQuickMatch_Callback(const SystemAddress&, PartyExternalQuickMatch_Notification* r) override {
    codes.push_back(RPN_PARTY_EXTERNAL_QUICK_MATCH);
    externalParty = r->partyId;
  }
  void PartyMemberJoinedParty_Callback(const SystemAddress&, PartyMemberJoinedParty_Notification*) override {
    codes.push_back(RPN_PARTY_MEMBER_JOINED_PARTY);
  }
  void ChatNotification_Callback(const SystemAddress&, Chat_Notification*) override {
    codes.push_back(RPN_CHAT_NOTIFICATION);
  }
};

struct TRig {
  RoomsPlugin server;
  kt::TPeer serverPeer;
  std::vector<std::unique_ptr<TClient>> clients;

  explicit TRig(u32 count) {
    serverPeer.peer.AttachPlugin(&server);
    // Ratings 100 apart match, as the room-server framework would set them.
    QuickMatchSettings settings;
    dtl::vector<TQuickMatchRange> ranges;
    ranges.push_back({0, 100});
    EXPECT_EQ(server.roomsContainer.AddTitle("Quillbrawler", &settings, &ranges), REC_SUCCESS);
    for (u32 i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<TClient>());
      EXPECT_TRUE(kt::Connect(clients.back()->peer, serverPeer));
      clients.back()->plugin.SetServerAddress(serverPeer.Address());
    }
  }
  ~TRig() {
    clients.clear();
    serverPeer.peer.DetachPlugin(&server);
  }
  std::vector<kt::TPeer*> Peers() {
    std::vector<kt::TPeer*> peers{&serverPeer};
    for (auto& c : clients) peers.push_back(&c->peer);
    return peers;
  }
  bool PumpUntil(const std::function<bool()>& done) { return kt::PumpUntil(Peers(), done, 8000); }
  bool Login(TClient& c, RakNetGUID party = RakNetGUID()) {
    Login_Func login;
    login.userGuid = c.Me();
    login.userName = "quill";
    login.userInfo = Rated(1000);
    login.partyToJoin = party;
    const u32 before = c.Count(RPO_LOGIN);
    return c.plugin.ExecuteFunc(&login) && PumpUntil([&] { return c.Count(RPO_LOGIN) > before; });
  }
};

TEST_F(RoomsPluginServer, APartyAndTwoPlayersQuickMatchIntoARoomAndADropIsSeen) {
  TRig rig(4);
  TClient &a = *rig.clients[0], &b = *rig.clients[1], &c = *rig.clients[2], &d = *rig.clients[3];
  ASSERT_TRUE(rig.Login(a));
  EXPECT_EQ(a.Result(RPO_LOGIN), REC_SUCCESS);
  EXPECT_EQ(a.partyId.g, 1u);
  ASSERT_TRUE(rig.Login(b, a.partyId));
  EXPECT_EQ(b.Result(RPO_LOGIN), REC_SUCCESS);
  EXPECT_EQ(b.partyId, a.partyId);
  ASSERT_TRUE(rig.PumpUntil([&] { return a.Count(RPN_PARTY_MEMBER_JOINED_PARTY) == 1; }));
  ASSERT_TRUE(rig.Login(c));
  ASSERT_TRUE(rig.Login(d));
  EXPECT_EQ(rig.server.GetParticipantCount(), 4u);
  EXPECT_EQ(rig.server.GetPartyCount(), 3u);

  auto quickJoin = [&](TClient& who) {
    AddUserToQuickJoin_Func join;
    join.userGuid = who.Me();
    join.gameIdentifier = "Quillbrawler";
    join.networkedQuickJoinUser.timeout = 15000;
    join.networkedQuickJoinUser.minimumPlayers = 4;
    join.networkedQuickJoinUser.userInfo = Rated(1000);
    join.networkedRoomCreationParameters.slots = {4, 0, 0};
    return who.plugin.ExecuteFunc(&join);
  };
  // A member that is not its party's leader may not queue.
  ASSERT_TRUE(quickJoin(b));
  ASSERT_TRUE(rig.PumpUntil([&] { return b.Count(RPO_ADD_USER_TO_QUICK_JOIN) == 1; }));
  EXPECT_EQ(b.Result(RPO_ADD_USER_TO_QUICK_JOIN), REC_ADD_TO_QUICK_JOIN_YOU_MUST_BE_THE_LEADER);
  // c waits first: a group's own party members do not count toward its minimum, so the room is
  // c's, with the party and d pulled in.
  ASSERT_TRUE(quickJoin(c));
  ASSERT_TRUE(rig.PumpUntil([&] { return c.Count(RPO_ADD_USER_TO_QUICK_JOIN) == 1; }));
  EXPECT_EQ(c.Result(RPO_ADD_USER_TO_QUICK_JOIN), REC_SUCCESS);
  // The leader queues; its member hears of it and joins the group.
  ASSERT_TRUE(quickJoin(a));
  ASSERT_TRUE(rig.PumpUntil([&] { return b.Count(RPN_PARTY_EXTERNAL_QUICK_MATCH) == 1; }));
  EXPECT_EQ(b.externalParty, a.partyId);
  AddUserToQuickJoinInvitedParty_Func follow;
  follow.userGuid = b.Me();
  follow.gameIdentifier = "Quillbrawler";
  follow.partyId = b.externalParty;
  follow.userInfo = Rated(1000);
  ASSERT_TRUE(b.plugin.ExecuteFunc(&follow));
  ASSERT_TRUE(rig.PumpUntil([&] { return b.Count(RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY) == 1; }));
  EXPECT_EQ(b.Result(RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY), REC_SUCCESS);
  ASSERT_TRUE(quickJoin(d));
  ASSERT_TRUE(rig.PumpUntil([&] {
    for (auto& client : rig.clients)
      if (client->Count(RPN_QUICK_JOIN_ENTERED_ROOM) != 1) return false;
    return true;
  }));
  EXPECT_EQ(rig.server.roomsContainer.GetTotalRooms(), 1u);
  // Every member placed is announced to the three others.
  ASSERT_TRUE(rig.PumpUntil([&] {
    for (auto& client : rig.clients)
      if (client->Count(RPN_ROOM_MEMBER_JOINED_ROOM) < 3) return false;
    return true;
  }));
  for (auto& client : rig.clients) EXPECT_EQ(client->Count(RPN_ROOM_MEMBER_JOINED_ROOM), 3u);

  // d goes away: the others in its room hear it left.
  d.peer.peer.CloseConnection(AddressOrGUID(rig.serverPeer.Address()), true);
  ASSERT_TRUE(rig.PumpUntil([&] {
    return a.Count(RPN_ROOM_MEMBER_LEFT_ROOM) == 1 && b.Count(RPN_ROOM_MEMBER_LEFT_ROOM) == 1 &&
           c.Count(RPN_ROOM_MEMBER_LEFT_ROOM) == 1;
  }));
  EXPECT_EQ(rig.server.GetParticipantCount(), 3u);
}

// A call speaks for its own connection: naming another participant is answered with 2 and changes
// nothing; a login under another GUID is refused with 151.
TEST_F(RoomsPluginServer, ACallerNamingSomeoneElseIsRefused) {
  TRig rig(2);
  TClient &a = *rig.clients[0], &b = *rig.clients[1];
  ASSERT_TRUE(rig.Login(a));
  Login_Func forgedLogin;
  forgedLogin.userGuid = a.Me();
  forgedLogin.userName = "mallory";
  ASSERT_TRUE(b.plugin.ExecuteFunc(&forgedLogin));
  ASSERT_TRUE(rig.PumpUntil([&] { return b.Count(RPO_LOGIN) == 1; }));
  EXPECT_EQ(b.Result(RPO_LOGIN), REC_CANOT_LOGGED_IN);
  EXPECT_EQ(rig.server.GetParticipantCount(), 1u);
  ASSERT_TRUE(rig.Login(b));

  LeaveRoom_Func leave;
  leave.userGuid = a.Me();
  KickPartyMember_Func kick;
  kick.userGuid = a.Me();
  kick.targetMember = a.Me();
  Chat_Func chat;
  chat.userGuid = a.Me();
  chat.privateMessageRecipient = b.Me();
  chat.chatDirectedToRoom = false;
  SetUserInfo_Func info;
  info.userGuid = a.Me();
  info.targetMember = a.Me();
  info.userInfo = Rated(5);
  struct Case {
    RoomsPluginFunc* func;
    u32 code;
  } cases[] = {{&leave, RPO_LEAVE_ROOM}, {&kick, RPO_KICK_PARTY_MEMBER}, {&chat, RPO_CHAT}, {&info, RPO_SET_USER_INFO}};
  const RakNetGUID partyBefore = rig.server.GetParticipantByGuid(a.Me())->party->id;
  for (const Case& c : cases) {
    ASSERT_TRUE(b.plugin.ExecuteFunc(c.func)) << c.code;
    ASSERT_TRUE(rig.PumpUntil([&] { return b.Count(c.code) == 1; })) << c.code;
    EXPECT_EQ(b.Result(c.code), REC_NOT_LOGGED_IN) << c.code;
  }
  EXPECT_EQ(a.Count(RPN_CHAT_NOTIFICATION), 0u);
  EXPECT_EQ(rig.server.GetParticipantByGuid(a.Me())->party->id, partyBefore);
  // The same chat under b's own name goes through.
  chat.userGuid = b.Me();
  chat.privateMessageRecipient = a.Me();
  ASSERT_TRUE(b.plugin.ExecuteFunc(&chat));
  ASSERT_TRUE(rig.PumpUntil([&] { return a.Count(RPN_CHAT_NOTIFICATION) == 1; }));
}

}  // namespace
