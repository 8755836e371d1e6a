// The leaderboard table control drawn off-screen: four tables (the four leaderboards the social
// bridge reports to) of 30 rows in a 480 x 320 layout; the local player's row (20th, out of sight) is
// drawn pinned at the bottom in the player's colour, the rows in place in the rows' colour, and once
// scrolled to it the player's row is drawn in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Social/controllers/CLBControl.h"
#include "engine/gui_draw/GuiDrawFixture.h"
#include "gui/CCustomControlBase.h"
#include "gui/CLayout.h"
#include "res/resFileId.h"

namespace qoz::test {
namespace {

using social::controllers::CLBControl;
using social::providers::CLBProvider;

class LBTableFrame : public GuiOffscreenTest<480, 320> {};

TEST_F(LBTableFrame, TheFourTablesShowThePlayersRowPinnedOrInPlace) {
  mSystem->RegisterControlType(NS(CLBControl::kLayoutType), &CLBControl::Create, true);
  Write("lb.ui", R"({ .reference_width 480 .reference_height 320 .layout [
    { .type LBTable .name lb .width 480 .height 320 .Columns [ Ranking Nick Score ] .Leaderboard Kills
      .Tables { .Kills [ { .Leaderboard LB_SINGLE_PLAYER } { .Leaderboard LB_MULTI_PLAYER }
                         { .Leaderboard LB_KILLS } { .Leaderboard LB_DEATHS } ] } } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("lb"), resFileId("lb.ui"));
  ASSERT_NE(layout, nullptr);
  auto* host = dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("lb")));
  ASSERT_NE(host, nullptr);
  auto* control = dynamic_cast<CLBControl*>(host->GetCustom());
  ASSERT_NE(control, nullptr);
  // The kind's four tables, filled as the provider fills them once the leaderboards arrive.
  // The GUI's update of the control (the layout is not on a screen here).
  control->Tick();
  ASSERT_TRUE(control->mTablesDict.IsValid());
  ASSERT_EQ(std::string(control->mLook.mKind.c_str() ? control->mLook.mKind.c_str() : ""), "Kills");
  ASSERT_EQ(control->mProvider.GetTableCount(), 4u);
  for (u32 t = 0; t < 4; ++t) {
    CLBProvider::TLeaderboard* table = control->mProvider.EditTable(t);
    for (u32 r = 0; r < 30; ++r) {
      table->mScores.push_back(u64(5000000000ull - r));
      table->mNames.push_back("Brawler");
      table->mRanks.push_back(r + 1);
    }
    table->mUserRow = 20;
    table->mState = CLBProvider::kFilled;
  }
  control->Tick();
  ASSERT_FALSE(control->mLoading);
  ASSERT_EQ(control->mTables.size(), 4u);
  // Rows of 25: the header 0-25, rows in place below; the player's 20th row pinned at 295-320.
  const auto player = [&](const std::vector<u8>& f, int y) {
    const TRGB p = At(f, 100, y);
    return p.r > 20 && p.g > 20 && p.b < 8;
  };
  const auto row = [&](const std::vector<u8>& f, int y) {
    const TRGB p = At(f, 100, y);
    return p.r > 6 && p.r < 20 && std::abs(p.r - p.b) < 4;
  };
  for (u32 t = 0; t < 4; ++t) {
    control->mCurrentTable = t;
    host->Invalidate();
    mSystem->Render();
    std::vector<u8> frame;
    ASSERT_TRUE(Draw(frame));
    EXPECT_EQ(control->mPinned, 1) << t;
    EXPECT_TRUE(player(frame, 307)) << t;
    EXPECT_TRUE(row(frame, 37)) << t;
    EXPECT_FALSE(player(frame, 37)) << t;
    EXPECT_LE(control->mDrawnRows, 12u);
  }
  // Scrolled down by 10 rows: the 20th row is in sight at 25 * 20 - 250 = 250 and drawn in place.
  control->mScroll = -250;
  host->Invalidate();
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_EQ(control->mPinned, 0);
  EXPECT_TRUE(player(frame, 262));
  EXPECT_TRUE(row(frame, 307));
}

}  // namespace
}  // namespace qoz::test
