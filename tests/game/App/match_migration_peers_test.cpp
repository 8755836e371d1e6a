// A host migration between two peers, each a process of its own (this test binary started again)
// with its match session module on a level with the match controller. Their sessions carry every
// send to the other over a UDP socket on 127.0.0.1, as the game session would carry it; the
// sessions then name the second peer the new host, as a session does when its host goes. The new
// host continues with its own match time and its projectile in flight; the other peer continues on
// the new host's clock and hears that the new host is ready. Each process runs the application with its
// multiplayer module enabled, so the reports the network adapter makes of the session's news reach the
// match session module the way they do in the game.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CLocationsRegistry.h"
#include "Data/MatchNames.h"
#include "Multiplayer/CMultiplayerGameModule.h"
#include "game/Level/MatchFixture.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "support/PeerProcesses.h"

namespace qoz::test {
namespace {

using namespace qoz::game;
using Clock = std::chrono::steady_clock;
using TVec = GVec3<float>;

constexpr const char* kPeerTest = "MatchMigrationPeer.DISABLED_Run";
constexpr s32 kBlobId = 0x20000005;  // a projectile of the second peer's player

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A session whose sends leave as datagrams to the other peer: 'G', the sender's id (8 bytes), the
// kind's name and its zero, the bytes. The test's own steps travel as 'C' and the step's name.
class LinkedSession : public FakeGameSession {
 public:
  ~LinkedSession() override {
    if (mSocket >= 0) close(mSocket);
  }
  bool Open() {
    mSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof self;
    return mSocket >= 0 && bind(mSocket, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0 &&
           getsockname(mSocket, reinterpret_cast<sockaddr*>(&self), &size) == 0 && (mPort = ntohs(self.sin_port)) != 0;
  }
  void Connect(int port) {
    mOther.sin_family = AF_INET;
    mOther.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mOther.sin_port = htons(u16(port));
  }
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) override {
    if (!FakeGameSession::SendTo(player, desc, data, flags)) return false;
    Ship(desc, data);
    return true;
  }
  bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) override {
    FakeGameSession::Broadcast(desc, data, flags);
    Ship(desc, data);
    return true;
  }
  void Signal(const std::string& step) {
    const std::string d = "C" + step;
    sendto(mSocket, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&mOther), sizeof mOther);
  }
  // Hands each datagram that came to the adapter, as from its sender, or to the steps heard.
  void Receive() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(mSocket, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      if (buffer[0] == 'C') {
        mSteps.insert(std::string(buffer + 1, size_t(n - 1)));
        continue;
      }
      if (buffer[0] != 'G' || n < 10) continue;
      u64 sender = 0;
      std::memcpy(&sender, buffer + 1, 8);
      const char* name = buffer + 9;
      const size_t nameSize = strnlen(name, size_t(n - 9));
      if (9 + nameSize >= size_t(n)) continue;
      const u8* bytes = reinterpret_cast<const u8*>(name + nameSize + 1);
      Deliver(name, std::vector<u8>(bytes, reinterpret_cast<const u8*>(buffer + n)), Peer(sender));
    }
  }
  bool Heard(const std::string& step) const { return mSteps.count(step) != 0; }
  int GetPort() const { return mPort; }

 private:
  void Ship(const comMsgDesc& desc, const qotNetData& data) {
    if (!desc.IsValid() || !data.IsValid()) return;
    std::string d = "G";
    const u64 sender = local.GetValue();
    d.append(reinterpret_cast<const char*>(&sender), 8);
    d += desc.GetName().c_str();
    d.push_back('\0');
    if (data.GetSize() > 0) d.append(reinterpret_cast<const char*>(data.GetBuffer()), size_t(data.GetSize()));
    sendto(mSocket, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&mOther), sizeof mOther);
  }

  int mSocket = -1;
  int mPort = 0;
  sockaddr_in mOther{};
  std::set<std::string> mSteps;
};

// The match configuration's answer: a multiplayer match of one minute in the arena.
struct SetupAnswer : CWeakRefTarget {
  void On(const TMsgQueryMatchConfig* msg) {
    msg->mConfig->mGameMode = GAME_MODE_MULTIPLAYER;
    msg->mConfig->mLocation = 0;
    msg->mConfig->mTimeLimit = TimeLimitFromName("01:00");
    msg->mConfig->mScoreLimit = 0;
  }
};

// The states' actions the module queued or raised.
struct ActionLog : CWeakRefTarget {
  void On(const qot::HashStringNS& action, bool) { actions.push_back(action.c_str()); }
  std::vector<std::string> actions;
};

class MatchMigrationPeer : public MatchTest {
 protected:
  const char* Library() const override {
    static const std::string library =
        std::string(kMatchLibrary).substr(0, std::string(kMatchLibrary).find("} .entities_aliases")) +
        "  .tube { .type weapon .weapon_desc { .shoot_type projectile .projectile { .default blob } } }"
        "  .blob { .type projectile .projectile_desc { .launcher tube } .stats { .rotation_speed [ 0 ] } }" +
        std::string(kMatchLibrary).substr(std::string(kMatchLibrary).find("} .entities_aliases"));
    return library.c_str();
  }
  void SetUp() override {
    MatchTest::SetUp();
    // The application with its multiplayer module enabled: the match session module then takes the
    // network adapter's migration reports itself.
    WriteFile("app.cfg", "{ }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "app.cfg"});
    mApp = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(mApp->Init());
    CGameModuleManager* modules = mApp->GetModuleManager();
    ASSERT_EQ(modules->EnableModule(modules->AddModule(cfg::CreateObject<gut::CMultiplayerGameModule>(0))), 1);
    CDeviceProfiles::Get()->Load();
    resFileId file;
    ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(9, &file));  // the locations
    const std::string path = file.GetFullPath();
    std::filesystem::create_directories(mTmp / path.substr(0, path.rfind('/')));
    WriteFile(path,
              "{ .locations [ { .name Arena .level { .name Arena .scene \"scene.txt\""
              " .modules [ match_controller ] .entities \"arena\" } } ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    mApplication->RegisterCallback<TMsgQueryMatchConfig>(&mSetup, &SetupAnswer::On);
    mDir = Env("QOZ_MIGRATION_DIR");
    mName = Env("QOZ_MIGRATION_NAME");
    mLink = cfg::CreateObject<LinkedSession>(0);
    ASSERT_NE(mLink, nullptr);
    mFake = mLink;
    mSession = comGameSession(mLink);
    ASSERT_TRUE(mLink->Init(comGameSession::TResultDelegate(), nullptr));
    // Peer 1 hosts the first match, peer 2 plays in it.
    mLink->local = Peer(mName == "Old" ? 1 : 2);
    mLink->host = mName == "Old";
    mLink->hostId = Peer(1);
    for (u64 id : {1, 2}) mLink->Add(id, ePlayer_Playing, id == 1);
    CNetAdapter::Get()->AttachGameSession(mSession);
    ASSERT_TRUE(mLink->Open());
    Write(mName + ".port", std::to_string(mLink->GetPort()));
    const std::string other = mDir + "/" + (mName == "Old" ? "New" : "Old") + ".port";
    ASSERT_TRUE(WaitUntil([&] { return !ReadWholeFile(other).empty(); }, 20));
    mLink->Connect(std::atoi(ReadWholeFile(other).c_str()));
    mModule->SetActionSink(dtl::make_delegate(&mActions, &ActionLog::On));
  }
  void TearDown() override {
    if (mModule) mModule->End();
    mModule.reset();
    if (mApp) mApp->Shutdown();
    MatchTest::TearDown();
  }
  void Write(const std::string& file, const std::string& text) {
    const std::string tmp = mDir + "/" + file + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%s\n", text.c_str());
      std::fclose(f);
    }
    std::rename(tmp.c_str(), (mDir + "/" + file).c_str());
  }
  void Report(const std::string& line) { AppendLine(mDir + "/" + mName + ".report", line); }
  // The frames go on, and what the other peer sent arrives, until the condition holds.
  bool Until(const char* step, const std::function<bool()>& done, int seconds = 20) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > end) {
        Report(std::string("timeout ") + step + (mModule->GetLevel() ? " at ticks " + std::to_string(Ticks()) + ", status " +
                                                   std::to_string(LevelStatus()) : std::string()));
        return false;
      }
      mLink->Receive();
      qot::CQueueManager::Update(qot::GetQueueManager());
      CChannelRegistry::Get()->Update(0);
      if (mModule->GetLevel()) Level()->SendMessage(TMsgOnTick{0, 0});
      usleep(2000);
    }
    return true;
  }
  bool Await(const char* step) {
    return Until(step, [&] { return mLink->Heard(step); });
  }
  CChannel* Level() { return mModule->GetLevel()->GetLevelChannel(); }
  void Status(s32 status) { Level()->SendMessage(TMsgLevelStatusChanged{status, qotNetInt64(), mModule->GetLevel()}); }
  s32 LevelStatus() { return mModule->GetData()->mLevelStatus; }
  // The module starts the match and its level loads; this peer reports its level ready.
  bool StartAndLoad() {
    if (mModule->Init() != 1 || !mModule->GetLevel()) return false;
    Status(kLevelInitialised);
    for (int i = 0; i < 10; ++i) {
      qot::CQueueManager::Update(qot::GetQueueManager());
      CChannelRegistry::Get()->Update(0);
      Level()->SendMessage(TMsgOnTick{0, 0});
    }
    Level()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
    Flush(4);
    return true;
  }
  s32 Ticks() {
    TMsgQueryMatchTicks query;
    Level()->SendMessage(query);
    return query.mTicks;
  }
  int Count(const char* action) const {
    int n = 0;
    for (const std::string& a : mActions.actions) n += a == action;
    return n;
  }
  // The session names the second peer the new host.
  void Migrate() {
    mLink->hostId = Peer(2);
    mLink->host = mName == "New";
    for (u64 id : {1, 2}) comPlayerInfo::SetIsLeader(mLink->FindPlayer(Peer(id))->mProperties, id == 2);
    mLink->Notify(comGameSession::eResult_MigrationFinished, nullptr, HashStringCS());
    Flush(2);
  }

  void RunOld();
  void RunNew();

  SetupAnswer mSetup;
  CGameApp* mApp = nullptr;
  std::unique_ptr<CTarvockGameModule> mModule = std::make_unique<CTarvockGameModule>();
  LinkedSession* mLink = nullptr;
  ActionLog mActions;
  std::string mDir, mName;
};

// Hosts the first match, then plays on in the new host's.
void MatchMigrationPeer::RunOld() {
  ASSERT_TRUE(StartAndLoad());
  ASSERT_TRUE(Until("running", [&] { return LevelStatus() == kLevelReadyToPlay && mLink->Heard("running"); }));
  mLink->Signal("running");
  // 12.345 s into the match: the host tells the other peer the 48 s left.
  mModule->Update(12345);
  ASSERT_TRUE(Await("followed"));

  Migrate();
  EXPECT_EQ(mModule->GetEndReason(), kEndMatchHostMigration);
  ASSERT_NE(mModule->GetData()->mPlayerStatus, nullptr);
  EXPECT_EQ(mModule->GetData()->mPlayerStatus->mPresence & CTarvockGameModule::kMigratedTimeBit, 0u);
  EXPECT_EQ(Count("TARVOCK_EndGame_HostMigration"), 1);
  EXPECT_EQ(Count("TARVOCK_HostMigrationReady"), 0);
  mModule->End();
  mLink->Signal("migrated");
  ASSERT_TRUE(Await("reloaded"));

  // The reloaded match: the saved status goes to the new host, which joins this peer and tells it
  // the time left on its own clock.
  ASSERT_TRUE(StartAndLoad());
  ASSERT_TRUE(Until("clock", [&] { return Ticks() == 12000 / 33; }));
  Report("ticks " + std::to_string(Ticks()));
  ASSERT_TRUE(Until("loaded", [&] { return LevelStatus() == kLevelReadyToPlay; }));
  mLink->Signal("joined");
  // The new host says it is ready once this peer's match runs again: the continued match goes on.
  ASSERT_TRUE(Until("ready", [&] { return Count("TARVOCK_HostMigrationReady") == 1; }));
  EXPECT_EQ(mModule->GetEndReason(), -1);
  EXPECT_EQ(mModule->GetData()->mPlayerStatus, nullptr);
  EXPECT_NE(mModule->GetLevel()->GetEntityMgr()->FindEntity(kBlobId), nullptr);  // the new host's projectile
  mModule->Update(1000);
  EXPECT_EQ(Ticks(), 13000 / 33);
  mLink->Signal("done");
  Until("done", [&] { return mLink->Heard("done"); });
  Report("done");
}

// Plays in the first match, then hosts the continued one.
void MatchMigrationPeer::RunNew() {
  ASSERT_TRUE(StartAndLoad());
  ASSERT_TRUE(Until("running", [&] { return LevelStatus() == kLevelReadyToPlay; }));
  mLink->Signal("running");
  // A projectile of this peer's player in flight.
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  std::strncpy(create.mDescName, "blob", sizeof create.mDescName - 1);
  create.mEntityId = kBlobId;
  create.mPlacement.mPosition = TVec(2.0f, 1.0f, 0.0f);
  Level()->SendMessage(create);
  CEntity* blob = mModule->GetLevel()->GetEntityMgr()->FindEntity(kBlobId);
  ASSERT_NE(blob, nullptr);
  TMsgProjectileStatus flying;
  flying.mEntityId = kBlobId;
  flying.mPosition = TVec(3.0f, 1.0f, 0.0f);
  flying.mVelocity = TVec(4.0f, 0.0f, 0.0f);
  flying.mTicksToExplode = 90;
  flying.mDescIndex = CEntityDescLibrary::Get()->GetDescIndex("blob", nullptr);
  blob->mChannel.SendMessage(flying);
  // This peer's clock follows the host's: 48 s left of the minute.
  ASSERT_TRUE(Until("followed", [&] { return Ticks() == 12000 / 33; }));
  mLink->Signal("followed");
  ASSERT_TRUE(Await("migrated"));

  Migrate();
  const CTarvockGameModule::TData* d = mModule->GetData();
  ASSERT_NE(d->mPlayerStatus, nullptr);
  EXPECT_NE(d->mPlayerStatus->mPresence & CTarvockGameModule::kMigratedTimeBit, 0u);
  EXPECT_EQ(d->mPlayerStatus->mStartTimeMs, 12000u);
  ASSERT_EQ(d->mProjectiles.size(), 1u);
  EXPECT_EQ(d->mProjectiles[0].mEntityId, kBlobId);
  EXPECT_EQ(Count("TARVOCK_HostMigrationReady"), 1);
  mModule->End();

  ASSERT_TRUE(StartAndLoad());
  mLink->Signal("reloaded");
  // Its own record gives the new match the old one's time; the other peer joins.
  ASSERT_TRUE(Until("joined", [&] { return mLink->Heard("joined"); }));
  EXPECT_EQ(Ticks(), 12000 / 33);
  EXPECT_NE(mModule->GetLevel()->GetEntityMgr()->FindEntity(0x10000000), nullptr);
  ASSERT_TRUE(Until("running", [&] { return LevelStatus() == kLevelReadyToPlay; }));
  // The projectile flies on in the continued match.
  CEntity* again = mModule->GetLevel()->GetEntityMgr()->FindEntity(kBlobId);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(d->mProjectiles.empty());
  mModule->HostMigrationServerReady();
  EXPECT_EQ(Count("TARVOCK_HostMigrationReady"), 1);
  Report("ticks " + std::to_string(Ticks()));
  ASSERT_TRUE(Await("done"));
  mLink->Signal("done");
  Report("done");
}

TEST_F(MatchMigrationPeer, DISABLED_Run) {
  ASSERT_FALSE(mDir.empty());
  if (mName == "Old") RunOld();
  else RunNew();
  if (HasFailure()) Report("failed");
}

TEST(MatchMigrationPeers, TheContinuedMatchRunsOnTheNewHostsClockWithItsProjectile) {
  char pattern[] = "/tmp/qoz_migration_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::map<std::string, TPeerProcess> peers;
  for (const char* name : {"Old", "New"}) {
    peers[name].pid = SpawnPeer(kPeerTest, "QOZ_MIGRATION_",
                                {"QOZ_MIGRATION_DIR=" + dir, std::string("QOZ_MIGRATION_NAME=") + name},
                                dir + "/" + name + ".out");
    ASSERT_GT(peers[name].pid, 0);
  }
  const bool ended = WaitUntil([&] {
    bool all = true;
    for (auto& [n, p] : peers) all = ReapPeer(p) && all;
    return all;
  }, 60);
  for (auto& [n, p] : peers) KillPeer(p);
  std::string all;
  for (const char* n : {"Old", "New"})
    all += std::string("--- ") + n + "\n" + ReadWholeFile(dir + "/" + n + ".report") + ReadWholeFile(dir + "/" + n + ".out");
  ASSERT_TRUE(ended) << all;
  for (auto& [n, p] : peers) EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << n << "\n" << all;
  // Both clocks show the new host's time: 12 s (the old peer's own 12.345 s are gone).
  EXPECT_EQ(ReadWholeFile(dir + "/Old.report"), "ticks 363\ndone\n") << all;
  EXPECT_EQ(ReadWholeFile(dir + "/New.report"), "ticks 363\ndone\n") << all;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qoz::test
