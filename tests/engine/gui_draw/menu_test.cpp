// The label menu drawn with the game's 20 pixel font: its items' places and hit boxes, the actions
// taps and keys send, the texts the language gives, and a golden frame.
#include <fstream>
#include <iterator>

#include "GuiDrawFixture.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/widgets/CLabelMenu.h"
#include "gut/GuiServices.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "support/LanguageFile.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

using gui::CLabelMenu;
using gui::CMenuBase;

constexpr s32 kWidth = 160, kHeight = 120;

class LabelMenuTest : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
    Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
    mLine = mSystem->GetFontManager()->GetFont(0)->GetHeight();
    Write("en.txt", LanguageFile({{"PLAY", "Play"}, {"QUIT", "Quit"}, {"Options", "Settings"}}));
    Write("es.txt", LanguageFile({{"PLAY", "Jugar"}, {"QUIT", "Salir"}}));
    mTranslate.AddLanguageFile(0, resFileId("en.txt"));
    mTranslate.AddLanguageFile(1, resFileId("es.txt"));
    mTranslate.SetLanguage(0, true);
    mSystem->GetGameDataManager()->RegisterProvider(&mTranslate);
    mSystem->AddListener(guiAPI::TListener(this, &LabelMenuTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &LabelMenuTest::OnEvent));
    mSystem->GetGameDataManager()->UnregisterProvider(&mTranslate);
    mSystem->GetFontManager()->Clear();
    GuiOffscreenTest::TearDown();
  }
  void OnEvent(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  CLabelMenu* LoadMenu(const std::string& entry) {
    Write("m.ui", "{ .reference_width 160 .reference_height 120 .layout [ " + entry + " ] }");
    gui::CLayout* layout = mSystem->LoadLayout(NS("menu"), resFileId("m.ui"));
    return layout ? dynamic_cast<CLabelMenu*>(layout->FindControl(NS("m"))) : nullptr;
  }
  void Step() {
    DrawNow() += 33;
    mSystem->Update();
  }

  gui::CTranslate mTranslate;
  s32 mLine = 0;
  std::vector<std::string> mActions;
};

TEST_F(LabelMenuTest, OptionsTakeTheirTextsAndActionsFromTheLayoutAndTheLanguage) {
  CLabelMenu* m = LoadMenu(R"({ .type labelmenu .name m .width 120 .height 100 .onselect picked
    .options [ PLAY "Options" "Credits" [ QUIT leave ] [ "Extras" ] 7 ] })");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetOptionCount(), 6u);
  struct TCase {
    const char* text;
    const char* action;
  } cases[] = {{"Play", "picked"},      {"Settings", "picked"}, {"Credits", "picked"},
               {"Quit", "leave"},       {"Extras", "picked"},   {"7", "picked"}};
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_STREQ(m->GetOption(i)->GetText(), cases[i].text) << i;
    EXPECT_EQ(std::string(m->GetOptionAction(i).c_str()), cases[i].action) << i;
    EXPECT_EQ(m->GetOption(i)->GetLineHeight(), mLine) << i;
  }
  EXPECT_EQ(m->GetOption(6), nullptr);
  EXPECT_TRUE(m->GetBoolProperty(gui::CControl::kPropFocusable));

  // The language changes: the next fixed step reads every text again and draws anew.
  mSystem->Update();
  const u32 rebuilds = m->GetRebuildCount();
  Step();
  EXPECT_EQ(m->GetRebuildCount(), rebuilds);
  mTranslate.SetLanguage(1, false);
  Step();
  EXPECT_EQ(m->GetRebuildCount(), rebuilds + 1);
  EXPECT_STREQ(m->GetOption(0)->GetText(), "Jugar");
  EXPECT_STREQ(m->GetOption(3)->GetText(), "Salir");
  EXPECT_STREQ(m->GetOption(1)->GetText(), "Options");  // Spanish has none: the layout's own text
  EXPECT_STREQ(m->GetOption(2)->GetText(), "Credits");
}

TEST_F(LabelMenuTest, ItemsLieInAColumnOrRowAndTapsReachIntoHalfTheGap) {
  CLabelMenu* m = LoadMenu(R"({ .type labelmenu .name m .x 10 .y 5 .width 120 .height 100 .separation 10
    .onselect picked .options [ "a" [ "b" go ] "c" ] })");
  ASSERT_NE(m, nullptr);
  float w, h, x, y;
  m->GetItemSize(1, w, h);
  EXPECT_EQ(w, 120.0f);
  EXPECT_EQ(h, float(mLine));
  m->GetItemPosition(2, x, y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 2.0f * (float(mLine) + 10.0f));
  struct TCase {
    s32 y;  // in the menu
    bool taken;
    float selected;
    const char* action;
  } cases[] = {
      {mLine + 10 - 4, true, 1.0f, "go"},  // 4 above the second item, within the half gap
      {mLine + 4, true, 0.0f, "picked"},   // 4 below the first, within its half gap
      {mLine + 5, true, 1.0f, "go"},       // the gap's middle belongs to the lower item
      {3 * mLine + 24, true, 2.0f, "picked"},
      {3 * mLine + 25, false, 2.0f, ""},   // past the last item's half gap
  };
  for (const TCase& c : cases) {
    mActions.clear();
    EXPECT_EQ(m->OnTap(50, c.y, nullptr), c.taken) << c.y;
    EXPECT_EQ(m->GetFloatProperty(CMenuBase::kSelectedOption), c.selected) << c.y;
    EXPECT_TRUE(mActions.empty());  // the action waits for the next draw
    mSystem->Render();
    EXPECT_EQ(mActions, *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{}) << c.y;
  }

  // Four items in a 400-wide row are 100 each.
  CLabelMenu* row = LoadMenu(R"({ .type labelmenu .name m .width 400 .height 40 .horizontal true .separation 6
    .options [ a b c d ] })");
  ASSERT_NE(row, nullptr);
  row->GetItemSize(3, w, h);
  EXPECT_EQ(w, 100.0f);
  row->GetItemPosition(3, x, y);
  EXPECT_EQ(x, 318.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_TRUE(row->OnTap(102, 5, nullptr));  // within the half gap after the first: still the first
  EXPECT_EQ(row->GetFloatProperty(CMenuBase::kSelectedOption), 0.0f);
  EXPECT_TRUE(row->OnTap(103, 5, nullptr));
  EXPECT_EQ(row->GetFloatProperty(CMenuBase::kSelectedOption), 1.0f);
}

TEST_F(LabelMenuTest, ArrowKeysMoveTheSelectionWithinTheItems) {
  CLabelMenu* m = LoadMenu(R"({ .type labelmenu .name m .width 120 .height 100 .onselect picked
    .options [ "a" [ "b" go ] "c" ] })");
  ASSERT_NE(m, nullptr);
  struct TCase {
    s32 key;
    bool pressTaken, releaseTaken;
    float selected;
    const char* action;
  } cases[] = {
      {CMenuBase::kKeyUp, false, false, 0.0f, ""},     // nothing above the first
      {CMenuBase::kKeyDown, true, true, 1.0f, ""},
      {CMenuBase::kKeyRight, false, false, 1.0f, ""},  // a column ignores left and right
      {CMenuBase::kKeyConfirm, false, false, 1.0f, "go"},
      {CMenuBase::kKeyDown, true, true, 2.0f, ""},
      {CMenuBase::kKeyDown, false, false, 2.0f, ""},   // the last: not consumed
      {CMenuBase::kKeyConfirm2, false, false, 2.0f, "picked"},
      {CMenuBase::kKeyUp, true, true, 1.0f, ""},
  };
  for (const TCase& c : cases) {
    mActions.clear();
    EXPECT_EQ(m->OnKeyDown(c.key), c.pressTaken) << c.key;
    EXPECT_EQ(m->OnKeyUp(c.key), c.releaseTaken) << c.key;
    EXPECT_EQ(m->GetFloatProperty(CMenuBase::kSelectedOption), c.selected) << c.key;
    EXPECT_EQ(mActions, *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{}) << c.key;
    DrawNow() += 200;  // the 100 ms move ends
    mSystem->Render();
  }
  EXPECT_EQ(m->GetSelectedIndex(), 1u);
}

// A layout listing more options than a menu builds keeps the first kMaxOptions; every item is as
// tall as the largest line, which follows the font when the options are built again.
TEST_F(LabelMenuTest, OptionsStopAtTheCapAndItemsTakeTheLargestLine) {
  std::string options;
  for (u32 i = 0; i < CMenuBase::kMaxOptions + 76; ++i) options += i % 2 ? " b" : " a";
  CLabelMenu* m = LoadMenu("{ .type labelmenu .name m .width 120 .height 100 .options [" + options + " ] }");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetOptionCount(), CMenuBase::kMaxOptions);
  EXPECT_NE(m->GetOption(CMenuBase::kMaxOptions - 1), nullptr);
  EXPECT_EQ(m->GetOption(CMenuBase::kMaxOptions), nullptr);
  float w = 0, h = 0, x = 0, y = 0;
  m->GetItemSize(CMenuBase::kMaxOptions - 1, w, h);
  EXPECT_EQ(h, float(mLine));
  m->GetItemPosition(CMenuBase::kMaxOptions - 1, x, y);
  EXPECT_EQ(y, float(mLine) * float(CMenuBase::kMaxOptions - 1));
  // Without a font in the slot the options have no line: the items shrink to nothing.
  m->SetFloatProperty(CLabelMenu::kFont, 3.0f, false);
  m->SetSize(121.0f, 100.0f, true);
  mSystem->Render();
  m->GetItemSize(0, w, h);
  EXPECT_EQ(h, 0.0f);
}

// Pixels of the frame brighter than the black it is cleared to.
int Lit(const std::vector<u8>& rgba) {
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] > 40 || rgba[i + 1] > 40 || rgba[i + 2] > 40;
  return n;
}

// A menu whose action leaves its screen: the listener unloads and destroys the menu's layout.
class LeavingMenuTest : public LabelMenuTest {
 public:
  void OnLeave(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind != 0 || name != NS("leave") || !mLayout) return;
    mSystem->UnloadLayout(mLayout);
    mSystem->DestroyLayout(mLayout);
    mLayout = nullptr;
  }

 protected:
  void SetUp() override {
    LabelMenuTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &LeavingMenuTest::OnLeave));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &LeavingMenuTest::OnLeave));
    LabelMenuTest::TearDown();
  }
  gui::CLayout* mLayout = nullptr;
};

TEST_F(LeavingMenuTest, AnItemsActionMayUnloadTheMenusOwnLayout) {
  CLabelMenu* m = LoadMenu(R"({ .type labelmenu .name m .width 160 .height 120 .textcolor [ 255 255 255 ]
    .options [ [ PLAY leave ] [ QUIT stay ] ] })");
  ASSERT_NE(m, nullptr);
  mLayout = m->GetLayout();
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(Lit(frame), 20);
  // The action goes out from the draw that follows the tap; its listener ends the layout there.
  EXPECT_TRUE(m->OnTap(50, 3, nullptr));
  mSystem->Render();
  EXPECT_EQ(mLayout, nullptr);
  EXPECT_EQ(mActions, (std::vector<std::string>{"leave"}));
  mSystem->Render();
  ASSERT_TRUE(Draw(frame));
  EXPECT_EQ(Lit(frame), 0);  // nothing of the menu is left on the screen
}

TEST_F(LabelMenuTest, ASelectionPastEveryIndexSendsTheFirstItemsAction) {
  CLabelMenu* m = LoadMenu(R"({ .type labelmenu .name m .width 120 .height 100 .onselect picked
    .options [ [ a first ] b ] })");
  ASSERT_NE(m, nullptr);
  mSystem->Render();
  EXPECT_TRUE(m->OnTap(50, mLine + 3, nullptr));
  // A bound game value moves the selection far past the items before the action goes out.
  m->SetFloatProperty(CMenuBase::kSelectedOption, 1e20f, true);
  mSystem->Render();
  EXPECT_EQ(mActions, (std::vector<std::string>{"first"}));
  EXPECT_EQ(m->GetSelectedIndex(), 0u);
}

TEST_F(LabelMenuTest, AColumnMenuDrawsAsTheGoldenImageShows) {
  Write("m.ui", R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .width 160 .height 120 .mode plain .bgcolor [ 30 30 90 255 ] }
    { .type labelmenu .name m .x 10 .y 10 .width 140 .height 100 .separation 8 .selectedoption 1
      .align center .textcolor [ 255 255 255 ] .selectedtextcolor [ 255 220 0 ] .offset_y 2
      .options [ PLAY "Options" [ QUIT leave ] ] } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("menu"), resFileId("m.ui"));
  ASSERT_NE(layout, nullptr);
  auto* m = dynamic_cast<CLabelMenu*>(layout->FindControl(NS("m")));
  ASSERT_NE(m, nullptr);
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // White text in the first band, yellow in the second, white in the third; nothing yellow elsewhere.
  const auto count = [&](int y0, int y1, int r, int g, int b) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 10; x < 150; ++x) {
        const TRGB p = At(frame, x, y);
        n += std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40;
      }
    return n;
  };
  const int band = mLine + 8;
  EXPECT_GT(count(10, 10 + mLine, 255, 255, 255), 20);
  EXPECT_EQ(count(10, 10 + mLine, 255, 220, 0), 0);
  EXPECT_GT(count(10 + band, 10 + band + mLine, 255, 220, 0), 20);
  EXPECT_GT(count(10 + 2 * band, 10 + 2 * band + mLine, 255, 255, 255), 20);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gui/golden_label_menu.png",
               "golden_label_menu_actual.png");
}

TEST_F(LabelMenuTest, SavedOptionsLoadBackAsTheSameMenu) {
  const char* options = R"([ PLAY "Options" "credits Roll" [ QUIT leave ] 7 ])";
  CLabelMenu* m = LoadMenu(std::string("{ .type labelmenu .name m .width 120 .height 100 .options ") + options + " }");
  ASSERT_NE(m, nullptr);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  m->SaveOptions(root);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  const resLock saved = resLock(&flat).DictFind("options");
  ASSERT_EQ(saved.GetSize(), 5u);
  // Ids stay ids, strings keep their own text and case (also one the language translates), and an
  // option without an action saves an empty one.
  EXPECT_EQ(saved.Item(0u).Item(0u).GetType(), u32(res::TYPE_ID));
  EXPECT_STREQ(saved.Item(1u).Item(0u).GetString(), "Options");
  EXPECT_STREQ(saved.Item(2u).Item(0u).GetString(), "credits Roll");
  EXPECT_STREQ(saved.Item(3u).Item(1u).GetId().c_str(), "leave");
  EXPECT_TRUE(saved.Item(4u).Item(1u).GetId().IsEmpty());
  EXPECT_STREQ(saved.Item(4u).Item(0u).GetString(), "7");

  // Without a language the strings are still what the menu shows once loaded again.
  mSystem->GetGameDataManager()->UnregisterProvider(&mTranslate);
  CLabelMenu* plain = LoadMenu(R"({ .type labelmenu .name m .width 120 .height 100 .options [ "credits Roll" ] })");
  ASSERT_NE(plain, nullptr);
  res::EditRes second;
  res::CEditResRef secondRoot = second.GetRoot();
  plain->SaveOptions(secondRoot);
  res::CRes flatSecond;
  ASSERT_TRUE(res::EditRes::ToRes(second, flatSecond));
  EXPECT_STREQ(resLock(&flatSecond).DictFind("options").Item(0u).Item(0u).GetString(), "credits Roll");
  mSystem->GetGameDataManager()->RegisterProvider(&mTranslate);
}

}  // namespace
}  // namespace qoz::test
