// The game-module manager: module states and their update processes, input dispatch by kind and
// phase, and what a module may do to the list while a pass runs.
#include "gut/CGameModuleManager.h"

#include <algorithm>
#include <functional>

#include "qot/mem/CreateObjects.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using qot::input::TInputEvent;

constexpr u32 kNone = CGameModuleManager::kNoModule;

FakeModule* Make(const char* name, Trace* trace, int initAnswer = 1) {
  return cfg::CreateObject<FakeModule>(0, cfg::TMemoryMonitorInfo(), name, trace, initAnswer);
}

template <class T>
T Event(s32 kind) {
  T e;
  e.mKind = kind;
  return e;
}

class ModuleManager : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    manager.Init(nullptr);
  }
  void TearDown() override {
    manager.Clear();
    RuntimeTest::TearDown();
  }
  Trace Take() {
    Trace t;
    t.swap(trace);
    return t;
  }

  Trace trace;
  CGameModuleManager manager;
};

TEST_F(ModuleManager, EveryOperationInOrder) {
  const u32 a = manager.AddModule(Make("A", &trace));
  const u32 b = manager.AddModule(Make("B", &trace, 0));
  EXPECT_EQ(manager.AddModule(nullptr), kNone);
  EXPECT_EQ(manager.GetDesc(a).mState, CGameModuleManager::kInactive);

  EXPECT_EQ(manager.EnableModule(a), 1);
  EXPECT_EQ(manager.EnableModule(b), 0);  // Init failed, but the module stays active
  EXPECT_EQ(manager.GetDesc(b).mState, CGameModuleManager::kActive);
  EXPECT_EQ(manager.EnableModule(a), 0);  // already active: no second Init
  EXPECT_EQ(manager.EnableModule(kNone), 0);
  EXPECT_EQ(manager.EnableModule(99), 0);
  EXPECT_EQ(Take(), (Trace{"A:init", "B:init"}));

  manager.SetUpdatePeriod(33);
  manager.SetUpdatePeriod(0);  // changes nothing
  EXPECT_EQ(manager.GetUpdatePeriod(), 33u);
  Step(33);
  EXPECT_EQ(Take(), (Trace{"A:update 33", "B:update 33"}));

  EXPECT_EQ(manager.DisableModule(b), 1);
  EXPECT_EQ(manager.DisableModule(b), 0);  // inactive: no second End
  Step(33);
  EXPECT_EQ(Take(), (Trace{"B:end", "A:update 33"}));

  manager.RemoveModule(a);  // disables first
  EXPECT_EQ(manager.FindModuleByName("A"), kNone);
  EXPECT_EQ(manager.FindModuleByName("b"), b);  // indexes stay valid until the purge
  EXPECT_EQ(manager.EnableModule(a), 0);        // a removed module is never enabled again
  FakeModule* removed = static_cast<FakeModule*>(manager.GetModule(a));
  Step(33);  // the manager's own step purges
  EXPECT_EQ(manager.GetModuleCount(), 1u);
  EXPECT_EQ(manager.FindModuleByName("B"), 0u);
  EXPECT_EQ(Take(), (Trace{"A:end"}));
  cfg::DestroyObject(0, removed);  // the caller's now
  EXPECT_EQ(Take(), (Trace{"A:destroy"}));
}

TEST_F(ModuleManager, ModulesEnabledInOrderUpdateInThatOrderAfterALongFrame) {
  const u32 b = manager.AddModule(Make("B", &trace));
  const u32 a = manager.AddModule(Make("A", &trace));
  manager.SetUpdatePeriod(33);
  manager.EnableModule(a);
  manager.EnableModule(b);
  Take();
  Step(66);
  EXPECT_EQ(Take(), (Trace{"A:update 33", "B:update 33", "A:update 33", "B:update 33"}));
}

TEST_F(ModuleManager, ClearDestroysEachHeldModuleOnceAndNeverARemovedOne) {
  FakeModule* twice = Make("Twice", &trace);
  FakeModule* gone = Make("Gone", &trace);
  manager.EnableModule(manager.AddModule(twice));
  manager.AddModule(twice);
  const u32 g = manager.AddModule(gone);
  manager.EnableModule(g);
  manager.RemoveModule(g);  // not yet purged: still listed
  Take();
  manager.Clear();
  EXPECT_EQ(Take(), (Trace{"Twice:end", "Twice:destroy"}));
  cfg::DestroyObject(0, gone);
  EXPECT_EQ(Take(), (Trace{"Gone:destroy"}));
}

TEST_F(ModuleManager, ADestroyedModuleLeavesTheRuntimeRegistry) {
  manager.AddModule(Make("Registered", &trace));
  EXPECT_NE(qot::FindModule("Registered"), nullptr);
  manager.Clear();
  EXPECT_EQ(qot::FindModule("Registered"), nullptr);
}

TEST_F(ModuleManager, DispatchByKindAndPhase) {
  FakeModule* a = Make("A", &trace);
  FakeModule* b = Make("B", &trace);
  manager.EnableModule(manager.AddModule(a));
  manager.EnableModule(manager.AddModule(b));
  manager.AddModule(Make("Idle", &trace));  // inactive: never asked
  Take();

  auto touch = Event<qot::input::TInputEventTouch>(qot::input::EInputEventKind_Touch);
  a->consumeTouch = 1;
  EXPECT_TRUE(manager.DispatchInputEvent(touch, 0, false));
  // Consumed before the GUI, still offered to every active module after it.
  b->consumeAfter = 1;
  EXPECT_TRUE(manager.DispatchInputEvent(touch, 1, true));
  EXPECT_EQ(Take(), (Trace{"A:touch", "A:touch-after 1", "B:touch-after 1"}));

  auto key = Event<qot::input::TInputEventButton>(qot::input::EInputEventKind_Button);
  b->consumeKey = 1;
  EXPECT_TRUE(manager.DispatchInputEvent(key, 0, false));
  EXPECT_FALSE(manager.DispatchInputEvent(key, 1, false));  // keys have no phase after the GUI
  auto tilt = Event<qot::input::TInputEventAccelerometer>(qot::input::EInputEventKind_Accelerometer);
  EXPECT_FALSE(manager.DispatchInputEvent(tilt, 0, false));
  EXPECT_FALSE(manager.DispatchInputEvent(tilt, 1, false));
  auto stick = Event<qot::input::TInputEventStick>(qot::input::EInputEventKind_Stick);
  EXPECT_FALSE(manager.DispatchInputEvent(stick, 1, false));  // sticks ignore the phase
  EXPECT_EQ(Take(), (Trace{"A:key", "B:key", "A:tilt", "B:tilt", "A:stick", "B:stick"}));
}

TEST_F(ModuleManager, AModuleAddedOrRemovedDuringAPass) {
  FakeModule* a = Make("A", &trace);
  FakeModule* b = Make("B", &trace);
  const u32 ia = manager.AddModule(a);
  const u32 ib = manager.AddModule(b);
  manager.EnableModule(ia);
  manager.EnableModule(ib);
  FakeModule* added = nullptr;
  a->onTouch = [&] {
    // Grows the list being walked and takes B out before its turn; a purge asked for now waits.
    added = Make("New", &trace);
    manager.EnableModule(manager.AddModule(added));
    manager.RemoveModule(ib);
    manager.PurgeRemoved();
  };
  Take();
  auto touch = Event<qot::input::TInputEventTouch>(qot::input::EInputEventKind_Touch);
  EXPECT_FALSE(manager.DispatchInputEvent(touch, 0, false));
  EXPECT_EQ(Take(), (Trace{"A:touch", "New:init", "B:end"}));
  EXPECT_EQ(manager.FindModule(b), kNone);
  EXPECT_EQ(manager.GetModuleCount(), 2u);  // the purge ran once the pass ended
  a->onTouch = nullptr;
  EXPECT_FALSE(manager.DispatchInputEvent(touch, 0, false));
  EXPECT_EQ(Take(), (Trace{"A:touch", "New:touch"}));
  cfg::DestroyObject(0, b);
  Take();
}

TEST_F(ModuleManager, AModuleDestroyedFromItsOwnHandlerIsFreedAfterThePass) {
  FakeModule* a = Make("A", &trace);
  FakeModule* b = Make("B", &trace);
  const u32 ia = manager.AddModule(a);
  const u32 ib = manager.AddModule(b);
  manager.AddModule(b);  // the same module in two places
  manager.EnableModule(ia);
  manager.EnableModule(ib);
  // A's handler goes on using A after asking for its end (FakeModule reads its answer afterwards).
  a->onTouch = [&] {
    manager.DestroyModule(ia);
    trace.push_back("asked");
  };
  Take();
  auto touch = Event<qot::input::TInputEventTouch>(qot::input::EInputEventKind_Touch);
  EXPECT_FALSE(manager.DispatchInputEvent(touch, 0, false));
  EXPECT_EQ(Take(), (Trace{"A:touch", "A:end", "asked", "B:touch", "A:destroy"}));
  EXPECT_EQ(manager.FindModuleByName("A"), kNone);

  // Outside a pass the module goes at once, from both its places; Clear then frees nothing twice.
  manager.DestroyModule(ib);
  EXPECT_EQ(Take(), (Trace{"B:end", "B:destroy"}));
  EXPECT_EQ(manager.FindModuleByName("B"), kNone);
  manager.DestroyModule(ib);  // already gone
  EXPECT_FALSE(manager.DispatchInputEvent(touch, 0, false));
  EXPECT_TRUE(Take().empty());
}

// A module whose step may end it, and which goes on using itself afterwards.
class SteppedModule : public FakeModule {
 public:
  using FakeModule::FakeModule;
  void Update(u32 ms) override {
    if (onUpdate) onUpdate();
    FakeModule::Update(ms);
  }
  std::function<void()> onUpdate;
};

TEST_F(ModuleManager, AModuleDestroyedFromItsOwnStepIsFreedAfterIt) {
  auto* a = cfg::CreateObject<SteppedModule>(0, cfg::TMemoryMonitorInfo(), "A", &trace);
  const u32 ia = manager.AddModule(a);
  const u32 ib = manager.AddModule(Make("B", &trace));
  manager.EnableModule(ia);
  manager.EnableModule(ib);
  // Asked twice in the same step: freed once.
  a->onUpdate = [&] {
    manager.DestroyModule(ia);
    manager.DestroyModule(ia);
  };
  Take();
  Step(50);
  Trace t = Take();
  // Ended at once, its step finished on a live object, freed once; B's step untouched.
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0], "A:end");
  EXPECT_EQ(t[1], "A:update 50");
  EXPECT_EQ(std::count(t.begin(), t.end(), "B:update 50"), 1);
  Step(50);
  for (const std::string& line : Take()) t.push_back(line);
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:destroy"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "A:update 50"), 1);  // never stepped again
  EXPECT_EQ(manager.FindModuleByName("A"), kNone);
}

}  // namespace

namespace {

TEST(GutModule, StatesOnlyTheDependenciesThisProgramRegistered) {
  qot::IModule* gut = qoz::gut::GetModule();
  // This program links the graphics stack, whose modules may already be registered (for the
  // process): they count as well.
  const bool gfx = qot::FindModule("gfx") != nullptr;
  const std::string tail = gfx ? " gfx" : "";
  if (qot::FindModule("anm")) {
    EXPECT_EQ(std::string(gut->GetDependencies()), "qot anm" + tail);
    return;
  }
  EXPECT_EQ(std::string(gut->GetDependencies()), "qot" + tail);
  struct Anm : qot::IModule {
    const char* GetName() override { return "anm"; }
    int Init() override { return 0; }
    int Shutdown() override { return 0; }
  };
  {
    Anm anm;  // an animation module registered: "gut" waits for it
    EXPECT_EQ(std::string(gut->GetDependencies()), "qot anm" + tail);
  }
  EXPECT_EQ(std::string(gut->GetDependencies()), "qot" + tail);
}

}  // namespace
