// The developers' debug drawer module: bounded line and sphere lists, watched entities, log windows
// and the damage log of watched entities.
#include <string>
#include <vector>

#include "EntitiesFixture.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "qot/tick/Screen.h"

namespace qoz::test {
namespace {

using game::CDebugDrawerModule;

class DebugDrawerModule : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    qot::SetScreenSize(480, 320);
    qot::SetVirtualScreenSize(480, 320);
  }
  void TearDown() override {
    qot::ResetScreenParameters();
    EntitiesTest::TearDown();
  }
  static void Name(game::CEntity& e, s32 id, const char* name) {
    e.mId = id;
    std::snprintf(e.mName, sizeof(e.mName), "%s", name);
  }
  static std::vector<std::string> Texts(const CDebugDrawerModule::TLogWindow& w) {
    std::vector<std::string> out;
    for (const CDebugDrawerModule::TText& t : w.mTexts) out.push_back(t.mText);
    return out;
  }
};

TEST_F(DebugDrawerModule, LinesAndSpheresKeepTheNewestWithinTheirBounds) {
  CDebugDrawerModule m;
  for (int i = 0; i < 40; ++i) m.AddLine(GVec3<float>(float(i), 0, 0), GVec3<float>(0, 0, 0), GColor<float>(1, 0, 0, 1));
  ASSERT_EQ(m.GetLines().size(), 32u);
  EXPECT_EQ(m.GetLines().front().mFrom.x, 8.0f);
  EXPECT_EQ(m.GetLines().back().mFrom.x, 39.0f);
  for (int i = 0; i < 300; ++i)
    m.AddSphere(GVec3<float>(float(i), 0, 0), 0.25f, 4, 4, GColor<float>(1, 0, 0, 0.75f), GColor<float>(1, 1, 0, 0.5f));
  ASSERT_EQ(m.GetSpheres().size(), 256u);
  EXPECT_EQ(m.GetSpheres().front().mCentre.x, 44.0f);
}

TEST_F(DebugDrawerModule, EntitiesAreWatchedReflaggedAndForgotten) {
  CDebugDrawerModule m;
  game::CEntity a, b, stranger;
  Name(a, 1, "a");
  Name(b, 2, "b");
  m.SetEntityDebugFlags(&a, CDebugDrawerModule::kFlagProjectileInfo);
  m.SetEntityDebugFlags(&b, CDebugDrawerModule::kFlagActionsDebugger);
  m.SetEntityDebugFlags(&a, CDebugDrawerModule::kFlagActionsDebugger);
  ASSERT_EQ(m.GetWatched().size(), 2u);
  EXPECT_EQ(m.GetWatched()[0].mFlags, u32(CDebugDrawerModule::kFlagActionsDebugger));
  // Forgetting an entity that is not watched changes nothing.
  m.SetEntityDebugFlags(&stranger, 0);
  m.SetEntityDebugFlags(nullptr, 0);
  EXPECT_EQ(m.GetWatched().size(), 2u);
  m.SetEntityDebugFlags(&a, 0);
  ASSERT_EQ(m.GetWatched().size(), 1u);
  EXPECT_EQ(m.GetWatched()[0].mEntity.Get(), &b);
  // Without a GUI system the actions debugger cannot be loaded; it is simply not there.
  EXPECT_FALSE(m.IsActionsDebuggerLoaded());
}

TEST_F(DebugDrawerModule, ReopeningAWindowByNameKeepsItsIdAndEmptiesIt) {
  CDebugDrawerModule m;
  const u32 first = m.OpenLogWindow("Hits", GVec2<float>(10, 20), 5);
  const u32 other = m.OpenLogWindow(nullptr, GVec2<float>(0, 0), 5);
  EXPECT_NE(first, other);
  const float white[4] = {1, 1, 1, 1};
  m.AddLogText(first, "one", 100, 0, white, 1.0f);
  m.AddLogText(99, "nowhere", 100, 0, white, 1.0f);
  EXPECT_EQ(m.OpenLogWindow("Hits", GVec2<float>(30, 40), 7), first);
  ASSERT_NE(m.FindLogWindow(first), nullptr);
  EXPECT_TRUE(m.FindLogWindow(first)->mTexts.empty());
  EXPECT_EQ(m.FindLogWindow(first)->mLineCount, 7);
  // Long texts are cut to the field.
  m.AddLogText(first, std::string(300, 'x').c_str(), 100, 0, white, 1.0f);
  EXPECT_EQ(std::string(m.FindLogWindow(first)->mTexts[0].mText).size(), 127u);
}

TEST_F(DebugDrawerModule, AWindowKeepsItsNewestTextsWithinItsBound) {
  CDebugDrawerModule m;
  const u32 id = m.OpenLogWindow("Hits", GVec2<float>(10, 20), 10);
  const float white[4] = {1, 1, 1, 1};
  const u32 added = CDebugDrawerModule::kMaxLogTexts + 44;
  for (u32 i = 0; i < added; ++i) m.AddLogText(id, std::to_string(i).c_str(), 5000, 0, white, 1.0f);
  const CDebugDrawerModule::TLogWindow* w = m.FindLogWindow(id);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->mTexts.size(), CDebugDrawerModule::kMaxLogTexts);
  EXPECT_EQ(std::string(w->mTexts.front().mText), std::to_string(added - 1));
  EXPECT_EQ(std::string(w->mTexts.back().mText), std::to_string(added - CDebugDrawerModule::kMaxLogTexts));
  EXPECT_EQ(w->mTexts.back().mY, w->mPosition.y + CDebugDrawerModule::kLineSpacing * float(w->mTexts.size() - 1));
}

// What the module hands the drawers, recorded (an empty drawer otherwise).
class RecordingDrawer : public gfxDebugDrawer {
 public:
  mutable std::vector<std::string> calls;
  void DrawLine(const GVec3<float>& from, const GVec3<float>& to, const TColor&, int) const override {
    calls.push_back("line " + std::to_string(int(from.x)) + " " + std::to_string(int(to.x)));
  }
  void DrawSphereAt(const GVec3<float>& at, float radius, const TColor& outline, const TColor& fill, int,
                    u32 segments) const override {
    calls.push_back("sphere " + std::to_string(int(at.x)) + " r" + std::to_string(int(radius)) + " s" +
                    std::to_string(segments) + " " + std::to_string(int(outline.a * 100)) + "/" +
                    std::to_string(int(fill.a * 100)));
  }
  void DrawText2D(const GVec2<float>& at, const char* text, int, const TColor& colour, float) const override {
    calls.push_back(std::string(text) + " at " + std::to_string(int(at.y)) + " g" + std::to_string(int(colour.g)));
  }
};

TEST_F(DebugDrawerModule, LinesAndSpheresGoToTheWorldAndEachWindowsNewestTextsToTheScreen) {
  CDebugDrawerModule m;
  m.AddLine(GVec3<float>(1, 0, 0), GVec3<float>(2, 0, 0), GColor<float>(1, 0, 0, 1));
  m.AddSphere(GVec3<float>(3, 0, 0), 4.0f, 24, 24, GColor<float>(1, 0, 0, 0.75f), GColor<float>(1, 1, 0, 0.5f));
  const float green[4] = {0, 1, 0, 1};
  const u32 two = m.OpenLogWindow("Two", GVec2<float>(0, 100), 2);
  for (const char* t : {"a", "b", "c"}) m.AddLogText(two, t, 5000, 0, green, 1.0f);
  RecordingDrawer world, screen;
  m.Draw(world, screen);
  EXPECT_EQ(world.calls, (std::vector<std::string>{"line 1 2", "sphere 3 r4 s24 75/50"}));
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"c at 100 g1", "b at 120 g1"}));
}

TEST_F(DebugDrawerModule, HitsOfAWatchedEntityAreLoggedNewestFirstTwentyUnitsApart) {
  ASSERT_TRUE(LoadEntities("weapons.txt", "{ .entities { .grenade { .type dummy } } }"));
  CDebugDrawerModule m;
  game::CEntity hero, other;
  Name(hero, 7, "hero");
  Name(other, 8, "other");
  m.SetEntityDebugFlags(&hero, CDebugDrawerModule::kFlagDamageLog);
  ASSERT_EQ(m.GetDamageLogWindow(), 0);
  const CDebugDrawerModule::TLogWindow* w = m.FindLogWindow(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mName, qot::HashStringNS("EntityDamage"));
  EXPECT_EQ(w->mPosition, GVec2<float>(5, float(qot::GetSurfaceHeight() / 2)));

  game::TMsgDamageDoneExtraInfo hit;
  hit.mVictimId = 7;
  hit.mDamage = 12.5f;
  hit.mSourceIndex = Library()->GetDescIndex("grenade", nullptr);
  hit.mExplosion = true;
  hit.mRawDamage = 25.0f;
  hit.mAmplification = 1.0f;
  hit.mReduction = 0.5f;
  hero.mChannel.SendMessage(hit);
  hit.mExplosion = false;
  hit.mSourceIndex = -1;
  hero.mChannel.SendMessage(hit);
  hit.mDamage = 3.0f;
  hero.mChannel.SendMessage(hit);
  // A message about another entity logs nothing.
  hit.mVictimId = 8;
  hero.mChannel.SendMessage(hit);

  EXPECT_EQ(Texts(*w), (std::vector<std::string>{"[hero]-> 3 damage from unknown <25 * 1 * (1 - 0.5)>",
                                                  "[hero]-> 12.5 damage from unknown <25 * 1 * (1 - 0.5)>",
                                                  "[hero]-> 12.5 explosive damage from grenade <25 * 1 * (1 - 0.5)>"}));
  for (u32 i = 0; i < w->mTexts.size(); ++i) {
    EXPECT_EQ(w->mTexts[i].mY, w->mPosition.y + 20.0f * float(i));
    EXPECT_EQ(w->mTexts[i].mTime, 5000u);
  }
  // Forgotten, the entity's hits are no longer heard.
  m.SetEntityDebugFlags(&hero, 0);
  hit.mVictimId = 7;
  hero.mChannel.SendMessage(hit);
  EXPECT_EQ(w->mTexts.size(), 3u);
}

}  // namespace
}  // namespace qoz::test
