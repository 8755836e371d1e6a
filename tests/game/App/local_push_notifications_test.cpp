// The local push notifications module over the platform's store of the save folder: one schedule per
// text and date, dates measured from the reference time, deletes by id and by tags that withdraw
// what was scheduled, and the list through the save file (without its tags).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Notifications/CLocalPushNotificationsModule.h"
#include "Game/CChannel.h"
#include "Game/OnlineMessages.h"
#include "Game/WeakPtr.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "sal/clock.h"
#include "sal/local_notifications.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

// Plays the remote time module: the reference time, far from the device clock.
struct TRefTime : CWeakRefTarget {
  u32 time = 0;
  void OnQuery(const TMsgQueryRefTime* m) {
    if (!time) return;
    auto* q = const_cast<TMsgQueryRefTime*>(m);
    q->mAnswered = true;
    q->mTime = time;
  }
};

struct TBodies {
  std::vector<std::string> bodies;
  static void Visit(void* self, const sal::TLocalNotification& e) { static_cast<TBodies*>(self)->bodies.push_back(e.mBody); }
};

class LocalPushTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgQueryRefTime>(&ref, &TRefTime::OnQuery);
    module = std::make_unique<CLocalPushNotificationsModule>();
    ASSERT_EQ(module->Init(), 1);
  }
  void TearDown() override {
    module.reset();
    application->RemoveAllCallbacks(&ref);
    application.reset();
    sal::CloseLocalNotificationStore();
    StatesAppTest::TearDown();
  }
  void Add(u32 date, const char* text, const char* tag = "DealPush") {
    application->SendMessage(TMsgAddLocalPushNotification(date, text, "Open", NS(tag)));
  }
  // Every scheduled body (taken from the store far in the future, so the store is emptied).
  std::vector<std::string> Scheduled() {
    TBodies out;
    sal::TakeDueLocalNotifications(s64(1) << 40, 1000, &TBodies::Visit, &out);
    return out.bodies;
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (const auto& e : module->GetProvider().GetList()) out.push_back(e.mText.c_str());
    return out;
  }

  std::unique_ptr<CChannel> application;
  TRefTime ref;
  std::unique_ptr<CLocalPushNotificationsModule> module;
};

TEST_F(LocalPushTest, TheIdIsTheTextFollowedByTheDate) {
  TMsgAddLocalPushNotification msg(1700000123u, "Deal ends", "Buy", NS("DealPush"));
  EXPECT_STREQ(msg.mId.c_str(), "Deal ends1700000123");
  EXPECT_TRUE(msg.mTags.Contains(NS("DealPush")));
  TMsgAddLocalPushNotification empty(5, nullptr, nullptr, NS("x"));
  EXPECT_STREQ(empty.mId.c_str(), "5");
  EXPECT_STREQ(empty.mTitle.c_str(), "");
}

TEST_F(LocalPushTest, DatesAreMeasuredFromTheReferenceTimeInSixtyFourBits) {
  // The reference time a day behind the device: a date an hour ahead of it is still ahead, and a
  // date of the device's present is 23 hours ahead, not in the past and never a wrapped 32-bit delay.
  const s64 device = sal::GetUnixTime();
  ref.time = u32(device - 86400);
  EXPECT_EQ(CLocalPushNotificationsModule::DelayUntil(ref.time + 3600), 3600);
  EXPECT_EQ(CLocalPushNotificationsModule::DelayUntil(0), -s64(ref.time));
  Add(ref.time + 3600, "in an hour");
  Add(ref.time, "now");
  Add(ref.time - 10, "past");
  EXPECT_EQ(Listed(), std::vector<std::string>{"in an hour"});
  EXPECT_EQ(sal::GetScheduledLocalNotificationCount(), 1u);
  // It fires on the device clock an hour from now.
  TBodies due;
  EXPECT_EQ(sal::TakeDueLocalNotifications(device + 3500, 10, &TBodies::Visit, &due), 0u);
  EXPECT_EQ(sal::TakeDueLocalNotifications(device + 3700, 10, &TBodies::Visit, &due), 1u);
}

TEST_F(LocalPushTest, OneScheduleForOneTextAndDateAndDeletesWithdrawIt) {
  ref.time = u32(sal::GetUnixTime());
  Add(ref.time + 100, "deal");
  Add(ref.time + 100, "deal");
  EXPECT_EQ(sal::GetScheduledLocalNotificationCount(), 1u);
  application->SendMessage(TMsgDeleteLocalPushNotificationById{NS(("deal" + std::to_string(ref.time + 100)).c_str())});
  EXPECT_TRUE(Listed().empty());
  // Withdrawn from the platform: a deleted notification does not fire.
  EXPECT_EQ(sal::GetScheduledLocalNotificationCount(), 0u);
  Add(ref.time + 100, "deal");
  EXPECT_EQ(Scheduled(), std::vector<std::string>{"deal"});
}

TEST_F(LocalPushTest, DeletingByTwoTagsRemovesAdjacentEntriesOfEitherAndKeepsTheOrder) {
  ref.time = u32(sal::GetUnixTime());
  Add(ref.time + 10, "a", "DealPush");
  Add(ref.time + 10, "b", "ItemClaimable");
  Add(ref.time + 10, "c", "ItemClaimable");
  Add(ref.time + 10, "d", "Other");
  Add(ref.time + 10, "e", "DealPush");
  TMsgDeleteLocalPushNotificationByTags del;
  del.mTags.Add(NS("ItemClaimable"));
  del.mTags.Add(NS("DealPush"));
  application->SendMessage(del);
  EXPECT_EQ(Listed(), std::vector<std::string>{"d"});
  EXPECT_EQ(Scheduled(), std::vector<std::string>{"d"});
  EXPECT_TRUE(module->IsReloadPending());
}

TEST_F(LocalPushTest, UpdateChangesOnlyItsEntryAndAReloadSchedulesWhatItNowSays) {
  ref.time = u32(sal::GetUnixTime());
  Add(ref.time + 10, "a");
  Add(ref.time + 10, "b");
  Add(ref.time + 10, "c");
  EXPECT_EQ(sal::GetScheduledLocalNotificationsBadgeSum(), 1 + 2 + 4);
  module->Update(16);  // the first reload, as at start: the same badges again
  EXPECT_EQ(sal::GetScheduledLocalNotificationsBadgeSum(), 1 + 2 + 4);
  TMsgUpdateLocalPushNotification update;
  update.mId = NS(("b" + std::to_string(ref.time + 10)).c_str());
  update.mText = qot::HashStringCS("B!");
  update.mTitle = qot::HashStringCS("Go");
  update.mDate = ref.time + 20;
  application->SendMessage(update);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "B!", "c"}));
  EXPECT_EQ(module->GetProvider().GetList()[1].mDate, ref.time + 20);
  module->Update(16);
  std::vector<std::string> scheduled = Scheduled();
  std::sort(scheduled.begin(), scheduled.end());
  EXPECT_EQ(scheduled, (std::vector<std::string>{"B!", "a", "c"}));
}

TEST_F(LocalPushTest, TheListComesBackFromTheSaveWithoutTagsAndALoadWithoutItChangesNothing) {
  ref.time = u32(sal::GetUnixTime());
  Add(ref.time + 10, "kept", "DealPush");
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(root.SetType(res::TYPE_DICT));
  module->GetProvider().Save(root);
  res::CRes saved;
  ASSERT_TRUE(res::EditRes::ToRes(tree, saved));

  CLocalPushNotificationsProvider fresh;
  res::CRes emptyRes;
  res::EditRes emptyTree;
  ASSERT_TRUE(emptyTree.GetRoot().SetType(res::TYPE_DICT));
  ASSERT_TRUE(res::EditRes::ToRes(emptyTree, emptyRes));
  EXPECT_FALSE(fresh.Load(resLock(&emptyRes)));
  EXPECT_TRUE(fresh.GetList().empty());
  ASSERT_TRUE(fresh.Load(resLock(&saved)));
  ASSERT_TRUE(fresh.Load(resLock(&saved)));  // merged: no second copy
  ASSERT_EQ(fresh.GetList().size(), 1u);
  const TLocalPushNotification& e = fresh.GetList()[0];
  EXPECT_STREQ(e.mId.c_str(), ("kept" + std::to_string(ref.time + 10)).c_str());
  EXPECT_STREQ(e.mTitle.c_str(), "Open");
  EXPECT_EQ(e.mDate, ref.time + 10);
  EXPECT_EQ(e.mTags.GetCount(), 0u);
  CTagList tags;
  tags.Add(NS("DealPush"));
  EXPECT_FALSE(fresh.DeleteLocalPushNotification(tags));
}

}  // namespace
}  // namespace qoz::test
