// The rooms plug-in as a server on a kit peer, with clients on peers of their own on 127.0.0.1:
// logins and parties, quick match into a room, a client gone, callers who name someone else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitPeerTest.h"
#include "RoomsTest.h"
#include "com/comPlayerInfo.h"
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
  void SetUserInfo_Callback(const SystemAddress&, SetUserInfo_Func* r) override {
    Answered(RPO_SET_USER_INFO, r);
    answeredUserInfo = r->userInfo.Clone();
  }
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
  // The last user information a member was told another member set, and the table answered.
  CPropTable heardUserInfo, answeredUserInfo;
  void RoomMemberUserInfoSet_Callback(const SystemAddress&, RoomMemberUserInfoSet_Notification* r) override {
    codes.push_back(RPN_ROOM_MEMBER_USER_INFO_SET);
    heardUserInfo = r->userInfo.Clone();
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

  // A member may not place itself in a faction, under any type; the room's moderator places it.
  Room* room = rig.server.GetParticipantByGuid(a.Me())->GetRoom();
  ASSERT_NE(room, nullptr);
  TClient* moderator = nullptr;
  TClient* member = nullptr;
  for (auto& client : rig.clients) {
    if (room->IsModerator(rig.server.GetParticipantByGuid(client->Me()))) moderator = client.get();
    else if (!member) member = client.get();
  }
  ASSERT_NE(moderator, nullptr);
  ASSERT_NE(member, nullptr);
  const auto held = [&] { return room->GetRoomMember(rig.server.GetParticipantByGuid(member->Me()))->userInfo; };
  SetUserInfo_Func own;
  own.userGuid = member->Me();
  own.targetMember = member->Me();
  own.userInfo = Rated(1000);
  qoz::comPlayerInfo::SetFaction(own.userInfo, 1);
  own.userInfo.Add<s32>(qot::HashStringNS("Faction"), 1);
  ASSERT_TRUE(member->plugin.ExecuteFunc(&own));
  ASSERT_TRUE(rig.PumpUntil([&] {
    return member->Count(RPO_SET_USER_INFO) == 1 && moderator->Count(RPN_ROOM_MEMBER_USER_INFO_SET) == 1;
  }));
  EXPECT_EQ(member->Result(RPO_SET_USER_INFO), u32(REC_SUCCESS));
  EXPECT_LT(held().FindByName(qot::HashStringNS("Faction")), 0);
  // Neither the others nor the member itself are told of the faction the server dropped.
  EXPECT_LT(moderator->heardUserInfo.FindByName(qot::HashStringNS("Faction")), 0);
  EXPECT_LT(member->answeredUserInfo.FindByName(qot::HashStringNS("Faction")), 0);
  EXPECT_TRUE(qoz::comTableInfo::HasQuickMatchFilter(moderator->heardUserInfo));
  SetUserInfo_Func placed;
  placed.userGuid = moderator->Me();
  placed.targetMember = member->Me();
  placed.userInfo.CreateBody();
  qoz::comPlayerInfo::SetFaction(placed.userInfo, 1);
  ASSERT_TRUE(moderator->plugin.ExecuteFunc(&placed));
  ASSERT_TRUE(rig.PumpUntil([&] { return moderator->Count(RPO_SET_USER_INFO) == 1; }));
  EXPECT_EQ(qoz::comPlayerInfo::GetFaction(held()), 1);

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


// ---- the server without a network: records delivered straight through its receive hook ----


// The result code each call had once the server's own handler was done with it (-1: none).
struct TResults : RoomsCallback {
  std::vector<std::pair<u32, s64>> seen;
#define QOZ_SEEN(code, name, record) \
  void name##_Callback(const SystemAddress&, record* r) override { seen.push_back({code, s64(r->resultCode)}); }
  ROOMS_CALLS(QOZ_SEEN)
#undef QOZ_SEEN
  s64 Last(u32 code) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->first == code) return it->second;
    return -1;
  }
};

struct TServer {
  RoomsPlugin plugin;
  TResults results;
  TServer() {
    QuickMatchSettings settings;
    dtl::vector<TQuickMatchRange> ranges;
    ranges.push_back({0, 100});
    plugin.roomsContainer.AddTitle("Quillbrawler", &settings, &ranges);
    plugin.AddRoomsCallback(&results);
  }
  RoomsParticipant* Login(u64 guid, RakNetGUID party = RakNetGUID(), const char* language = "en") {
    RakNetGUID join = party;
    dtl::vector<u16> none;
    const RoomsErrorCode code =
        plugin.LoginRoomsParticipant(language, "p", 0, none, none, none, SystemAddress(0x7F000001u, u16(guid)),
                                     RakNetGUID(guid), SystemAddress(), nullptr, &join, nullptr, nullptr);
    return code == REC_SUCCESS ? plugin.GetParticipantByGuid(RakNetGUID(guid)) : nullptr;
  }
  // The call's request half from the connection of sender; the result code it got.
  s64 Call(RoomsPluginFunc& func, u64 sender, u32 code) {
    BitStream bs;
    bs.Write(u8(ID_ROOMS_EXECUTE_FUNC));
    func.SerializeIn(true, &bs);
    std::vector<u8> bytes(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
    Packet packet;
    packet.guid = RakNetGUID(sender);
    packet.systemAddress = SystemAddress(0x7F000001u, u16(sender));
    packet.data = bytes.data();
    packet.length = u32(bytes.size());
    const size_t before = results.seen.size();
    plugin.OnReceive(&packet);
    return results.seen.size() > before ? results.Last(code) : -1;
  }
  Room* MakeRoom(RoomsParticipant* moderator, const char* name) {
    RoomCreationParameters parameters;
    parameters.firstUser = moderator;
    parameters.gameIdentifier = "Quillbrawler";
    parameters.networkedRoomCreationParameters.roomName = name;
    parameters.networkedRoomCreationParameters.slots = {4, 0, 0};
    return plugin.roomsContainer.CreateRoom(&parameters, CPropTable(), Rated(1000)) == REC_SUCCESS
               ? parameters.roomOutput
               : nullptr;
  }
};

// Every call naming another participant than its connection's is answered with 2 (a login with
// 151) and changes nothing.
TEST_F(RoomsPluginServer, EveryCallNamingAnotherCallerIsRefused) {
  TServer s;
  RoomsParticipant* a = s.Login(11);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(s.Login(12), nullptr);
  Room* room = s.MakeRoom(a, "Docks");
  ASSERT_NE(room, nullptr);
  const Party* party = a->party;
  for (u32 code = 0; code < kRoomsOperationCount; ++code) {
    if (!IsRoomsCallCode(code)) continue;
    RoomsPluginFunc* func = CreateRoomsFunc(code);
    func->userGuid = RakNetGUID(11);
    if (auto* info = dynamic_cast<SetUserInfo_Func*>(func)) info->targetMember = RakNetGUID(11);
    const s64 result = s.Call(*func, 12, code);
    DestroyRoomsRecord(func);
    // Change handle and bit streams answer nothing whoever calls.
    if (code == RPO_CHANGE_HANDLE || code == RPO_BITSTREAM) continue;
    EXPECT_EQ(result, code == RPO_LOGIN ? REC_CANOT_LOGGED_IN : REC_NOT_LOGGED_IN) << RoomsOperationName(code);
  }
  EXPECT_EQ(s.plugin.GetParticipantCount(), 2u);
  EXPECT_EQ(a->GetRoom(), room);
  EXPECT_EQ(a->party, party);
  EXPECT_EQ(room->roomMemberList.size(), 1u);
}

TEST_F(RoomsPluginServer, LoginsPartiesAndMessages) {
  TServer s;
  // Messages by language, ignoring case; the later entry of a language wins; "en" stands in.
  s.plugin.AddLoginMessage("ES", "hola");
  s.plugin.AddLoginMessage("es", "buenas");
  s.plugin.AddLoginMessage("en", "hello");
  EXPECT_STREQ(s.plugin.GetLoginMessage("es").C_String(), "buenas");
  EXPECT_STREQ(s.plugin.GetLoginMessage("fr").C_String(), "hello");
  EXPECT_STREQ(s.plugin.GetInformationMessage("fr").C_String(), "");
  // Mode 2 refuses even a new user, with the message of its language.
  s.plugin.SetLoginMode(2);
  RakString message;
  dtl::vector<u16> none;
  EXPECT_EQ(s.plugin.LoginRoomsParticipant("Es", "p", 0, none, none, none, SystemAddress(0x7F000001u, 1),
                                           RakNetGUID(1), SystemAddress(), &message, nullptr, nullptr, nullptr),
            REC_CANOT_LOGGED_IN);
  EXPECT_STREQ(message.C_String(), "buenas");
  EXPECT_EQ(s.plugin.GetParticipantCount(), 0u);
  s.plugin.ClearLoginMessages();
  EXPECT_EQ(s.plugin.GetLoginMode(), 0);

  // The first party is 1; a second login of a GUID changes nothing; lists are kept 1, 3, 2.
  dtl::vector<u16> one = qoz::test::U16List({1}), two = qoz::test::U16List({2}), three = qoz::test::U16List({3});
  RakNetGUID party;
  ASSERT_EQ(s.plugin.LoginRoomsParticipant("en", "lead", 7, one, two, three, SystemAddress(0x7F000001u, 1),
                                           RakNetGUID(1), SystemAddress(), nullptr, &party, nullptr, nullptr),
            REC_SUCCESS);
  EXPECT_EQ(party.g, 1u);
  RoomsParticipant* leader = s.plugin.GetParticipantByGuid(RakNetGUID(1));
  EXPECT_EQ(leader->loginList2[0], 3);
  EXPECT_EQ(leader->loginList3[0], 2);
  EXPECT_EQ(s.Login(1), nullptr);
  EXPECT_EQ(s.plugin.GetParticipantByGuid(RakNetGUID(1)), leader);

  // A party takes 4; a full one gives 156, an unknown one 157, one whose leader is queued 158.
  for (u64 g = 2; g <= 4; ++g) ASSERT_NE(s.Login(g, party), nullptr) << g;
  RakNetGUID join = party;
  EXPECT_EQ(s.plugin.LoginRoomsParticipant("en", "p", 0, none, none, none, SystemAddress(0x7F000001u, 5),
                                           RakNetGUID(5), SystemAddress(), nullptr, &join, nullptr, nullptr),
            REC_CANOT_LOGGED_IN_PARTY_FULL);
  join = RakNetGUID(77);
  EXPECT_EQ(s.plugin.LoginRoomsParticipant("en", "p", 0, none, none, none, SystemAddress(0x7F000001u, 5),
                                           RakNetGUID(5), SystemAddress(), nullptr, &join, nullptr, nullptr),
            REC_CANOT_LOGGED_IN_PARTY_NOT_FOUND);
  RoomsParticipant* other = s.Login(6);
  ASSERT_NE(other, nullptr);
  other->inQuickJoin = true;
  join = other->party->id;
  EXPECT_EQ(s.plugin.LoginRoomsParticipant("en", "p", 0, none, none, none, SystemAddress(0x7F000001u, 5),
                                           RakNetGUID(5), SystemAddress(), nullptr, &join, nullptr, nullptr),
            REC_CANOT_LOGGED_IN_PARTY_LOCKED);
  other->inQuickJoin = false;

  // The leader leaving hands the party to the next member; a kicked member leads a party of its own.
  Party* shared = leader->party;
  s.plugin.RemoveFromParty(RakNetGUID(1), true, false);
  EXPECT_EQ(shared->leader, s.plugin.GetParticipantByGuid(RakNetGUID(2)));
  EXPECT_EQ(shared->GetMemberCount(), 3u);
  EXPECT_EQ(leader->party->GetMemberCount(), 1u);
  EXPECT_EQ(leader->party->leader, leader);
  KickPartyMember_Func kick;
  kick.userGuid = RakNetGUID(3);
  kick.targetMember = RakNetGUID(4);
  EXPECT_EQ(s.Call(kick, 3, RPO_KICK_PARTY_MEMBER), REC_CANOT_KICK_MEMBER_PARTY);
  kick.userGuid = RakNetGUID(2);
  EXPECT_EQ(s.Call(kick, 2, RPO_KICK_PARTY_MEMBER), REC_SUCCESS);
  EXPECT_EQ(shared->GetMemberCount(), 2u);
  EXPECT_NE(s.plugin.GetParticipantByGuid(RakNetGUID(4))->party, shared);

  // Leaving a room moves a player out of its party into a fresh party of one.
  RoomsParticipant* three3 = s.plugin.GetParticipantByGuid(RakNetGUID(3));
  ASSERT_NE(s.MakeRoom(three3, "Pier"), nullptr);
  LeaveRoom_Func leave;
  leave.userGuid = RakNetGUID(3);
  EXPECT_EQ(s.Call(leave, 3, RPO_LEAVE_ROOM), REC_SUCCESS);
  EXPECT_EQ(three3->party->GetMemberCount(), 1u);
  EXPECT_EQ(shared->GetMemberCount(), 1u);
  // Logging out frees an emptied party.
  const u32 parties = s.plugin.GetPartyCount();
  Logout_Func logout;
  logout.userGuid = RakNetGUID(3);
  EXPECT_EQ(s.Call(logout, 3, RPO_LOGOUT), REC_SUCCESS);
  EXPECT_EQ(s.plugin.GetPartyCount(), parties - 1);
  EXPECT_EQ(s.Call(logout, 3, RPO_LOGOUT), REC_NOT_LOGGED_IN);
}

// Logon statuses come from registered login servers alone; none is registered at first.
TEST_F(RoomsPluginServer, ALogonStatusCountsOnlyFromALoginServer) {
  TServer s;
  RoomsLogonStatus status;
  status.user = RakNetGUID(40);
  status.loggedIn = true;
  status.userName = "quill";
  status.list2 = qoz::test::U16List({9});
  status.language = "es";
  BitStream bs;
  bs.Write(u8(ID_ROOMS_LOGON_STATUS));
  SerializeLogonStatus(true, &bs, status);
  std::vector<u8> bytes(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
  Packet packet;
  packet.systemAddress = SystemAddress(0x7F000001u, 7000);
  packet.data = bytes.data();
  packet.length = u32(bytes.size());
  s.plugin.OnReceive(&packet);
  EXPECT_EQ(s.plugin.GetParticipantByGuid(RakNetGUID(40)), nullptr);
  s.plugin.AddLoginServerAddress(packet.systemAddress);
  s.plugin.OnReceive(&packet);
  const RoomsParticipant* user = s.plugin.GetParticipantByGuid(RakNetGUID(40));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->loginList3.size(), 1u);
  // Logged off by the same server only.
  status.loggedIn = false;
  BitStream off;
  off.Write(u8(ID_ROOMS_LOGON_STATUS));
  SerializeLogonStatus(true, &off, status);
  bytes.assign(off.GetData(), off.GetData() + off.GetNumberOfBytesUsed());
  packet.data = bytes.data();
  packet.length = u32(bytes.size());
  packet.systemAddress = SystemAddress(0x7F000001u, 7001);
  s.plugin.OnReceive(&packet);
  EXPECT_NE(s.plugin.GetParticipantByGuid(RakNetGUID(40)), nullptr);
  packet.systemAddress = SystemAddress(0x7F000001u, 7000);
  s.plugin.OnReceive(&packet);
  EXPECT_EQ(s.plugin.GetParticipantByGuid(RakNetGUID(40)), nullptr);
}

TEST_F(RoomsPluginServer, ChatRoomsAndTheBackgroundKick) {
  UseTestClock(1);
  TServer s;
  RoomsParticipant* a = s.Login(1);
  RoomsParticipant* b = s.Login(2);
  RoomsParticipant* c = s.Login(3);
  ASSERT_TRUE(a && b && c);
  ASSERT_NE(s.MakeRoom(a, "One"), nullptr);
  ASSERT_NE(s.MakeRoom(b, "Two"), nullptr);
  Chat_Func chat;
  chat.userGuid = RakNetGUID(1);
  chat.chatMessage = "hi";
  struct Case {
    u64 from, to;
    bool room;
    RoomsErrorCode code;
  } cases[] = {
      {1, 2, false, REC_SUCCESS},                         // across rooms, not as room chat
      {1, 2, true, REC_CHAT_RECIPIENT_NOT_IN_YOUR_ROOM},  // room chat to another room
      {1, 3, true, REC_CHAT_RECIPIENT_NOT_IN_ANY_ROOM},
      {1, 9, false, REC_CHAT_RECIPIENT_NOT_ONLINE},
      {3, 0, true, REC_CHAT_USER_NOT_IN_ROOM},
      {1, 0, true, REC_SUCCESS},  // the whole room
      {1, 0, false, REC_CHAT_RECIPIENT_NOT_ONLINE},
  };
  for (const Case& k : cases) {
    chat.userGuid = RakNetGUID(k.from);
    chat.privateMessageRecipient = k.to ? RakNetGUID(k.to) : RakNetGUID();
    chat.chatDirectedToRoom = k.room;
    EXPECT_EQ(s.Call(chat, k.from, RPO_CHAT), k.code) << k.from << " to " << k.to << " room " << k.room;
  }

  // A room holds no more pending invites than it has slots.
  RoomsParticipant* d = s.Login(4);
  RoomCreationParameters small;
  small.firstUser = d;
  small.gameIdentifier = "Quillbrawler";
  small.networkedRoomCreationParameters.roomName = "Small";
  small.networkedRoomCreationParameters.slots = {1, 0, 0};
  ASSERT_EQ(s.plugin.roomsContainer.CreateRoom(&small, CPropTable(), Rated(1000)), REC_SUCCESS);
  RoomsParticipant* e = s.Login(5);
  ASSERT_NE(e, nullptr);
  SendInvite_Func invite;
  invite.userGuid = RakNetGUID(4);
  invite.inviteeGuid = RakNetGUID(3);
  EXPECT_EQ(s.Call(invite, 4, RPO_SEND_INVITE), REC_SUCCESS);
  invite.inviteeGuid = RakNetGUID(5);
  EXPECT_EQ(s.Call(invite, 4, RPO_SEND_INVITE), REC_SEND_INVITE_NO_SLOTS);

  // In the background exactly as long as the time-out: stays; one millisecond more: leaves its room
  // into a party of its own, once.
  s.plugin.SetBackgroundTimeout(1000);
  qoz::test::TTestClock::Advance(5000);
  Packet packet;
  u8 flag[] = {ID_BACKGROUND_FOREGROUND, 0x80};
  packet.guid = RakNetGUID(1);
  packet.data = flag;
  packet.length = 2;
  s.plugin.OnReceive(&packet);
  EXPECT_TRUE(a->IsInBackground());
  // Another connection's flag changes only its own participant.
  packet.guid = RakNetGUID(3);
  s.plugin.OnReceive(&packet);
  EXPECT_FALSE(b->IsInBackground());
  s.plugin.Update();
  qoz::test::TTestClock::Advance(1000);
  s.plugin.Update();
  EXPECT_NE(a->GetRoom(), nullptr);
  const Party* before = a->party;
  qoz::test::TTestClock::Advance(1);
  s.plugin.Update();
  EXPECT_EQ(a->GetRoom(), nullptr);
  EXPECT_NE(a->party, before);
  EXPECT_FALSE(a->IsInBackground());
}

// Several participants in the background at once, each from its own time: each is kicked one
// millisecond past the time-out, not at it; one back in the foreground first is not; one that
// reports the background again counts from the new report; one in no room is kicked once it is in
// one; one that logs off in the background leaves the others' clocks alone.
TEST_F(RoomsPluginServer, EachParticipantInTheBackgroundIsKickedJustPastTheTimeout) {
  UseTestClock(1);
  TServer s;
  s.plugin.SetBackgroundTimeout(1000);
  std::vector<RoomsParticipant*> p;
  for (u64 guid = 1; guid <= 6; ++guid) p.push_back(s.Login(guid));
  for (RoomsParticipant* participant : p) ASSERT_NE(participant, nullptr);
  const char* names[] = {"A", "B", "C", "D", "E", "F"};
  for (u32 i = 0; i < 6; ++i)
    if (i != 3) ASSERT_NE(s.MakeRoom(p[i], names[i]), nullptr);
  auto report = [&](u64 guid, bool background) {
    u8 flag[] = {ID_BACKGROUND_FOREGROUND, u8(background ? 0x80 : 0)};
    Packet packet;
    packet.guid = RakNetGUID(guid);
    packet.data = flag;
    packet.length = 2;
    s.plugin.OnReceive(&packet);
  };
  // Which of the six are in a room, as a string of 0 and 1.
  auto rooms = [&] {
    std::string in;
    for (RoomsParticipant* participant : p) in += participant && participant->GetRoom() ? '1' : '0';
    return in;
  };
  auto step = [&](u32 ms) {
    qoz::test::TTestClock::Advance(ms);
    s.plugin.Update();
  };
  step(5000);
  report(1, true);
  report(2, true);
  report(4, true);  // in no room
  report(6, true);
  step(500);
  report(3, true);
  report(6, true);  // said again: its time starts anew
  step(499);
  // Back in the foreground one millisecond before its time-out.
  report(2, false);
  step(1);  // 1 and 4 exactly at the time-out
  EXPECT_EQ(rooms(), "111011");
  step(1);
  EXPECT_EQ(rooms(), "011011");
  EXPECT_FALSE(p[0]->IsInBackground());
  // 4 enters a room long past its time-out: kicked at the next update.
  ASSERT_NE(s.MakeRoom(p[3], "D"), nullptr);
  EXPECT_EQ(rooms(), "011111");
  step(1);
  EXPECT_EQ(rooms(), "011011");
  // 5 logs off in the background; 3 and 6 still go at their own time.
  report(5, true);
  ASSERT_TRUE(s.plugin.LogoffRoomsParticipant(RakNetGUID(5), SystemAddress()));
  p[4] = nullptr;
  step(498);  // 3 and 6 exactly at the time-out
  EXPECT_EQ(rooms(), "011001");
  step(1);
  EXPECT_EQ(rooms(), "010000");
  // Kicked once: 1 in a room again is left alone until it reports the background anew.
  ASSERT_NE(s.MakeRoom(p[0], "A2"), nullptr);
  step(5000);
  EXPECT_NE(p[0]->GetRoom(), nullptr);
  report(1, true);
  step(1000);
  EXPECT_NE(p[0]->GetRoom(), nullptr);
  step(1);
  EXPECT_EQ(p[0]->GetRoom(), nullptr);
  EXPECT_NE(p[1]->GetRoom(), nullptr);
}

}  // namespace
