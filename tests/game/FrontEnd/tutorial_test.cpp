// The tutorials: the slide providers (slides by device tag, the indicator row following the
// highlight, countdown texts), and the tutorial module's requirements, completion, visibility queries
// and saved state, inside an application with game states, a fake GUI and the channel "Application";
// the configuration is a text resource in the scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Data/EventQueries.h"
#include "Data/StatIds.h"
#include "Events/CEvent.h"
#include "FrontEnd/CTutorialGameModule.h"
#include "FrontEnd/CTutorialProvider.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "gut/CGameDataQuery.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResModule.h"
#include "support/StatesAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;

const char* const kConfig =
    "{ .slides_tutorials {"
    "    .first_match { .tutorial_provider TutorialSlides .slide_idx_provider TutorialDots"
    "      .slides { .tablet [ t1 ] .default [ move shoot look ] } }"
    "    .broken { .tutorial_provider BrokenSlides .slide_idx_provider \"\" .slides { .default [ a ] } } }"
    "  .tutorials_completed_on_buy { .starter_pack [ first_match shop ] } }";

class Tutorials : public test::StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    std::filesystem::create_directories(mTmp / "data/qzb");
    applicationChannel = std::make_unique<CChannel>("Application");
    application = applicationChannel.get();
  }
  void TearDown() override {
    module.reset();
    applicationChannel.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  void Start(const char* config = kConfig) {
    WriteFile("data/qzb/tutorials.config.bin", config);
    module = std::make_unique<CTutorialGameModule>();
    data = module->GetData();
    ASSERT_NE(data, nullptr);
  }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  static CPropTable Args(std::initializer_list<std::pair<const char*, const char*>> ids) {
    CPropTable t;
    for (const auto& [k, v] : ids) t.Add(NS(k), NS(v));
    return t;
  }
  // A visibility query of the module's provider, bound from its description text.
  float Visible(const std::string& description) {
    WriteFile("query.bin", description);
    const resLock lock(qot::GetResManager()->Load(resFileId("query.bin")));
    gui::CGameDataQuery query;
    data->BindQuery(&query, lock);
    query.mProvider = data;
    const float v = query.GetFloat();
    data->UnbindQuery(&query);
    query.mProvider = nullptr;
    return v;
  }

  std::unique_ptr<CChannel> applicationChannel;
  CChannel* application = nullptr;
  std::unique_ptr<CTutorialGameModule> module;
  CTutorialGameModule::TData* data = nullptr;
};

TEST(TutorialCountdown, DaysHoursMinutesSeconds) {
  char text[128];
  FormatRemainingTime(90061, text, sizeof text);
  EXPECT_STREQ(text, "1d 01h 01m 01s");
  FormatRemainingTime(59, text, sizeof text);
  EXPECT_STREQ(text, "0d 00h 00m 59s");
  FormatRemainingTime(0xFFFFFFFFu, text, sizeof text);
  EXPECT_STREQ(text, "49710d 06h 28m 15s");
}

// The slide list of the device's first tag that "slides" has, else "default".
TEST_F(Tutorials, SlidesByDeviceTag) {
  WriteFile("slides.bin", "{ .tablet [ t ] .phone [ p ] .default [ d ] }");
  const resLock slides(qot::GetResManager()->Load(resFileId("slides.bin")));
  struct {
    std::vector<const char*> tags;
    const char* first;
  } const kCases[] = {{{"watch", "phone", "tablet"}, "p"}, {{"watch"}, "d"}, {{}, "d"}, {{"", "tablet"}, "t"}};
  for (const auto& c : kCases) {
    dtl::vector<const char*> tags;
    for (const char* t : c.tags) tags.push_back(t);
    EXPECT_STREQ(CTutorialProvider::ChooseSlides(slides, tags).Item(0u).AsString(""), c.first) << c.first;
  }
  WriteFile("none.bin", "{ .tablet [ t ] }");
  const resLock none(qot::GetResManager()->Load(resFileId("none.bin")));
  EXPECT_FALSE(CTutorialProvider::ChooseSlides(none, dtl::vector<const char*>()).IsValid());
}

// A sequence of three slides: both providers count three, "slide" numbers from 1, the indicator row
// marks the highlighted slide (the first before any highlight); a description without an indicator
// provider's name is refused and registers nothing.
TEST_F(Tutorials, SlideProviders) {
  Start();
  CTutorialProvider* slides = *data->mProviders.get(NS("first_match"));
  ASSERT_NE(slides, nullptr);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("TutorialSlides")), slides);
  gui::IInformationProvider* dots = gui::IInformationProvider::Find(NS("TutorialDots"));
  ASSERT_EQ(dots, slides->GetSlideIndexProvider());
  EXPECT_EQ(slides->GetCount(), 3);
  EXPECT_EQ(dots->GetCount(), 3);
  slides->SetCurrentItem(2);
  EXPECT_EQ(slides->GetValue(NS("slide")), 3.0f);
  EXPECT_STREQ(slides->GetText(NS("file")), "look");
  slides->SetCurrentItem(7);
  EXPECT_STRCASEEQ(slides->GetText(NS("file")), "file") << "past the slides: the key's own text (an id)";
  EXPECT_STRCASEEQ(slides->GetText(NS("event_remaining_time")), "event_remaining_time") << "no live event";
  EXPECT_EQ(slides->GetValue(NS("ingame")), 0.0f);
  auto active = [&] {
    std::vector<float> a;
    for (s32 i = 0; i < 3; ++i) {
      dots->SetCurrentItem(i);
      a.push_back(dots->GetValue(NS("active")));
    }
    return a;
  };
  EXPECT_EQ(active(), (std::vector<float>{1, 0, 0}));
  const u32 stamp = dots->GetChangeStamp();
  slides->SetHighlightObject(1);
  EXPECT_EQ(active(), (std::vector<float>{0, 1, 0}));
  EXPECT_NE(dots->GetChangeStamp(), stamp);
  EXPECT_EQ(data->mProviders.get(NS("broken")), nullptr);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("BrokenSlides")), nullptr);
  // The module's end takes its providers out of the registry.
  module.reset();
  EXPECT_EQ(gui::IInformationProvider::Find(NS("TutorialSlides")), nullptr);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("TutorialDots")), nullptr);
}

// The completion check: an empty id is an error, completion and its save, a game mode the match
// configuration does not play, an unknown mode, and no answer at all.
TEST_F(Tutorials, CompletionCheckAndItsRequirements) {
  Start();
  ASSERT_EQ(module->Init(), 1);
  Trigger("TARVOCK_CheckTutorialCompleted");
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK__ERROR"});
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_NOT_completed"});
  const u32 before = data->GetChangeStamp();
  Trigger("TARVOCK_SetTutorialCompleted", Args({{"tutorial", "first_match"}}));
  const u32 saved = data->GetChangeStamp();
  EXPECT_NE(saved, before) << "completion is saved";
  Trigger("TARVOCK_SetTutorialCompleted", Args({{"tutorial", "first_match"}, {"set", "TRUE"}}));
  EXPECT_EQ(data->GetChangeStamp(), saved) << "completing it again saves nothing";
  EXPECT_EQ(data->mCompleted.size(), 1u);
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_completed"});
  // Nobody answers the match configuration: its mode stays -1.
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}, {"game_mode", "SINGLEPLAYER"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_RequirementsFailed"});
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}, {"game_mode", "BRAWL"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_ERROR"});
  struct TMatch : CWeakRefTarget {
    s32 mode = 1;  // a multiplayer match
    void OnQuery(const TMsgQueryMatchConfig* q) { q->mConfig->mGameMode = mode; }
  } match;
  application->RegisterCallback<TMsgQueryMatchConfig>(&match, &TMatch::OnQuery);
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}, {"game_mode", "SINGLEPLAYER"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_RequirementsFailed"});
  match.mode = 0;
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}, {"game_mode", "SINGLEPLAYER"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_completed"});
  application->RemoveAllCallbacks(&match);
  // Un-completing saves; reset empties the list.
  Trigger("TARVOCK_SetTutorialCompleted", Args({{"tutorial", "first_match"}, {"set", "false"}}));
  EXPECT_TRUE(data->mCompleted.empty());
  module->End();
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}}));
  EXPECT_TRUE(Raised().empty()) << "the triggers go with End";
}

// A tutorial's minimum level is the active player profile's level; without an active player profile
// the level test passes.
TEST_F(Tutorials, TheMinimumLevelIsTheActivePlayersLevel) {
  Start();
  ASSERT_EQ(module->Init(), 1);
  Trigger("TARVOCK_SetTutorialCompleted", Args({{"tutorial", "first_match"}}));
  auto check = [&](u32 minLevel) {
    CPropTable arguments;
    arguments.Add(NS("tutorial"), NS("first_match"));
    arguments.Add(NS("min_level"), minLevel);
    Trigger("TARVOCK_CheckTutorialCompleted", arguments);
    return Raised();
  };
  CUserProfile* previous = CUserProfile::GetDeviceProfile();
  CUserProfile user;
  CUserProfile::SetDeviceProfile(&user);
  EXPECT_EQ(check(5), std::vector<std::string>{"TARVOCK_first_match_completed"}) << "no player profile";
  WriteFile("player.bin", "{ .name \"Ann\" .Alias \"Ann\" .body_type female .stats { .experience_points [ add 0 ] } }");
  const resLock player(qot::GetResManager()->Load(resFileId("player.bin")));
  ASSERT_EQ(user.AddPlayerProfile(player), 0);
  user.SetActivePlayerProfile(0);
  ASSERT_NE(user.GetActivePlayerProfile(), nullptr);
  user.GetActivePlayerProfile()->SetStat(STAT_LEVEL, 4.0f);
  struct Row {
    u32 minLevel;
    const char* raised;
  } rows[] = {{5, "TARVOCK_first_match_RequirementsFailed"},
              {4, "TARVOCK_first_match_completed"},
              {3, "TARVOCK_first_match_completed"},
              {0, "TARVOCK_first_match_completed"}};
  for (const Row& r : rows) EXPECT_EQ(check(r.minLevel), std::vector<std::string>{r.raised}) << r.minLevel;
  user.SetActivePlayerProfile(-1);
  CUserProfile::SetDeviceProfile(previous);
  module->End();
}

// The active live event's remaining time on the tutorial slides, as days, hours, minutes and seconds.
TEST_F(Tutorials, TheSlidesTellTheActiveEventsRemainingTime) {
  Start();
  CTutorialProvider* slides = *data->mProviders.get(NS("first_match"));
  ASSERT_NE(slides, nullptr);
  struct TEvents : CWeakRefTarget {
    CEvent* event = nullptr;
    void OnQuery(const TMsgQueryActiveEvent* q) { const_cast<TMsgQueryActiveEvent*>(q)->mEvent = event; }
  } events;
  application->RegisterCallback<TMsgQueryActiveEvent>(&events, &TEvents::OnQuery);
  CEvent event;
  events.event = &event;
  struct Row {
    s32 remaining;
    const char* text;
  } rows[] = {{90061, "1d 01h 01m 01s"}, {59, "0d 00h 00m 59s"}, {0, "0d 00h 00m 00s"}, {-5, "0d 00h 00m 00s"}};
  for (const Row& r : rows) {
    event.mRemaining = r.remaining;
    EXPECT_STREQ(slides->GetText(NS("event_remaining_time")), r.text) << r.remaining;
  }
  events.event = nullptr;
  EXPECT_STRCASEEQ(slides->GetText(NS("event_remaining_time")), "event_remaining_time") << "no active event";
  application->RemoveAllCallbacks(&events);
}

// Visibility: the GUI's query shows a tutorial that may show (and keeps it shown), an exclusive one
// only while no other shows, none whose prerequisites are not all completed; the trigger's action
// names are cut at 63 characters.
TEST_F(Tutorials, Visibility) {
  Start();
  ASSERT_EQ(module->Init(), 1);
  EXPECT_EQ(Visible("[ TutorialModule IsTutorialVisible a ]"), 0.0f);
  EXPECT_EQ(Visible("[ TutorialModule CheckTutorialVisible a ]"), 1.0f);
  EXPECT_EQ(Visible("[ TutorialModule IsTutorialVisible a ]"), 1.0f);
  EXPECT_EQ(Visible("[ TutorialModule CheckTutorialVisible b { .exclusive true } ]"), 0.0f);
  EXPECT_EQ(data->mVisible.size(), 1u);
  EXPECT_EQ(Visible("[ TutorialModule CheckTutorialVisible c { .prerequisites [ a ] } ]"), 0.0f)
      << "nothing completed";
  Trigger("TARVOCK_SetTutorialVisible", Args({{"tutorial", "a"}, {"set", "false"}}));
  EXPECT_EQ(Visible("[ TutorialModule CheckTutorialVisible b { .exclusive true } ]"), 1.0f);
  Trigger("TARVOCK_CheckTutorialVisible", Args({{"tutorial", "b"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_b_visible"});
  const std::string longId(70, 'x');
  Trigger("TARVOCK_CheckTutorialVisible", Args({{"tutorial", longId.c_str()}}));
  ASSERT_EQ(Raised().size(), 1u);
  EXPECT_EQ(Raised()[0], ("TARVOCK_" + longId).substr(0, 63));
  EXPECT_EQ(Visible("[ TutorialModule Unknown a ]"), 0.0f);
  module->End();
}

// Live events' tutorials add to the configuration's: sequences and buy rules stay within their bounds
// over every message, while a sequence already there is still replaced and a full configuration
// (every sequence and rule the bounds allow) is taken whole.
TEST_F(Tutorials, LiveEventsAddWithinTheBounds) {
  auto config = [](const std::string& prefix, u32 sequences, u32 rules) {
    std::string text = "{ .slides_tutorials {";
    for (u32 i = 0; i < sequences; ++i)
      text += " ." + prefix + std::to_string(i) + " { .tutorial_provider " + prefix + "S" + std::to_string(i) +
              " .slide_idx_provider " + prefix + "D" + std::to_string(i) + " .slides { .default [ a b ] } }";
    text += " } .tutorials_completed_on_buy {";
    for (u32 i = 0; i < rules; ++i) text += " ." + prefix + "item" + std::to_string(i) + " [ t ]";
    return text + " } }";
  };
  Start(config("base", CTutorialGameModule::kMaxSequences, CTutorialGameModule::kMaxBuyRules).c_str());
  EXPECT_EQ(data->mProviders.size(), CTutorialGameModule::kMaxSequences);
  EXPECT_EQ(data->mCompletedOnBuy.size(), CTutorialGameModule::kMaxBuyRules);
  for (const char* prefix : {"event", "later"}) {
    WriteFile("event.bin", config(prefix, CTutorialGameModule::kMaxSequences, CTutorialGameModule::kMaxBuyRules));
    const resLock lock(qot::GetResManager()->Load(resFileId("event.bin")));
    application->SendMessage(TMsgAddTutorials{&lock});
  }
  EXPECT_EQ(data->mProviders.size(), CTutorialGameModule::kMaxSequences);
  EXPECT_EQ(data->mCompletedOnBuy.size(), CTutorialGameModule::kMaxBuyRules);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("eventS0")), nullptr) << "a sequence past the bound registers nothing";
  WriteFile("again.bin", "{ .slides_tutorials { .base0 { .tutorial_provider againS .slide_idx_provider againD"
                         " .slides { .default [ x y z ] } } } }");
  const resLock again(qot::GetResManager()->Load(resFileId("again.bin")));
  application->SendMessage(TMsgAddTutorials{&again});
  CTutorialProvider* replaced = *data->mProviders.get(NS("base0"));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetCount(), 3);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("againS")), replaced);
}

// The saved state is held as it was loaded until the online profile answers: a save meanwhile writes
// it back unchanged. Without the online profile service the first Init takes its place (status 1):
// the saved ids count and later saves write the list.
TEST_F(Tutorials, TheSavedStateIsHeldThenCounts) {
  Start();
  WriteFile("saved.bin", "{ .completed [ first_match first_match ] .other 5 }");
  const resLock saved(qot::GetResManager()->Load(resFileId("saved.bin")));
  ASSERT_TRUE(data->LoadState(saved));
  data->SetTutorialCompleted(NS("second"), true);
  auto written = [&] {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    root.SetType(res::TYPE_DICT);
    data->Save(root);
    res::CRes flat;
    EXPECT_TRUE(root.ToRes(flat));
    const resLock lock(&flat);
    std::vector<std::string> ids;
    const resLock list = lock.DictFind(NS("completed"));
    for (u32 i = 0; i < list.GetSize(); ++i) ids.push_back(list.Item(i).AsString(""));
    return std::make_pair(ids, lock.DictFind(NS("other")).IsValid());
  };
  EXPECT_EQ(written(), std::make_pair(std::vector<std::string>{"first_match", "first_match"}, true));
  ASSERT_EQ(module->Init(), 1);
  EXPECT_EQ(written(), std::make_pair(std::vector<std::string>{"second", "first_match", "first_match"}, false));
  Trigger("TARVOCK_CheckTutorialCompleted", Args({{"tutorial", "first_match"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_first_match_completed"});
  EXPECT_TRUE(data->IsPersistent());
  module->End();
}

// The online profile ready with its own data: its ids join the list (duplicates kept, the checks
// unaffected), and the profile keeps the state from then on, in its data slot 1.
TEST_F(Tutorials, TheOnlineProfileTakesTheStateOver) {
  Start();
  WriteFile("profile.bin", "{ .completed [ first_match ] }");
  struct TProfile : CWeakRefTarget {
    resLock answer;
    std::vector<u32> sets;
    void OnQuery(const TMsgQueryUserProfileData* q) {
      if (q->mSlot == 1 && q->mData) *q->mData = res::CRes(answer);
    }
    void OnSet(const TMsgSetUserProfileData* s) { sets.push_back(s->mSlot); }
  } profile;
  profile.answer = resLock(qot::GetResManager()->Load(resFileId("profile.bin")));
  application->RegisterCallback<TMsgQueryUserProfileData>(&profile, &TProfile::OnQuery);
  application->RegisterCallback<TMsgSetUserProfileData>(&profile, &TProfile::OnSet);
  data->SetTutorialCompleted(NS("first_match"), true);
  application->SendMessage(TMsgOnlineProfileStatusChanged{2, {}});
  EXPECT_TRUE(data->IsPersistent()) << "other statuses are ignored";
  application->SendMessage(TMsgOnlineProfileStatusChanged{3, {}});
  EXPECT_FALSE(data->IsPersistent()) << "status 3: the profile keeps the state";
  EXPECT_EQ(data->mCompleted.size(), 2u);
  EXPECT_TRUE(profile.sets.empty()) << "the profile had its own data: nothing moved into it";
  data->SetTutorialCompleted(NS("second"), true);
  EXPECT_EQ(profile.sets, std::vector<u32>{1});
  application->RemoveAllCallbacks(&profile);
  profile.answer = resLock();
}

// The online profile ready without data of its own: the held entry counts and moves into its slot 1
// as it was saved.
TEST_F(Tutorials, TheHeldStateMovesIntoAnEmptyProfile) {
  Start();
  WriteFile("saved.bin", "{ .completed [ first_match ] }");
  const resLock saved(qot::GetResManager()->Load(resFileId("saved.bin")));
  ASSERT_TRUE(data->LoadState(saved));
  struct TProfile : CWeakRefTarget {
    std::vector<std::string> moved;
    void OnSet(const TMsgSetUserProfileData* s) {
      res::CRes flat;
      ASSERT_TRUE(s->mRoot && s->mRoot->ToRes(flat));
      const resLock list = resLock(&flat).DictFind(NS("completed"));
      for (u32 i = 0; i < list.GetSize(); ++i) moved.push_back(list.Item(i).AsString(""));
    }
  } profile;
  application->RegisterCallback<TMsgSetUserProfileData>(&profile, &TProfile::OnSet);
  application->SendMessage(TMsgOnlineProfileStatusChanged{3, {}});
  EXPECT_EQ(profile.moved, std::vector<std::string>{"first_match"});
  EXPECT_FALSE(data->IsPersistent());
  EXPECT_TRUE(data->IsCompleted(NS("first_match")));
  EXPECT_FALSE(data->HeldRoot().IsValid());
  application->RemoveAllCallbacks(&profile);
}

}  // namespace
