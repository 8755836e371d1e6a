// The debug drawer module's actions-debugger layout in a running GUI: loaded once while some watched
// entity asks for it, on its own layer at the top of the draw order, and gone with the last one.
#include <filesystem>

#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "HudFixture.h"
#include "gfx/api/CAPI.h"

namespace qoz::test {
namespace {

using game::CDebugDrawerModule;

class DebugDrawerLayout : public HudTest {};

TEST_F(DebugDrawerLayout, TheActionsDebuggerIsShownWhileAWatchedEntityAsksForIt) {
  std::filesystem::create_directories(*sTmp / "data/gui/ui");
  Write("data/gui/ui/actions_debugger.ui",
        "{ .reference_width 480 .reference_height 320 .layout [ { .type staticrect .name band .x 0 .y 0 .width 480 "
        ".height 40 .mode plain .bgcolor [ 0 0 0 128 ] } ] }");
  CDebugDrawerModule m;
  game::CEntity a, b;
  a.mId = 1;
  b.mId = 2;
  m.SetEntityDebugFlags(&a, CDebugDrawerModule::kFlagActionsDebugger);
  ASSERT_TRUE(m.IsActionsDebuggerLoaded());
  const gfx::CGui& gui = *gfx::CAPI::GetGui().Get();
  ASSERT_GT(gui.GetLayerCount(), 0u);
  EXPECT_EQ(gui.GetLayer(gui.GetLayerCount() - 1)->GetName(), qot::HashStringNS("DebugDrawer"));
  // A second entity asking for it loads nothing more.
  const gui::CLayout* layout = m.GetActionsDebugger().Get();
  m.SetEntityDebugFlags(&b, CDebugDrawerModule::kFlagActionsDebugger | CDebugDrawerModule::kFlagDamageLog);
  EXPECT_EQ(m.GetActionsDebugger().Get(), layout);
  m.SetEntityDebugFlags(&a, 0);
  EXPECT_EQ(m.GetActionsDebugger().Get(), layout);
  m.SetEntityDebugFlags(&b, CDebugDrawerModule::kFlagDamageLog);
  EXPECT_FALSE(m.IsActionsDebuggerLoaded());
}

}  // namespace
}  // namespace qoz::test
