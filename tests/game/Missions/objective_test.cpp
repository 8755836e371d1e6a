// The live objective: conditions built from the descriptions report through the objective's channel,
// the owner hears of progress and completion through the delayed queue, sets repeat and reset, the
// reset-everything-on-failure chain ends, the match configuration is honoured, the progress pair is
// chosen among the sets, and progress survives the profile's save tree.
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Entities/CEntity.h"
#include "Game/CChannelRegistry.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CObjective.h"
#include "Missions/ObjectiveMessages.h"
#include "MissionsFixture.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileMessages.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

// Counted by the test conditions whose name starts with the key; a failing tally unsatisfies them.
struct TMsgTally {
  char mKey = 'a';
  s32 mAmount = 1;
  bool mFail = false;
};

struct TLog {
  std::vector<std::string> calls;
  std::map<std::string, int> resets;
  std::map<std::string, int> updates;
};
TLog* gLog = nullptr;
// What a condition named "x..." does inside its Update and one named "y..." inside its start of a
// match: an owner deactivating the objective from inside a walk over its conditions.
std::function<void()> gInsideWalk;

std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The stand-in runtime class: a name "a3" counts tallies of key 'a' up to 3; a name ending in "_r"
// is satisfied again at each reset, as the conditions on states are.
class CTallyCondition final : public CObjectiveCondition {
 public:
  static CObjectiveCondition* Make() { return cfg::CreateObject<CTallyCondition>(0); }

  bool Init(const CObjectiveConditionInfo* description, CChannel* channel) override {
    if (!CObjectiveCondition::Init(description, channel)) return false;
    mName = Lower(description->GetName());
    return true;
  }
  void OnStartMatch(const TMsgStartMatch&, CChannel* level) override {
    gLog->calls.push_back("start " + mName);
    if (level && level != mLevel) {
      level->RegisterCallback<TMsgTally>(this, &CTallyCondition::OnTally);
      mLevel = level;
    }
    if (mName[0] == 'y' && gInsideWalk) gInsideWalk();
  }
  void OnPlayerCreated(CEntity*) override { gLog->calls.push_back("player " + mName); }
  void Update() override {
    ++gLog->updates[mName];
    if (mName[0] == 'x' && gInsideWalk) gInsideWalk();
  }
  void OnReset() override {
    mCount = 0;
    ++gLog->resets[mName];
    if (mName.size() > 2 && mName.compare(mName.size() - 2, 2, "_r") == 0) SetSatisfied(true);
  }
  bool GetProgress(s32* current, s32* target) const override {
    *current = mCount;
    *target = Target();
    return true;
  }
  bool SaveProgress(res::CEditResRef& node) override {
    node.AddPair(TName("count"), mCount);
    return true;
  }
  bool LoadProgress(const resLock& node) override {
    mCount = node.DictFind("count").AsInt(mCount);
    return node.IsValid();
  }
  void OnTally(const TMsgTally* msg) {
    if (mName.empty() || mName[0] != msg->mKey) return;
    if (msg->mFail) {
      SetSatisfied(false);
      return;
    }
    mCount += msg->mAmount;
    NotifyProgress();
    if (mCount >= Target()) SetSatisfied(true);
  }

 private:
  s32 Target() const { return mName.size() > 1 && std::isdigit(static_cast<unsigned char>(mName[1])) ? mName[1] - '0' : 1; }

  std::string mName;
  CChannel* mLevel = nullptr;
  s32 mCount = 0;
};

// Answers the match configuration as the match configuration module does.
class CConfigAnswer : public CWeakRefTarget {
 public:
  void On(const TMsgQueryMatchConfig* msg) { *msg->mConfig = mConfig; }
  TMatchConfig mConfig;
};

// Answers the local player as the match controller does.
class CPlayerAnswer : public CWeakRefTarget {
 public:
  void On(const TMsgQueryLocalPlayer* msg) {
    auto* query = const_cast<TMsgQueryLocalPlayer*>(msg);
    query->mEntity = mEntity;
    query->mPlayerId = qotNetInt64(7LL);
  }
  CEntity* mEntity = nullptr;
};

TMatchConfig Config(s32 gameMode, s32 matchMode) {
  TMatchConfig config;
  config.mGameMode = gameMode;
  config.mMatchMode = matchMode;
  config.mPrivacy = 0;
  config.mLocation = 0;
  config.mTimeLimit = 3;
  config.mScoreLimit = 2;
  return config;
}

class ObjectiveTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    gLog = &mLog;
    SetObjectiveConditionMaker(CONDITION_TYPE_DEATH, &CTallyCondition::Make);
    mOwner = std::make_unique<CChannel>("MissionGameModule");
    mLevel = std::make_unique<CChannel>("Level");
    mRecorder.Listen<TMsgObjectiveEvent>(mOwner.get(), "objective");
  }
  void TearDown() override {
    mObjectives.clear();
    mInfos.clear();
    mLevel.reset();
    mOwner.reset();
    gLog = nullptr;
    gInsideWalk = nullptr;
    MissionsTest::TearDown();
  }

  // An objective of the text, bound to the owner and "Application" and active.
  CObjective* Make(const std::string& text) {
    auto info = Objective(text, "obj");
    EXPECT_TRUE(info);
    if (!info) return nullptr;
    mObjectives.push_back(std::make_unique<CObjective>());
    CObjective* objective = mObjectives.back().get();
    EXPECT_TRUE(objective->Init(mOwner.get(), mApplication.get(), info.get()));
    objective->SetActive(true);
    mInfos.push_back(std::move(info));
    return objective;
  }
  void StartMatch(s32 gameMode = GAME_MODE_SINGLEPLAYER, s32 matchMode = MATCH_MODE_DEATHMATCH) {
    TMsgStartMatch start;
    start.mSetup = Config(gameMode, matchMode);
    start.mLevelChannel = mLevel.get();
    mApplication->SendMessage(start);
  }
  void Tally(char key, s32 amount = 1, bool fail = false) { mLevel->SendMessage(TMsgTally{key, amount, fail}); }
  // The kinds the owner heard, after the next flush of delayed messages.
  std::vector<s32> Flush() {
    CChannelRegistry::Get()->Update(0);
    std::vector<s32> kinds;
    for (const TMsgObjectiveEvent& e : mRecorder.Got<TMsgObjectiveEvent>()) kinds.push_back(e.mKind);
    mRecorder.Clear();
    return kinds;
  }
  static std::vector<u32> Completed(const CObjective& objective) {
    std::vector<u32> out;
    for (const CObjective::TConditionsSet* set : *objective.GetSets()) out.push_back(set->mCompleted);
    return out;
  }

  TLog mLog;
  std::unique_ptr<CChannel> mOwner;
  std::unique_ptr<CChannel> mLevel;
  Recorder mRecorder;
  std::vector<std::unique_ptr<CObjectiveInfo>> mInfos;
  std::vector<std::unique_ptr<CObjective>> mObjectives;
};

TEST_F(ObjectiveTest, CompletesThroughChannelMessagesAndTellsItsOwnerAfterTheFlush) {
  // A type whose class builds nothing: the set holds the one condition built.
  SetObjectiveConditionMaker(CONDITION_TYPE_PICKUPS, []() -> CObjectiveCondition* { return nullptr; });
  CObjective* objective = Make("{ .type mission .conditions { .a2 { .type death } .p { .type pickups .count 3 } } }");
  ASSERT_TRUE(objective);
  ASSERT_EQ(objective->GetSets()->size(), 1u);
  EXPECT_EQ((*objective->GetSets())[0]->mConditions.size(), 1u);
  StartMatch();
  EXPECT_EQ(mLog.calls, (std::vector<std::string>{"start a2"}));
  Tally('a');
  EXPECT_TRUE(mRecorder.Got<TMsgObjectiveEvent>().empty());  // delayed to the next flush
  EXPECT_EQ(Flush(), (std::vector<s32>{TMsgObjectiveEvent::kProgressChanged}));
  s32 current = 0, target = 0;
  ASSERT_TRUE(objective->GetProgress(&current, &target));
  EXPECT_EQ(current, 1);
  EXPECT_EQ(target, 2);
  Tally('a');
  EXPECT_TRUE(objective->IsCompleted());
  EXPECT_EQ(Flush(), (std::vector<s32>{TMsgObjectiveEvent::kProgressChanged, TMsgObjectiveEvent::kCompleted}));
  EXPECT_EQ(mRecorder.Got<TMsgObjectiveEvent>().size(), 0u);
  // Completion is final: further reports are not passed on, and Update reaches no condition.
  Tally('a');
  EXPECT_TRUE(Flush().empty());
  objective->Update();
  EXPECT_EQ(mLog.updates["a2"], 0);
}

TEST_F(ObjectiveTest, ARepeatedSetResetsBetweenCompletions) {
  CObjective* objective = Make("{ .type mission .repeat 3 .conditions { .a1 { .type death } .b1 { .type death } } }");
  ASSERT_TRUE(objective);
  StartMatch();
  objective->Update();
  EXPECT_EQ(mLog.updates["a1"], 1);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    Tally('a');
    Tally('b');
    EXPECT_EQ(Completed(*objective), (std::vector<u32>{u32(round)}));
    EXPECT_EQ(mLog.resets["a1"], round);
    EXPECT_EQ(mLog.resets["b1"], round);
    std::vector<s32> kinds = Flush();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), TMsgObjectiveEvent::kProgressChanged);
    EXPECT_FALSE(objective->IsCompleted());
  }
  s32 current = 0, target = 0;
  ASSERT_TRUE(objective->GetProgress(&current, &target));
  EXPECT_EQ(current, 2);
  EXPECT_EQ(target, 3);
  Tally('a');
  Tally('b');
  EXPECT_TRUE(objective->IsCompleted());
  EXPECT_EQ(mLog.resets["a1"], 2);
  std::vector<s32> kinds = Flush();
  EXPECT_EQ(kinds.back(), TMsgObjectiveEvent::kCompleted);
  objective->Update();
  EXPECT_EQ(mLog.updates["a1"], 1);
}

TEST_F(ObjectiveTest, OfTwoSetsSatisfiedAtOneReportTheFirstCounts) {
  // A failure resets everything; the "_r" conditions are satisfied again by it, which counts for
  // nothing while the reset runs. The next report then finds both sets satisfied.
  CObjective* objective = Make("{ .type mission .repeat 3 .conditions_sets {"
                               "  .first { .conditions { .f_r { .type death .reset_all_on_fail true } .a1 { .type death } } }"
                               "  .second { .conditions { .s_r { .type death } } } } }");
  ASSERT_TRUE(objective);
  StartMatch();
  Tally('f', 1, true);
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{0, 0}));
  Tally('a');
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{1, 0}));
}

TEST_F(ObjectiveTest, TheResetOnFailureChainEnds) {
  // Six conditions that reset everything when they fail; one fails.
  std::string conditions;
  for (char key = 'a'; key <= 'f'; ++key) conditions += std::string(" .") + key + "1 { .type death .reset_all_on_fail true }";
  CObjective* objective = Make("{ .type mission .conditions {" + conditions + " } }");
  ASSERT_TRUE(objective);
  Recorder reports;
  reports.Listen<TMsgObjectiveConditionEvent>(objective->GetChannel(), "condition");
  StartMatch();
  Tally('c', 1, true);
  // Every condition was reset once and reported its failure once; none reported twice.
  std::map<std::string, int> failures;
  for (const TMsgObjectiveConditionEvent& e : reports.Got<TMsgObjectiveConditionEvent>())
    if (e.mKind == TMsgObjectiveConditionEvent::kFailed) ++failures[Lower(e.mCondition->GetName())];
  for (char key = 'a'; key <= 'f'; ++key) {
    const std::string name = std::string(1, key) + "1";
    EXPECT_EQ(mLog.resets[name], 1) << name;
    EXPECT_EQ(failures[name], 1) << name;
  }
  EXPECT_EQ(Flush(), std::vector<s32>(6, TMsgObjectiveEvent::kProgressChanged));
  // A condition without the flag fails quietly.
  CObjective* quiet = Make("{ .type mission .conditions { .g1 { .type death } .h1 { .type death } } }");
  ASSERT_TRUE(quiet);
  StartMatch();
  Tally('g', 1, true);
  EXPECT_EQ(mLog.resets["h1"], 0);
}

TEST_F(ObjectiveTest, ADeactivationFromInsideAWalkReachesNoConditionAfterIt) {
  struct Case {
    const char* first;
    bool reactivate;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"x", false, {"start x", "start a2"}},
      {"x", true, {"start x", "start a2"}},
      {"y", false, {"start y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + (c.reactivate ? " reactivated" : ""));
    mLog = TLog();
    CObjective* objective = Make(std::string("{ .type mission .conditions { .") + c.first + " { .type death } .a2 { .type death } } }");
    ASSERT_TRUE(objective);
    gInsideWalk = [&] {
      objective->SetActive(false);
      if (c.reactivate) objective->SetActive(true);
      // Enough for a2 to be satisfied, were it still listening.
      Tally('a');
      Tally('a');
    };
    StartMatch();
    objective->Update();
    gInsideWalk = nullptr;
    EXPECT_EQ(mLog.calls, c.calls);
    EXPECT_EQ(mLog.updates["a2"], 0);
    EXPECT_LE(mLog.updates[c.first], 1);
    EXPECT_EQ(Flush(), std::vector<s32>{});
    EXPECT_EQ(objective->GetSets()->size(), c.reactivate ? 1u : 0u);
    objective->SetActive(false);
    mApplication->SendMessage(TMsgEndMatch{});
  }
}

TEST_F(ObjectiveTest, AMatchItDoesNotCountForResetsOnlyTheConditionsThatAskIt) {
  CObjective* objective = Make("{ .type mission .game_mode SINGLEPLAYER .conditions {"
                               "  .a1 { .type death .fail_on_match_config_not_honored true } .b1 { .type death } } }");
  ASSERT_TRUE(objective);
  StartMatch(GAME_MODE_MULTIPLAYER);
  EXPECT_EQ(objective->GetMatchConfig().mGameMode, -1);
  EXPECT_EQ(objective->GetLevelChannel(), nullptr);
  EXPECT_TRUE(mLog.calls.empty());
  EXPECT_EQ(mLog.resets["a1"], 1);
  EXPECT_EQ(mLog.resets["b1"], 0);
  // Tallies of that match are not heard: the conditions never joined its level.
  Tally('b');
  EXPECT_FALSE(objective->IsCompleted());

  StartMatch(GAME_MODE_SINGLEPLAYER);
  EXPECT_EQ(objective->GetMatchConfig().mGameMode, GAME_MODE_SINGLEPLAYER);
  EXPECT_EQ(objective->GetLevelChannel(), mLevel.get());
  mApplication->SendMessage(TMsgEndMatch{});
  EXPECT_EQ(objective->GetMatchConfig().mMatchMode, -1);
  EXPECT_EQ(objective->GetLevelChannel(), nullptr);
}

TEST_F(ObjectiveTest, ThePlayerIsHeardOnceAMatchWhateverTheMatchesOnALevel) {
  CObjective* objective = Make("{ .type mission .conditions { .a1 { .type death } } }");
  ASSERT_TRUE(objective);
  CEntity player;
  for (int match = 0; match < 2; ++match) {
    StartMatch();
    TMsgPlayerCreated remote;
    remote.mEntity = &player;
    mLevel->SendMessage(remote);  // not the local player
    TMsgPlayerCreated local = remote;
    local.mLocal = 1;
    mLevel->SendMessage(local);
    mApplication->SendMessage(TMsgEndMatch{});
  }
  EXPECT_EQ(mLog.calls, (std::vector<std::string>{"start a1", "player a1", "start a1", "player a1"}));
  EXPECT_EQ(objective->GetLocalPlayer(), nullptr);
}

TEST_F(ObjectiveTest, ActivationCatchesUpWithAMatchAlreadyRunning) {
  CConfigAnswer config;
  mApplication->RegisterCallback<TMsgQueryMatchConfig>(&config, &CConfigAnswer::On);
  CPlayerAnswer answer;
  CEntity player;
  answer.mEntity = &player;
  mLevel->RegisterCallback<TMsgQueryLocalPlayer>(&answer, &CPlayerAnswer::On);
  const std::string text = "{ .type mission .conditions { .a1 { .type death } } }";
  struct Case {
    TMatchConfig config;
    std::vector<std::string> calls;
  } cases[] = {
      {TMatchConfig(), {}},
      {Config(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH), {"start a1", "player a1"}},
      {Config(GAME_MODE_SINGLEPLAYER, MATCH_MODE_TEAM_DEATHMATCH), {}},
  };
  for (const Case& c : cases) {
    mLog.calls.clear();
    config.mConfig = c.config;
    CObjective* objective = Make(text);
    ASSERT_TRUE(objective);
    EXPECT_EQ(mLog.calls, c.calls);
    EXPECT_EQ(objective->GetLocalPlayer(), c.calls.empty() ? nullptr : &player);
  }
}

TEST_F(ObjectiveTest, PauseStopsTheUpdatesOfSinglePlayerOnly) {
  CObjective* objective = Make("{ .type mission .conditions { .a1 { .type death } } }");
  ASSERT_TRUE(objective);
  mApplication->SendMessage(TMsgPauseGame{true, 1});
  objective->Update();
  mApplication->SendMessage(TMsgPauseGame{true, 0});
  objective->Update();
  EXPECT_TRUE(objective->IsPaused());
  mApplication->SendMessage(TMsgPauseGame{false, 0});
  objective->Update();
  EXPECT_EQ(mLog.updates["a1"], 2);
}

TEST_F(ObjectiveTest, TheProgressPairComesFromTheBestQualifyingSet) {
  CObjective* objective = Make("{ .type mission .conditions_sets {"
                               "  .half { .conditions { .a4 { .type death } } }"
                               "  .also_half { .conditions { .b2 { .type death } } }"
                               "  .in_match { .show_progress ingame .conditions { .c4 { .type death } } }"
                               "  .hidden { .show_progress never .conditions { .d1 { .type death } } }"
                               "  .repeated { .repeat 5 .conditions { .e1 { .type death } } } } }");
  ASSERT_TRUE(objective);
  StartMatch();
  Tally('a', 2);
  Tally('b');
  Tally('c', 3);
  s32 current = 0, target = 0;
  // In the match: 3 of 4 is the best.
  ASSERT_TRUE(objective->GetProgress(&current, &target));
  EXPECT_EQ(current, 3);
  EXPECT_EQ(target, 4);
  // Outside: the "ingame" set does not take part, and of the equal halves the later one answers.
  mApplication->SendMessage(TMsgEndMatch{});
  ASSERT_TRUE(objective->GetProgress(&current, &target));
  EXPECT_EQ(current, 1);
  EXPECT_EQ(target, 2);
  // A set repeated several times counts its completions.
  StartMatch();
  Tally('e');
  Tally('e');
  Tally('e');
  mApplication->SendMessage(TMsgEndMatch{});
  ASSERT_TRUE(objective->GetProgress(&current, &target));
  EXPECT_EQ(current, 3);
  EXPECT_EQ(target, 5);
  // Only hidden sets: nothing to show.
  CObjective* hidden = Make("{ .type mission .show_progress never .conditions { .h1 { .type death } } }");
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(hidden->GetProgress(&current, &target));
}

TEST_F(ObjectiveTest, TheFlatLayoutRestoresTheSetsThatSavedAConditionOfIt) {
  CObjective* objective = Make("{ .type mission .repeat 4 .conditions_sets {"
                               "  .one { .conditions { .a3 { .type death .save_progress true } } }"
                               "  .two { .conditions { .b3 { .type death } } } } }");
  ASSERT_TRUE(objective);
  ASSERT_TRUE(objective->LoadProgress(Doc("{ .completed 2 .a3 { .count 1 } .epoch_start_time 1234 }")));
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{2, 0}));
  EXPECT_EQ(objective->GetEpochStartTime(), 1234u);
  s32 current = 0, target = 0;
  ASSERT_TRUE(objective->GetProgress(&current, &target));
  EXPECT_EQ(current, 2);
  // Nothing of it: nothing changes, and the load still answers true.
  ASSERT_TRUE(objective->LoadProgress(Doc("{ .other 3 }")));
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{2, 0}));
  ASSERT_TRUE(objective->LoadProgress(resLock()));
  ASSERT_TRUE(objective->LoadProgress(Doc("{ .conditions_progress { .two { .completed 3 .b3 7 } .nine { .completed 1 } } }")));
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{2, 3}));
}

TEST_F(ObjectiveTest, ASetNamedAsAnEarlierOneIsNotGivenItsSavedProgress) {
  // Names are saved as keys without regard to case: the second set's progress cannot be saved
  // apart from the first's, and the first's must not complete the objective on a reload.
  const std::string text = "{ .type mission .repeat 3 .conditions_mode any .conditions { .a1 { .type death } }"
                           "  .conditions_sets { .A1 { .repeat 2 .conditions { .b1 { .type death } } } } }";
  CObjective* objective = Make(text);
  ASSERT_TRUE(objective);
  StartMatch();
  Tally('a');
  Tally('a');
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{2, 0}));
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.SetType(res::TYPE_DICT);
  ASSERT_TRUE(objective->SaveProgress(root));
  CObjective* again = Make(text);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->LoadProgress(Flatten(tree)));
  EXPECT_EQ(Completed(*again), (std::vector<u32>{2, 0}));
  EXPECT_FALSE(again->IsCompleted());
}

// The proof of the road: progress written into the active player's missions data, through the
// profile's save tree and back into a new profile, and a new objective completing from there.
TEST_F(ObjectiveTest, ProgressSurvivesTheProfilesSaveTree) {
  TClock::sDate.Set(2026, 12, 16, 12, 0, 0);
  const std::string text = "{ .type mission .repeat 2 .conditions { .a2 { .type death .save_progress true } } }";
  const char* player = "{ .name \"Ada\" .body_type female .stats { } }";
  CUserProfile profile;
  ASSERT_TRUE(profile.Load(Doc(std::string("{ .profiles [ ") + player + " ] }"), 1));
  profile.SetActivePlayerProfile(0);

  CObjective* objective = Make(text);
  ASSERT_TRUE(objective);
  const u32 started = u32(TClock::sDate.ToSeconds());
  EXPECT_EQ(objective->GetEpochStartTime(), started);
  StartMatch();
  Tally('a', 2);
  Tally('a');
  EXPECT_EQ(Completed(*objective), (std::vector<u32>{1}));
  res::EditRes missions;
  res::CEditResRef root = missions.GetRoot();
  root.SetType(res::TYPE_DICT);
  res::CEditResRef entry = missions.NewCell(res::TYPE_DICT);
  ASSERT_TRUE(objective->SaveProgress(entry));
  root.AddPairCell(TName("obj"), entry);
  mApplication->SendMessage(TMsgSetMissionsData{&root});

  res::EditRes file;
  res::CEditResRef fileRoot = file.GetRoot();
  ASSERT_TRUE(WriteProfileSaveTree(fileRoot, TProfileStats(), "user", &profile));
  profile.SetActivePlayerProfile(-1);
  TProfileStats stats;
  qot::HashStringCS user;
  CUserProfile reloaded;
  ASSERT_TRUE(ReadProfileSaveTree(Flatten(file), &stats, &user, &reloaded));
  reloaded.SetActivePlayerProfile(0);
  TMsgQueryMissionsData query;
  mApplication->SendMessage(query);
  ASSERT_FALSE(query.mTree.IsEmpty());

  mApplication->SendMessage(TMsgEndMatch{});
  TClock::sDate.Set(2027, 1, 1, 0, 0, 0);
  CObjective* again = Make(text);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->LoadProgress(query.mTree.DictFind("obj")));
  EXPECT_EQ(Completed(*again), (std::vector<u32>{1}));
  EXPECT_EQ(again->GetEpochStartTime(), started);
  s32 current = 0, target = 0;
  ASSERT_TRUE(again->GetProgress(&current, &target));
  EXPECT_EQ(current, 1);
  EXPECT_EQ(target, 2);
  StartMatch();
  Flush();
  Tally('a');  // the saved count of 1 and this one make the second completion
  EXPECT_TRUE(again->IsCompleted());
  EXPECT_EQ(Flush().back(), TMsgObjectiveEvent::kCompleted);
  reloaded.SetActivePlayerProfile(-1);
}

}  // namespace
}  // namespace qoz::test
