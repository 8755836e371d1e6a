// The action manager: launch refusals and cancels by the descriptions' rules, launches by event,
// the per-tick update and removal, notifications, sets of files taken and dropped, properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionsFixture.h"
#include "Actions/CActionInfo.h"
#include "Actions/CActionInfoMap.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {
namespace {

using game::CActionManager;
using game::TMsgActionEvent;
using game::TMsgActionNotification;
using TName = CActionManager::TName;

struct Notices : game::CWeakRefTarget {
  std::vector<std::string> seen;
  void On(const TMsgActionNotification* msg) {
    static const char* kKinds[] = {"launched", "finished", "cancelled"};
    seen.push_back(std::string(kKinds[msg->mKind]) + " " + std::to_string(msg->mActionId) + " " +
                   (msg->mInfo ? msg->mInfo->GetName() : "?") + (msg->mCause ? " with cause" : ""));
  }
};

class ActionManagerTest : public ActionsTest {
 public:
  using ActionsTest::Tick;
  CActionManager& manager() { return ActionsTest::manager(); }

 protected:
  s32 Launch(const char* name) { return manager().LaunchByName(name, nullptr); }
  std::vector<std::string> Running() {
    std::vector<std::string> out;
    for (u32 i = 0; i < manager().GetActionCount(); ++i)
      if (!manager().GetAction(i)->IsFinished()) out.push_back(manager().GetAction(i)->GetName());
    return out;
  }
};

TEST_F(ActionManagerTest, LaunchRules) {
  struct Case {
    const char* name;
    const char* actions;
    std::vector<const char*> launches;
    std::vector<s32> ids;
    std::vector<std::string> running;
  };
  const std::vector<Case> cases = {
      {"older instance kept by default", "{ .a { .type wait } }", {"a", "a"}, {0, -1}, {"a"}},
      {"newer instance cancels the older", "{ .a { .type wait .autoblocks Keep_Newer_Instance } }", {"a", "a"}, {0, 1}, {"a"}},
      {"all instances kept", "{ .a { .type wait .autoblocks Keep_All_Instances } }", {"a", "a"}, {0, 1}, {"a", "a"}},
      {"a newer instance that cannot be cancelled stays beside",
       "{ .a { .type wait .autoblocks Keep_Newer_Instance .cancellable false } }", {"a", "a"}, {0, 1}, {"a", "a"}},
      {"blocked by name", "{ .a { .type wait } .b { .type launch_fx .blocked_by [ a ] } }", {"a", "b"}, {0, -1}, {"a"}},
      {"blocked by tag", "{ .a { .type wait .tags [ busy ] } .b { .type launch_fx .blocked_by_tags [ busy ] } }",
       {"a", "b"}, {0, -1}, {"a"}},
      {"type exclusive", "{ .a { .type wait } .b { .type wait .type_exclusive true } }", {"a", "b"}, {0, -1}, {"a"}},
      {"exclusive against another type", "{ .a { .type launch_fx } .b { .type wait .type_exclusive true } }", {"a", "b"},
       {0, 1}, {"a", "b"}},
      {"required tag carried by nothing", "{ .b { .type wait .required_tags [ armed ] } }", {"b"}, {-1}, {}},
      {"required tags all carried",
       "{ .a { .type wait .tags [ armed ] } .c { .type fade_screen .tags [ aiming ] }"
       "  .b { .type launch_fx .required_tags { .actions [ armed aiming ] } } }",
       {"a", "c", "b"}, {0, 1, 2}, {"a", "c", "b"}},
      {"one required tag missing",
       "{ .a { .type wait .tags [ armed ] } .b { .type launch_fx .required_tags [ armed aiming ] } }", {"a", "b"}, {0, -1},
       {"a"}},
      {"cancels by name on start", "{ .a { .type wait } .b { .type launch_fx .cancels [ a ] } }", {"a", "b"}, {0, 1}, {"b"}},
      {"cancels by tag on start",
       "{ .a { .type wait .tags [ loud ] } .c { .type fade_screen } .b { .type launch_fx .cancels_by_tags [ loud ] } }",
       {"a", "c", "b"}, {0, 1, 2}, {"c", "b"}},
      {"what cannot be cancelled stays",
       "{ .a { .type wait .cancellable false } .b { .type launch_fx .cancels [ a ] } }", {"a", "b"}, {0, 1}, {"a", "b"}},
      {"equipped item without an inventory", "{ .b { .type wait .required_tags { .equipped_items [ rifle ] } } }", {"b"},
       {-1}, {}},
      {"unknown name", "{ .a { .type wait } }", {"zzz"}, {-1}, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    mManager.reset(new CActionManager());
    ASSERT_TRUE(manager().Init(nullptr, &entity));
    AddFiles({{"case" + std::to_string(i) + ".txt", std::string("{ .actions ") + c.actions + " }"}});
    std::vector<s32> ids;
    for (const char* name : c.launches) ids.push_back(Launch(name));
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(Running(), c.running);
  }
}

TEST_F(ActionManagerTest, EventsLaunchInMapOrder) {
  AddFiles({{"events.txt",
             "{ .actions { .first { .type wait .activated_by [ shoot ] }"
             "  .second { .type launch_fx .activated_by [ shoot ] .blocked_by [ first ] }"
             "  .third { .type fade_screen .activated_by [ shoot ] .cancels [ any_action ] }"
             "  .other { .type wait .activated_by [ movement ] } } }"}});
  Notices notices;
  entity.mChannel.RegisterCallback<TMsgActionNotification>(&notices, &Notices::On);
  // "other" runs first; the shoot event then launches first, is refused second (blocked by the
  // first), launches third, which cancels what the same event did not launch.
  entity.mChannel.SendMessage(TMsgActionEvent{game::ACTION_EVENT_MOVEMENT, {}, false, -1});
  entity.mChannel.SendMessage(TMsgActionEvent{game::ACTION_EVENT_SHOOT, {}, false, -1});
  EXPECT_EQ(Running(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(ProbeAction::Trace(), std::vector<std::string>{"cancel other"});
  EXPECT_TRUE(notices.seen.empty());
  // An event nothing answers leaves the launched list alone: "third" still spares "first".
  entity.mChannel.SendMessage(TMsgActionEvent{game::ACTION_EVENT_ENTITY_DEAD, {}, false, -1});
  EXPECT_EQ(Running(), (std::vector<std::string>{"first", "third"}));
}

TEST_F(ActionManagerTest, UpdateRemovesAndNotifies) {
  AddFiles({{"life.txt",
             "{ .actions { .a { .type wait .notify_launch true .notify_finish true .broadcast_launch true"
             "                  .cancels { .on_finish [ b ] } }"
             "  .b { .type launch_fx .notify_cancel true .notify_finish true }"
             "  .c { .type fade_screen .time_to_live 0.1 } } }"}});
  Notices own, broadcast;
  entity.mChannel.RegisterCallback<TMsgActionNotification>(&own, &Notices::On);
  level.RegisterCallback<TMsgActionNotification>(&broadcast, &Notices::On);
  const TMsgActionEvent cause{game::ACTION_EVENT_SHOOT, {}, true, 3};
  ASSERT_EQ(manager().LaunchByName("a", &cause), 0);
  ASSERT_EQ(Launch("b"), 1);
  ASSERT_EQ(Launch("c"), 2);
  EXPECT_EQ(own.seen, std::vector<std::string>{"launched 0 a with cause"});
  EXPECT_EQ(broadcast.seen, std::vector<std::string>{"launched 0 a with cause"});
  EXPECT_EQ(manager().GetLaunchCause(), nullptr);

  // "a" finishes in its own update and goes in the same update; its finish cancels "b", which goes
  // at the next update with its finish notification after the cancel one.
  Probe("a")->finishAt = 5;
  own.seen.clear();
  Tick(5);
  EXPECT_EQ(manager().GetTick(), 5);
  EXPECT_EQ(Running(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(manager().GetActionCount(), 2u);
  EXPECT_EQ(own.seen, (std::vector<std::string>{"finished 0 a", "cancelled 1 b"}));
  EXPECT_EQ(ProbeAction::Trace(), std::vector<std::string>{"cancel b"});
  Tick(6);
  EXPECT_EQ(own.seen.back(), "finished 1 b");
  // 0.1 s is three updates: "c" was updated at 5 and 6 and goes at 7.
  EXPECT_EQ(manager().GetActionCount(), 1u);
  Tick(7);
  EXPECT_EQ(manager().GetActionCount(), 0u);

  // A finish outside the update waits for the next one.
  ASSERT_EQ(Launch("b"), 3);
  manager().CancelById(3);
  EXPECT_EQ(manager().GetActionCount(), 1u);
  EXPECT_FALSE(manager().IsRunning(3));
  EXPECT_FALSE(manager().IsRunningByName(TName("b")));
  EXPECT_NE(manager().FindByName(TName("B")), nullptr);
  Tick(8);
  EXPECT_EQ(manager().GetActionCount(), 0u);
}

// Receivers of notifications call back into the manager: an update sent from inside the removal
// walk updates but leaves removal to the walk, and launches made there are listed after it.
TEST_F(ActionManagerTest, NotificationsMayCallBack) {
  AddFiles({{"back.txt",
             "{ .actions { .a { .type wait .notify_finish true } .b { .type launch_fx .notify_finish true }"
             "  .c { .type fade_screen .autoblocks Keep_All_Instances } } }"}});
  struct Reentrant : game::CWeakRefTarget {
    ActionManagerTest* test;
    std::vector<s32> launched;
    void On(const TMsgActionNotification* msg) {
      if (msg->mKind != TMsgActionNotification::FINISHED) return;
      test->Tick(99);
      launched.push_back(test->manager().LaunchByName("c", nullptr));
    }
  } back;
  back.test = this;
  entity.mChannel.RegisterCallback<TMsgActionNotification>(&back, &Reentrant::On);
  ASSERT_EQ(Launch("a"), 0);
  ASSERT_EQ(Launch("b"), 1);
  Probe("a")->finishAt = 3;
  Probe("b")->finishAt = 3;
  Tick(3);
  EXPECT_EQ(back.launched, (std::vector<s32>{2, 3}));
  EXPECT_EQ(Running(), (std::vector<std::string>{"c", "c"}));
  EXPECT_EQ(manager().GetActionCount(), 2u);
}

TEST_F(ActionManagerTest, EventsForwardedAndRefusedTypes) {
  AddFiles({{"misc.txt", "{ .actions { .a { .type wait } .x { .type player_dizzy } .broken { .type nonsense } } }"}});
  ASSERT_EQ(Launch("a"), 0);
  const TMsgActionEvent event{game::ACTION_EVENT_SHOOT, {}, false, -1};
  manager().SendEventToAction(&event, 0);
  manager().SendEventToAction(&event, 9);
  EXPECT_EQ(ProbeAction::Trace(), std::vector<std::string>{"event a"});
  // A type without a builder is refused and says so once (every type has one: its builder is taken
  // away for the check).
  mAsserts.Clear();
  const game::TActionBuilder dizzy = game::SetActionBuilder(game::ACTION_PLAYER_DIZZY, nullptr);
  EXPECT_EQ(Launch("x"), -1);
  EXPECT_EQ(Launch("x"), -1);
  game::SetActionBuilder(game::ACTION_PLAYER_DIZZY, dizzy);
  ASSERT_EQ(mAsserts.Reports().size(), 1u);
  EXPECT_NE(mAsserts.Reports()[0].message.find("\"player_dizzy\" has no builder"), std::string::npos);
  // The entry of an unknown type was skipped; the failed launches took no id.
  EXPECT_EQ(manager().GetInfos()->GetCount(), 2u);
  EXPECT_EQ(Launch("broken"), -1);
  manager().GetAction(0)->Cancel();
  Tick(1);
  EXPECT_EQ(Launch("a"), 1);
}

TEST_F(ActionManagerTest, SetsTakenAndDropped) {
  AddFiles({{"base.txt", "{ .actions { .a { .type wait } } }"}});
  AddFiles({{"item.txt", "{ .actions { .g { .type launch_fx } .h { .type fade_screen } } }"}}, true);
  EXPECT_EQ(manager().GetInfos()->GetCount(), 3u);
  // The same set remembered twice is taken once.
  game::TMsgAddInfoActions again{View(1), true};
  entity.mChannel.SendMessage(again);
  EXPECT_EQ(manager().GetInfos()->GetCount(), 3u);

  // A remembered set stays while one of its actions runs, and goes at the update after the last.
  ASSERT_EQ(Launch("g"), 0);
  Tick(1);
  EXPECT_EQ(manager().GetInfos()->GetCount(), 3u);
  manager().CancelById(0);
  Tick(2);
  EXPECT_EQ(manager().GetInfos()->GetCount(), 1u);
  EXPECT_EQ(Launch("g"), -1);

  // Removing a set cancels the actions launched from it.
  AddFiles({{"gadget.txt", "{ .actions { .k { .type launch_fx } } }"}});
  ASSERT_EQ(Launch("k"), 1);
  ASSERT_EQ(Launch("a"), 2);
  entity.mChannel.SendMessage(game::TMsgRemoveInfoActions{View(2)});
  EXPECT_EQ(Running(), std::vector<std::string>{"a"});
  EXPECT_EQ(manager().GetInfos()->FindByName("k"), nullptr);
}

TEST_F(ActionManagerTest, PlayerTakesEnemySectionWhenAiPlays) {
  WriteFile("split.txt",
            "{ .actions_by_entity [ { .entity enemy .actions { .think { .type wait } } }"
            "                       { .entity any .actions { .walk { .type wait } } } ] }");
  ASSERT_TRUE(LoadEntities("ents.txt", "{ .entities { .hero { .type player .actions [ \"split.txt\" ] } } }"));
  const game::CEntityDesc* hero = Library()->FindDesc("hero", nullptr);
  ASSERT_NE(hero, nullptr);
  const game::CActionsDesc* actions = hero->GetComponent<game::CActionsDesc>();
  ASSERT_NE(actions, nullptr);
  game::CEntity player;
  player.mId = 1;
  ASSERT_TRUE(player.Init("p", game::CEntityDescLibrary::Get()->CloneDesc("p", *hero), 1, game::CPositionDesc(), nullptr, 0));
  {
    CActionManager plain;
    ASSERT_TRUE(plain.Init(actions, &player));
    EXPECT_NE(plain.GetInfos()->FindByName("walk"), nullptr);
    EXPECT_EQ(plain.GetInfos()->FindByName("think"), nullptr);
  }

  // With "use_ai_for_player" set the player takes what is written for enemies.
  game::CDeviceProfiles::Get()->Load();
  datatest::TextRes device("{ .Rig { .stats { .use_ai_for_player [ 1 ] } } }");
  struct Host : game::IDeviceProfilesHost {
    void GetDeviceFacts(game::TDeviceFacts& out) override { out.mModel = "Rig"; }
  } host;
  game::SetDeviceProfilesHost(&host);
  game::CDeviceProfiles::Get()->GetData()->LoadProfile(device.root(), qot::HashStringNS());
  game::SetDeviceProfilesHost(nullptr);
  ASSERT_EQ(game::CGameParams::Get()->GetParamByName("use_ai_for_player"), 1.0f);
  CActionManager ai;
  ASSERT_TRUE(ai.Init(actions, &player));
  EXPECT_NE(ai.GetInfos()->FindByName("think"), nullptr);
  EXPECT_EQ(ai.GetInfos()->FindByName("walk"), nullptr);
}

// An action that launches another from its Init, as a sequence launches its first step.
struct NestingAction : ProbeAction {
  s32 child = -2;
  const TMsgActionEvent* causeSeen = nullptr;
  bool Init(s32 id, const game::CActionInfo* info, CActionManager* manager) override {
    if (!ProbeAction::Init(id, info, manager)) return false;
    causeSeen = manager->GetLaunchCause();
    child = manager->LaunchByName("child", nullptr);
    return true;
  }
};

TEST_F(ActionManagerTest, LaunchFromInsideInit) {
  const game::TActionBuilder old = game::SetActionBuilder(game::ACTION_SEQUENCE, game::BuildAction<NestingAction>);
  AddFiles({{"nest.txt", "{ .actions { .outer { .type sequence .sequence [ ] } .child { .type wait } } }"}});
  const TMsgActionEvent cause{game::ACTION_EVENT_SHOOT, {}, false, 4};
  const s32 outer = manager().LaunchByName("outer", &cause);
  game::SetActionBuilder(game::ACTION_SEQUENCE, old);
  // Each launch has an id of its own, and the outer one still saw its cause.
  auto* nesting = static_cast<NestingAction*>(manager().FindByName(TName("outer")));
  ASSERT_NE(nesting, nullptr);
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(nesting->child, 1);
  EXPECT_EQ(nesting->causeSeen, &cause);
  EXPECT_EQ(manager().GetLaunchCause(), nullptr);
  EXPECT_TRUE(manager().IsRunning(0));
  EXPECT_TRUE(manager().IsRunning(1));
  EXPECT_EQ(manager().GetAction(0)->GetName(), std::string("child"));
}

TEST_F(ActionManagerTest, InitAndProperties) {
  CActionManager lone;
  EXPECT_FALSE(lone.Init(nullptr, nullptr));
  EXPECT_EQ(lone.GetEntityId(), -1);
  EXPECT_EQ(lone.GetTick(), -1);
  EXPECT_EQ(manager().GetEntity(), &entity);
  EXPECT_EQ(manager().GetLevelChannel(), &level);

  EXPECT_EQ(manager().GetProperty(TName("ammo_mode"), 7u), 7u);
  manager().SetProperty(TName("ammo_mode"), 2u);
  manager().SetProperty(TName("AMMO_MODE"), 3u);
  manager().SetProperty(TName("other"), 9u);
  EXPECT_EQ(manager().GetProperty(TName("ammo_mode"), 7u), 3u);
  EXPECT_EQ(manager().GetProperty(TName("other"), 7u), 9u);
}

// Finishes itself on its update of tick 3, or on an event, then sends the action step again the way
// a receiver of its messages might; records whether it survived its own handler.
struct SelfUpdatingAction : ProbeAction {
  static std::vector<bool>& Survived() {
    static std::vector<bool> survived;
    return survived;
  }
  void OnState(s32 state, u32 type, const void* message, game::CChannel* channel) override {
    ProbeAction::OnState(state, type, message, channel);
    const bool update = type == dtl::TypeId<game::TMsgActionUpdateState>::Id() && GetTick() == 3;
    if (state != 0 || !(update || type == dtl::TypeId<TMsgActionEvent>::Id())) return;
    SetFinished(true);
    game::WeakPtr<game::CWeakRefTarget> self(this);
    GetManager()->GetEntityChannel()->SendMessage(game::TMsgUpdateActions{u32(GetTick()), 0});
    Survived().push_back(self.Get() != nullptr);
  }
};

TEST_F(ActionManagerTest, NoActionRemovedUnderItsOwnHandler) {
  const game::TActionBuilder old = game::SetActionBuilder(game::ACTION_SEQUENCE, game::BuildAction<SelfUpdatingAction>);
  AddFiles({{"self.txt", "{ .actions { .s { .type sequence .sequence [ ] .autoblocks Keep_All_Instances } } }"}});
  SelfUpdatingAction::Survived().clear();
  // Finished in its own update: the nested step leaves it, the outer step removes it.
  ASSERT_EQ(Launch("s"), 0);
  Tick(3);
  EXPECT_EQ(SelfUpdatingAction::Survived(), std::vector<bool>{true});
  EXPECT_EQ(manager().GetActionCount(), 0u);
  // Finished on an event forwarded by the manager: still there when its handler returns.
  ASSERT_EQ(Launch("s"), 1);
  const TMsgActionEvent event{game::ACTION_EVENT_SHOOT, {}, false, -1};
  manager().SendEventToAction(&event, 1);
  game::SetActionBuilder(game::ACTION_SEQUENCE, old);
  EXPECT_EQ(SelfUpdatingAction::Survived(), (std::vector<bool>{true, true}));
  EXPECT_EQ(manager().GetActionCount(), 1u);
  Tick(4);
  EXPECT_EQ(manager().GetActionCount(), 0u);
}

// A receiver of the cancel notification that cancels the same action again: the cancel under way
// carries it out once.
TEST_F(ActionManagerTest, CancelAskedAgainFromInsideTheCancel) {
  AddFiles({{"again.txt", "{ .actions { .a { .type wait .notify_cancel true .notify_finish true } } }"}});
  struct Again : game::CWeakRefTarget {
    CActionManager* manager = nullptr;
    int cancels = 0;
    void On(const TMsgActionNotification* msg) {
      if (msg->mKind != TMsgActionNotification::CANCELLED) return;
      ++cancels;
      manager->CancelById(msg->mActionId);
    }
  } again;
  again.manager = &manager();
  entity.mChannel.RegisterCallback<TMsgActionNotification>(&again, &Again::On);
  ASSERT_EQ(Launch("a"), 0);
  manager().CancelById(0);
  EXPECT_EQ(again.cancels, 1);
  EXPECT_EQ(ProbeAction::Trace(), std::vector<std::string>{"cancel a"});
  EXPECT_FALSE(manager().IsRunning(0));
  // Once it is over, a cancel of another action goes through as usual.
  ASSERT_EQ(Launch("a"), 1);
  manager().CancelById(1);
  EXPECT_EQ(again.cancels, 2);
}

}  // namespace
}  // namespace qoz::test
