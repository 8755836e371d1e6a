// The control method chosen in the settings picks the layout mask of the in-game list: the value is
// truncated, values other than 0 to 3 choose "Control_C", an absent one reads 0 ("Control_A").
#include "App/AppMessages.h"
#include "Hud/CTouchCamera.h"
#include "Hud/HudMessages.h"
#include "game/Hud/HudFixture.h"
#include "gut/CGameApp.h"
#include "gut/CSettings.h"

namespace qoz::test {
namespace {

const char* const kHud =
    "{ .Layout @\"hud_layout.txt\" .Elements { .default { .a { .type icon } .b { .type icon } .c { .type icon } "
    "  .j { .type icon } } }"
    "  .Layout_Masks { .Control_A { .Hide [ a ] } .Control_B { .Hide [ b ] } .Control_C { .Hide [ c ] }"
    "                  .Joystick { .Hide [ j ] } } }";
const char* const kLayout = "{ .default { .a [ 0 0 ] .b [ 0 0 ] .c [ 0 0 ] .j [ 0 0 ] } }";

TEST_F(HudTest, TheControlMethodPicksTheMask) {
  CGameApp* app = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
  CSettings* settings = new CSettings(GetGameDataManager(), NS("GlobalSettings"), false);
  app->AddService(settings);
  ASSERT_EQ(CGameApp::GetInstance(), app);
  const struct {
    float method;  // -1: absent
    const char* hidden;
  } cases[] = {{-1, "a"}, {0, "a"}, {1, "b"}, {2.9f, "c"}, {7, "c"}, {3, "j"}};
  game::CChannel controls("Controls");
  for (const auto& c : cases) {
    if (c.method >= 0) settings->SetFloat(NS("control_method"), c.method);
    mHud.reset();
    mHud = std::make_unique<game::CHUD>(mLevel.get());
    mLevel->SendMessage(game::TMsgSetControlsChannel{&controls});
    Write("hud_layout.txt", kLayout);
    Write("hud.txt", kHud);
    ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
    std::vector<std::string> expected;
    for (const char* name : {"a", "b", "c", "j"})
      if (std::string(name) != c.hidden) expected.push_back(name);
    EXPECT_EQ(Names(game::kHUDDisplayInGame), expected) << c.method;
  }
  // The joystick style hides the joystick mask's elements on top; the settings style restores.
  controls.SendMessage(game::TMsgHUDJoysticControlStyle{});
  EXPECT_EQ(Names(game::kHUDDisplayInGame), (std::vector<std::string>{"a", "b", "c"}));
  settings->SetFloat(NS("control_method"), 1);
  controls.SendMessage(game::TMsgHUDSettingsControlStyle{});
  EXPECT_EQ(Names(game::kHUDDisplayInGame), (std::vector<std::string>{"a", "c", "j"}));
  mHud.reset();
  app->RemoveService(settings);
  delete settings;
  delete app;
}

// The touch camera takes the sensitivity and the vertical inversion when the settings are applied and
// again when the game resumes from pause.
TEST_F(HudTest, TheTouchCameraFollowsTheSensitivityAndInversion) {
  CGameApp* app = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
  CSettings* settings = new CSettings(GetGameDataManager(), NS("GlobalSettings"), false);
  app->AddService(settings);
  settings->SetFloat(NS("sensitivity"), 1.0f);
  settings->SetFloat(NS("invert_y_axis"), 1.0f);
  game::CChannel controls("Controls");
  Recorder reports;
  reports.Listen<game::TMsgOnControl>(&controls, "control");
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{&controls});
  Write("hud_layout.txt", "{ .default { .Camera [ 50 50 ] } }");
  Write("hud.txt", "{ .Layout @\"hud_layout.txt\" .Elements { .default { .Camera { .type Camera .size [ 100 100 ] .speed 1 } } } }");
  ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  auto* camera = static_cast<game::CTouchCamera*>(mHud->FindElement("Camera"));
  ASSERT_NE(camera, nullptr);
  const auto swipe = [&]() {
    qot::input::TInputEventTouch e;
    e.mPhase = qot::input::ETouchPhase_Began;
    e.mX = e.mY = 50;
    camera->OnTouch(e);
    e.mPhase = qot::input::ETouchPhase_Moved;
    camera->OnTouch(e);
    e.mX = e.mY = 40;
    camera->OnTouch(e);
    camera->PostUpdate(16);
    e.mPhase = qot::input::ETouchPhase_Ended;
    camera->OnTouch(e);
    const game::TMsgOnControl* moved = nullptr;
    for (const auto& r : reports.Got<game::TMsgOnControl>())
      if (r.mKind == game::kControlMoved) moved = &r;
    return moved ? GVec2<float>(moved->mX, moved->mY) : GVec2<float>(0.0f, 0.0f);
  };
  // Most sensitive (a divisor of 0.5) and inverted.
  GVec2<float> look = swipe();
  EXPECT_FLOAT_EQ(look.x, 20.0f);
  EXPECT_FLOAT_EQ(look.y, -20.0f);
  // Changed during a pause: taken when the game resumes.
  settings->SetFloat(NS("sensitivity"), 0.5f);
  settings->SetFloat(NS("invert_y_axis"), 0.0f);
  mLevel->SendMessage(game::TMsgPauseGame{true});
  mLevel->SendMessage(game::TMsgPauseGame{false});
  look = swipe();
  EXPECT_FLOAT_EQ(look.x, 10.0f);
  EXPECT_FLOAT_EQ(look.y, 10.0f);
  mHud.reset();
  app->RemoveService(settings);
  delete settings;
  delete app;
}

}  // namespace
}  // namespace qoz::test
