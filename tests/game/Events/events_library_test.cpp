// Event descriptions and the events library: what a description keeps, the tiers' numbering, the
// modes, configurations and recommended items, the library's includes (first, cycles skipped, depth
// bounded) and the sample events file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Data/DataReaders.h"
#include "App/AppMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "EventsFixture.h"
#include "Missions/CObjectiveInfo.h"
#include "Shop/CShopDesc.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;

class EventsLibraryTest : public EventsTest {
 protected:
  void TearDown() override {
    CEventsLibrary::Get()->Clear();
    EventsTest::TearDown();
  }
  // An events file the library can open by its name.
  void File(const std::string& name, const std::string& text) { mFiles.Write(name + ".bin", text); }
};

TEST_F(EventsLibraryTest, DescriptionsLoadOnlyWhenComplete) {
  struct TCase {
    const char* what;
    std::string text;
    int loads;
    u32 tiers;
  };
  const std::string stats = ".tier_progress_stat p .tier_max_progress_stat m ";
  const TCase cases[] = {
      {"no tiers", "{ .game_mode all .match_mode all " + stats + "}", 1, 0},
      {"no progress stat", "{ .game_mode all .match_mode all .tier_max_progress_stat m }", 0, 0},
      {"unknown game mode alone", "{ .game_mode NOSUCH .match_mode all " + stats + "}", 0, 0},
      {"no match mode", "{ .game_mode all " + stats + "}", 0, 0},
      {"a gap in the numbering", EventText(".a " + Tier(1, "a1") + " .b " + Tier(2, "b1") + " .c " + Tier(4, "c1")), 0, 3},
      {"two tiers without number keep the first", EventText(".a " + Tier(1, "a1") + " .b { .type event .conditions { .b1 { .type run .count 1 } } }"), 1, 1},
      {"a tier that does not read is skipped", EventText(".a " + Tier(1, "a1") + " .bad { .type nosuch }"), 1, 1},
      {"level stats that are no dictionary", EventText(".a " + Tier(1, "a1"), ".level_stats [ 1 ]"), 0, 1},
  };
  for (const TCase& c : cases) {
    CEventInfo info;
    EXPECT_EQ(info.Load("ev", Doc(c.text)), c.loads) << c.what;
    EXPECT_EQ(info.GetTierCount(), c.tiers) << c.what;
  }
  CEventInfo unnamed;
  EXPECT_EQ(unnamed.Load(nullptr, Doc("{ }")), 0);
  CEventInfo longName;
  EXPECT_EQ(longName.Load(std::string(64, 'x').c_str(), Doc(EventText(""))), 0);
  EXPECT_EQ(CEventInfo().Load(std::string(63, 'x').c_str(), Doc(EventText(""))), 1);
}

TEST_F(EventsLibraryTest, TiersAreKeptByNumberAndFoundByName) {
  auto info = Event(EventText(".Second " + Tier(2, "b1") + " .First " + Tier(1, "a1")));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->GetTierCount(), 2u);
  EXPECT_STREQ(info->GetTier(1)->GetName(), "First");
  EXPECT_STREQ(info->GetTier(2)->GetName(), "Second");
  EXPECT_EQ(info->GetTier(3), nullptr);
  EXPECT_EQ(info->FindTierByName("fIRST"), info->GetTier(1));
  EXPECT_EQ(info->FindTierByName(nullptr), nullptr);
  EXPECT_EQ(info->GetTierNumber(info->GetTier(2)), 2u);
  CObjectiveInfo stranger;
  EXPECT_EQ(info->GetTierNumber(&stranger), 0u);
  // The tiers take the event's modes where they give none.
  EXPECT_TRUE(info->GetTier(1)->HasGameMode(GAME_MODE_SINGLEPLAYER));
}

TEST_F(EventsLibraryTest, ModesConfigurationsBannersAndItems) {
  auto info = Event("{ .game_mode [ all all all MULTIPLAYER ] .match_mode DEATHMATCH .tier_progress_stat p "
                    ".tier_max_progress_stat m .banner_big @\"data/b.bin\" .hud { .Awards { .type x } } "
                    ".pickups_config { .max_pickups_by_tag { .ammo 9 } } .recommended_items [ \"reed\" 5 \"nosuch\" \"coat\" \"reed\" ] "
                    ".level_stats { .ev_bonus [ 2 ] } }");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetData()->mGameModes.size(), 2u);
  EXPECT_TRUE(info->IsForModes(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH));
  EXPECT_FALSE(info->IsForModes(GAME_MODE_MULTIPLAYER, MATCH_MODE_TEAM_DEATHMATCH));
  // Configurations: given, absent, past the table; a null lock touches nothing.
  resLock lock;
  EXPECT_EQ(info->GetConfig(EEventConfig::Hud, nullptr), 1);
  EXPECT_EQ(info->GetConfig(EEventConfig::PickupsConfig, &lock), 1);
  EXPECT_EQ(lock.DictFind("max_pickups_by_tag").DictFind("ammo").AsUInt(0), 9u);
  EXPECT_EQ(info->GetConfig(EEventConfig::Awards, &lock), 0);
  EXPECT_EQ(info->GetConfig(6, &lock), 0);
  // Banners.
  ASSERT_NE(info->GetBanner(2), nullptr);
  EXPECT_FALSE(info->GetBanner(2)->IsEmpty());
  EXPECT_TRUE(info->GetBanner(0)->IsEmpty());
  EXPECT_EQ(info->GetBanner(3), nullptr);
  // Recommended items: catalogue ids once each, unknown names skipped; a second call adds nothing.
  dtl::vector<u32> items;
  EXPECT_TRUE(info->GetRecommendedItems(&items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], Id("reed"));
  EXPECT_EQ(items[1], Id("coat"));
  EXPECT_FALSE(info->GetRecommendedItems(&items));
  EXPECT_EQ(items.size(), 2u);
  EXPECT_FALSE(info->GetRecommendedItems(nullptr));
  ASSERT_NE(info->GetLevelStats(), nullptr);
  EXPECT_EQ(info->GetLevelStats()->GetStat(GetStatId("ev_bonus"), 0.0f), 2.0f);
  EXPECT_EQ(Event(EventText(""))->GetLevelStats(), nullptr);
}

TEST_F(EventsLibraryTest, IncludesComeFirstLoopsAreSkippedAndDepthIsBounded) {
  // a includes b, b includes a again (a loop) and c: c's events, then b's, then a's; a's "rally" is
  // hidden by b's "RALLY".
  File("events_b", "{ .include [ \"events_a.bin\" \"events_c.bin\" ] .events { .RALLY " + EventText("") + " } }");
  File("events_c", "{ .events { .deep " + EventText("") + " } }");
  File("events_a", "{ .include [ \"events_b.bin\" \"nosuch.bin\" ] .events { .rally " + EventText(".t " + Tier(1, "a1")) +
                       " .broken { } } }");
  CEventsLibrary* library = CEventsLibrary::Get();
  resLock root;
  ASSERT_TRUE(game::OpenResLock(root, resFileId(qot::io::CFileId("events_a.bin"))));
  EXPECT_EQ(library->Load(root), 1);
  ASSERT_EQ(library->GetCount(), 3u);
  EXPECT_STREQ(library->GetEvent(0)->mName, "deep");
  // Id keys read in the spelling the process met first: b's event is told by its lack of tiers.
  EXPECT_STRCASEEQ(library->GetEvent(1)->mName, "rally");
  EXPECT_EQ(library->GetEvent(1)->GetTierCount(), 0u);
  EXPECT_STRCASEEQ(library->GetEvent(2)->mName, "rally");
  EXPECT_EQ(library->GetEvent(2)->GetTierCount(), 1u);
  EXPECT_EQ(library->FindEvent("Rally"), library->GetEvent(1));
  EXPECT_EQ(library->FindEvent(nullptr), nullptr);
  EXPECT_EQ(library->FindEvent("broken"), nullptr);

  // A file without "events" still loads its includes, and answers 0.
  library->Clear();
  File("only_includes", "{ .include [ \"events_c.bin\" ] }");
  ASSERT_TRUE(game::OpenResLock(root, resFileId(qot::io::CFileId("only_includes.bin"))));
  EXPECT_EQ(library->Load(root), 0);
  EXPECT_EQ(library->GetCount(), 1u);

  // A chain of includes deeper than the bound stops there, reported; the levels above it load.
  library->Clear();
  const u32 links = CEventsLibrary::kMaxIncludeDepth + 3;
  for (u32 i = 0; i < links; ++i)
    File("chain" + std::to_string(i), "{ .include [ \"chain" + std::to_string(i + 1) + ".bin\" ] .events { .e" +
                                          std::to_string(i) + " " + EventText("") + " } }");
  ASSERT_TRUE(game::OpenResLock(root, resFileId(qot::io::CFileId("chain0.bin"))));
  EXPECT_EQ(library->Load(root), 1);
  EXPECT_EQ(library->GetCount(), CEventsLibrary::kMaxIncludeDepth + 1);
  bool reported = false;
  for (const TAssertReport& report : mAsserts.Reports()) reported |= report.message.find("included too deep") != std::string::npos;
  EXPECT_TRUE(reported);
}

// The sample events file as the game reads it: its included archive first, then the two-tier rally
// with its kill and match objectives, prizes of the sample shop and its configurations.
TEST_F(EventsLibraryTest, TheSampleEventsFile) {
  TSampleDoc shopDoc(ReadSampleText("qzb/entities_table.txt"));
  ASSERT_TRUE(shopDoc.ok);
  Shop()->Clear();
  ASSERT_TRUE(Shop()->Load(shopDoc.Lock()));
  File("data/qzb/events_archive", ReadSampleText("qzb/events_archive.txt"));
  File("data/qzb/events", ReadSampleText("qzb/events.txt"));
  ASSERT_TRUE(LoadEventsLibrary());
  CEventsLibrary* library = CEventsLibrary::Get();
  ASSERT_EQ(library->GetCount(), 2u);
  EXPECT_STREQ(library->GetEvent(0)->mName, "reed_week");
  const CEventInfo* rally = library->FindEvent("inkpot_rally");
  ASSERT_NE(rally, nullptr);
  ASSERT_EQ(rally->GetTierCount(), 2u);
  EXPECT_EQ(rally->GetTier(1)->GetSet(0)->mConditions[0]->GetType(), CONDITION_TYPE_KILLS);
  EXPECT_EQ(rally->GetTier(2)->GetSet(0)->mConditions[0]->GetType(), CONDITION_TYPE_RESULTS);
  EXPECT_EQ(rally->GetTier(1)->GetPrizeCount(), 2u);
  for (u32 t = 1; t <= 2; ++t)
    for (u32 p = 0; p < rally->GetTier(t)->GetPrizeCount(); ++p)
      EXPECT_NE(Shop()->FindItemByName(rally->GetTier(t)->GetPrizeItem(p).c_str()), nullptr)
          << rally->GetTier(t)->GetPrizeItem(p).c_str();
  for (EEventConfig c : {EEventConfig::Awards, EEventConfig::PickupsConfig, EEventConfig::Hud})
    EXPECT_EQ(rally->GetConfig(c, nullptr), 1) << u32(c);
  EXPECT_TRUE(rally->IsForModes(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH));
  EXPECT_NE(rally->GetLevelStats(), nullptr);
  EXPECT_EQ(u32(rally->mTierProgressStat), GetStatId("event_tier_progress"));
}

// The rally's second tier is a match objective: two matches in a row among the best three complete
// it, and with it the event.
TEST_F(EventsLibraryTest, TheSampleRallysMatchTierCompletesAfterTwoMatchesAmongTheBestThree) {
  File("data/qzb/events_archive", ReadSampleText("qzb/events_archive.txt"));
  File("data/qzb/events", ReadSampleText("qzb/events.txt"));
  ASSERT_TRUE(LoadEventsLibrary());
  auto event = Start(CEventsLibrary::Get()->FindEvent("inkpot_rally"), Doc("{ .completed_tiers { .rally_hunter 900 } }"));
  ASSERT_TRUE(event);
  ASSERT_EQ(event->GetCurrentTierNumber(), 2u);
  rec.Clear();
  CChannel level("Level");
  TMatchConfig setup;
  setup.mGameMode = GAME_MODE_SINGLEPLAYER;
  setup.mMatchMode = MATCH_MODE_DEATHMATCH;
  auto play = [&](s32 position) {
    mApplication->SendMessage(TMsgStartMatch{setup, &level});
    TMsgFinishedMatchResults finished;
    finished.mMatch = setup;
    finished.mResult = position == 1 ? MATCH_RESULT_WINNER : MATCH_RESULT_LOSER;
    finished.mPosition = position;
    level.SendMessage(finished);
    mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 60000});
    Flush();
  };
  play(2);
  play(4);  // the fourth place breaks the run
  EXPECT_EQ(event->mState, CEvent::Active);
  play(3);
  EXPECT_EQ(event->mState, CEvent::Active);
  play(1);
  EXPECT_EQ(event->mState, CEvent::Complete);
  std::vector<std::string> done;
  for (const std::string& r : ResultTrace())
    if (r[0] == '1' || r[0] == '3') done.push_back(r);
  EXPECT_EQ(done, (std::vector<std::string>{"1:2", "3:0"}));
}

}  // namespace
}  // namespace qoz::test
