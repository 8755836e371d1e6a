// The game's languages menu (data/ui/languages_menu.ui) over the languages list of the sample
// document: its rows come through the game's information display (which every layout's
// "informationdisplay" gets in the game), drawn offscreen and read back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Data/CLanguagesList.h"
#include "Game/CSingletonRepository.h"
#include "engine/gui_draw/GuiDrawFixture.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "GuiControls/CInformationDisplay.h"
#include "gui/CCustomControlBase.h"
#include "gut/CTranslate.h"

namespace qoz::test {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LanguagesMenu : public GuiOffscreenTest<480, 320> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    std::filesystem::create_directories(*sTmp / "data/qzb");
    std::filesystem::create_directories(*sTmp / "data/lang");
    Write("data/qzb/languages_list.bin", ReadSource("data/qzb/languages_list.txt"));
    for (const char* code : {"en", "en_quills", "es", "es_quills", "pt", "ru", "ja", "zh", "ko", "th"})
      Write(std::string("data/lang/") + code + ".bin", ReadSource(std::string("data/lang/") + code + ".txt"));
    Write("qva20.font", ReadSource("data/fonts/qva20.font"));
    Write("menu.ui", ReadSource("data/ui/languages_menu.ui"));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    setenv("LANGUAGE", "es_ES", 1);
    mSystem->AddListener(guiAPI::TListener(this, &LanguagesMenu::OnEvent));
    guiAPI(mSystem).RegisterControlType(NS("InformationDisplay"), &game::CInformationDisplay::Create, false);
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &LanguagesMenu::OnEvent));
    mSystem->Reset();
    game::CSingletonRepository::GetInstance().DestroyAll();
    mSystem->GetFontManager()->Clear();
    unsetenv("LANGUAGE");
    GuiOffscreenTest::TearDown();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  std::vector<std::string> mActions;
};

TEST_F(LanguagesMenu, ShowsTheLanguagesOfTheSampleAsTheGoldenImageShows) {
  CTranslate service(nullptr);
  game::CLanguagesList* list = game::CLanguagesList::Get();
  ASSERT_TRUE(list->Init(&service, nullptr));
  ASSERT_EQ(list->GetCurrentLanguage(), 1);  // Spanish
  gui::CLayout* layout = mSystem->LoadLayout(NS("menu"), resFileId("menu.ui"));
  ASSERT_NE(layout, nullptr);
  auto* host = dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("languages")));
  auto* menu = host ? dynamic_cast<game::CInformationDisplay*>(host->GetCustom()) : nullptr;
  ASSERT_NE(menu, nullptr);
  mSystem->Render();
  ASSERT_EQ(menu->GetProvider(), list->GetData());
  ASSERT_EQ(menu->GetItemCount(), 8u);
  // Every row is visible and built; the current language's row matched the framing template too.
  for (u32 i = 0; i < 8; ++i) {
    ASSERT_NE(menu->GetItemDisplay(i), nullptr) << i;
    EXPECT_EQ(menu->GetItemDisplay(i)->mTemplates.size(), i == 1 ? 2u : 1u) << i;
    EXPECT_FALSE(menu->GetItemDisplay(i)->mStats[1].mText.mTexture.IsEmpty()) << i;
  }

  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // The current row's yellow frame, over the selection's rim (the selection leaves its colours).
  const TRGB frameColour = At(frame, 41, 20 + 35 + 17);
  EXPECT_NEAR(frameColour.r, 255, 8);
  EXPECT_NEAR(frameColour.g, 200, 8);
  EXPECT_NEAR(frameColour.b, 0, 8);
  const TRGB flag = At(frame, 40 + 26, 20 + 17);  // the first row's flag (the suite's blue picture)
  EXPECT_NEAR(flag.b, 255, 8);
  ExpectGolden(frame, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_languages_menu.png",
               "golden_languages_menu_actual.png");

  // A tap on the fourth row tells the list, which selects that language through its trigger.
  ASSERT_TRUE(menu->OnTouchDown(100, 3 * 35 + 10, nullptr));
  menu->OnTouchUp(100, 3 * 35 + 10, nullptr);
  EXPECT_EQ(list->GetData()->GetHighlightObject(), 3);
  // Every release says "ALL_OFF" first ("move_alert" is on by default).
  EXPECT_EQ(mActions, (std::vector<std::string>{"ALL_OFF", "language_chosen"}));
  list->OnLanguageSelected(CPropTable());
  EXPECT_EQ(list->GetCurrentLanguage(), 3);
  // The provider changed: the menu builds its rows again, now framing the fourth.
  mSystem->Render();
  ASSERT_NE(menu->GetItemDisplay(3), nullptr);
  EXPECT_EQ(menu->GetItemDisplay(3)->mTemplates.size(), 2u);
  EXPECT_EQ(menu->GetItemDisplay(1)->mTemplates.size(), 1u);
}

}  // namespace
}  // namespace qoz::test
