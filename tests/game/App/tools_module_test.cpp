// The tools module: the tool's commands and their answers as the tool reads them (every catalogue
// item once by slot, the profile with the announced user id, purchases through the shop's request),
// commands it ignores (unknown, missing, too long), the action log pushed on every third step of
// 400 ms, and its server: on 127.0.0.1 with this run's token in a file only the user reads, gone at
// the end; and no module without "developer_mode".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Actions/CActionLogMgr.h"
#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Tools/CToolsGameModule.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "WebSockets/CWebSocketHost.h"
#include "WebSockets/WebSocketMessages.h"
#include "game/Data/DataTestRes.h"
#include "gut/DebugCommands.h"
#include "qot/debug/CTextWriter.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/paths.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"
#include "support/StatesAppTest.h"
#include "gut/CGameModuleManager.h"

namespace qoz::test {
namespace {

using namespace game;

// Items of several slots, for either body or one, one hidden, with and without display names; the
// shop orders each slot by level.
// The longest name the catalogue takes.
const std::string kLongName(CShopDesc::kMaxTextLength - 1, 'q');
std::string Catalogue() {
  return R"({ .shop_items {
  .rifle { .name "rifle" .display_name "SHOP_RIFLE" .level 2 .price 100 .coin Grind .slot weapon .icon "gui/rifle" .large_icon "gui/rifle_l" }
  .pistol { .name "pistol" .level 1 .price 50 .coin Grind .slot weapon }
  .coat_m { .name "coat_m" .level 1 .coin Grind .slot body .body_type male }
  .coat_f { .name "coat_f" .level 1 .coin Grind .slot body .body_type female }
  .no_head { .name "no_head" .level 0 .coin Grind .slot head .hidden always }
  .hood { .name "hood" .level 1 .price 10 .coin Premium .slot head }
  .long { .name ")" + kLongName + R"(" .level 1 .coin Grind .slot armor }
  .golden { .name "golden" .level 1 .coin RealMoney .slot weapon_skin .bundles [ "rifle" ] } } })";
}

std::string Json(const res::CEditResRef& root) {
  qot::CDynamicMemOutputStream out(256);
  qot::EditResToJSON(&out, root, false);
  return std::string(reinterpret_cast<const char*>(out.mData), out.mSize > 0 ? out.mSize - 1 : 0);
}

// What the tool receives and what reaches "Application".
struct TWatch : CWeakRefTarget {
  std::vector<std::string> sent;
  std::vector<TMsgBuyRequest> buys;
  void OnSend(const TMsgWebSocketSendCommand* m) { sent.push_back(Json(*m->mCommand)); }
  void OnBuy(const TMsgBuyRequest* m) { buys.push_back(*m); }
};

class ToolsModuleTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    // The string table meets other spellings of the answer's keys first.
    mSpellings = {qot::HashStringNS("Command"), qot::HashStringNS("ITEMS"), qot::HashStringNS("Player_Profile")};
    mApplication = std::make_unique<CChannel>("Application");
    mApplication->RegisterCallback<TMsgBuyRequest>(&mWatch, &TWatch::OnBuy);
    mCatalogue = std::make_unique<datatest::TextRes>(Catalogue());
    ASSERT_TRUE(mCatalogue->ok);
    ASSERT_TRUE(CShopInventory::Get()->Load(mCatalogue->root()));
    mModule = std::make_unique<CToolsGameModule>();
    mModule->GetChannel().RegisterCallback<TMsgWebSocketSendCommand>(&mWatch, &TWatch::OnSend);
  }
  void TearDown() override {
    if (mStarted) mModule->End();
    mModule.reset();
    mProfiles.reset();
    mApplication.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    RuntimeTest::TearDown();
  }
  // Started without a server of its own: settings that cannot be used.
  void StartWithoutServer() {
    mModule->ConfigureInvalid("test", &Quiet);
    ASSERT_EQ(mModule->Init(), 1);
    mStarted = true;
  }
  static void Quiet(const char*, bool) {}
  // The command as the manager delivers it: the dictionary of the text's JSON.
  void Command(const std::string& json) {
    res::EditRes tree;
    qot::JSONToEditRes(&tree, json.c_str());
    const res::CEditResRef root = tree.GetRoot();
    TMsgWebSocketCommandReceived received;
    received.mCommand = &root;
    mModule->GetChannel().SendMessage(received);
  }
  std::string Answer(const std::string& json) {
    mWatch.sent.clear();
    Command(json);
    EXPECT_EQ(mWatch.sent.size(), 1u) << json;
    return mWatch.sent.empty() ? std::string() : mWatch.sent.back();
  }

  std::vector<qot::HashStringNS> mSpellings;
  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<datatest::TextRes> mCatalogue;
  std::unique_ptr<CToolsGameModule> mModule;
  std::unique_ptr<CProfilesGameModule> mProfiles;
  TWatch mWatch;
  bool mStarted = false;
  AssertCapture mAsserts;
};

// Every item once, slot 0 first, each slot in shop order; the hidden one too, both bodies' coats;
// icons left out, the display name (or the name) as "decorated_name".
TEST_F(ToolsModuleTest, GetProductsListsEveryItemOnceBySlot) {
  StartWithoutServer();
  const std::string answer = Answer(R"({"command":"GetProducts"})");
  EXPECT_EQ(answer.rfind(R"({"command":"ItemsList","items":[)", 0), 0u) << answer;
  // Slots weapon (0), head, body, armor, weapon skin.
  const std::vector<std::string> order = {"pistol", "rifle", "no_head", "hood", "coat_m", "coat_f", kLongName, "golden"};
  // Each item's dictionary starts with its name (the key in the spelling the string table met first).
  std::string lowered = answer;
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t at = 0;
  for (const std::string& name : order) {
    const std::string entry = "{\"name\":\"" + name + "\"";
    const size_t found = lowered.find(entry, at);
    ASSERT_NE(found, std::string::npos) << name << " missing or out of order in " << answer;
    EXPECT_EQ(lowered.find(entry, found + 1), std::string::npos) << name << " listed twice";
    at = found + entry.size();
  }
  EXPECT_EQ(std::count(lowered.begin(), lowered.end(), '{'), 1 + std::ptrdiff_t(order.size()));
  EXPECT_EQ(answer.find("gui/rifle"), std::string::npos) << "the icons stay out";
  EXPECT_NE(answer.find(R"("decorated_name":"SHOP_RIFLE")"), std::string::npos);
  EXPECT_NE(answer.find(R"("decorated_name":"pistol")"), std::string::npos);
}

// Before any user id: "_id" empty; a user id (type 0) counts, a Game Center token (type 1) does not;
// without a profiles module only the command.
TEST_F(ToolsModuleTest, GetPlayerProfileAnswersTheProfileWithTheUserId) {
  StartWithoutServer();
  EXPECT_EQ(Answer(R"({"command":"GetPlayerProfile"})"), R"({"command":"PlayerProfile"})");
  CPlayerProgression::Get()->Load(datatest::TextRes("{ .levels [ { .xp 0 } ] .match_bonus { } }").root());
  CGameParams::Get()->CreateData();
  mProfiles = std::make_unique<CProfilesGameModule>();
  ASSERT_EQ(mProfiles->Init(), 1);
  datatest::TextRes ada("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { } }");
  ASSERT_EQ(mProfiles->GetUserProfile()->AddPlayerProfile(ada.root()), 0);
  std::string answer = Answer(R"({"command":"GetPlayerProfile"})");
  EXPECT_EQ(answer.rfind(R"({"command":"PlayerProfile","player_profile":{)", 0), 0u) << answer;
  EXPECT_NE(answer.find("Ada"), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"(,"_id":""})"), std::string::npos) << answer;
  mApplication->SendMessage(TMsgTokenSet{TOKEN_TYPE_USER_ID, qot::HashStringCS("User-7Q")});
  mApplication->SendMessage(TMsgTokenSet{TOKEN_TYPE_GAME_CENTER, qot::HashStringCS("G:1001")});
  EXPECT_EQ(mModule->GetToken(), qot::HashStringCS("User-7Q"));
  answer = Answer(R"({"command":"GetPlayerProfile"})");
  EXPECT_NE(answer.find(R"(,"_id":"User-7Q"})"), std::string::npos) << answer;
  mProfiles->End();
}

// A name of any case is the shop's item, bought free and marked as the shop's; the longest name the
// catalogue takes still buys; names no item has, over the bound or of another kind buy nothing.
TEST_F(ToolsModuleTest, BuyItemSendsTheShopsRequest) {
  StartWithoutServer();
  const u32 rifle = CShopInventory::Get()->FindItemByName("rifle")->GetId();
  mWatch.sent.clear();
  Command(R"({"command":"BuyItem","item_name":"RiFlE"})");
  ASSERT_EQ(mWatch.buys.size(), 1u);
  EXPECT_EQ(mWatch.buys[0].mItem, s32(rifle));
  EXPECT_EQ(mWatch.buys[0].mFlags, 20u);
  EXPECT_EQ(mWatch.buys[0].mQuantity, -1);
  EXPECT_EQ(mWatch.buys[0].mReplyChannel, nullptr);
  EXPECT_TRUE(mWatch.sent.empty()) << "BuyItem has no answer";
  Command(R"({"command":"BuyItem","item_name":")" + kLongName + R"("})");
  ASSERT_EQ(mWatch.buys.size(), 2u);
  EXPECT_EQ(mWatch.buys[1].mItem, s32(CShopInventory::Get()->FindItemByName(kLongName.c_str())->GetId()));
  for (const std::string& bad : {std::string(R"({"command":"BuyItem","item_name":"cannon"})"),
                                 std::string(R"({"command":"BuyItem"})"),
                                 std::string(R"({"command":"BuyItem","item_name":7})"),
                                 std::string(R"({"command":"BuyItem","item_name":")") + kLongName + R"(q"})"})
    Command(bad);
  EXPECT_EQ(mWatch.buys.size(), 2u);
}

// Unknown, missing, differently cased, overlong or non-text commands, and roots that are no
// dictionary, get no answer and change nothing.
TEST_F(ToolsModuleTest, OtherCommandsAreIgnored) {
  StartWithoutServer();
  const std::string overlong = std::string(CToolsGameModule::kMaxCommandText + 1, 'G');
  for (const std::string& json :
       {std::string(R"({"command":"getproducts"})"), std::string(R"({"command":"Shutdown"})"), std::string("{}"),
        std::string(R"({"item_name":"rifle"})"), std::string(R"({"command":12})"),
        std::string(R"({"command":")") + overlong + R"("})", std::string(R"(["GetProducts"])"),
        std::string("not json")}) {
    mWatch.sent.clear();
    Command(json);
    EXPECT_TRUE(mWatch.sent.empty()) << json << " answered " << (mWatch.sent.empty() ? "" : mWatch.sent[0]);
  }
  EXPECT_TRUE(mWatch.buys.empty());
}

// Steps of 400 ms: the log goes out on the third step (1200 ms), then every third; nothing goes out
// while nothing new was recorded. "ActionLog" chooses the entity recorded.
TEST_F(ToolsModuleTest, TheActionLogIsPushedEveryThirdStepOf400Ms) {
  StartWithoutServer();
  qot::CTextWriter writer;
  ASSERT_TRUE(gut::RunCommandLine("ActionLog .entity 7", writer));
  CActionLogMgr* log = CActionLogMgr::Get();
  std::vector<int> pushedAt;
  for (int step = 1; step <= 9; ++step) {
    log->Select(7);
    log->Log(3, "Fire", "eRunning", u32(step * 10), "OnUpdate");
    log->Deselect();
    mWatch.sent.clear();
    mModule->Update(400);
    if (!mWatch.sent.empty()) pushedAt.push_back(step);
  }
  EXPECT_EQ(pushedAt, (std::vector<int>{3, 6, 9}));
  log->Select(7);
  log->Log(3, "Fire", "eRunning", 300, "OnUpdate");
  log->Deselect();
  mWatch.sent.clear();
  for (int step = 0; step < 3; ++step) mModule->Update(400);
  ASSERT_EQ(mWatch.sent.size(), 1u);
  // The log's keys are interned ids: written in the spelling the string table met first.
  std::string pushed = mWatch.sent[0];
  for (char& c : pushed) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(pushed, R"([{"entity":7,"actionid":3,"actionname":"fire","state":"erunning","event":"onupdate",)"
                    R"("starttick":300,"endtick":300}])");
  mWatch.sent.clear();
  for (int step = 0; step < 6; ++step) mModule->Update(400);
  EXPECT_TRUE(mWatch.sent.empty()) << "an empty log is not pushed";
  ASSERT_TRUE(gut::RunCommandLine("ActionLog .entity 7 .remove 1", writer));
  log->Select(7);
  log->Log(3, "Fire", "eRunning", 400, "OnUpdate");
  log->Deselect();
  for (int step = 0; step < 3; ++step) mModule->Update(400);
  EXPECT_TRUE(mWatch.sent.empty()) << "an entity no longer recorded";
}

// The server listens on 127.0.0.1 with this run's token, written to a file only the user reads,
// which goes at the end; a configured token is used as it is and no file is written.
TEST_F(ToolsModuleTest, TheServerTakesThisRunsTokenFromAPrivateFile) {
  TWebSocketSettings settings;
  settings.mPort = 0;
  mModule->Configure(settings, &Quiet);
  ASSERT_EQ(mModule->Init(), 1);
  mStarted = true;
  ASSERT_TRUE(mModule->GetWebSocket().IsServing()) << mModule->GetWebSocket().GetStartError();
  EXPECT_NE(mModule->GetWebSocket().GetPort(), 0);
  const std::string file = mModule->GetTokenFile();
  ASSERT_FALSE(file.empty());
  struct stat info = {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 48);
  mModule->End();
  mStarted = false;
  EXPECT_NE(stat(file.c_str(), &info), 0) << "the token outlived the server";
  EXPECT_FALSE(mModule->GetWebSocket().IsServing());

  std::snprintf(settings.mToken, sizeof settings.mToken, "%s", "configured-token");
  mModule->Configure(settings, &Quiet);
  ASSERT_EQ(mModule->Init(), 1);
  mStarted = true;
  EXPECT_TRUE(mModule->GetWebSocket().IsServing());
  EXPECT_STREQ(mModule->GetTokenFile(), "");
}

// A port another run holds keeps the server from starting, and that run's token file is left as it
// is: neither overwritten nor removed, so its tool still finds its token.
TEST_F(ToolsModuleTest, AServerThatCannotListenLeavesTheTokenFileAlone) {
  const int other = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(other, 1), 0);
  ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string file = std::string(sal::GetSavePath()) + CWebSocketHost::kTokenFileName;
  const std::string othersToken(2 * CWebSocketHost::kTokenBytes, '7');
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs(othersToken.c_str(), out);
  std::fclose(out);
  TWebSocketSettings settings;
  settings.mPort = ntohs(address.sin_port);
  mModule->Configure(settings, &Quiet);
  ASSERT_EQ(mModule->Init(), 1);
  mStarted = true;
  EXPECT_FALSE(mModule->GetWebSocket().IsServing());
  EXPECT_STREQ(mModule->GetTokenFile(), "");
  mModule->End();
  mStarted = false;
  close(other);
  std::FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr) << "the other run's token file was removed";
  char kept[128] = {};
  const size_t n = std::fread(kept, 1, sizeof kept - 1, in);
  std::fclose(in);
  EXPECT_EQ(std::string(kept, n), othersToken) << "the other run's token was overwritten";
  std::remove(file.c_str());
}

// Settings that cannot be used and a port already taken leave the module running without a server.
TEST_F(ToolsModuleTest, WithoutItsServerTheModuleStillRuns) {
  std::vector<std::string> reports;
  static std::vector<std::string>* sReports = nullptr;
  sReports = &reports;
  auto sink = [](const char* text, bool error) { if (error) sReports->push_back(text); };
  mModule->ConfigureInvalid("\"Bind\" \"x\" is not an IPv4 address", sink);
  ASSERT_EQ(mModule->Init(), 1);
  mStarted = true;
  EXPECT_FALSE(mModule->GetWebSocket().IsServing());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("not started"), std::string::npos) << reports[0];
  EXPECT_EQ(Answer(R"({"command":"GetPlayerProfile"})"), R"({"command":"PlayerProfile"})");
  sReports = nullptr;
}

// Without "developer_mode" the configuration set makes no module, and so nothing listens.
class ToolsModuleAppTest : public StatesAppTest {};

TEST_F(ToolsModuleAppTest, NoModuleWithoutDeveloperMode) {
  CGameParams::Get()->CreateData();
  ASSERT_TRUE(CGameParams::Get()->Load(datatest::TextRes("{ .developer_mode false .unlock_price_mods { } }").root()));
  ASSERT_FALSE(CGameParams::Get()->IsDeveloperMode());
  InitToolsModule();
  EXPECT_EQ(app->GetModuleManager()->FindModule<CToolsGameModule>(), nullptr);
  CSingletonRepository::GetInstance().DestroyAll();
}

}  // namespace
}  // namespace qoz::test
