// The animation event dispatcher over a fake animation player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gut/CAnimEventDispatcher.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;
using Trace = std::vector<std::string>;

class FakeAnimation : public gut::IAnimation {
 public:
  explicit FakeAnimation(bool player = true) : mPlayer(player) {}
  bool HasEvent(u32 event) override { return mPlayer && (event == 1 || event == 2); }
  s32 RegisterEvent(u32, s32) override { return mPlayer ? mNextId++ : 0; }
  u32 GetFiredEvents(const gut::TAnimFiredEvent*& out) override {
    out = fired.data();
    return u32(fired.size());
  }
  void AckFiredEvents() override {
    fired.clear();
    ++acks;
  }
  void Fire(u32 event) {
    // Every subscription to the event fires; the player lists one record per subscription.
    for (s32 id = 1; id < mNextId; ++id) fired.push_back({0, id, event});
  }

  std::vector<gut::TAnimFiredEvent> fired;
  int acks = 0;

 private:
  bool mPlayer;
  s32 mNextId = 1;
};

gut::TAnimHandle MakeAnimation(bool player = true) {
  return gut::TAnimHandle(cfg::CreateObject<FakeAnimation>(0, cfg::TMemoryMonitorInfo(), player));
}

struct Big {
  char bytes[64] = "large user data";
};

struct Listener {
  Trace trace;
  std::vector<bool> answers;
  void OnEvent(const gut::TAnimHandle&, const gut::TAnimFiredEvent& fired, dtl::any* data) {
    std::string text = std::to_string(fired.mSubscription);
    if (const int* v = data->get<int>()) text += "/" + std::to_string(*v);
    if (const Big* b = data->get<Big>()) text += std::string("/") + b->bytes;
    trace.push_back(text);
  }
  bool OnUpdate(const gut::TAnimHandle&, u32 ms, dtl::any*) {
    trace.push_back("update " + std::to_string(ms));
    const bool stay = !answers.empty() && answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return stay;
  }
};

class AnimEvents : public ::testing::Test {
 protected:
  CAnimEventDispatcher dispatcher;
  Listener listener;
  CAnimEventDispatcher::TEventDelegate onEvent{&listener, &Listener::OnEvent};
  CAnimEventDispatcher::TUpdateDelegate onUpdate{&listener, &Listener::OnUpdate};
};

TEST_F(AnimEvents, TwoSubscriptionsFireOnceEachInOrder) {
  gut::TAnimHandle animation = MakeAnimation();
  auto* fake = static_cast<FakeAnimation*>(animation.get());
  const s32 first = dispatcher.AddListener(animation, onEvent, 1, 0, dtl::any(7));
  const s32 second = dispatcher.AddListener(animation, onEvent, 1, 0, dtl::any(Big()));
  EXPECT_NE(first, 0);
  EXPECT_NE(second, first);
  dispatcher.Update(33);
  EXPECT_TRUE(listener.trace.empty());
  fake->Fire(1);
  dispatcher.Update(33);
  EXPECT_EQ(listener.trace, (Trace{"1/7", "2/large user data"}));
  EXPECT_EQ(dispatcher.GetListenerCount(), 0u);  // both fired: nothing left to wait for
  fake->Fire(1);
  dispatcher.Update(33);
  EXPECT_EQ(listener.trace.size(), 2u);
}

TEST_F(AnimEvents, RefusedSubscriptions) {
  EXPECT_EQ(dispatcher.AddListener(gut::TAnimHandle(), onEvent, 1, 0, dtl::any()), 0);
  EXPECT_EQ(dispatcher.AddListener(MakeAnimation(), CAnimEventDispatcher::TEventDelegate(), 1, 0, dtl::any()), 0);
  EXPECT_EQ(dispatcher.AddListener(MakeAnimation(), onEvent, 9, 0, dtl::any()), 0);  // no such event
  EXPECT_EQ(dispatcher.GetListenerCount(), 0u);
  // Without a player the answer is 0 and the empty listener goes at the next step.
  struct NoPlayer : FakeAnimation {
    bool HasEvent(u32) override { return true; }
    s32 RegisterEvent(u32, s32) override { return 0; }
  };
  gut::TAnimHandle animation(cfg::CreateObject<NoPlayer>(0));
  EXPECT_EQ(dispatcher.AddListener(animation, onEvent, 1, 0, dtl::any()), 0);
  dispatcher.Update(33);
  EXPECT_EQ(dispatcher.GetListenerCount(), 0u);
}

TEST_F(AnimEvents, AnAnimationNobodyElseHoldsIsDropped) {
  gut::TAnimHandle animation = MakeAnimation();
  auto* fake = static_cast<FakeAnimation*>(animation.get());
  dispatcher.AddListener(animation, onEvent, 2, 0, dtl::any(Big()));
  fake->Fire(2);
  animation.reset();  // the dispatcher's is the last reference
  dispatcher.Update(33);
  // The purge comes after the dispatch, so what fired before the release is still delivered; the
  // next step finds nothing.
  EXPECT_EQ(listener.trace, (Trace{"1/large user data"}));
  EXPECT_EQ(dispatcher.GetListenerCount(), 0u);

  gut::TAnimHandle quiet = MakeAnimation();
  dispatcher.AddListener(quiet, onEvent, 2, 0, dtl::any());
  quiet.reset();
  listener.trace.clear();
  dispatcher.Update(33);
  EXPECT_TRUE(listener.trace.empty());
  EXPECT_EQ(dispatcher.GetListenerCount(), 0u);
}

TEST_F(AnimEvents, UpdateSubscriptionsRunWhileTheyAnswerTrue) {
  gut::TAnimHandle animation = MakeAnimation();
  listener.answers = {true, true, false};
  EXPECT_EQ(dispatcher.AddUpdateListener(animation, onUpdate, 1, dtl::any(Big())), 0);
  EXPECT_EQ(dispatcher.AddUpdateListener(animation, onUpdate, 9, dtl::any()), 0);  // refused: no event 9
  for (int i = 0; i < 5; ++i) dispatcher.Update(20);
  EXPECT_EQ(listener.trace, (Trace{"update 20", "update 20", "update 20"}));
  // The emptied update listener does not keep the animation alive.
  EXPECT_EQ(dispatcher.GetUpdateListenerCount(), 0u);
  EXPECT_EQ(animation->GetRefCount(), 1);
}

}  // namespace
