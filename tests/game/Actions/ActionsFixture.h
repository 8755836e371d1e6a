#pragma once
// An entity with an action manager, action files written into the scratch folder and handed to it
// as a set, and a probe action type that records what it is given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Actions/ActionBuilders.h"
#include "Actions/CAction.h"
#include "Actions/CActionManager.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CEntity.h"
#include "game/Entities/EntitiesFixture.h"

namespace qoz::test {

// Records the messages it handles; finishes on the update of the tick set in finishAt.
struct ProbeAction : game::CAction {
  static std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
  }
  s32 finishAt = -1;
  void OnState(s32 state, u32 type, const void*, game::CChannel*) override {
    mHandled = state != GLOBAL_STATE;
    if (state == GLOBAL_STATE) return;
    if (type == dtl::TypeId<game::TMsgCancelAction>::Id()) Trace().push_back(std::string("cancel ") + GetName());
    if (type == dtl::TypeId<game::TMsgActionEvent>::Id()) Trace().push_back(std::string("event ") + GetName());
    if (type == dtl::TypeId<game::TMsgActionUpdateState>::Id() && GetTick() == finishAt) SetFinished(true);
  }
};

class ActionsTest : public EntitiesTest {
 protected:
  static constexpr s32 kProbeTypes[] = {game::ACTION_WAIT, game::ACTION_LAUNCH_FX, game::ACTION_FADE_SCREEN};

  void SetUp() override {
    EntitiesTest::SetUp();
    // The probes standing for effects and fades are read through the base keys only, whatever keys
    // their types have of their own; wait keeps its description.
    for (u32 i = 0; i < 3; ++i) {
      mOld[i] = game::SetActionBuilder(kProbeTypes[i], game::BuildAction<ProbeAction>);
      mOldMakers[i] = game::GetActionInfoMaker(kProbeTypes[i]);
      if (kProbeTypes[i] != game::ACTION_WAIT) game::SetActionInfoMaker(kProbeTypes[i], nullptr);
    }
    ProbeAction::Trace().clear();
    entity.mId = 0x10000000;
    entity.mLevelChannel = &level;
    // Views point at their sets, so the sets never move.
    sets.reserve(16);
    mManager = std::make_unique<game::CActionManager>();
    ASSERT_TRUE(manager().Init(nullptr, &entity));
  }
  void TearDown() override {
    // The actions go before the library that owns their descriptions.
    mManager.reset();
    for (u32 i = 0; i < 3; ++i) {
      game::SetActionBuilder(kProbeTypes[i], mOld[i]);
      game::SetActionInfoMaker(kProbeTypes[i], mOldMakers[i]);
    }
    EntitiesTest::TearDown();
  }

  // Writes the files and hands them to the manager as one set.
  void AddFiles(const std::vector<std::pair<std::string, std::string>>& files, bool remember = false) {
    sets.emplace_back();
    for (const auto& f : files) {
      WriteFile(f.first, f.second);
      ASSERT_TRUE(sets.back().AddFile(game::CActionsDesc::kBankSelf, 0, game::CActionsDesc::kDefaultType, f.first.c_str()));
    }
    game::TMsgAddInfoActions msg;
    ASSERT_TRUE(sets.back().GetView(game::CActionsDesc::kBankSelf, 0, 0, &msg.mView));
    msg.mRemember = remember;
    entity.mChannel.SendMessage(msg);
  }
  game::CActionsDesc::ActionsView View(u32 set) {
    game::CActionsDesc::ActionsView view;
    sets[set].GetView(game::CActionsDesc::kBankSelf, 0, 0, &view);
    return view;
  }
  ProbeAction* Probe(const char* name) {
    return static_cast<ProbeAction*>(manager().FindByName(game::CActionManager::TName(name)));
  }
  void Tick(u32 tick) { entity.mChannel.SendMessage(game::TMsgUpdateActions{tick, 0}); }

  game::CChannel level{"Level"};
  game::CEntity entity;
  std::vector<game::CActionsDesc> sets;
  game::CActionManager& manager() { return *mManager; }

  std::unique_ptr<game::CActionManager> mManager;

 private:
  game::TActionBuilder mOld[3] = {};
  game::TActionInfoMaker mOldMakers[3] = {};
};

}  // namespace qoz::test
