// The metrics rule engine and its conditions: rules read from the community document (common files
// first, the first key winning), the condition language, one evaluation cycle a frame over the
// actions, states, controls and services it watches, the message expansions, the "Reset" lists,
// one-shot rules remembered in the community manager's backup, and the records the Metrics service
// hands on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Social/CAchievements.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/CLeaderboards.h"
#include "Social/CMetricsManager.h"
#include "Social/CNotes.h"
#include "Social/CPriorityQueues.h"
#include "Social/MetricsConditions.h"
#include "gui/CGuiSystem.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using social::CMetricsManager;
using NS = qot::HashStringNS;
using TConditions = CMetricsManager::TConditions;

res::CRes Parse(const std::string& text) {
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::CRes parsed;
  EXPECT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
  return parsed;
}

// The expanded texts of each rule fired, as the message hook sees them, in firing order.
std::vector<std::vector<std::string>>& Fired() {
  static std::vector<std::vector<std::string>> fired;
  return fired;
}
void RecordMessage(const CMetricsManager::TTexts& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(t.c_str());
  Fired().push_back(out);
}

std::map<std::string, float>& Values() {
  static std::map<std::string, float> values;
  return values;
}
u32 gValueCalls = 0;
float ValueOf(const NS* name) {
  ++gValueCalls;
  return Values()[name->c_str()];
}

class MetricsRules : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "save");
    Fired().clear();
    Values().clear();
    gValueCalls = 0;
    social::gMetricsMessageHook = &RecordMessage;
  }
  void TearDown() override {
    if (module) {
      app->GetModuleManager()->RemoveModule(index);
      cfg::DestroyObject(0, module);
    }
    CMetricsManager::End();
    social::gMetricsMessageHook = nullptr;
    social::gMetricsValueHook = nullptr;
    social::gMetricsFreeConditionHook = nullptr;
    social::CAchievements::DestroyInstance();
    social::CLeaderboards::DestroyInstance();
    social::CNotes::DestroyInstance();
    social::CPriorityQueues::Shutdown();
    social::CHelper::DestroyInstance();
    SocialAppTest::TearDown();
  }
  void WriteDocument(const std::string& path, const std::string& text) {
    res::CRes parsed = Parse(text);
    ASSERT_TRUE(res::SaveResFile(resFileId(path.c_str()), parsed, res::ECompressionType::NONE));
  }
  // The game states' graph: states A, B, C, Start, Stop, Menu, Game ("A" current at first).
  void LoadStates() {
    WriteDocument("flow.states", "{ .A { } .B { } .C { } .Start { } .Stop { } .Menu { } .Game { } }");
    states->LoadStates(qot::io::CFileId("flow.states"));
    ASSERT_EQ(states->GetCurrentState(), NS("A"));
  }
  void Enter(const char* state) {
    states->SetState(NS(state));
    ASSERT_EQ(states->GetCurrentState(), NS(state));
  }
  // The rules of "{ .AutoMetrics { .Rules [ ... ] } }".
  CMetricsManager* Rules(const std::string& rules) {
    document = Parse("{ .AutoMetrics { .Rules [ " + rules + " ] } }");
    CMetricsManager* manager = CMetricsManager::GetInstance();
    manager->Load(resLock(&document));
    return manager;
  }
  // The conditions of one list, as the conditions of a rule of their own.
  TConditions Conditions(const std::string& list) {
    res::CRes rule = Parse("{ .Rules [ { .Event probe" + std::to_string(mProbes++) + " .Conditions [ " + list + " ] } ] }");
    CMetricsManager* manager = CMetricsManager::GetInstance();
    const u32 before = manager->GetRules().size();
    manager->LoadRules(resLock(&rule).DictFind("Rules"));
    EXPECT_EQ(manager->GetRules().size(), before + 1);
    return manager->GetRules().size() > before ? manager->GetRules().back().mConditions : TConditions();
  }
  u32 Cycle() {
    const u32 before = Fired().size();
    CMetricsManager::GetInstance()->Evaluate();
    return Fired().size() - before;
  }

  res::CRes document;
  u32 mProbes = 0;
  social::CCommunityManagerModule* module = nullptr;
  u32 index = 0;
};

TEST_F(MetricsRules, TheConditionLanguage) {
  struct {
    const char* list;
    u32 count;
  } const kCases[] = {
      {"\"Count Time\" \"In State\" Menu", 2},
      {"\"Facebook publish\" 1 End", 2},  // the 1 is the ignored argument
      {"\"Facebook publish\" End", 1},    // "End" is
      {"\"Notes Completed\" [ noteA noteB ]", 1},
      {"\"Achievement Completed\" [ achA achB ]", 2},
      {"\"Leaderboard Position\" [ boardA \"<=\" 10 boardB \">\" 0 ]", 2},
      {"\"Leaderboard Score\" boardA \">=\" 1000 Background", 2},  // the fifth item is read next
      {"\"Inside interval\" [ A ] End", 1},
      {"\"Outside interval\" [ A B ] \"Or\" notAnArray End", 2},
      {"\"Get Values\" [ a b ] Evaluate \"-\"", 3},
      {"\"Get Values\" [ a b ] Evaluate \"-*\"", 2},
      {"Evaluate \"\"", 0},
      {"5 Bogus [ End ] \"NOT IN STATES\" [ A B C ]", 3},
      {"And [ Action x \"Or\" [ End ] ] Foreground", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(Conditions(c.list).size(), c.count);
  }
  const TConditions notes = Conditions("\"Notes Completed\" [ noteA noteB ]");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(static_cast<social::TCondition_NotesCompleted*>(notes[0])->mNotes.size(), 2u);
  const TConditions score = Conditions("\"Leaderboard Score\" boardA \">=\" 1000");
  ASSERT_EQ(score.size(), 1u);
  auto* threshold = static_cast<social::TCondition_LeaderboardScore*>(score[0]);
  EXPECT_EQ(threshold->mThreshold, 1000u);
  EXPECT_EQ(threshold->mCompare, social::EMetricsCompare::kGreaterEqual);
}

// Downloaded rule files: nesting, conditions per rule and rules are bounded; the big legitimate
// document still loads whole.
TEST_F(MetricsRules, RuleDocumentsAreBounded) {
  std::string nested = "End";
  for (u32 i = 0; i < CMetricsManager::kMaxNesting + 2; ++i) nested = "Or [ " + nested + " ]";
  TConditions deep = Conditions(nested);
  u32 depth = 0;
  for (TConditions* level = &deep; !level->empty(); ++depth) {
    auto* orCondition = dynamic_cast<social::TCondition_Or*>((*level)[0]);
    if (!orCondition) break;
    level = &orCondition->mConditions;
  }
  EXPECT_EQ(depth, CMetricsManager::kMaxNesting);

  std::string many;
  for (u32 i = 0; i < CMetricsManager::kMaxConditionsPerRule + 50; ++i) many += " End";
  EXPECT_EQ(Conditions(many).size(), CMetricsManager::kMaxConditionsPerRule);
  // A list parsed on its own has a budget of its own: it used to take what the last rule read had
  // left, none here (and none before any rule), and make nothing.
  res::CRes list = Parse("{ .L [ End \"Count Time\" ] }");
  TConditions own;
  CMetricsManager::GetInstance()->ParseConditions(resLock(&list).DictFind("L"), own);
  EXPECT_EQ(own.size(), 2u);
  CMetricsManager::DestroyConditions(own);

  CMetricsManager::End();
  std::string rules;
  for (u32 i = 0; i < 500; ++i)
    rules += "{ .Event [ r" + std::to_string(i) + " ] .Conditions [ Action a \"In State\" Game \"Count Time\" Action b ] } ";
  CMetricsManager* manager = Rules(rules);
  ASSERT_EQ(manager->GetRules().size(), 500u);
  EXPECT_EQ(manager->GetRules()[499].mConditions.size(), 4u);
}

TEST_F(MetricsRules, EventsNameTheirRules) {
  CMetricsManager* manager = Rules(
      "{ .Event [ \"Level done\" [ \"{Time}\" easy 2.5 ] ] }"
      "{ .Event [ Score [ pts 3 [ x ] ] ] .Configuration { .Permanent 0 .Timed 1 .TrackLocation 2 } }"
      "{ .Event Plain }"
      "{ .Event [ \"Level done\" [ \"{Time}\" easy 2.5 ] ] .Conditions [ End ] }"  // the same key: dropped
      "{ .Conditions [ End ] } { .Event [ ] }");  // no event: one empty key, the second dropped
  const auto& rules = manager->GetRules();
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_STREQ(rules[0].mKey.c_str(), "Level done{Time}easy2.500000");
  EXPECT_STREQ(rules[0].mEvent.c_str(), "Level done");
  ASSERT_EQ(rules[0].mMessage.size(), 2u);
  EXPECT_STREQ(rules[0].mMessage[1].c_str(), "easy");
  ASSERT_EQ(rules[0].mParams.size(), 1u);
  EXPECT_EQ(rules[0].mParams[0], 2.5f);
  EXPECT_TRUE(rules[0].mPermanent && !rules[0].mTimed && !rules[0].mTrackLocation);
  EXPECT_TRUE(rules[0].mConditions.empty());
  // Integer cells are no numeric parameters.
  EXPECT_STREQ(rules[1].mKey.c_str(), "Scorepts");
  EXPECT_TRUE(rules[1].mParams.empty());
  EXPECT_TRUE(!rules[1].mPermanent && rules[1].mTimed && !rules[1].mTrackLocation);
  EXPECT_STREQ(rules[2].mKey.c_str(), "Plain");
  EXPECT_STREQ(rules[3].mKey.c_str(), "");
}

// The common files' rules come first, and the first rule of a key wins across files.
TEST_F(MetricsRules, CommonFilesComeFirst) {
  WriteDocument("data/qzb/common.bin", "{ .Rules [ { .Event \"Shared\" .Conditions [ Action one ] } { .Event Common } ] }");
  WriteDocument("data/qzb/Community.bin",
                "{ .AutoMetrics { .CommonMetricsFiles [ \"data/qzb/missing.bin\" \"data/qzb/common.bin\" ]"
                "  .Rules [ { .Event \"Own\" } { .Event \"Shared\" .Conditions [ Action two ] } ] } }");
  CMetricsManager* manager = CMetricsManager::GetInstance();
  manager->Load("Community.bin");
  ASSERT_EQ(manager->GetRules().size(), 3u);
  EXPECT_STREQ(manager->GetRules()[0].mKey.c_str(), "Shared");
  EXPECT_STREQ(manager->GetRules()[2].mKey.c_str(), "Own");
  EXPECT_EQ(static_cast<social::TCondition_Action*>(manager->GetRules()[0].mConditions[0])->mName, NS("one"));
  EXPECT_EQ(gui::gTouchDownHook, &CMetricsManager::OnControlHit);
}

TEST_F(MetricsRules, ExpansionsOfTimeAndValues) {
  CMetricsManager* manager = Rules(
      "{ .Event [ Timed [ \"{Time}\" \"{Evaluated value}\" \"end\" ] ] .Conditions [ \"Count Time\" ] }"
      "{ .Event [ Sum [ \"{Evaluated value}\" \"{Time}\" ] ] .Conditions [ \"Get Values\" [ a b c ] Evaluate \"-*\" ] }");
  auto* counter = static_cast<social::TCondition_CountTime*>(manager->GetRules()[0].mConditions[0]);
  struct {
    s32 ms;
    const char* text;
  } const kTimes[] = {{3725000, "01:02:05"}, {0, "00:00:00"}, {59999, "00:00:59"}, {360000000, "100:00:00"}};
  for (const auto& t : kTimes) {
    counter->mTotal = t.ms;
    const auto texts = manager->ExpandMessage(0);
    // No "{Evaluated value}" without an "Evaluate" condition: the list is shorter.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0].c_str(), t.text);
    EXPECT_STREQ(texts[1].c_str(), "end");
  }

  // Without a value hook every value is 0.
  Fired().clear();
  EXPECT_EQ(Cycle(), 2u);
  ASSERT_EQ(Fired()[1].size(), 1u);
  EXPECT_EQ(Fired()[1][0], "0.000000");
  // The nearest value first: c, b, a = 2, 3, 4; '*' before '-': 2 - 3 * 4.
  Values() = {{"a", 4.0f}, {"b", 3.0f}, {"c", 2.0f}};
  social::gMetricsValueHook = &ValueOf;
  EXPECT_EQ(Cycle(), 2u);
  EXPECT_EQ(Fired()[3], std::vector<std::string>{"-10.000000"});
  EXPECT_EQ(gValueCalls, 3u);
}

TEST_F(MetricsRules, ActionsAndControlsAreSeenByOneCycle) {
  CMetricsManager* manager = Rules(
      "{ .Event Jumped .Conditions [ Action Jump ] }"
      "{ .Event Pressed .Conditions [ \"Button hit\" play ] }"
      "{ .Event Posted .Conditions [ \"Facebook publish\" 0 \"Get an achievement\" 0 ] }");
  // The filter records what the game states are raised and lets it through.
  states->RaiseAction(NS("jump"));
  states->RaiseAction(NS("Jump"));
  EXPECT_EQ(manager->GetActions().size(), 2u);
  EXPECT_EQ(Count("Jump"), 2u);
  EXPECT_EQ(Cycle(), 1u);
  EXPECT_EQ(Cycle(), 0u);

  const float point[2] = {1.0f, 2.0f};
  gui::gTouchDownHook(NS("Play"), point, 1);
  EXPECT_EQ(Cycle(), 1u);
  EXPECT_EQ(Cycle(), 0u);
  // A touch on no control after it: the last touch counts.
  gui::gTouchDownHook(NS("play"), point, 1);
  gui::gTouchDownHook(NS(), point, 0);
  EXPECT_EQ(Cycle(), 0u);

  manager->AddAction(NS("FacebookPublish_Ok"));
  EXPECT_EQ(Cycle(), 0u);
  manager->AddAction(NS("FacebookPublish_Ok"));
  manager->AddAction(NS("Achievement unlocked"));
  EXPECT_EQ(Cycle(), 1u);

  // A cycle that never comes does not let the recorded actions grow for good.
  for (u32 i = 0; i < CMetricsManager::kMaxActions + 10; ++i) manager->AddAction(NS("spam"));
  EXPECT_EQ(manager->GetActions().size(), CMetricsManager::kMaxActions);
}

TEST_F(MetricsRules, StateConditionsFollowTheCycles) {
  LoadStates();
  // Texts in quotes keep their case; an id's text is the spelling the engine met first.
  Rules("{ .Event [ Passed [ \"passed\" ] ] .Conditions [ \"Passes through states\" [ A B ] ] }"
        "{ .Event [ Entered [ \"entered\" ] ] .Conditions [ \"Enters in State\" Game ] }"
        "{ .Event [ Outside [ \"outside\" ] ] .Conditions [ \"Outside interval\" [ Start Stop ] ] }"
        // A rule's reset does not reach into an "And".
        "{ .Event [ Been [ \"been\" ] ] .Conditions [ And [ \"Has Been In States\" C ] ] }");
  struct {
    const char* state;
    std::vector<std::string> fired;
  } const kSteps[] = {
      {"A", {"outside"}},          {"A", {"outside"}},         {"C", {"outside", "been"}},
      {"B", {"passed", "outside", "been"}}, {"B", {"outside", "been"}}, {"Start", {"been"}},
      {"Game", {"entered", "been"}}, {"Game", {"been"}},       {"Stop", {"outside", "been"}},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.state);
    Enter(step.state);
    Fired().clear();
    CMetricsManager::GetInstance()->Evaluate();
    std::vector<std::string> fired;
    for (const auto& texts : Fired()) fired.push_back(texts.empty() ? "" : texts[0]);
    EXPECT_EQ(fired, step.fired);
  }
}

// A "Reset" list that holds resets the rule's conditions before they are evaluated in that cycle.
TEST_F(MetricsRules, AResetComesBeforeTheEvaluation) {
  Values() = {{"v", 1.0f}};
  social::gMetricsValueHook = &ValueOf;
  CMetricsManager* manager = Rules(
      "{ .Event [ Value [ \"{Evaluated value}\" ] ] .Conditions [ \"Get Values\" v Evaluate \"\" Action Go ] .Reset [ Action Clear ] }");
  EXPECT_EQ(Cycle(), 0u);
  EXPECT_EQ(Cycle(), 0u);
  EXPECT_EQ(gValueCalls, 1u);  // fetched once between resets
  Values()["v"] = 7.0f;
  manager->AddAction(NS("Go"));
  EXPECT_EQ(Cycle(), 1u);
  EXPECT_EQ(Fired().back(), std::vector<std::string>{"1.000000"});
  // Fired: reset, so the next cycle fetches again.
  Values()["v"] = 8.0f;
  EXPECT_EQ(Cycle(), 0u);
  Values()["v"] = 9.0f;
  manager->AddAction(NS("Clear"));
  manager->AddAction(NS("Go"));
  EXPECT_EQ(Cycle(), 1u);
  EXPECT_EQ(Fired().back(), std::vector<std::string>{"9.000000"});
}

TEST_F(MetricsRules, ServicesAndHooksAnswerTheirConditions) {
  res::CRes catalogues = Parse(
      "{ .Achievements { .Achievements [ { .Name first .MaxValue 10 } ] }"
      "  .Leaderboards { .Leaderboards [ { .Name score .Category \"q.score\" } ] }"
      "  .Notes { .Groups [ { .Name tutorial .Notes [ Boolean moved ] } ] .Individuals [ Boolean seen ] } }");
  social::CAchievements::GetInstance()->Load(resLock(&catalogues));
  social::CLeaderboards::GetInstance()->Load(resLock(&catalogues));
  social::CNotes::GetInstance()->Load(resLock(&catalogues));
  struct {
    const char* conditions;
    bool fires;
  } const kCases[] = {
      // Before any answer the player's rank is 0.
      {"\"Leaderboard Position\" score \"<=\" 10", true},
      {"\"Leaderboard Position\" score \">\" 0", false},
      {"\"Leaderboard Position\" unknown \"<=\" 10", false},
      {"\"Leaderboard Score\" [ score \">=\" 0 score \"==\" 0 ]", true},
      {"\"Leaderboard Score\" score \"=<\" 10", false},  // no such operator
      {"\"Achievement Percentage\" first \"<\" 50", true},
      {"\"Achievement Percentage\" unknown \"<\" 50", false},
      {"\"Achievement Completed\" first", false},
      {"\"Notes Completed\" seen", false},
      {"\"Groups Completed\" [ tutorial ]", false},
      {"\"Free condition\" anything", false},
      {"\"Get Values\" nothing", true},
      {"Or [ ]", false},
      {"And [ ]", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.conditions);
    CMetricsManager::End();
    Rules(std::string("{ .Event [ e [ fired ] ] .Conditions [ ") + c.conditions + " ] }");
    EXPECT_EQ(Cycle(), c.fires ? 1u : 0u);
  }
  social::CNotes::GetInstance()->SetNoteState(NS("seen"), true, 0);
  social::CNotes::GetInstance()->SetNoteState(NS("moved"), true, 0);
  CMetricsManager::End();
  Rules("{ .Event [ e [ fired ] ] .Conditions [ \"Notes Completed\" [ seen SEEN ] \"Groups Completed\" tutorial ] }");
  EXPECT_EQ(Cycle(), 1u);
}

// One-shot rules fire once and are remembered; permanent ones fire on every cycle they hold.
TEST_F(MetricsRules, OneShotRulesAreRememberedAcrossRuns) {
  const std::string rules = "{ .Event [ \"Once\" [ \"once\" ] ] .Configuration { .Permanent 0 } } { .Event [ Always [ \"always\" ] ] }"
                            "{ .Event Later .Configuration { .Permanent 0 } .Conditions [ Action never ] }";
  CMetricsManager* manager = Rules(rules);
  EXPECT_EQ(Cycle(), 2u);
  EXPECT_EQ(Cycle(), 1u);
  EXPECT_EQ(manager->GetRules().size(), 2u);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(root.SetType(res::TYPE_DICT) && manager->SavePermanentRules(root));
  res::CRes saved;
  ASSERT_TRUE(res::EditRes::ToRes(tree, saved));
  const resLock list = resLock(&saved).DictFind("PermanentRules");
  ASSERT_EQ(list.GetSize(), 1u);
  EXPECT_EQ(list.Item(0u).AsId(NS()), NS("Onceonce"));

  // The next run: the fired rule goes before it can fire, and is remembered again.
  CMetricsManager::End();
  manager = Rules(rules);
  // Keys are kept as ids, which go without case; a key twice removes one rule.
  res::CRes stored = Parse("{ .PermanentRules [ \"Onceonce\" Unknown ONCEONCE 5 ] }");
  manager->LoadPermanentRules(resLock(&stored));
  EXPECT_EQ(manager->GetRules().size(), 2u);
  EXPECT_EQ(manager->GetFiredRules().size(), 1u);
  Fired().clear();
  EXPECT_EQ(Cycle(), 1u);
  EXPECT_EQ(Fired()[0], std::vector<std::string>{"always"});
}

// "End" records the action "End" and runs a last cycle. The engine then leaves the game states and
// the GUI: an action or a touch afterwards used to make a new engine that nobody evaluated or ended,
// keeping every action until the program's end.
TEST_F(MetricsRules, TheEndIsTheLastCycle) {
  Rules("{ .Event [ Bye [ bye ] ] .Conditions [ End ] }");
  EXPECT_EQ(Cycle(), 0u);
  CMetricsManager::End();
  ASSERT_EQ(Fired().size(), 1u);
  EXPECT_FALSE(CMetricsManager::Exists());
  states->RaiseAction(NS("Later"));
  EXPECT_EQ(Count("Later"), 1u);
  EXPECT_FALSE(CMetricsManager::Exists());
  EXPECT_EQ(gui::gTouchDownHook, nullptr);
}

// The community manager with automatic metrics: the rules fire once a frame from the queue's
// update, the Metrics service prints each record, and the backup keeps the notes and the one-shot
// rules that fired. The rules' last cycle ("End") used to run after the backup was written, so a
// one-shot rule it fired was sent again at every end.
TEST_F(MetricsRules, TheCommunityManagerRunsTheRules) {
  WriteDocument("data/qzb/Community.bin",
                "{ .PriorityQueue [ [ Metrics 0 ] ] .Statistics { .Libraries [ Disk ] .UseAutoMetrics 1 }"
                "  .Notes { .Individuals [ Boolean seen Countdown left 3 ] }"
                "  .AutoMetrics { .Rules [ { .Event [ \"Hello\" [ \"there\" 1.5 ] ] .Configuration { .Permanent 0 .Timed 1 } }"
                "                          { .Event \"Ping\" .Conditions [ Action Ping ] }"
                "                          { .Event \"Bye\" .Configuration { .Permanent 0 } .Conditions [ End ] } ] } }");
  WriteDocument(social::CCommunityManagerModule::kBackupFile,
                "{ .FileVersion 0.1 .CompletedNotes [ seen 1 0 left 0 2 ] }");
  const auto start = [this] {
    module = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    index = app->GetModuleManager()->AddModule(module);
    ASSERT_EQ(app->GetModuleManager()->EnableModule(index), 1);
  };
  const auto stop = [this] {
    app->GetModuleManager()->RemoveModule(index);
    cfg::DestroyObject(0, module);
    module = nullptr;
  };
  start();
  testing::internal::CaptureStderr();
  for (u32 i = 0; i < 4; ++i) module->Update(16);
  EXPECT_TRUE(social::CNotes::GetInstance()->IsNoteCompleted(NS("seen")));
  EXPECT_EQ(social::CNotes::GetInstance()->FindNote(NS("left"))->mValue, 2u);
  states->RaiseAction(NS("Ping"));
  for (u32 i = 0; i < 4; ++i) module->Update(16);
  stop();
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_NE(first.find("metric \"Hello\" texts [\"there\"] values [1.500000] timed\n"), std::string::npos) << first;
  EXPECT_NE(first.find("metric \"Ping\" texts [] values []\n"), std::string::npos) << first;
  EXPECT_NE(first.find("metric \"Bye\""), std::string::npos) << first;

  res::CRes backup;
  ASSERT_TRUE(res::LoadResFile(resFileId(social::CCommunityManagerModule::kBackupFile), backup));
  ASSERT_EQ(resLock(&backup).DictFind("PermanentRules").GetSize(), 2u);
  EXPECT_EQ(resLock(&backup).DictFind("PermanentRules").Item(0u).AsId(NS()), NS("Hellothere1.500000"));
  EXPECT_EQ(resLock(&backup).DictFind("PermanentRules").Item(1u).AsId(NS()), NS("Bye"));
  EXPECT_EQ(resLock(&backup).DictFind("CompletedNotes").GetSize(), 6u);

  start();
  testing::internal::CaptureStderr();
  for (u32 i = 0; i < 4; ++i) module->Update(16);
  stop();
  const std::string second = testing::internal::GetCapturedStderr();
  EXPECT_EQ(second.find("metric \"Hello\""), std::string::npos) << second;
  EXPECT_EQ(second.find("metric \"Bye\""), std::string::npos) << second;
  ASSERT_TRUE(res::LoadResFile(resFileId(social::CCommunityManagerModule::kBackupFile), backup));
  EXPECT_EQ(resLock(&backup).DictFind("PermanentRules").GetSize(), 2u);
}

}  // namespace
