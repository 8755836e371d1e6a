// The networking-kit back end's developer aids: the connection table's columns (its own row, the
// local player's, another player's, for two back ends quick-matched on a rooms server on 127.0.0.1),
// the statistics records it fills, and the packet log's column naming session messages, relayed
// ones included.
#include <optional>

#include "Multiplayer/CMultiplayer_RakNet.h"
#include "MultiplayerTest.h"
#include "com/game_session/SessionFrame.h"
#include "com/kit/MessageIdentifiers.h"
#include "support/RakNetSessionSide.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;
using namespace qoz::com::kit;
using Back = qoz::com::CMultiplayer_RakNet;

struct TNoResults {
  void On(comMultiplayer&, comMultiplayer::EResult r, const HashStringCS&, const HashStringCS&, const HashStringCS&) {
    seen.push_back(r);
  }
  com::CMultiplayer::TListener Delegate() { return {this, &TNoResults::On}; }
  std::vector<s32> seen;
};

// A session frame of message `id` with the payload's bytes.
std::vector<u8> Frame(u16 id, const std::string& payload) {
  std::vector<u8> f = {u8(id), u8(id >> 8), 0, 0};
  const u32 n = u32(payload.size());
  for (int i = 0; i < 4; ++i) f.push_back(u8(n >> (8 * i)));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

std::vector<u8> Bytes(const BitStream& bs) {
  return std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

// [81][a relayed call (30) or notification (52) carrying the frame]; a bit count past the block
// when `lie`.
std::vector<u8> Relayed(u8 code, const std::vector<u8>& frame, bool lie = false) {
  BitStream out;
  out.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  if (code == RPO_BITSTREAM) {
    Bitstream_Func call;
    com::WriteRelayedFrame(call.bsToSend, frame.data(), u32(frame.size()));
    call.SerializeIn(true, &out);
  } else {
    Bitstream_Notification n;
    if (lie) n.bitStreamReceived.Write(u32(frame.size() * 8 + 64));
    else com::WriteRelayedFrame(n.bitStreamReceived, frame.data(), u32(frame.size()));
    if (lie) n.bitStreamReceived.WriteBits(frame.data(), u32(frame.size() * 8));
    n.SerializeIn(true, &out);
  }
  return Bytes(out);
}

std::string Column(const std::vector<u8>& packet, bool session, const RakPeer* peer, u32 capacity = 512) {
  std::vector<char> out(capacity + 1, 'x');
  com::raknet_backend::PacketLogColumn(packet.data(), u32(packet.size()), session, peer, out.data(), capacity);
  return capacity ? std::string(out.data()) : std::string();
}

TEST(RakNetPacketLogColumn, NamesSessionMessagesDirectAndRelayedAndRoomsCallsByOperation) {
  RakPeer names;
  names.SetMsgIdName(201, "Quill_Chat");
  std::vector<u8> direct = Frame(201, "hello");
  direct.insert(direct.begin(), u8(ID_USER_PACKET_GAME_MSG));
  std::vector<u8> unnamed = Frame(77, "");
  unnamed.insert(unnamed.begin(), u8(ID_USER_PACKET_GAME_MSG));
  std::vector<u8> empty = Frame(0xFFFF, "");
  empty.insert(empty.begin(), u8(ID_USER_PACKET_GAME_MSG));
  // A rooms call of another operation: its name.
  BitStream leave;
  leave.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  LeaveRoom_Func leaveCall;
  leaveCall.SerializeIn(true, &leave);
  struct TCase {
    std::vector<u8> packet;
    bool session;
    std::string column;
  } cases[] = {
      {{}, true, ""},
      {direct, true, "Quill_Chat;"},
      {direct, false, ""},
      {unnamed, true, "MSGID_77;"},
      {empty, true, "ERROR;"},
      {{ID_USER_PACKET_GAME_MSG, 201, 0, 0}, true, "ERROR;"},
      {Relayed(RPO_BITSTREAM, Frame(201, "hi")), true, "Quill_Chat;"},
      {Relayed(RPN_BITSTREAM_NOTIFICATION, Frame(201, "hi")), true, "Quill_Chat;"},
      {Relayed(RPN_BITSTREAM_NOTIFICATION, Frame(201, "hi")), false, "RPN_BITSTREAM_NOTIFICATION;NOGAMESESSION"},
      {Relayed(RPN_BITSTREAM_NOTIFICATION, Frame(201, "hi"), true), true, "RPN_BITSTREAM_NOTIFICATION;ERROR comMsgDesc"},
      {Relayed(RPO_BITSTREAM, {1, 2, 3}), true, "RPO_BITSTREAM;ERROR comMsgDesc"},
      {Bytes(leave), false, std::string(RoomsOperationName(RPO_LEAVE_ROOM)) + ";"},
      {{ID_ROOMS_EXECUTE_FUNC}, true, ""},
      {{ID_ROOMS_EXECUTE_FUNC, 200}, true, "UNKNOW;"},
      {{ID_CONNECTION_LOST}, true, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(Column(c.packet, c.session, &names), c.column) << c.column;
  // Without a peer the id stands for the name; the text stays within its capacity.
  EXPECT_EQ(Column(direct, true, nullptr), "MSGID_201;");
  EXPECT_EQ(Column(direct, true, &names, 5), "Quil");
  EXPECT_EQ(Column(direct, true, &names, 0), "");
  // A big legitimate relayed frame is read whole and named.
  EXPECT_EQ(Column(Relayed(RPN_BITSTREAM_NOTIFICATION, Frame(201, std::string(60000, 'q'))), true, &names), "Quill_Chat;");
}

class RakNetDebug : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start(R"({ .Multiplayer { .Remoto [
      { .type RakNet .Develop_DisableUPNP true .Develop_DisableNatTypeDetection true .TimeOutConnections 3000
        .EncripterMsgs false .HaveCheckSumMsg false } ] } })");
  }
  void TearDown() override {
    held.clear();
    rooms.reset();
    MultiplayerTest::TearDown();
  }
  resLock Config() const { return app->GetConfigRoot().DictFind("Multiplayer").DictFind("Remoto").Item(0); }
  Back* Make(bool startPeer, const char* name = "ana") {
    Back::TStart start;
    start.config = Config();
    start.develop = true;
    start.startPeer = startPeer;
    start.owner = results.Delegate();
    start.localPlayer = Player(name);
    start.servers.CreateBody();
    if (rooms) comTableInfo::SetServerEndpoint(start.servers, HashStringNS("127.0.0.1"), rooms->Port(), qotNetInt64());
    Back* b = Back::Create(start);
    held.emplace_back(b);
    return b;
  }
  bool Until(const std::function<bool()>& done, int rounds = 3000) {
    return Pump(
        [&] {
          if (rooms) rooms->Drain();
          return done();
        },
        rounds);
  }
  TNoResults results;
  std::vector<comMultiplayer> held;
  std::optional<TRoomsServer> rooms;
};

TEST_F(RakNetDebug, ColumnNamesAndWidths) {
  Back* b = Make(false);
  ASSERT_NE(b, nullptr);
  const char* names[] = {"SL", "NAT RESULT", "CONEXION TYPE", "MY PORT", "DIR", "ADDRESS"};
  const s32 widths[] = {20, 75, 75, 50, 30, 180};
  for (s32 i = 0; i < 6; ++i) {
    EXPECT_STREQ(b->GetDebugColumnName(i), names[i]);
    EXPECT_EQ(b->GetDebugColumnWidth(i), widths[i]);
  }
  for (s32 i : {-1, 6, 1000}) {
    EXPECT_EQ(b->GetDebugColumnName(i), nullptr);
    EXPECT_EQ(b->GetDebugColumnWidth(i), 50);
  }
  EXPECT_STREQ(Back::GetNatTypeName(7), "Supports UPNP");
  EXPECT_STREQ(Back::GetNatTypeName(8), "NAT_TYPE_COUNT");
  EXPECT_STREQ(Back::GetNatTypeName(9), "Error, unknown enum in NATTypeDetectionResult");
  // A player row needs its kit record: without it every column is empty.
  for (s32 i = 0; i < 7; ++i) EXPECT_STREQ(b->GetDebugCell(qotNetInt64(5ull), nullptr, i), "");
  // Another player's link as its record holds it, scrambled or not; a state past the known ones is
  // the table's own "UNKNOW", not state 0's name.
  struct TLink {
    u32 link;
    bool scramble;
    const char* text;
  } links[] = {
      {com::CGameSession_RakNet::eLink_Unknown, false, "Unknow "},
      {com::CGameSession_RakNet::eLink_Direct, true, "UPNP o NAT permisive*"},
      {com::CGameSession_RakNet::eLink_Reconnecting, false, "Reconecting "},
      {8, false, "UNKNOW "},
      {0xFFFFFFFFu, true, "UNKNOW*"},
  };
  for (const TLink& l : links) {
    com::CGameSession_RakNet::TInfoExtraInfoRakNet record;
    record.mLink = l.link;
    record.mScramble = l.scramble;
    EXPECT_STREQ(b->GetDebugCell(qotNetInt64(5ull), &record, 2), l.text) << l.link;
  }
}

TEST_F(RakNetDebug, TheTableOfTwoQuickMatchedBackEndsAndTheirStatistics) {
  rooms.emplace();
  ASSERT_TRUE(rooms->started);
  Back* a = Make(true, "ana");
  Back* b = Make(true, "bea");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Until([&] { return a->GetState() == 0 && b->GetState() == 0; }));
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
  const auto* session = static_cast<const com::CGameSession_RakNet*>(sa.Get());
  const qotNetInt64 me = sa.GetLocalPlayerId(), other = sb.GetLocalPlayerId();
  const auto* mine = session->GetKitRecord(me);
  const auto* theirs = session->GetKitRecord(other);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  const auto row = [&](const qotNetInt64& id) {
    std::vector<std::string> cells;
    for (s32 c = 0; c < 6; ++c) {
      cells.push_back(a->GetDebugRowText(id, 0, c));
      EXPECT_EQ(cells.back(), a->GetDebugCell(id, id.IsValid() ? session->GetKitRecord(id) : nullptr, c));
    }
    return cells;
  };
  RakPeer* peer = a->GetPeer();
  // The back end's own row: no member index, no direction; its NAT type, the socket it reaches the
  // room server through, and the server's address with the zone.
  char server[64];
  a->GetRoomsPlugin()->GetServerAddress().ToString(true, server, sizeof(server), '|');
  const u16 serverPort = peer->GetLocalPortFromGuid(a->GetServerGuid());
  ASSERT_NE(serverPort, 0xFFFF);
  EXPECT_EQ(row(qotNetInt64()),
            (std::vector<std::string>{"", Back::GetNatTypeName(a->GetNatType()),
                                      peer->GetConnectionScrambling(AddressOrGUID(a->GetRoomsPlugin()->GetServerAddress())) ? "*" : "",
                                      std::to_string(serverPort), "",
                                      std::string(server) + " Zone(" + std::to_string(a->GetChosenZone()) + ")"}));
  // The local player: its member index and NAT type, nothing else.
  EXPECT_EQ(row(me), (std::vector<std::string>{std::to_string(mine->mMemberIndex), Back::GetNatTypeName(mine->mNatType), "",
                                               "", "", ""}));
  // The other player: its link, the local sockets, the direction and its address.
  const u16 linkPort = peer->GetLocalPortFromGuid(theirs->mGuid);
  ASSERT_NE(linkPort, 0xFFFF);
  const u32 socket = u32(theirs->mMemberIndex) + 1;
  const std::string ports = std::to_string(linkPort) + (socket < peer->GetSocketPortCount()
                                                            ? " " + std::to_string(peer->GetSocketPort(socket))
                                                            : std::string());
  char address[64];
  theirs->mAddress.ToString(true, address, sizeof(address), '|');
  EXPECT_EQ(row(other), (std::vector<std::string>{std::to_string(theirs->mMemberIndex), Back::GetNatTypeName(theirs->mNatType),
                                                  std::string("UPNP o NAT permisive") + (theirs->mScramble ? "*" : " "),
                                                  ports, theirs->mListener ? "  <<----" : "  ---->>", address}));
  EXPECT_NE(std::string(address).find('|'), std::string::npos);

  // Once a second the back end reads the kit's figures: its own to the room server, and each
  // player's in the player's record.
  ASSERT_TRUE(Until([&] {
    const comPlayerInfo* p = sa.Get() ? sa.Get()->FindPlayer(other) : nullptr;
    return a->GetStats().mTotal[0] > 0 && a->GetStats().mTotal[1] > 0 && p && p->mBackEnd.mStats.mTotal[0] > 0;
  }));
  EXPECT_EQ(comMultiplayer(a).GetStats(), &a->GetStats());
  EXPECT_EQ(comMultiplayer().GetStats(), nullptr);

  // The packet log names a relayed session message by its own name.
  sa.AddIdTable(kChatTable, 1);
  std::vector<char> column(512);
  const std::vector<u8> relayed = Relayed(RPN_BITSTREAM_NOTIFICATION, Frame(201, "relayed hello"));
  a->PacketLogColumn(relayed.data(), u32(relayed.size()), column.data(), u32(column.size()));
  EXPECT_STREQ(column.data(), "Quill_Chat;");
}

}  // namespace
