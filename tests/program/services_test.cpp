// quillbrawler_services and a client process: the program is started (and restarted) as a user
// starts it, the client is this binary again running one of the disabled ServicesClient tests with
// the engine's own REST, telemetry and store modules, its save folder kept between its runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <sqlite3.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "gut/online/CRestProfileModule.h"
#include "gut/online/CShopModule.h"
#include "gut/online/CTelemetryRestModule.h"
#include "com/gcenter/CGameKit.h"
#include "res/StrData.h"
#include "qot/io/CFileSystem.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "res/FormatConvert.h"
#include "sal/clock.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"
#include "support/PeerProcesses.h"
#include "support/ServicesProcess.h"

namespace qoz::test {
namespace {


// ---------------------------------------------------------------------------------------------
// The client process.

std::string Json(const res::CEditResRef& cell) {
  char buffer[8192];
  return qot::EditResToJSONText(buffer, sizeof buffer, cell, false) ? buffer : "";
}

class CClientProfiles : public CRestProfileModule {
 public:
  int Init() override { return 1; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CClientProfiles>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("ClientProfiles"); }
  void OnRestRegister(res::CEditResRef& r, bool e, s32) override { Take("register", r, e); }
  void OnRestSaveProfile(res::CEditResRef& r, bool e, s32) override { Take("save", r, e); }
  void OnRestProfile(res::CEditResRef& r, bool e, s32) override { Take("read", r, e); }
  void Take(const char* what, res::CEditResRef& r, bool e) {
    last = Json(r);
    AppendLine(Env("QOZ_SVC_OUT"), std::string(what) + (e ? " error " : " ok ") + Json(r));
    ++answers;
  }
  std::string last;
  int answers = 0;
};

class CClientTelemetry : public CTelemetryRestModule {
 public:
  TTypeKey GetTypeId() override { return dtl::TypeId<CClientTelemetry>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("ClientTelemetry"); }
};

class ServicesClient : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The client's files live in a folder of the test's, kept between the client's runs.
    qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(Env("QOZ_SVC_HOME").c_str()));
    gui = std::make_unique<FakeGuiSystem>();
  }
  void TearDown() override {
    gui.reset();
    RuntimeTest::TearDown();
  }
  void Say(const std::string& line) { AppendLine(Env("QOZ_SVC_OUT"), line); }
  // Real time: the modules are given the milliseconds that passed.
  bool Run(IGameModule& module, const std::function<bool()>& done, int seconds) {
    u64 last = sal::GetTickMs();
    const u64 end = last + u64(seconds) * 1000;
    while (!done() && sal::GetTickMs() < end) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      const u64 now = sal::GetTickMs();
      module.Update(u32(now - last));
      last = now;
      sal::SleepMs(2);
    }
    return done();
  }
  std::string Url(const char* prefix) { return "http://127.0.0.1:" + Env("QOZ_SVC_PORT") + prefix; }
  std::unique_ptr<FakeGuiSystem> gui;
};

TEST_F(ServicesClient, DISABLED_Run) {
  const std::string step = Env("QOZ_SVC_STEP");
  if (step == "register") {
    CClientProfiles m;
    m.Configure(Url("/online").c_str(), 0, "", "1.0");
    res::EditRes profile, reduced;
    qot::JSONToEditRes(&profile, R"({"name":"Inkwell","level":7,"coins":1200})");
    qot::JSONToEditRes(&reduced, R"({"name":"Inkwell"})");
    // Each player on a device of his own (a device bound to a profile registers again only with its secret).
    const std::string device = Env("QOZ_SVC_DEVICE").empty() ? "client-device" : Env("QOZ_SVC_DEVICE");
    m.RestRegister(1, profile.GetRoot(), reduced.GetRoot(), device.c_str());
    ASSERT_TRUE(Run(m, [&] { return m.answers == 1; }, 10));
    res::EditRes answer;
    qot::JSONToEditRes(&answer, m.last.c_str());
    const std::string id = answer.GetRoot().Find("_id").AsString("");
    const std::string secret = answer.GetRoot().Find("secret").AsString("");
    Say("id " + id);
    Say("secret " + secret);
    // As the game uploads it: the full profile counts the uploads by device and holds the login tokens.
    res::EditRes changed;
    qot::JSONToEditRes(&changed,
                       R"({"name":"Inkwell","level":8,"coins":900,"upload_count":{"client-device":2},"game_center":"G:7"})");
    m.RestSaveProfile(2, id.c_str(), changed.GetRoot(), reduced.GetRoot(), secret.c_str());
    ASSERT_TRUE(Run(m, [&] { return m.answers == 2; }, 10));
    m.RestGetProfile(3, id.c_str(), secret.c_str());
    ASSERT_TRUE(Run(m, [&] { return m.answers == 3; }, 10));
  } else if (step == "upload") {
    // Two uploads one after the other, as the game retries a refused one.
    CClientProfiles m;
    m.Configure(Url("/online").c_str(), 0, "", "1.0");
    res::EditRes changed, reduced;
    qot::JSONToEditRes(&changed, R"({"name":"Inkwell","level":9})");
    qot::JSONToEditRes(&reduced, R"({"name":"Inkwell"})");
    for (s32 tag = 1; tag <= 2; ++tag) {
      m.RestSaveProfile(tag, Env("QOZ_SVC_ID").c_str(), changed.GetRoot(), reduced.GetRoot(), "client-device",
                        Env("QOZ_SVC_SECRET").c_str());
      ASSERT_TRUE(Run(m, [&] { return m.answers == tag; }, 10));
    }
  } else if (step == "read") {
    CClientProfiles m;
    m.Configure(Url("/online").c_str(), 0, "", "1.0");
    m.RestGetProfile(1, Env("QOZ_SVC_ID").c_str(), Env("QOZ_SVC_SECRET").c_str());
    ASSERT_TRUE(Run(m, [&] { return m.answers == 1; }, 10));
  } else if (step == "telemetry") {
    // Events go up in batches of 10; the program may be killed and come back meanwhile.
    const int events = std::atoi(Env("QOZ_SVC_EVENTS").c_str());
    CClientTelemetry m;
    res::EditRes rules;
    m.Configure(Url("/telemetry").c_str(), 0, 5000, 10, 5000, true, rules.GetRoot(), 100);
    m.Init();
    m.SetUID("client-uid");
    for (int i = 0; i < events; ++i) {
      res::EditRes e;
      const std::string json = "{\"event\":\"shot\",\"n\":" + std::to_string(i) + ",\"uid\":\"client-uid\"}";
      qot::JSONToEditRes(&e, json.c_str());
      m.AddEvent(e.GetRoot());
    }
    if (Env("QOZ_SVC_PARK") == "1") {
      m.SaveAllToDisk();
      Say("parked " + std::to_string(m.GetProvider().GetPendingFiles().size()) + " file(s)");
      return;
    }
    m.RequestFlush();
    // Each upload takes an id as its tag; each answer removes its batch within one update.
    u32 nextId = m.GetProvider().GetNextId();
    u32 held = m.GetProvider().GetEventCount();
    ASSERT_TRUE(Run(m, [&] {
      CTelemetryProvider& p = m.GetProvider();
      if (p.GetNextId() != nextId) {
        nextId = p.GetNextId();
        Say("uploading " + std::to_string(p.GetEventCount() - p.GetQueuedCount()));
      }
      if (p.GetEventCount() < held) {
        Say("answered " + std::to_string(held - p.GetEventCount()));
        held = p.GetEventCount();
      }
      // Reloaded events raise the count first.
      if (p.GetEventCount() > held) held = p.GetEventCount();
      return p.GetEventCount() == 0 && p.GetPendingFiles().empty() && !m.IsUploading();
    }, 60));
    Say("done");
  } else if (step == "gamecenter") {
    // The platform game service through the back end's layer: each answer as one line.
    res::EditRes section;
    const std::string json = "{\"Address\":\"127.0.0.1\",\"Port\":" + Env("QOZ_SVC_GAMEPORT") +
                             ",\"PlayerId\":\"G:1001\",\"Secret\":\"" + Env("QOZ_SVC_SECRET") + "\",\"Version\":\"6.0\"}";
    qot::JSONToEditRes(&section, json.c_str());
    int answered = 0;
    struct TSink {
      std::string out;
      int* answered;
      std::string what;
      void On(const com::TGKError& e, const resLock& answer) {
        std::string line = what + " " + std::to_string(e.mCode);
        if (what == "scores")
          for (u32 i = 0; i < com::GameKitArraySize(answer, "Scores"); ++i) {
            const resLock s = com::GameKitArrayItem(answer, "Scores", i);
            line += std::string(" ") + s.DictFind("PlayerId").AsString("") + "=" + s.DictFind("Value").AsString("");
          }
        if (what == "achievements")
          for (u32 i = 0; i < com::GameKitArraySize(answer, "Achievements"); ++i)
            line += std::string(" ") + com::GameKitArrayItem(answer, "Achievements", i).DictFind("Identifier").AsString("");
        if (what == "descriptions") line += " " + std::to_string(com::GameKitArraySize(answer, "Descriptions"));
        AppendLine(out, line);
        ++*answered;
      }
    };
    std::deque<TSink> sinks;
    // After the sinks: its end tells them of what is still pending.
    com::CGameKit kit;
    res::CRes flat;
    res::EditRes::ToRes(section, flat);
    ASSERT_TRUE(kit.Configure(resLock(&flat)));
    auto handler = [&](const char* what) {
      sinks.push_back(TSink{Env("QOZ_SVC_OUT"), &answered, what});
      return com::CGameKit::THandler(&sinks.back(), &TSink::On);
    };
    struct TNullModule : IGameModule {
      int Init() override { return 1; }
      void End() override {}
      void Update(u32) override {}
      TTypeKey GetTypeId() override { return dtl::TypeId<TNullModule>::Id(); }
      qot::HashStringNS GetName() override { return qot::HashStringNS("Null"); }
    } idle;
    int asked = 0;
    auto wait = [&] { return Run(idle, [&] { return answered == asked; }, 10); };
    if (Env("QOZ_SVC_REPORT") == "1") {
      // Reports before authenticating are refused: the service takes them only from the player's link.
      ASSERT_TRUE(kit.ReportScore("quill.kills", 5, handler("early-score")));
      ++asked;
      ASSERT_TRUE(kit.Authenticate(handler("auth")));
      ++asked;
      ASSERT_TRUE(wait());
      Say(std::string("player ") + kit.GetPlayerId().c_str() + " " + kit.GetAlias().c_str() + " " +
          (kit.IsAuthenticated() ? "1" : "0"));
      ASSERT_TRUE(kit.ReportScore("quill.kills", 42, handler("score")));
      ASSERT_TRUE(kit.ReportScore("quill.kills", 7, handler("score")));
      ASSERT_TRUE(kit.ReportAchievement("quill.first_blood", 100, handler("progress")));
      ASSERT_TRUE(kit.ReportAchievement("quill.nothing", 10, handler("progress")));
      asked += 4;
      ASSERT_TRUE(wait());
    } else {
      ASSERT_TRUE(kit.Authenticate(handler("auth")));
      ++asked;
      ASSERT_TRUE(wait());
    }
    ASSERT_TRUE(kit.LoadScores(0, 2, 1, 10, "quill.kills", handler("scores")));
    ASSERT_TRUE(kit.LoadAchievements(handler("achievements")));
    ASSERT_TRUE(kit.LoadAchievementDescriptions(handler("descriptions")));
    asked += 3;
    ASSERT_TRUE(wait());
  } else if (step == "store") {
    CShopModule shop;
    std::vector<std::string> results;
    struct TSink {
      std::vector<std::string>* out;
      void On(const char* name, EBuyResult r, const qot::HashStringCS&, s32 code, const qot::HashStringCS&) {
        out->push_back(std::string(name) + " " + std::to_string(s32(r)) + " " + std::to_string(code));
      }
    } sink{&results};
    CShopModule::TStoreSettings settings;
    const std::string url = Url("/store");
    settings.mUrl = url.c_str();
    settings.mDeviceId = "client-device";
    shop.Configure(settings, CShopModule::TBuyResultDelegate(&sink, &TSink::On));
    shop.RegisterProduct(qot::HashStringCS("InkPot"), "com.quillbrawler.ink.small", false);
    shop.RegisterProduct(qot::HashStringCS("GoldenQuill"), "com.quillbrawler.quill.gold", true);
    shop.Buy(qot::HashStringCS("InkPot"));
    ASSERT_TRUE(Run(shop, [&] { return results.size() == 1; }, 10));
    shop.Buy(qot::HashStringCS("GoldenQuill"));
    ASSERT_TRUE(Run(shop, [&] { return results.size() == 2; }, 10));
    shop.RestorePurchases();
    ASSERT_TRUE(Run(shop, [&] { return results.size() == 4; }, 10));
    for (const std::string& r : results) Say("result " + r);
    Say(std::string("price ") + shop.GetProductInfo(qot::HashStringCS("InkPot"))->GetPrice());
  }
}

// ---------------------------------------------------------------------------------------------
// The road.

class ServicesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("qoz_services_" + std::to_string(getpid()) + "_" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "home");
    services.db = (dir / "services.db").string();
    services.out = (dir / "services.txt").string();
    ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
  }
  void TearDown() override {
    services.Stop();
    std::filesystem::remove_all(dir);
  }
  TPeerProcess StartClient(const std::vector<std::string>& settings) {
    std::vector<std::string> all = {"QOZ_SVC_PORT=" + std::to_string(services.port),
                                    "QOZ_SVC_HOME=" + (dir / "home").string() + "/",
                                    "QOZ_SVC_OUT=" + ClientOut()};
    all.insert(all.end(), settings.begin(), settings.end());
    TPeerProcess p;
    p.pid = SpawnPeer("ServicesClient.DISABLED_Run", "QOZ_SVC_", all, (dir / "client.log").string());
    return p;
  }
  // Runs a client to its end; true when it passed.
  bool RunClient(const std::vector<std::string>& settings, int seconds = 60) {
    TPeerProcess p = StartClient(settings);
    if (!WaitUntil([&] { return ReapPeer(p); }, seconds)) {
      KillPeer(p);
      return false;
    }
    return WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0;
  }
  std::string ClientOut() const { return (dir / "client.txt").string(); }
  std::vector<std::string> Lines(const char* prefix) const {
    std::istringstream text(ReadWholeFile(ClientOut()));
    std::vector<std::string> out;
    for (std::string line; std::getline(text, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  std::string ClientLog() const { return ReadWholeFile((dir / "client.log").string()) + ReadWholeFile(ClientOut()); }
  void Restart() {
    const unsigned port = services.port;
    services.Stop();
    services.port = 0;
    services.token.clear();
    services.gamePort = 0;
    ASSERT_TRUE(services.Start(port)) << ReadWholeFile(services.out);
    ASSERT_EQ(services.port, port);
  }

  std::filesystem::path dir;
  TServicesProcess services;
};

// The platform game service: a player added under /admin/, a wrong secret refused, scores and
// progress taken only from the authenticated link, the best score kept, and the tables read back
// after a restart of the program.
TEST_F(ServicesProgram, GameServiceTablesOutliveARestart) {
  ASSERT_NE(services.gamePort, 0u) << ReadWholeFile(services.out);
  EXPECT_NE(services.Call("POST", "/admin/gamecenter/players", R"({"id":"G:1001","alias":"Inkwell","secret":"s3cret"})")
                .find("\"ok\""),
            std::string::npos);
  const std::string port = "QOZ_SVC_GAMEPORT=" + std::to_string(services.gamePort);
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=gamecenter", port, "QOZ_SVC_SECRET=wrong"})) << ClientLog();
  EXPECT_EQ(Lines("auth"), std::vector<std::string>{"auth 6"}) << ClientLog();
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=gamecenter", port, "QOZ_SVC_SECRET=s3cret", "QOZ_SVC_REPORT=1"}))
      << ClientLog();
  EXPECT_EQ(Lines("early-score"), std::vector<std::string>{"early-score 6"}) << ClientLog();
  EXPECT_EQ(Lines("player"), std::vector<std::string>{"player G:1001 Inkwell 1"}) << ClientLog();
  EXPECT_EQ(Lines("score "), (std::vector<std::string>{"score 0", "score 0"})) << ClientLog();
  EXPECT_EQ(Lines("progress"), (std::vector<std::string>{"progress 0", "progress 17"})) << ClientLog();
  EXPECT_EQ(Lines("scores").back(), "scores 0 G:1001=42") << ClientLog();
  EXPECT_EQ(Lines("descriptions").back(), "descriptions 0 4") << ClientLog();
  Restart();
  ASSERT_NE(services.gamePort, 0u);
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=gamecenter", "QOZ_SVC_GAMEPORT=" + std::to_string(services.gamePort),
                         "QOZ_SVC_SECRET=s3cret"}))
      << ClientLog();
  EXPECT_EQ(Lines("scores").back(), "scores 0 G:1001=42") << ClientLog();
  EXPECT_EQ(Lines("achievements").back(), "achievements 0 quill.first_blood") << ClientLog();
}

TEST_F(ServicesProgram, AProfileOutlivesARestartOfTheProgram) {
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=register"})) << ClientLog();
  const std::vector<std::string> ids = Lines("id ");
  ASSERT_EQ(ids.size(), 1u) << ClientLog();
  const std::string id = ids[0].substr(3);
  ASSERT_EQ(Lines("save ok").size(), 1u) << ClientLog();
  const std::vector<std::string> first = Lines("read ok");
  ASSERT_EQ(first.size(), 1u) << ClientLog();
  EXPECT_NE(first[0].find("\"level\":8"), std::string::npos) << first[0];
  Restart();
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=read", "QOZ_SVC_ID=" + id, "QOZ_SVC_SECRET=" + Lines("secret ")[0].substr(7)}))
      << ClientLog();
  const std::vector<std::string> again = Lines("read ok");
  ASSERT_EQ(again.size(), 2u) << ClientLog();
  EXPECT_EQ(again[1], first[0]);
}

// Two players: each reads his own full profile with the secret /register gave him; the other's
// profile, and his own without that secret, come only in the reduced form other players see, without
// the devices it was uploaded from, its login tokens or a secret.
TEST_F(ServicesProgram, APlayerReadsAnotherPlayersProfileOnlyInItsReducedForm) {
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=register"})) << ClientLog();
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=register", "QOZ_SVC_DEVICE=second-device"})) << ClientLog();
  const std::vector<std::string> ids = Lines("id "), secrets = Lines("secret ");
  ASSERT_EQ(ids.size(), 2u) << ClientLog();
  ASSERT_EQ(secrets.size(), 2u) << ClientLog();
  const std::string first = ids[0].substr(3), second = ids[1].substr(3);
  const std::string firstSecret = secrets[0].substr(7), secondSecret = secrets[1].substr(7);
  ASSERT_NE(first, second);
  struct TRead {
    const char* who;
    std::string id, secret;
    bool full;
  };
  const TRead reads[] = {
      {"the first player, his own", first, firstSecret, true},
      {"the second player, his own", second, secondSecret, true},
      {"the first player, the second's", second, firstSecret, false},
      {"the second player, the first's", first, secondSecret, false},
      {"no secret", first, "", false},
      {"a wrong secret", first, std::string(firstSecret.size(), '0'), false},
  };
  for (const TRead& read : reads) {
    const size_t before = Lines("read ok").size();
    ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=read", "QOZ_SVC_ID=" + read.id, "QOZ_SVC_SECRET=" + read.secret}))
        << read.who << ClientLog();
    const std::vector<std::string> answers = Lines("read ok");
    ASSERT_EQ(answers.size(), before + 1) << read.who << ClientLog();
    const std::string& answer = answers.back();
    EXPECT_NE(answer.find("\"_id\":\"" + read.id + "\""), std::string::npos) << read.who << ": " << answer;
    EXPECT_NE(answer.find("Inkwell"), std::string::npos) << read.who << ": " << answer;
    EXPECT_EQ(answer.find("\"level\":8") != std::string::npos, read.full) << read.who << ": " << answer;
    EXPECT_EQ(answer.find("client-device") != std::string::npos, read.full) << read.who << ": " << answer;
    EXPECT_EQ(answer.find("G:7") != std::string::npos, read.full) << read.who << ": " << answer;
    EXPECT_EQ(answer.find(firstSecret), std::string::npos) << read.who << ": " << answer;
    EXPECT_EQ(answer.find(secondSecret), std::string::npos) << read.who << ": " << answer;
  }
  // A plain request with another credential (the operator's token) is no owner either.
  const std::string plain = services.Call("GET", "/online/profiles/" + first, "");
  EXPECT_NE(plain.find("\"profilereduced\""), std::string::npos) << plain;
  EXPECT_EQ(plain.find("client-device"), std::string::npos) << plain;
}

// The database holds the key that signs token proofs: others may not read it, also when an older
// build left it open to them.
TEST_F(ServicesProgram, OnlyItsOwnerReadsTheDatabase) {
  const auto othersMayRead = [&] {
    return (std::filesystem::status(services.db).permissions() &
            (std::filesystem::perms::group_all | std::filesystem::perms::others_all)) != std::filesystem::perms::none;
  };
  EXPECT_FALSE(othersMayRead());
  std::filesystem::permissions(services.db, std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  Restart();
  EXPECT_FALSE(othersMayRead());
}

// The unique ids the program issued, its status message and its live events are in its database:
// restarted, it gives a user the same id again and serves the same documents.
TEST_F(ServicesProgram, UniqueIdsStatusAndEventsOutliveARestart) {
  const auto id = [](const std::string& answer) {
    const size_t at = answer.find("\"_id\":\"");
    return at == std::string::npos ? std::string() : answer.substr(at + 7, answer.find('"', at + 7) - at - 7);
  };
  // The user: a profile the services registered, whose unique id is asked for with his secret.
  const std::string registered =
      services.Call("POST", "/online/register", R"({"profile":{},"reducedprofile":{},"info":{"uniqueDeviceId":"d1"}})");
  const std::string user = id(registered);
  ASSERT_EQ(user.size(), 24u);
  const size_t secretAt = registered.find("\"secret\":\"");
  ASSERT_NE(secretAt, std::string::npos) << registered;
  const std::string secret = registered.substr(secretAt + 10, 32);
  const std::string mine = "/online/register/" + user + "/" + user;
  const std::string fresh = id(services.Call("GET", "/online/register", ""));
  const std::string users = id(services.Call("POST", mine, "{}", secret));
  ASSERT_EQ(fresh.size(), 32u);
  ASSERT_EQ(users.size(), 32u);
  EXPECT_NE(fresh, users);
  EXPECT_EQ(id(services.Call("POST", mine, "{}", secret)), users);
  EXPECT_NE(id(services.Call("GET", "/online/register", "")), fresh) << "each device without a user gets its own";
  // Only users the services know have an id.
  EXPECT_NE(services.Call("POST", "/online/register/5f0a11/5f0a11", "{}").find("not_found"), std::string::npos);
  EXPECT_EQ(services.Call("GET", "/online/status?v=1_0&lang=en", ""), R"({"can_login":true,"mesg":""})");
  EXPECT_NE(services.Call("POST", "/admin/online/status", R"({"can_login":false,"mesg":"Back at noon"})").find("ok"),
            std::string::npos);
  EXPECT_NE(services.Call("POST", "/admin/online/events",
                          R"({"events":[{"eventId":"InkRush","startTime":1,"endTime":4000000000}]})")
                .find("\"events\":1"),
            std::string::npos);
  // A user id is a value, never SQL.
  EXPECT_NE(services.Call("POST", "/online/register/x'%3B%20DROP%20TABLE%20unique_ids%3B--/"
                                  "x'%3B%20DROP%20TABLE%20unique_ids%3B--", "{}")
                .find("not_found"),
            std::string::npos);
  Restart();
  EXPECT_EQ(id(services.Call("POST", mine, "{}", secret)), users);
  EXPECT_EQ(services.Call("GET", "/online/status?v=1_0&lang=en", ""), R"({"can_login":false,"mesg":"Back at noon"})");
  EXPECT_NE(services.Call("GET", "/online/status?v=1_0", "").find("SERVER_ERROR"), std::string::npos);
  EXPECT_EQ(services.Call("GET", "/online/event?platform=iOS&lang=en", ""),
            R"({"Events":[{"eventId":"InkRush","startTime":1,"endTime":4000000000}]})");
  EXPECT_EQ(services.Call("GET", "/online/extraContent", ""), R"({"ExtraContent":[]})");
}

TEST_F(ServicesProgram, TwentyFiveEventsGoUpTenTenFive) {
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=telemetry", "QOZ_SVC_EVENTS=25"})) << ClientLog();
  EXPECT_EQ(Lines("answered "), (std::vector<std::string>{"answered 10", "answered 10", "answered 5"})) << ClientLog();
  const std::string stored = services.Call("GET", "/admin/telemetry/events", "");
  size_t count = 0;
  for (size_t at = 0; (at = stored.find("\"tid\"", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 25u) << stored;
}

// The program is killed while it holds an upload: the client's request times out, the batch is
// queued again and goes up once the program is back.
TEST_F(ServicesProgram, ABatchCutByAKilledProgramGoesUpOnItsReturn) {
  services.Call("POST", "/admin/telemetry/script", R"({"category":"ok","delay_ms":30000})");
  TPeerProcess client = StartClient({"QOZ_SVC_STEP=telemetry", "QOZ_SVC_EVENTS=5"});
  ASSERT_TRUE(WaitUntil([&] { return !Lines("uploading 5").empty(); }, 30)) << ClientLog();
  services.Kill();
  // The client waits out its time-out (5 s) before it tries again; the program comes back on the
  // same port and file meanwhile.
  Restart();
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(client); }, 60)) << ClientLog();
  ASSERT_TRUE(WIFEXITED(client.status) && WEXITSTATUS(client.status) == 0) << ClientLog();
  EXPECT_EQ(Lines("answered ").back(), "answered 5") << ClientLog();
  EXPECT_GE(Lines("uploading 5").size(), 2u) << ClientLog();
  const std::string stored = services.Call("GET", "/admin/telemetry/events", "");
  EXPECT_NE(stored.find("\"tid\":4"), std::string::npos) << stored;
}

// Events parked by one run of the client are reloaded by the next under new ids and go up.
TEST_F(ServicesProgram, ParkedEventsAreReloadedByTheNextRunUnderNewIds) {
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=telemetry", "QOZ_SVC_EVENTS=3", "QOZ_SVC_PARK=1"})) << ClientLog();
  EXPECT_EQ(Lines("parked ").back(), "parked 1 file(s)");
  EXPECT_TRUE(std::filesystem::exists(dir / "home/save/telemetry/telemetry-0.dat"));
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=telemetry", "QOZ_SVC_EVENTS=2"})) << ClientLog();
  EXPECT_FALSE(std::filesystem::exists(dir / "home/save/telemetry/telemetry-0.dat"));
  const std::string stored = services.Call("GET", "/admin/telemetry/events", "");
  // The second run's own events took ids 0 and 1; the reloaded ones 2, 3 and 4 (their "n" 0 to 2).
  for (const char* e : {R"("n":0,"tid":2)", R"("n":1,"tid":3)", R"("n":2,"tid":4)", R"("n":0,"tid":0)"})
    EXPECT_NE(stored.find(e), std::string::npos) << e << " in " << stored;
}

TEST_F(ServicesProgram, StoreBuyCancelAndRestore) {
  services.Call("POST", "/admin/store/outcome", R"({"device":"client-device","result":1})");
  services.Call("POST", "/admin/store/outcome", R"({"device":"client-device","result":4})");
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=store"})) << ClientLog();
  EXPECT_EQ(Lines("result "), (std::vector<std::string>{"result InkPot 1 0", "result GoldenQuill 4 -1",
                                                        "result InkPot 2 0", "result  3 0"}))
      << ClientLog();
  EXPECT_EQ(Lines("price ").back(), "price $0.99");
}

// The profile routes: a profile is bound to the device that registered it, its reduced form shows
// the network ids and push tokens friends find and invite the player by but never the device it is
// bound to, a token is attached only with its issuer's proof, and the operator's grants wait in the
// database, restarts included, for the player's next stats answer.
TEST_F(ServicesProgram, ProfilesAreBoundToDevicesAndGrantsWaitForTheStats) {
  EXPECT_NE(services.Call("POST", "/online/register", R"({"profile":{},"reducedprofile":{},"info":{}})").find("wrong_mac"),
            std::string::npos);
  const std::string registered = services.Call(
      "POST", "/online/register",
      R"({"profile":{"name":"Ada"},"reducedprofile":{"name":"Ada","game_center":"G:1","push_notification":["p1"],)"
      R"("uniqueDeviceId":"d1"},"info":{"uniqueDeviceId":"d1"}})");
  const size_t at = registered.find("\"_id\":\"");
  ASSERT_NE(at, std::string::npos) << registered;
  const std::string id = registered.substr(at + 7, 24);
  const size_t secretAt = registered.find("\"secret\":\"");
  ASSERT_NE(secretAt, std::string::npos) << registered;
  const std::string secret = registered.substr(secretAt + 10, 32);
  const std::string reduced = services.Call("GET", "/online/reducedprofiles/" + id, "");
  EXPECT_NE(reduced.find("Ada"), std::string::npos) << reduced;
  EXPECT_NE(reduced.find(R"("game_center":"G:1")"), std::string::npos) << reduced;
  EXPECT_NE(reduced.find(R"("push_notification":["p1"])"), std::string::npos) << reduced;
  // Values are looked for quoted: the profile's random hex id may hold the same two characters.
  EXPECT_EQ(reduced.find("\"d1\""), std::string::npos) << reduced;
  // A write needs the secret /register gave, in the body: the device id, which the full profile
  // names for anyone who reads it, is no credential.
  const std::string upload = R"({"profile":{"name":"Ada","level":2},"profilereduced":{"name":"Ada"},"seq":1)";
  EXPECT_NE(services.Call("POST", "/online/profiles/" + id + "/d1", upload + ",\"secret\":\"" + secret + "\"}")
                .find("\"_id\""),
            std::string::npos);
  EXPECT_NE(services.Call("POST", "/online/profiles/" + id + "/d1", upload + "}").find("wrong_mac"), std::string::npos);
  EXPECT_NE(services.Call("POST", "/online/profiles/" + id + "/d2", upload + ",\"secret\":\"0123\"}").find("wrong_mac"),
            std::string::npos);
  for (const char* write : {"/online/friends/%s/facebook", "/online/token/%s/primary"}) {
    char path[128];
    std::snprintf(path, sizeof path, write, id.c_str());
    EXPECT_NE(services.Call("POST", path, R"({"tokens":["f1"],"set":{"game_center":"G:1"}})").find("wrong_mac"),
              std::string::npos)
        << path;
  }
  // The keys are matched in any case, so the device id and the other login stay out in every spelling.
  EXPECT_NE(services
                .Call("POST", "/online/profiles/" + id + "/d1",
                      R"({"profile":{"name":"Ada"},"seq":2,"profilereduced":{"name":"Ada","uniqueDeviceId":"d1",)"
                      R"("UNIQUEDEVICEID":"d1","uniquedeviceid":"d1","com91":"c9","COM91":"c9"},"secret":")" + secret +
                          "\"}")
                .find("\"_id\""),
            std::string::npos);
  const std::string respelled = services.Call("GET", "/online/reducedprofiles/" + id, "");
  EXPECT_NE(respelled.find("Ada"), std::string::npos) << respelled;
  EXPECT_EQ(respelled.find("\"d1\""), std::string::npos) << respelled;
  EXPECT_EQ(respelled.find("\"c9\""), std::string::npos) << respelled;
  std::string lower = respelled;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("uniquedeviceid"), std::string::npos) << respelled;
  EXPECT_EQ(lower.find("com91"), std::string::npos) << respelled;
  EXPECT_NE(services
                .Call("POST", "/online/token/" + id + "/primary", R"({"set":{"game_center":"G:1"},"secret":")" + secret + "\"}")
                .find("wrong_proof"),
            std::string::npos);

  const std::string program = Env("QOZ_SERVICES");
  const std::string out = (dir / "grant.txt").string();
  const auto grant = [&](const std::string& args) {
    return WEXITSTATUS(std::system((program + " --db " + services.db + " --grant " + args + " > " + out + " 2>&1").c_str()));
  };
  EXPECT_EQ(grant("gold " + id + " 100"), 0) << ReadWholeFile(out);
  EXPECT_EQ(grant("gold " + id + " 50"), 0) << ReadWholeFile(out);
  EXPECT_EQ(grant("reset-token " + id), 0) << ReadWholeFile(out);
  EXPECT_EQ(grant("cash 0123456789abcdef01234567 5"), 1) << "an unknown profile";
  EXPECT_EQ(grant("gems " + id + " 5"), 1);
  EXPECT_EQ(grant("cash " + id + " -5"), 2);
  EXPECT_EQ(grant("cash " + id), 2);
  Restart();
  // The orders come to the owner's read only: anyone else's read of the stats is refused.
  for (const std::string& stranger : {std::string(), std::string(secret.size(), '0'), std::string("d1")}) {
    const std::string read = services.Call("GET", "/online/stats/" + id, "", stranger);
    EXPECT_NE(read.find("wrong_mac"), std::string::npos) << "bearer \"" << stranger << "\": " << read;
    EXPECT_EQ(read.find("orders"), std::string::npos) << "bearer \"" << stranger << "\": " << read;
  }
  const std::string stats = services.Call("GET", "/online/stats/" + id, "", secret);
  EXPECT_NE(stats.find(R"("orders":{"add_gold":150,"reset_primarytoken":1})"), std::string::npos) << stats;
  // A grant landing between the answer and the player's acknowledgement waits for the next answer,
  // also when someone else reads the stats meanwhile.
  EXPECT_EQ(grant("gold " + id + " 7"), 0) << ReadWholeFile(out);
  services.Call("GET", "/online/stats/" + id, "");
  const std::string acknowledged = services.Call("POST", "/online/stats/" + id, "{\"_id\":\"" + id + "\",\"secret\":\"" + secret + "\"}");
  EXPECT_NE(acknowledged.find("\"_id\""), std::string::npos) << acknowledged;
  const std::string collected = services.Call("GET", "/online/stats/" + id, "", secret);
  EXPECT_NE(collected.find(R"("orders":{"add_gold":7})"), std::string::npos) << collected << ReadWholeFile(services.out);
  services.Call("POST", "/online/stats/" + id, "{\"_id\":\"" + id + "\",\"secret\":\"" + secret + "\"}");
  const std::string emptied = services.Call("GET", "/online/stats/" + id, "", secret);
  EXPECT_NE(emptied.find(R"("orders":{})"), std::string::npos) << emptied;
}

// A quoted value of an answer ("" when it has none).
std::string Quoted(const std::string& answer, const char* key) {
  const std::string pattern = std::string("\"") + key + "\":\"";
  const size_t at = answer.find(pattern);
  if (at == std::string::npos) return "";
  const size_t from = at + pattern.size();
  return answer.substr(from, answer.find('"', from) - from);
}

struct TRegistered {
  std::string id, secret;
};
TRegistered Register(const TServicesProcess& services, const std::string& device, const std::string& bearer = "") {
  const std::string answer = services.Call(
      "POST", "/online/register",
      R"({"profile":{"name":"Ada"},"reducedprofile":{"name":"Ada"},"info":{"uniqueDeviceId":")" + device + "\"}}",
      bearer);
  return {Quoted(answer, "_id"), Quoted(answer, "secret")};
}

// What only the player may see (his registration time, his unique id, his friends, his stats) is
// answered to his secret alone; what other players see of him needs none.
TEST_F(ServicesProgram, APlayersOwnDataIsReadOnlyWithHisSecret) {
  const TRegistered ada = Register(services, "d1"), bo = Register(services, "d2");
  ASSERT_EQ(ada.id.size(), 24u);
  ASSERT_EQ(bo.id.size(), 24u);
  const struct {
    const char* method;
    std::string path;
    const char* owners;  // what the owner's answer holds
  } routes[] = {
      {"GET", "/online/register/" + ada.id, "register_timestamp"},
      {"POST", "/online/register/" + ada.id + "/" + ada.id, "\"_id\""},
      {"GET", "/online/friends/" + ada.id, "\"_id\""},
      {"GET", "/online/stats/" + ada.id, "register_timestamp"},
  };
  const struct {
    const char* who;
    std::string bearer;
    bool owner;
  } callers[] = {
      {"the owner", ada.secret, true},
      {"the operator's token", "", false},
      {"another player", bo.secret, false},
      {"the owner's device id", "d1", false},
      {"the owner's user id", ada.id, false},
  };
  for (const auto& route : routes)
    for (const auto& caller : callers) {
      const std::string answer = services.Call(route.method, route.path, *route.method == 'P' ? "{}" : "", caller.bearer);
      if (caller.owner) {
        EXPECT_NE(answer.find(route.owners), std::string::npos) << route.path << ", " << caller.who << ": " << answer;
        EXPECT_EQ(answer.find("SERVER_ERROR"), std::string::npos) << route.path << ", " << caller.who << ": " << answer;
      } else {
        EXPECT_NE(answer.find("wrong_mac"), std::string::npos) << route.path << ", " << caller.who << ": " << answer;
        EXPECT_EQ(answer.find("register_timestamp"), std::string::npos) << route.path << ", " << caller.who << ": " << answer;
      }
    }
  // Public stays public: the reduced profile, alone or in a friends' list.
  EXPECT_NE(services.Call("GET", "/online/reducedprofiles/" + ada.id, "").find("Ada"), std::string::npos);
  const std::string list = services.Call("POST", "/online/reducedprofiles", R"({"ids":[")" + ada.id + R"(",")" + bo.id + "\"]}");
  EXPECT_NE(list.find(ada.id), std::string::npos) << list;
  EXPECT_NE(list.find(bo.id), std::string::npos) << list;
}

// A device id is heard by other services (analytics, the directory, the offer wall): a registration
// with one bound to a profile moves the device's token to the new profile only for the secret of the
// profile holding it (the device itself, starting afresh). Anyone else's registration is kept apart
// from it, and the answer says so; a device whose save was lost still registers.
TEST_F(ServicesProgram, ADevicesTokenMovesOnlyWithItsHoldersSecret) {
  const TRegistered ada = Register(services, "d1"), bo = Register(services, "d2");
  ASSERT_EQ(ada.id.size(), 24u);
  const auto holder = [&] {
    sqlite3* db = nullptr;
    std::string profile;
    if (sqlite3_open_v2(services.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "SELECT profile FROM tokens WHERE type='uniqueDeviceId' AND token='d1'", -1, &s, nullptr);
      if (s && sqlite3_step(s) == SQLITE_ROW) profile = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return profile;
  };
  ASSERT_EQ(holder(), ada.id);
  const struct {
    const char* who;
    std::string bearer;
    bool takes;
  } registrations[] = {
      {"the operator's token", "", false},
      {"another profile's secret", bo.secret, false},
      {"the device id", "d1", false},
      {"the profile's id", ada.id, false},
      {"the profile's secret", ada.secret, true},
  };
  std::string last = ada.id;
  for (const auto& r : registrations) {
    const std::string answer = services.Call(
        "POST", "/online/register", R"({"profile":{},"reducedprofile":{},"info":{"uniqueDeviceId":"d1"}})", r.bearer);
    const std::string id = Quoted(answer, "_id");
    EXPECT_EQ(id.size(), 24u) << r.who << ": " << answer;
    EXPECT_EQ(answer.find("kept by the profile") == std::string::npos, r.takes) << r.who << ": " << answer;
    if (r.takes) last = id;
    EXPECT_EQ(holder(), last) << r.who;
  }
  EXPECT_NE(last, ada.id);
}

// The game and anyone else on the machine share 127.0.0.1: a flood of registrations from there past
// the address's share of the hour leaves a real new device room to register and play, and what the
// flood leaves held stays one share.
TEST_F(ServicesProgram, AFloodFromTheGamesAddressLeavesANewDeviceRoom) {
  const auto rows = [&] {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(services.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM profiles", -1, &s, nullptr);
      if (s && sqlite3_step(s) == SQLITE_ROW) count = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
  };
  int flooded = 0;
  const auto flood = [&](int registrations) {
    for (int i = 0; i < registrations; ++i) {
      const TRegistered r = Register(services, "flood" + std::to_string(++flooded));
      ASSERT_EQ(r.id.size(), 24u) << "registration " << flooded << " of the flood was refused";
    }
  };
  flood(130);
  EXPECT_EQ(rows(), 100);
  const TRegistered real = Register(services, "real-device");
  ASSERT_EQ(real.id.size(), 24u);
  const auto mine = [&] { return services.Call("GET", "/online/profiles/" + real.id, "", real.secret); };
  // Its first use: the full profile, which only its secret reads.
  EXPECT_NE(mine().find("\"profile\""), std::string::npos) << mine();
  // Used, it outlasts the flood that goes on; the flood's own oldest make room.
  flood(150);
  EXPECT_NE(mine().find("\"profile\""), std::string::npos) << mine();
  EXPECT_EQ(rows(), 100);
  const std::string upload = services.Call(
      "POST", "/online/profiles/" + real.id + "/real-device",
      R"({"profile":{"name":"Ada","level":2},"profilereduced":{"name":"Ada"},"game_version":"1.0","seq":1,"secret":")" +
          real.secret + "\"}");
  EXPECT_EQ(upload.find("SERVER_ERROR"), std::string::npos) << upload;
}

// An upload carries a number above its sender's last: a copy of a body caught on the way, sent
// again, is refused, and so is an older one held back; the stored profile is the newest taken.
TEST_F(ServicesProgram, ACopyOfAnEarlierUploadIsRefused) {
  const TRegistered ada = Register(services, "d1");
  ASSERT_EQ(ada.id.size(), 24u);
  const auto upload = [&](const std::string& seq, int level) {
    return services.Call("POST", "/online/profiles/" + ada.id + "/d1",
                         R"({"profile":{"name":"Ada","level":)" + std::to_string(level) +
                             R"(},"profilereduced":{"name":"Ada"},"game_version":"1.0")" + seq + R"(,"secret":")" +
                             ada.secret + "\"}");
  };
  const struct {
    const char* what;
    std::string seq;
    int level;
    const char* answer;
  } uploads[] = {
      {"the first", R"(,"seq":"1767000000000")", 1, "\"_id\""},
      {"the same body again", R"(,"seq":"1767000000000")", 1, R"("last_seq":"1767000000000")"},
      {"an older one", R"(,"seq":"1766999999999")", 2, "stale_upload"},
      {"the next", R"(,"seq":"1767000000001")", 3, "\"_id\""},
      {"the next as a number", R"(,"seq":1767000000002)", 4, "\"_id\""},
      {"without a number", "", 5, "the upload has no"},
      {"a number that is none", R"(,"seq":"17a")", 6, "the upload has no"},
      {"zero", R"(,"seq":0)", 7, "the upload has no"},
      {"below zero", R"(,"seq":-9)", 8, "the upload has no"},
      {"too long", R"(,"seq":"9999999999999999999")", 9, "the upload has no"},
  };
  for (const auto& u : uploads) {
    const std::string answer = upload(u.seq, u.level);
    EXPECT_NE(answer.find(u.answer), std::string::npos) << u.what << ": " << answer;
    if (std::string(u.answer) != "\"_id\"") EXPECT_NE(answer.find("SERVER_ERROR"), std::string::npos) << u.what;
  }
  const std::string stored = services.Call("GET", "/online/profiles/" + ada.id, "", ada.secret);
  EXPECT_NE(stored.find("\"level\":4"), std::string::npos) << stored;
  Restart();
  EXPECT_NE(upload(R"(,"seq":"1767000000002")", 10).find("stale_upload"), std::string::npos)
      << "the last number outlives a restart";
}

// The game's client numbers its uploads from the wall clock; when the services already took a
// higher number (the device's clock went back), the refusal names it and the retry goes above it.
TEST_F(ServicesProgram, AnUploadRefusedAsOlderIsRetriedAboveTheNumberTaken) {
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=register"})) << ClientLog();
  ASSERT_EQ(Lines("save ok").size(), 1u) << ClientLog();
  const std::string id = Lines("id ")[0].substr(3), secret = Lines("secret ")[0].substr(7);
  // An upload from the future of this machine's clock.
  EXPECT_NE(services
                .Call("POST", "/online/profiles/" + id + "/client-device",
                      R"({"profile":{"name":"Inkwell","level":20},"profilereduced":{},"seq":"4000000000000000","secret":")" +
                          secret + "\"}")
                .find("\"_id\""),
            std::string::npos);
  ASSERT_TRUE(RunClient({"QOZ_SVC_STEP=upload", "QOZ_SVC_ID=" + id, "QOZ_SVC_SECRET=" + secret})) << ClientLog();
  const std::vector<std::string> saves = Lines("save ");
  ASSERT_EQ(saves.size(), 3u) << ClientLog();
  EXPECT_NE(saves[1].find("save error"), std::string::npos) << saves[1];
  EXPECT_NE(saves[1].find("stale_upload"), std::string::npos) << saves[1];
  EXPECT_EQ(saves[2].rfind("save ok", 0), 0u) << saves[2];
  const std::string stored = services.Call("GET", "/online/profiles/" + id, "", secret);
  EXPECT_NE(stored.find("\"level\":9"), std::string::npos) << stored;
}

// A rental alert is set for a player by his own secret; a player keeps a bounded number, and an
// alert goes a day after its rental ended.
TEST_F(ServicesProgram, RentalAlertsAreTheirPlayersAndBounded) {
  const TRegistered ada = Register(services, "d1"), bo = Register(services, "d2");
  ASSERT_EQ(ada.id.size(), 24u);
  const int64_t soon = int64_t(std::time(nullptr)) + 3600;
  const auto alert = [&](const std::string& push, int item, const std::string& bearer) {
    return services.Call("POST", "/online/alerts",
                         R"({"JPushID":")" + push + R"(","ItemID":"item)" + std::to_string(item) +
                             R"(","expireDate":)" + std::to_string(soon) + R"(,"language":"en","ItemName":"Rifle"})",
                         bearer);
  };
  for (const auto& [who, bearer] : {std::pair<const char*, std::string>{"the operator's token", ""},
                                    {"another player", bo.secret},
                                    {"the device id", "d1"}})
    EXPECT_NE(alert(ada.id, 0, bearer).find("wrong_mac"), std::string::npos) << who;
  EXPECT_NE(alert("0123456789abcdef01234567", 0, ada.secret).find("not_found"), std::string::npos);
  for (int item = 0; item < 100; ++item) ASSERT_NE(alert(ada.id, item, ada.secret).find("stored"), std::string::npos) << item;
  EXPECT_NE(alert(ada.id, 100, ada.secret).find("too many"), std::string::npos);
  EXPECT_NE(alert(ada.id, 7, ada.secret).find("stored"), std::string::npos) << "an alert set again takes its own place";
  EXPECT_NE(alert(bo.id, 0, bo.secret).find("stored"), std::string::npos) << "each player has his own";
  // Two days on, the ended rentals' alerts are gone and leave their room.
  EXPECT_NE(services.Call("POST", "/admin/clock", R"({"offset":172800})").find("ok"), std::string::npos);
  EXPECT_NE(alert(ada.id, 100, ada.secret).find("stored"), std::string::npos);
}

TEST_F(ServicesProgram, HelpAndBadOptions) {
  const std::string program = Env("QOZ_SERVICES");
  const std::string help = (dir / "help.txt").string();
  ASSERT_EQ(std::system((program + " --help > " + help + " 2>&1").c_str()), 0);
  const std::string text = ReadWholeFile(help);
  for (const char* prefix : {"/online/", "/telemetry/", "/store/", "/admin/", "--db", "--port", "--tls-cert"})
    EXPECT_NE(text.find(prefix), std::string::npos) << prefix;
  for (const char* bad : {" --port 70000", " --port", " --frobnicate", " --tls-cert x"})
    EXPECT_EQ(WEXITSTATUS(std::system((program + bad + " > " + help + " 2>&1").c_str())), 2) << bad;
  // A request the program cannot read is answered 400 and never reaches a service.
  EXPECT_NE(services.Call("GET", "/online/profiles/%zz", "").find("SERVER_ERROR"), std::string::npos);
  EXPECT_NE(services.Call("POST", "/admin/clock", R"({"offset":1})").find("ok"), std::string::npos);
}

// With a certificate and key the same services answer over HTTPS on a second port.
TEST_F(ServicesProgram, ServesHttpsWithTheGivenCertificate) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASSERT_TRUE(key && cert);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  const std::string certFile = (dir / "cert.pem").string(), keyFile = (dir / "key.pem").string();
  FILE* c = std::fopen(certFile.c_str(), "w");
  FILE* k = std::fopen(keyFile.c_str(), "w");
  ASSERT_TRUE(c && k);
  PEM_write_X509(c, cert);
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(c);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);

  services.Stop();
  services.extra = {"--tls-cert", certFile, "--tls-key", keyFile};
  services.port = 0;
  services.token.clear();
  ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
  // The HTTPS line comes before the token's, so it is read by now.
  ASSERT_NE(services.tlsPort, 0u) << ReadWholeFile(services.out);

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_EQ(SSL_CTX_load_verify_locations(ctx, certFile.c_str(), nullptr), 1);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(services.tlsPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval t{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set1_host(ssl, "localhost");
  ASSERT_EQ(SSL_connect(ssl), 1);
  const std::string request = "GET /online/time HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  SSL_write(ssl, request.data(), int(request.size()));
  std::string answer;
  char buffer[2048];
  for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(ctx);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("serverTime"), std::string::npos) << answer;
}

}  // namespace
// ---------------------------------------------------------------------------------------------
// Hostile clients on the same machine.

// A connection begun without waiting for it to be taken (the listener may be full).
int OpenSoon(unsigned port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  pollfd p{fd, POLLOUT, 0};
  poll(&p, 1, 20);
  return fd;
}

// The status line of one whole request's answer, "" when none came within the wait.
std::string StatusOf(unsigned port, const std::string& request, int seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval t{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    while (answer.find("\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, size_t(n));
    }
  }
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

// Slow headers, slow bodies, idle connections and peers that pipeline requests without reading the
// answers hold every place they can get; a real request is still answered while they hold them
// (with one place per connection and nothing making room, it was answered 503; with answers that
// were never taken held as answering, a real client from the same address was answered 503).
TEST_F(ServicesProgram, HostileClientsLeaveRoomForARealRequest) {
  const std::string real = "GET /online/time HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const struct {
    const char* what;
    int count;
    std::string sent;
  } cases[] = {
      {"256 slow headers", 256, "GET /online/time HTTP/1.1\r\nHo"},
      {"300 slow bodies", 300, "POST /telemetry/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 900\r\n\r\n[{\"a"},
      {"600 idle connections", 600, ""},
      {"64 pipelining non-readers", -64, "GET /online/time HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<int> hostile;
    // A negative count: each connection sends its request over and over, as much as the socket
    // takes, and reads nothing.
    const bool pipelining = c.count < 0;
    std::string sent = c.sent;
    if (pipelining)
      while (sent.size() < 256 * 1024) sent += c.sent;
    for (int i = 0; i < std::abs(c.count); ++i) {
      hostile.push_back(OpenSoon(services.port));
      if (!sent.empty()) send(hostile.back(), sent.data(), sent.size(), MSG_NOSIGNAL);
    }
    if (pipelining) {
      // Until the answers fill what the sockets hold between the server and the non-readers.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      for (int fd : hostile) send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
    }
    // Every one of them taken (or past the share of their address) before the real one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(StatusOf(services.port, real, 5), "HTTP/1.1 200 OK") << c.what << "\n" << ReadWholeFile(services.out);
    for (int fd : hostile) close(fd);
  }
}

// A request dribbled a byte at a time is closed once its time from its first byte is up, whatever
// the bytes that keep coming (silence alone used to close a connection).
TEST_F(ServicesProgram, ARequestDribbledAByteAtATimeIsClosedAtItsDeadline) {
  const int fd = OpenSoon(services.port);
  const std::string request = "GET /online/time HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'z');
  bool closed = false;
  // At most 30 s, three times the deadline.
  for (size_t i = 0; i < 60 && !closed; ++i) {
    const char byte = request[i % request.size()];
    closed = send(fd, &byte, 1, MSG_NOSIGNAL) != 1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 500) > 0) {
      char buffer[256];
      closed = recv(fd, buffer, sizeof buffer, 0) <= 0 || closed;
    }
  }
  close(fd);
  EXPECT_TRUE(closed) << ReadWholeFile(services.out);
}

}  // namespace qoz::test
