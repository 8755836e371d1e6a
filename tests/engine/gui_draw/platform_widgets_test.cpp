// The text entry box fed through the platform's text field, and the controls over platform views
// Linux cannot show (web page, movie, banner, tweet view), made from layouts and drawn offscreen.
#include <fstream>
#include <iterator>

#include "GuiDrawFixture.h"
#include "gui/CFont.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "gui/CLayout.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/widgets/NativeViewWidgets.h"
#include "gut/GuiServices.h"
#include "sal/input/text_input.h"
#include "sal/native_views.h"
#include "sal/platform.h"
#include "support/AssertCapture.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 160, kHeight = 120;

class PlatformWidgets : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
    Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
    mSystem->AddListener(guiAPI::TListener(this, &PlatformWidgets::OnEvent));
    mSystem->Update();  // starts the step clock
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &PlatformWidgets::OnEvent));
    mSystem->GetFontManager()->Clear();
    GuiOffscreenTest::TearDown();
    EXPECT_EQ(sal::GetPendingNativeViewEvents(), 0u) << "an ending outlived its control";
    EXPECT_FALSE(sal::input::IsTextEntryActive()) << "the keyboard outlived its field";
  }
  void OnEvent(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  gui::CLayout* LoadUi(const char* text) {
    Write("p.ui", text);
    return mSystem->LoadLayout(NS("platform"), resFileId("p.ui"));
  }
  // One 33 ms GUI step, then a frame.
  void Step() {
    DrawNow() += 33;
    mSystem->Update();
    mSystem->Render();
  }
  template <class T>
  T* Find(gui::CLayout* layout, const char* name) {
    return layout ? dynamic_cast<T*>(layout->FindControl(NS(name))) : nullptr;
  }
  // A layout of one web control named "page".
  gui::CWeb* LoadWeb(const std::string& url, const std::string& actions) {
    return Find<gui::CWeb>(LoadUi(("{ .layout [ { .type web .name page .width 100 .height 80 .url \"" + url +
                                   "\" .actions \"" + actions + "\" } ] }").c_str()),
                           "page");
  }
  bool Tap(s32 x, s32 y) {
    qot::input::TInputEventTouch t;
    t.mKind = qot::input::EInputEventKind_Touch;
    t.mTouchClass = 1;
    t.mX = x;
    t.mY = y;
    t.mPhase = qot::input::ETouchPhase_Began;
    const bool taken = mSystem->ProcessInput(t);
    t.mPhase = qot::input::ETouchPhase_Ended;
    mSystem->ProcessInput(t);
    return taken;
  }
  int CountDark(const std::vector<u8>& rgba, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(rgba, x, y).r < 90 && At(rgba, x, y).g < 90 && At(rgba, x, y).b < 90;
    return n;
  }

  std::vector<std::string> mActions;
};

// ---- the text entry box ----

TEST_F(PlatformWidgets, TypedTextFillsTheBoxAndItsNonEmptyFlagFollows) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .x 0 .y 0 .width 160 .height 120 .mode plain .bgcolor [ 40 40 160 255 ] }
    { .type entrybox .name name .x 10 .y 40 .width 140 .height 40 } ] })");
  auto* box = Find<gui::CTextEntryBox>(layout, "name");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->CanTakeFocus());
  // The box shows its field at load: it has the keyboard.
  ASSERT_TRUE(box->GetInput().IsEditing());
  Step();
  std::vector<u8> empty;
  ASSERT_TRUE(Draw(empty));
  EXPECT_EQ(CountDark(empty, 15, 45, 145, 75), 0);
  EXPECT_EQ(box->GetFloatProperty(gui::CTextEntryBox::kNonEmpty), 0.0f);

  for (const char* typed : {"Q", "u", "i", "l", "l"}) sal::input::OnTextTyped(typed);
  Step();
  EXPECT_STREQ(box->GetStringProperty(gui::CTextEntryBox::kText).c_str(), "Quill");
  EXPECT_EQ(box->GetFloatProperty(gui::CTextEntryBox::kNonEmpty), 1.0f);
  std::vector<u8> typed;
  ASSERT_TRUE(Draw(typed));
  EXPECT_GT(CountDark(typed, 15, 45, 145, 75), 20);  // black letters on the white field

  for (int i = 0; i < 5; ++i) sal::input::OnTextEditKey(sal::input::kEditBackspace);
  Step();
  EXPECT_STREQ(box->GetStringProperty(gui::CTextEntryBox::kText).c_str(), "");
  EXPECT_EQ(box->GetFloatProperty(gui::CTextEntryBox::kNonEmpty), 0.0f);

  // The input method's composition shows at the caret but is not the box's text until committed.
  sal::input::OnTextTyped("ab");
  sal::input::OnTextEditKey(sal::input::kEditLeft);
  sal::input::OnTextComposition("é");
  Step();
  EXPECT_STREQ(box->GetLaidOutText(), "aéb");
  EXPECT_STREQ(box->GetStringProperty(gui::CTextEntryBox::kText).c_str(), "ab");
  sal::input::OnTextTyped("é");
  Step();
  EXPECT_STREQ(box->GetStringProperty(gui::CTextEntryBox::kText).c_str(), "aéb");
}

// The phone's field showed its placeholder while empty; on Linux the box draws what the field shows.
TEST_F(PlatformWidgets, AnEmptyBoxShowsItsPromptMessageGreyedAndNeverAsItsText) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type entrybox .name bare .x 10 .y 60 .width 140 .height 40 }
    { .type entrybox .name prompt .x 10 .y 10 .width 140 .height 40 .querytext "Your name" .mode password } ] })");
  auto* box = Find<gui::CTextEntryBox>(layout, "prompt");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->GetInput().IsEditing());  // shown last, it has the keyboard
  Step();
  // Pixels of the field's inside that are not its plain fill: grey letters, never black ones.
  const auto marked = [&](const std::vector<u8>& rgba, int y0) {
    int grey = 0, black = 0;
    for (int y = y0 + 5; y < y0 + 35; ++y)
      for (int x = 15; x < 145; ++x) {
        const auto p = At(rgba, x, y);
        black += p.r < 60 && p.g < 60 && p.b < 60;
        grey += p.r >= 60 && p.r < 150 && p.g >= 60 && p.g < 150 && p.b >= 60 && p.b < 150;
      }
    return std::pair<int, int>(grey, black);
  };
  std::vector<u8> empty;
  ASSERT_TRUE(Draw(empty));
  EXPECT_GT(marked(empty, 10).first, 20);  // the message, plain even in password mode
  EXPECT_EQ(marked(empty, 10).second, 0);
  EXPECT_EQ(marked(empty, 60), (std::pair<int, int>(0, 0)));  // no message, nothing drawn
  EXPECT_STREQ(box->GetStringProperty(gui::CTextEntryBox::kText).c_str(), "");
  EXPECT_EQ(box->GetFloatProperty(gui::CTextEntryBox::kNonEmpty), 0.0f);

  sal::input::OnTextTyped("x");
  Step();
  std::vector<u8> typed;
  ASSERT_TRUE(Draw(typed));
  EXPECT_STREQ(box->GetLaidOutText(), "*");
  EXPECT_LT(marked(typed, 10).first, marked(empty, 10).first / 2);  // the message went
  EXPECT_GT(marked(typed, 10).second, 0);

  sal::input::OnTextEditKey(sal::input::kEditBackspace);
  Step();
  std::vector<u8> again;
  ASSERT_TRUE(Draw(again));
  EXPECT_GT(marked(again, 10).first, 20);
  EXPECT_STREQ(box->GetStringProperty(gui::CTextEntryBox::kText).c_str(), "");
}

// The translation provider gives text input its character sets: the box's field takes only those.
TEST_F(PlatformWidgets, ABoxFilteredByATranslateQueryTakesOnlyItsCharacters) {
  gui::CTranslate translate;
  mSystem->GetGameDataManager()->RegisterProvider(&translate);
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type entrybox .name glyphs .x 10 .y 10 .width 140 .height 40 .datasources { .filter [ translate filter font 0 ] } }
    { .type entrybox .name plain .x 10 .y 60 .width 140 .height 40 .datasources { .filter [ translate filter ascii ] } } ] })");
  auto* glyphs = Find<gui::CTextEntryBox>(layout, "glyphs");
  auto* plain = Find<gui::CTextEntryBox>(layout, "plain");
  ASSERT_NE(glyphs, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(plain->GetInput().IsEditing());
  for (const char* typed : {"a", "Z", "7", " "}) EXPECT_TRUE(sal::input::OnTextTyped(typed)) << typed;
  for (const char* typed : {"!", "\xC3\xA9", "_"}) EXPECT_FALSE(sal::input::OnTextTyped(typed)) << typed;
  Step();
  EXPECT_STREQ(plain->GetText(), "aZ7 ");
  const gui::TFontRef font = mSystem->GetFontManager()->GetFont(0);
  ASSERT_TRUE(font);
  glyphs->GetInput().Activate();
  ASSERT_TRUE(glyphs->GetInput().IsEditing());
  u32 none = 0x4E00;  // a code point the sample font has no glyph for
  while (font->HasGlyphCode(none)) ++none;
  EXPECT_TRUE(sal::input::OnTextTyped("!"));
  char missing[4] = {char(0xE0 | (none >> 12)), char(0x80 | ((none >> 6) & 0x3F)), char(0x80 | (none & 0x3F)), 0};
  EXPECT_FALSE(sal::input::OnTextTyped(missing));
  Step();
  EXPECT_STREQ(glyphs->GetText(), "!");
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  mSystem->GetGameDataManager()->UnregisterProvider(&translate);
}

TEST_F(PlatformWidgets, PasswordsShowOneAsteriskPerCharacterAndTheFieldKeepsWhatFits) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type entrybox .name pw .x 10 .y 10 .width 140 .height 40 .mode password .text "abc" }
    { .type entrybox .name short .x 10 .y 60 .width 140 .height 40 .maxchars 10 .text "ab" } ] })");
  auto* pw = Find<gui::CTextEntryBox>(layout, "pw");
  auto* shortBox = Find<gui::CTextEntryBox>(layout, "short");
  ASSERT_NE(pw, nullptr);
  ASSERT_NE(shortBox, nullptr);
  Step();
  EXPECT_STREQ(pw->GetLaidOutText(), "***");
  EXPECT_EQ(sal::input::GetTextInputKeyboard(pw->GetInput().GetPlatformInput()), sal::input::kKeyboardPassword);
  pw->SetStringProperty(gui::CTextEntryBox::kText, qot::HashStringCS("é€"));
  Step();
  EXPECT_STREQ(pw->GetLaidOutText(), "**");  // five bytes, two characters
  EXPECT_STREQ(pw->GetText(), "é€");

  shortBox->SetStringProperty(gui::CTextEntryBox::kText, qot::HashStringCS("abcdefghijklmn"));
  Step();
  EXPECT_STREQ(shortBox->GetText(), "abcdefghij");
  EXPECT_STREQ(shortBox->GetLaidOutText(), "abcdefghij");
}

TEST_F(PlatformWidgets, AWideTextScrollsToKeepTheCaretInsideAndConfirmingSendsDone) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type entrybox .name box .x 10 .y 10 .width 80 .height 40 .maxchars 40 } ] })");
  auto* box = Find<gui::CTextEntryBox>(layout, "box");
  ASSERT_NE(box, nullptr);
  sal::input::OnTextTyped("WWWWWWWWWWWW");
  Step();
  // At the end of the text the whole overflow is scrolled away: the caret sits at the right edge.
  EXPECT_GT(box->GetShift(), 0.0f);
  EXPECT_NEAR(box->GetCaretX() - box->GetShift(), 60.0f, 1.0f);
  // Back at the start nothing is scrolled; a few characters in, 18 units stay left of the caret.
  sal::input::OnTextEditKey(sal::input::kEditHome);
  Step();
  EXPECT_EQ(box->GetShift(), 0.0f);
  for (int i = 0; i < 3; ++i) sal::input::OnTextEditKey(sal::input::kEditRight);
  Step();
  EXPECT_NEAR(box->GetCaretX() - box->GetShift(), 18.0f, 0.01f);

  // Return ends the editing in the field, then reaches the box as the OK key; F1 (19) confirms too,
  // an empty text included.
  sal::input::OnTextEditKey(sal::input::kEditReturn);
  EXPECT_TRUE(box->OnKeyDown(16));
  box->SetStringProperty(gui::CTextEntryBox::kText, qot::HashStringCS(""));
  Step();
  EXPECT_TRUE(box->OnKeyDown(19));
  EXPECT_EQ(mActions, (std::vector<std::string>{"Done", "Done"}));
  EXPECT_FALSE(box->GetInput().IsEditing());
  // A touch on the box gives its field the keyboard again.
  EXPECT_TRUE(box->OnTap(5, 5, nullptr));
  EXPECT_TRUE(box->GetInput().IsEditing());
  dtl::vector<NS> actions;
  box->CollectActions(actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], NS("Done"));
}

TEST_F(PlatformWidgets, TheFieldHidesWhileItsOwnerSlidesAndShowsWhereItComesToRest) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type entrybox .name box .x 10 .y 10 .width 80 .height 40 } ] })");
  auto* box = Find<gui::CTextEntryBox>(layout, "box");
  ASSERT_NE(box, nullptr);
  sal::input::CTextInput* field = box->GetInput().GetPlatformInput();
  s32 x, y, w, h;
  float alpha;
  Step();
  sal::input::GetTextInputFrame(field, x, y, w, h, alpha);
  EXPECT_EQ(alpha, 1.0f);
  EXPECT_EQ(x, 10);
  box->SetPosition(60, 10, false);  // slides over 350 ms
  Step();
  sal::input::GetTextInputFrame(field, x, y, w, h, alpha);
  EXPECT_EQ(alpha, 0.0f);
  EXPECT_GE(x, 10);
  EXPECT_LT(x, 60);
  for (int i = 0; i < 15; ++i) Step();
  sal::input::GetTextInputFrame(field, x, y, w, h, alpha);
  EXPECT_EQ(alpha, 1.0f);
  EXPECT_EQ(x, 60);
  EXPECT_EQ(w, 80);
}

// The caret is hidden for the first 500 ms of every 2 s while the field edits, and a key restarts the
// cycle; it is drawn only while the box has focus.
TEST_F(PlatformWidgets, TheCaretBlinksWhileTheFieldEditsAndDrawsWhileTheBoxHasFocus) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .x 0 .y 0 .width 160 .height 120 .mode plain .bgcolor [ 40 40 160 255 ] }
    { .type entrybox .name box .x 10 .y 40 .width 140 .height 40 } ] })");
  auto* box = Find<gui::CTextEntryBox>(layout, "box");
  ASSERT_NE(box, nullptr);
  Step();
  EXPECT_FALSE(box->IsCaretVisible());
  std::vector<bool> seen;
  for (int i = 0; i < 70; ++i) {
    Step();
    seen.push_back(box->IsCaretVisible());
  }
  // Steps of 33 ms from the cycle's start: visible past 500 ms, hidden again past 2000 ms.
  EXPECT_FALSE(seen[13]);
  EXPECT_TRUE(seen[15]);
  EXPECT_TRUE(seen[58]);
  EXPECT_FALSE(seen[61]);
  for (int i = 0; i < 20; ++i) Step();
  ASSERT_TRUE(box->IsCaretVisible());
  std::vector<u8> unfocused;
  ASSERT_TRUE(Draw(unfocused));
  EXPECT_EQ(CountDark(unfocused, 15, 45, 145, 75), 0);
  EXPECT_TRUE(Tap(20, 50));  // focuses the box
  box->Invalidate();
  mSystem->Render();
  std::vector<u8> focused;
  ASSERT_TRUE(Draw(focused));
  EXPECT_GT(CountDark(focused, 15, 45, 25, 75), 20);  // the caret at the start of the empty text
  EXPECT_TRUE(box->OnKeyDown(14));  // a key while editing restarts the cycle: hidden at the next step
  Step();
  EXPECT_FALSE(box->IsCaretVisible());
}

TEST_F(PlatformWidgets, UnloadingTheBoxTakesItsFieldAndTheKeyboardAway) {
  gui::CLayout* layout = LoadUi(R"({ .layout [ { .type entrybox .name box .width 80 .height 40 } ] })");
  ASSERT_NE(Find<gui::CTextEntryBox>(layout, "box"), nullptr);
  EXPECT_TRUE(sal::input::IsTextEntryActive());
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  EXPECT_FALSE(sal::input::IsTextEntryActive());
  EXPECT_FALSE(sal::input::OnTextTyped("x"));
}

// ---- the web view ----

TEST_F(PlatformWidgets, TheWebViewEndsAtOnceFiringItsFinishActionWithALogLine) {
  testing::internal::CaptureStderr();
  gui::CLayout* layout = LoadUi(R"({ .layout [
    { .type web .name page .x 0 .y 0 .width 100 .height 80 .url "https://shop.example/offer" .onfinished OFFER_CLOSED } ] })");
  const std::string log = testing::internal::GetCapturedStderr();
  auto* web = Find<gui::CWeb>(layout, "page");
  ASSERT_NE(web, nullptr);
  EXPECT_NE(log.find("web view \"https://shop.example/offer\": not available on this platform"), std::string::npos) << log;
  EXPECT_TRUE(web->CanTakeFocus());
  Step();
  EXPECT_TRUE(mActions.empty());
  sal::DeliverNativeViewEvents();  // the shell's OS-event timer does this
  Step();
  EXPECT_EQ(mActions, std::vector<std::string>{"OFFER_CLOSED"});
}

TEST_F(PlatformWidgets, PageLinksFireTheirDeclaredActionsOnePerStepAndOnlyFromTheConfiguredSite) {
  auto* web = LoadWeb("https://Shop.example/offer", "BUY, SHOW_ITEM");
  ASSERT_NE(web, nullptr);
  using R = sal_enums::EURLNavigationResponse;
  EXPECT_EQ(web->Navigate("https://shop.example/offer/page2"), R::kURLLoad);
  EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad);
  EXPECT_EQ(web->Navigate("QOZ://SHOW_ITEM"), R::kURLDontLoad);
  EXPECT_EQ(web->Navigate("qoz://close"), R::kURLCloseWebView);
  Step();
  EXPECT_EQ(mActions, std::vector<std::string>{"BUY"});
  Step();
  EXPECT_EQ(mActions, (std::vector<std::string>{"BUY", "SHOW_ITEM"}));
  Step();
  EXPECT_EQ(mActions.size(), 2u);

  mActions.clear();
  {
    AssertCapture reports;
    EXPECT_EQ(web->Navigate("qoz://GIVE_GOLD"), R::kURLDontLoad);  // not declared
    EXPECT_EQ(web->Navigate("https://elsewhere.example/"), R::kURLLoad);
    EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad);  // declared, but from another site
    EXPECT_EQ(reports.Reports().size(), 2u);
  }
  // The view's own ending is taken from any page: "DONE" unless the layout names another.
  EXPECT_EQ(web->Navigate("qoz://_on_finish"), R::kURLDontLoad);
  EXPECT_EQ(web->Navigate("https://shop.example:443x/"), R::kURLLoad);
  {
    AssertCapture reports;
    EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad);  // another origin still
  }
  EXPECT_EQ(web->Navigate("https://shop.example/back"), R::kURLLoad);
  EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(mActions, (std::vector<std::string>{"DONE", "BUY"}));
  dtl::vector<NS> actions;
  web->CollectActions(actions);
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0], NS("DONE"));
  EXPECT_EQ(actions[2], NS("SHOW_ITEM"));
  sal::DeliverNativeViewEvents();
  Step();

  // A page may leave 64 names waiting, fired one a step; one more is dropped, and said.
  mActions.clear();
  for (u32 i = 0; i < gui::CWeb::kMaxQueued; ++i) EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad);
  {
    AssertCapture reports;
    web->Navigate("qoz://SHOW_ITEM");
    EXPECT_EQ(reports.Reports().size(), 1u);
  }
  for (u32 i = 0; i < gui::CWeb::kMaxQueued + 2; ++i) Step();
  EXPECT_EQ(mActions, std::vector<std::string>(gui::CWeb::kMaxQueued, "BUY"));
}

// Pages that try to pass for the configured site: none of them may fire a game link, and the site's
// own pages, however written, still may.
TEST_F(PlatformWidgets, PagesPassingForTheConfiguredSiteCannotFireLinks) {
  auto* web = LoadWeb("https://shop.example/offer", "BUY");
  ASSERT_NE(web, nullptr);
  using R = sal_enums::EURLNavigationResponse;
  const std::string longHost = "https://" + std::string(3000, 's') + ".example/";
  const char* hostile[] = {
      "https://shop.example@evil.example/",  "https://evil.example\\@shop.example/", "https://shop.example.evil.example/",
      "https://shop%2Eexample/",              "http://shop.example/",                  "https://shop.example:8443/",
      "https://shop.example:443@evil.example", "qoz:BUY",                               "data:text/html,shop.example",
      longHost.c_str(),
  };
  for (const char* page : hostile) {
    AssertCapture reports;
    EXPECT_EQ(web->Navigate(page), R::kURLLoad) << page;
    EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad) << page;
    EXPECT_EQ(web->GetQueuedCount(), 0u) << page;
    EXPECT_EQ(reports.Reports().size(), 1u) << page;
  }
  const std::string longPath = "https://shop.example/" + std::string(3000, 'p');
  const char* own[] = {"HTTPS://SHOP.EXAMPLE/", "https://shop.example:443/deals", "https://shop.example?x=@evil",
                       "https://shop.example#@evil.example", longPath.c_str()};
  for (const char* page : own) {
    EXPECT_EQ(web->Navigate(page), R::kURLLoad) << page;
    EXPECT_EQ(web->Navigate("qoz://BUY"), R::kURLDontLoad) << page;
  }
  EXPECT_EQ(web->GetQueuedCount(), 5u);
}

TEST_F(PlatformWidgets, WebAddressesGiveTheirOriginAndLinkName) {
  const struct {
    const char* url;
    const char* origin;
    const char* link;  // null: not a game link
  } cases[] = {
      {"https://Shop.Example:8443/a/b?c#d", "https://shop.example:8443", nullptr},
      {"https://shop.example?x=//evil", "https://shop.example", nullptr},
      {"about:blank", "about:", nullptr},
      {"no scheme here", "", nullptr},
      {"QoZ://Buy", "qoz://buy", "Buy"},
      {"qoz:/buy", "qoz:", nullptr},
      {"", "", nullptr},
      // A scheme's own port is the same origin written out; another port is another origin.
      {"HTTPS://shop.example:443/x", "https://shop.example", nullptr},
      {"http://shop.example:80", "http://shop.example", nullptr},
      {"https://shop.example:80/", "https://shop.example:80", nullptr},
      {"https://evil.example@shop.example:443/", "https://evil.example@shop.example", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(gui::CWeb::OriginOf(c.url).c_str(), c.origin) << c.url;
    const char* link = gui::CWeb::LinkName(c.url);
    if (c.link) EXPECT_STREQ(link, c.link) << c.url;
    else EXPECT_EQ(link, nullptr) << c.url;
  }
  EXPECT_STREQ(gui::CWeb::OriginOf(("https://" + std::string(2000, 'a')).c_str()).c_str(), "");
  u32 begin = 0, length = 0;
  EXPECT_TRUE(gui::CWeb::FindAction(" BUY,,show_item ", "Show_Item", begin, length));
  EXPECT_EQ(begin, 6u);
  EXPECT_EQ(length, 9u);
  EXPECT_FALSE(gui::CWeb::FindAction("BUY", "BU", begin, length));
  EXPECT_FALSE(gui::CWeb::FindAction("BU", "BUY", begin, length));
  EXPECT_FALSE(gui::CWeb::FindAction("", "", begin, length));
}

TEST_F(PlatformWidgets, AViewWhoseControlGoesBeforeItsEndingNeverCallsIt) {
  testing::internal::CaptureStderr();
  gui::CLayout* layout = LoadUi(R"({ .layout [
    { .type web .name page .width 100 .height 80 .url "https://a.example" }
    { .type videoclip .name movie .width 100 .height 80 .file "intro.mp4" .mode FRAME }
    { .type twitter .name tweet .width 100 .height 80 .text "hello" } ] })");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(sal::GetPendingNativeViewEvents(), 3u);
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  EXPECT_EQ(sal::GetPendingNativeViewEvents(), 0u);
  sal::DeliverNativeViewEvents();
}

// ---- movie, banner, tweet view ----

TEST_F(PlatformWidgets, MoviesBannersAndTweetViewsSayTheyAreNotAvailableAndEndTheirOwnWay) {
  testing::internal::CaptureStderr();
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type videoclip .name full .file "a.mp4" .mode FULLSCREEN }
    { .type videoclip .name lower .file "b.mp4" .mode frame }
    { .type adbanner .name admob .Advertiser admob }
    { .type adbanner .name plain }
    { .type adbanner .name other .Advertiser "ShadyAds" }
    { .type twitter .name tweet .x 20 .y 20 .width 60 .height 40 .text "I won" } ] })");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(layout, nullptr);
  for (const char* line : {"video \"a.mp4\": not available on this platform", "video \"b.mp4\": not available on this platform",
                           "tweet view \"\": not available on this platform"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  // Two banners asked for (admob and the default iAd), none made; the unknown advertiser asks nothing.
  size_t banners = 0;
  for (size_t at = log.find("ad banner"); at != std::string::npos; at = log.find("ad banner", at + 1)) ++banners;
  EXPECT_EQ(banners, 2u);
  EXPECT_TRUE(Find<gui::CNativeAdBanner>(layout, "admob")->AskedForBanner());
  EXPECT_TRUE(Find<gui::CNativeAdBanner>(layout, "plain")->AskedForBanner());
  EXPECT_FALSE(Find<gui::CNativeAdBanner>(layout, "other")->AskedForBanner());
  EXPECT_EQ(Find<gui::CNativeAdBanner>(layout, "admob")->GetBanner(), nullptr);

  auto* movie = Find<gui::CVideoClip>(layout, "full");
  ASSERT_NE(movie, nullptr);
  EXPECT_NE(movie->GetPlayer(), nullptr);
  EXPECT_NE(Find<gui::CVideoClip>(layout, "lower")->GetPlayer(), nullptr);  // an unknown mode plays modally
  EXPECT_TRUE(movie->CanTakeFocus());
  EXPECT_TRUE(movie->OnTap(1, 1, nullptr));
  dtl::vector<NS> actions;
  movie->CollectActions(actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], NS("DONE"));

  // The tweet view's place is drawn in pink, which the platform's view would cover.
  Step();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_NEAR(At(frame, 50, 40).r, 255, 8);
  EXPECT_NEAR(At(frame, 50, 40).g, 0, 8);
  EXPECT_NEAR(At(frame, 50, 40).b, 128, 8);
  // Two movies and the tweet view end; without a running application nobody hears "LSK" or
  // "TWITTERCLOSED", and the GUI's listeners never did.
  EXPECT_EQ(sal::GetPendingNativeViewEvents(), 3u);
  sal::DeliverNativeViewEvents();
  EXPECT_TRUE(mActions.empty());
}

std::vector<std::string>& Raised() {
  static std::vector<std::string> raised;
  return raised;
}
bool RecordRaised(const qot::HashStringNS& action) {
  Raised().push_back(action.c_str());
  return true;
}

TEST_F(PlatformWidgets, EndedMoviesAndTweetViewsRaiseTheirActionsInTheRunningGameStates) {
  Write("empty.cfg", "{ }");
  const std::string config = *sTmp / "empty.cfg";
  const char* args[] = {"quillbrawler", "-cfg", config.c_str()};
  sal::SetCommandLine(3, args);
  CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
  ASSERT_TRUE(app && app->Init());
  CGameStates* states = cfg::CreateObject<CGameStates>(0, cfg::TMemoryMonitorInfo(), app->GetModuleManager());
  app->AddService(states);
  states->AddActionFilter(CGameStates::TFilter(dtl::static_delegate<bool(const qot::HashStringNS&), &RecordRaised>()));
  Raised().clear();
  testing::internal::CaptureStderr();
  gui::CLayout* layout = LoadUi(R"({ .layout [
    { .type videoclip .name movie .file "intro.mp4" .mode MODAL }
    { .type twitter .name tweet .width 60 .height 40 .text "I won" }
    { .type twitter .name gone .width 60 .height 40 .text "never mind" } ] })");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(layout, nullptr);
  // The tweet view destroyed before its close drops its own ending; the other one closes once.
  layout->RemoveControl(layout->FindControl(NS("gone")));
  sal::DeliverNativeViewEvents();
  sal::DeliverNativeViewEvents();
  EXPECT_EQ(Raised(), (std::vector<std::string>{"LSK", "TWITTERCLOSED"}));
  mSystem->Reset();
  app->Shutdown();
  sal::SetCommandLine(0, nullptr);
}

}  // namespace
}  // namespace qoz::test
