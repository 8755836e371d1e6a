// The Game Center back end against quillbrawler_services in its own process: the login session, the
// system with its registry entry, and the platform layer under them, each case on a layer of its
// own over the program's game service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "com/comDocuments.h"
#include "com/comSystem.h"
#include "com/gcenter/CAchievementMgr_GCenter.h"
#include "com/gcenter/CFriends_GCenter.h"
#include "com/gcenter/CGameKit.h"
#include "com/gcenter/CLeaderboardMgr_GCenter.h"
#include "com/gcenter/CSession_GCenter.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "engine/com/ComTest.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"
#include "support/ServicesProcess.h"

namespace qoz::test {
namespace {

using com::CGameKit;
using com::CSession_GCenter;
using com::CSystem_GCenter;

qot::HashStringNS GCenter() { return qot::HashStringNS("GCenter"); }

struct TResult {
  bool ok = false;
  std::string error, developer;
};

TResult Read(const comQuery& query) {
  TResult r;
  if (!query.GetResult()) return r;
  const com::TResultRecord record = com::ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult())));
  r.ok = record.mOk;
  r.error = record.mError.c_str();
  r.developer = record.mDeveloper.c_str();
  return r;
}

struct TCatch {
  std::vector<comQuery> done;
  void On(const comQuery& q) { done.push_back(q); }
  comQuery::TResultDelegate Delegate() { return comQuery::TResultDelegate(this, &TCatch::On); }
};

struct TSessionEvents {
  std::vector<std::string> heard;
  void On(comSession&, ESessionResult result, const qot::HashStringNS& text) {
    heard.push_back(std::to_string(s32(result)) + " " + text.c_str());
  }
};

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
    com::SetGameKit(kit.get());
  }
  void TearDown() override {
    system.Reset();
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
  void Script(const std::string& op, int code, const std::string& domain = "") {
    const std::string body = "{\"op\":\"" + op + "\",\"code\":" + std::to_string(code) + ",\"domain\":\"" + domain +
                             "\",\"count\":1}";
    ASSERT_NE(services->Call("POST", "/admin/gamecenter/script", body).find("\"ok\""), std::string::npos);
  }
  CSystem_GCenter* MakeSystem() {
    if (!comSystem::Create(system, GCenter(), 0, resLock(), comSystem::TResultDelegate())) return nullptr;
    return static_cast<CSystem_GCenter*>(system.Get());
  }
  CSession_GCenter* Session() { return static_cast<CSystem_GCenter*>(system.Get())->GetGCenterSession(); }
  // A query through the system, run to its end.
  comQuery Ask(const char* name, const res::CRes* params = nullptr) {
    TCatch caught;
    const comQuery query = system.SendQuery(qot::HashStringNS(name), params, caught.Delegate());
    if (!query.IsValid() || !Pump([&] { return caught.done.size() == 1; })) return comQuery();
    return caught.done[0];
  }
  bool Login() { return MakeSystem() && Read(Ask("login")).ok && system.IsLoggedIn(); }
  static resLock Result(const comQuery& query) { return resLock(const_cast<res::CRes*>(query.GetResult())); }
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
  comSystem system;
};

// The platform already holds the player: the login is answered within the first tick, no request
// sent.
TEST_F(GameCenter, LoginOfAnAuthenticatedPlayerEndsInTheFirstTick) {
  ASSERT_TRUE(AuthenticateLayer());
  ASSERT_NE(MakeSystem(), nullptr);
  TCatch caught;
  const comQuery login = Session()->SendQuery(qot::HashStringNS("login"), nullptr, caught.Delegate());
  ASSERT_TRUE(login.IsValid());
  Session()->GetQueryMgr().Update();
  ASSERT_EQ(caught.done.size(), 1u);
  EXPECT_TRUE(Read(caught.done[0]).ok);
  EXPECT_EQ(kit->GetInFlight(), 0u);
  const comUser user = Session()->GetLocalUser();
  EXPECT_EQ(user.GetId(), qot::HashStringNS("g:1001"));
  EXPECT_STREQ(user.GetName().c_str(), "Inkwell");
  const resLock result(const_cast<res::CRes*>(login.GetResult()));
  EXPECT_EQ(result.DictFind("ExtraInfo").GetType(), u32(res::TYPE_DICT));
}

// A second login while the first waits for the platform is answered busy at once; the first still
// completes.
TEST_F(GameCenter, ASecondLoginIsAnsweredBusy) {
  ASSERT_NE(MakeSystem(), nullptr);
  TCatch first, second;
  ASSERT_TRUE(Session()->SendQuery(qot::HashStringNS("login"), nullptr, first.Delegate()).IsValid());
  Session()->GetQueryMgr().Update();
  ASSERT_EQ(kit->GetInFlight(), 1u);
  ASSERT_TRUE(Session()->SendQuery(qot::HashStringNS("LOGIN"), nullptr, second.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return first.done.size() == 1 && second.done.size() == 1; }));
  EXPECT_TRUE(Read(first.done[0]).ok);
  const TResult busy = Read(second.done[0]);
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.error, "");
  // Names are kept in the spelling first seen, whatever the case asked with.
  EXPECT_EQ(qot::HashStringNS(busy.developer.c_str()),
            qot::HashStringNS("CSession_gCenter: no puedo hacer login porque esta ocupado haciendo otra cosa"));
  EXPECT_FALSE(Session()->IsBusy());
}

// What the platform's errors make of a login; every one finishes it and frees the session.
TEST_F(GameCenter, PlatformErrorsOfTheLogin) {
  const std::string cancelled = "El usuario pulso el boton de cancel en la pantalla de login en el gcenter";
  const std::string connection = "En Gcenter devolvio un error de conexion";
  struct TCase {
    int code;
    const char* domain;
    const char* error;
    const std::string* developer;
  } const cases[] = {
      // In progress: treated as no error, and the platform names no player yet.
      {7, "GKErrorDomain", "", &cancelled},
      {2, "GKErrorDomain", "", &cancelled},
      {2, "NSURLErrorDomain", "CANT_NOT_CONNECT_COMM", &connection},
      // Codes the session does not know end it too, as a failed connection.
      {3, "GKErrorDomain", "CANT_NOT_CONNECT_COMM", &connection},
      {6, "GKErrorDomain", "CANT_NOT_CONNECT_COMM", &connection},
  };
  ASSERT_NE(MakeSystem(), nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.domain);
    Script("Authenticate", c.code, c.domain);
    TCatch caught;
    ASSERT_TRUE(Session()->SendQuery(qot::HashStringNS("login"), nullptr, caught.Delegate()).IsValid());
    ASSERT_TRUE(Pump([&] { return caught.done.size() == 1; }));
    const TResult r = Read(caught.done[0]);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.developer, *c.developer);
    EXPECT_FALSE(Session()->IsBusy());
    EXPECT_FALSE(Session()->GetLocalUser().IsValid());
  }
  // No layer at all: the login fails at once instead of waiting for an answer that never comes.
  com::SetGameKit(nullptr);
  TCatch caught;
  ASSERT_TRUE(Session()->SendQuery(qot::HashStringNS("login"), nullptr, caught.Delegate()).IsValid());
  Session()->GetQueryMgr().Update();
  ASSERT_EQ(caught.done.size(), 1u);
  EXPECT_EQ(Read(caught.done[0]).error, "CANT_NOT_CONNECT_COMM");
  EXPECT_FALSE(Session()->IsBusy());
}

// Cancelled while the platform works: the cancellation is the result, and the platform's answer
// that comes later changes nothing.
TEST_F(GameCenter, ACancelBeforeTheAnswerKeepsTheCancellation) {
  ASSERT_NE(MakeSystem(), nullptr);
  TCatch caught;
  const comQuery login = Session()->SendQuery(qot::HashStringNS("login"), nullptr, caught.Delegate());
  Session()->GetQueryMgr().Update();
  ASSERT_EQ(kit->GetInFlight(), 1u);
  login.Cancel(qot::HashStringNS("TIMEOUT"));
  ASSERT_TRUE(Pump([&] { return caught.done.size() == 1 && kit->GetInFlight() == 0; }));
  Rounds(5);
  const TResult r = Read(caught.done[0]);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "TIMEOUT");
  EXPECT_EQ(r.developer, "Process canceled TIMEOUT");
  EXPECT_TRUE(kit->IsAuthenticated());
  EXPECT_FALSE(Session()->GetLocalUser().IsValid());
  EXPECT_FALSE(Session()->IsBusy());
}

// Through the system: the same player twice is one user; logout keeps the local user and the
// logged-in flag.
TEST_F(GameCenter, TheSamePlayerTwiceMakesOneUser) {
  CSystem_GCenter* gc = MakeSystem();
  ASSERT_NE(gc, nullptr);
  EXPECT_FALSE(system.IsLoggedIn());
  for (int i = 0; i < 2; ++i) {
    TCatch caught;
    ASSERT_TRUE(system.SendQuery(qot::HashStringNS("Login"), nullptr, caught.Delegate()).IsValid());
    ASSERT_TRUE(Pump([&] { return caught.done.size() == 1; }));
    EXPECT_TRUE(Read(caught.done[0]).ok);
    EXPECT_TRUE(system.IsLoggedIn());
  }
  ASSERT_EQ(gc->GetUsers().size(), 1u);
  comUser* user = system.FindUser(qot::HashStringNS("G:1001"));
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(*user == system.GetSession().GetLocalUser());
  TCatch out;
  ASSERT_TRUE(system.SendQuery(qot::HashStringNS("logout"), nullptr, out.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return out.done.size() == 1; }));
  EXPECT_TRUE(Read(out.done[0]).ok);
  EXPECT_TRUE(system.IsLoggedIn());
  EXPECT_TRUE(*user == system.GetSession().GetLocalUser());
}

// "connect" and "Disconnect" need no platform: both answer at the first tick of the system.
TEST_F(GameCenter, ConnectAndDisconnectAtTheFirstTick) {
  CSystem_GCenter* gc = MakeSystem();
  ASSERT_NE(gc, nullptr);
  EXPECT_TRUE(system.IsConnected());
  for (const char* name : {"Connect", "Disconnect"}) {
    TCatch caught;
    ASSERT_TRUE(system.SendQuery(qot::HashStringNS(name), nullptr, caught.Delegate()).IsValid());
    gc->GetQueryMgr().Update();
    ASSERT_EQ(caught.done.size(), 1u) << name;
    EXPECT_TRUE(Read(caught.done[0]).ok) << name;
  }
  // Forwarded to the session, which takes no such query.
  TCatch caught;
  ASSERT_TRUE(system.SendQuery(qot::HashStringNS("CreateAccount"), nullptr, caught.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return caught.done.size() == 1; }));
  EXPECT_EQ(Read(caught.done[0]).developer, "CSession_gCenter: No tiene registrada una query del tipo CreateAccount");
  EXPECT_FALSE(system.Get()->IsBusy());
}

// The registry entry's answers: the capability table, and the availability by platform version.
TEST_F(GameCenter, SupportsAndAvailability) {
  struct TCase {
    s32 kind;
    const char* name;
    bool yes;
  } const cases[] = {
      {1, "login", true},          {5, "Disconnect", false},      {5, "Diconnect", true},
      {2, "Login", false},         {3, "ReportScore", true},      {4, "ReportScore", false},
      {4, "RequestLeaderboard", true}, {1, "Logout", false},      {5, "Logout", true},
      {6, "Login", false},         {1, "RequestConfigParams", false}, {3, "reportachivementprogress", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(comSystem::Supports(GCenter(), c.kind, qot::HashStringNS(c.name)), c.yes) << c.kind << " " << c.name;

  struct TVersion {
    const char* version;
    bool available;
  } const versions[] = {{"4.0", false}, {"4.1", true}, {"4.10", true}, {"4.9.9", true}, {"10", true},
                        {"3.99", false}, {"4", false}, {"", false}, {"x4.1", false}, {"4.1-beta", true}};
  for (const TVersion& v : versions) {
    CGameKit layer;
    ASSERT_TRUE(Configure(layer, "G:1001", "s3cret", v.version));
    com::SetGameKit(&layer);
    EXPECT_EQ(comSystem::IsTypeAvailable(GCenter()), v.available) << v.version;
  }
  // The layer above uninstalled itself; without one, or unconfigured, Game Center is not there.
  EXPECT_EQ(com::GetGameKit(), nullptr);
  EXPECT_FALSE(comSystem::IsTypeAvailable(GCenter()));
  CGameKit unconfigured;
  com::SetGameKit(&unconfigured);
  EXPECT_FALSE(comSystem::IsTypeAvailable(GCenter()));
}

// The layer's link lost while the player is logged in: the session's listeners hear "Logout By
// Host" and the local user is emptied. An idle link of an authenticated player is not closed.
TEST_F(GameCenter, LosingTheLinkLogsThePlayerOut) {
  ASSERT_NE(MakeSystem(), nullptr);
  TSessionEvents events;
  ASSERT_TRUE(Session()->AddListener(comSession::TResultDelegate(&events, &TSessionEvents::On)));
  TCatch caught;
  ASSERT_TRUE(system.SendQuery(qot::HashStringNS("login"), nullptr, caught.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return caught.done.size() == 1; }));
  ASSERT_TRUE(system.IsLoggedIn());
  // Well past the service's idle time for clients that have not authenticated.
  const u64 until = sal::GetTickMs() + 1200;
  Pump([&] { return sal::GetTickMs() > until; });
  EXPECT_TRUE(kit->IsAuthenticated());
  EXPECT_TRUE(events.heard.empty());
  kit->End();
  EXPECT_EQ(events.heard, std::vector<std::string>{"0 Logout By Host"});
  EXPECT_FALSE(Session()->GetLocalUser().IsValid());
  EXPECT_FALSE(system.IsLoggedIn());
}

// A layer installed only after the system was made (or put in place of another) is the one the
// login goes through, and its loss of the player is heard all the same.
TEST_F(GameCenter, ALayerInstalledAfterTheSystemIsWatched) {
  com::SetGameKit(nullptr);
  ASSERT_NE(MakeSystem(), nullptr);
  TSessionEvents events;
  ASSERT_TRUE(Session()->AddListener(comSession::TResultDelegate(&events, &TSessionEvents::On)));
  com::SetGameKit(kit.get());
  TCatch caught;
  ASSERT_TRUE(system.SendQuery(qot::HashStringNS("login"), nullptr, caught.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return caught.done.size() == 1; }));
  ASSERT_TRUE(system.IsLoggedIn());
  kit->End();
  EXPECT_EQ(events.heard, std::vector<std::string>{"0 Logout By Host"});
  EXPECT_FALSE(system.IsLoggedIn());
}

// A layer put aside for another keeps nothing of the back end: the session may go, and the old
// layer's loss of its player afterwards reaches nobody.
TEST_F(GameCenter, ALayerPutAsideKeepsNoObserver) {
  ASSERT_TRUE(AuthenticateLayer());
  ASSERT_NE(MakeSystem(), nullptr);
  CGameKit other;
  ASSERT_TRUE(Configure(other, "G:1001", "s3cret", "6.0"));
  com::SetGameKit(&other);
  system.Reset();
  EXPECT_TRUE(kit->IsAuthenticated());
  kit->End();
  EXPECT_FALSE(kit->IsAuthenticated());
}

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

// Each time scope keeps the player's best of its own period: a new day's board starts over, the
// all-time board keeps the best.
TEST_F(GameCenter, TodaysBoardStartsOverEachDay) {
  ASSERT_TRUE(AuthenticateLayer());
  std::vector<std::string> lines;
  struct TSink {
    std::vector<std::string>* lines;
    void On(const com::TGKError& e, const resLock& answer) {
      std::string line = std::to_string(e.mCode);
      for (u32 i = 0; i < com::GameKitArraySize(answer, "Scores"); ++i)
        line += std::string(" ") + com::GameKitArrayItem(answer, "Scores", i).DictFind("Value").AsString("");
      line += " max " + std::to_string(answer.DictFind("MaxRange").AsInt(-1));
      lines->push_back(line);
    }
  } sink{&lines};
  const CGameKit::THandler handler(&sink, &TSink::On);
  auto ask = [&](auto&& call) {
    const size_t before = lines.size();
    EXPECT_TRUE(call());
    EXPECT_TRUE(Pump([&] { return lines.size() == before + 1; }));
    return lines.empty() ? std::string() : lines.back();
  };
  EXPECT_EQ(ask([&] { return kit->ReportScore("quill.score", 50, handler); }), "0 max -1");
  EXPECT_EQ(ask([&] { return kit->ReportScore("quill.score", 30, handler); }), "0 max -1");
  EXPECT_EQ(ask([&] { return kit->LoadScores(0, 0, 1, 10, "quill.score", handler); }), "0 50 max 1");
  ASSERT_NE(services->Call("POST", "/admin/clock", R"({"offset":172800})").find("ok"), std::string::npos);
  EXPECT_EQ(ask([&] { return kit->LoadScores(0, 0, 1, 10, "quill.score", handler); }), "0 max 0");
  EXPECT_EQ(ask([&] { return kit->ReportScore("quill.score", 10, handler); }), "0 max -1");
  EXPECT_EQ(ask([&] { return kit->LoadScores(0, 0, 1, 10, "quill.score", handler); }), "0 10 max 1");
  EXPECT_EQ(ask([&] { return kit->LoadScores(0, 2, 1, 10, "quill.score", handler); }), "0 50 max 1");
  EXPECT_EQ(ask([&] { return kit->LoadScores(1, 0, 1, 10, "quill.score", handler); }), "0 10 max 1");
  ASSERT_NE(services->Call("POST", "/admin/clock", R"({"offset":0})").find("ok"), std::string::npos);
}

// ---- achievements ----

TEST_F(GameCenter, AchievementsReportAndProgress) {
  ASSERT_TRUE(Login());
  com::CAchievementMgr_GCenter* service = static_cast<CSystem_GCenter*>(system.Get())->GetGCenterAchievements();
  res::CRes report;
  // Reported before the descriptions are known: nothing reaches the platform.
  ASSERT_TRUE(com::WriteReportProgressParams(report, qot::HashStringNS(), qot::HashStringNS("quill.ink_master"), 50.5f));
  TResult early = Read(Ask("ReportAchivementProgress", &report));
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.developer, "CAchievementMgr_GCenter: No puedo grabar ReportAchivementProgress quill.ink_master, no existe");

  const comQuery descriptions = Ask("RequestAchievements");
  ASSERT_TRUE(Read(descriptions).ok);
  ASSERT_EQ(service->GetAchievements()->size(), 4u);
  const comAchievement first = service->FindAchievement(qot::HashStringNS("QUILL.FIRST_BLOOD"));
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(first.Get()->GetMaxPoints(), 10);
  ASSERT_NE(first.Get()->mImage.get(), nullptr);
  EXPECT_EQ(first.Get()->mImage->mWidth, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.Get()->mImage->mData), 4), "RGBA");
  resLock list;
  u32 count = 0;
  com::ReadAchievementsResult(Result(descriptions), &list, &count);
  ASSERT_EQ(count, 4u);
  EXPECT_STREQ(list.Item(0u).DictFind("ImageAch").AsString(""), "IMAGE");
  EXPECT_EQ(list.Item(2u).DictFind("HiddenAch").AsInt(0), 1);

  // A second request while one runs is refused and leaves the list; an accepted one empties it.
  TCatch a, b;
  ASSERT_TRUE(service->SendQuery(qot::HashStringNS("RequestAchievements"), nullptr, a.Delegate()).IsValid());
  EXPECT_TRUE(service->GetAchievements()->empty());
  ASSERT_TRUE(service->SendQuery(qot::HashStringNS("RequestAchievements"), nullptr, b.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return a.done.size() == 1 && b.done.size() == 1; }));
  EXPECT_TRUE(Read(a.done[0]).ok);
  EXPECT_EQ(Read(b.done[0]).developer,
            "CAchievementMgr_GCenter: no puedo hacer RequestAchievements porque esta ocupado haciendo otra cosa");
  EXPECT_EQ(service->GetAchievements()->size(), 4u);

  // 50.5 goes to the platform as it is.
  EXPECT_TRUE(Read(Ask("ReportAchivementProgress", &report)).ok);
  const comQuery progress = Ask("RequestAchievementProgress");
  ASSERT_TRUE(Read(progress).ok);
  com::ReadProgressResult(Result(progress), &list, &count);
  bool found = false;
  for (u32 i = 0; i < count; ++i) {
    qot::HashStringNS id;
    float percent = 0;
    sal::TDateTime date;
    bool completed = true, hidden = true;
    com::ReadProgressRecord(list.Item(i), &id, &percent, &date, &completed, &hidden);
    if (id != qot::HashStringNS("quill.ink_master")) continue;
    found = true;
    EXPECT_FLOAT_EQ(percent, 50.5f);
    EXPECT_FALSE(completed);
    EXPECT_GT(date.ToSeconds(), 1600000000u);
  }
  EXPECT_TRUE(found);

  // Cancelled while the platform works: the cancellation stays the result.
  TCatch cancelled;
  const comQuery asked =
      service->SendQuery(qot::HashStringNS("RequestAchievementProgress"), nullptr, cancelled.Delegate());
  service->GetQueryMgr().Update();
  ASSERT_EQ(kit->GetInFlight(), 1u);
  asked.Cancel(qot::HashStringNS("TIMEOUT"));
  ASSERT_TRUE(Pump([&] { return cancelled.done.size() == 1 && kit->GetInFlight() == 0; }));
  EXPECT_EQ(Read(cancelled.done[0]).developer, "Process canceled TIMEOUT");
  EXPECT_FALSE(service->IsBusy());
}

// ---- leaderboards ----

res::CRes ScoreParams(const char* category, std::vector<s64> values) {
  res::CRes out;
  dtl::vector<s64> v;
  for (s64 x : values) v.push_back(x);
  com::WriteReportScoreParams(out, qot::HashStringNS(), qot::HashStringNS(category), v);
  return out;
}

res::CRes PageParams(const char* category, const char* range = "Range_1_100",
                     const char* time = "TimeScope_AllTime", const char* player = "PlayerScope_Global") {
  res::CRes out;
  com::WriteLeaderboardParams(out, qot::HashStringNS(), qot::HashStringNS(category), qot::HashStringNS(range),
                              qot::HashStringNS(time), qot::HashStringNS(player));
  return out;
}

TEST_F(GameCenter, LeaderboardsConfigReportAndPage) {
  ASSERT_TRUE(Login());
  com::CLeaderboardMgr_GCenter* service = static_cast<CSystem_GCenter*>(system.Get())->GetGCenterLeaderboards();
  res::CRes page = PageParams("quill.time");
  EXPECT_EQ(Read(Ask("RequestLeaderboard", &page)).developer,
            "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard la categoria quill.time, no existe");

  for (int round = 0; round < 2; ++round) {
    TCatch config;
    ASSERT_TRUE(system.SendQuery(qot::HashStringNS("RequestConfigParams"), nullptr, config.Delegate()).IsValid());
    ASSERT_TRUE(Pump([&] { return service->IsBusy(); }, 50));
    // Rebuilt at once; the categories come with the answer.
    EXPECT_TRUE(service->GetCategories()->empty());
    ASSERT_EQ(service->GetRanges()->size(), 1u);
    const auto* range = static_cast<const com::CLeaderboardRange_GCenter*>((*service->GetRanges())[0].Get());
    EXPECT_EQ(range->mId, qot::HashStringNS("Range_1_100"));
    EXPECT_EQ(range->mFirst, 1);
    EXPECT_EQ(range->mCount, 100);
    ASSERT_EQ(service->GetTimeScopes()->size(), 3u);
    EXPECT_EQ((*service->GetTimeScopes())[0].GetId(), qot::HashStringNS("TimeScope_AllTime"));
    EXPECT_EQ((*service->GetTimeScopes())[2].GetId(), qot::HashStringNS("TimeScope_Today"));
    EXPECT_EQ(service->GetPlayerScopes()->size(), 2u);
    ASSERT_TRUE(Pump([&] { return config.done.size() == 1; }));
    EXPECT_TRUE(Read(config.done[0]).ok);
    EXPECT_EQ(service->GetCategories()->size(), 5u);
  }

  // Several values: the first is reported. None: refused.
  res::CRes several = ScoreParams("quill.time", {5, 99});
  EXPECT_TRUE(Read(Ask("ReportScore", &several)).ok);
  res::CRes none = ScoreParams("quill.time", {});
  const TResult empty = Read(Ask("ReportScore", &none));
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, "INVALID_PARAMS");

  // Ids are found whatever their letter case.
  res::CRes mixed = PageParams("QUILL.TIME", "range_1_100", "timescope_alltime", "playerscope_GLOBAL");
  const comQuery answer = Ask("RequestLeaderboard", &mixed);
  ASSERT_TRUE(Read(answer).ok);
  s32 maxRows = -1, columns = -1;
  dtl::vector<qot::HashStringNS> texts;
  resLock rows, mine;
  u32 rowCount = 0;
  com::ReadLeaderboardResult(Result(answer), &maxRows, &columns, &texts, &rows, &rowCount, &mine);
  EXPECT_EQ(maxRows, 1);
  EXPECT_EQ(columns, 1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], qot::HashStringNS("Value"));
  ASSERT_EQ(rowCount, 1u);
  qot::HashStringNS id;
  qot::HashStringCS nick;
  com::ReadScoreUser(rows.Item(0u), &id, &nick, nullptr);
  EXPECT_EQ(id, qot::HashStringNS("G:1001"));
  EXPECT_STREQ(nick.c_str(), "Inkwell");
  resLock cells;
  u32 cellCount = 0;
  s32 rank = 0;
  sal::TDateTime date;
  com::ReadScoreRecord(rows.Item(0u), &rank, &date, &cells, &cellCount);
  EXPECT_EQ(rank, 1);
  ASSERT_EQ(cellCount, 1u);
  s64 value = 0;
  com::ReadScoreColumn(cells.Item(0u), &value, nullptr);
  EXPECT_EQ(value, 5);
  com::ReadScoreUser(mine, &id, &nick, nullptr);
  EXPECT_STREQ(nick.c_str(), "Inkwell");

  // A platform failure before the scores: the page's figures are 0, not left unset.
  Script("LoadScores", 3);
  const comQuery failed = Ask("RequestLeaderboard", &mixed);
  EXPECT_FALSE(Read(failed).ok);
  EXPECT_EQ(Result(failed).DictFind("MaxRows").AsInt(-1), 0);
  EXPECT_EQ(Result(failed).DictFind("NumColumns").AsInt(-1), 0);
}

// A player with no score of the board: an empty "MyPlayerScore", every row from the scores.
TEST_F(GameCenter, APlayerWithoutRank) {
  ASSERT_TRUE(Configure(*kit, "G:1002", "an0ther", "6.0"));
  ASSERT_TRUE(Login());
  ASSERT_TRUE(Read(Ask("RequestConfigParams")).ok);
  res::CRes page = PageParams("quill.time");
  const comQuery answer = Ask("RequestLeaderboard", &page);
  ASSERT_TRUE(Read(answer).ok);
  resLock rows, mine;
  u32 rowCount = 0;
  com::ReadLeaderboardResult(Result(answer), nullptr, nullptr, nullptr, &rows, &rowCount, &mine);
  EXPECT_EQ(mine.GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(mine.GetSize(), 0u);
  for (u32 i = 0; i < rowCount; ++i) {
    qot::HashStringNS id;
    com::ReadScoreUser(rows.Item(i), &id, nullptr, nullptr);
    EXPECT_NE(id, qot::HashStringNS("G:1002"));
  }
}

// ---- friends ----

TEST_F(GameCenter, FriendsWithTheirAliases) {
  ASSERT_TRUE(Login());
  com::CFriends_GCenter* service = static_cast<CSystem_GCenter*>(system.Get())->GetGCenterFriends();
  const comQuery answer = Ask("RequestFriends");
  ASSERT_TRUE(Read(answer).ok);
  resLock list;
  u32 count = 0;
  com::ReadFriendsResult(Result(answer), &list, &count);
  ASSERT_EQ(count, 2u);
  std::vector<std::string> seen;
  for (u32 i = 0; i < count; ++i) {
    qot::HashStringNS id;
    qot::HashStringCS nick;
    resLock extra;
    com::ReadFriendRecord(list.Item(i), &id, &nick, &extra);
    seen.push_back(std::string(id.c_str()) + "=" + nick.c_str() + "/" + extra.DictFind("CSID").AsString(""));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"G:1003=Ann/G:1003", "G:1004=ann/G:1004"}));
  // The service keeps none of them.
  EXPECT_TRUE(service->GetFriends().empty());
  EXPECT_FALSE(service->FindFriend(qot::HashStringNS("G:1003")).IsValid());
  EXPECT_TRUE(service->IsNotSessionUser(qot::HashStringNS("G:1001")));
  EXPECT_TRUE(service->IsNotSessionUser(qot::HashStringNS()));
}

TEST_F(GameCenter, NoFriendsAndLoggedOut) {
  ASSERT_TRUE(Configure(*kit, "G:1002", "an0ther", "6.0"));
  ASSERT_NE(MakeSystem(), nullptr);
  // Not authenticated: answered at once, without the platform.
  TCatch caught;
  ASSERT_TRUE(system.SendQuery(qot::HashStringNS("RequestFriends"), nullptr, caught.Delegate()).IsValid());
  ASSERT_TRUE(Pump([&] { return caught.done.size() == 1; }, 5));
  EXPECT_FALSE(Read(caught.done[0]).ok);
  EXPECT_EQ(kit->GetInFlight(), 0u);
  ASSERT_TRUE(Read(Ask("login")).ok);
  const comQuery answer = Ask("RequestFriends");
  ASSERT_TRUE(Read(answer).ok);
  u32 count = 7;
  resLock list;
  com::ReadFriendsResult(Result(answer), &list, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list.GetType(), u32(res::TYPE_ARRAY));
}

// Services that cannot reach the platform (its layer gone after the login) fail each query at
// once, and free their slots for the next one.
TEST_F(GameCenter, ServicesWithoutALayerFailAndStayFree) {
  ASSERT_TRUE(Login());
  com::SetGameKit(nullptr);
  res::CRes page = PageParams("quill.score");
  res::CRes score = ScoreParams("quill.score", {5});
  const struct {
    const char* name;
    const res::CRes* params;
  } cases[] = {{"RequestAchievements", nullptr}, {"RequestAchievementProgress", nullptr},
               {"RequestConfigParams", nullptr}, {"RequestFriends", nullptr},
               {"ReportScore", &score},          {"RequestLeaderboard", &page}};
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) {
      const comQuery done = Ask(c.name, c.params);
      ASSERT_TRUE(done.IsValid()) << c.name;
      EXPECT_FALSE(Read(done).ok) << c.name;
      EXPECT_FALSE(system.Get()->IsBusy()) << c.name;
    }
}

// A login through the system while the session runs its own: the session's busy answer is the
// system query's result, and neither is left busy.
TEST_F(GameCenter, ALoginForwardedToABusySessionEndsBusy) {
  ASSERT_NE(MakeSystem(), nullptr);
  TCatch own;
  ASSERT_TRUE(Session()->SendQuery(qot::HashStringNS("login"), nullptr, own.Delegate()).IsValid());
  Session()->GetQueryMgr().Update();
  ASSERT_EQ(kit->GetInFlight(), 1u);
  const comQuery forwarded = Ask("login");
  ASSERT_TRUE(forwarded.IsValid());
  EXPECT_FALSE(Read(forwarded).ok);
  EXPECT_EQ(qot::HashStringNS(Read(forwarded).developer.c_str()),
            qot::HashStringNS("CSession_gCenter: no puedo hacer login porque esta ocupado haciendo otra cosa"));
  ASSERT_TRUE(Pump([&] { return own.done.size() == 1; }));
  EXPECT_TRUE(Read(own.done[0]).ok);
  EXPECT_FALSE(system.Get()->IsBusy());
}

}  // namespace
}  // namespace qoz::test
