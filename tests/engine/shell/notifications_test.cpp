// The notification listeners: the remote one replaced on registration, local ones told in order,
// and listeners removed or added while a notification is being delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qot/ptable/CPropTable.h"
#include "shell/AppMain.h"

namespace {
using namespace qoz;
using namespace qoz::sal;

std::vector<std::string> gCalls;

struct TRemote : IRemoteNotificationListener {
  std::string name;
  explicit TRemote(std::string n) : name(std::move(n)) {}
  void didRegisterForRemoteNotificationsWithDeviceToken(const u8* token, u32 size) override {
    gCalls.push_back(name + ":token:" + std::string(reinterpret_cast<const char*>(token), size));
  }
  void didFailToRegisterForRemoteNotificationsWithError(const char* error) override {
    gCalls.push_back(name + ":error:" + error);
  }
  void didReceiveRemoteNotification(const CPropTable&) override { gCalls.push_back(name + ":push"); }
};

struct TLocal : ILocalNotificationListener {
  std::string name;
  ILocalNotificationListener* remove = nullptr;
  ILocalNotificationListener* add = nullptr;
  explicit TLocal(std::string n) : name(std::move(n)) {}
  void didReceiveLocalNotification(const CPropTable&) override {
    gCalls.push_back(name);
    if (remove) RemoveLocalNotificationListener(remove);
    if (add) AddLocalNotificationListener(add);
  }
};

struct Notifications : ::testing::Test {
  void SetUp() override { gCalls.clear(); }
  void TearDown() override { RegisterRemoteNotifications(nullptr); }
};

TEST_F(Notifications, RemoteListenerIsReplacedAndDropsWithoutOne) {
  const CPropTable payload;
  DeliverRemoteNotification(payload);  // nobody: dropped
  TRemote first("first"), second("second");
  RegisterRemoteNotifications(&first);
  RegisterRemoteNotifications(&second);
  const u8 token[] = {'a', 'b'};
  DeliverRemoteDeviceToken(token, 2);
  DeliverRemoteRegistrationError("refused");
  DeliverRemoteNotification(payload);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"second:token:ab", "second:error:refused", "second:push"}));
}

TEST_F(Notifications, LocalListenersInOrderWithChangesDuringADelivery) {
  TLocal a("a"), b("b"), c("c"), late("late");
  a.remove = &a;     // itself: b still follows
  b.remove = &c;     // a later one: never called after its removal
  b.add = &late;     // waits for the next delivery
  AddLocalNotificationListener(&a);
  AddLocalNotificationListener(&b);
  AddLocalNotificationListener(&c);
  AddLocalNotificationListener(nullptr);
  const CPropTable note;
  DeliverLocalNotification(note);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"a", "b"}));

  gCalls.clear();
  b.remove = b.add = nullptr;
  DeliverLocalNotification(note);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"b", "late"}));
  RemoveLocalNotificationListener(&b);
  RemoveLocalNotificationListener(&late);
  gCalls.clear();
  DeliverLocalNotification(note);
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace
