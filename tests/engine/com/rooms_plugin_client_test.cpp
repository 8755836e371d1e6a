// The rooms plug-in as a client: calls on the wire to a scripted server peer on 127.0.0.1, answers
// and notifications through the rooms callbacks, records that did not arrive whole dropped, and the
// callback list changed during a delivery.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KitPeerTest.h"
#include "RoomsTest.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsPlugin.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
namespace rt = qoz::test;
namespace kt = qoz::com::kit::test;
using qoz::test::Rated;

struct RoomsPluginClient : rt::RoomsTest {};

std::string Guid(const RakNetGUID& guid) { return std::to_string(guid.g); }

// What the callbacks heard, one line a record; hook runs inside each delivery.
struct TRecorder : RoomsCallback {
  std::string name;
  std::vector<std::string> heard;
  std::function<void()> hook;

  explicit TRecorder(const char* n = "") : name(n) {}
  void Hear(const std::string& line) {
    heard.push_back(line);
    if (hook) hook();
  }
  void Login_Callback(const SystemAddress&, Login_Func* r) override {
    Hear("login " + std::to_string(r->resultCode) + " " + r->message.C_String() + " " + r->language.C_String() +
         " party " + Guid(r->partyDescriptor.partyId) + "/" + std::to_string(r->partyDescriptor.members.size()));
  }
  void CreateRoom_Callback(const SystemAddress&, CreateRoom_Func* r) override {
    Hear("create " + std::to_string(r->resultCode) + " room " + std::to_string(r->roomId) + " members " +
         std::to_string(r->roomDescriptor.roomMemberList.size()) + " name " +
         r->networkedRoomCreationParameters.roomName.C_String());
  }
  void GetRoomLockState_Callback(const SystemAddress&, GetRoomLockState_Func* r) override {
    Hear("lock " + std::to_string(r->resultCode) + " " + std::to_string(r->roomLockState));
  }
  void RoomMemberStartedSpectating_Callback(const SystemAddress&, RoomMemberStartedSpectating_Notification* r) override {
    Hear("started " + Guid(r->userGuid) + " " + std::to_string(r->roomId));
  }
  void RoomMemberStoppedSpectating_Callback(const SystemAddress&, RoomMemberStoppedSpectating_Notification* r) override {
    Hear("stopped " + Guid(r->userGuid) + " " + std::to_string(r->roomId));
  }
  void RoomMemberReadyStatusSet_Callback(const SystemAddress&, RoomMemberReadyStatusSet_Notification* r) override {
    Hear("ready " + std::to_string(r->roomId) + " " + std::to_string(r->isReady) + " " + Guid(r->roomMember) + " " +
         std::to_string(r->readyUsers.size()) + "/" + std::to_string(r->unreadyUsers.size()));
  }
  void RoomMemberUserInfoSet_Callback(const SystemAddress&, RoomMemberUserInfoSet_Notification* r) override {
    s32 value = 0;
    comTableInfo::GetQuickMatchFilter(r->userInfo, &value, nullptr);
    Hear("userinfo " + Guid(r->roomMember) + " " + std::to_string(value));
  }
  void InformationMsg_Callback(const SystemAddress&, InformationMsg_Notification* r) override {
    Hear(std::string("info ") + r->message.C_String());
  }
  void QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification* r) override {
    Hear("entered " + std::to_string(r->joinedRoomResult.roomDescriptor.lobbyRoomId) + " " +
         Guid(r->joinedRoomResult.joiningMemberGuid));
  }
  void ChangeRoomName_Callback(const SystemAddress&, ChangeRoomName_Func* r) override {
    Hear("rename " + std::to_string(r->resultCode) + " " + r->newRoomName.C_String());
  }
};

// Byte 81 and the record, as a server writes it.
std::vector<u8> ServerBytes(RoomsPluginFunc& func) {
  BitStream bs;
  bs.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  EXPECT_TRUE(func.SerializeOut(true, &bs));
  return std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}
std::vector<u8> ServerBytes(RoomsPluginNotification& notification) {
  BitStream bs;
  bs.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  EXPECT_TRUE(notification.SerializeIn(true, &bs));
  return std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

std::vector<u8> GuidBytes(u64 g) {
  std::vector<u8> bytes;
  for (int i = 7; i >= 0; --i) bytes.push_back(u8(g >> (8 * i)));
  return bytes;
}

TEST_F(RoomsPluginClient, CallsGoOnTheWireAndAnswersAndNotificationsReachTheCallbacks) {
  // The plug-in outlives the peer it is attached to.
  RoomsPlugin plugin;
  kt::TPeer server, client, intruder;
  client.peer.AttachPlugin(&plugin);
  ASSERT_TRUE(kt::Connect(client, server));
  ASSERT_TRUE(kt::Connect(intruder, client));
  EXPECT_TRUE(plugin.IsServer());
  plugin.SetServerAddress(server.Address());
  EXPECT_FALSE(plugin.IsServer());
  EXPECT_EQ(plugin.GetRoomsCallbackCount(), 0u);
  TRecorder recorder;
  plugin.AddRoomsCallback(&recorder);
  const RakNetGUID me = client.peer.GetMyGUID();

  // The calls as the server receives them.
  Login_Func login;
  login.userGuid = me;
  login.userName = "quill";
  login.list1 = rt::U16List({5000, 5001});
  login.language = "es";
  login.userInfo = Rated(1200);
  ChangeRoomName_Func rename;
  rename.userGuid = me;
  rename.newRoomName = "Pier";
  SetReadyStatus_Func ready;
  ready.userGuid = me;
  ready.isReady = true;
  ASSERT_TRUE(plugin.ExecuteFunc(&login));
  ASSERT_TRUE(plugin.ExecuteFunc(&rename));
  ASSERT_TRUE(plugin.ExecuteFunc(&ready));
  ASSERT_TRUE(kt::PumpUntil({&server, &client}, [&] { return server.Count(ID_ROOMS_EXECUTE_FUNC) == 3; }, 5000));
  std::vector<std::vector<u8>> calls;
  for (const kt::TGot& got : server.got)
    if (got.id == ID_ROOMS_EXECUTE_FUNC) calls.push_back(got.data);
  BitStream loginBits;
  loginBits.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  login.SerializeIn(true, &loginBits);
  EXPECT_EQ(calls[0], std::vector<u8>(loginBits.GetData(), loginBits.GetData() + loginBits.GetNumberOfBytesUsed()));
  EXPECT_EQ(calls[0][1], RPO_LOGIN);
  std::vector<u8> expected = {ID_ROOMS_EXECUTE_FUNC, RPO_CHANGE_ROOM_NAME};
  for (u8 b : GuidBytes(me.g)) expected.push_back(b);
  for (u8 b : std::vector<u8>{0, 4, 'P', 'i', 'e', 'r'}) expected.push_back(b);
  EXPECT_EQ(calls[1], expected);
  expected = {ID_ROOMS_EXECUTE_FUNC, RPO_SET_READY_STATUS};
  for (u8 b : GuidBytes(me.g)) expected.push_back(b);
  expected.push_back(0x80);
  EXPECT_EQ(calls[2], expected);

  // The server's side of the script: answers, notifications, and what must be dropped.
  std::vector<std::vector<u8>> script;
  Login_Func loginAnswer;
  BitStream loginIn(calls[0].data() + 1, u32(calls[0].size() - 1), false);
  ASSERT_TRUE(loginAnswer.SerializeIn(false, &loginIn));
  loginAnswer.message = "hola";
  loginAnswer.partyDescriptor.partyId = RakNetGUID(1);
  loginAnswer.partyDescriptor.leaderGuid = me;
  loginAnswer.partyDescriptor.members.push_back({Rated(1200), me});
  script.push_back(ServerBytes(loginAnswer));
  // Sent before logging in: code 2 and a result half of defaults.
  CreateRoom_Func early;
  early.userGuid = me;
  early.networkedRoomCreationParameters.roomName = "Docks";
  early.resultCode = REC_NOT_LOGGED_IN;
  script.push_back(ServerBytes(early));
  GetRoomLockState_Func lock;
  lock.roomLockState = RLS_ALL_LOCKED;
  script.push_back(ServerBytes(lock));
  RoomMemberStoppedSpectating_Notification stopped;
  stopped.userGuid = RakNetGUID(7);
  stopped.roomId = 3;
  script.push_back(ServerBytes(stopped));
  RoomMemberReadyStatusSet_Notification readySet;
  readySet.roomId = 3;
  readySet.isReady = true;
  readySet.roomMember = RakNetGUID(7);
  readySet.readyUsers.push_back(RakNetGUID(7));
  readySet.unreadyUsers.push_back(RakNetGUID(8));
  readySet.unreadyUsers.push_back(RakNetGUID(9));
  script.push_back(ServerBytes(readySet));
  RoomMemberUserInfoSet_Notification userInfo;
  userInfo.roomMember = RakNetGUID(8);
  userInfo.userInfo = Rated(1400);
  script.push_back(ServerBytes(userInfo));
  // Dropped: no code, a code past 67, a record cut short.
  script.push_back({ID_ROOMS_EXECUTE_FUNC});
  script.push_back({ID_ROOMS_EXECUTE_FUNC, 68, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<u8> cut = ServerBytes(readySet);
  cut.resize(cut.size() - 9);
  script.push_back(cut);
  InformationMsg_Notification info;
  info.message = "fin";
  script.push_back(ServerBytes(info));
  for (const std::vector<u8>& packet : script)
    ASSERT_NE(server.peer.Send(reinterpret_cast<const char*>(packet.data()), u32(packet.size()), HIGH_PRIORITY,
                               RELIABLE_ORDERED, 0, AddressOrGUID(me), false),
              0u);
  // Another peer of the client speaks as if it were the server.
  InformationMsg_Notification forged;
  forged.message = "forged";
  const std::vector<u8> forgedBytes = ServerBytes(forged);
  ASSERT_NE(intruder.peer.Send(reinterpret_cast<const char*>(forgedBytes.data()), u32(forgedBytes.size()),
                               HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(me), false),
            0u);
  ASSERT_TRUE(kt::PumpUntil(
      {&server, &client, &intruder},
      [&] { return !recorder.heard.empty() && recorder.heard.back() == "info fin" && client.Count(ID_ROOMS_EXECUTE_FUNC) >= 11; },
      5000));
  const std::vector<std::string> want = {
      "login 0 hola es party 1/1",
      "create 2 room 0 members 0 name Docks",
      "lock 0 2",
      "stopped 7 3",
      "ready 3 1 7 1/2",
      "userinfo 8 1400",
      "info fin",
  };
  EXPECT_EQ(recorder.heard, want);
}

// Deliveries straight through the receive hook: a client hears its server alone.
struct TDirect {
  RoomsPlugin plugin;
  SystemAddress server{0x7F000001u, 6000};
  TDirect() { plugin.SetServerAddress(server); }
  void Receive(const std::vector<u8>& bytes, SystemAddress from = SystemAddress(0x7F000001u, 6000)) {
    std::vector<u8> copy = bytes;
    Packet packet;
    packet.systemAddress = from;
    packet.data = copy.data();
    packet.length = u32(copy.size());
    packet.bitSize = packet.length * 8;
    EXPECT_EQ(plugin.OnReceive(&packet), RR_CONTINUE_PROCESSING);
  }
};

TEST_F(RoomsPluginClient, CallbacksChangedDuringADelivery) {
  TDirect d;
  TRecorder a("a"), b("b"), c("c"), late("late");
  d.plugin.AddRoomsCallback(&a);
  d.plugin.AddRoomsCallback(&b);
  d.plugin.AddRoomsCallback(&c);
  d.plugin.AddRoomsCallback(&b);
  EXPECT_EQ(d.plugin.GetRoomsCallbackCount(), 3u);
  // a takes b off and puts late on; c takes itself off.
  a.hook = [&] {
    d.plugin.RemoveRoomsCallback(&b);
    d.plugin.AddRoomsCallback(&late);
  };
  c.hook = [&] { d.plugin.RemoveRoomsCallback(&c); };
  InformationMsg_Notification info;
  info.message = "one";
  d.Receive(ServerBytes(info));
  EXPECT_EQ(a.heard.size(), 1u);
  EXPECT_TRUE(b.heard.empty());
  EXPECT_EQ(c.heard.size(), 1u);
  EXPECT_TRUE(late.heard.empty());
  EXPECT_EQ(d.plugin.GetRoomsCallbackCount(), 2u);
  a.hook = nullptr;
  info.message = "two";
  d.Receive(ServerBytes(info));
  EXPECT_EQ(a.heard.size(), 2u);
  EXPECT_TRUE(b.heard.empty());
  EXPECT_EQ(c.heard.size(), 1u);
  ASSERT_EQ(late.heard.size(), 1u);
  EXPECT_EQ(late.heard[0], "info two");
  // Removed between deliveries: heard no more at once.
  d.plugin.RemoveRoomsCallback(&a);
  d.Receive(ServerBytes(info));
  EXPECT_EQ(a.heard.size(), 2u);
  EXPECT_EQ(late.heard.size(), 2u);
  // A record from anyone but the server is not delivered.
  d.Receive(ServerBytes(info), SystemAddress(0x7F000001u, 6001));
  EXPECT_EQ(late.heard.size(), 2u);
}

// Code 36 reaches the stopped-spectating callback, code 35 the started one; 42 and 54 read
// different records.
TEST_F(RoomsPluginClient, EachCodeReachesItsOwnCallback) {
  TDirect d;
  TRecorder r;
  d.plugin.AddRoomsCallback(&r);
  RoomMemberStartedSpectating_Notification started;
  started.userGuid = RakNetGUID(4);
  started.roomId = 5;
  RoomMemberStoppedSpectating_Notification stopped;
  stopped.userGuid = RakNetGUID(6);
  stopped.roomId = 7;
  RoomMemberReadyStatusSet_Notification readySet;
  readySet.roomId = 8;
  readySet.roomMember = RakNetGUID(9);
  RoomMemberUserInfoSet_Notification userInfo;
  userInfo.roomMember = RakNetGUID(10);
  userInfo.userInfo = Rated(33);
  d.Receive(ServerBytes(stopped));
  d.Receive(ServerBytes(started));
  d.Receive(ServerBytes(readySet));
  d.Receive(ServerBytes(userInfo));
  // A call's answer cut short reaches nobody, whatever part of it was read.
  CreateRoom_Func created;
  created.roomId = 12;
  std::vector<u8> cut = ServerBytes(created);
  cut.resize(cut.size() - 4);
  d.Receive(cut);
  const std::vector<std::string> want = {"stopped 6 7", "started 4 5", "ready 8 0 9 0/0", "userinfo 10 33"};
  EXPECT_EQ(r.heard, want);

  // A server plug-in reads the request half of a call and leaves notifications alone.
  RoomsPlugin server;
  TRecorder extra;
  server.AddRoomsCallback(&extra);
  EXPECT_EQ(server.GetRoomsCallbackCount(), 2u);
  ChangeRoomName_Func rename;
  rename.userGuid = RakNetGUID(11);
  rename.newRoomName = "Quay";
  BitStream request;
  request.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  rename.SerializeIn(true, &request);
  std::vector<u8> bytes(request.GetData(), request.GetData() + request.GetNumberOfBytesUsed());
  Packet packet;
  packet.data = bytes.data();
  packet.length = u32(bytes.size());
  server.OnReceive(&packet);
  std::vector<u8> note = ServerBytes(started);
  packet.data = note.data();
  packet.length = u32(note.size());
  server.OnReceive(&packet);
  // Its own handler, first, answered: nobody of that name logged in.
  const std::vector<std::string> heard = {"rename 2 Quay"};
  EXPECT_EQ(extra.heard, heard);
}



struct TEveryCallback : RoomsCallback {
  std::vector<std::string> heard;
#define QOZ_HEAR(code, name, record) \
  void name##_Callback(const SystemAddress&, record*) override { heard.push_back(#name); }
  ROOMS_CODES(QOZ_HEAR)
#undef QOZ_HEAR
};

TEST_F(RoomsPluginClient, EveryCodeReachesTheCallbackOfItsCode) {
  TDirect d;
  TEveryCallback every;
  d.plugin.AddRoomsCallback(&every);
  u32 delivered = 0;
  auto send = [&](u32 code, const char* name, bool call) {
    BitStream bs;
    bs.Write(u8(ID_ROOMS_EXECUTE_FUNC));
    if (call) {
      RoomsPluginFunc* func = CreateRoomsFunc(code);
      ASSERT_NE(func, nullptr) << name;
      func->SerializeOut(true, &bs);
      DestroyRoomsRecord(func);
    } else {
      RoomsPluginNotification* notification = CreateRoomsNotification(code);
      ASSERT_NE(notification, nullptr) << name;
      notification->SerializeIn(true, &bs);
      DestroyRoomsRecord(notification);
    }
    d.Receive(std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed()));
    ASSERT_EQ(every.heard.size(), ++delivered) << name;
    EXPECT_EQ(every.heard.back(), name) << code;
  };
#define QOZ_SEND(code, name, record) send(code, #name, std::is_base_of_v<RoomsPluginFunc, record>);
  ROOMS_CODES(QOZ_SEND)
#undef QOZ_SEND
  EXPECT_EQ(delivered, kRoomsOperationCount);
}

}  // namespace
