// The action files library (sections by entity type, read once, entries skipped) and the action log
// (interval merging, pending records and their flush).
#include <gtest/gtest.h>

#include "ActionsFixture.h"
#include "Actions/CActionInfo.h"
#include "Actions/CActionInfoLibrary.h"
#include "Actions/CActionLogMgr.h"
#include "engine/res/EditTextUtil.h"
#include "game/Data/DataTestRes.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using game::CActionInfoLibrary;
using game::CActionInfoMap;
using TName = qot::HashStringNS;

class ActionLibraryTest : public ActionsTest {};

TEST_F(ActionLibraryTest, SectionsByEntityType) {
  WriteFile("split.txt",
            "{ .actions_by_entity [ { .entity enemy .actions { .think { .type wait } } }"
            "  { .entity nobody .actions { .lost { .type wait } } }"
            "  { .entity any .actions { .walk { .type wait } .bad { .type nonsense }"
            "                           .ok { .type launch_fx } } } ] }");
  CActionInfoLibrary* library = CActionInfoLibrary::Get();
  CActionInfoMap enemy, player, again;
  ASSERT_TRUE(library->GetInfos(game::ENTITY_TYPE_ENEMY, "split.txt", &enemy));
  ASSERT_TRUE(library->GetInfos(game::ENTITY_TYPE_PLAYER, "split.txt", &player));
  ASSERT_EQ(enemy.GetCount(), 1u);
  EXPECT_STREQ(enemy.GetInfos()[0]->GetName(), "think");
  EXPECT_FALSE(enemy.IsOwner());
  // Entries of an unknown type or that do not load are skipped, the rest load.
  ASSERT_EQ(player.GetCount(), 2u);
  EXPECT_STREQ(player.GetInfos()[0]->GetName(), "walk");
  EXPECT_STREQ(player.GetInfos()[1]->GetName(), "ok");
  // Read once: a second request hands out the same descriptions.
  ASSERT_TRUE(library->GetInfos(game::ENTITY_TYPE_PLAYER, "split.txt", &again));
  EXPECT_EQ(again.GetInfos()[0], player.GetInfos()[0]);
  EXPECT_EQ(library->GetFileCount(), 1u);
  EXPECT_STREQ(player.GetInfos()[0]->GetSourceName(), player.GetInfos()[0]->GetSourceMap()->GetSourceName());

  // Two descriptions of one name: the later one is found.
  WriteFile("single.txt", "{ .actions { .think { .type fade_screen } } }");
  ASSERT_TRUE(library->GetInfos(game::ENTITY_TYPE_ENEMY, "single.txt", &enemy));
  EXPECT_EQ(enemy.FindByName("THINK")->GetType(), game::ACTION_FADE_SCREEN);

  // What gives nothing: a root that is no dictionary, "actions" that is none, a missing or escaping
  // file, a file with no section for the type and none for any.
  WriteFile("list.txt", "[ 1 2 ]");
  WriteFile("flat.txt", "{ .actions [ a b ] }");
  WriteFile("enemies.txt", "{ .actions_by_entity [ { .entity enemy .actions { .a { .type wait } } } ] }");
  CActionInfoMap none;
  mAsserts.Clear();
  EXPECT_FALSE(library->GetInfos(0, "list.txt", &none));
  EXPECT_FALSE(library->GetInfos(0, "flat.txt", &none));
  EXPECT_FALSE(library->GetInfos(0, "missing.txt", &none));
  EXPECT_FALSE(library->GetInfos(0, "../split.txt", &none));
  EXPECT_FALSE(library->GetInfos(0, "enemies.txt", &none));
  EXPECT_FALSE(library->GetInfos(0, nullptr, &none));
  EXPECT_FALSE(library->GetInfos(0, "split.txt", nullptr));
  EXPECT_EQ(none.GetCount(), 0u);
  EXPECT_EQ(library->GetFileCount(), 3u);  // split, single and enemies
  // Each file that cannot be used says so; a file without the entity's section is no failure.
  std::vector<std::string> reports;
  for (const auto& report : mAsserts.Reports()) reports.push_back(report.message);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_NE(reports[0].find("list.txt\" has no \"actions\""), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("flat.txt\" has no \"actions\""), std::string::npos) << reports[1];
  EXPECT_NE(reports[2].find("missing.txt\" cannot be read"), std::string::npos) << reports[2];
  EXPECT_NE(reports[3].find("outside the data folders"), std::string::npos) << reports[3];
}

// A file of tens of thousands of entries, one in four of a type that does not exist, loads every
// other description with its own links, in a time that grows with the file (the links are not found
// by searching the whole list once per entry).
TEST_F(ActionLibraryTest, ThirtyThousandEntriesLoadWithTheirLinks) {
  constexpr int kEntries = 30000;
  std::string text = "{ .actions {";
  for (int i = 0; i < kEntries; ++i) {
    text += " .move_" + std::to_string(i) + " { .type " + (i % 4 == 3 ? "nonsense" : "wait") + " .tags [ t" +
            std::to_string(i % 7) + " ] }";
  }
  text += " } }";
  datatest::TextRes doc(text.c_str());
  ASSERT_TRUE(doc.ok);
  CActionInfoMap map;
  ASSERT_TRUE(map.Load(doc.root(), resFileId("data/actions/crowd.act")));
  ASSERT_EQ(map.GetCount(), u32(kEntries / 4 * 3));
  for (u32 k = 0; k < map.GetCount(); k += 1499) {
    const int i = int(k / 3 * 4 + k % 3);  // the entry the k-th description came from
    const game::CActionInfo* info = map.GetInfos()[k];
    EXPECT_EQ(info->GetName(), "move_" + std::to_string(i));
    ASSERT_NE(info->GetTags(), nullptr) << i;
    EXPECT_EQ(info->GetTags()->size(), 1u);
    EXPECT_TRUE(info->HasTag(TName(("t" + std::to_string(i % 7)).c_str()))) << i;
  }
  EXPECT_EQ(map.FindByName("MOVE_29998"), map.GetInfos()[map.GetCount() - 1]);
  EXPECT_EQ(map.FindByName("move_29999"), nullptr);
}

std::string Flushed(game::CActionLogMgr* log) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  EXPECT_TRUE(log->Flush(root));
  return edittest::Write(root);
}

TEST_F(ActionLibraryTest, LogMergesIntervals) {
  game::CActionLogMgr* log = game::CActionLogMgr::Get();
  // An entity that is not recorded leaves nothing.
  log->Select(5);
  log->Log(1, "run", "eRunning", 10, "OnUpdate");
  log->Deselect();
  EXPECT_EQ(log->FindActionLog(5, 1), nullptr);
  EXPECT_TRUE(log->GetPending().empty());

  ASSERT_TRUE(log->AddEntity(5));
  log->Select(5);
  for (u32 tick = 10; tick <= 20; ++tick) log->Log(1, "run", "eRunning", tick, "OnUpdate");
  for (u32 tick = 25; tick <= 26; ++tick) log->Log(1, "run", "eRunning", tick, "OnUpdate");
  log->Log(1, "run", nullptr, 9, "OnEnter");
  log->Deselect();
  log->Log(1, "run", "eRunning", 27, "OnUpdate");  // no selection

  const game::TActionLog* record = log->FindActionLog(5, 1);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->mName.c_str(), "run");
  const auto* state = record->mStates.get(qot::HashStringNS("eRunning"));
  ASSERT_NE(state, nullptr);
  const auto& intervals = state->mHandlers.get(qot::HashStringNS("OnUpdate"))->mIntervals;
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_EQ(intervals[0].mFirstTick, 10u);
  EXPECT_EQ(intervals[0].mLastTick, 20u);
  EXPECT_EQ(intervals[1].mFirstTick, 25u);
  EXPECT_EQ(intervals[1].mLastTick, 26u);
  ASSERT_NE(record->mStates.get(qot::HashStringNS("")), nullptr);
  ASSERT_EQ(log->GetPending().size(), 3u);

  const std::string flushed = Flushed(log);
  EXPECT_EQ(flushed, datatest::TextForm(
                         "[ { .Entity 5 .ActionId 1 .ActionName run .State eRunning .Event OnUpdate .StartTick 10 .EndTick 20 }"
                         "  { .Entity 5 .ActionId 1 .ActionName run .State eRunning .Event OnUpdate .StartTick 25 .EndTick 26 }"
                         "  { .Entity 5 .ActionId 1 .ActionName run .State '' .Event OnEnter .StartTick 9 .EndTick 9 } ]"))
      << flushed;
  EXPECT_TRUE(log->GetPending().empty());
  EXPECT_EQ(Flushed(log), datatest::TextForm("[ ]"));
}

// A type reports what it handles the way every OnState does: its updates in "eRunning" land in the
// log of its entity, and nothing is selected once it returns.
struct LoggedAction : game::CAction {
  void OnState(s32 state, u32 type, const void*, game::CChannel*) override {
    CStateLog log(*this);
    if (state == 0 && type == dtl::TypeId<game::TMsgActionUpdateState>::Id()) log.Handled("eRunning", GetHandlerName(type));
  }
};

TEST_F(ActionLibraryTest, ActionsReportToTheLog) {
  const game::TActionBuilder old = game::SetActionBuilder(game::ACTION_WAIT, game::BuildAction<LoggedAction>);
  AddFiles({{"logged.txt", "{ .actions { .patrol { .type wait } } }"}});
  const s32 id = manager().LaunchByName("patrol", nullptr);
  game::SetActionBuilder(game::ACTION_WAIT, old);
  ASSERT_EQ(id, 0);
  game::CActionLogMgr* log = game::CActionLogMgr::Get();
  ASSERT_TRUE(log->AddEntity(u32(entity.mId)));
  for (u32 tick = 1; tick <= 4; ++tick) Tick(tick);
  const game::TActionLog* record = log->FindActionLog(u32(entity.mId), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->mName.c_str(), "patrol");
  ASSERT_EQ(log->GetPending().size(), 1u);
  EXPECT_STREQ(log->GetPending()[0].mHandlerName.c_str(), "OnUpdate");
  EXPECT_EQ(log->GetPending()[0].mFirstTick, 1u);
  EXPECT_EQ(log->GetPending()[0].mLastTick, 4u);
  // Deselected on return: a log call from outside an action records nothing.
  log->Log(0, "patrol", "eRunning", 50, "OnUpdate");
  EXPECT_EQ(log->GetPending().size(), 1u);
}

// A handler that hands an event to another action before it reports: the inner handler's report
// gives the entity back on return, so both land in the log and nothing stays selected afterwards.
struct RelayingAction : game::CAction {
  void OnState(s32 state, u32 type, const void*, game::CChannel*) override {
    CStateLog log(*this);
    if (state != 0 || type != dtl::TypeId<game::TMsgActionUpdateState>::Id()) return;
    const game::TMsgActionEvent event{game::ACTION_EVENT_SHOOT, {}, false, -1};
    GetManager()->SendEventToAction(&event, 1);
    log.Handled("eRelaying", GetHandlerName(type));
  }
};
struct ListeningAction : game::CAction {
  void OnState(s32 state, u32 type, const void*, game::CChannel*) override {
    CStateLog log(*this);
    if (state == 0 && type == dtl::TypeId<game::TMsgActionEvent>::Id()) log.Handled("eListening", "OnMsg TMsgActionEvent");
  }
};

TEST_F(ActionLibraryTest, NestedHandlersBothReport) {
  const game::TActionBuilder oldOuter = game::SetActionBuilder(game::ACTION_SEQUENCE, game::BuildAction<RelayingAction>);
  const game::TActionBuilder oldInner = game::SetActionBuilder(game::ACTION_WAIT, game::BuildAction<ListeningAction>);
  AddFiles({{"relay.txt", "{ .actions { .relay { .type sequence .sequence [ ] } .listen { .type wait } } }"}});
  const s32 outer = manager().LaunchByName("relay", nullptr);
  const s32 inner = manager().LaunchByName("listen", nullptr);
  game::SetActionBuilder(game::ACTION_SEQUENCE, oldOuter);
  game::SetActionBuilder(game::ACTION_WAIT, oldInner);
  ASSERT_EQ(outer, 0);
  ASSERT_EQ(inner, 1);
  game::CActionLogMgr* log = game::CActionLogMgr::Get();
  ASSERT_TRUE(log->AddEntity(u32(entity.mId)));
  Tick(1);
  Tick(2);
  ASSERT_NE(log->FindActionLog(u32(entity.mId), 1), nullptr);
  ASSERT_NE(log->FindActionLog(u32(entity.mId), 0), nullptr);
  ASSERT_EQ(log->GetPending().size(), 2u);
  EXPECT_STREQ(log->GetPending()[0].mStateName.c_str(), "eListening");
  EXPECT_STREQ(log->GetPending()[1].mStateName.c_str(), "eRelaying");
  EXPECT_EQ(log->GetPending()[1].mLastTick, 2u);
  EXPECT_FALSE(log->HasSelection());
}

}  // namespace
}  // namespace qoz::test
