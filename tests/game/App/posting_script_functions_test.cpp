// The posting script functions against a community manager running a small document: the steps each
// start and post call leaves in "POSTING_API_AND_STEP", the requests they queue (picture checks, the
// shortening, the tweet, the Facebook post), the tweet's bound and the picture names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Social/CSocialBridge.h"
#include "Modules/Social/PostingScriptFunctions.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Game/CChannel.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/PriorityQueueRecords.h"
#include "Social/twitter/CTwitter.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "gut/CTranslate.h"
#include "qot/hash/md5.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "support/StatesAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using social::CPriorityQueues;
using NS = qot::HashStringNS;
namespace posting = script::posting;

const char* const kDocument =
    "{ .Communities { .GlenwickLite { } }"
    "  .PriorityQueue [ [ Login 0 ] [ Facebook 0 ] [ Twitter 0 ] [ URLShortener 0 ] [ HTTPCheck 0 ] ] }";
const char* const kHost = "127.0.0.1:8310/web/avatars";

posting::TText Host() { return posting::TText(kHost); }
posting::TText NoHost() { return posting::TText(); }

// A tweet composer that can send, as a phone's.
class TComposer : public social::twitter::ITweetComposer {
 public:
  bool CanSendTweet() override { return true; }
  void Present(const char*, const u8*, u32) override {}
  bool LoadImage(const char*, dtl::vector<u8>&) override { return false; }
  bool GetUserId(social::twitter::TText&) override { return false; }
};

class Posting : public test::StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "save");
    setenv("QOZ_CONNECTION_TYPE", "2", 1);
    unsetenv("QOZ_SOCIAL_URL");
    social::twitter::SetTweetComposer(&composer);
    posting::SetImageHostSource(&Host);
    settings = cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), nullptr, NS("CSettings"), false);
    app->AddService(settings);
    app->AddService(cfg::CreateObject<CTranslate>(0, cfg::TMemoryMonitorInfo(), nullptr));
    application = std::make_unique<CChannel>("Application");
    WriteDocument("data/qzb/Community.bin", kDocument);
    community = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    Add(community);
    for (u32 i = 0; i < 3; ++i) community->Update(16);
    ASSERT_TRUE(community->GetQueue()->IsServiceSetUp(CPriorityQueues::kHTTPCheck));
    Raised().clear();
  }
  void TearDown() override {
    CGameModuleManager* modules = app->GetModuleManager();
    for (IGameModule* module : added) {
      modules->RemoveModule(modules->FindModule(module));
      cfg::DestroyObject(0, module);
    }
    application.reset();
    posting::SetImageHostSource(nullptr);
    social::twitter::SetTweetComposer(nullptr);
    unsetenv("QOZ_CONNECTION_TYPE");
    StatesAppTest::TearDown();
  }
  void WriteDocument(const std::string& path, const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    ASSERT_TRUE(res::SaveResFile(resFileId(path.c_str()), parsed, res::ECompressionType::NONE));
  }
  void Add(IGameModule* module) {
    CGameModuleManager* modules = app->GetModuleManager();
    ASSERT_EQ(modules->EnableModule(modules->AddModule(module)), 1);
    added.push_back(module);
  }
  // The bridge, holding the results of a finished match.
  void FinishMatch(u32 score, u32 kills, u32 deaths) {
    auto* bridge = cfg::CreateObject<social::CSocialBridge>(0);
    Add(bridge);
    TMsgFinishedMatchResults results;
    results.mScore = score, results.mKills = kills, results.mDeaths = deaths;
    application->SendMessage(results);
  }
  // Calls the function by its name, as the states would; the actions it raised.
  std::vector<std::string> Call(const char* name) {
    Raised().clear();
    const TScriptFunctionTable table = script::GetPostingScriptFunctions();
    for (u32 i = 0; i < table.mCount; ++i)
      if (std::string(table.mEntries[i].mName) == name) table.mEntries[i].mPlain();
    return Raised();
  }
  std::string Step() const {
    const char* step = settings->GetString(NS(posting::kStepSetting));
    return step ? step : "";
  }
  const CPriorityQueues::TList& List(u32 service) const { return community->GetQueue()->GetList(service); }
  // The checks queued, as "<address>:<port><path><file>".
  std::vector<std::string> Checks() const {
    std::vector<std::string> out;
    for (const auto* record : List(CPriorityQueues::kHTTPCheck)) {
      const auto& check = static_cast<const social::queue::THTTPCheck&>(*record);
      out.push_back(std::string(check.mAddress.c_str()) + ":" + std::to_string(check.mPort) +
                    check.mServerPath.c_str() + check.mServerFile.c_str());
    }
    return out;
  }
  const social::queue::TTwitterMessageWithImageURL* Tweet() const {
    const auto& list = List(CPriorityQueues::kTwitter);
    return list.empty() ? nullptr : static_cast<const social::queue::TTwitterMessageWithImageURL*>(list.front());
  }
  const social::queue::TFacebookWithImage* Post() const {
    const auto& list = List(CPriorityQueues::kFacebook);
    return list.empty() ? nullptr : static_cast<const social::queue::TFacebookWithImage*>(list.front());
  }

  TComposer composer;
  CSettings* settings = nullptr;
  social::CCommunityManagerModule* community = nullptr;
  std::unique_ptr<CChannel> application;
  std::vector<IGameModule*> added;
};

const std::string kLarge = "127.0.0.1:8310/web/avatars/large/Default.jpg";
const std::string kThumbnail = "127.0.0.1:8310/web/avatars/thumbnails/Default.jpg";

// Each network and screen, online: the start's first step and its answer, then three post calls:
// the steps they leave, and what is queued once all three ran.
struct TStartCase {
  const char* start;
  const char* steps[4];
};
class PostingSteps : public Posting, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(PostingSteps, ThreeCallsAfterTheStartCheckThenPost) {
  const TStartCase& c = GetParam();
  EXPECT_EQ(Call(c.start), std::vector<std::string>{"URL_Service_OK"});
  EXPECT_EQ(Step(), c.steps[0]);
  for (u32 i = 1; i < 4; ++i) {
    EXPECT_TRUE(Call("TARVOCK_POST_WITH_AVATAR_IMAGE").empty());
    EXPECT_EQ(Step(), c.steps[i]) << "after call " << i;
  }
  const bool twitter = std::string(c.start).find("TWITTER") != std::string::npos;
  if (twitter) {
    EXPECT_EQ(Checks(), std::vector<std::string>{"127.0.0.1:8310/web/avatars/large/Default.jpg"});
    ASSERT_EQ(List(CPriorityQueues::kURLShortener).size(), 1u);
    EXPECT_STREQ(static_cast<const social::queue::TURLShortener*>(List(CPriorityQueues::kURLShortener).front())
                     ->mAddress.c_str(),
                 ("http://" + kLarge).c_str());
    // No shortener module answered: the tweet carries the long address it was given.
    ASSERT_NE(Tweet(), nullptr);
    EXPECT_STREQ(Tweet()->mImageAddress.c_str(), ("http://" + kLarge).c_str());
    EXPECT_EQ(Post(), nullptr);
  } else {
    EXPECT_EQ(Checks(), (std::vector<std::string>{"127.0.0.1:8310/web/avatars/thumbnails/Default.jpg",
                                                  "127.0.0.1:8310/web/avatars/large/Default.jpg"}));
    EXPECT_TRUE(List(CPriorityQueues::kURLShortener).empty());
    ASSERT_NE(Post(), nullptr);
    EXPECT_EQ(Tweet(), nullptr);
    EXPECT_TRUE(community->GetServiceSwitch(CPriorityQueues::kFacebook));
  }
  // Once composed, further calls find no step and do nothing.
  EXPECT_TRUE(Call("TARVOCK_POST_WITH_AVATAR_IMAGE").empty());
  EXPECT_EQ(Checks().size(), twitter ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EachNetworkAndScreen, PostingSteps,
    ::testing::Values(
        TStartCase{"TARVOCK_TWITTER_MAIN_MENU_POST",
                   {"TWITTER_MAIN_MENU_CHECK_1", "TWITTER_MAIN_MENU_CHECK_2", "TWITTER_MAIN_MENU_CHECK_3", ""}},
        TStartCase{"TARVOCK_TWITTER_RESULTS_POST",
                   {"TWITTER_RESULTS_MENU_CHECK_1", "TWITTER_RESULTS_MENU_CHECK_2", "TWITTER_RESULTS_MENU_CHECK_3", ""}},
        TStartCase{"TARVOCK_FACEBOOK_MAIN_MENU_POST",
                   {"FACEBOOK_MAIN_MENU_CHECK_1", "FACEBOOK_MAIN_MENU_CHECK_2", "FACEBOOK_MAIN_MENU_CHECK_3", ""}},
        TStartCase{"TARVOCK_FACEBOOK_RESULTS_POST",
                   {"FACEBOOK_RESULTS_MENU_CHECK_1", "FACEBOOK_RESULTS_MENU_CHECK_2", "FACEBOOK_RESULTS_MENU_CHECK_3",
                    ""}}));

// Without network a start goes to the third step: the next call composes at once, a tweet with the
// large picture's address as it is.
TEST_F(Posting, WithoutNetworkTheNextCallComposesAtOnce) {
  setenv("QOZ_CONNECTION_TYPE", "1", 1);
  EXPECT_EQ(Call("TARVOCK_TWITTER_RESULTS_POST"), std::vector<std::string>{"URL_Service_OK"});
  EXPECT_EQ(Step(), "TWITTER_RESULTS_MENU_CHECK_3");
  Call("TARVOCK_POST_WITH_AVATAR_IMAGE");
  EXPECT_EQ(Step(), "");
  ASSERT_NE(Tweet(), nullptr);
  EXPECT_STREQ(Tweet()->mImageAddress.c_str(), ("http://" + kLarge).c_str());
  EXPECT_TRUE(Checks().empty());

  Call("TARVOCK_FACEBOOK_MAIN_MENU_POST");
  EXPECT_EQ(Step(), "FACEBOOK_MAIN_MENU_CHECK_3");
  Call("TARVOCK_POST_WITH_AVATAR_IMAGE");
  EXPECT_EQ(Step(), "");
  ASSERT_NE(Post(), nullptr);
  EXPECT_STREQ(Post()->mA.c_str(), ("http://" + kThumbnail).c_str());
  EXPECT_TRUE(Checks().empty());
}

// The default picture finishes the post from any of the three steps of a network and screen.
class PostingDefault : public Posting, public ::testing::WithParamInterface<const char*> {};

TEST_P(PostingDefault, TheDefaultPicturePostsAtOnce) {
  const char* step = GetParam();
  FinishMatch(900, 3, 1);
  settings->SetString(NS(posting::kStepSetting), step);
  Call("TARVOCK_POST_WITH_DEFAULT_IMAGE");
  EXPECT_EQ(Step(), "");
  EXPECT_TRUE(Checks().empty());
  const bool results = std::string(step).find("RESULTS") != std::string::npos;
  if (step[0] == 'T') {
    ASSERT_NE(Tweet(), nullptr);
    EXPECT_STREQ(Tweet()->mImageAddress.c_str(), posting::kStoreShortLink);
    EXPECT_STREQ(Tweet()->mText.c_str(), results ? "TWITTER_TEXT_RESULTSCORE: 900KILLS: 3DEATHS: 1 " : "TWITTER_TEXT ");
  } else {
    ASSERT_NE(Post(), nullptr);
    EXPECT_STREQ(Post()->mA.c_str(), ("http://" + kThumbnail).c_str());
    EXPECT_STREQ(Post()->mFirst.c_str(), results ? "FACEBOOK_TITLE_RESULT" : "FACEBOOK_TITLE");
    EXPECT_STREQ(Post()->mC.c_str(),
                 results ? "SCORE: 900 KILLS: 3 DEATHS: 1 FACEBOOK_DESCRIPTION" : "FACEBOOK_DESCRIPTION");
    ASSERT_EQ(Post()->mProperties.size(), 1u);
    EXPECT_STREQ(Post()->mProperties[0].second.c_str(), ("http://" + kLarge).c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, PostingDefault,
                         ::testing::Values("TWITTER_MAIN_MENU_CHECK_1", "TWITTER_MAIN_MENU_CHECK_2",
                                           "TWITTER_MAIN_MENU_CHECK_3", "TWITTER_RESULTS_MENU_CHECK_1",
                                           "TWITTER_RESULTS_MENU_CHECK_2", "TWITTER_RESULTS_MENU_CHECK_3",
                                           "FACEBOOK_MAIN_MENU_CHECK_1", "FACEBOOK_MAIN_MENU_CHECK_2",
                                           "FACEBOOK_MAIN_MENU_CHECK_3", "FACEBOOK_RESULTS_MENU_CHECK_1",
                                           "FACEBOOK_RESULTS_MENU_CHECK_2", "FACEBOOK_RESULTS_MENU_CHECK_3"));

// Any other step value posts nothing.
TEST_F(Posting, AnUnknownStepPostsNothing) {
  settings->SetString(NS(posting::kStepSetting), "TWITTER_MAIN_MENU_CHECK_4");
  Call("TARVOCK_POST_WITH_DEFAULT_IMAGE");
  Call("TARVOCK_POST_WITH_AVATAR_IMAGE");
  EXPECT_EQ(Tweet(), nullptr);
  EXPECT_EQ(Post(), nullptr);
  EXPECT_TRUE(Checks().empty());
}

// A device that cannot tweet changes nothing and hears nothing; the services' answer says whether
// the pictures and the shortener are configured; Weibo has no posting.
TEST_F(Posting, WhatTheStartsNeed) {
  social::twitter::SetTweetComposer(nullptr);
  EXPECT_TRUE(Call("TARVOCK_TWITTER_MAIN_MENU_POST").empty());
  EXPECT_EQ(Step(), "");
  // The social network's tweet page is where this desktop tweets.
  setenv("QOZ_SOCIAL_URL", "http://127.0.0.1:8310/social", 1);
  EXPECT_EQ(Call("TARVOCK_TWITTER_MAIN_MENU_POST"), std::vector<std::string>{"URL_Service_OK"});
  unsetenv("QOZ_SOCIAL_URL");
  social::twitter::SetTweetComposer(&composer);
  posting::SetImageHostSource(&NoHost);
  EXPECT_EQ(Call("TARVOCK_TWITTER_MAIN_MENU_POST"), std::vector<std::string>{"URL_Service_Error"});
  EXPECT_EQ(Call("TARVOCK_FACEBOOK_MAIN_MENU_POST"), std::vector<std::string>{"URL_Service_Error"});
  posting::SetImageHostSource(&Host);
  community->SetServiceSwitch(CPriorityQueues::kURLShortener, false);
  EXPECT_EQ(Call("TARVOCK_TWITTER_MAIN_MENU_POST"), std::vector<std::string>{"URL_Service_Error"});
  EXPECT_EQ(Call("TARVOCK_FACEBOOK_MAIN_MENU_POST"), std::vector<std::string>{"URL_Service_OK"});
  settings->SetString(NS(posting::kStepSetting), "");
  EXPECT_TRUE(Call("TARVOCK_WEIBO_MAIN_MENU_POST").empty());
  EXPECT_EQ(Step(), "");
}

// The image host is "name[:port][/path]": a check asks the name on the port for the path, the
// folder and the file; a host that names no port from 1 to 65535 or no name queues nothing.
TEST_F(Posting, ACheckTakesTheHostApart) {
  struct TCase {
    const char* host;
    const char* check;
  } const cases[] = {
      {"127.0.0.1:8310/web/avatars", "127.0.0.1:8310/web/avatars/large/f.jpg"},
      {"127.0.0.1:8310/web/avatars/", "127.0.0.1:8310/web/avatars/large/f.jpg"},
      {"localhost", "localhost:80/large/f.jpg"},
      {"localhost:65535", "localhost:65535/large/f.jpg"},
      {"localhost:0/x", nullptr},
      {"localhost:65536", nullptr},
      {"localhost:80x/y", nullptr},
      {"localhost:/y", nullptr},
      {":8310/y", nullptr},
      {"", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.host);
    const size_t before = Checks().size();
    community->CheckURL(c.host, posting::kLarge, "f.jpg");
    const std::vector<std::string> checks = Checks();
    if (!c.check) {
      EXPECT_EQ(checks.size(), before);
      continue;
    }
    ASSERT_EQ(checks.size(), before + 1);
    EXPECT_EQ(checks.back(), c.check);
  }
}

// The tweet's result parts: each only while text, parts, the picture's link, a space and the game
// link stay within 138 characters (the composer's space and link make 140); the first that does
// not fit ends them.
TEST(PostingTweet, ResultPartsKeepTheTweetWithinItsBound) {
  const char* const labels[3] = {"Score", " Kills", " Deaths"};
  const posting::TPostResult result{1250, 5, 2};
  const std::string link(30, 'l'), game(30, 'g');
  struct TCase {
    u32 textLength;
    const char* parts;
  } const cases[] = {
      // 30 + 1 + 30 = 61 fixed; the parts are 11, 9 and 10 characters.
      {47, "Score: 1250 Kills: 5 Deaths: 2"},  // 47 + 30 + 61 = 138
      {48, "Score: 1250 Kills: 5"},            // the deaths would make 139
      {57, "Score: 1250 Kills: 5"},
      {58, "Score: 1250"},
      {66, "Score: 1250"},
      // Without the game link and its space counted the score would still fit here (67 + 11 + 30 =
      // 108): the tweet would pass 140.
      {67, ""},
      {200, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.textLength);
    const std::string text(c.textLength, 't');
    const posting::TText tweet = posting::TweetText(text.c_str(), labels, &result, link.c_str(), game.c_str());
    EXPECT_EQ(std::string(tweet.c_str()), text + c.parts + " " + game);
    if (c.textLength <= 67) EXPECT_LE(tweet.size() + 1 + link.size(), 140u);
  }
  // Without a result there are no parts; characters, not bytes, are counted.
  EXPECT_STREQ(posting::TweetText("Hi", labels, nullptr, "x", "g").c_str(), "Hi g");
  const std::string accented = std::string(40, 't') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  EXPECT_STREQ(posting::TweetText(accented.c_str(), labels, &result, link.c_str(), game.c_str()).c_str(),
               (accented + "Score: 1250 Kills: 5 Deaths: 2 " + game).c_str());
}

TEST(PostingTweet, OnlyALinkWithoutSchemeGetsHttp) {
  EXPECT_STREQ(posting::WithScheme("https://q.example/a").c_str(), "https://q.example/a");
  EXPECT_STREQ(posting::WithScheme("http://q.example/a").c_str(), "http://q.example/a");
  EXPECT_STREQ(posting::WithScheme("q.example/a").c_str(), "http://q.example/a");
  EXPECT_STREQ(posting::WithScheme(nullptr).c_str(), "http://");
}

// The picture is named after the avatar key as the screenshot batch names it: each 32-bit word of the
// digest from its lowest digit up.
TEST(PostingPictures, TheAvatarKeyIsWrittenNibbleReversed) {
  qot::THashValue<4> key;
  qot::MD5::Digest("abc", 3, key);
  EXPECT_STREQ(posting::AvatarFileName(key).c_str(), "09100589c32df40b6d69f3d7821ef727.jpg");
}

TEST(PostingPictures, TheFacebookMessageLeadsWithTheResult) {
  const char* const labels[3] = {"S", "K", "D"};
  const posting::TPostResult result{7, 8, 9};
  EXPECT_STREQ(posting::FacebookMessage("desc", labels, &result).c_str(), "S: 7 K: 8 D: 9 desc");
  EXPECT_STREQ(posting::FacebookMessage("desc", labels, nullptr).c_str(), "desc");
}

}  // namespace
