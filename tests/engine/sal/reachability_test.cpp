// The reachability manager, driven through the connection-type override: the type before Start,
// listeners told once per change in registration order, removal during a pass, and no one told
// before Start or after Stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "sal/connection.h"

namespace {
using namespace qoz;
using namespace qoz::sal;
using test::ScopedEnv;

std::vector<std::string> gCalls;

struct TListener : IConnectionListener {
  std::string name;
  IConnectionListener* removeOnCall = nullptr;
  IConnectionListener* addOnCall = nullptr;
  explicit TListener(std::string n) : name(std::move(n)) {}
  void OnConnectionChanged(EConnectionType type) override {
    gCalls.push_back(name + ":" + std::to_string(int(type)));
    if (removeOnCall) RemoveConnectionListener(removeOnCall);
    if (addOnCall) AddConnectionListener(addOnCall);
  }
};

struct Reachability : ::testing::Test {
  void SetUp() override {
    ReachabilityStop();
    gCalls.clear();
  }
  void TearDown() override { ReachabilityStop(); }
};

TEST_F(Reachability, TypeIsUnknownBeforeStartUnlessOverridden) {
  ScopedEnv none("QOZ_CONNECTION_TYPE", nullptr);
  ReachabilityCreate();
  EXPECT_EQ(GetConnectionType(), CONNECTION_UNKNOWN);
  {
    ScopedEnv forced("QOZ_CONNECTION_TYPE", "8");
    EXPECT_EQ(GetConnectionType(), CONNECTION_CELLULAR);
  }
  ReachabilityStart();
  const EConnectionType probed = GetConnectionType();
  EXPECT_EQ(probed, ProbeConnectionType());
  EXPECT_NE(probed, CONNECTION_UNKNOWN);
}

TEST_F(Reachability, EachListenerToldOncePerChangeInOrder) {
  ScopedEnv forced("QOZ_CONNECTION_TYPE", "2");
  ReachabilityStart();
  EXPECT_EQ(GetConnectionType(), CONNECTION_WIFI);
  TListener a("a"), b("b");
  AddConnectionListener(&a);
  AddConnectionListener(&b);
  AddConnectionListener(&a);  // held once, now last

  ReachabilityPoll();  // no change, no call
  EXPECT_TRUE(gCalls.empty());

  ScopedEnv mobile("QOZ_CONNECTION_TYPE", "8");
  ReachabilityPoll();
  ReachabilityPoll();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"b:8", "a:8"}));
  EXPECT_EQ(GetConnectionType(), CONNECTION_CELLULAR);

  RemoveConnectionListener(&a);
  RemoveConnectionListener(&a);  // absent: nothing
  ScopedEnv flight("QOZ_CONNECTION_TYPE", "1");
  ReachabilityPoll();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"b:8", "a:8", "b:1"}));
}

TEST_F(Reachability, RemovalDuringAPassSkipsNoOneElse) {
  ScopedEnv forced("QOZ_CONNECTION_TYPE", "2");
  ReachabilityStart();
  TListener a("a"), b("b"), c("c"), late("late");
  a.removeOnCall = &a;  // removes itself: b must still be told
  b.removeOnCall = &c;  // removes a later one: c must not be told
  b.addOnCall = &late;  // added during the pass: waits for the next change
  AddConnectionListener(&a);
  AddConnectionListener(&b);
  AddConnectionListener(&c);

  ScopedEnv mobile("QOZ_CONNECTION_TYPE", "8");
  ReachabilityPoll();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"a:8", "b:8"}));

  gCalls.clear();
  b.removeOnCall = nullptr;
  b.addOnCall = nullptr;
  ScopedEnv wifi("QOZ_CONNECTION_TYPE", "2");
  ReachabilityPoll();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"b:2", "late:2"}));
}

TEST_F(Reachability, NoOneIsToldBeforeStartOrAfterStop) {
  TListener a("a");
  {
    ScopedEnv forced("QOZ_CONNECTION_TYPE", "2");
    AddConnectionListener(&a);  // before Start: dropped by Start
    ReachabilityPoll();
    ReachabilityStart();
    AddConnectionListener(&a);
    ReachabilityStop();
  }
  ScopedEnv mobile("QOZ_CONNECTION_TYPE", "8");
  ReachabilityPoll();
  EXPECT_TRUE(gCalls.empty());
  ReachabilityStart();
  ReachabilityPoll();  // started afresh: the type is read, nobody registered
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace
