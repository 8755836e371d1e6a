// The game's additions to the kit peer: backups of unsent game-session messages, message-id names,
// socket port tables and the time-out senders; the environment names; the traffic log; the
// statistics plug-in. Peers run on 127.0.0.1 and every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "KitPeerTest.h"
#include "com/kit/ControlMessages.h"
#include "com/kit/PacketLogger.h"
#include "com/kit/RakNetEnvironment.h"
#include "com/kit/Statistics_Server.h"
#include "com/kit/Table.h"
#include "sal/clock.h"
#include "sal/net/interfaces.h"

namespace qoz::com::kit {
namespace {

using namespace qoz::com::kit::test;

void SendGame(TPeer& from, const RakNetGUID& to, const std::string& text, PacketReliability reliability = RELIABLE_ORDERED) {
  const std::string m = char(ID_USER_PACKET_GAME_MSG) + text;
  ASSERT_NE(from.peer.Send(m.data(), u32(m.size()), HIGH_PRIORITY, reliability, 0, AddressOrGUID(to), false), 0u);
}

std::vector<std::string> Texts(const CBackupMsgsNotSend& b) {
  std::vector<std::string> out;
  for (u32 k = 0; k < b.GetCount(); ++k) out.emplace_back(reinterpret_cast<const char*>(b.GetData(k)), b.GetLength(k));
  return out;
}

bool WaitForBackups(TPeer& p, u32 count, int ms = 5000) {
  return PumpUntil({&p}, [&] { return p.peer.GetBackupCount() == count; }, ms);
}

// a connected to b, b reading nothing off the wire (so nothing a sends is acknowledged).
struct TDeafPair {
  TPeer a, b;
  RakNetGUID bGuid;
  void Link() {
    b.peer.ApplyNetworkSimulator(0, 0, 0);
    ASSERT_TRUE(Connect(a, b));
    bGuid = b.peer.GetMyGUID();
    b.peer.ApplyNetworkSimulator(1.0f, 0, 0);
  }
  // b forgets the connection a dropped without a word, so that a may connect again.
  void Relink() {
    b.peer.CloseConnection(AddressOrGUID(a.peer.GetMyGUID()), false);
    PumpUntil({&a, &b}, [&] { return b.peer.GetConnectionState(AddressOrGUID(a.peer.GetMyGUID())) == IS_NOT_CONNECTED; }, 2000);
    a.got.clear();
    b.got.clear();
    Link();
  }
};

TEST(KitBackups, ADroppedConnectionKeepsItsUnacknowledgedThenQueuedGameMessagesOnce) {
  TDeafPair p;
  p.Link();
  for (const char* text : {"m0", "m1", "m2"}) SendGame(p.a, p.bGuid, text);
  // Not game-session messages worth a backup: the id alone, another id, an unreliable one.
  SendGame(p.a, p.bGuid, "");
  const char other[] = {char(ID_USER_PACKET_ENUM), 'x'};
  p.a.peer.Send(other, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(p.bGuid), false);
  SendGame(p.a, p.bGuid, "u", UNRELIABLE);
  // Sent and waiting for acknowledgements that never come; the next two wait in the kit's queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  p.a.peer.ApplyNetworkSimulator(0, 60000, 0);
  SendGame(p.a, p.bGuid, "m3");
  SendGame(p.a, p.bGuid, "m4");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  p.a.peer.CloseConnection(AddressOrGUID(p.bGuid), false);
  ASSERT_TRUE(WaitForBackups(p.a, 1));

  CBackupMsgsNotSend out;
  p.a.peer.TakeBackupMsgs(p.bGuid, &out);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
  // Handed out once: a second take leaves out as it is.
  p.a.peer.TakeBackupMsgs(p.bGuid, &out);
  EXPECT_EQ(out.GetCount(), 5u);
  EXPECT_EQ(p.a.peer.GetBackupCount(), 0u);

  // A second disconnection of the same GUID replaces the older backup.
  p.a.peer.ApplyNetworkSimulator(0, 0, 0);
  p.Relink();
  SendGame(p.a, p.bGuid, "first");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p.a.peer.CloseConnection(AddressOrGUID(p.bGuid), false);
  ASSERT_TRUE(WaitForBackups(p.a, 1));
  p.Relink();
  SendGame(p.a, p.bGuid, "second");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p.a.peer.CloseConnection(AddressOrGUID(p.bGuid), false);
  ASSERT_TRUE(PumpUntil({&p.a}, [&] { return p.a.peer.GetBackupBytes() == 6; }, 5000));
  CBackupMsgsNotSend again;
  p.a.peer.TakeBackupMsgs(p.bGuid, &again);
  EXPECT_EQ(Texts(again), (std::vector<std::string>{"second"}));

  // A connection that owed nothing replaces an older backup too: nothing stale is sent again.
  p.Relink();
  SendGame(p.a, p.bGuid, "stale");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p.a.peer.CloseConnection(AddressOrGUID(p.bGuid), false);
  ASSERT_TRUE(PumpUntil({&p.a}, [&] { return p.a.peer.GetBackupBytes() == 5; }, 5000));
  p.Relink();
  p.a.peer.CloseConnection(AddressOrGUID(p.bGuid), false);
  ASSERT_TRUE(PumpUntil({&p.a}, [&] { return p.a.peer.GetBackupBytes() == 0; }, 5000));
  EXPECT_EQ(p.a.peer.GetBackupCount(), 1u);
  CBackupMsgsNotSend nothing;
  p.a.peer.TakeBackupMsgs(p.bGuid, &nothing);
  EXPECT_EQ(nothing.GetCount(), 0u);
}

TEST(KitBackups, AcknowledgedMessagesAndThoseSentBeforeANoticeAreNotKept) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  const RakNetGUID bGuid = b.peer.GetMyGUID();
  for (int k = 0; k < 5; ++k) SendGame(a, bGuid, "n" + std::to_string(k));
  a.peer.CloseConnection(AddressOrGUID(bGuid), true);
  // The notice goes after the five: b reads them all, and a's backup, made when ENet ends the
  // link, owes nothing.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_DISCONNECTION_NOTIFICATION) != nullptr; }, 5000));
  EXPECT_EQ(b.Count(ID_USER_PACKET_GAME_MSG), 5u);
  ASSERT_TRUE(WaitForBackups(a, 1));
  CBackupMsgsNotSend out;
  a.peer.TakeBackupMsgs(bGuid, &out);
  EXPECT_EQ(out.GetCount(), 0u);
}

TEST(KitBackups, BackupsAreBoundedPerGuidAndInAllAndExpire) {
  TDeafPair p;
  TPeer c;
  p.Link();
  p.a.got.clear();
  ASSERT_TRUE(Connect(p.a, c));
  const RakNetGUID cGuid = c.peer.GetMyGUID();
  c.peer.ApplyNetworkSimulator(1.0f, 0, 0);
  // Three messages of 100 bytes at most per GUID, 350 bytes in all.
  p.a.peer.SetBackupLimits(0, 3, 350, 0);
  const std::string big(99, 'x');
  for (int k = 0; k < 5; ++k) SendGame(p.a, p.bGuid, std::to_string(k) + big);
  for (int k = 0; k < 2; ++k) SendGame(p.a, cGuid, std::to_string(k) + big);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p.a.peer.CloseConnection(AddressOrGUID(p.bGuid), false);
  ASSERT_TRUE(WaitForBackups(p.a, 1));
  EXPECT_EQ(p.a.peer.GetBackupBytes(), 300u);
  // c's 200 bytes do not fit beside b's 300: the older backup makes room.
  p.a.peer.CloseConnection(AddressOrGUID(cGuid), false);
  ASSERT_TRUE(PumpUntil({&p.a}, [&] { return p.a.peer.GetBackupBytes() == 200; }, 5000));
  EXPECT_EQ(p.a.peer.GetBackupCount(), 1u);
  CBackupMsgsNotSend none;
  p.a.peer.TakeBackupMsgs(p.bGuid, &none);
  EXPECT_EQ(none.GetCount(), 0u);
  // An untaken backup expires.
  p.a.peer.SetBackupLimits(0, 0, 0, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(p.a.peer.GetBackupCount(), 0u);
  EXPECT_EQ(p.a.peer.GetBackupBytes(), 0u);
}

TEST(KitBackups, EvenEmptyBackupsAreBoundedInNumber) {
  TPeer a, b, c;
  a.peer.SetBackupLimits(0, 0, 0, 0, 1);
  ASSERT_TRUE(Connect(a, b));
  a.got.clear();
  ASSERT_TRUE(Connect(a, c));
  a.peer.CloseConnection(AddressOrGUID(b.peer.GetMyGUID()), false);
  ASSERT_TRUE(WaitForBackups(a, 1));
  a.peer.CloseConnection(AddressOrGUID(c.peer.GetMyGUID()), false);
  // c's backup takes b's place: the count stays at one however many remotes come and go.
  PumpUntil({&a}, [&] { return a.peer.GetConnectionState(AddressOrGUID(c.peer.GetMyGUID())) == IS_NOT_CONNECTED; }, 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(a.peer.GetBackupCount(), 1u);
}

TEST(KitBackups, CopyMsgsSkipsEmptyEntriesAndLeavesTheSource) {
  CBackupMsgsNotSend source(RakNetGUID(7)), out;
  const u8 bytes[] = {1, 2, 3};
  ASSERT_TRUE(source.Append(bytes, 3));
  EXPECT_FALSE(source.Append(bytes, 0));
  for (int k = 0; k < 20; ++k) ASSERT_TRUE(source.Append(bytes, 1 + k % 3));
  out.CopyMsgs(source);
  out.CopyMsgs(source);
  EXPECT_EQ(source.GetCount(), 21u);
  ASSERT_EQ(out.GetCount(), 42u);
  EXPECT_EQ(out.GetLength(0), 3u);
  EXPECT_EQ(std::memcmp(out.GetData(0), bytes, 3), 0);
  out.CopyMsgs(out);
  EXPECT_EQ(out.GetCount(), 42u);
}

TEST(KitPeerAdditions, MessageIdNames) {
  TPeer a;
  char buffer[32] = "unchanged";
  a.peer.GetMsgIdName(200, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "MSGID_200");
  a.peer.SetMsgIdName(200, "TMsgSessionPing");
  a.peer.GetMsgIdName(200, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "TMsgSessionPing");
  a.peer.SetMsgIdName(200, "TMsgSessionPong");
  a.peer.SetMsgIdName(-3, "negative");
  a.peer.GetMsgIdName(200, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "TMsgSessionPong");
  // A name that does not fit with its terminator leaves the buffer as it is; the fallback is cut.
  char small[15] = "unchanged";
  a.peer.GetMsgIdName(200, small, sizeof(small));
  EXPECT_STREQ(small, "unchanged");
  char tiny[6];
  a.peer.GetMsgIdName(12345, tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "MSGID");
  a.peer.GetMsgIdName(-3, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "negative");
}

TEST(KitPeerAdditions, SocketPortTablesAndChosenSockets) {
  TPeer a(32, 3), b, single;
  ASSERT_EQ(a.peer.GetSocketPortCount(), 3u);
  ASSERT_EQ(a.peer.GetExternalPortCount(), 3u);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(a.peer.GetSocketPort(k), a.Port(k));
    EXPECT_EQ(a.peer.GetExternalPort(k), 0xFFFF);
  }
  EXPECT_EQ(a.peer.GetSocketPort(3), 0xFFFF);
  const u32 chosen[4] = {a.peer.ChooseSocketIndex(0), a.peer.ChooseSocketIndex(1), a.peer.ChooseSocketIndex(2),
                         a.peer.ChooseSocketIndex(3)};
  EXPECT_EQ(std::vector<u32>(chosen, chosen + 4), (std::vector<u32>{1, 2, 1, 2}));
  EXPECT_EQ(single.peer.ChooseSocketIndex(5), 0u);
  a.peer.SetExternalPort(1, 40001);
  a.peer.SetExternalPort(9, 1);
  EXPECT_EQ(a.peer.GetExternalPort(1), 40001);

  EXPECT_EQ(a.peer.GetLocalPortFromGuid(b.peer.GetMyGUID()), 0xFFFF);
  EXPECT_EQ(a.peer.GetLocalPortFromGuid(UNASSIGNED_RAKNET_GUID), 0xFFFF);
  ASSERT_TRUE(Connect(a, b, 2));
  PumpUntil({&a, &b}, [&] { return a.peer.GetLocalPortFromGuid(b.peer.GetMyGUID()) != 0xFFFF; }, 1000);
  EXPECT_EQ(a.peer.GetLocalPortFromGuid(b.peer.GetMyGUID()), a.Port(2));
}

TEST(KitPeerAdditions, TimeOutSendersCarryTwoValuesInNetworkOrder) {
  TPeer a, b;
  ASSERT_TRUE(Connect(a, b));
  EXPECT_TRUE(a.peer.SendSetTimeOut(b.peer.GetMyGUID(), 0x01020304u, 7));
  EXPECT_TRUE(a.peer.SendSetTimeOutForAll(b.peer.GetMyGUID(), 15000, 0xFFFFFFFFu));
  EXPECT_FALSE(a.peer.SendSetTimeOut(RakNetGUID(12345), 1, 2));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(ID_SET_TIME_OUT_FOR_ALL) != nullptr; }, 3000));
  const TGot* one = b.Find(ID_SET_TIME_OUT);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->data, (std::vector<u8>{136, 1, 2, 3, 4, 0, 0, 0, 7}));
  u8 id = 0;
  u32 first = 0, second = 0;
  const TGot* all = b.Find(ID_SET_TIME_OUT_FOR_ALL);
  ASSERT_TRUE(ReadSetTimeOut(all->data.data(), u32(all->data.size()), &id, &first, &second));
  EXPECT_EQ(id, ID_SET_TIME_OUT_FOR_ALL);
  EXPECT_EQ(first, 15000u);
  EXPECT_EQ(second, 0xFFFFFFFFu);
  // Only the exact size of an id of the two is read.
  const u8 shortOne[8] = {136, 0, 0, 0, 1, 0, 0, 0};
  const u8 longOne[10] = {145, 0, 0, 0, 1, 0, 0, 0, 2, 9};
  const u8 otherId[9] = {137, 0, 0, 0, 1, 0, 0, 0, 2};
  EXPECT_FALSE(ReadSetTimeOut(shortOne, 8, &id, &first, &second));
  EXPECT_FALSE(ReadSetTimeOut(longOne, 10, &id, &first, &second));
  EXPECT_FALSE(ReadSetTimeOut(otherId, 9, &id, &first, &second));
  EXPECT_FALSE(ReadSetTimeOut(nullptr, 9, &id, &first, &second));
}

// ---------------------------------------------------------------------------------------------
// Environment names.

std::map<std::string, std::string> gBundle;
const char* Bundle(const char* key) {
  auto it = gBundle.find(key);
  return it == gBundle.end() ? nullptr : it->second.c_str();
}

struct KitEnvironment : ::testing::Test {
  void SetUp() override {
    gBundle.clear();
    RakNetEnvironment::SetBundleInfoSource(&Bundle);
    RakNetEnvironment::SetDevSuffix("");
    RakNetEnvironment::SetLocalSuffix("");
  }
  void TearDown() override {
    RakNetEnvironment::SetBundleInfoSource(nullptr);
    RakNetEnvironment::SetDevSuffix("");
    RakNetEnvironment::SetLocalSuffix("");
  }
  static std::string Expand(const char* text, u32 capacity = 256) {
    char out[512] = "untouched";
    RakNetEnvironment::Expand(text, out, capacity);
    return out;
  }
};

TEST_F(KitEnvironment, WithoutTheKeyTheEnvironmentIsDevWithItsSuffix) {
  EXPECT_STREQ(RakNetEnvironment::GetName(), "DEV");
  EXPECT_TRUE(RakNetEnvironment::IsDev());
  EXPECT_FALSE(RakNetEnvironment::IsLocal());
  RakNetEnvironment::SetDevSuffix("_2");
  EXPECT_EQ(Expand("rooms_$ENVIROMENT$.bin"), "rooms_DEV_2.bin");
  // The first placeholder only; a text without one is copied as it stands.
  EXPECT_EQ(Expand("$ENVIROMENT$.$ENVIROMENT$"), "DEV_2.$ENVIROMENT$");
  EXPECT_EQ(Expand("rooms.bin"), "rooms.bin");
  // A result that does not fit leaves the destination untouched.
  EXPECT_EQ(Expand("rooms_$ENVIROMENT$.bin", 15), "untouched");
  EXPECT_EQ(Expand("rooms_$ENVIROMENT$.bin", 16), "rooms_DEV_2.bin");
  EXPECT_EQ(Expand("rooms.bin", 9), "untouched");
  // The suffixes keep 63 characters.
  RakNetEnvironment::SetDevSuffix(std::string(100, 's').c_str());
  EXPECT_EQ(std::strlen(RakNetEnvironment::GetDevSuffix()), 63u);
}

TEST_F(KitEnvironment, ALocalEnvironmentTakesTheHostNameWhenItHasNoSuffix) {
  gBundle["RakNetEnviroment"] = "local";
  RakNetEnvironment::Reload();
  EXPECT_STREQ(RakNetEnvironment::GetName(), "LOCAL");
  EXPECT_TRUE(RakNetEnvironment::IsLocal());
  EXPECT_FALSE(RakNetEnvironment::IsDev());
  char host[512] = {};
  ASSERT_TRUE(sal::GetHostName(host, s32(sizeof(host))));
  EXPECT_EQ(Expand("cloud.$ENVIROMENT$.cfg"), std::string("cloud.LOCAL") + std::string(host).substr(0, 63) + ".cfg");
  EXPECT_EQ(std::string(RakNetEnvironment::GetLocalSuffix()), std::string(host).substr(0, 63));
  RakNetEnvironment::SetLocalSuffix("_me");
  EXPECT_EQ(Expand("$ENVIROMENT$"), "LOCAL_me");

  // Another environment takes no suffix.
  gBundle["RakNetEnviroment"] = "prod";
  RakNetEnvironment::Reload();
  RakNetEnvironment::SetDevSuffix("_2");
  EXPECT_EQ(Expand("x_$ENVIROMENT$"), "x_PROD");
  gBundle["RakNetEnviroment"] = "predev";
  RakNetEnvironment::Reload();
  EXPECT_EQ(Expand("x_$ENVIROMENT$"), "x_PREDEV_2");
}

// ---------------------------------------------------------------------------------------------
// The traffic log.

struct KitTrafficLog : ::testing::Test {
  std::FILE* console = nullptr;
  std::string saveDir, consolePath;
  void SetUp() override {
    char pattern[] = "/tmp/kit_traffic_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    saveDir = pattern;
    consolePath = saveDir + "/console.txt";
    // Written by the logger's threads, read back through a handle of its own.
    console = std::fopen(consolePath.c_str(), "w");
    ASSERT_NE(console, nullptr);
    setenv("QOZ_SAVE_DIR", (saveDir + "/").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QOZ_SAVE_DIR");
    std::fclose(console);
    std::system(("rm -rf " + saveDir).c_str());
  }
  std::string Console() {
    std::fflush(console);
    return ReadAll(consolePath);
  }
  static std::string ReadAll(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
    std::fclose(file);
    return text;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) out.push_back(text.substr(start, end - start));
    return out;
  }
  static std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = line.find(';', start)) != std::string::npos; start = end + 1) out.push_back(line.substr(start, end - start));
    out.push_back(line.substr(start));
    return out;
  }
  static InternalPacket Message(const std::vector<u8>& bytes, PacketReliability reliability = RELIABLE_ORDERED) {
    InternalPacket p;
    p.data = bytes.data();
    p.dataBitLength = u32(bytes.size() * 8);
    p.reliability = reliability;
    return p;
  }
};

TEST_F(KitTrafficLog, LinesFollowTheLevelsAndNameTheirIds) {
  auto logger = std::make_unique<PacketLogger>();
  PacketLogger& log = *logger;
  log.SetConsole(console);
  const SystemAddress local("127.0.0.1", 1000), remote("127.0.0.1", 2000);
  const std::vector<u8> game{ID_USER_PACKET_GAME_MSG, 1, 2, 3}, unknown{200, 1};
  // At level 0 with no file, nothing but the link's errors reaches the console.
  log.SetLogLevel(0);
  EXPECT_STREQ(log.GetFileName(), "");
  log.OnInternalPacket(Message(game), 4, remote, local, 99, true);
  log.OnDirectSocketReceive(game.data(), 32, remote, local);
  log.OnAck(4, remote, local, 99);
  log.WriteMiscellaneous("Type", "text");
  log.OnReliabilityLayerNotification("bad datagram", 80, remote, local, true);
  std::vector<std::string> lines = Lines(Console());
  ASSERT_EQ(lines.size(), 1u);
  std::vector<std::string> c = Columns(lines[0]);
  ASSERT_EQ(c.size(), 20u);
  EXPECT_EQ(c[2], "RcvErr");
  EXPECT_EQ(c[3], "bad datagram");
  EXPECT_EQ(c[9], "10");

  // A file at level 1: every kind of line goes to it, and the console still has only errors.
  log.SetLogLevel(1);
  const std::string path = log.GetFileName();
  ASSERT_EQ(path.rfind(saveDir + "/Raknet_traffic_", 0), 0u) << path;
  ASSERT_EQ(path.size(), saveDir.size() + 1 + std::strlen("Raknet_traffic_2026_12_16_07_53_22.csv"));
  log.OnInternalPacket(Message(game), 4, remote, local, 99, true);
  log.OnInternalPacket(Message(unknown, UNRELIABLE), 5, remote, local, 100, false);
  log.OnAck(4, remote, local, 101);
  log.WriteMiscellaneous("Type", "text");
  EXPECT_EQ(Lines(Console()).size(), 1u);
  log.SetLogLevel(3);
  log.OnAck(6, remote, local, 102);
  log.SetPrintID(false);
  log.OnInternalPacket(Message(unknown), 7, remote, local, 103, true);
  log.SetPrintID(true);
  // Pings and pongs stay out unless asked for.
  for (u8 id : {u8(ID_CONNECTED_PING), u8(ID_CONNECTED_PONG), u8(ID_CONNECTED_PONG_NOTHREAD)})
    log.OnInternalPacket(Message({id, 0, 0, 0, 0, 0, 0, 0, 0}), 8, remote, local, 104, true);
  // A time-stamped message is named by the id after its time; one too short to hold it is UNDEF.
  log.OnInternalPacket(Message({ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 9, ID_SET_TIME_OUT}), 9, remote, local, 105, false);
  log.OnInternalPacket(Message({ID_TIMESTAMP, 0, 0}), 10, remote, local, 106, false);
  // Another remote than the filter's is not logged.
  log.SetFilterAddress(SystemAddress("127.0.0.1", 3000));
  log.OnInternalPacket(Message(game), 11, remote, local, 107, true);
  log.SetFilterAddress(UNASSIGNED_SYSTEM_ADDRESS);
  log.SetLogPings(true);
  log.OnInternalPacket(Message({ID_CONNECTED_PONG_NOTHREAD, 1}), 12, remote, local, 108, true);

  const std::vector<std::string> printed = Lines(Console());
  ASSERT_EQ(printed.size(), 6u) << Console();
  EXPECT_EQ(printed[1], Columns(printed[1])[0] + ";;Rcv;Ack;6;;;;;;;102;127.0.0.1|1000;127.0.0.1|2000;;;;;;");
  EXPECT_EQ(Columns(printed[2])[6], "  200");
  std::vector<std::string> tms = Columns(printed[3]);
  EXPECT_EQ(tms[3], "Tms");
  EXPECT_EQ(tms[6], "ID_SET_TIME_OUT");
  EXPECT_EQ(Columns(printed[4])[6], "UNDEF");
  EXPECT_EQ(Columns(printed[5])[6], "ID_CONNECTED_PONG_NOTHREAD");

  // Destruction closes the file.
  logger.reset();
  lines = Lines(ReadAll(path));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], PacketLogger::kHeader);
  EXPECT_EQ(lines[1], "");
  c = Columns(lines[2]);
  ASSERT_EQ(c.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(c.begin() + 1, c.end()),
            (std::vector<std::string>{"", "Snd", "Nrm", "RELIABLE_ORDERED", "4", "ID_USER_PACKET_GAME_MSG", "", "", "4", "0", "99",
                                      "127.0.0.1|1000", "127.0.0.1|2000", "-1", "-1", "-1", "-1", "", ""}));
  c = Columns(lines[3]);
  EXPECT_EQ(c[2], "Rcv");
  EXPECT_EQ(c[4], "N/A");
  EXPECT_EQ(c[6], "UNDEF");
  EXPECT_EQ(lines[5], Columns(lines[5])[0] + ";Lcl;Type;;;;;;;;" + Columns(lines[5])[10] + ";UNASSIGNED_SYSTEM_ADDRESS;;;;;;;text");
}

// A console piped into another tool sees each line as it is printed, not a batch later.
TEST_F(KitTrafficLog, APipedConsoleSeesEveryLineAtOnce) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  std::FILE* piped = fdopen(ends[1], "w");
  ASSERT_NE(piped, nullptr);
  {
    PacketLogger log;
    log.SetConsole(piped);
    for (int k = 0; k < 3; ++k) {
      log.WriteLog("another line\n");
      log.WriteLog("a console line\n");
      char text[4096];
      const ssize_t got = read(ends[0], text, sizeof(text));
      ASSERT_GT(got, 0) << "line " << k;
      const std::vector<std::string> lines = Lines(std::string(text, size_t(got)));
      ASSERT_EQ(lines.size(), 2u) << "line " << k;
      EXPECT_EQ(lines[1], "a console line");
    }
  }
  std::fclose(piped);
  close(ends[0]);
}

TEST_F(KitTrafficLog, TheExtraColumnsStayTwoAndTheFileNameStaysPlain) {
  PacketLogger log;
  log.SetConsole(console);
  log.SetLogLevel(2);
  log.SetPrefix("pre");
  log.SetSuffix(std::string(300, 's').c_str());
  log.SetExtraTextCallback([](const u8* data, u32 length, char* out, u32 capacity) {
    std::snprintf(out, capacity, "len %u;first %u;more\nlines", length, unsigned(data[0]));
  });
  const std::vector<u8> game{ID_USER_PACKET_GAME_MSG, 5};
  log.OnInternalPacket(Message(game), 1, SystemAddress("127.0.0.1", 2), SystemAddress("127.0.0.1", 1), 5, true);
  const std::vector<std::string> lines = Lines(Console());
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> c = Columns(lines[0]);
  ASSERT_EQ(c.size(), 20u);
  EXPECT_EQ(c[1], "pre");
  EXPECT_EQ(c[7], "len 2");
  EXPECT_EQ(c[8], "first 129,more lines");
  EXPECT_EQ(c[18].size(), 255u);

  char name[128];
  PacketLogger::MakeFileName("../../etc/x", name, sizeof(name));
  EXPECT_STREQ(name, "Raknet_traffic_x.csv");
  PacketLogger::MakeFileName("..", name, sizeof(name));
  EXPECT_STREQ(name, "Raknet_traffic_.csv");
}

TEST_F(KitTrafficLog, APeersOwnTrafficIsLoggedFromItsNetworkThread) {
  TPeer a, b;
  PacketLogger log;
  log.SetConsole(console);
  log.SetLogLevel(3);
  a.peer.AttachPlugin(&log);
  ASSERT_TRUE(Connect(a, b));
  SendGame(a, b.peer.GetMyGUID(), "hello");
  const std::string back = char(ID_USER_PACKET_ENUM) + std::string("back");
  b.peer.Send(back.data(), u32(back.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(a.peer.GetMyGUID()), false);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    const std::string text = Console();
    return text.find(";Rcv;Ack;") != std::string::npos && text.find(";ID_USER_PACKET_GAME_MSG;;;6;") != std::string::npos &&
           text.find(";UNDEF;;;5;") != std::string::npos;
  }, 5000)) << Console();
  a.peer.DetachPlugin(&log);
  const std::string text = Console();
  EXPECT_NE(text.find(";Snd;Nrm;RELIABLE_ORDERED;"), std::string::npos);
  EXPECT_NE(text.find(";ID_USER_PACKET_GAME_MSG;;;6;"), std::string::npos);
  // Ids past the kit's table read UNDEF.
  EXPECT_NE(text.find(";Rcv;Nrm;RELIABLE_ORDERED;"), std::string::npos);
  EXPECT_NE(text.find(";UNDEF;;;5;"), std::string::npos);
  for (const std::string& line : Lines(text))
    if (line.find(";Nrm;") != std::string::npos) EXPECT_EQ(line.find("PONG"), std::string::npos) << line;
  // Detached: nothing more is written.
  const size_t before = text.size();
  SendGame(a, b.peer.GetMyGUID(), "after");
  PumpUntil({&a, &b}, [&] { return b.Count(ID_USER_PACKET_GAME_MSG) == 2; }, 3000);
  EXPECT_EQ(Console().size(), before);
}

// ---------------------------------------------------------------------------------------------
// The statistics plug-in.

struct TStatsRig {
  TPeer server, monitor;
  Statistics_Server stats;
  TStatsRig() { server.peer.AttachPlugin(&stats); }
  ~TStatsRig() { server.peer.DetachPlugin(&stats); }
  // Asks once; the answer's bytes, or empty when none came within the wait.
  std::vector<u8> Ask(int ms = 1500) {
    monitor.got.clear();
    const char request = char(ID_GET_STATISTICS);
    monitor.peer.Send(&request, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(server.peer.GetMyGUID()), false);
    PumpUntil({&server, &monitor}, [&] { return monitor.Find(ID_RESPONSE_STATISTICS) != nullptr; }, ms);
    const TGot* got = monitor.Find(ID_RESPONSE_STATISTICS);
    return got ? got->data : std::vector<u8>();
  }
};

TEST(KitStatisticsServer, AMonitorGetsTheTableAndTwoRequestsWithinTheRefreshMatch) {
  TStatsRig rig;
  ASSERT_TRUE(Connect(rig.monitor, rig.server));
  const std::string back = char(ID_USER_PACKET_GAME_MSG) + std::string("traffic");
  rig.monitor.peer.Send(back.data(), u32(back.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(rig.server.peer.GetMyGUID()), false);
  PumpUntil({&rig.server, &rig.monitor}, [&] { return rig.server.Find(ID_USER_PACKET_GAME_MSG) != nullptr; }, 3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  rig.stats.Refresh();
  const std::vector<u8> first = rig.Ask();
  ASSERT_FALSE(first.empty());
  // More traffic since: the table still holds the refresh's figures.
  const std::vector<u8> second = rig.Ask();
  EXPECT_EQ(first, second);
  EXPECT_EQ(rig.server.Count(ID_GET_STATISTICS), 0u);

  Table table;
  ASSERT_TRUE(ReadStatisticsResponse(first.data(), u32(first.size()), &table));
  Table::Row* row = table.GetRowByID(Statistics_Server::kRowId);
  ASSERT_NE(row, nullptr);
  char host[512] = {};
  ASSERT_TRUE(sal::GetHostName(host, s32(sizeof(host))));
  EXPECT_STREQ(row->cells[table.ColumnIndex("hostname")].GetText(), host);
  const Table::Cell& statistics = row->cells[table.ColumnIndex("statistics")];
  ASSERT_EQ(statistics.GetSize(), Statistics_Server::kStatisticsBytes);
  const u8* s = reinterpret_cast<const u8*>(statistics.c.data());
  EXPECT_EQ(u32(s[0]) | u32(s[1]) << 8 | u32(s[2]) << 16 | u32(s[3]) << 24, rig.stats.GetStatisticsCopy().bytesReceivedTotal);
  EXPECT_GT(rig.stats.GetStatisticsCopy().bytesReceivedTotal, 0u);
  double total = 0, free = -1;
  ASSERT_TRUE(row->cells[table.ColumnIndex("memtotal")].Get(&total));
  ASSERT_TRUE(row->cells[table.ColumnIndex("memfree")].Get(&free));
  EXPECT_GT(total, 0);
  EXPECT_LE(free, total);
}

std::atomic<s64> gFakeMicroseconds{0};
void FakeClock(s64& seconds, s64& microseconds) {
  const s64 now = gFakeMicroseconds.load();
  seconds = now / 1000000;
  microseconds = now % 1000000;
}

TEST(KitStatisticsServer, TheTableIsRefreshedAfter25Seconds) {
  TPeer server;
  Statistics_Server stats;
  gFakeMicroseconds = 0;
  sal::SetClockSource(&FakeClock);
  server.peer.AttachPlugin(&stats);
  const u32 memtotal = stats.GetTable()->ColumnIndex("memtotal");
  auto refreshed = [&] { return !stats.GetRow()->cells[memtotal].isEmpty; };
  gFakeMicroseconds = 24999000;
  for (int k = 0; k < 10; ++k) stats.Update();
  const bool early = refreshed();
  gFakeMicroseconds = 25001000;
  stats.Update();
  const bool due = refreshed();
  sal::SetClockSource(nullptr);
  server.peer.DetachPlugin(&stats);
  EXPECT_FALSE(early);
  EXPECT_TRUE(due);
}

TEST(KitStatisticsServer, TheCloseCommandClosesTheNextMonitorOnce) {
  TStatsRig rig;
  EXPECT_NE(rig.stats.OnCommand("status"), 1);
  EXPECT_NE(rig.stats.OnCommand("closeconnectionsmonitoq"), 1);
  EXPECT_NE(rig.stats.OnCommand(nullptr), 1);
  EXPECT_FALSE(rig.stats.IsClosingNextMonitor());
  ASSERT_TRUE(Connect(rig.monitor, rig.server));
  EXPECT_EQ(rig.stats.OnCommand("CloseConnectionsMonitor"), 1);
  EXPECT_TRUE(rig.Ask(800).empty());
  ASSERT_TRUE(PumpUntil({&rig.server, &rig.monitor}, [&] { return rig.server.peer.NumberOfConnections() == 0; }, 2000));
  EXPECT_FALSE(rig.stats.IsClosingNextMonitor());
  // The server closed without a word: the monitor forgets its side and comes back.
  rig.monitor.peer.CloseConnection(AddressOrGUID(rig.server.peer.GetMyGUID()), false);
  PumpUntil({&rig.monitor}, [&] {
    return rig.monitor.peer.GetConnectionState(AddressOrGUID(rig.server.peer.GetMyGUID())) == IS_NOT_CONNECTED;
  }, 2000);
  rig.monitor.got.clear();
  rig.server.got.clear();
  ASSERT_TRUE(Connect(rig.monitor, rig.server));
  EXPECT_FALSE(rig.Ask().empty());
}

TEST(KitStatisticsServer, OnlyMonitorsOnTheListAreAnswered) {
  TStatsRig rig;
  EXPECT_TRUE(rig.stats.IsMonitor(SystemAddress("127.1.2.3", 5)));
  EXPECT_FALSE(rig.stats.IsMonitor(SystemAddress("10.0.0.1", 5)));
  for (const char* bad : {"", " ; ", "localhost", "10.0.0.0/33", "10.0.0.0/", "10.0.0.1:80", "1.2.3"})
    EXPECT_FALSE(rig.stats.SetMonitors(bad)) << bad;
  EXPECT_TRUE(rig.stats.IsMonitor(SystemAddress("127.0.0.1", 5)));
  ASSERT_TRUE(rig.stats.SetMonitors("10.1.0.0/16, 192.168.1.7"));
  EXPECT_TRUE(rig.stats.IsMonitor(SystemAddress("10.1.200.3", 5)));
  EXPECT_TRUE(rig.stats.IsMonitor(SystemAddress("192.168.1.7", 5)));
  EXPECT_FALSE(rig.stats.IsMonitor(SystemAddress("192.168.1.8", 5)));
  ASSERT_TRUE(Connect(rig.monitor, rig.server));
  // Not on the list: no answer, and the request reaches nobody else either.
  EXPECT_TRUE(rig.Ask(800).empty());
  EXPECT_EQ(rig.server.Count(ID_GET_STATISTICS), 0u);
  ASSERT_TRUE(rig.stats.SetMonitors("0.0.0.0/0"));
  EXPECT_FALSE(rig.Ask().empty());
  // The servers' own columns travel with it.
  rig.stats.GetTable()->AddColumn("rooms", Table::NUMERIC);
  rig.stats.GetTable()->UpdateCell(Statistics_Server::kRowId, rig.stats.GetTable()->ColumnIndex("rooms"), 3.0);
  const std::vector<u8> answer = rig.Ask();
  Table table;
  ASSERT_TRUE(ReadStatisticsResponse(answer.data(), u32(answer.size()), &table));
  double rooms = 0;
  ASSERT_TRUE(table.GetRowByID(Statistics_Server::kRowId)->cells[table.ColumnIndex("rooms")].Get(&rooms));
  EXPECT_EQ(rooms, 3.0);
}

TEST(KitControlMessages, CloudRowsAndBalanceAnswersAreReadAtTheirSizes) {
  TCloudConnCount row{3, 128, 17, 2, 0};
  u8 bytes[kCloudConnCountBytes];
  WriteCloudConnCount(row, bytes);
  EXPECT_EQ(bytes[4], 128);
  TCloudConnCount back;
  ASSERT_TRUE(ReadCloudConnCount(bytes, 20, &back));
  EXPECT_EQ(back.players, 17u);
  EXPECT_FALSE(ReadCloudConnCount(bytes, 19, &back));
  for (u32 options = 0; options <= 2; ++options) {
    TBalanceConfig config;
    config.value = 0x0102030405060708ull;
    config.optionCount = options;
    config.options[0] = 3;
    config.options[1] = 10;
    BitStream bs;
    WriteBalanceConfigResponse(config, &bs);
    TBalanceConfig read;
    ASSERT_TRUE(ReadBalanceConfigResponse(bs.GetData(), bs.GetNumberOfBytesUsed(), &read));
    EXPECT_EQ(read.value, config.value);
    EXPECT_EQ(read.optionCount, options);
    // A value cut short is not read.
    EXPECT_EQ(ReadBalanceConfigResponse(bs.GetData(), bs.GetNumberOfBytesUsed() - 1, &read), options > 0);
  }
}

}  // namespace
}  // namespace qoz::com::kit
