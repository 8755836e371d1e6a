// The control method chosen in the settings picks the layout mask of the in-game list: the value is
// truncated, values other than 0 to 3 choose "Control_C", an absent one reads 0 ("Control_A").
#include "App/AppMessages.h"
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

}  // namespace
}  // namespace qoz::test
