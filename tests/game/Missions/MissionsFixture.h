#pragma once
// The missions suites' fixture: the profile suites' scratch folder, shop, game parameters, clocks and
// "Application" channel, plus objective descriptions read from text, and a stand-in runtime class
// for condition types (the game's own come with their condition systems).
#include <memory>
#include <string>

#include "Missions/CMissionsLibrary.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/CObjectiveInfo.h"
#include "Missions/ObjectiveConditionInfos.h"
#include "game/Profile/ProfileFixture.h"

namespace qoz::test {

class MissionsTest : public ProfileTest {
 protected:
  void TearDown() override {
    for (s32 type = 0; type < s32(game::kObjectiveConditionTypeCount); ++type)
      game::SetObjectiveConditionMaker(type, nullptr);
    ProfileTest::TearDown();
  }

  // A description of the objective's text (name "obj" unless given); null when it does not load.
  std::unique_ptr<game::CObjectiveInfo> Objective(const std::string& text, const char* name = "obj",
                                                  const std::string& defaults = "") {
    auto info = std::make_unique<game::CObjectiveInfo>();
    const resLock defaultsNode = defaults.empty() ? resLock() : Doc(defaults);
    if (!info->Load(name, Doc(text), defaultsNode)) return nullptr;
    return info;
  }
  // The description of a condition entry; null when it does not load.
  struct TConditionDeleter {
    void operator()(game::CObjectiveConditionInfo* info) const { game::DestroyObjectiveConditionInfo(info); }
  };
  using TCondition = std::unique_ptr<game::CObjectiveConditionInfo, TConditionDeleter>;
  TCondition Condition(const std::string& entry, const char* name = "c") {
    return TCondition(game::CreateObjectiveConditionInfo("obj", name, Doc(entry)));
  }
  template <class T>
  static const T* As(const TCondition& condition) {
    return dynamic_cast<const T*>(condition.get());
  }
};

}  // namespace qoz::test
