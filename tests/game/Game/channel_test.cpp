// Message channels and the channel registry: immediate and delayed delivery, handlers that come and
// go during sends, linked channels and their mirrors, and the registry's flush, purge and search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/ChannelPools.h"
#include "qot/sched/CScheduler.h"
#include "qot/strings/HashString.h"
#include "support/AssertCapture.h"

namespace {
using namespace qoz;
using namespace qoz::game;

struct TMsgPing {
  int mValue;
};
struct TMsgPong {
  int mValue;
};
struct TMsgBig {
  u8 mBytes[600];
};
struct TMsgNamed {
  qot::HashStringNS mName;
  int mValue;
};

std::vector<std::string> gLog;

struct Listener : CWeakRefTarget {
  std::string mName;
  explicit Listener(std::string name) : mName(std::move(name)) {}
  std::function<void(const TMsgPing*)> mOnPing;
  void OnPing(const TMsgPing* msg) {
    gLog.push_back(mName + ":" + std::to_string(msg->mValue));
    if (mOnPing) mOnPing(msg);
  }
  void OnPingFrom(const TMsgPing* msg, CChannel* channel) {
    gLog.push_back(mName + "@" + channel->GetName() + ":" + std::to_string(msg->mValue));
  }
  void OnAny(unsigned int type, const void* payload, CChannel* channel) {
    if (type == dtl::TypeId<TMsgPong>::Id())
      gLog.push_back(mName + " any " + channel->GetName() + ":" + std::to_string(static_cast<const TMsgPong*>(payload)->mValue));
  }
  void OnNamed(const TMsgNamed* msg) { gLog.push_back(mName + ":" + msg->mName.c_str() + std::to_string(msg->mValue)); }
  void OnBig(const TMsgBig* msg) { gLog.push_back(mName + " big " + std::to_string(msg->mBytes[599])); }
};

class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    CSingletonRepository::GetInstance().DestroyAll();
  }
  void TearDown() override { CSingletonRepository::GetInstance().DestroyAll(); }
  static void Flush() { CChannelRegistry::Get()->Update(33); }
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(gLog);
    return out;
  }
  using Log = std::vector<std::string>;
};

TEST_F(Channels, ImmediateSendsReachEveryHandlerOfTheTypeInOrder) {
  CChannel channel("Level");
  Listener a("a"), b("b");
  channel.RegisterCallback(&a, &Listener::OnPing);
  channel.RegisterCallback(&b, &Listener::OnPingFrom);
  channel.RegisterCallback(&a, &Listener::OnPing);  // a second entry for one owner
  channel.RegisterCallback<TMsgPong>(&b, &Listener::OnAny);
  channel.SendMessage(TMsgPing{1});
  channel.SendMessage(TMsgPong{2});
  EXPECT_EQ(Take(), (Log{"a:1", "b@Level:1", "a:1", "b any Level:2"}));

  EXPECT_EQ(channel.RemoveCallback(&a, &Listener::OnPingFrom), 2);  // by owner and type only
  EXPECT_EQ(channel.RemoveCallback(&a, &Listener::OnPing), 0);
  EXPECT_EQ(channel.RemoveCallback(&a, &Listener::OnBig), 0);  // a type the channel never saw
  channel.SendMessage(TMsgPing{3});
  EXPECT_EQ(Take(), (Log{"b@Level:3"}));
  EXPECT_EQ(channel.RemoveAllCallbacks(&b), 2);
  channel.SendMessage(TMsgPing{4});
  channel.SendMessage(TMsgPong{4});
  EXPECT_TRUE(Take().empty());
}

TEST_F(Channels, HandlersOfDeadOwnersAreSkipped) {
  CChannel channel;
  auto dead = std::make_unique<Listener>("dead");
  Listener live("live");
  channel.RegisterCallback(dead.get(), &Listener::OnPing);
  channel.RegisterCallback(&live, &Listener::OnPing);
  dead.reset();
  channel.SendMessage(TMsgPing{1});
  EXPECT_EQ(Take(), (Log{"live:1"}));
  EXPECT_EQ(channel.RemoveCallbacks(CChannel::kAllSlots, nullptr), 1);  // dead handlers match null
}

TEST_F(Channels, HandlersAddedAndRemovedDuringASend) {
  CChannel channel;
  Listener a("a"), b("b"), c("c"), d("d"), late("late");
  for (Listener* l : {&a, &b, &c, &d}) channel.RegisterCallback(l, &Listener::OnPing);

  // a removes itself: b, right behind it, is still called.
  a.mOnPing = [&](const TMsgPing*) { channel.RemoveAllCallbacks(&a); };
  channel.SendMessage(TMsgPing{1});
  EXPECT_EQ(Take(), (Log{"a:1", "b:1", "c:1", "d:1"}));
  a.mOnPing = nullptr;

  // b removes two handlers behind it and adds one: c and a are never called, d is called once, and
  // the new one is called in this same send.
  channel.RegisterCallback(&a, &Listener::OnPing);  // now b c d a
  b.mOnPing = [&](const TMsgPing*) {
    channel.RemoveAllCallbacks(&c);
    channel.RemoveAllCallbacks(&a);
    channel.RegisterCallback(&late, &Listener::OnPing);
    b.mOnPing = nullptr;
  };
  channel.SendMessage(TMsgPing{2});
  EXPECT_EQ(Take(), (Log{"b:2", "d:2", "late:2"}));

  // A lone handler that adds another: the new one is called in the same send too.
  CChannel lone;
  lone.RegisterCallback(&a, &Listener::OnPing);
  a.mOnPing = [&](const TMsgPing*) {
    lone.RegisterCallback(&c, &Listener::OnPing);
    a.mOnPing = nullptr;
  };
  lone.SendMessage(TMsgPing{5});
  EXPECT_EQ(Take(), (Log{"a:5", "c:5"}));

  // A nested send of the same type from inside a handler, with a removal in the inner one.
  d.mOnPing = [&](const TMsgPing* msg) {
    if (msg->mValue == 3) {
      channel.SendMessage(TMsgPing{30});
      return;
    }
    channel.RemoveAllCallbacks(&b);
  };
  channel.SendMessage(TMsgPing{3});
  EXPECT_EQ(Take(), (Log{"b:3", "d:3", "b:30", "d:30", "late:30", "late:3"}));
}

TEST_F(Channels, AHandlerThatDestroysItsChannelEndsTheSend) {
  auto channel = std::make_unique<CChannel>("Doomed");
  Listener a("a"), b("b");
  channel->RegisterCallback(&a, &Listener::OnPing);
  channel->RegisterCallback(&b, &Listener::OnPing);
  a.mOnPing = [&](const TMsgPing*) { channel.reset(); };
  channel->SendMessage(TMsgPing{1});
  EXPECT_EQ(Take(), (Log{"a:1"}));
  // A lone handler is called without a record of the send: it may end its channel all the same.
  channel = std::make_unique<CChannel>("Doomed");
  channel->RegisterCallback(&a, &Listener::OnPing);
  channel->SendMessage(TMsgPing{4});
  EXPECT_EQ(Take(), (Log{"a:4"}));
  EXPECT_EQ(channel, nullptr);

  channel = std::make_unique<CChannel>("Doomed");
  channel->RegisterCallback(&a, &Listener::OnPing);
  channel->DelayMessage(TMsgPing{2}, 0);
  channel->DelayMessage(TMsgNamed{qot::HashStringNS("kept"), 3}, 0);  // discarded with the channel
  Flush();
  EXPECT_EQ(Take(), (Log{"a:2"}));
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("Doomed"), nullptr);
}

TEST_F(Channels, DelayedRecordsPackSlotSizeAndDelay) {
  const struct {
    u32 slot, size, delay, header;
  } cases[] = {{0, 0, 0, 0x00000000},        {5, 4, 0, 0x00001005},          {1023, 1023, 0xFFE, 0xFFEFFFFF},
               {3, 16, 2, 0x00204003},       {1, 204, 0xFFF, 0xFFF33001}};
  for (const auto& c : cases) {
    EXPECT_EQ(CChannel::PackHeader(c.slot, c.size, c.delay), c.header) << c.slot << " " << c.size << " " << c.delay;
    CChannel channel;
    ASSERT_NE(channel.AllocDelayedMessage(c.slot, c.size, c.delay), nullptr);
    const dtl::vector<u8>& bytes = channel.GetQueue()->mBytes;
    ASSERT_EQ(bytes.size(), 4 + c.size);
    EXPECT_EQ(u32(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | u32(bytes[3]) << 24), c.header);
    for (u32 i = 4; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0);
    // Zeros are no record of whatever type owns the slot in this process.
    channel.GetQueue()->mBytes.clear();
  }

  // Out of range: refused with a report, nothing queued.
  const struct {
    u32 slot, size, delay;
  } refused[] = {{1024, 4, 0}, {0, 1024, 0}, {0, 4, 0x1000}, {0xFFFFFFFF, 0, 0}};
  for (const auto& r : refused) {
    test::AssertCapture asserts;
    CChannel channel;
    EXPECT_EQ(channel.AllocDelayedMessage(r.slot, r.size, r.delay), nullptr);
    EXPECT_EQ(channel.GetQueue()->mBytes.size(), 0u);
    EXPECT_EQ(asserts.Reports().size(), 1u);
  }
  test::AssertCapture asserts;
  CChannel channel;
  EXPECT_FALSE(channel.DelayMessage(TMsgPing{1}, 0x1000));
  EXPECT_TRUE(channel.DelayMessage(TMsgPing{1}, 0xFFF));
  EXPECT_EQ(asserts.Reports().size(), 1u);
}

TEST_F(Channels, HandlersForSlotsPastTheLastTypeAreRefused) {
  CChannel channel;
  Listener a("a");
  ASSERT_TRUE(channel.RegisterCallback(&a, &Listener::OnPing));
  const u32 slot = CChannel::GetMessageSlot(dtl::TypeId<TMsgPing>::Get());
  const CChannel::CCallback* original = (*channel.GetCallbackRegistry()->GetList(slot))[0];
  const u32 inUse = CallbackPool().count();
  test::AssertCapture asserts;
  EXPECT_FALSE(channel.AddCallback(CChannel::kMaxSlots, original->Clone(&channel, &channel)));
  EXPECT_FALSE(channel.AddCallback(CChannel::kAllSlots, original->Clone(&channel, &channel)));
  EXPECT_EQ(asserts.Reports().size(), 2u);
  EXPECT_EQ(CallbackPool().count(), inUse);  // both went back to the pool
  EXPECT_EQ(channel.GetCallbackRegistry()->mLists.size(), slot + 1);
}

TEST_F(Channels, ADelayOfDIsDeliveredByFlushDPlusOne) {
  CChannel channel;
  Listener a("a");
  channel.RegisterCallback(&a, &Listener::OnPing);
  const struct {
    u32 delay;
    int flush;  // the flush that delivers it, 0 for never
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {5, 6}, {0xFFF, 0}};
  for (const auto& c : cases) {
    channel.DelayMessage(TMsgPing{int(c.delay)}, c.delay);
    EXPECT_TRUE(Take().empty());  // never by DelayMessage itself
    for (int flush = 1; flush <= 8; ++flush) {
      Flush();
      const Log got = Take();
      if (flush == c.flush) EXPECT_EQ(got, (Log{"a:" + std::to_string(c.delay)})) << c.delay;
      else EXPECT_TRUE(got.empty()) << c.delay << " flush " << flush;
    }
    EXPECT_EQ(channel.GetQueue()->mBytes.size(), 0u);
  }
}

TEST_F(Channels, DelayedOrderCompactionAndBigPayloads) {
  CChannel channel;
  Listener a("a");
  channel.RegisterCallback(&a, &Listener::OnPing);
  channel.RegisterCallback(&a, &Listener::OnBig);
  channel.DelayMessage(TMsgPing{1}, 1);
  channel.DelayMessage(TMsgPing{2}, 0);
  channel.DelayMessage(TMsgPing{3}, 0);
  TMsgBig big{};
  big.mBytes[599] = 77;
  channel.DelayMessage(big, 1);
  channel.DelayMessage(TMsgPing{4}, 2);
  Flush();
  EXPECT_EQ(Take(), (Log{"a:2", "a:3"}));
  // The kept records moved down, in posting order, with their delays counted down once.
  const dtl::vector<u8>& bytes = channel.GetQueue()->mBytes;
  ASSERT_EQ(bytes.size(), 3 * 4 + 4 + 600 + 4u);
  EXPECT_EQ(u32(bytes[3]) >> 4, 0u);
  Flush();
  EXPECT_EQ(Take(), (Log{"a:1", "a big 77"}));
  Flush();
  EXPECT_EQ(Take(), (Log{"a:4"}));
}

TEST_F(Channels, HandlersQueueingDuringAFlush) {
  CChannel channel;
  Listener a("a");
  channel.RegisterCallback(&a, &Listener::OnPing);
  a.mOnPing = [&](const TMsgPing* msg) {
    if (msg->mValue == 1) channel.DelayMessage(TMsgPing{10}, 0);  // this same flush
    if (msg->mValue == 2) channel.DelayMessage(TMsgPing{20}, 1);  // counted down once by it
  };
  channel.DelayMessage(TMsgPing{1}, 0);
  channel.DelayMessage(TMsgPing{2}, 0);
  Flush();
  EXPECT_EQ(Take(), (Log{"a:1", "a:2", "a:10"}));
  Flush();
  EXPECT_EQ(Take(), (Log{"a:20"}));
}

TEST_F(Channels, HeldChannelsKeepTheirRecordsUntouched) {
  CChannel channel;
  Listener a("a");
  channel.RegisterCallback(&a, &Listener::OnPing);
  channel.DelayMessage(TMsgPing{1}, 1);
  channel.SetHold(true);
  const dtl::vector<u8> before = channel.GetQueue()->mBytes;
  for (int i = 0; i < 5; ++i) Flush();
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(channel.GetQueue()->mBytes == before);
  channel.SendMessage(TMsgPing{2});  // immediate sends are not held
  EXPECT_EQ(Take(), (Log{"a:2"}));
  channel.SetHold(false);
  Flush();
  EXPECT_TRUE(Take().empty());
  Flush();
  EXPECT_EQ(Take(), (Log{"a:1"}));
}

TEST_F(Channels, DelayedRecordsAreDestroyedAfterDeliveryAndWithTheirChannel) {
  Listener a("a");
  const qot::HashStringNS name("Quillbrawler delayed name");
  const u32 refs = name.GetItem()->mRefs;
  {
    CChannel channel;
    channel.RegisterCallback(&a, &Listener::OnNamed);
    channel.DelayMessage(TMsgNamed{name, 1}, 0);
    channel.DelayMessage(TMsgNamed{name, 2}, 3);
    channel.DelayMessage(TMsgNamed{name, 3}, 0xFFF);
    EXPECT_EQ(name.GetItem()->mRefs, refs + 3);
    Flush();
    EXPECT_EQ(Take(), (Log{"a:Quillbrawler delayed name1"}));
    EXPECT_EQ(name.GetItem()->mRefs, refs + 1);
  }
  EXPECT_EQ(name.GetItem()->mRefs, refs);
}

TEST_F(Channels, LinkedChannelsCarryTheirSourcesHandlers) {
  CChannel level("Level"), entity("Entity"), child("Child");
  Listener onLevel("level"), onEntity("entity"), early("early"), dead("dead");
  level.RegisterCallback(&early, &Listener::OnPingFrom);
  entity.RegisterCallback(&onEntity, &Listener::OnPingFrom);
  child.Link(&entity);
  entity.Link(&level);   // entity now carries early's handler, and passes it on to child
  entity.Link(&level);   // a second link changes nothing
  level.RegisterCallback(&onLevel, &Listener::OnPing);  // cloned to entity and child

  entity.SendMessage(TMsgPing{1});
  EXPECT_EQ(Take(), (Log{"entity@Entity:1", "early@Entity:1", "level:1"}));
  level.SendMessage(TMsgPing{2});  // handlers registered on mirrors are not reached
  EXPECT_EQ(Take(), (Log{"early@Level:2", "level:2"}));
  child.SendMessage(TMsgPing{3});
  EXPECT_EQ(Take(), (Log{"entity@Child:3", "early@Child:3", "level:3"}));

  // Removing on the source removes the clones down the chain.
  EXPECT_EQ(level.RemoveAllCallbacks(&onLevel), 3);
  child.SendMessage(TMsgPing{4});
  EXPECT_EQ(Take(), (Log{"entity@Child:4", "early@Child:4"}));
  // Removing on a mirror also removes the owner's handler from the channel it mirrors.
  EXPECT_EQ(child.RemoveAllCallbacks(&early), 3);
  level.SendMessage(TMsgPing{5});
  EXPECT_TRUE(Take().empty());
}

TEST_F(Channels, LinksSkipDeadOwnersAndRefuseLoops) {
  CChannel a("A"), b("B");
  auto gone = std::make_unique<Listener>("gone");
  a.RegisterCallback(gone.get(), &Listener::OnPing);
  gone.reset();
  b.Link(&a);
  const auto* cloned = b.GetCallbackRegistry()->GetList(CChannel::GetMessageSlot(dtl::TypeId<TMsgPing>::Get()));
  EXPECT_TRUE(!cloned || cloned->empty());

  test::AssertCapture asserts;
  a.Link(&b);
  a.Link(&a);
  a.Link(nullptr);
  EXPECT_EQ(asserts.Reports().size(), 1u);
  Listener x("x");
  a.RegisterCallback(&x, &Listener::OnPing);  // would recurse without end with a loop
  b.SendMessage(TMsgPing{1});
  EXPECT_EQ(Take(), (Log{"x:1"}));
}

TEST_F(Channels, ClonesOfADestroyedSourceArePurgedByTheNextUpdate) {
  CChannel mirror("Mirror");
  Listener a("a"), own("own");
  mirror.RegisterCallback(&own, &Listener::OnPing);
  {
    CChannel source("Source");
    source.RegisterCallback(&a, &Listener::OnPing);
    mirror.Link(&source);
    mirror.SendMessage(TMsgPing{1});
    EXPECT_EQ(Take(), (Log{"own:1", "a:1"}));
  }
  mirror.SendMessage(TMsgPing{2});  // until the update the clone stays
  EXPECT_EQ(Take(), (Log{"own:2", "a:2"}));
  Flush();
  mirror.SendMessage(TMsgPing{3});
  EXPECT_EQ(Take(), (Log{"own:3"}));
  EXPECT_TRUE(mirror.GetCallbackRegistry()->mSources.empty());
}

TEST_F(Channels, TheRegistryFindsLiveChannelsByName) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  auto first = std::make_unique<CChannel>("Application");
  CChannel second("Application", "NetAdapter");
  CChannel unnamed;
  EXPECT_STREQ(unnamed.GetName(), "CChannel");
  EXPECT_STREQ(second.GetSecondName(), "NetAdapter");
  EXPECT_EQ(registry->FindChannel("Application"), first.get());
  EXPECT_EQ(registry->FindChannel("application"), nullptr);
  EXPECT_EQ(registry->FindChannel("NetAdapter"), nullptr);
  EXPECT_EQ(registry->FindChannel(nullptr), nullptr);
  first.reset();  // found no more even before the update prunes it
  EXPECT_EQ(registry->FindChannel("Application"), &second);
  Flush();
  EXPECT_EQ(registry->FindChannel("Application"), &second);

  unnamed.SetName("Controls");
  EXPECT_EQ(registry->FindChannel("Controls"), &unnamed);
  unnamed.SetName("a name that is far too long for the field");
  EXPECT_STREQ(unnamed.GetName(), "Controls");
  unnamed.SetName(std::string(31, 'n').c_str());
  EXPECT_EQ(std::string(unnamed.GetName()), std::string(31, 'n'));
  CChannel longName("a name that is far too long for the field", "a second name that is also too long");
  EXPECT_EQ(std::string(longName.GetName()).size(), 31u);
  EXPECT_EQ(std::string(longName.GetSecondName()).size(), 30u);
}

TEST_F(Channels, ChannelsCreatedDuringAnUpdateAreFlushedInIt) {
  CChannel channel;
  Listener a("a");
  std::unique_ptr<CChannel> made;
  channel.RegisterCallback(&a, &Listener::OnPing);
  a.mOnPing = [&](const TMsgPing* msg) {
    if (msg->mValue != 1) return;
    made = std::make_unique<CChannel>("Made");
    made->RegisterCallback(&a, &Listener::OnPing);
    made->DelayMessage(TMsgPing{2}, 0);
  };
  channel.DelayMessage(TMsgPing{1}, 0);
  Flush();
  EXPECT_EQ(Take(), (Log{"a:1", "a:2"}));
}

TEST_F(Channels, TheSchedulerRunsTheFlushEveryPeriod) {
  namespace time = qot::time;
  ASSERT_TRUE(time::CScheduler::Create());
  time::PauseScheduler(true);
  {
    CChannel channel;
    CChannelRegistry* registry = CChannelRegistry::Get();
    EXPECT_NE(registry->GetTaskHandle(), -1);
    Listener a("a");
    channel.RegisterCallback(&a, &Listener::OnPing);
    channel.DelayMessage(TMsgPing{1}, 0);
    time::StepScheduler(20);
    EXPECT_TRUE(Take().empty());
    time::StepScheduler(13);
    EXPECT_EQ(Take(), (Log{"a:1"}));

    registry->SetUpdatePeriod(250);  // a level loading
    channel.DelayMessage(TMsgPing{2}, 0);
    time::StepScheduler(200);
    EXPECT_TRUE(Take().empty());
    time::StepScheduler(100);
    EXPECT_EQ(Take(), (Log{"a:2"}));

    registry->SetUpdatePeriod(0);  // kept at 1 ms: the flush still runs
    EXPECT_EQ(registry->GetUpdatePeriod(), 1u);
    channel.DelayMessage(TMsgPing{3}, 0);
    time::StepScheduler(2);
    EXPECT_EQ(Take(), (Log{"a:3"}));
  }
  CSingletonRepository::GetInstance().DestroyAll();  // the registry takes its process away
  time::StepScheduler(500);
  time::CScheduler::Destroy();
}

TEST_F(Channels, SlotsAreAssignedOnceInOrderOfFirstUse) {
  struct TMsgFirst {};
  struct TMsgSecond {};
  const u32 first = CChannel::GetMessageSlot(dtl::TypeId<TMsgFirst>::Get());
  const u32 second = CChannel::GetMessageSlot(dtl::TypeId<TMsgSecond>::Get());
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(CChannel::GetMessageSlot(dtl::TypeId<TMsgFirst>::Get()), first);
  CSingletonRepository::GetInstance().DestroyAll();  // a restart keeps the numbers
  EXPECT_EQ(CChannel::GetMessageSlot(dtl::TypeId<TMsgSecond>::Get()), second);
}

}  // namespace
