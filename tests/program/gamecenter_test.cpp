// The Game Center platform layer against quillbrawler_services in its own process, each case on a
// layer of its own over the program's game service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "com/gcenter/CGameKit.h"
#include "engine/com/ComTest.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"
#include "support/ServicesProcess.h"

namespace qoz::test {
namespace {

using com::CGameKit;

class GameCenter : public ComTest {
 protected:
  static void SetUpTestSuite() {
    dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                    ("qoz_gamecenter_" + std::to_string(getpid())));
    std::filesystem::remove_all(*dir);
    std::filesystem::create_directories(*dir);
    services = new TServicesProcess();
    services->db = (*dir / "services.db").string();
    services->out = (*dir / "services.txt").string();
    // Clients that have not authenticated are closed soon, to show authenticated ones are not.
    services->extra = {"--game-idle-ms", "300"};
    ASSERT_TRUE(services->Start(0)) << ReadWholeFile(services->out);
    ASSERT_NE(services->gamePort, 0u);
    for (const char* player : {R"({"id":"G:1001","alias":"Inkwell","secret":"s3cret"})",
                               R"({"id":"G:1002","alias":"Quill","secret":"an0ther"})",
                               R"({"id":"G:1003","alias":"Ann","secret":"x"})",
                               R"({"id":"G:1004","alias":"ann","secret":"y"})"})
      ASSERT_NE(services->Call("POST", "/admin/gamecenter/players", player).find("\"ok\""), std::string::npos);
    ASSERT_NE(services->Call("POST", "/admin/gamecenter/friends", R"({"id":"G:1001","friends":["G:1003","G:1004"]})")
                  .find("\"ok\""),
              std::string::npos);
  }
  static void TearDownTestSuite() {
    delete services;
    services = nullptr;
    std::filesystem::remove_all(*dir);
    delete dir;
  }

  void SetUp() override {
    ComTest::SetUp();
    kit = std::make_unique<CGameKit>();
    ASSERT_TRUE(Configure(*kit, "G:1001", "s3cret", "6.0"));
  }
  void TearDown() override {
    kit.reset();
    ComTest::TearDown();
  }

  static bool Configure(CGameKit& layer, const char* player, const char* secret, const char* version) {
    res::EditRes section;
    const std::string json = "{\"Address\":\"127.0.0.1\",\"Port\":" + std::to_string(services->gamePort) +
                             ",\"PlayerId\":\"" + player + "\",\"Secret\":\"" + secret + "\",\"Version\":\"" +
                             version + "\"}";
    res::CRes flat;
    return qot::JSONToEditRes(&section, json.c_str()) && res::EditRes::ToRes(section, flat) &&
           layer.Configure(resLock(&flat));
  }
  // The layer authenticated on its own, before any login.
  bool AuthenticateLayer() {
    int answered = 0;
    struct TSink {
      int* answered;
      void On(const com::TGKError&, const resLock&) { ++*answered; }
    } sink{&answered};
    return kit->Authenticate(CGameKit::THandler(&sink, &TSink::On)) && Pump([&] { return answered == 1; }) &&
           kit->IsAuthenticated();
  }

  static inline std::filesystem::path* dir = nullptr;
  static inline TServicesProcess* services = nullptr;
  std::unique_ptr<CGameKit> kit;
};

// The service closes clients that do not authenticate when they fall silent, but not the player's
// own link: closing it would log the player out.
TEST_F(GameCenter, AnIdleAuthenticatedLinkStaysOpen) {
  ASSERT_TRUE(AuthenticateLayer());
  const u64 until = sal::GetTickMs() + 1200;
  Pump([&] { return sal::GetTickMs() > until; });
  EXPECT_TRUE(kit->IsAuthenticated());
  CGameKit stranger;
  ASSERT_TRUE(Configure(stranger, "G:1002", "wrong", "6.0"));
  int answered = 0;
  struct TSink {
    int* answered;
    void On(const com::TGKError&, const resLock&) { ++*answered; }
  } sink{&answered};
  ASSERT_TRUE(stranger.LoadCategories(CGameKit::THandler(&sink, &TSink::On)));
  ASSERT_TRUE(stranger.Authenticate(CGameKit::THandler(&sink, &TSink::On)));
  ASSERT_TRUE(Pump([&] { return answered == 2; }));
  // Refused, then silent: its link goes, and what it asks after goes over a new one.
  EXPECT_FALSE(stranger.IsAuthenticated());
  const u64 later = sal::GetTickMs() + 1200;
  Pump([&] { return sal::GetTickMs() > later; });
  ASSERT_TRUE(stranger.LoadCategories(CGameKit::THandler(&sink, &TSink::On)));
  ASSERT_TRUE(Pump([&] { return answered == 3; }));
  EXPECT_TRUE(kit->IsAuthenticated());
}

// A score past 64 bits is refused, not stored as the largest value.
TEST_F(GameCenter, AScorePastSixtyFourBitsIsRefused) {
  ASSERT_TRUE(AuthenticateLayer());
  std::vector<s32> codes;
  struct TSink {
    std::vector<s32>* codes;
    void On(const com::TGKError& e, const resLock&) { codes->push_back(e.mCode); }
  } sink{&codes};
  for (const char* value : {"99999999999999999999", "-99999999999999999999", "12"}) {
    res::EditRes edit;
    edit.GetRoot().AddPair(qot::HashStringNS("Category"), res::StrData("quill.kills"));
    edit.GetRoot().AddPair(qot::HashStringNS("Value"), res::StrData(value));
    res::CRes params;
    ASSERT_TRUE(res::EditRes::ToRes(edit, params));
    ASSERT_TRUE(kit->Request("ReportScore", &params, CGameKit::THandler(&sink, &TSink::On)));
  }
  ASSERT_TRUE(Pump([&] { return codes.size() == 3; }));
  EXPECT_EQ(codes, (std::vector<s32>{17, 17, 0}));
}

}  // namespace
}  // namespace qoz::test
