// The level bar over a level-bar provider found by name: the 120-step ease from the provider's
// current value to its target across level boundaries, the texts, the fill reached before the climb,
// the top level, and a provider that goes away while the bar animates. Also the provider registry's
// notice to a provider leaving it, and the chooser-source registry nobody fills.
#include <cmath>
#include <memory>
#include <utility>

#include "GameControlsFixture.h"
#include "GuiControls/CLevelBar.h"
#include "GuiControls/ChooserSources.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using namespace game;

// Every level is 100 points: level n begins at n x 100, so a value v sits at position v / 100.
class HundredBar : public ILevelBarProvider {
 public:
  HundredBar(const char* name, u32 from, u32 to) : mFrom(from), mTo(to) {
    Register(TName(name), this);
    MarkChanged();
  }
  float GetStartLevel() const override { return GetLevelProgress(GetStartXP()); }
  float GetEndLevel() const override { return mEndLevel >= 0.0f ? mEndLevel : GetLevelProgress(GetEndXP()); }
  bool IsAtMaximum() const override { return mTop; }
  const char* GetMaximumText() const override { return "MAX"; }
  u32 GetStartXP() const override { return mFrom; }
  u32 GetEndXP() const override { return mTo; }
  float GetLevelProgress(u32 xp) const override { return float(xp) / 100.0f; }
  u32 GetLevelThreshold(u32 level) const override { return level * 100; }
  void OnLevelChanged(u32 oldLevel, u32 newLevel) override { changes.emplace_back(oldLevel, newLevel); }
  void OnUnregister() override { ++unregistered; }

  u32 mFrom, mTo;
  bool mTop = false;
  float mEndLevel = -1.0f;
  std::vector<std::pair<u32, u32>> changes;
  int unregistered = 0;
};

class LevelBarTest : public GameControlsTest<> {
 protected:
  CLevelBar* Load(const char* provider = "Bar", const char* extra = "") {
    layout = LoadUi(std::string("{ .type LevelBar .name bar .x 0 .y 0 .width 200 .height 40 .provider ") + provider +
                    " " + extra + " }");
    return Find<CLevelBar>(layout, "bar");
  }
  // The bar's canvas drawn now; what it recorded.
  std::vector<TQuad> Drawn(CLevelBar* bar) {
    gui::CCanvas* canvas = Host(bar)->GetCanvas();
    bar->Draw(guiCanvas(canvas));
    return Quads(canvas);
  }
  static size_t WithTexture(const std::vector<TQuad>& quads, const gal::CTexture* texture) {
    size_t n = 0;
    for (const TQuad& q : quads) n += q.texture == texture;
    return n;
  }
  gui::CLayout* layout = nullptr;
};

TEST_F(LevelBarTest, ClimbsAcrossTwoLevelsIn120EasedSteps) {
  HundredBar provider("Bar", 150, 350);
  CLevelBar* bar = Load("Bar", ".second_texture \"before.png\"");
  ASSERT_NE(bar, nullptr);
  EXPECT_STREQ(bar->GetTypeName(), "CLevelBar");
  const gal::CTexture* before = mSystem->GetAssetManager()->GetSprite(resFileId("before.png")).mTexture.GetTexture().get();
  ASSERT_NE(before, nullptr);

  // The first draw reads the provider: the climb starts at 1.5 with the value 150.
  auto quads = Drawn(bar);
  EXPECT_EQ(bar->GetStep(), 0);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 1.5f);
  EXPECT_STREQ(bar->GetText(0), "level_bar 1");
  EXPECT_STREQ(bar->GetText(1), "150/200");
  EXPECT_STREQ(bar->GetText(2), "level_bar 2");
  EXPECT_EQ(WithTexture(quads, before), 9u);  // the reached half, as a nine-slice frame

  std::vector<u32> crossedAt;
  for (int step = 1; step <= CLevelBar::kSteps; ++step) {
    const size_t seen = provider.changes.size();
    bar->Tick();
    ASSERT_EQ(bar->GetStep(), step);
    const double t = 1.0 - double(step) / 120.0;
    const double e = step == 120 ? 1.0 : 1.0 - t * t * t;
    // One point short of the target counts as there: the last steps show the target already.
    const double expected = u32(200.0 * e) == 199u ? 3.5 : 1.5 + 2.0 * e;
    ASSERT_NEAR(bar->GetPosition(), expected, 1e-4) << step;
    if (provider.changes.size() != seen) crossedAt.push_back(u32(step));
    // The reached part shows only while the bar is still in the level it started in.
    quads = Drawn(bar);
    ASSERT_EQ(WithTexture(quads, before), provider.changes.empty() ? 9u : 0u) << step;
  }
  EXPECT_EQ(provider.changes, (std::vector<std::pair<u32, u32>>{{1, 2}, {2, 3}}));
  // 1.5 + 2e passes 2 at e = 1/4 and 3 at e = 3/4: early and then about halfway, as the ease slows.
  ASSERT_EQ(crossedAt.size(), 2u);
  EXPECT_EQ(crossedAt[0], 11u);
  EXPECT_EQ(crossedAt[1], 45u);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 3.5f);
  EXPECT_EQ(bar->GetShownValue(), 350u);
  EXPECT_STREQ(bar->GetText(0), "level_bar 3");
  EXPECT_STREQ(bar->GetText(1), "350/400");
  EXPECT_STREQ(bar->GetText(2), "level_bar 4");
  // Idle: no more steps, no more reports.
  bar->Tick();
  EXPECT_EQ(bar->GetStep(), 120);
  EXPECT_EQ(provider.changes.size(), 2u);

  // The provider's change starts the climb again from its values at the next draw.
  provider.mFrom = 350;
  provider.mTo = 420;
  provider.MarkChanged();
  bar->Tick();
  EXPECT_EQ(bar->GetStep(), -1);
  Drawn(bar);
  EXPECT_EQ(bar->GetStep(), 0);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 3.5f);
}

TEST_F(LevelBarTest, AZeroSpanStillMovesThePositionAndTheTopLevelShowsItsText) {
  HundredBar provider("Bar", 250, 250);
  provider.mEndLevel = 2.9f;
  CLevelBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  Drawn(bar);
  for (int i = 0; i < 60; ++i) bar->Tick();
  EXPECT_GT(bar->GetPosition(), 2.5f);
  EXPECT_LT(bar->GetPosition(), 2.9f);
  EXPECT_EQ(bar->GetShownValue(), 250u);
  for (int i = 0; i < 60; ++i) bar->Tick();
  EXPECT_FLOAT_EQ(bar->GetPosition(), 2.9f);

  provider.mTop = true;
  Drawn(bar);
  EXPECT_STREQ(bar->GetText(0), "");
  EXPECT_STREQ(bar->GetText(1), "MAX");
  EXPECT_STREQ(bar->GetText(2), "level_bar 3");
}

// A clock that stands still: both providers below are made in one millisecond, so they carry the
// same stamp and only the provider itself tells them apart.
void StoodStillClock(s64& seconds, s64& microseconds) {
  seconds = 100;
  microseconds = 0;
}

TEST_F(LevelBarTest, AProviderGoneMidClimbStopsTheBarAndAnotherUnderTheNameRestartsIt) {
  sal::SetClockSource(&StoodStillClock);
  struct TClockBack {
    ~TClockBack() { sal::SetClockSource(nullptr); }
  } clockBack;
  auto provider = std::make_unique<HundredBar>("Bar", 150, 350);
  CLevelBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  Frame(34);
  for (int i = 0; i < 60; ++i) bar->Tick();
  const s32 reached = bar->GetStep();
  EXPECT_GE(reached, 60);
  provider.reset();
  // Neither the steps nor the drawing reach for the provider that went.
  for (int i = 0; i < 10; ++i) Frame(34);
  bar->Tick();
  Drawn(bar);
  EXPECT_EQ(bar->GetStep(), reached);

  HundredBar next("Bar", 0, 100);
  bar->Tick();
  EXPECT_EQ(bar->GetStep(), -1);
  Drawn(bar);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.0f);
  EXPECT_STREQ(bar->GetText(1), "0/100");
}

TEST_F(LevelBarTest, NoProviderOrAPausedOneDrawsNothing) {
  struct Paused final : HundredBar {
    Paused() : HundredBar("Held", 0, 300) {}
    bool IsPaused() const override { return true; }
  } paused;
  for (const char* name : {"Nobody", "Held"}) {
    SCOPED_TRACE(name);
    CLevelBar* bar = Load(name);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(Drawn(bar).empty());
    bar->Tick();
    EXPECT_EQ(bar->GetStep(), -1);
  }
}

TEST(LevelBarProviders, StampsReplacementAndTheNoticeOnLeaving) {
  HundredBar first("Shared", 0, 0);
  EXPECT_NE(first.GetChangeStamp(), 0u);
  HundredBar second("Shared", 0, 0);
  EXPECT_EQ(ILevelBarProvider::Find(qot::HashStringNS("shared")), &second);  // names ignore case
  // The first no longer holds an entry: leaving tells it nothing.
  ILevelBarProvider::Unregister(&first);
  EXPECT_EQ(first.unregistered, 0);
  ILevelBarProvider::Unregister(&second);
  EXPECT_EQ(second.unregistered, 1);
  EXPECT_EQ(ILevelBarProvider::Find(qot::HashStringNS("Shared")), nullptr);
  EXPECT_EQ(ILevelBarProvider::GetRegistryEntryCount(), 0u);

  // The default report of level changes: every level reached on a climb, nothing on a fall.
  struct Reached final : HundredBar {
    Reached() : HundredBar("Reached", 0, 0) {}
    void OnLevelChanged(u32 o, u32 n) override { ILevelBarProvider::OnLevelChanged(o, n); }
    void LevelReached(s32 level) override { levels.push_back(level); }
    std::vector<s32> levels;
  } reached;
  reached.OnLevelChanged(2, 5);
  reached.OnLevelChanged(5, 1);
  EXPECT_EQ(reached.levels, (std::vector<s32>{3, 4, 5}));
  reached.levels.clear();
  reached.OnLevelChanged(0, 0xFFFFFFFFu);  // a wild position reports a bounded number of levels
  EXPECT_EQ(reached.levels.size(), ILevelBarProvider::kMaxLevelsReported);
}

TEST(LevelBarProviders, AProviderLeavingMayTakeTheLastOtherOneWithIt) {
  // An owner of two bars that ends both when the first one leaves empties the registry from inside
  // the notice.
  struct Pair final : HundredBar {
    Pair(const char* name, ILevelBarProvider* partner) : HundredBar(name, 0, 0), mPartner(partner) {}
    void OnUnregister() override {
      HundredBar::OnUnregister();
      if (mPartner) Unregister(mPartner);
    }
    ILevelBarProvider* mPartner;
  };
  HundredBar partner("Partner", 0, 0);
  Pair first("First", &partner);
  ILevelBarProvider::Unregister(&first);
  EXPECT_EQ(first.unregistered, 1);
  EXPECT_EQ(partner.unregistered, 1);
  EXPECT_EQ(ILevelBarProvider::GetRegistryEntryCount(), 0u);
  HundredBar again("Again", 0, 0);
  EXPECT_EQ(ILevelBarProvider::Find(qot::HashStringNS("Again")), &again);
}

TEST(ChooserSources, NothingFillsTheRegistry) {
  EXPECT_EQ(FindChooserSource(qot::HashStringNS("")), nullptr);
  EXPECT_EQ(FindChooserSource(qot::HashStringNS("MatchModes")), nullptr);
}

}  // namespace
}  // namespace qoz::test
