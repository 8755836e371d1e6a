// The state dispatch of an action: the current state, then GLOBAL_STATE; leave and enter passes,
// capped per message; the per-tick update with its time to live; cancel, finish and the description
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Actions/ActionBuilders.h"
#include "Actions/CAction.h"
#include "Data/GameMath.h"
#include "Game/CChannel.h"
#include "ActionInfoMaker.h"
#include "qot/dtl/TypeId.h"

namespace qoz::test {
namespace {

using game::CAction;
using game::CActionInfo;
using game::CChannel;

struct TMsgPing {};
struct TMsgPong {};

// A manager whose tick the test sets, for actions the test builds outside its list.
struct TickManager : game::CActionManager {
  void SetTick(s32 tick) { mTick = u32(tick); }
};

std::string HandlerName(u32 type) {
  if (type == dtl::TypeId<game::TMsgActionEnterState>::Id()) return "OnEnter";
  if (type == dtl::TypeId<game::TMsgActionLeaveState>::Id()) return "OnLeave";
  if (type == dtl::TypeId<game::TMsgActionUpdateState>::Id()) return "OnUpdate";
  if (type == dtl::TypeId<TMsgPing>::Id()) return "Ping";
  if (type == dtl::TypeId<TMsgPong>::Id()) return "Pong";
  return "?";
}

// A rule: in this state (GLOBAL_STATE included) this handler is handled, and may ask for a state.
struct Rule {
  s32 state;
  const char* handler;
  s32 changeTo;  // -2: no change
  bool force;
};

struct TraceAction : CAction {
  std::vector<Rule> rules;
  std::string trace;
  void OnState(s32 state, u32 type, const void*, CChannel*) override {
    mHandled = false;
    const std::string handler = HandlerName(type);
    for (const Rule& r : rules) {
      if (r.state != state || handler != r.handler) continue;
      trace += (trace.empty() ? "" : " ") + std::to_string(state) + ":" + handler;
      mHandled = true;
      if (r.changeTo != -2) ChangeState(r.changeTo == -3 ? GetState() + 1 : r.changeTo, r.force);
      return;
    }
  }
  void Send(const char* name) {
    if (std::string(name) == "Ping") HandleMessage(dtl::TypeId<TMsgPing>::Id(), nullptr, nullptr);
    else HandleMessage(dtl::TypeId<TMsgPong>::Id(), nullptr, nullptr);
  }
};

struct ActionDispatch : ::testing::Test, ActionInfoMaker {
  void SetUp() override {
    entity.mId = 7;
    ASSERT_TRUE(manager.Init(nullptr, &entity));
  }
  game::CEntity entity;
  TickManager manager;
};
TEST_F(ActionDispatch, Traces) {
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    std::vector<const char*> messages;
    const char* trace;
    s32 finalState;
  };
  const Case cases[] = {
      {"handled by the state: no fallback", {{0, "Ping", -2, false}, {-1, "Ping", -2, false}}, {"Ping"}, "0:Ping", 0},
      {"unhandled: the global state", {{0, "Ping", -2, false}, {-1, "Pong", -2, false}}, {"Pong"}, "-1:Pong", 0},
      {"change runs leave then enter",
       {{0, "Ping", 1, false}, {0, "OnLeave", -2, false}, {1, "OnEnter", -2, false}, {-1, "OnEnter", -2, false}},
       {"Ping"}, "0:Ping 0:OnLeave 1:OnEnter", 1},
      {"same state without force: nothing", {{0, "Ping", 0, false}, {0, "OnLeave", -2, false}}, {"Ping"}, "0:Ping", 0},
      {"same state forced: leave and enter it",
       {{0, "Ping", 0, true}, {0, "OnLeave", -2, false}, {0, "OnEnter", -2, false}}, {"Ping"},
       "0:Ping 0:OnLeave 0:OnEnter", 0},
      {"global handler may change state", {{-1, "Pong", 2, false}, {2, "OnEnter", -2, false}}, {"Pong"}, "-1:Pong 2:OnEnter", 2},
      {"a chain of changes from enter", {{0, "Ping", 1, false}, {1, "OnEnter", 2, false}, {2, "OnEnter", -2, false}},
       {"Ping"}, "0:Ping 1:OnEnter 2:OnEnter", 2},
  };
  for (const Case& c : cases) {
    TraceAction a;
    ASSERT_TRUE(a.Init(1, Create("{ .type wait }"), &manager));
    a.rules = c.rules;
    for (const char* m : c.messages) a.Send(m);
    EXPECT_EQ(a.trace, c.trace) << c.name;
    EXPECT_EQ(a.GetState(), c.finalState) << c.name;
    a.Shutdown();
  }
}

TEST_F(ActionDispatch, EndlessChangesAreSpreadOverMessages) {
  TraceAction a;
  ASSERT_TRUE(a.Init(1, Create("{ .type wait }"), &manager));
  a.rules = {{-1, "Ping", -3, false}};
  for (s32 s = 0; s < 40; ++s) a.rules.push_back({s, "OnEnter", -3, false});
  a.Send("Ping");
  EXPECT_EQ(a.GetState(), 10);
  EXPECT_TRUE(a.IsStateChangePending());
  a.Send("Pong");  // unhandled: only the pending passes run
  EXPECT_EQ(a.GetState(), 20);
  EXPECT_TRUE(a.IsStateChangePending());
  a.Shutdown();
}

int LowestDraw() { return 0; }

TEST_F(ActionDispatch, UpdatesTimeToLiveAndFinish) {
  CChannel& channel = entity.mChannel;
  const game::TRandomSource old = game::SetRandomSource(LowestDraw);
  TraceAction a;
  ASSERT_TRUE(a.Init(3, Create("{ .type wait .time_to_live 0.5 }"), &manager));
  game::SetRandomSource(old);
  EXPECT_EQ(a.GetTicksToLive(), 15);
  a.rules = {{0, "OnUpdate", -2, false}, {0, "Ping", 1, false}, {1, "OnUpdate", -2, false}};

  // A state change in a tick takes that tick's update and its count.
  manager.SetTick(1);
  a.Send("Ping");
  channel.SendMessage(game::TMsgActionUpdateState{1});
  EXPECT_EQ(a.trace, "0:Ping");
  EXPECT_EQ(a.GetTicksToLive(), 15);

  s32 updates = 0;
  for (s32 tick = 2; !a.IsFinished() && tick < 100; ++tick, ++updates) {
    manager.SetTick(tick);
    channel.SendMessage(game::TMsgActionUpdateState{u32(tick)});
  }
  EXPECT_EQ(updates, 15);
  // Finished: nothing more is handled.
  const std::string before = a.trace;
  a.Send("Ping");
  channel.SendMessage(game::TMsgActionUpdateState{200});
  EXPECT_EQ(a.trace, before);

  // Once shut down the channel no longer reaches the action.
  a.SetFinished(false);
  a.Shutdown();
  EXPECT_EQ(a.GetInfo(), nullptr);
  channel.SendMessage(game::TMsgActionUpdateState{300});
  EXPECT_EQ(a.trace, before);
}

// An entity of an upper id space (the top bit set) is still there to unsubscribe from.
TEST_F(ActionDispatch, ShutdownUnsubscribesInEveryIdSpace) {
  const u32 slot = CChannel::GetMessageSlot(dtl::TypeId<game::TMsgActionUpdateState>::Get());
  auto handlers = [&] {
    const CChannel::CCallbackRegistry* registry = entity.mChannel.GetCallbackRegistry();
    const CChannel::CCallbackRegistry::TList* list = registry ? registry->GetList(slot) : nullptr;
    return list ? list->size() : 0u;
  };
  entity.mId = s32(0x90000000u);
  TraceAction a;
  ASSERT_TRUE(a.Init(1, Create("{ .type wait }"), &manager));
  EXPECT_EQ(handlers(), 1u);
  a.Shutdown();
  EXPECT_EQ(handlers(), 0u);
}

TEST_F(ActionDispatch, InitCancelAndDescribe) {
  TraceAction bare;
  EXPECT_FALSE(bare.Init(1, nullptr, &manager));
  EXPECT_FALSE(bare.Init(1, Create("{ .type wait }"), nullptr));
  dtl::string text;
  TraceAction none;
  none.Describe(text);
  EXPECT_STREQ(text.c_str(), "[Action type]: Unknown ActionType - [Action name]: UNKNOWN ACTION - [State]: 0");

  // Cancelling goes through the manager, which lists only what it launched.
  const game::TActionBuilder old = game::SetActionBuilder(game::ACTION_WAIT, game::BuildAction<TraceAction>);
  const s32 keepId = manager.Launch(Create("{ .type wait .cancellable false }", "keep"), nullptr);
  const s32 goId = manager.Launch(Create("{ .type wait }", "go"), nullptr);
  game::SetActionBuilder(game::ACTION_WAIT, old);
  ASSERT_EQ(manager.GetActionCount(), 2u);
  manager.GetAction(0)->Cancel();
  manager.GetAction(1)->Cancel();
  EXPECT_TRUE(manager.IsRunning(keepId));
  EXPECT_FALSE(manager.IsRunning(goId));

  TraceAction go;
  ASSERT_TRUE(go.Init(5, Create("{ .type launch_fx .name spark }", "probe"), &manager));

  // A state number of any width is written whole.
  go.rules = {{0, "Ping", -2000000000, false}};
  go.Send("Ping");
  dtl::string described;
  go.Describe(described);
  EXPECT_STREQ(described.c_str(), "[Action type]: launch_fx - [Action name]: probe - [State]: -2000000000");
  go.Shutdown();
}

}  // namespace
}  // namespace qoz::test
