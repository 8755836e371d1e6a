// The back-end registry and handle, and the LAN back end ("Qozavia"): its start in both modes, its
// answers, closing, and quick match through the local match browser.
#include "Multiplayer/CMatchMakingBrowser.h"
#include "com/CMatchBrowser.h"
#include "Multiplayer/CMultiplayer_Qozavia.h"
#include "com/upnp/CUPNP.h"
#include "MultiplayerTest.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/AssertCapture.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;

struct TResultLog {
  std::vector<std::string> seen;
  void On(comMultiplayer&, comMultiplayer::EResult r, const HashStringCS& key, const HashStringCS& text,
          const HashStringCS&) {
    seen.push_back(std::to_string(r) + " " + key.c_str() + (text.IsEmpty() ? "" : std::string(" | ") + text.c_str()));
  }
  com::CMultiplayer::TListener Delegate() { return {this, &TResultLog::On}; }
};

class BackEnd : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start("{ }");
  }
  comMultiplayer Make(bool directory) {
    com::CMultiplayerFactory::TCreate args;
    args.mRemote = directory;
    args.mOwner = log.Delegate();
    comMultiplayer out;
    EXPECT_TRUE(comMultiplayer::Create(out, NS("Qozavia"), args));
    return out;
  }
  // A local back end, ready, whose quick match hosts after 30 ms without announcements.
  comMultiplayer MakeQuick() {
    comMultiplayer m = Make(false);
    if (!Pump([&] { return !log.seen.empty(); }, 50)) return comMultiplayer();
    static_cast<com::CMatchMakingBrowser*>(Lan(m)->GetBrowser().Get())->SetQuickMatchWindow(30);
    return m;
  }
  static CPropTable QuickTable() {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetMatchName(match, HashStringCS("Rapida"));
    return match;
  }
  com::CMultiplayer_Qozavia* Lan(const comMultiplayer& m) const { return static_cast<com::CMultiplayer_Qozavia*>(m.Get()); }
  TResultLog log;
};

TEST_F(BackEnd, RegistryCreatesByNameAndAnEmptyHandleAnswersNeutrally) {
  EXPECT_TRUE(comMultiplayer::IsAvailable(NS("Qozavia")));
  EXPECT_TRUE(comMultiplayer::IsAvailable(NS("Fake")));
  EXPECT_TRUE(comMultiplayer::IsAvailable(NS("RakNet")));
  comMultiplayer out(nullptr);
  com::CMultiplayerFactory::TCreate args;
  EXPECT_FALSE(comMultiplayer::Create(out, NS("Nope"), args));
  EXPECT_FALSE(out.IsValid());
  Factory().refuse = true;
  EXPECT_FALSE(comMultiplayer::Create(out, NS("Fake"), args));
  EXPECT_FALSE(out.IsValid());

  const comMultiplayer empty;
  comGameSession session;
  comMatchBrowser browser;
  EXPECT_STREQ(empty.GetName().c_str(), "");
  EXPECT_EQ(empty.GetDebugColumnWidth(3), 50);
  EXPECT_EQ(empty.GetDebugRowText(qotNetInt64(), 0, 0), nullptr);
  EXPECT_EQ(empty.GetStats(), nullptr);
  EXPECT_FALSE(empty.HasAttribute(NS("x")));
  EXPECT_FALSE(empty.CreateHostSession(session, CPropTable(), CPropTable(), {}, nullptr));
  EXPECT_FALSE(empty.CreateMatchBrowser(browser, CPropTable(), {}));
  EXPECT_FALSE(empty.QuickMatchCancel());
  EXPECT_EQ(empty.GetConnectionQuality(), 0);
  qotNetInt64 id((unsigned long long)5);
  dtl::string address("x");
  s32 port = 9;
  EXPECT_FALSE(empty.GetServerInfo(id, address, port));
  EXPECT_FALSE(id.IsValid());
  EXPECT_TRUE(address.empty());
}

TEST_F(BackEnd, BaseTimeOutsByOperation) {
  const comMultiplayer fake = [] {
    comMultiplayer out;
    com::CMultiplayerFactory::TCreate args;
    EXPECT_TRUE(comMultiplayer::Create(out, NS("Fake"), args));
    return out;
  }();
  // The base table, asked through a back end that keeps it.
  const com::CMultiplayer& base = *fake.Get();
  const s32 expected[] = {90000, 90000, 90000, 15000, 15000, 10000, 90000, -1, -1};
  for (s32 i = 0; i < 9; ++i) EXPECT_EQ(base.com::CMultiplayer::GetTimeout(i), expected[i]) << i;
  EXPECT_EQ(base.com::CMultiplayer::GetTimeout(-1), -1);
  EXPECT_EQ(base.com::CMultiplayer::GetTimeout(1000), -1);
}

TEST_F(BackEnd, ListenersRemovedDuringAPassAreNotCalled) {
  comMultiplayer m = Make(false);
  struct TOther {
    comMultiplayer* m;
    com::CMultiplayer::TListener mine;
    int calls = 0;
    void On(comMultiplayer&, comMultiplayer::EResult, const HashStringCS&, const HashStringCS&, const HashStringCS&) {
      ++calls;
    }
  } second{&m, {}, 0};
  second.mine = com::CMultiplayer::TListener(&second, &TOther::On);
  struct TRemover {
    comMultiplayer* m;
    com::CMultiplayer::TListener victim;
    void On(comMultiplayer&, comMultiplayer::EResult, const HashStringCS&, const HashStringCS&, const HashStringCS&) {
      m->RemoveListener(victim);
    }
  } remover{&m, second.mine};
  m.AddListener(com::CMultiplayer::TListener(&remover, &TRemover::On));
  m.AddListener(second.mine);
  m.Get()->Notify(comMultiplayer::EResult(4), HashStringCS("k"), HashStringCS(), HashStringCS());
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(log.seen.size(), 1u);
}

TEST_F(BackEnd, LocalModeIsReadyAtTheFirstUpdateAndClosesOnRequest) {
  comMultiplayer m = Make(false);
  EXPECT_EQ(Lan(m)->GetState(), com::CMultiplayer_Qozavia::eState_LocalStarting);
  EXPECT_TRUE(Lan(m)->GetBrowser().IsValid());
  EXPECT_STREQ(m.GetName().c_str(), "Qozavia");
  EXPECT_TRUE(m.HasAttribute(NS("anything at all")));
  EXPECT_EQ(m.GetTimeout(2), -1);
  EXPECT_EQ(m.GetTimeout(0), 90000);
  ASSERT_TRUE(Pump([&] { return !log.seen.empty(); }, 50));
  EXPECT_EQ(log.seen, (std::vector<std::string>{"0 "}));
  EXPECT_EQ(Lan(m)->GetState(), com::CMultiplayer_Qozavia::eState_Ready);
  // A browser "connected" outside the wait for it changes nothing.
  Lan(m)->OnBrowser(com::IMatchBrowser::eOwner_Connected, CPropTable(), HashStringCS());
  EXPECT_EQ(log.seen.size(), 1u);
  m.RequestClose();
  ASSERT_TRUE(Pump([&] { return log.seen.size() == 2; }, 50));
  EXPECT_EQ(log.seen[1], "5 ");
  EXPECT_EQ(Lan(m)->GetState(), com::CMultiplayer_Qozavia::eState_Closed);
}

TEST_F(BackEnd, DirectoryModeFailsAsUnreachableWhileTheDirectoryClientIsMissing) {
  AssertCapture reports;
  comMultiplayer m = Make(true);
  EXPECT_EQ(Lan(m)->GetState(), com::CMultiplayer_Qozavia::eState_WaitDirectory);
  ASSERT_TRUE(Pump([&] { return !log.seen.empty(); }, 50));
  EXPECT_EQ(log.seen, (std::vector<std::string>{"1 SERVER_UNREACHABLE | en CMultiplayer_Qozavia de corto la conecion con el directorio"}));
  EXPECT_EQ(Lan(m)->GetState(), com::CMultiplayer_Qozavia::eState_Failed);
  // No relay and no remote browser: these fail without a result.
  comGameSession session;
  comMatchBrowser browser;
  EXPECT_FALSE(m.CreateHostSessionRemote(session, CPropTable(), CPropTable(), {}, nullptr));
  EXPECT_FALSE(m.CreateMatchBrowser(browser, CPropTable(), {}));
  EXPECT_EQ(log.seen.size(), 1u);
}

TEST_F(BackEnd, QuickMatchHostsWhenNothingIsFoundAndAnAnswerAfterStopDoesNothing) {
  comMultiplayer m = MakeQuick();
  ASSERT_TRUE(m.IsValid());
  CPropTable match = QuickTable();
  comTableInfo::SetGameMode(match, HashStringNS("dm"));
  CPropTable player;
  player.CreateBody();
  comPlayerInfo::SetPlayerName(player, HashStringCS("Ana"));
  comGameSession session;
  TLogSession sessions;
  ASSERT_TRUE(m.QuickMatch(session, match, player, sessions.Delegate(), nullptr));
  // No match announced within the window: this device hosts the match it asked for.
  const bool hosted = Pump([&] { return session.IsValid() && session.GetStatus() == 3; }, 400);
  ASSERT_TRUE(hosted) << session.IsValid() << " " << session.GetStatus() << " " << ::testing::PrintToString(log.seen);
  EXPECT_TRUE(session.IsHost());
  EXPECT_STREQ(comTableInfo::GetMatchName(session.GetMatchInfo()).c_str(), "Rapida");
  session.RequestClose();

  // After Stop the same answer creates no session and reports nothing.
  comGameSession late;
  ASSERT_TRUE(m.QuickMatch(late, match, player, sessions.Delegate(), nullptr));
  com::CMultiplayer_Qozavia* lan = Lan(m);
  CPropTable answer;
  answer.CreateBody();
  answer.Add(NS("MatchParams"), match);
  answer.Add(NS("PlayerParams"), player);
  const size_t before = log.seen.size();
  lan->Stop();
  lan->OnBrowser(com::IMatchBrowser::eOwner_QuickMatchHost, answer, HashStringCS());
  EXPECT_FALSE(late.IsValid());
  EXPECT_EQ(log.seen.size(), before);
}

// A quick match still waiting when the owner closes the back end ends there: no match is hosted
// (and announced) for an owner that has let the back end go.
TEST_F(BackEnd, AQuickMatchWaitingWhenTheBackEndClosesHostsNothing) {
  comMultiplayer m = MakeQuick();
  ASSERT_TRUE(m.IsValid());
  CPropTable match = QuickTable();
  CPropTable player;
  player.CreateBody();
  comGameSession session;
  TLogSession sessions;
  ASSERT_TRUE(m.QuickMatch(session, match, player, sessions.Delegate(), nullptr));
  m.RequestClose();
  ASSERT_TRUE(Pump([&] { return Lan(m)->GetState() == com::CMultiplayer_Qozavia::eState_Closed; }, 50));
  // Well past the window: the browser would have answered by now.
  const u64 until = sal::GetTimeMs() + 200;
  Pump([&] { return sal::GetTimeMs() > until; }, 100);
  EXPECT_FALSE(session.IsValid());
  EXPECT_TRUE(sessions.results.empty());
}

// A listener that lets go of the browser when it hears a match leave, while the browser is still
// turning an announcement under new ids into a removal and an addition.
struct TDropOnRemoval {
  comMatchBrowser* held = nullptr;
  std::vector<int> seen;
  void On(comMatchBrowser&, com::IMatchBrowser::EResult r, const CPropTable&) {
    seen.push_back(int(r));
    if (r == com::IMatchBrowser::eResult_MatchRemoved) held->Reset();
  }
};

TEST_F(BackEnd, TheBrowserOutlivesAListenerThatDropsItMidChange) {
  TDropOnRemoval listener;
  comMatchBrowser browser;
  listener.held = &browser;
  comMatchMaking lan;
  ASSERT_TRUE(com::CMatchMakingLocal::Create(lan, {}));
  ASSERT_TRUE(lan.CreateBrowser(browser, CPropTable(), {&listener, &TDropOnRemoval::On}));
  auto* local = static_cast<com::CMatchBrowserLocal*>(browser.Get());
  qotNetServiceBrowser discovery;
  qotNetServiceDesc desc;
  desc.mId = qotNetInt64((unsigned long long)5);
  for (unsigned long long id : {1ull, 2ull}) {
    desc.mUserData = CPropTable();
    desc.mUserData.CreateBody();
    comTableInfo::SetMatchId(desc.mUserData, qotNetInt64(id));
    comTableInfo::SetServerId(desc.mUserData, qotNetInt64((unsigned long long)9));
    local->OnService(discovery, &desc, id == 1 ? NetServiceBrowser::eFound : NetServiceBrowser::eChanged);
  }
  EXPECT_FALSE(browser.IsValid());
  EXPECT_EQ(listener.seen, (std::vector<int>{com::IMatchBrowser::eResult_MatchAdded, com::IMatchBrowser::eResult_MatchRemoved,
                                             com::IMatchBrowser::eResult_MatchAdded}));
}

}  // namespace

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;

class OwnedBackEnd : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start("{ .Multiplayer { .Local [ { .type Qozavia } ] } }");
  }
};

// The module goes while a quick match waits and someone else still holds its back end: the
// browser's answer must not reach the module's session handle (freed with it) nor its interface.
TEST_F(OwnedBackEnd, AModuleDestroyedWithAQuickMatchWaitingLeavesNothingPointingAtIt) {
  auto* m = New<gut::CMultiplayerGameModule>(states);
  ASSERT_TRUE(m->Init());
  ASSERT_TRUE(Pump([&] { return m->GetRunState() == gut::CMultiplayerGameModule::eReady; }, 50));
  const comMultiplayer kept = m->GetMultiplayer();
  auto* lan = static_cast<com::CMultiplayer_Qozavia*>(kept.Get());
  static_cast<com::CMatchMakingBrowser*>(lan->GetBrowser().Get())->SetQuickMatchWindow(30);
  m->DoQuickMatch();
  ASSERT_EQ(m->GetRunState(), gut::CMultiplayerGameModule::eFoundQuickMatch);
  cfg::DestroyObject(0, m);
  const u64 until = sal::GetTimeMs() + 200;
  Pump([&] { return sal::GetTimeMs() > until; }, 100);
  EXPECT_FALSE(lan->IsStarted());
}

// The module starts the program's UPnP client when it is made and destroys it when it goes: no
// static instance outlives the module.
TEST_F(OwnedBackEnd, TheModuleStartsTheUpnpClientAndTakesItAlong) {
  auto* m = New<gut::CMultiplayerGameModule>(states);
  qot::CUPNP* upnp = qot::CUPNP::GetInstance();
  ASSERT_NE(upnp, nullptr);
  qot::TUPNPSettings marked;
  marked.mMaxLocations = 3;
  upnp->SetSettings(marked);
  cfg::DestroyObject(0, m);
  // A new instance: the marked one went with the module.
  EXPECT_EQ(qot::CUPNP::GetInstance()->GetSettings().mMaxLocations, qot::TUPNPSettings().mMaxLocations);
  qot::CUPNP::DestroyInstance();
}

// A directory entry's "Port" as the directory's JSON gives it: a number or a number in text; what
// names no port is 0 (the entry then names no address), never another port.
TEST_F(BackEnd, ADirectoryEntrysPortIsANumberOrDigitsWithinSixteenBits) {
  const struct {
    const char* params;
    u16 port;
  } cases[] = {
      {R"({"Port": 4500})", 4500},     {R"({"Port": "4500"})", 4500}, {R"({"Port": 65535})", 65535},
      {R"({"Port": "65535"})", 65535}, {R"({"Port": 1})", 1},         {R"({})", 0},
      {R"({"Port": 0})", 0},           {R"({"Port": "0"})", 0},       {R"({"Port": 65536})", 0},
      {R"({"Port": "65536"})", 0},     {R"({"Port": -1})", 0},        {R"({"Port": "-1"})", 0},
      {R"({"Port": 1.5})", 0},         {R"({"Port": "45a"})", 0},     {R"({"Port": "+45"})", 0},
      {R"({"Port": " 45"})", 0},       {R"({"Port": ""})", 0},        {R"({"Port": true})", 0},
      {R"({"Port": 4000000001})", 0},  {R"({"Port": 1e300})", 0},     {R"({"Port": "99999999999999999999"})", 0},
  };
  for (const auto& c : cases) {
    res::EditRes edit;
    ASSERT_EQ(qot::JSONToEditRes(&edit, c.params), 1) << c.params;
    res::CRes params(false);
    ASSERT_TRUE(res::EditRes::ToRes(edit, params)) << c.params;
    EXPECT_EQ(com::CMultiplayer_Qozavia::ReadDirectoryPort(resLock(&params)), c.port) << c.params;
  }
}

}  // namespace
