#pragma once
// The match controller's test fixtures: a level with the match module, a deathmatch answer to the
// match configuration, a scripted session in which this peer (1) hosts or joins peers 2 and 3, and
// a match already running between this peer's player and peer 2's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "App/AppMessages.h"
#include "LevelFixture.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessageCodec.h"
#include "support/FakeGameSession.h"

namespace qoz::test {

using namespace game;

inline const char* const kMatchLibrary =
    "{ .entities {"
    "  .player { .type player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .remote_player { .type network_player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .spawn { .type spawn_point }"
    "  .barrel { .type explosive_obstacle .stats { .life [ 30 ] } }"
    "  .ghost { .type dummy }"
    "} .entities_aliases { .player [ { .tags [ ghost remote ] .policy match_target .template ghost }"
    "                                { .tags remote .policy match_target .template remote_player } ] } }";

// The match configuration module's answer: a free-for-all match.
class Deathmatch : public CWeakRefTarget {
 public:
  explicit Deathmatch(CChannel* application) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &Deathmatch::On);
  }
  void On(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig) msg->mConfig->mMatchMode = 1;
  }
};

template <class T>
inline std::vector<u8> Wire(const T& message) {
  std::vector<u8> out(2048);
  out.resize(NetPack(message, out.data(), u32(out.size())));
  return out;
}

inline qotNetInt64 Peer(u64 id) { return qotNetInt64((unsigned long long)id); }

class MatchTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", Library()));
    std::filesystem::create_directories(mTmp / "data/levels/entities");
    WriteFile("data/levels/entities/arena.bin", "{ .entities { .spawn_point_a1 { .template spawn .position [ 5 6 0 ] } } }");
    UseMatchParams();
    mDeathmatch = std::make_unique<Deathmatch>(mApplication.get());
  }
  // The entity descriptions of the match's level.
  virtual const char* Library() const { return kMatchLibrary; }
  void TearDown() override {
    mLevel.reset();
    if (mFake) {
      CNetAdapter::Get()->DetachGameSession();
      mSession.Reset();
      mFake = nullptr;
    }
    mDeathmatch.reset();
    LevelTest::TearDown();
  }
  // A session in which this peer (1) hosts and peers 2 and 3 play.
  void UseSession(bool host = true) {
    mFake = cfg::CreateObject<FakeGameSession>(0);
    ASSERT_NE(mFake, nullptr);
    mSession = comGameSession(mFake);
    ASSERT_TRUE(mFake->Init(comGameSession::TResultDelegate(), nullptr));
    mFake->host = host;
    if (!host) mFake->hostId = Peer(2);
    for (u64 id : {1, 2, 3}) mFake->Add(id, ePlayer_Playing, !host && id == 2);
    CNetAdapter::Get()->AttachGameSession(mSession);
  }
  CMatchController* Start() {
    const qotNetInt64 local = CNetAdapter::Get()->GetLocalPlayerId();
    if (!NewLevel()->Init(local, Desc("{ .scene \"scene.txt\" .modules [ match_controller ] .entities \"arena\" }"), nullptr))
      return nullptr;
    return mLevel->GetComponent<CMatchController>();
  }
  // Loads and reports this peer ready.
  void Ready() {
    FlushLoading(10);
    LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
    Flush(4);
  }
  CChannel* Input() { return &CNetAdapter::Get()->GetInputChannel(); }
  CEntity* Entity(s32 id) { return mLevel->GetEntityMgr()->FindEntity(id); }
  u16 Faction(s32 id) {
    TMsgQueryEntityFaction query;
    query.mEntityId = id;
    LevelChannel()->SendMessage(query);
    return query.mFaction;
  }
  s32 Allegiance(s32 a, s32 b) {
    TMsgQueryFactionAllegiance query{a, b, -1};
    LevelChannel()->SendMessage(query);
    return query.mAnswer;
  }

  FakeGameSession* mFake = nullptr;
  comGameSession mSession;
  std::unique_ptr<Deathmatch> mDeathmatch;
};

class MatchCombatTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    UseSession();
    mMatch = Start();
    ASSERT_NE(mMatch, nullptr);
    Ready();
    // Peer 2 joins: two characters, this peer's player and peer 2's.
    mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(2), nullptr}), Peer(2));
    mOwn = Entity(0x10000000);
    mOther = Entity(0x20000000);
    ASSERT_NE(mOwn, nullptr);
    ASSERT_NE(mOther, nullptr);
    mFake->sent.clear();
  }
  CMatchController* mMatch = nullptr;
  CEntity* mOwn = nullptr;
  CEntity* mOther = nullptr;
};

}  // namespace qoz::test
