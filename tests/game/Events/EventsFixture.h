#pragma once
// The live events suites' fixture: the missions suites' profile, shop and "Application" channel, a
// reference clock answering on "Application", a result channel whose reports are recorded, event
// descriptions read from text, and a stand-in runtime class for the "run" condition type: a
// condition named "<key><target>" counts TMsgStep messages of its key on "Application".
#include <cctype>
#include <memory>
#include <string>

#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Missions/ObjectiveTypes.h"
#include "qot/mem/CreateObjects.h"
#include "game/Missions/MissionsFixture.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "support/MessageRecorder.h"

namespace qoz::test {

struct TMsgStep {
  char mKey = 'a';
  s32 mAmount = 1;
};

class CStepCondition final : public game::CObjectiveCondition {
 public:
  static game::CObjectiveCondition* Make() { return qoz::cfg::CreateObject<CStepCondition>(0); }
  bool Init(const game::CObjectiveConditionInfo* description, game::CChannel* channel) override {
    if (!game::CObjectiveCondition::Init(description, channel)) return false;
    const char* name = description->GetName();
    mKey = name && name[0] ? char(std::tolower(static_cast<unsigned char>(name[0]))) : '?';
    mTarget = name && name[0] && std::isdigit(static_cast<unsigned char>(name[1])) ? name[1] - '0' : 1;
    if (game::CChannel* application = GetApplicationChannel())
      application->RegisterCallback<TMsgStep>(this, &CStepCondition::OnStep);
    return true;
  }
  bool GetProgress(s32* current, s32* target) const override {
    *current = mCount;
    *target = mTarget;
    return true;
  }
  bool SaveProgress(res::CEditResRef& node) override {
    node.AddPair(qot::HashStringNS("count"), mCount);
    return true;
  }
  bool LoadProgress(const resLock& node) override {
    mCount = node.DictFind("count").AsInt(mCount);
    return true;
  }
  void OnStep(const TMsgStep* msg) {
    if (msg->mKey != mKey || IsSatisfied()) return;
    mCount += msg->mAmount;
    NotifyProgress();
    if (mCount >= mTarget) SetSatisfied(true);
  }

 private:
  char mKey = '?';
  s32 mCount = 0;
  s32 mTarget = 1;
};

// The remote time module's answer: synchronised with the server unless told otherwise.
struct TRefClock : game::CWeakRefTarget {
  u32 mTime = 1000;
  bool mFromServer = true;
  bool mAnswer = true;
  void On(const game::TMsgQueryRefTime* msg) {
    if (!mAnswer) return;
    auto* query = const_cast<game::TMsgQueryRefTime*>(msg);
    query->mAnswered = true;
    query->mFromServer = mFromServer;
    query->mTime = mTime;
  }
};

class EventsTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    game::SetObjectiveConditionMaker(game::CONDITION_TYPE_RUN, &CStepCondition::Make);
    mApplication->RegisterCallback<game::TMsgQueryRefTime>(&clock, &TRefClock::On);
    results = std::make_unique<game::CChannel>("EventsGameModule");
    rec.Listen<game::TMsgEventResult>(results.get(), "result");
  }
  void TearDown() override {
    results.reset();
    MissionsTest::TearDown();
  }

  // A tier text: an event objective with one "run" condition of the name.
  static std::string Tier(u32 number, const std::string& condition, const std::string& extra = "") {
    return "{ .type event .tier " + std::to_string(number) + " " + extra + " .conditions { ." + condition +
           " { .type run .count 1 } } }";
  }
  // An event's text around its tiers and extra keys.
  static std::string EventText(const std::string& tiers, const std::string& extra = "") {
    return "{ .game_mode all .match_mode all .tier_progress_stat ev_progress .tier_max_progress_stat ev_max "
           ".tiers { " + tiers + " } " + extra + " }";
  }
  std::unique_ptr<game::CEventInfo> Event(const std::string& text, const char* name = "ev") {
    auto info = std::make_unique<game::CEventInfo>();
    if (info->Load(name, Doc(text)) != 1) return nullptr;
    return info;
  }
  // The three-tier event: tier n completes after n steps of key 'a', 'b', 'c'.
  std::unique_ptr<game::CEventInfo> ThreeTiers() {
    return Event(EventText(".t1 " + Tier(1, "a1") + " .t2 " + Tier(2, "b2") + " .t3 " + Tier(3, "c3")));
  }
  std::unique_ptr<game::CEvent> Start(const game::CEventInfo* info, const resLock& saved = resLock(), u32 start = 500,
                                      u32 end = 5000) {
    auto event = std::make_unique<game::CEvent>();
    if (event->Init(info, start, end, results.get(), saved) != 1) return nullptr;
    return event;
  }
  static void Flush() { game::CChannelRegistry::Get()->Update(0); }
  void Step(char key, s32 amount = 1) {
    mApplication->SendMessage(TMsgStep{key, amount});
    Flush();
  }
  std::vector<game::TMsgEventResult>& Results() { return rec.Got<game::TMsgEventResult>(); }
  // "kind:tier" of every result so far.
  std::vector<std::string> ResultTrace() {
    std::vector<std::string> out;
    for (const auto& r : Results()) out.push_back(std::to_string(r.mResult) + ":" + std::to_string(r.mTier));
    return out;
  }
  // The event's saved properties, readable.
  resLock Saved(const game::CEvent& event, int* result = nullptr) {
    trees.emplace_back(std::make_unique<res::EditRes>());
    res::CEditResRef root = trees.back()->GetRoot();
    root.SetType(res::TYPE_DICT);
    const int saved = event.Save(root);
    if (result) *result = saved;
    return Flatten(*trees.back());
  }

  TRefClock clock;
  std::unique_ptr<game::CChannel> results;
  Recorder rec;
  std::vector<std::unique_ptr<res::EditRes>> trees;
};

}  // namespace qoz::test
