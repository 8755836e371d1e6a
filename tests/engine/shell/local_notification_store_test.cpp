// The local-notification store of the save folder and the shell's delivery of due entries: what is
// kept (across a closed and reopened store, as across runs), the badge sum, cancelling, the bounds,
// hostile texts, a damaged file, and delivery only while someone listens.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../sal/TempDir.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "sal/clock.h"
#include "sal/local_notifications.h"
#include "shell/AppMain.h"

namespace {
using namespace qoz;
using namespace qoz::sal;

struct TStoreTest : ::testing::Test {
  test::TempDir dir;
  test::ScopedEnv env{"QOZ_SAVE_DIR", dir.Path().c_str()};
  void TearDown() override { CloseLocalNotificationStore(); }

  static s64 At(s64 date, const char* body, s32 badge = 1, std::vector<std::pair<const char*, const char*>> info = {}) {
    std::vector<const char*> keys, values;
    for (auto& [k, v] : info) keys.push_back(k), values.push_back(v);
    TLocalNotification entry;
    entry.mFireDate = date;
    entry.mBody = body;
    entry.mAction = "Open";
    entry.mBadge = badge;
    entry.mUserInfoCount = u32(keys.size());
    entry.mUserInfoKeys = keys.data();
    entry.mUserInfoValues = values.data();
    return ScheduleLocalNotificationEntry(entry);
  }
};

struct TTaken {
  std::vector<std::string> bodies;
  std::vector<std::string> info;
  static void Visit(void* self, const TLocalNotification& e) {
    auto* taken = static_cast<TTaken*>(self);
    taken->bodies.push_back(e.mBody);
    for (u32 i = 0; i < e.mUserInfoCount; ++i) taken->info.push_back(std::string(e.mUserInfoKeys[i]) + "=" + e.mUserInfoValues[i]);
  }
};

TEST_F(TStoreTest, KeepsEntriesAcrossReopeningAndTakesThemWhenDue) {
  const s64 now = GetUnixTime();
  ASSERT_GT(At(now + 100, "later", 2, {{"Internal_Owner", "Quillbrawler"}, {"k", "v"}}), 0);
  ASSERT_GT(At(now - 5, "overdue", 3), 0);
  CloseLocalNotificationStore();  // the next run of the game opens it again
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 2u);
  EXPECT_EQ(GetScheduledLocalNotificationsBadgeSum(), 5);

  TTaken taken;
  EXPECT_EQ(TakeDueLocalNotifications(now, 16, &TTaken::Visit, &taken), 1u);
  EXPECT_EQ(taken.bodies, std::vector<std::string>{"overdue"});
  EXPECT_EQ(TakeDueLocalNotifications(now, 16, &TTaken::Visit, &taken), 0u);
  EXPECT_EQ(TakeDueLocalNotifications(now + 100, 16, &TTaken::Visit, &taken), 1u);
  EXPECT_EQ(taken.info, (std::vector<std::string>{"Internal_Owner=Quillbrawler", "k=v"}));
  EXPECT_EQ(GetScheduledLocalNotificationsBadgeSum(), 0);
}

TEST_F(TStoreTest, ThePlatformCallCountsItsBadgeFromThoseScheduledAndRefusesNoDelay) {
  ASSERT_GT(At(GetUnixTime() + 50, "a", 1), 0);
  ASSERT_GT(At(GetUnixTime() + 50, "b", 2), 0);
  const s64 id = ScheduleLocalNotification("Play", "come back", 60);
  ASSERT_GT(id, 0);
  s32 badge = 0;
  std::string sound;
  struct TOut {
    s32* badge;
    std::string* sound;
  } out{&badge, &sound};
  ASSERT_TRUE(ReadLocalNotification(id, [](void* o, const TLocalNotification& e) {
    *static_cast<TOut*>(o)->badge = e.mBadge;
    *static_cast<TOut*>(o)->sound = e.mSound;
  }, &out));
  EXPECT_EQ(badge, 4);
  EXPECT_EQ(sound, "default");
  EXPECT_EQ(ScheduleLocalNotification("Play", "now", 0), -1);
  EXPECT_EQ(ScheduleLocalNotification("Play", "past", -3), -1);
  // A delay beyond 32 bits is kept as it is, not wrapped into the past.
  const s64 far = ScheduleLocalNotification("Play", "far", s64(1) << 33);
  ASSERT_GT(far, 0);
  EXPECT_EQ(TakeDueLocalNotifications(GetUnixTime() + 1000, 16, nullptr, nullptr), 3u);
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 1u);
}

TEST_F(TStoreTest, CancelsByIdAndByUserInfoAndHostileTextsStayData) {
  const s64 now = GetUnixTime();
  const char* hostile = "x'); DROP TABLE notification; --";
  const s64 a = At(now + 10, hostile, 1, {{"LocalPushId", hostile}});
  const s64 b = At(now + 10, "b", 1, {{"LocalPushId", "b"}, {"Internal_Owner", "Quillbrawler"}});
  const s64 c = At(now + 10, "c", 1, {{"Internal_Owner", "Other"}});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(c, 0);
  EXPECT_TRUE(CancelLocalNotification(c));
  EXPECT_FALSE(CancelLocalNotification(c));
  EXPECT_EQ(CancelLocalNotificationsWhere("LocalPushId", "nobody"), 0u);
  EXPECT_EQ(CancelAllLocalNotifications(), 1u);  // only the game's own
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 1u);
  EXPECT_EQ(CancelLocalNotificationsWhere("LocalPushId", hostile), 1u);
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 0u);
}

TEST_F(TStoreTest, BoundsTextsUserInfoAndTheNumberPending) {
  const std::string huge(100000, 'q');
  std::vector<std::pair<const char*, const char*>> info(100, {"k", "v"});
  const s64 id = At(GetUnixTime() + 10, huge.c_str(), 1, info);
  ASSERT_GT(id, 0);
  TTaken taken;
  ASSERT_TRUE(ReadLocalNotification(id, &TTaken::Visit, &taken));
  EXPECT_EQ(taken.bodies[0].size(), kLocalNotificationMaxTextBytes);
  EXPECT_EQ(taken.info.size(), kLocalNotificationMaxUserInfo);
  for (u32 i = 1; i < kLocalNotificationMaxPending; ++i) ASSERT_GT(At(GetUnixTime() + 10, "n"), 0) << i;
  EXPECT_EQ(At(GetUnixTime() + 10, "one too many"), -1);
  EXPECT_EQ(GetScheduledLocalNotificationCount(), kLocalNotificationMaxPending);
}

TEST_F(TStoreTest, ADamagedFileIsSaidAndRefusedWithoutHarm) {
  FILE* f = std::fopen((dir / kLocalNotificationStoreName).c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("this is not a database, only text pretending to be one .................................", f);
  std::fclose(f);
  EXPECT_EQ(ScheduleLocalNotification("a", "b", 10), -1);
  EXPECT_EQ(GetScheduledLocalNotificationsBadgeSum(), 0);
  EXPECT_EQ(TakeDueLocalNotifications(GetUnixTime(), 16, nullptr, nullptr), 0u);
}

struct TListener : ILocalNotificationListener {
  std::vector<std::string> heard;
  bool leaves = false;  // removes itself when told
  void didReceiveLocalNotification(const CPropTable& n) override {
    if (leaves) RemoveLocalNotificationListener(this);
    const auto* body = n.FindValue<qot::HashStringCS>(qot::HashStringNS("alertBody"));
    const auto* badge = n.FindValue<s32>(qot::HashStringNS("applicationIconBadgeNumber"));
    const auto* info = n.FindValue<CPropTable>(qot::HashStringNS("userInfo"));
    const auto* owner = info ? info->FindValue<qot::HashStringCS>(qot::HashStringNS("Internal_Owner")) : nullptr;
    heard.push_back(std::string(body ? body->c_str() : "?") + "/" + std::to_string(badge ? *badge : -1) + "/" +
                    (owner ? owner->c_str() : "-"));
  }
};

TEST_F(TStoreTest, TheShellDeliversDueEntriesOnlyWhileSomeoneListens) {
  const bool holder = CreatePropHolder();
  ASSERT_GT(At(GetUnixTime() - 1, "due", 1, {{"Internal_Owner", "Quillbrawler"}}), 0);
  EXPECT_EQ(DeliverDueLocalNotifications(), 0u);  // nobody listens: it waits
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 1u);
  TListener listener;
  AddLocalNotificationListener(&listener);
  EXPECT_EQ(DeliverDueLocalNotifications(), 1u);
  RemoveLocalNotificationListener(&listener);
  EXPECT_EQ(listener.heard, std::vector<std::string>{"due/1/Quillbrawler"});
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 0u);
  if (holder) DestroyPropHolder();
}

// The only listener goes while the first due entry is told: the second is not taken from the store
// for nobody, it waits there for the next listener.
TEST_F(TStoreTest, EntriesDueAfterTheLastListenerLeftWaitInTheStore) {
  const bool holder = CreatePropHolder();
  ASSERT_GT(At(GetUnixTime() - 2, "first"), 0);
  ASSERT_GT(At(GetUnixTime() - 1, "second"), 0);
  TListener leaving;
  leaving.leaves = true;
  AddLocalNotificationListener(&leaving);
  EXPECT_EQ(DeliverDueLocalNotifications(), 1u);
  EXPECT_EQ(leaving.heard.size(), 1u);
  EXPECT_EQ(GetScheduledLocalNotificationCount(), 1u);
  TListener next;
  AddLocalNotificationListener(&next);
  EXPECT_EQ(DeliverDueLocalNotifications(), 1u);
  RemoveLocalNotificationListener(&next);
  EXPECT_EQ(next.heard, std::vector<std::string>{"second/1/-"});
  if (holder) DestroyPropHolder();
}

}  // namespace

// What the launch delivered stays readable for listeners that come later in the start-up, until the
// run ends; the first entry holding both pairs is the one cancelled.
TEST_F(TStoreTest, TheLaunchKeepsWhatItDeliveredAndCancelFirstNeedsBothPairs) {
  const bool holder = CreatePropHolder();
  ASSERT_GT(At(GetUnixTime() - 1, "launch", 2, {{"owner", "me"}}), 0);
  TListener listener;
  AddLocalNotificationListener(&listener);
  EXPECT_EQ(DeliverLaunchLocalNotifications(), 1u);
  RemoveLocalNotificationListener(&listener);
  ASSERT_EQ(GetLaunchLocalNotificationCount(), 1u);
  {
    CPropTable kept;
    ASSERT_TRUE(GetLaunchLocalNotification(0, kept));
    const auto* body = kept.FindValue<qot::HashStringCS>(qot::HashStringNS("alertBody"));
    EXPECT_STREQ(body ? body->c_str() : "", "launch");
    EXPECT_FALSE(GetLaunchLocalNotification(1, kept));
  }
  // A later delivery is not a launch's.
  ASSERT_GT(At(GetUnixTime() - 1, "later"), 0);
  AddLocalNotificationListener(&listener);
  EXPECT_EQ(DeliverDueLocalNotifications(), 1u);
  RemoveLocalNotificationListener(&listener);
  EXPECT_EQ(GetLaunchLocalNotificationCount(), 1u);
  ClearLaunchLocalNotifications();
  EXPECT_EQ(GetLaunchLocalNotificationCount(), 0u);

  ASSERT_GT(At(GetUnixTime() + 60, "a", 1, {{"owner", "me"}, {"name", "x"}}), 0);
  ASSERT_GT(At(GetUnixTime() + 60, "b", 1, {{"owner", "other"}, {"name", "x"}}), 0);
  ASSERT_GT(At(GetUnixTime() + 60, "c", 1, {{"name", "x"}, {"owner", "me"}}), 0);
  EXPECT_TRUE(CancelFirstLocalNotificationWhere("owner", "me", "name", "x"));
  TTaken left;
  TakeDueLocalNotifications(GetUnixTime() + 120, 16, &TTaken::Visit, &left);
  EXPECT_EQ(left.bodies, (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(CancelFirstLocalNotificationWhere("owner", "me", "name", "x"));
  if (holder) DestroyPropHolder();
}

// A store edited outside the game hands its listeners no more than the game would have stored.
TEST_F(TStoreTest, TextsEditedOutsideTheGameAreReadBackBounded) {
  const s64 id = At(GetUnixTime() + 10, "short");
  ASSERT_GT(id, 0);
  CloseLocalNotificationStore();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / kLocalNotificationStoreName).c_str(), &db), SQLITE_OK);
  const std::string update = "UPDATE notification SET body = '" + std::string(50000, 'z') + "'";
  ASSERT_EQ(sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  TTaken taken;
  ASSERT_TRUE(ReadLocalNotification(id, &TTaken::Visit, &taken));
  EXPECT_EQ(taken.bodies[0].size(), kLocalNotificationMaxTextBytes);
}
