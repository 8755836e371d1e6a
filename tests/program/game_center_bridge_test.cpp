// The Game Center bridge in this process against quillbrawler_services' platform game service, over
// the platform layer the test installs as the application does: the local player's authentication
// (one at a time, its id and alias, the errors that raise "GameCenterIDReceived" and the one that
// does not), the views' close, the achievements' reset, and the players' photos downloaded into the
// photo cache, scaled to the friends catalogue's size, bounded and read back; the friends catalogue
// downloads a photo for each friend that came without one.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Social/CCommunityManagerModule.h"
#include "Social/CCommunityServices.h"
#include "Social/CPriorityQueues.h"
#include "Social/CFriends.h"
#include "Social/IGameCenter.h"
#include "Social/PlayerPhotos.h"
#include "com/comQueryResults.h"
#include "com/comUser.h"
#include "com/gcenter/CGameKit.h"
#include "gut/CGameModuleManager.h"
#include "qot/hash/base64.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/tick/Tick.h"
#include "sal/clock.h"
#include "support/GameServiceSetUp.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;
using social::CFriends;

std::string PngBase64(int width, int height, u8 r, u8 g, u8 b) {
  std::vector<u8> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = 255;
  std::vector<u8> png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<u8>*>(context);
        o->insert(o->end(), static_cast<u8*>(data), static_cast<u8*>(data) + size);
      },
      &png, width, height, 4, pixels.data(), width * 4);
  qot::CDynamicMemOutputStream out;
  qot::Base64Encode(png.data(), u32(png.size()), out);
  return std::string(reinterpret_cast<const char*>(out.mData), out.mSize);
}

class User : public com::IUser {
 public:
  NS GetId() const override { return mId; }
  qot::HashStringCS GetName() const override { return mName; }
  bool IsFriend() const override { return true; }
  NS mId;
  qot::HashStringCS mName;
};

class GameCenterBridge : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    cache = mTmp / "cache/";
    std::filesystem::create_directories(cache);
    setenv("QOZ_CACHE_DIR", cache.c_str(), 1);
    StartGameService(services, mTmp.Path(), kit);
  }
  void TearDown() override {
    social::GameCenter_Shutdown();
    CFriends::DestroyInstance();
    if (manager) {
      app->GetModuleManager()->RemoveModule(app->GetModuleManager()->FindModule(manager));
      cfg::DestroyObject(0, manager);
    }
    StatesAppTest::TearDown();
    com::SetGameKit(nullptr);
    kit.End();
    services.Stop();
    unsetenv("QOZ_CACHE_DIR");
  }
  bool Pump(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::UpdateTasks();
      Step(10);
      sal::SleepMs(1);
    }
    return done();
  }
  void Admin(const char* path, const std::string& body) {
    ASSERT_NE(services.Call("POST", path, body).find("\"ok\""), std::string::npos) << path << " " << body;
  }
  // The bridge's player authenticated, as the community manager's first ask does.
  void Authenticate() {
    social::GameCenter_RequestPlayer(true);
    ASSERT_TRUE(Pump([] { return Count("GameCenterIDReceived") > 0; }));
    ASSERT_TRUE(social::GameCenter_IsAuthenticated());
  }
  // The photo downloads ask for the community manager in the module manager.
  void AddCommunityManager() {
    manager = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    app->GetModuleManager()->AddModule(manager);
  }
  std::string PhotoPath(const char* id) {
    char path[1024];
    EXPECT_TRUE(social::photos::CachePath(id, path, sizeof path));
    return path;
  }

  TServicesProcess services;
  com::CGameKit kit;
  std::string cache;
  social::CCommunityManagerModule* manager = nullptr;
};

TEST_F(GameCenterBridge, OneAuthenticationAtATimeGivesThePlayersIdAndAlias) {
  EXPECT_FALSE(social::GameCenter_IsAuthenticated());
  EXPECT_FALSE(social::GameCenter_IsNotConnected());  // no bridge yet
  social::GameCenter_RequestPlayer(true);
  EXPECT_TRUE(social::GameCenter_IsAuthenticating());
  const u32 asked = kit.GetInFlight();
  social::GameCenter_RequestPlayer(true);
  EXPECT_EQ(kit.GetInFlight(), asked);
  ASSERT_TRUE(Pump([] { return Count("GameCenterIDReceived") > 0; }));
  for (int i = 0; i < 20; ++i) Pump([] { return false; }, 1);
  EXPECT_EQ(Count("GameCenterIDReceived"), 1u);
  EXPECT_TRUE(social::GameCenter_IsAuthenticated() && social::GameCenter_IsConnected());
  char id[32] = "untouched", name[32] = "";
  social::GameCenter_GetPlayerID(id, sizeof id);
  social::GameCenter_GetPlayerName(name, sizeof name);
  EXPECT_STREQ(id, "G:1001");
  EXPECT_STREQ(name, "Inkwell");
  // Too small for the identifier and its terminator: the buffer is left as it was.
  char small[6] = "abcde";
  social::GameCenter_GetPlayerID(small, sizeof small);
  EXPECT_STREQ(small, "abcde");
  // Known now: the next ask answers at once.
  social::GameCenter_RequestPlayer(true);
  EXPECT_EQ(Count("GameCenterIDReceived"), 2u);
}

// A bridge that knows the player answers inside the queue's ask: the queue is not left paused.
TEST_F(GameCenterBridge, TheQueueResumesOnAnAnswerGivenAtOnce) {
  Authenticate();
  if (HasFatalFailure()) return;
  social::CPriorityQueues* queue = social::CPriorityQueues::GetInstance();
  social::CCommunityNeighbours neighbours;
  queue->SetNeighbours(&neighbours);
  // The queue hears the answer through the action filter the community manager installs.
  auto filter = [](const NS& action) { return social::CPriorityQueues::GetInstance()->OnAction(action); };
  states->AddActionFilter(CGameStates::TFilter(+filter));
  queue->AskGameCenterPlayerID();
  EXPECT_EQ(Count("GameCenterIDReceived"), 2u);
  EXPECT_FALSE(queue->IsPaused());
  states->RemoveActionFilter(CGameStates::TFilter(+filter));
  social::CPriorityQueues::Shutdown();
}

TEST_F(GameCenterBridge, AnAskWithoutAuthenticationAlwaysAnswers) {
  social::GameCenter_RequestPlayer(false);
  EXPECT_EQ(Count("GameCenterIDReceived"), 1u);
  char id[32] = "stale";
  social::GameCenter_GetPlayerID(id, sizeof id);
  EXPECT_STREQ(id, "");
}

TEST_F(GameCenterBridge, AuthenticationErrorsRaiseTheAnswerExceptInProgress) {
  Admin("/admin/gamecenter/script", R"({"op":"Authenticate","code":7,"domain":"GKErrorDomain"})");
  social::GameCenter_RequestPlayer(true);
  ASSERT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  for (int i = 0; i < 20; ++i) Pump([] { return false; }, 1);
  EXPECT_EQ(Count("GameCenterIDReceived"), 0u);
  EXPECT_TRUE(social::GameCenter_IsNotConnected());
  // Any other error answers, with the strings as they were.
  Admin("/admin/gamecenter/script", R"({"op":"Authenticate","code":2,"domain":"GKErrorDomain"})");
  social::GameCenter_RequestPlayer(true);
  ASSERT_TRUE(Pump([] { return Count("GameCenterIDReceived") > 0; }));
  EXPECT_FALSE(social::GameCenter_IsAuthenticated());
}

TEST_F(GameCenterBridge, AClosedViewEndsTheBridgeUntilTheNextAsk) {
  Authenticate();
  if (HasFatalFailure()) return;
  social::GameCenter_ShowLeaderboards();
  ASSERT_NE(gui::IInformationProvider::Find(NS("GameCenterLeaderboards")), nullptr);
  EXPECT_TRUE(social::GameCenter_ViewDone());
  EXPECT_EQ(social::GameCenter_GetInstance(), nullptr);
  EXPECT_FALSE(social::GameCenter_IsAuthenticated());
  EXPECT_EQ(gui::IInformationProvider::Find(NS("GameCenterLeaderboards")), nullptr);
  EXPECT_FALSE(social::GameCenter_ViewDone());
  // A bridge with a callback keeps living: the callback hears the close.
  social::GameCenter_RequestPlayer(true);
  static int sClosed = 0;
  sClosed = 0;
  social::GameCenter_GetInstance()->mCallback = social::IGameCenter::TCallback(+[] { ++sClosed; });
  social::GameCenter_ShowAchievements();
  EXPECT_TRUE(social::GameCenter_ViewDone());
  EXPECT_EQ(sClosed, 1);
  EXPECT_TRUE(social::GameCenter_IsAuthenticated());
}

TEST_F(GameCenterBridge, ResettingAchievementsEmptiesThePlayersProgress) {
  Authenticate();
  if (HasFatalFailure()) return;
  bool answered = false;
  int achievements = -1;
  struct TAnswer {
    bool* answered;
    int* count;
    void On(const com::TGKError&, const resLock& answer) {
      *answered = true;
      *count = int(com::GameKitArraySize(answer, "Achievements"));
    }
  } listener{&answered, &achievements};
  ASSERT_TRUE(kit.ReportAchievement("quill.first_blood", 50.0, com::CGameKit::THandler(&listener, &TAnswer::On)));
  ASSERT_TRUE(Pump([&] { return answered; }));
  social::GameCenter_ResetAchievements();
  // The entry point lets the instance go; the request in flight holds its bridge until answered.
  EXPECT_EQ(social::GameCenter_GetInstance(), nullptr);
  ASSERT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  answered = false;
  ASSERT_TRUE(kit.LoadAchievements(com::CGameKit::THandler(&listener, &TAnswer::On)));
  ASSERT_TRUE(Pump([&] { return answered; }));
  EXPECT_EQ(achievements, 0);
}

TEST_F(GameCenterBridge, PhotosAreDownloadedScaledAndReadBack) {
  Admin("/admin/gamecenter/players", R"({"id":"G:1003","alias":"Ann","secret":"x"})");
  Admin("/admin/gamecenter/photos", R"({"id":"G:1003","png":")" + PngBase64(20, 10, 200, 40, 60) + "\"}");
  Admin("/admin/gamecenter/players", R"({"id":"G:1007","alias":"Wide","secret":"x"})");
  Admin("/admin/gamecenter/photos", R"({"id":"G:1007","png":")" + PngBase64(1025, 1, 1, 2, 3) + "\"}");
  // Nobody asks for photos before the player is known, nor without the community manager.
  social::GameCenter_LoadPlayerPhoto("G:1003");
  EXPECT_EQ(kit.GetInFlight(), 0u);
  Authenticate();
  if (HasFatalFailure()) return;
  social::GameCenter_LoadPlayerPhoto("G:1003");
  EXPECT_EQ(kit.GetInFlight(), 0u);
  AddCommunityManager();
  social::GameCenter_LoadPlayerPhoto("G:1003");
  ASSERT_TRUE(Pump([&] { return std::filesystem::exists(PhotoPath("G:1003")); }));
  u32 width = 0, height = 0, bpp = 0;
  char* pixels = nullptr;
  ASSERT_TRUE(social::GameCenter_LoadCachedPhoto("G:1003", width, height, bpp, pixels));
  EXPECT_EQ(width * 1000 + height, 20010u);  // no size asked: the photo's own
  EXPECT_EQ(u8(pixels[0]), 200);
  cfg::DestroyObjects<char>(0, pixels);
  EXPECT_TRUE(social::GameCenter_IsCachedPhotoFresh("G:1003"));

  // With the catalogue's size the photo is scaled to it.
  const char* configuration = "{ .FriendsConfiguration { .Resize { .Width 48 .Height 48 } } }";
  res::EditRes edit;
  res::CRes document;
  ASSERT_TRUE(qot::JSONToEditRes(&edit, R"({"FriendsConfiguration":{"Resize":{"Width":48,"Height":48}}})") &&
              res::EditRes::ToRes(edit, document))
      << configuration;
  CFriends::GetInstance()->Load(resLock(&document));
  social::GameCenter_LoadPlayerPhoto("G:1003");
  ASSERT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  ASSERT_TRUE(social::GameCenter_LoadCachedPhoto("G:1003", width, height, bpp, pixels));
  EXPECT_EQ(width * 1000 + height, 48048u);
  cfg::DestroyObjects<char>(0, pixels);

  // A photo past 1024 pixels a side is refused: no file, as without a photo.
  social::GameCenter_LoadPlayerPhoto("G:1007");
  ASSERT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(PhotoPath("G:1007")));
  // The local player's photo: he has none, so none is cached and his record has no texture.
  social::GameCenter_LoadLocalPlayerPhoto();
  ASSERT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(PhotoPath("G:1001")));
}

TEST_F(GameCenterBridge, AFriendWithoutAPictureHasHisPhotoDownloadedAtEachRefresh) {
  Authenticate();
  if (HasFatalFailure()) return;
  AddCommunityManager();
  CFriends* friends = CFriends::GetInstance();
  friends->Load(resLock());
  auto refresh = [&] {
    com::CFriendsList* list = cfg::CreateObject<com::CFriendsList>(0);
    for (const char* id : {"G:1003", "G:1004"}) {
      User* user = cfg::CreateObject<User>(0);
      user->Init();
      user->mId = NS(id);
      user->mName = qot::HashStringCS(id);
      list->mFriends.push_back(comUser(user));
    }
    friends->RefreshFrom(comFriendsList(list));
  };
  refresh();
  EXPECT_EQ(kit.GetInFlight(), 2u);
  ASSERT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  refresh();
  EXPECT_EQ(kit.GetInFlight(), 2u);
}

}  // namespace
}  // namespace qoz::test
