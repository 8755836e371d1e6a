// The translation provider: language files and their overrides, missing keys, the query kinds a
// layout binds, selecting languages by number, the saved language, and damaged language files.
#include <algorithm>
#include <filesystem>
#include <string>

#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "support/FakeGuiSystem.h"
#include "support/LanguageFile.h"
#include "support/SampleDocument.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

using TDoc = TSampleDoc;

class Translate : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::create_directories(mTmp / "lang");
    WriteFile("lang/en.txt", LanguageFile({{"HELLO", "Hello"}, {"BYE", "Bye"}, {"KILLS", "%s inked %s"}}));
    WriteFile("lang/en_event.txt", LanguageFile({{"BYE", "Farewell"}, {"EVENT", "Quills"}}));
    WriteFile("lang/es.txt", LanguageFile({{"HELLO", "Hola"}}));
    WriteFile("lang/pt.txt", LanguageFile({{"HELLO", "Olá"}}));
    manager.RegisterProvider(&provider);
  }
  void TearDown() override {
    manager.UnregisterProvider(&provider);
    RuntimeTest::TearDown();
  }
  void AddAll() {
    ASSERT_TRUE(provider.AddLanguageFile(0, resFileId("lang/en.txt")));
    ASSERT_TRUE(provider.AddLanguageFile(0, resFileId("lang/en_event.txt")));
    ASSERT_TRUE(provider.AddLanguageFile(1, resFileId("lang/es.txt")));
    ASSERT_TRUE(provider.AddLanguageFile(2, resFileId("lang/pt.txt")));
    EXPECT_FALSE(provider.AddLanguageFile(4, resFileId("lang/pt.txt")));
    provider.SetLanguage(0, true);  // language 0 with both its files
  }
  gui::CGameDataManager manager;
  gui::CTranslate provider;
};

TEST_F(Translate, LaterFilesOverrideAndMissingKeysAnswerThemselves) {
  EXPECT_STREQ(provider.Translate("HELLO"), "HELLO");  // nothing loaded yet
  AddAll();
  EXPECT_EQ(provider.GetLanguage(), 0);
  EXPECT_STREQ(provider.Translate("HELLO"), "Hello");
  EXPECT_STREQ(provider.Translate("BYE"), "Farewell");
  EXPECT_STREQ(provider.Translate(NS("EVENT")), "Quills");
  EXPECT_STREQ(provider.Translate(nullptr), "");
  EXPECT_STREQ(provider.Translate(""), "");
  const u32 missing = provider.GetMissingKeys().size();
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(provider.Translate("NO_SUCH_KEY"), "NO_SUCH_KEY");
  EXPECT_EQ(provider.GetMissingKeys().size(), missing + 1);
  provider.SetLanguage(1, false);
  EXPECT_STREQ(provider.Translate("HELLO"), "Hola");
  EXPECT_STREQ(provider.Translate("BYE"), "BYE");  // Spanish has no text for it
  provider.SetLanguage(7, false);
  EXPECT_EQ(provider.GetLanguage(), 1);
}

// A key the language has no text for is named in the log once for that language, and again for the
// next language that lacks it too; a key the language has is never named.
TEST_F(Translate, AMissingKeyIsLoggedOncePerLanguage) {
  AddAll();
  auto logged = [](const std::string& output, const std::string& line) {
    size_t count = 0;
    for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++count;
    return count;
  };
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) provider.Translate("NOT_THERE");
  provider.Translate("HELLO");
  provider.SetLanguage(1, false);
  provider.Translate("NOT_THERE");
  provider.Translate("BYE");
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(logged(output, "translate: no text for \"NOT_THERE\" in language 0\n"), 1u) << output;
  EXPECT_EQ(logged(output, "translate: no text for \"NOT_THERE\" in language 1\n"), 1u) << output;
  EXPECT_EQ(logged(output, "translate: no text for \"BYE\" in language 1\n"), 1u) << output;
  EXPECT_EQ(logged(output, "HELLO"), 0u) << output;
}

TEST_F(Translate, QueriesOfEveryKind) {
  AddAll();
  gui::CKeyValueProvider values(NS("v"), false);
  manager.RegisterProvider(&values);
  values.SetString(NS("which"), "HELLO");
  struct {
    const char* description;
    const char* text;
    float number;
  } cases[] = {
      {"[ translate BYE ]", "Farewell", 0},
      {R"([ translate "HELLO" ])", "Hello", 0},
      {"[ translate MISSING_ONE ]", "", 0},  // never the key on screen
      {"[ translate language ]", "", 0},
      {"[ translate languagecount ]", "", 3},
      {"[ translate [ v which ] ]", "Hello", 0},
      {"[ translate oneof [ ] [ v n ] ]", "", 0},  // no keys: nothing to choose
      {"[ translate filter ascii ]", "\t\n\v\f\r 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 0},
      {"[ translate filter font 2 ]", "", 0},  // no GUI system: no fonts
      {"[ translate filter other ]", "", 0},
      {"[ translate filter ]", "", 0},
      {"[ translate 5 ]", "", 0},
  };
  for (const auto& c : cases) {
    TDoc d(c.description);
    gui::CGameDataQuery q;
    manager.BindParameter(&q, d.Lock());
    ASSERT_TRUE(q.IsBound()) << c.description;
    EXPECT_STREQ(q.GetString(), c.text) << c.description;
    EXPECT_FLOAT_EQ(q.GetFloat(), c.number) << c.description;
  }
  // "oneof" picks by the number, wrapped into the list.
  TDoc oneOf("[ translate oneof [ HELLO BYE EVENT ] [ v n ] ]");
  gui::CGameDataQuery q;
  manager.BindParameter(&q, oneOf.Lock());
  const std::pair<float, const char*> picks[] = {{0.0f, "Hello"}, {2.9f, "Quills"}, {3.0f, "Hello"}, {-0.5f, "Quills"}};
  for (const auto& p : picks) {
    values.SetFloat(NS("n"), p.first);
    EXPECT_STREQ(q.GetString(), p.second) << p.first;
  }
  manager.UnregisterProvider(&values);
}

// A layout never shows a key: a text the current language lacks shows in the first language's words,
// one no language has shows nothing; the log names it once. Code asking by Translate still gets the key.
TEST_F(Translate, ALayoutShowsTheFirstLanguagesTextOrNothingForATextTheLanguageLacks) {
  AddAll();
  gui::CKeyValueProvider values(NS("v"), false);
  manager.RegisterProvider(&values);
  values.SetString(NS("which"), "BYE");
  values.SetFloat(NS("n"), 1.0f);
  struct {
    s32 language;
    const char* description;
    const char* shown;
  } cases[] = {
      {1, "[ translate HELLO ]", "Hola"},
      {1, "[ translate BYE ]", "Farewell"},  // from the first language's later file
      {1, "[ translate [ v which ] ]", "Farewell"},
      {1, "[ translate oneof [ HELLO EVENT ] [ v n ] ]", "Quills"},
      {1, "[ translate NOWHERE ]", ""},
      {2, "[ translate EVENT ]", "Quills"},
      {0, "[ translate NOWHERE ]", ""},
  };
  for (const auto& c : cases) {
    provider.SetLanguage(c.language, false);
    TDoc d(c.description);
    gui::CGameDataQuery q;
    ::testing::internal::CaptureStdout();
    manager.BindParameter(&q, d.Lock());
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(q.GetString(), c.shown) << c.language << " " << c.description;
    const std::string output = ::testing::internal::GetCapturedStdout();
    // Named in the log at most once, however often it is drawn.
    EXPECT_LE(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
  provider.SetLanguage(1, false);
  EXPECT_STREQ(provider.Translate("BYE"), "BYE");
  EXPECT_STREQ(provider.ShownText(NS("BYE")), "Farewell");
  EXPECT_STREQ(provider.ShownText(NS()), "");
  manager.UnregisterProvider(&values);
}

// A GUI whose font 2 has glyphs for a few code points of every UTF-8 length.
class GlyphGui : public FakeGuiSystem {
 public:
  bool FontHasGlyph(s32 font, u32 code) override {
    ++asked;
    if (font != 2) return false;
    return code == 0 || code == 'A' || code == 0xE9 || code == 0x20AC || code == 0xD800 || code == 0xFFFF ||
           code == 0x10000;
  }
  u32 asked = 0;
};

TEST_F(Translate, AFontFilterListsTheFontsGlyphsOnceInCodeOrder) {
  GlyphGui gui;
  TDoc d("[ translate filter font 2 ]");
  gui::CGameDataQuery q;
  manager.BindParameter(&q, d.Lock());
  // Code 0 and the surrogates have no place in a text; the set ends at 0xFFFF.
  EXPECT_STREQ(q.GetString(), "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF");
  const u32 asked = gui.asked;
  EXPECT_STREQ(q.GetString(), "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF");
  EXPECT_EQ(gui.asked, asked);  // kept, not built again
  TDoc other("[ translate filter font 3 ]");
  gui::CGameDataQuery none;
  manager.BindParameter(&none, other.Lock());
  EXPECT_STREQ(none.GetString(), "");
}

TEST_F(Translate, LanguagesByNumberAndFromTheSave) {
  AddAll();
  TDoc d("[ translate language ]");
  gui::CGameDataQuery q;
  manager.BindParameter(&q, d.Lock());
  q.SetFloat(-1.0f);
  EXPECT_EQ(provider.GetLanguage(), 2);
  q.SetFloat(3.5f);
  EXPECT_EQ(provider.GetLanguage(), 0);
  EXPECT_FLOAT_EQ(q.GetFloat(), 0.0f);  // the language selected

  TDoc saved("{ .language 1 }");
  EXPECT_TRUE(provider.Load(saved.Lock()));
  EXPECT_EQ(provider.GetLanguage(), 1);
  EXPECT_FLOAT_EQ(q.GetFloat(), 1.0f);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  provider.Save(root);
  EXPECT_EQ(root.Find("language").AsInt(-1), 1);
}

TEST_F(Translate, EveryChangeOfLanguageMovesTheStamp) {
  // Switches back and forth come faster than a millisecond: each one must still tell bound views.
  AddAll();
  u32 last = provider.GetChangeTime(nullptr);
  for (s32 i = 0; i < 64; ++i) {
    provider.SetLanguage(i % 2 == 0 ? 1 : 0, false);
    const u32 now = provider.GetChangeTime(nullptr);
    EXPECT_GT(now, last) << i;
    last = now;
  }
}

TEST_F(Translate, DamagedLanguageFilesGiveNoTexts) {
  // Offsets past the texts, texts not ended inside the block, lists of different lengths, no data.
  WriteFile("lang/bad1.txt", "{ .keys [ A B ] .offsets [ 0 99 ] .data [!1 41 00 ] }");
  WriteFile("lang/bad2.txt", "{ .keys [ C ] .offsets [ 0 ] .data [!1 43 43 ] }");
  WriteFile("lang/bad3.txt", "{ .keys [ D E ] .offsets [ 0 ] .data [!1 44 00 ] }");
  WriteFile("lang/bad4.txt", "{ .keys [ F ] .offsets [ -1 ] .data [!1 46 00 ] }");
  WriteFile("lang/bad5.txt", "{ .keys [ G ] .offsets [ 0 ] }");
  for (const char* f : {"lang/bad1.txt", "lang/bad2.txt", "lang/bad3.txt", "lang/bad4.txt", "lang/bad5.txt", "lang/none.txt"})
    ASSERT_TRUE(provider.AddLanguageFile(0, resFileId(f)));
  provider.SetLanguage(0, true);
  // A file with one offset past its texts keeps the others; B is refused.
  EXPECT_STREQ(provider.Translate("A"), "A");
  EXPECT_STREQ(provider.Translate("B"), "B");
  EXPECT_STREQ(provider.Translate("C"), "C");
  EXPECT_STREQ(provider.Translate("D"), "D");
  EXPECT_STREQ(provider.Translate("F"), "F");
  EXPECT_STREQ(provider.Translate("G"), "G");
}

TEST_F(Translate, ABigLanguageLoadsAndFindsEveryKey) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back({"KEY_" + std::to_string(i), "text " + std::to_string(i)});
  WriteFile("lang/big.txt", LanguageFile(texts));
  ASSERT_TRUE(provider.AddLanguageFile(0, resFileId("lang/big.txt")));
  for (int i = 0; i < 5000; i += 7)
    EXPECT_EQ(std::string(provider.Translate(("KEY_" + std::to_string(i)).c_str())), "text " + std::to_string(i));
}

}  // namespace
