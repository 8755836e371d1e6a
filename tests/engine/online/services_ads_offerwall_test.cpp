// The ad network (/ads/) and the offer wall (/offerwall/) as quillbrawler_services plays them:
// interstitials served, failing or never answered as /admin/ scripts them per location; tap points
// credited by /admin/, spent only when the balance holds them, kept in the database across a
// restart; every request names the application, and /admin/ asks for its token.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Services.h"
#include "engine/sal/TempDir.h"

namespace {

using namespace quill::services;

const std::string kAds = R"("app_id": "4f2c9a1b7d3e5f60718293a4", "signature": "0123456789abcdef")";
const std::string kWall = R"("app_id": "6b1f2e3d", "secret_key": "Q1w2E3r4", "user": "player-7")";

class ServicesAdsOfferWall : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  void Open() {
    std::string error;
    ASSERT_TRUE(services.Open(mTmp / "services.db", error)) << error;
    services.SetAdminToken("t");
  }
  THttpReply Call(const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& token = "t") {
    const std::string text = method + " " + path + " HTTP/1.1\r\nAuthorization: Bearer " + token +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    THttpRequest r;
    ParseHttpRequest(text.data(), text.size(), r);
    return services.Handle(r);
  }
  std::string Fetch(const std::string& location, THttpReply* out = nullptr) {
    THttpReply r = Call("POST", "/ads/fetch", "{" + kAds + R"(, "location": ")" + location + R"("})");
    if (out) *out = r;
    return r.body;
  }
  std::string Wall(const char* what, const std::string& extra = "") {
    return Call("POST", std::string("/offerwall/") + what, "{" + kWall + extra + "}").body;
  }

  qoz::test::TempDir mTmp;
  CServices services;
};

TEST_F(ServicesAdsOfferWall, InterstitialsFollowTheirScripts) {
  ASSERT_EQ(Call("POST", "/admin/ads/script", R"({"location": "menu_Promo", "outcome": "serve", "show_ms": 40, "delay_ms": 20})").status, 200);
  ASSERT_EQ(Call("POST", "/admin/ads/script", R"({"location": "shop_Promo", "outcome": "fail"})").status, 200);
  ASSERT_EQ(Call("POST", "/admin/ads/script", R"({"location": "quiet", "outcome": "silent", "hold_ms": 500})").status, 200);
  THttpReply reply;
  EXPECT_EQ(Fetch("menu_Promo", &reply), R"({"status":"ok","location":"menu_Promo","show_ms":40})");
  EXPECT_EQ(reply.delayMs, 20);
  EXPECT_EQ(Fetch("shop_Promo"), R"({"status":"failed","location":"shop_Promo"})");
  Fetch("quiet", &reply);
  EXPECT_TRUE(reply.drop);
  EXPECT_EQ(reply.delayMs, 500);
  // Unscripted: served with the default time; "*" scripts every location without one of its own.
  EXPECT_EQ(Fetch("other"), R"({"status":"ok","location":"other","show_ms":3000})");
  Call("POST", "/admin/ads/script", R"({"location": "*", "outcome": "fail"})");
  EXPECT_EQ(Fetch("other"), R"({"status":"failed","location":"other"})");
  EXPECT_EQ(Fetch("menu_Promo", &reply).find("\"ok\"") != std::string::npos, true);
  Call("POST", "/ads/show", "{" + kAds + R"(, "location": "menu_Promo"})");
  const std::string events = Call("GET", "/admin/ads/events").body;
  EXPECT_NE(events.find(R"({"kind":"show","location":"menu_Promo"})"), std::string::npos) << events;
}

TEST_F(ServicesAdsOfferWall, BadRequestsAndScriptsAreRefused) {
  const std::string longest(255, 'l'), tooLong(256, 'l');
  EXPECT_EQ(Call("POST", "/ads/fetch", "{" + kAds + R"(, "location": ")" + longest + R"("})").status, 200);
  struct TCase {
    const char* path;
    std::string body;
    int status;
  } cases[] = {
      {"/ads/fetch", "{" + kAds + R"(, "location": ")" + tooLong + R"("})", 400},
      {"/ads/fetch", R"({"location": "menu"})", 401},
      {"/ads/fetch", "[1, 2]", 400},
      {"/ads/nothing", "{" + kAds + R"(, "location": "menu"})", 404},
      {"/offerwall/points", R"({"user": "player-7"})", 401},
      {"/offerwall/spend", "{" + kWall + R"(, "amount": 0})", 400},
      {"/offerwall/spend", "{" + kWall + R"(, "amount": 1000001})", 400},
      {"/offerwall/spend", "{" + kWall + R"(, "amount": 2.5})", 400},
      {"/admin/ads/script", R"({"location": "menu", "outcome": "maybe"})", 400},
      {"/admin/ads/script", R"({"location": "menu", "outcome": "serve", "show_ms": 60001})", 400},
      {"/admin/offerwall/credit", R"({"user": "player-7", "points": -5})", 400},
      {"/admin/offerwall/credit", R"({"user": "player-7", "points": 1000001})", 400},
  };
  for (const TCase& c : cases) EXPECT_EQ(Call("POST", c.path, c.body).status, c.status) << c.path << " " << c.body;
  EXPECT_EQ(Call("POST", "/admin/offerwall/credit", R"({"user": "player-7", "points": 5})", "wrong").status, 401);
  EXPECT_EQ(Call("GET", "/admin/ads/events", "", "wrong").status, 401);
}

TEST_F(ServicesAdsOfferWall, TapPointsAreCreditedSpentOnceAndKeptAcrossARestart) {
  EXPECT_EQ(Wall("connect"), R"({"connected":true})");
  EXPECT_NE(Call("GET", "/admin/offerwall/users").body.find("player-7"), std::string::npos);
  EXPECT_EQ(Wall("points"), R"({"points":0,"earned":0})");
  EXPECT_EQ(Call("POST", "/admin/offerwall/credit", R"({"user": "player-7", "points": 25})").body, R"({"points":25})");
  EXPECT_EQ(Wall("points"), R"({"points":25,"earned":25})");
  EXPECT_EQ(Wall("points"), R"({"points":25,"earned":0})");  // earned is told once
  EXPECT_EQ(Wall("spend", R"(, "amount": 30)"), R"({"success":false,"error":"not enough tap points","points":25})");
  // A scripted refusal keeps the points.
  Call("POST", "/admin/offerwall/script", R"({"fail_spends": 1})");
  EXPECT_EQ(Wall("spend", R"(, "amount": 25)").find(R"("success":false)"), 1u);
  EXPECT_EQ(Wall("spend", R"(, "amount": 25)"), R"({"success":true,"spent":25,"points":0})");
  EXPECT_EQ(Wall("spend", R"(, "amount": 25)").find(R"("success":false)"), 1u);
  Call("POST", "/admin/offerwall/credit", R"({"user": "player-7", "points": 10})");
  services.Close();
  Open();
  EXPECT_EQ(Wall("points"), R"({"points":10,"earned":10})");
  // Two spends of one balance at once: exactly one passes.
  std::vector<std::string> answers(2);
  std::thread a([&] { answers[0] = Wall("spend", R"(, "amount": 10)"); });
  std::thread b([&] { answers[1] = Wall("spend", R"(, "amount": 10)"); });
  a.join();
  b.join();
  EXPECT_EQ((answers[0].find("\"success\":true") != std::string::npos) +
                (answers[1].find("\"success\":true") != std::string::npos),
            1)
      << answers[0] << " " << answers[1];
}

TEST_F(ServicesAdsOfferWall, ViewsLastTheScriptedTime) {
  EXPECT_EQ(Wall("offers"), R"({"show_ms":1500})");
  EXPECT_EQ(Wall("fullscreen"), R"({"available":true,"show_ms":1500})");
  Call("POST", "/admin/offerwall/script", R"({"show_ms": 80, "fullscreen": false})");
  EXPECT_EQ(Wall("offers"), R"({"show_ms":80})");
  EXPECT_EQ(Wall("fullscreen"), R"({"available":false})");
  EXPECT_EQ(Call("POST", "/admin/offerwall/script", R"({"show_ms": 600001})").status, 400);
}

}  // namespace
