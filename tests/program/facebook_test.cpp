// The Facebook publisher through the request queue, against quillbrawler_services' social network:
// the community manager in this process reads a community document that sets up the Facebook
// service; the services, on a free port, hold a player and three friends with their pictures. The
// player connects, his id and name arrive, the three friends with their presence and their pictures
// (PNG files in the caches folder), a post is stored by the network with its "actions" and
// "properties", an invitation, and the log-out. A second run shows the token cache at work, and the
// player's refusal and a cancelled post end as they should.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <strings.h>

#include "App/AppMessages.h"
#include "Modules/Social/CSocialBridge.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/PlayerPhotos.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/CFacebookPublisherInternal.h"
#include "Social/facebook/SocialSdk.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Tick.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "sal/clock.h"
#include "sal/file.h"
#include "sal/social_accounts.h"
#include "support/ServicesProcess.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;
using namespace social;
using facebook::CFacebookPublisher;

bool Online() { return true; }

// A w x h picture of one colour, as PNG in base64.
std::string PictureBase64(u32 w, u32 h, u8 r, u8 g, u8 b) {
  photos::TImage image;
  image.mWidth = w, image.mHeight = h;
  for (u32 i = 0; i < w * h; ++i) {
    image.mPixels.push_back(r), image.mPixels.push_back(g), image.mPixels.push_back(b), image.mPixels.push_back(255);
  }
  dtl::vector<u8> png;
  EXPECT_TRUE(photos::EncodePng(image, png));
  std::string out(4 * ((png.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), png.data(), int(png.size()));
  out.resize(size_t(n));
  return out;
}

class FacebookProgram : public StatesAppTest {
 protected:
  std::string AppConfig() const override { return "{ .CommunityManager { .File \"FbCommunity.bin\" } }"; }
  void SetUp() override {
    StatesAppTest::SetUp();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "cache");
    setenv("QOZ_CACHE_DIR", (mTmp / "cache/").c_str(), 1);
    services.db = mTmp / "services.db";
    services.out = mTmp / "services.txt";
    ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
    setenv("QOZ_SOCIAL_URL", ("http://127.0.0.1:" + std::to_string(services.port) + "/social").c_str(), 1);
    Seed();
    WriteDocument();
  }
  void TearDown() override {
    StopManager();
    StatesAppTest::TearDown();
    services.Stop();
    unsetenv("QOZ_SOCIAL_URL");
    unsetenv("QOZ_CACHE_DIR");
  }
  void Seed() {
    const std::string accounts =
        R"({"accounts": [)"
        R"({"id": "1000", "name": "Quill Player", "picture": ")" + PictureBase64(8, 8, 255, 255, 255) + R"("},)"
        R"({"id": "1001", "name": "Ada", "presence": "active", "picture": ")" + PictureBase64(16, 16, 255, 0, 0) + R"("},)"
        R"({"id": "1002", "name": "Brann", "presence": "idle", "picture": ")" + PictureBase64(32, 16, 0, 255, 0) + R"("},)"
        R"({"id": "1003", "name": "Cato", "picture": ")" + PictureBase64(16, 32, 0, 0, 255) + R"("}]})";
    ASSERT_NE(services.Call("POST", "/admin/social/accounts", accounts).find("\"ok\""), std::string::npos);
    ASSERT_NE(services.Call("POST", "/admin/social/friends", R"({"pairs": [["1000","1001"],["1000","1002"],["1003","1000"]]})")
                  .find("\"ok\""),
              std::string::npos);
    ASSERT_NE(services.Call("POST", "/admin/social/login", R"({"account": "1000"})").find("\"ok\""), std::string::npos);
  }
  void WriteDocument() {
    const std::string text =
        "{ .PriorityQueue [ [ Facebook 0 ] ]\n"
        "  .FacebookConfiguration { .APIKey \"4242\" .Secret \"not-sent\" .WhenToCallPopUp WhenExecuted\n"
        "    .Actions { .ActionWhenLogin FbLogin .ActionWhenPost FbPost .ActionWhenLogout FbLogout\n"
        "               .ActionWhenID FbId .ActionWhenFriends FbFriends .ActionWhenTimeOut FbTimeOut\n"
        "               .ActionWhenInvited FbInvited }\n"
        "    .SecondsToWaitForUserID 30 .SecondsToWaitForUserFriends 30 .Resize { .Width 24 .Height 24 } } }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    ASSERT_TRUE(res::SaveResFile(resFileId("data/qzb/FbCommunity.bin"), parsed, res::ECompressionType::NONE));
  }
  void StartManager() {
    manager = cfg::CreateObject<CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    managerIndex = modules->AddModule(manager);
    ASSERT_EQ(modules->EnableModule(managerIndex), 1);
    manager->GetQueue()->SetNetworkProbe(dtl::delegate<bool()>(&Online));
    ASSERT_TRUE(Pump([&] { return manager->GetStage() == CCommunityManagerModule::kRunning; }));
    ASSERT_TRUE(manager->GetQueue()->IsServiceSetUp(CPriorityQueues::kFacebook));
  }
  void StopManager() {
    if (!manager) return;
    // The manager's place moves when the list drops an earlier removed module: it is looked up.
    app->GetModuleManager()->RemoveModule(app->GetModuleManager()->FindModule(manager));
    cfg::DestroyObject(0, manager);
    manager = nullptr;
  }
  bool Pump(const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      if (manager) manager->Update(16);
      qot::NetUpdate();
      qot::UpdateTasks();
      Step(16);
      sal::SleepMs(1);
    }
    return done();
  }
  bool Idle() {
    CPriorityQueues* queue = manager->GetQueue();
    return queue->GetList(CPriorityQueues::kFacebook).empty() && queue->GetState() == CPriorityQueues::kIdle;
  }
  u32 Ok() { return Count("FacebookPublish_Ok"); }
  // Action names are case-insensitive: the document's ids may come back in another case.
  static u32 Count(const char* name) {
    u32 n = 0;
    for (const std::string& a : Raised()) n += strcasecmp(a.c_str(), name) == 0;
    return n;
  }
  CFacebookPublisher* Publisher() { return CFacebookPublisher::GetInstance(); }

  TServicesProcess services;
  CCommunityManagerModule* manager = nullptr;
  u32 managerIndex = 0;
};

TEST_F(FacebookProgram, LoginIdFriendsPicturesPostInviteAndLogout) {
  StartManager();
  CPriorityQueues* queue = manager->GetQueue();
  EXPECT_FALSE(manager->IsFacebookLoggedIn());
  EXPECT_STREQ(manager->GetFacebookUserId(), "");

  queue->ConnectFacebook();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 1; })) << Count("FacebookPublish_Error");
  EXPECT_EQ(Count("FbLogin"), 1u);
  EXPECT_TRUE(manager->IsFacebookLoggedIn());

  queue->AskFacebookUserID();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 2; }));
  EXPECT_EQ(Publisher()->mUserId, "1000");
  // The social bridge answers a Facebook token query with the logged-in user's id.
  CSocialBridge* bridge = cfg::CreateObject<CSocialBridge>(0);
  ASSERT_EQ(app->GetModuleManager()->EnableModule(app->GetModuleManager()->AddModule(bridge)), 1);
  const auto facebookToken = [&] {
    game::TMsgQueryToken query;
    query.mType = game::TOKEN_TYPE_FACEBOOK;
    bridge->OnQueryToken(&query);
    return std::string(query.mToken.c_str() ? query.mToken.c_str() : "");
  };
  EXPECT_EQ(facebookToken(), "1000");
  EXPECT_EQ(Publisher()->mUserName, "Quill Player");
  EXPECT_FALSE(Publisher()->mAccessToken.empty());
  EXPECT_GT(Publisher()->mTokenExpiry, 0);
  EXPECT_EQ(Count("FbId"), 1u);

  queue->AskFacebookUserFriends(true, true);
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 3 && sdk::CSdk::Get()->GetRequestsInFlight() == 0; }));
  EXPECT_EQ(Count("FbFriends"), 1u);
  EXPECT_EQ(Count("FbTimeOut"), 0u);
  queue::TTextPairs friends;
  Publisher()->GetFriends(friends);
  ASSERT_EQ(friends.size(), 3u);
  const struct {
    const char* id;
    const char* name;
    s32 status;
  } expected[] = {{"1001", "Ada", 0}, {"1002", "Brann", 2}, {"1003", "Cato", 4}};
  for (const auto& e : expected) {
    const CFacebookPublisher::TFriend* record = Publisher()->FindFriend(e.id);
    ASSERT_NE(record, nullptr) << e.id;
    EXPECT_EQ(record->mName, e.name);
    EXPECT_EQ(record->mStatus, e.status) << e.id;
    // The picture is in the caches folder as PNG, at the configured size.
    dtl::vector<u8> bytes;
    {
      const std::string text = ReadWholeFile(mTmp / ("cache/" + std::string(e.id)));
      for (char c : text) bytes.push_back(u8(c));
    }
    photos::TImage image;
    ASSERT_TRUE(photos::Decode(bytes.data(), bytes.size(), image)) << e.id;
    EXPECT_EQ(image.mWidth, 24u);
    EXPECT_EQ(image.mHeight, 24u);
  }
  EXPECT_STREQ(Publisher()->GetFriendName("1002"), "Brann");
  EXPECT_STREQ(Publisher()->GetFriendName("9999"), "");

  // A post with an image, an action link and properties, stored by the network as the dialog got it.
  const queue::TTextPair link{"Play", "https://quillbrawler.example/play"};
  const queue::TTextPairs properties{{"Level", "https://quillbrawler.example/l/7"}};
  queue->PublishFacebookWithImage("I won", "Three kills", "https://quillbrawler.example/win.png", "Quillbrawler",
                                  "https://quillbrawler.example", "", "", &link, &properties);
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 4; }));
  EXPECT_EQ(Count("FbPost"), 1u);
  const std::string posts = services.Call("GET", "/admin/social/posts", "");
  EXPECT_NE(posts.find(R"("actions":"[{name:'Play',link:'https://quillbrawler.example/play'}]")"), std::string::npos) << posts;
  EXPECT_NE(posts.find(R"("properties":"[{text:'%4C%65%76%65%6C',href:')"), std::string::npos) << posts;
  EXPECT_NE(posts.find(R"("picture":"https://quillbrawler.example/win.png")"), std::string::npos) << posts;
  EXPECT_NE(posts.find(R"("app_id":"4242")"), std::string::npos) << posts;
  // The application's secret never leaves the game.
  EXPECT_EQ(posts.find("not-sent"), std::string::npos) << posts;

  queue->InviteFacebookFriends("Join me", "A match in Quillbrawler?");
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 5; }));
  EXPECT_EQ(Count("FbInvited"), 1u);
  EXPECT_NE(services.Call("GET", "/admin/social/requests", "").find("A match in Quillbrawler?"), std::string::npos);

  // The friend's picture read back from the caches folder for its texture "FbID:<id>".
  Publisher()->GetFriendTexture("1001");
  EXPECT_EQ(Publisher()->FindFriend("1001")->mWidth, 24u);
  EXPECT_EQ(Publisher()->FindFriend("1001")->mPixels.size(), 24u * 24u * 4u);
  EXPECT_TRUE(Publisher()->GetFriendTexture("9999").IsEmpty());

  queue->DisconnectFacebook();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 6; }));
  EXPECT_EQ(Count("FbLogout"), 1u);
  EXPECT_FALSE(manager->IsFacebookLoggedIn());
  EXPECT_EQ(facebookToken(), "");
  EXPECT_EQ(Count("FacebookPublish_Error"), 0u);
  app->GetModuleManager()->RemoveModule(app->GetModuleManager()->FindModule(bridge));
  cfg::DestroyObject(0, bridge);
}

TEST_F(FacebookProgram, TokenCacheRefusalAndCancelledPost) {
  StartManager();
  CPriorityQueues* queue = manager->GetQueue();
  queue->ConnectFacebook();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 1; }));
  // The token is cached for the next start, readable by its owner only.
  char path[1024];
  ASSERT_TRUE(sdk::CSdk::CachePath(path, sizeof path));
  EXPECT_TRUE(sal::IsOwnerOnlyFile(path));
  StopManager();

  // Next start: the cached session opens without the login page, which would now refuse.
  ASSERT_NE(services.Call("POST", "/admin/social/accounts",
                          R"({"accounts": [{"id": "1000", "name": "Quill Player", "login": "refuse", "feed": "cancel"}]})")
                .find("\"ok\""),
            std::string::npos);
  StartManager();
  queue = manager->GetQueue();
  EXPECT_TRUE(manager->IsFacebookLoggedIn());
  queue->AskFacebookUserID();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 2; }));
  EXPECT_EQ(Publisher()->mUserId, "1000");

  // The player cancels the feed dialog: done, without the post action.
  queue->PublishFacebook("caption", "description", "name", "https://quillbrawler.example", "", "", nullptr, nullptr);
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 3; }));
  EXPECT_EQ(Count("FbPost"), 0u);

  // Logged out, the next login is refused: the closed session ends the request as done, the task
  // that waited for it does not run.
  queue->DisconnectFacebook();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 4; }));
  queue->AskFacebookUserID();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 5; }));
  EXPECT_EQ(Count("FbId"), 1u);
  EXPECT_FALSE(manager->IsFacebookLoggedIn());
}

// The platform's account service of a phone, played here: its composer posts to the network's feed
// with the session's token, or the player cancels.
struct TComposer : sal::ISocialAccounts {
  TServicesProcess* services = nullptr;
  bool cancel = false;
  u32 opened = 0;
  std::string link;
  bool IsAvailable() override { return true; }
  bool Compose(const char* text, const char* url, const u8* image, u32 imageSize, TComposeDone done,
               void* user) override {
    ++opened;
    link = url ? url : "";
    if (!cancel) {
      sdk::CSession* session = sdk::CSdk::Get()->GetActiveSession();
      const std::string token = session ? session->GetAccessToken().c_str() : "";
      const std::string form = "message=" + std::string(sdk::CSdk::Encode(text).c_str()) +
                               "&link=" + std::string(sdk::CSdk::Encode(url).c_str()) +
                               "&image=" + (image && imageSize ? "yes" : "no");
      services->Call("POST", "/social/dialog/feed?access_token=" + token, form);
    }
    done(cancel ? kCancelled : kDone, user);
    return true;
  }
};

TEST_F(FacebookProgram, CombinedBackEndPostsThroughThePlatformComposer) {
  TComposer composer;
  composer.services = &services;
  sal::SetSocialAccounts(&composer);
  CFacebookPublisher::SetSystemMajorVersion(6);
  StartManager();
  CPriorityQueues* queue = manager->GetQueue();
  queue->AskFacebookUserID();
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 1; })) << Count("FacebookPublish_Error");
  ASSERT_NE(Publisher()->GetBackEnd(), nullptr);
  EXPECT_EQ(Publisher()->GetBackEnd()->GetKind(), facebook::CFacebookPublisherInternal::kNativeAndSDK);
  EXPECT_EQ(Publisher()->mUserId, "1000");
  EXPECT_EQ(Count("FbLogin"), 1u);

  const queue::TTextPair link{"Play", "https://quillbrawler.example/play"};
  // The post's link is a picture: the composer gets it as the post's image.
  const std::string picture = "http://127.0.0.1:" + std::to_string(services.port) + "/social/1001/picture";
  queue->PublishFacebook("caption", "Three kills in a row", "Quillbrawler", picture.c_str(), "", "", &link, nullptr);
  ASSERT_TRUE(Pump([&] { return Idle() && Ok() == 2; })) << Count("FacebookPublish_Error");
  EXPECT_EQ(Count("FbPost"), 1u);
  EXPECT_EQ(composer.link, "https://quillbrawler.example/play");
  const std::string posts = services.Call("GET", "/admin/social/posts", "");
  EXPECT_NE(posts.find(R"("message":"Three kills in a row")"), std::string::npos) << posts;
  EXPECT_NE(posts.find(R"("image":"yes")"), std::string::npos) << posts;

  // The player cancels the composer: an error here, where the SDK's dialog would end as done.
  composer.cancel = true;
  queue->PublishFacebook("caption", "again", "Quillbrawler", "", "", "", &link, nullptr);
  ASSERT_TRUE(Pump([&] { return Idle() && Count("FacebookPublish_Error") == 1; }));
  EXPECT_EQ(Count("FbPost"), 1u);
  EXPECT_EQ(composer.opened, 2u);
  StopManager();
  sal::SetSocialAccounts(nullptr);
  CFacebookPublisher::SetSystemMajorVersion(-1);
}

}  // namespace
}  // namespace qoz::test
