#pragma once
// What the multiplayer suites share: the application with a configuration the test writes, its game
// states recording every action raised, a scripted back end ("Fake") whose sessions the test drives,
// and a bounded pump of the network and the task queues.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Multiplayer/CMultiplayerGameModule.h"
#include "Multiplayer/comMultiplayer.h"
#include "com/comPlayerInfo.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Tick.h"
#include "sal/clock.h"
#include "support/FakeGameSession.h"
#include "support/GutRuntime.h"

namespace qoz::test::mp {
using NS = qot::HashStringNS;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// What a session reported, in order.
struct TLogSession {
  std::vector<comGameSession::EResult> results;
  void On(comGameSession&, comPlayerInfo*, comGameSession::EResult r, const HashStringCS&) { results.push_back(r); }
  comGameSession::TResultDelegate Delegate() { return {this, &TLogSession::On}; }
};

// A back end whose answers the test sets; its sessions are fake ones the test makes report.
class FakeBackEnd : public com::CMultiplayer {
 public:
  static inline FakeBackEnd* sLast = nullptr;
  static inline int sLive = 0;

  static inline s32 sConnectTimeout = 20000;

  FakeBackEnd() {
    timeouts[6] = sConnectTimeout;
    sLast = this;
    ++sLive;
  }
  ~FakeBackEnd() override {
    if (sLast == this) sLast = nullptr;
    --sLive;
  }
  qot::HashStringNS GetName() const override { return NS("Fake"); }
  bool HasAttribute(const NS& attribute) const override { return !missing.count(attribute.c_str()); }
  s32 GetTimeout(s32 operation) const override {
    return operation >= 0 && operation < 8 ? timeouts[operation] : -1;
  }
  void DestroyGameSession(const comGameSession&) override { calls.push_back("destroy"); }
  bool Make(const char* call, bool ok, bool host, comGameSession& out, const CPropTable& match,
            const CPropTable& player, const TSessionOwner& owner, comGameSessionCallBackInterface* cb) {
    calls.push_back(call);
    lastMatch = match;
    lastPlayer = player;
    if (!ok) return false;
    FakeGameSession* s = New<FakeGameSession>();
    // Held before it reports anything (a report holds and lets go of a reference); the caller's
    // handle takes it once it is made, as the LAN sessions do.
    const comGameSession made(s);
    s->host = host;
    s->local = qotNetInt64((unsigned long long)(host ? 1 : 2));
    s->Init(owner, cb);
    s->Add(host ? 1 : 2, ePlayer_Lobby, host);
    out = made;
    sessions.push_back(out);
    return true;
  }
  bool CreateHostSession(comGameSession& out, const CPropTable& m, const CPropTable& p, const TSessionOwner& o,
                         comGameSessionCallBackInterface* cb) override {
    return Make("host", createOk, true, out, m, p, o, cb);
  }
  bool CreateHostSessionRemote(comGameSession& out, const CPropTable& m, const CPropTable& p, const TSessionOwner& o,
                               comGameSessionCallBackInterface* cb) override {
    return Make("host-remote", createOk, true, out, m, p, o, cb);
  }
  bool CreateClientSession(comGameSession& out, const CPropTable& m, const CPropTable& p, const TSessionOwner& o,
                           comGameSessionCallBackInterface* cb) override {
    return Make("client", joinOk, false, out, m, p, o, cb);
  }
  bool CreateClientSessionById(comGameSession& out, const CPropTable& m, const CPropTable& p, const TSessionOwner& o,
                               comGameSessionCallBackInterface* cb) override {
    return Make("client-by-id", joinOk, false, out, m, p, o, cb);
  }
  bool QuickMatch(comGameSession& out, const CPropTable& m, const CPropTable& p, const TSessionOwner& o,
                  comGameSessionCallBackInterface* cb) override {
    (void)out, (void)o, (void)cb;
    calls.push_back("quick");
    lastMatch = m;
    lastPlayer = p;
    return quickOk;
  }
  bool QuickMatchInvitedParty(comGameSession& out, const CPropTable& m, const CPropTable& p, const TSessionOwner& o,
                              comGameSessionCallBackInterface* cb) override {
    (void)out, (void)o, (void)cb;
    calls.push_back("party");
    lastMatch = m;
    lastPlayer = p;
    return quickOk;
  }
  bool QuickMatchCancel() override {
    calls.push_back("quick-cancel");
    return true;
  }
  bool CreateMatchBrowser(comMatchBrowser& out, const CPropTable&, const com::IMatchBrowser::TResultDelegate&) override {
    calls.push_back("browser");
    out.Reset();
    return false;
  }
  void RequestClose() override { calls.push_back("close"); }
  // The developer screen's view: extra columns named by the test, each cell "<column>:<player id>".
  const char* GetDebugColumnName(s32 column) const override {
    return column >= 0 && column < s32(debugColumns.size()) ? debugColumns[size_t(column)].c_str() : nullptr;
  }
  s32 GetDebugColumnWidth(s32 column) const override { return 200 + column; }
  const char* GetDebugRowText(const qotNetInt64& player, s32 number, s32 column) const override {
    (void)number;
    debugCell = std::to_string(column) + ":" + std::to_string(player.IsValid() ? s64(player.GetValue()) : -1);
    return debugCell.c_str();
  }
  s32 GetConnectionQuality() const override { return quality; }
  void SetDevelopMode(bool on) override {
    CMultiplayer::SetDevelopMode(on);
    developModes.push_back(on);
  }
  bool OnInputEvent(const qot::input::TInputEvent&) override {
    calls.push_back("input");
    return takesInput;
  }
  void SetServerStats(const comNetStats& stats) { SetStats(stats); }
  std::vector<std::string> debugColumns;
  mutable std::string debugCell;
  s32 quality = 1;
  std::vector<bool> developModes;
  bool takesInput = false;
  // The last session made, as the fake it is.
  FakeGameSession* Session() const {
    return sessions.empty() ? nullptr : static_cast<FakeGameSession*>(sessions.back().Get());
  }

  // Short enough for a test, long enough to see the request running first.
  s32 timeouts[8] = {20000, 20000, 20000, 20000, 20000, 20000, 20000, -1};
  bool createOk = true, joinOk = true, quickOk = true;
  std::set<std::string> missing;
  std::vector<std::string> calls;
  std::vector<comGameSession> sessions;
  CPropTable lastMatch, lastPlayer;
};

class FakeFactory : public com::CMultiplayerFactory {
 public:
  qot::HashStringNS GetName() const override { return NS("Fake"); }
  bool IsAvailable() const override { return true; }
  com::CMultiplayer* Create(const TCreate& args) override {
    if (refuse) return nullptr;
    FakeBackEnd* b = New<FakeBackEnd>();
    b->Init(args.mOwner, args.mCallbacks);
    return b;
  }
  bool refuse = false;
};

inline FakeFactory& Factory() {
  static FakeFactory factory;
  return factory;
}

// The application, its game states and the multiplayer module, configured by the text given.
class MultiplayerTest : public RuntimeTest {
 protected:
  void Start(const std::string& config) {
    com::CMultiplayerFactory::RegisterFactory(&Factory());
    Factory().refuse = false;
    WriteFile("mp.cfg", config);
    SetArgs({"quillbrawler", "-cfg", mTmp / "mp.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    states = New<CGameStates>(app->GetModuleManager());
    app->AddService(states);
    states->AddActionFilter(CGameStates::TFilter(this, &MultiplayerTest::OnAction));
  }
  // A module of the application's manager; Init runs when enabled.
  gut::CMultiplayerGameModule* AddModule(bool enable = true) {
    gut::CMultiplayerGameModule* m = New<gut::CMultiplayerGameModule>(states);
    CGameModuleManager* modules = app->GetModuleManager();
    const u32 index = modules->AddModule(m);
    if (enable) modules->EnableModule(index);
    return m;
  }
  void TearDown() override {
    if (app) app->Shutdown();
    RuntimeTest::TearDown();
  }
  bool OnAction(const NS& action) {
    actions.push_back(action.c_str());
    return false;
  }
  void Trigger(const char* name) { states->GetRootGraph()->ExecuteTrigger(NS(name), CPropTable()); }
  // At most `rounds` rounds (the task queues' frame is about 10 ms): the network, the task queues,
  // the modules.
  bool Pump(const std::function<bool()>& done, int rounds = 800) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::UpdateTasks();
      Step(1);
    }
    return done();
  }
  bool Raised(const std::string& action) const {
    for (const std::string& a : actions)
      if (a == action) return true;
    return false;
  }
  int Count(const std::string& action) const {
    int n = 0;
    for (const std::string& a : actions) n += a == action;
    return n;
  }
  std::string Code(const gut::CMultiplayerGameModule& m) const { return m.GetNotification().mCode.c_str(); }
  std::string Detail(const gut::CMultiplayerGameModule& m) const { return m.GetNotification().mDetail.c_str(); }

  CGameApp* app = nullptr;
  CGameStates* states = nullptr;
  std::vector<std::string> actions;
};

}  // namespace qoz::test::mp
