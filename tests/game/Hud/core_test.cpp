// The HUD core and elements: kinds by name, variants and bases, layouts, masks and display modes,
// fades, touch routing and the positions kept in "HUDDataProvider".
#include <cmath>
#include <tuple>

#include "App/AppMessages.h"
#include "Data/CTarvockFileRegistry.h"
#include "Hud/CHUDLayoutProvider.h"
#include "Hud/HudMessages.h"
#include "game/Data/DataTestRes.h"
#include "game/Hud/HudFixture.h"
#include "support/AssertCapture.h"
#include "gut/GuiServices.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;

const char* const kHud =
    "{ .resolution [ 480 320 ] .base @\"base.txt\" .Layout @\"hud_layout.txt\""
    "  .Elements { .default { .clock { .type icon .Sprites { .a \"g/a\" } } .fire { .type button } .nonsense { .type warp }"
    "                         .group { .type MultiControl .controls { .inner { .control { .type button } .position [ 5 6 ] } } } }"
    "              .tablet { .clock { .type icon } } }"
    "  .Layout_Masks { .pause { .Hide [ fire ] } .death { .Hide All .Show [ clock ] } .empty { .Hide All .Show All } } }";
const char* const kLayout = "{ .default { .clock [ 10 20 ] .fire [ 100 100 ] .group [ 200 10 ] .nowhere [ 1 1 ] } }";

class CoreTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    Write("base.txt", "{ .resolution [ 240 160 ] .Layout @\"base_layout.txt\" .Elements { .default { .clock { .type button } .radar { .type icon } } } }");
    Write("base_layout.txt", "{ .default { .radar [ 5 5 ] .clock [ 1 1 ] } }");
  }
};

TEST_F(CoreTest, ElementsComeByKindNameAndTheResourceOverridesItsBase) {
  const u32 firstId = game::PeekNextHUDElementId();
  LoadHud(kHud, kLayout);
  // clock (icon, not the base's button), fire, group; then the base's radar. "warp" is no kind.
  ASSERT_EQ(mHud->GetElementCount(), 4u);
  EXPECT_STREQ(mHud->GetElement(0)->GetName(), "clock");
  EXPECT_EQ(mHud->GetElement(0)->GetCategory(), 0);
  EXPECT_STREQ(mHud->GetElement(3)->GetName(), "radar");
  EXPECT_EQ(mHud->FindElement("nonsense"), nullptr);
  // Ids are consecutive; the multi control's child took one too.
  EXPECT_EQ(mHud->GetElement(0)->GetId(), firstId);
  EXPECT_EQ(game::PeekNextHUDElementId(), firstId + 5);
  auto* group = static_cast<game::CMultiControl*>(mHud->FindElement("GROUP"));
  ASSERT_EQ(group->GetChildCount(), 1u);
  EXPECT_EQ(static_cast<TestButton*>(group->GetChild(0))->mPosition.x, 205.0f);
  // The base's layout is scaled by 480 / 240 and keeps its order; the main one moves clock.
  EXPECT_EQ((Names(game::kHUDDisplayInGame)), (std::vector<std::string>{"radar", "clock", "fire", "group"}));
  EXPECT_EQ(mHud->FindElement("radar")->GetPosition().x, 10.0f);
  EXPECT_EQ(mHud->FindElement("clock")->GetPosition().y, 20.0f);
}

// A running live event may hand an element another configuration: everything but the kind changes.
struct TLiveEvent : game::CWeakRefTarget {
  datatest::TextRes replacement{"{ .type button .visible false .Sprites { .a \"g/a\" .b \"g/b\" } }"};
  void OnQuery(const game::TMsgQueryHUDElementConfig* msg) {
    if (msg->mName == NS("clock")) const_cast<game::TMsgQueryHUDElementConfig*>(msg)->mConfig = replacement.root();
  }
};

TEST_F(CoreTest, ALiveEventReplacesAConfigurationButNotItsKind) {
  game::CChannel application("Application");
  TLiveEvent event;
  application.RegisterCallback<game::TMsgQueryHUDElementConfig>(&event, &TLiveEvent::OnQuery);
  LoadHud(kHud, kLayout);
  game::CHUDElement* clock = mHud->FindElement("clock");
  EXPECT_EQ(clock->GetCategory(), 0);  // still an icon
  EXPECT_EQ(clock->GetSpriteCount(), 2u);
  EXPECT_FALSE(clock->IsVisible());
  EXPECT_EQ(mHud->FindElement("fire")->GetSpriteCount(), 0u);
  resFileId layout;
  ASSERT_TRUE(game::CTarvockFileRegistry::Get()->GetFile(4, &layout));
  EXPECT_EQ(layout.GetNameId(), NS("hud_layout"));
}

// A thousand elements (far more than a HUD has) load and mask in full; a damaged resource with more
// than the HUD keeps (1,024 elements, 2,048 layout entries) keeps the first ones.
TEST_F(CoreTest, LargeHudsLoadInFullAndHugeOnesAreCut) {
  const auto make = [](int elements, int layoutNames) {
    std::string hud = "{ .Layout @\"hud_layout.txt\" .Layout_Masks { .death { .Hide All .Show [";
    for (int i = 0; i < elements / 2; ++i) hud += " e" + std::to_string(i);
    hud += " ] } } .Elements { .default {";
    for (int i = 0; i < elements; ++i) hud += " .e" + std::to_string(i) + " { .type icon }";
    hud += " } } }";
    std::string layout = "{ .default {";
    for (int i = 0; i < layoutNames; ++i) layout += " .e" + std::to_string(i) + " [ 1 2 ]";
    return std::make_pair(hud, layout + " } }");
  };
  game::CChannel controls("Controls");
  for (const auto& [elements, layoutNames, kept, shown] :
       {std::tuple{1000, 1000, 1000u, 1000u}, std::tuple{3000, 5000, 1024u, 1024u}}) {
    const auto [hud, layout] = make(elements, layoutNames);
    mHud.reset();
    Write("hud_layout.txt", layout);
    Write("hud.txt", hud);
    mHud = std::make_unique<game::CHUD>(mLevel.get());
    mLevel->SendMessage(game::TMsgSetControlsChannel{&controls});
    ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
    EXPECT_EQ(mHud->GetElementCount(), kept);
    EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayInGame), shown);
    controls.SendMessage(game::TMsgHUDSetLayout{NS("death"), false});
    EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayInGame), u32(elements / 2 < int(kept) ? elements / 2 : kept));
  }
}

TEST_F(CoreTest, AnUnreadableHudSaysSoAndBuildsNothing) {
  AssertCapture reports;
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  EXPECT_FALSE(mHud->Load(NS("default"), resFileId()));
  EXPECT_TRUE(mHud->Load(NS("default"), resFileId("no_such_hud.txt")));
  EXPECT_EQ(mHud->GetElementCount(), 0u);
  ASSERT_FALSE(reports.Reports().empty());
  EXPECT_NE(reports.Reports()[0].message.find("no_such_hud"), std::string::npos);
}

TEST_F(CoreTest, AnAbsentVariantFallsBackToDefault) {
  LoadHud(kHud, kLayout, "phone");
  EXPECT_EQ(mHud->FindElement("fire")->GetCategory(), 1);
  mHud.reset();
  LoadHud(kHud, kLayout, "tablet");
  EXPECT_EQ(mHud->FindElement("fire"), nullptr);
}

TEST_F(CoreTest, MasksAndDisplayModes) {
  LoadHud(kHud, kLayout);
  EXPECT_EQ((Names(game::kHUDDisplayPause)), (std::vector<std::string>{"radar", "clock", "group"}));
  mHud.reset();
  // With the player input's channel: masks by message, display modes, touches.
  game::CChannel controls("Controls");
  Write("hud_layout.txt", kLayout);
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{&controls});
  ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  controls.SendMessage(game::TMsgHUDSetLayout{NS("death"), false});
  EXPECT_EQ((Names(game::kHUDDisplayInGame)), (std::vector<std::string>{"clock"}));
  controls.SendMessage(game::TMsgHUDSetLayout{NS("empty"), false});
  EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayInGame), 4u);
  controls.SendMessage(game::TMsgHUDSetLayout{NS("no such mask"), false});
  EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayInGame), 4u);

  // A touch in pause reaches nothing; in game the topmost active control that takes it wins.
  auto* fire = static_cast<TestButton*>(mHud->FindElement("fire"));
  Recorder reports;
  reports.Listen<game::TMsgOnControl>(&controls, "control");
  qot::input::TInputEventTouch touch;
  touch.mPhase = qot::input::ETouchPhase_Began;
  touch.mX = 105;
  touch.mY = 105;
  controls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayPause});
  controls.SendMessage(game::TMsgMouseEvent{touch});
  EXPECT_TRUE(reports.trace.empty());
  controls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayInGame});
  controls.SendMessage(game::TMsgMouseEvent{touch});
  ASSERT_EQ(reports.Got<game::TMsgOnControl>().size(), 1u);
  EXPECT_EQ(reports.Got<game::TMsgOnControl>()[0].mControl, fire);
  // Pausing the game cancels the touch in progress.
  mLevel->SendMessage(game::TMsgPauseGame{true});
  EXPECT_FALSE(fire->mHeld);
  EXPECT_EQ(reports.Got<game::TMsgOnControl>().back().mKind, game::kControlReleasedOutside);
  mHud.reset();
}

TEST_F(CoreTest, HiddenElementsFadeOutOverTheirDuration) {
  LoadHud("{ .Layout @\"hud_layout.txt\" .Elements { .default { .clock { .type icon .Sprites { .a \"g/a\" } } "
          "          .flash { .type icon .enable_transition_time 0 .Sprites { .a \"g/a\" } } } } }",
          "{ .default { .clock [ 0 0 ] .flash [ 10 10 ] } }");
  auto* clock = static_cast<TestIcon*>(mHud->FindElement("clock"));
  auto* flash = static_cast<TestIcon*>(mHud->FindElement("flash"));
  mLevel->SendMessage(game::TMsgShowElement{false, "CLOCK"});
  mLevel->SendMessage(game::TMsgShowElement{false, "flash"});
  // Both passes run a fade step: 1500 ms counted of 2000.
  mLevel->SendMessage(game::TMsgOnPostUpdateHUD{750});
  mLevel->SendMessage(game::TMsgRenderHUD{750});
  EXPECT_TRUE(clock->IsVisible());
  EXPECT_FLOAT_EQ(clock->GetFadeAlpha(), 0.25f);
  // A zero duration switches at once, and its alpha is a number.
  EXPECT_FALSE(flash->IsVisible());
  EXPECT_EQ(flash->GetFadeAlpha(), 0.0f);
  mLevel->SendMessage(game::TMsgRenderHUD{600});
  EXPECT_FALSE(clock->IsVisible());
  const u32 updates = clock->updates;
  mLevel->SendMessage(game::TMsgRenderHUD{33});
  EXPECT_EQ(clock->updates, updates);
  // Shown again, the fade climbs back from where it was.
  mLevel->SendMessage(game::TMsgShowElement{true, "clock"});
  mLevel->SendMessage(game::TMsgRenderHUD{500});
  EXPECT_TRUE(clock->IsVisible());
  EXPECT_FLOAT_EQ(clock->GetFadeAlpha(), 0.25f);
}

TEST_F(CoreTest, SpritesAndSizesOfTheConfiguration) {
  Sizes()["g/wide"] = {40, 20};
  Sizes()["alt/only"] = {10, 10};
  LoadHud("{ .alternate_atlas @\"alt.txt\" .alternate_atlas_scale 2 .Layout @\"hud_layout.txt\" .Elements { .default { .a { .type icon .Sprites {"
          "  .right { .file \"g/wide\" .CenterX right .CenterY center }"
          "  .other { .file \"g/wide\" .CenterX middle }"
          "  .plain \"g/wide\" .scaled { .file \"g/wide\" .scale 0.5 } } } } } }",
          "{ .default { .a [ 0 0 ] } }");
  auto* a = static_cast<TestIcon*>(mHud->FindElement("a"));
  ASSERT_EQ(a->GetSpriteCount(), 4u);
  EXPECT_EQ(a->GetSprite(0)->mOffsetX, 40.0f);
  EXPECT_EQ(a->GetSprite(0)->mOffsetY, 10.0f);
  EXPECT_EQ(a->GetSprite(1)->mOffsetX, 0.0f);  // an unknown id keeps the sprite's own offset
  EXPECT_EQ(a->FindSprite("RIGHT"), 0);
  EXPECT_EQ(a->FindSprite("plain"), -1);  // a plain reference has no name
  EXPECT_EQ(a->GetSprite(3)->mWidth, 20.0f);
  EXPECT_EQ(a->GetSprite(4), nullptr);

  // Sizes: a table of terms.
  const struct {
    const char* text;
    float expected;
  } sizes[] = {{"[ from_image_idx 0 scale 0.5 ]", 20.0f}, {"[ from_image_idx 9 ]", -1.0f},
               {"[ 12 scale 2 ]", 24.0f},               {"7.5", 7.5f},
               {"[ \"x\" 3 ]", -1.0f}};
  for (const auto& s : sizes) {
    datatest::TextRes res(std::string("{ .v ") + s.text + " }");
    float out = -1.0f;
    a->ReadSize(res["v"], out, -1.0f);
    EXPECT_EQ(out, s.expected) << s.text;
  }
  // Drawing by an index that is not in the list draws nothing.
  mHud->GetCarpet()->BeginFrame();
  a->DrawIndex(7);
  a->DrawIndex(-1);
  EXPECT_EQ(Batch()->GetDrawCount(), 0u);
}

// The text form spells an infinity as forty digits; the binary form holds NaN and infinities as they
// are. Neither reaches a position or a size: the value is refused as if absent.
TEST_F(CoreTest, NonFiniteNumbersOfTheResourceAreRefused) {
  const std::string inf = "10000000000000000000000000000000000000000.0";
  Sizes()["g/wide"] = {40, 20};
  LoadHud("{ .Layout @\"hud_layout.txt\" .Elements { .default { .a { .type icon .Sprites {"
          "  .big { .file \"g/wide\" .scale " + inf + " .CenterX " + inf + " } .fine { .file \"g/wide\" .scale 0.5 .CenterX 3.0 } } }"
          "  .group { .type MultiControl .controls { .inner { .control { .type button } .position [ " + inf + " 6 ] } } } } } }",
          "{ .default { .a [ " + inf + " 5 ] .group [ 100 100 ] } }");
  auto* a = static_cast<TestIcon*>(mHud->FindElement("a"));
  EXPECT_EQ(a->GetPosition().x, 0.0f);
  EXPECT_EQ(a->GetPosition().y, 0.0f);
  ASSERT_EQ(a->GetSpriteCount(), 2u);
  EXPECT_EQ(a->GetSprite(0)->mWidth, 40.0f);
  EXPECT_EQ(a->GetSprite(0)->mOffsetX, 0.0f);
  EXPECT_EQ(a->GetSprite(1)->mWidth, 20.0f);  // beside them, finite values stand
  EXPECT_EQ(a->GetSprite(1)->mOffsetX, 1.5f);
  auto* group = static_cast<game::CMultiControl*>(mHud->FindElement("group"));
  ASSERT_EQ(group->GetChildCount(), 1u);
  EXPECT_EQ(group->GetChild(0)->GetPosition().x, 100.0f);
  EXPECT_EQ(group->GetChild(0)->GetPosition().y, 100.0f);
  const struct {
    std::string text;
    float expected;
  } sizes[] = {{inf, -1.0f}, {"[ 12 scale " + inf + " ]", 12.0f}, {"[ 12 scale 2 ]", 24.0f}};
  for (const auto& s : sizes) {
    datatest::TextRes res("{ .v " + s.text + " }");
    float out = -1.0f;
    a->ReadSize(res["v"], out, -1.0f);
    EXPECT_EQ(out, s.expected) << s.text;
    V2 out2(-1.0f, -1.0f);
    a->ReadSize2(res["v"], out2, V2(-1.0f, -1.0f));
    EXPECT_TRUE(std::isfinite(out2.x) && std::isfinite(out2.y)) << s.text;
  }
}

TEST_F(CoreTest, PositionsLiveInTheProvider) {
  game::CHUDLayoutProvider provider;
  gui::CGameDataManager* manager = qoz::GetGameDataManager();
  ASSERT_NE(manager, nullptr);
  manager->RegisterProvider(&provider);
  provider.SetPosition(NS("fire"), V2(300, 200));
  provider.SetPosition(NS("clock"), V2(1, 2));  // not a touch control: taken as it stands
  provider.SetPosition(NS("stranger"), V2(9, 9));
  LoadHud(kHud, kLayout);
  EXPECT_EQ(mHud->FindElement("fire")->GetPosition().x, 300.0f);
  EXPECT_EQ(mHud->FindElement("clock")->GetPosition().x, 1.0f);

  game::CChannel controls("Controls");
  mHud.reset();  // the first save creates the missing entries
  EXPECT_EQ(provider.GetEntryCount(), 5u);  // fire, clock, stranger, group, radar
  const u32 stamp = provider.GetChangeStamp();
  LoadHud(kHud, kLayout);
  mHud.reset();  // saving unchanged positions moves nothing
  EXPECT_EQ(provider.GetChangeStamp(), stamp);

  // Saved and loaded as name -> [x, y]; names no HUD has are kept.
  res::EditRes edit;
  res::CEditResRef dictionary = edit.NewCell(res::TYPE_DICT);
  provider.Save(dictionary);
  game::CHUDLayoutProvider loaded;
  datatest::TextRes saved("{ .fire [ 300 200 ] .stranger [ 9 9 ] .bad [ nan 1 ] }");
  EXPECT_TRUE(loaded.Load(saved.root()));
  V2 p;
  EXPECT_TRUE(loaded.GetPosition(NS("stranger"), p));
  EXPECT_EQ(p.x, 9.0f);
  EXPECT_TRUE(loaded.GetPosition(NS("bad"), p));
  EXPECT_TRUE(std::isfinite(p.x));
  EXPECT_FALSE(loaded.GetPosition(NS("nobody"), p));
  manager->UnregisterProvider(&provider);
}

}  // namespace
}  // namespace qoz::test
