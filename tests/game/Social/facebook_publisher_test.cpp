// The Facebook publisher and its back ends without the network: the configuration table, the friend
// list, the post parameters, the waits, the task protocol's edge cases, the pictures' file names and
// the answers' readers. The loop-back runs against the services' social network are in
// tests/program/facebook_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <fstream>
#include <string>
#include <strings.h>

#include "Social/CPriorityQueues.h"
#include "Social/PlayerPhotos.h"
#include "gal/CTexture.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/CFacebookPublisherInternal.h"
#include "Social/facebook/CFacebookService.h"
#include "Social/facebook/SocialSdk.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "sal/paths.h"
#include "SocialAppTest.h"
#include "support/PeerProcesses.h"

namespace qoz::test {
namespace {

using namespace social;
using facebook::CFacebookPublisher;
using facebook::CFacebookPublisherInternal;
using NS = qot::HashStringNS;
using TText = CFacebookPublisher::TText;

class FacebookPublisher : public SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    setenv("QOZ_CACHE_DIR", (mTmp / "cache/").c_str(), 1);
    sal::GetCachePath();
    // No network here: a request that would need it fails at once.
    sdk::CSdk::Get()->SetBaseURL("");
  }
  void TearDown() override {
    facebook::CFacebookService::Shutdown();
    unsetenv("QOZ_CACHE_DIR");
    unsetenv("QOZ_FACEBOOK_APP_ID");
    SocialAppTest::TearDown();
  }
  static u32 CountI(const char* name) {
    u32 n = 0;
    for (const std::string& a : Raised()) n += strcasecmp(a.c_str(), name) == 0;
    return n;
  }
  CFacebookPublisher* Configured(const std::string& section) {
    const std::string text = "{ .FacebookConfiguration " + section + " }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes document;
    EXPECT_TRUE(res::ParseTextToRes(&in, document)) << text;
    CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
    publisher->LoadConfiguration(resLock(&document));
    return publisher;
  }
  // Queued actions reach the states at their next step.
  void Settle() {
    for (int i = 0; i < 10; ++i) Step(16);
  }
};

TEST_F(FacebookPublisher, TheConfigurationTableAndItsDefaults) {
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  publisher->LoadConfiguration("missing.bin");
  EXPECT_NE(publisher->GetOwnUser(), nullptr);
  EXPECT_TRUE(publisher->mAppId.empty());
  EXPECT_EQ(publisher->mPopUpTiming, 0);
  EXPECT_EQ(publisher->mUserIdWaitLimit, 0u);
  EXPECT_EQ(publisher->mPictureWidth, 0u);

  Configured(
      "{ .APIKey \"AbC123\" .Secret \"s3cret\" .PopUpUI \"data/gui/ui/fb_wait.ui\" .WhenToCallPopUp WhenQueued"
      "  .Actions { .ActionWhenLogin In .ActionWhenTimeOut Late } .SecondsToWaitForUserID 5"
      "  .SecondsToWaitForUserFriends 4294968 .Resize { .Width 64 } }");
  EXPECT_EQ(publisher->mAppId, "AbC123");
  EXPECT_EQ(publisher->mSecret, "s3cret");
  EXPECT_EQ(publisher->mPopUpTiming, CFacebookPublisher::kPopUpWhenQueued);
  EXPECT_EQ(publisher->mLoginAction, NS("In"));
  EXPECT_TRUE(publisher->mPostAction.IsEmpty());
  EXPECT_EQ(publisher->mUserIdWaitLimit, 5000u);
  // Seconds whose milliseconds do not fit are the longest wait there is.
  EXPECT_EQ(publisher->mFriendsWaitLimit, 0xFFFFFFFFu);
  EXPECT_EQ(publisher->mPictureWidth, 64u);
  EXPECT_EQ(publisher->mPictureHeight, 0u);

  // An unknown timing leaves the one there; "Never" sets 0.
  Configured("{ .WhenToCallPopUp Sometimes }");
  EXPECT_EQ(publisher->mPopUpTiming, CFacebookPublisher::kPopUpWhenQueued);
  Configured("{ .WhenToCallPopUp Never .Resize { .Width 2048 .Height 10 } }");
  EXPECT_EQ(publisher->mPopUpTiming, CFacebookPublisher::kPopUpNever);
  EXPECT_EQ(publisher->mPictureWidth, 0u);

  // The bundle's application id wins over the configuration's key.
  setenv("QOZ_FACEBOOK_APP_ID", "777", 1);
  Configured("{ .APIKey \"AbC123\" }");
  EXPECT_EQ(publisher->mAppId, "777");

  // Cells of the wrong kind read as absent.
  CFacebookPublisher::DestroyInstance();
  unsetenv("QOZ_FACEBOOK_APP_ID");
  CFacebookPublisher* fresh = Configured("{ .APIKey [ 1 2 ] .SecondsToWaitForUserID -3 .Actions 7 .Resize \"big\" }");
  EXPECT_TRUE(fresh->mAppId.empty());
  EXPECT_EQ(fresh->mUserIdWaitLimit, 0u);
  EXPECT_TRUE(fresh->mIdAction.IsEmpty());
}

TEST_F(FacebookPublisher, FriendRecordsAndPresence) {
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  queue::TTextPairs out{{"x", "y"}};
  publisher->GetFriends(out);
  EXPECT_TRUE(out.empty());
  const struct {
    const char* presence;
    s32 status;
  } presences[] = {{"active", 0}, {"offline", 1}, {"idle", 2}, {"error", 4}, {"", 4}, {"Active", 4}};
  for (const auto& p : presences) EXPECT_EQ(CFacebookPublisher::StatusOf(p.presence), p.status) << p.presence;

  publisher->AddFriendWithStatus("Ada", "1", "active");
  publisher->AddFriend("", "1");
  publisher->AddFriend("Brann", "2");
  publisher->AddFriendWithStatus("", "2", "idle");
  publisher->GetFriends(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "Ada");
  EXPECT_EQ(publisher->FindFriend("1")->mStatus, 0);
  EXPECT_EQ(publisher->FindFriend("2")->mStatus, 2);
  EXPECT_STREQ(publisher->GetFriendName("2"), "Brann");
  EXPECT_STREQ(publisher->GetFriendName("3"), "");

  publisher->LoadConfiguration(resLock());
  publisher->Shutdown();
  publisher->GetFriends(out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(publisher->GetUserTexture("1").IsEmpty());
}

TEST_F(FacebookPublisher, PostParametersByAttachmentKind) {
  CFacebookPublisher::TParams params;
  const CFacebookPublisher::TAttachmentSWF movie("movie.swf", "pic.png", "cap", "desc");
  const queue::TTextPair link{"Play", "https://q.example/p"};
  CFacebookPublisher::BuildPostParams("42", &movie, "name", "https://q.example", "1001", nullptr, &link, params);
  const char* expected[][2] = {{"app_id", "42"},       {"link", "https://q.example"}, {"name", "name"},
                               {"caption", "cap"},     {"description", "desc"},       {"picture", "pic.png"},
                               {"source", "movie.swf"}, {"actions", "[{name:'Play',link:'https://q.example/p'}]"},
                               {"to", "1001"}};
  ASSERT_EQ(params.size(), sizeof expected / sizeof expected[0]);
  for (u32 i = 0; i < params.size(); ++i) {
    EXPECT_EQ(params[i].first, expected[i][0]);
    EXPECT_EQ(params[i].second, expected[i][1]);
  }

  // An action link with an empty half gives an empty "actions"; properties are percent-encoded, a
  // text of 400 bytes cut to its first 341 (1023 characters).
  const queue::TTextPair half{"", "https://q.example"};
  const queue::TTextPairs properties{{std::string(400, 'a').c_str(), "h"}, {"b c", "x"}};
  CFacebookPublisher::BuildPostParams("42", nullptr, "n", "l", "", &properties, &half, params);
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[3].first, "actions");
  EXPECT_TRUE(params[3].second.empty());
  const std::string text = params[4].second.c_str();
  EXPECT_EQ(text.find("',href:'%68'}"), std::string("[{text:'").size() + 1023);
  EXPECT_NE(text.find("{text:'%62%20%63',href:'%78'}]"), std::string::npos);
}

TEST_F(FacebookPublisher, TheUserIdWaitEndsInTheTimeOutActionUnlessTheIdCameFirst) {
  for (const char* seconds : {"", ".SecondsToWaitForUserID 30"}) {
    const std::string text = std::string("{ .PriorityQueue [ [ Facebook 0 ] ] .FacebookConfiguration { ") + seconds +
                             " .Actions { .ActionWhenID GotId .ActionWhenTimeOut TooLate } } }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes document;
    ASSERT_TRUE(res::ParseTextToRes(&in, document));
    facebook::CFacebookService service;
    CPriorityQueues queue;
    queue.SetService(CPriorityQueues::kFacebook, &service);
    queue.ReadConfiguration(resLock(&document));
    ASSERT_TRUE(queue.IsServiceSetUp(CPriorityQueues::kFacebook));
    Raised().clear();
    queue.AskFacebookUserID();
    queue.Update(16);  // dispatched: the request fails here, the wait runs
    EXPECT_TRUE(facebook::CFacebookService::IsWaitingForUserId());
    if (seconds[0]) queue.OnAction(NS("GotId"));
    for (int i = 0; i < 5; ++i) queue.Update(16);
    // Without a limit the next update raises it; with one, the id came first.
    EXPECT_EQ(CountI("TooLate"), seconds[0] ? 0u : 1u) << seconds;
    EXPECT_FALSE(facebook::CFacebookService::IsWaitingForUserId());
    facebook::CFacebookService::Shutdown();
  }
}

TEST_F(FacebookPublisher, BackEndProtocolEdges) {
  CFacebookPublisher* publisher = Configured("{ .APIKey \"42\" .Actions { .ActionWhenPost Posted .ActionWhenFriends Fr } }");
  // Without the platform's account service the SDK back end is chosen.
  EXPECT_FALSE(publisher->IsLoggedIn());
  ASSERT_NE(publisher->GetBackEnd(), nullptr);
  auto* backEnd = static_cast<facebook::CFacebookPublisherInternal_SDK*>(publisher->GetBackEnd());
  EXPECT_EQ(backEnd->GetKind(), CFacebookPublisherInternal::kSDK);

  // The feed dialog's completion arriving twice acts once: here the request cannot start, so the
  // first completion is an error, and a late second one says nothing.
  CFacebookPublisher::TParams params;
  backEnd->doTask(CFacebookPublisher::kTaskPublish, &params, true);
  EXPECT_EQ(backEnd->GetCurrentTask(), CFacebookPublisher::kTaskNone);
  sdk::TAnswer completed;
  completed.mStatus = 200;
  const char* body = R"({"post_id":"1_2"})";
  completed.mBody = reinterpret_cast<const u8*>(body);
  completed.mSize = u32(std::strlen(body));
  backEnd->OnFeedAnswer(completed);
  Settle();
  EXPECT_EQ(CountI("FacebookPublish_Error"), 1u);
  EXPECT_EQ(CountI("FacebookPublish_Ok"), 0u);
  EXPECT_EQ(CountI("Posted"), 0u);

  // A friends answer without "frienddetails" leaves the list empty and still ends as done, with
  // the friends action; a row without presence or with a null one has status 4.
  const char* none = R"({"data":[{"name":"allfriends","fql_result_set":[{"uid2":5}]}]})";
  backEnd->addFriendsFrom(reinterpret_cast<const u8*>(none), u32(std::strlen(none)), false);
  Settle();
  EXPECT_TRUE(publisher->GetFriendList().empty());
  EXPECT_EQ(CountI("FacebookPublish_Ok"), 1u);
  EXPECT_EQ(CountI("Fr"), 1u);
  const char* rows =
      R"({"data":[{"fql_result_set":[{"uid":9}]},{"name":"frienddetails","fql_result_set":[)"
      R"({"uid":5,"name":"A","online_presence":null},{"uid":"6","name":"B"},{"uid":7.5},{"name":"no id"}]}]})";
  backEnd->addFriendsFrom(reinterpret_cast<const u8*>(rows), u32(std::strlen(rows)), false);
  ASSERT_EQ(publisher->GetFriendList().size(), 2u);
  EXPECT_EQ(publisher->FindFriend("5")->mStatus, 4);
  EXPECT_EQ(publisher->FindFriend("6")->mStatus, 4);

  // Log-out while nobody is logged in still raises the action and ends as done.
  publisher->mLogoutAction = NS("Out");
  publisher->Disconnect();
  Settle();
  EXPECT_EQ(CountI("Out"), 1u);
  EXPECT_EQ(CountI("FacebookPublish_Ok"), 3u);

  // A 200 answer that is no JSON object (a proxy's page, a cut body) fails the query: no friends
  // action, no "done", the list as it was.
  sdk::TAnswer page;
  page.mStatus = 200;
  const char* html = "<html>busy</html>";
  page.mBody = reinterpret_cast<const u8*>(html);
  page.mSize = u32(std::strlen(html));
  const u32 friendsActions = CountI("Fr");
  backEnd->HandleFriendsAnswer(page);
  Settle();
  EXPECT_EQ(CountI("FacebookPublish_Error"), 2u);
  EXPECT_EQ(CountI("FacebookPublish_Ok"), 3u);
  EXPECT_EQ(CountI("Fr"), friendsActions);
  EXPECT_EQ(publisher->GetFriendList().size(), 2u);
}

// A log-in that cannot be made (no social network to ask here) ends its request as done, as a
// closed session does, and says at once that it failed, so that a screen waiting for the log-in
// does not wait for good; a log-out raises no such failure.
TEST_F(FacebookPublisher, AFailedLogInIsRaisedAtOnceBesideTheRequestsEnd) {
  CFacebookPublisher* publisher = Configured("{ .APIKey \"42\" .Actions { .ActionWhenLogin In } }");
  Raised().clear();
  publisher->Connect();
  EXPECT_EQ(CountI(CFacebookPublisher::kLoginFailedAction), 1u);
  Settle();
  EXPECT_EQ(CountI("FacebookPublish_Ok"), 1u);
  EXPECT_EQ(CountI("In"), 0u);
  EXPECT_FALSE(publisher->IsLoggedIn());
  publisher->Disconnect();
  Settle();
  EXPECT_EQ(CountI(CFacebookPublisher::kLoginFailedAction), 1u);
}

TEST_F(FacebookPublisher, ASecondSessionRequestWhileTheFirstOpensIsDropped) {
  // A port nobody answers on: the login stays open while nothing is pumped.
  sdk::CSdk::Get()->SetBaseURL("http://127.0.0.1:9/social");
  CFacebookPublisher* publisher = Configured("{ .APIKey \"42\" }");
  publisher->Connect();
  auto* backEnd = static_cast<facebook::CFacebookPublisherInternal_SDK*>(publisher->GetBackEnd());
  ASSERT_NE(backEnd->GetOwnSession(), nullptr);
  EXPECT_EQ(backEnd->GetOwnSession()->GetState(), sdk::kOpening);
  EXPECT_FALSE(backEnd->isDoingNothing());
  const u32 inFlight = sdk::CSdk::Get()->GetRequestsInFlight();
  publisher->RequestUserCredentials();
  EXPECT_EQ(sdk::CSdk::Get()->GetRequestsInFlight(), inFlight);
  EXPECT_EQ(backEnd->GetCurrentTask(), CFacebookPublisher::kTaskNone);

  // The combined back end drops a request while its login waits for the permission's answer.
  facebook::CFacebookPublisherInternal_Native_And_SDK combined;
  CFacebookPublisher::TParams credentials{{"apikey", "42"}};
  combined.setup();
  combined.createSessionWithCredentials(credentials, CFacebookPublisher::kTaskConnect, nullptr);
  EXPECT_TRUE(combined.IsGrantingAccess());
  const u32 before = sdk::CSdk::Get()->GetRequestsInFlight();
  combined.createSessionWithCredentials(credentials, CFacebookPublisher::kTaskUserCredentials, nullptr);
  EXPECT_EQ(sdk::CSdk::Get()->GetRequestsInFlight(), before);
}

TEST_F(FacebookPublisher, SetupClosesACachedSessionOfTheOtherBackEnd) {
  char path[1024];
  ASSERT_TRUE(sdk::CSdk::CachePath(path, sizeof path));
  const struct {
    const char* permissions;
    bool combined;
    bool kept;
  } cases[] = {{"email,publish_actions", false, false},
               {"email,friends_online_presence,publish_stream,publish_actions", false, true},
               {"email,friends_online_presence,publish_stream,publish_actions", true, false},
               {"email,publish_actions", true, true}};
  for (const auto& c : cases) {
    sdk::CSdk::Shutdown();
    sdk::CSdk::Get()->SetBaseURL("");
    std::ofstream(path) << "42\ntoken\n" << (std::time(nullptr) + 3600) << "\n" << c.permissions << "\n";
    std::unique_ptr<CFacebookPublisherInternal> backEnd;
    if (c.combined) backEnd = std::make_unique<facebook::CFacebookPublisherInternal_Native_And_SDK>();
    else backEnd = std::make_unique<facebook::CFacebookPublisherInternal_SDK>();
    backEnd->setup();
    EXPECT_EQ(backEnd->isLoggedIn(), c.kept) << c.permissions << c.combined;
    // A closed session's token is cleared from the cache file as well.
    EXPECT_EQ(std::ifstream(path).good(), c.kept) << c.permissions << c.combined;
  }
}

TEST_F(FacebookPublisher, PicturesAreStoredOnlyUnderDigitIdsAndNeverOnFailure) {
  CFacebookPublisher* publisher = Configured("{ .Resize { .Width 8 .Height 8 } }");
  photos::TImage image;
  image.mWidth = image.mHeight = 4;
  for (int i = 0; i < 64; ++i) image.mPixels.push_back(200);
  dtl::vector<u8> png;
  ASSERT_TRUE(photos::EncodePng(image, png));
  EXPECT_TRUE(publisher->StorePicture("1001", png.data(), png.size()));
  for (const char* id : {"../1001", "10/01", "..", "", "12a", "123456789012345678901234567890123"})
    EXPECT_FALSE(publisher->StorePicture(id, png.data(), png.size())) << id;
  const std::string stored = ReadWholeFile(mTmp / "cache/1001");
  ASSERT_FALSE(stored.empty());

  // A failed download (an error answer or no picture) writes nothing over the cached picture, with
  // a picture size configured too.
  publisher->LoadConfiguration(resLock());
  const char* garbage = "not a png";
  for (s32 status : {404, 200}) {
    sdk::TAnswer answer;
    answer.mStatus = status;
    answer.mBody = reinterpret_cast<const u8*>(garbage);
    answer.mSize = u32(std::strlen(garbage));
    EXPECT_FALSE(publisher->StorePicture("1001", answer.mBody, answer.mSize));
  }
  EXPECT_EQ(ReadWholeFile(mTmp / "cache/1001"), stored);
  // The stored picture is read back at the configured size for the texture.
  publisher->AddFriend("Ada", "1001");
  publisher->GetFriendTexture("1001");
  EXPECT_EQ(publisher->FindFriend("1001")->mWidth, 8u);
  EXPECT_EQ(publisher->FindFriend("1001")->mPixels.size(), 8u * 8u * 4u);
}

// The cached picture becomes the texture "FbID:<id>" of its record; the own-user record keeps its
// picture whatever id later asks; a texture a layout keeps past the publisher's end is not reloaded
// from records that went.
TEST_F(FacebookPublisher, PicturesBecomeTexturesNamedAfterTheId) {
  LoadGraphics();
  CFacebookPublisher* publisher = Configured("{ }");
  photos::TImage image;
  image.mWidth = 3, image.mHeight = 2;
  for (int i = 0; i < 24; ++i) image.mPixels.push_back(u8(40 + i));
  dtl::vector<u8> png;
  ASSERT_TRUE(photos::EncodePng(image, png));
  ASSERT_TRUE(publisher->StorePicture("42", png.data(), png.size()));
  publisher->AddFriend("Ada", "42");
  const galTexture texture = publisher->GetFriendTexture("42");
  ASSERT_FALSE(texture.IsEmpty());
  EXPECT_EQ(texture.GetWidth(), 3);
  EXPECT_EQ(publisher->GetFriendTexture("42").GetTexture().get(), texture.GetTexture().get());
  const galTexture own = publisher->GetUserTexture("42");
  ASSERT_FALSE(own.IsEmpty());
  EXPECT_EQ(publisher->GetUserTexture("7").GetTexture().get(), own.GetTexture().get());
  publisher->Shutdown();
  gal::CTexture* kept = const_cast<gal::CTexture*>(texture.GetTexture().get());
  EXPECT_FALSE(kept->Invalidate());
}

TEST_F(FacebookPublisher, TheComposerLinkOfAnActionsText) {
  const struct {
    const char* actions;
    const char* link;
  } cases[] = {{"[{name:'Play',link:'https://q.example/p'}]", "https://q.example/p"},
               {"[{name:'Play'}]", ""},
               {"", ""},
               {"link:a link:b", "a link:b"}};
  for (const auto& c : cases)
    EXPECT_EQ(facebook::CFacebookPublisherInternal_Native_And_SDK::LinkOfActions(c.actions), c.link) << c.actions;
}

TEST_F(FacebookPublisher, TheAnswersReadersBoundWhatTheyTake) {
  dtl::vector<sdk::TFriendRow> rows;
  bool found = false;
  std::string big = R"({"data":[{"name":"frienddetails","fql_result_set":[)";
  for (u32 i = 0; i < sdk::kMaxRows + 10; ++i) big += (i ? "," : "") + std::string(R"({"uid":)") + std::to_string(i + 1) + "}";
  big += "]}]}";
  EXPECT_TRUE(sdk::ReadFriendRows(reinterpret_cast<const u8*>(big.data()), u32(big.size()), rows, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(rows.size(), sdk::kMaxRows);
  const std::string longName = R"({"data":[{"name":"frienddetails","fql_result_set":[{"uid":1,"name":")" +
                               std::string(300, 'x') + "\xc3\xa9" + R"("},{"uid":9007199254740993},{"uid":-1}]}]})";
  EXPECT_TRUE(sdk::ReadFriendRows(reinterpret_cast<const u8*>(longName.data()), u32(longName.size()), rows, found));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].mName.size(), sdk::kMaxNameBytes);
  EXPECT_FALSE(sdk::ReadFriendRows(reinterpret_cast<const u8*>("[]"), 2, rows, found));

  TText id, name;
  const char* user = R"({"id":"100","name":"Q"})";
  EXPECT_TRUE(sdk::ReadUser(reinterpret_cast<const u8*>(user), u32(std::strlen(user)), id, name));
  EXPECT_EQ(id, "100");
  EXPECT_EQ(sdk::ReadDialogResult(reinterpret_cast<const u8*>(R"({"cancelled":true})"), 18), sdk::kDialogNotCompleted);
  TText app, token;
  s64 expiry = 0;
  sdk::TTexts permissions;
  const char cache[] = "42\ntok\n123\na,b\n";
  EXPECT_TRUE(sdk::ReadTokenCache(cache, sizeof cache - 1, app, token, expiry, permissions));
  EXPECT_EQ(permissions.size(), 2u);
  EXPECT_FALSE(sdk::ReadTokenCache("42\ntok\n12x\n", 11, app, token, expiry, permissions));
  EXPECT_TRUE(sdk::IsDigitsId("123"));
  EXPECT_FALSE(sdk::IsDigitsId("1/2"));
}

}  // namespace
}  // namespace qoz::test
