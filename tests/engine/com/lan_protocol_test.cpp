// The LAN session protocol's records byte for byte, its state message table, and the host's
// handling of state messages, which acts for a peer only on the player bound to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ComTest.h"
#include "com/comNames.h"
#include "com/game_session/CGameSessionNet.h"
#include "com/game_session/LanProtocol.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;
using namespace qoz::com;

std::vector<u8> Bytes(const qotNetData& d) { return std::vector<u8>(d.GetBuffer(), d.GetBuffer() + d.GetSize()); }

TEST(LanProtocol, RecordsAreWrittenFieldByFieldLittleEndian) {
  TJoinGameResult join;
  join.mCode = eJoinGame_Accepted;
  join.mPlayerId = qotNetInt64(0x0000000200000011ll);
  EXPECT_EQ(Bytes(MakeJoinGameResultData(join)),
            (std::vector<u8>{1, 0, 0, 0, 0x11, 0, 0, 0, 2, 0, 0, 0}));
  TTypeKickPlayer kick;
  kick.mType = 1;
  EXPECT_EQ(Bytes(MakeKickPlayerData(kick)), (std::vector<u8>{1, 0, 0, 0}));
  EXPECT_EQ(Bytes(MakePlayerIdData(qotNetInt64(-2ll))), (std::vector<u8>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  const u8 refused[12] = {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  TJoinGameResult read;
  ASSERT_TRUE(ReadJoinGameResult(refused, 12, read));
  EXPECT_EQ(read.mCode, eJoinGame_Duplicate);
  EXPECT_FALSE(read.mPlayerId.IsValid());
  // Any other length is no such record.
  for (s32 n : {0, 11, 13}) EXPECT_FALSE(ReadJoinGameResult(refused, n, read)) << n;
  qotNetInt64 id;
  EXPECT_FALSE(ReadPlayerId(refused, 7, id));
  EXPECT_FALSE(ReadKickPlayer(refused, 5, kick));
  EXPECT_FALSE(ReadJoinGameResult(nullptr, 12, read));
}

TEST(LanProtocol, StateMessagesCarryTheirIds) {
  const char* names[] = {"RefreshInfoPlayer", "LoadFinished", "EndGame",      "EndGameGoBackLobby",
                         "CancelLoad",        "RefreshMatchInfo", "StartLoadNow", "ReadyToLoad"};
  for (s32 i = 0; i < kLanStateMessageCount; ++i) {
    EXPECT_STREQ(kLanStateMessages[i].mName, names[i]);
    EXPECT_EQ(kLanStateMessages[i].mId, 101 + i);
  }
}

// A host with no connections: what it would send is dropped.
class TestHost : public CGameSessionNet {
 public:
  bool Start() {
    if (!CGameSessionNet::Init(TResultDelegate(), nullptr)) return false;
    SubscribeStateMessages();
    return true;
  }
  void RequestClose() override {}
  qotNetInt64 GetHostId() const override { return GetLocalPlayerId(); }
  bool IsHost() const override { return true; }
  bool GetConnectMode() const override { return false; }
  qotNetConnectionStats* GetConnectionStats() const override { return nullptr; }
  void LoadFinished() override { HostLoadFinished(); }
  void EndGame() override { HostEndGame(); }
  bool SendTo(const qotNetInt64&, const comMsgDesc&, u32) override { return false; }
  bool SendTo(const qotNetInt64&, const comMsgDesc&, const qotNetData&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, const qotNetData&, u32) override { return false; }
  void SetLocalPlayerInfo(const CPropTable& table) override { HostSetLocalPlayerInfo(table); }
  void Stop() override {
    UnsubscribeStateMessages();
    CGameSessionNet::Stop();
  }
  s32 OwnKey() const { return mOwnKey; }
};

struct LanHost : test::ComTest {
  comGameSession handle;
  TestHost* host = nullptr;
  void SetUp() override {
    ComTest::SetUp();
    host = cfg::CreateObject<TestHost>(0);
    handle = comGameSession(host);
    ASSERT_TRUE(host->Start());
    host->SetLocalPlayerId(qotNetInt64(1ll));
    for (long long id : {1ll, 2ll, 3ll}) {
      CPropTable t;
      t.CreateBody();
      comPlayerInfo::SetPlayerId(t, qotNetInt64(id));
      comPlayerInfo::SetLoadState(t, id == 1 ? ePlayer_Lobby : ePlayer_Loading);
      ASSERT_NE(host->AddPlayer(t, qotNetInt64(), qotNetInt64(), -1), nullptr);
    }
  }
  void TearDown() override {
    handle.Reset();
    ComTest::TearDown();
  }
  // The state message as the server hands it over: the sender is the player bound to the
  // connection it came on.
  void Deliver(const char* name, long long sender, const qotNetData& data) {
    const comMsgDesc desc = handle.GetMsgDesc(host->OwnKey(), HashStringNS(name));
    ASSERT_TRUE(desc.IsValid()) << name;
    comMsgParams params;
    params.mSender = qotNetInt64(sender);
    params.mHeader = desc.GetId();
    params.mData = data;
    desc.Call(params);
  }
  s32 State(long long id) { return host->FindPlayer(qotNetInt64(id))->GetState(); }
};

TEST_F(LanHost, StateMessagesActOnlyForTheSendersOwnPlayer) {
  Deliver("LoadFinished", 2, MakePlayerIdData(qotNetInt64(3ll)));
  EXPECT_EQ(State(3), ePlayer_Loading);
  Deliver("LoadFinished", 3, MakePlayerIdData(qotNetInt64(3ll)));
  EXPECT_EQ(State(3), ePlayer_LoadFinished);

  CPropTable forged;
  forged.CreateBody();
  comPlayerInfo::SetPlayerId(forged, qotNetInt64(3ll));
  comPlayerInfo::SetLoadState(forged, ePlayer_Playing);
  Deliver("RefreshInfoPlayer", 2, qotNetData::CreateFromPropTable(forged));
  EXPECT_EQ(State(3), ePlayer_LoadFinished);

  // In the wrong state a message changes nothing: only EndGame players go back to the lobby.
  Deliver("EndGameGoBackLobby", 2, MakePlayerIdData(qotNetInt64(2ll)));
  EXPECT_EQ(State(2), ePlayer_Loading);
  Deliver("EndGame", 2, MakePlayerIdData(qotNetInt64(2ll)));
  EXPECT_EQ(State(2), ePlayer_EndGame);
  Deliver("EndGameGoBackLobby", 2, MakePlayerIdData(qotNetInt64(2ll)));
  EXPECT_EQ(State(2), ePlayer_Lobby);
  // A payload of the wrong size is no player id.
  Deliver("EndGame", 2, qotNetData::CreateWithData(nullptr, -2, "1234567", 7));
  EXPECT_EQ(State(2), ePlayer_Lobby);
}

TEST_F(LanHost, HostEndGameOnlyFromPlaying) {
  std::vector<comGameSession::EResult> results;
  struct TL {
    std::vector<comGameSession::EResult>* out;
    void On(comGameSession&, comPlayerInfo*, comGameSession::EResult r, const HashStringCS&) { out->push_back(r); }
  } l{&results};
  host->FlushNotifications();
  handle.AddResultDelegate(comGameSession::TResultDelegate(&l, &TL::On));
  host->EndGame();
  host->FlushNotifications();
  EXPECT_EQ(State(1), ePlayer_Lobby);
  EXPECT_TRUE(results.empty());
}


// A table just inside the byte bound is read even when its bytes do not compress: the block it
// travels in then holds a little more than the table itself.
struct LanPeerTable : test::ComTest {};
TEST_F(LanPeerTable, ATableJustInsideTheByteBoundIsReadWhateverItsContent) {
  u32 seed = 12345;
  auto noise = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      s.push_back(char(1 + (seed >> 24) % 255));
    }
    return s;
  };
  CPropTable table;
  table.CreateBody();
  for (size_t piece : {size_t(4000), size_t(256), size_t(16)})
    for (int i = 0;; ++i) {
      CPropTable next = table.Clone();
      test::AddKey<HashStringCS>(next, ("t" + std::to_string(piece) + "_" + std::to_string(i)).c_str(),
                            HashStringCS(noise(piece).c_str()));
      if (!IsPeerTableWithinBounds(next)) break;
      table = next;
    }
  ASSERT_TRUE(IsPeerTableWithinBounds(table));
  const qotNetData block = qotNetData::CreateFromPropTable(table);
  ASSERT_TRUE(block.IsValid());
  CPropTable read;
  read.CreateBody();
  EXPECT_TRUE(ReadPeerTable(block, read)) << "block of " << block.GetSize() << " bytes";
  EXPECT_EQ(read.Size(), table.Size());
}

// Case-insensitive texts (a game mode, a server address) count with their length, not as one entry.
TEST_F(LanPeerTable, CaseInsensitiveTextsCountWithTheirLength) {
  CPropTable table;
  table.CreateBody();
  for (int i = 0; i < 100; ++i)
    test::AddKey<HashStringNS>(table, ("g" + std::to_string(i)).c_str(),
                               HashStringNS((std::to_string(i) + std::string(900, 'm')).c_str()));
  EXPECT_FALSE(IsPeerTableWithinBounds(table));
  CPropTable small;
  small.CreateBody();
  test::AddKey<HashStringNS>(small, "GameMode", HashStringNS(std::string(900, 'm').c_str()));
  EXPECT_TRUE(IsPeerTableWithinBounds(small));
}

}  // namespace
