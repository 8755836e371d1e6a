// Community systems: the registry of back-end types, the system base and its handle, users, and the
// push notifications a system reads from its community's store file.
#include <gtest/gtest.h>

#include <functional>

#include "CommunityTest.h"
#include "com/comNames.h"
#include "res/EType.h"
#include "res/StrData.h"

namespace {
using namespace qoz;
using namespace qoz::com;
using test::TestSystem;

using Systems = test::CommunityTest;

// Two entries of one type, and one of another; what each answers is the test's to set.
struct Entry : CSystemEntry {
  const char* name;
  bool available = false;
  bool supports = false;
  bool creates = false;
  mutable int created = 0;
  mutable int asked = 0;
  explicit Entry(const char* n) : name(n) {}
  qot::HashStringNS GetName() const override { return qot::HashStringNS(name); }
  bool IsAvailable() const override { return available; }
  bool Supports(s32, const qot::HashStringNS&) const override {
    ++asked;
    return supports;
  }
  CSystem* Create(const qot::HashStringNS& type, s32 index, const resLock&,
                  const comSystem::TResultDelegate& delegate) const override {
    if (!creates) return nullptr;
    ++created;
    TestSystem* system = cfg::CreateObject<TestSystem>(0);
    system->Init(type, index, delegate);
    return system;
  }
};

Entry gFirst("Dual"), gLast("Dual");
// Registered in this order, as static initialisers of two back ends would.
const bool gRegistered = comSystem::Register(&gFirst) && comSystem::Register(&gLast);

struct Listener {
  int calls = 0;
  void On(comSystem&, ESystemResult, const qot::HashStringNS&) { ++calls; }
};

TEST_F(Systems, TwoEntriesOfOneType) {
  ASSERT_TRUE(gRegistered);
  const qot::HashStringNS dual("DUAL"), login("Login");
  comSystem system;
  // The entries are the program's: a run before this one in the same process left its answers
  // and counts.
  for (Entry* e : {&gFirst, &gLast}) {
    e->available = e->supports = e->creates = false;
    e->created = e->asked = 0;
  }
  EXPECT_FALSE(comSystem::Create(system, dual, 0, resLock(), comSystem::TResultDelegate()));
  EXPECT_FALSE(comSystem::IsTypeAvailable(dual));
  // The last registered is tried first; the other when it makes nothing.
  gFirst.creates = true;
  ASSERT_TRUE(comSystem::Create(system, dual, 3, resLock(), comSystem::TResultDelegate()));
  EXPECT_EQ(gFirst.created, 1);
  EXPECT_EQ(system.Get()->GetIndex(), 3);
  EXPECT_EQ(system.Get()->GetType(), dual);
  gLast.creates = true;
  ASSERT_TRUE(comSystem::Create(system, dual, 4, resLock(), comSystem::TResultDelegate()));
  EXPECT_EQ(gLast.created, 1);
  EXPECT_EQ(gFirst.created, 1);
  gLast.available = true;
  EXPECT_TRUE(comSystem::IsTypeAvailable(dual));
  gLast.available = false;
  gFirst.available = true;
  EXPECT_TRUE(comSystem::IsTypeAvailable(dual));
  // Only the last registered is asked what it supports.
  gFirst.supports = true;
  EXPECT_FALSE(comSystem::Supports(dual, eCommunitySupport_QueryOffLine, login));
  EXPECT_EQ(gFirst.asked, 0);
  EXPECT_EQ(gLast.asked, 1);
  EXPECT_FALSE(comSystem::Supports(qot::HashStringNS("Glenwick"), 1, login));
  // A handle that held a system lets it go even when nothing new is made.
  const comSystem kept = system;
  gFirst.creates = gLast.creates = false;
  EXPECT_FALSE(comSystem::Create(system, dual, 5, resLock(), comSystem::TResultDelegate()));
  EXPECT_FALSE(system.IsValid());
  EXPECT_TRUE(kept.IsValid());
  EXPECT_FALSE(comSystem::Create(system, qot::HashStringNS("Unknown"), 0, resLock(), comSystem::TResultDelegate()));
  // Registering an entry again changes nothing.
  EXPECT_TRUE(comSystem::Register(&gLast));
  int dualEntries = 0;
  for (const CSystemEntry* e = GetSystemRegistry(); e; e = e->GetNext()) dualEntries += e == &gLast || e == &gFirst;
  EXPECT_EQ(dualEntries, 2);
}

TEST_F(Systems, HandlesAndDelegates) {
  const comSystem none;
  EXPECT_FALSE(none.IsConnected());
  EXPECT_FALSE(none.IsLoggedIn());
  EXPECT_FALSE(none.SendQuery(qot::HashStringNS("x"), nullptr, comQuery::TResultDelegate()).IsValid());
  EXPECT_FALSE(none.GetSession().IsValid());
  EXPECT_FALSE(none.GetFriends().IsValid());
  EXPECT_FALSE(none.GetLeaderboardMgr().IsValid());
  EXPECT_FALSE(none.GetAchievementMgr().IsValid());
  EXPECT_EQ(none.FindUser(qot::HashStringNS("p")), nullptr);
  EXPECT_EQ(none.GetMyPushNotifications(), nullptr);
  EXPECT_EQ(none.GetReportOffLine(), nullptr);
  none.SetReportOffLine(nullptr);
  none.LoadPushNotifications();

  const comUser nobody;
  EXPECT_TRUE(nobody.GetId().IsEmpty());
  EXPECT_TRUE(nobody.GetName().IsEmpty());
  EXPECT_EQ(nobody.GetName(), qot::HashStringCS());
  EXPECT_FALSE(nobody.IsFriend());
  EXPECT_FALSE(nobody.GetSecondFlag());
  EXPECT_EQ(nobody.GetExtraInfo(), nullptr);
  const comUser ana = test::TestUser::Make("p1", "AnaP");
  EXPECT_STREQ(ana.GetName().c_str(), "AnaP");

  Listener own, other;
  const comSystem::TResultDelegate ownDelegate(&own, &Listener::On), otherDelegate(&other, &Listener::On);
  TestSystem* object = cfg::CreateObject<TestSystem>(0);
  const comSystem system(object);
  ASSERT_TRUE(object->Init(qot::HashStringNS("Test"), 0, ownDelegate));
  EXPECT_EQ(object->GetResultDelegates().size(), 1u);
  object->AddResultDelegate(otherDelegate);
  object->AddResultDelegate(ownDelegate);
  EXPECT_EQ(object->GetResultDelegates().size(), 3u);
  object->End();
  EXPECT_TRUE(object->GetResultDelegates().empty());
  // Without a delegate none is kept, and End removes nothing.
  ASSERT_TRUE(object->Init(qot::HashStringNS("Test"), 0, comSystem::TResultDelegate()));
  EXPECT_TRUE(object->GetResultDelegates().empty());
  object->AddResultDelegate(otherDelegate);
  object->RemoveResultDelegate(ownDelegate);
  EXPECT_EQ(object->GetResultDelegates().size(), 1u);
  EXPECT_EQ(object->GetNextPushNotificationId(), 1);
  EXPECT_FALSE(system.GetSession().IsValid());
}

// ---- the push-notification store ----

struct PushStore : test::CommunityTest {
  test::ReportLog log;
  TestSystem* object = nullptr;
  comSystem system;
  void SetUp() override {
    test::CommunityTest::SetUp();
    object = cfg::CreateObject<TestSystem>(0);
    system = comSystem(object);
    object->Setup(qot::HashStringNS("Test"), 2, &log);
    object->session->user = test::TestUser::Make("p1", "Ana");
  }
  void TearDown() override {
    system.Reset();
    test::CommunityTest::TearDown();
  }
  static void Add(res::CEditResRef list, s32 id, const char* player, const char* sender, const char* nick) {
    auto item = list.Add(res::TYPE_DICT).element;
    if (id >= 0) item.AddPair(names::kID.Get(), id);
    item.AddPair(names::kPlayerId.Get(), qot::HashStringNS(player));
    item.AddPair(names::kPlayerIdRemitente.Get(), qot::HashStringNS(sender));
    if (nick) item.AddPair(names::kNickRemitente.Get(), res::StrData(nick));
    item.AddPair(names::kData.Get(), res::TYPE_DICT).value.AddPair(qot::HashStringNS("Gift"), s32(id));
  }
  void WriteThree(bool withNext) {
    WriteFile("PushNotification_Test_2.cfg", [&](res::CEditResRef root) {
      if (withNext) root.AddPair(names::kNextPushNotificationID.Get(), s32(9));
      auto list = root.AddPair(names::kPushNotification.Get(), res::TYPE_ARRAY).value;
      Add(list, 4, "p1", "p2", "LuisG");
      Add(list, -1, "p3", "p2", nullptr);
      Add(list, 6, "P1", "p3", "Eva");
    });
  }
};

TEST_F(PushStore, ThreeNotificationsTwoForThePlayer) {
  WriteThree(true);
  for (int pass = 0; pass < 2; ++pass) {
    system.LoadPushNotifications();
    const auto& all = object->GetPushNotifications();
    const auto* mine = system.GetMyPushNotifications();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(mine->size(), 2u);
    EXPECT_EQ((*mine)[0], all[0]);
    EXPECT_EQ((*mine)[1], all[2]);
    EXPECT_EQ(all[0].GetId(), 4);
    EXPECT_STREQ(all[0].GetSenderNick().c_str(), "LuisG");
    EXPECT_EQ(all[0].GetSenderPlayerId(), qot::HashStringNS("p2"));
    EXPECT_EQ(resLock(const_cast<res::CRes*>(all[2].GetData())).DictFind("Gift").AsInt(0), 6);
    // Without "ID" the id is -1; without "NickRemitente" the nick is the empty case-kept name.
    EXPECT_EQ(all[1].GetId(), -1);
    EXPECT_EQ(all[1].GetSenderNick(), qot::HashStringCS());
    EXPECT_EQ(object->GetNextPushNotificationId(), 9);
  }
  EXPECT_EQ(test::gReports, 0);
  const comPushNotification none;
  EXPECT_EQ(none.GetId(), -1);
  EXPECT_EQ(none.GetData(), nullptr);
}

TEST_F(PushStore, WithoutSessionOrNextIdOrFile) {
  // No file: both empty, the next id kept.
  system.LoadPushNotifications();
  EXPECT_TRUE(object->GetPushNotifications().empty());
  EXPECT_EQ(object->GetNextPushNotificationId(), 1);
  WriteThree(false);
  object->session->Release();
  object->session = nullptr;
  system.LoadPushNotifications();
  EXPECT_EQ(object->GetPushNotifications().size(), 3u);
  EXPECT_TRUE(object->GetMyPushNotifications().empty());
  EXPECT_EQ(object->GetNextPushNotificationId(), 1);
}

TEST_F(PushStore, DamagedFilesReadAsEmptyAndAreReported) {
  WriteThree(true);
  system.LoadPushNotifications();
  ASSERT_EQ(object->GetPushNotifications().size(), 3u);
  const struct {
    const char* what;
    std::function<void(test::CommunityTest&)> write;
  } cases[] = {
      {"not a resource", [](test::CommunityTest& t) { t.WriteBytes("PushNotification_Test_2.cfg", "garbage!"); }},
      {"list of another kind",
       [](test::CommunityTest& t) {
         t.WriteFile("PushNotification_Test_2.cfg",
                     [](res::CEditResRef root) { root.AddPair(names::kPushNotification.Get(), s32(3)); });
       }},
      {"an element that is no dictionary",
       [](test::CommunityTest& t) {
         t.WriteFile("PushNotification_Test_2.cfg", [](res::CEditResRef root) {
           auto list = root.AddPair(names::kPushNotification.Get(), res::TYPE_ARRAY).value;
           Add(list, 1, "p1", "p2", "x");
           list.Add(s32(5));
         });
       }},
  };
  for (const auto& c : cases) {
    test::gReports = 0;
    c.write(*this);
    system.LoadPushNotifications();
    EXPECT_TRUE(object->GetPushNotifications().empty()) << c.what;
    EXPECT_TRUE(object->GetMyPushNotifications().empty()) << c.what;
    EXPECT_EQ(object->GetNextPushNotificationId(), 9) << c.what;
    EXPECT_EQ(test::gReports, 1) << c.what;
  }
}

TEST_F(PushStore, NamesThatLeaveTheFolderAreRefused) {
  TestSystem* other = cfg::CreateObject<TestSystem>(0);
  const comSystem hold(other);
  other->Init(qot::HashStringNS("../escape"), 0, comSystem::TResultDelegate());
  char path[1024];
  EXPECT_FALSE(other->GetPushNotificationFile(path, sizeof path));
  EXPECT_TRUE(object->GetPushNotificationFile(path, sizeof path));
  EXPECT_EQ(std::string(path), Path("PushNotification_Test_2.cfg"));
}

}  // namespace
