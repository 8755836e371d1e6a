// The languages list: the game's sample document, the language picked from the preferred language,
// selections that switch translations and fonts, the menu's provider and the flag provider.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Data/CLanguagesList.h"
#include "DataTestRes.h"
#include "Game/CSingletonRepository.h"
#include "gut/CTranslate.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using TId = qot::HashStringNS;

// The sample's translation files, as the languages list names them.
const char* const kSampleTexts[] = {"en",         "en_shop",    "en_quills", "en_credits", "en_menus",   "en_results",
                                    "en_profile", "en_online",  "en_lan",    "es",         "es_shop",    "es_quills",
                                    "es_credits", "es_menus",   "es_results", "es_profile", "es_online", "es_lan",
                                    "pt",         "ru",         "ja",         "zh",         "ko",         "th"};

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    CFontSlots::Reset();
    files = std::make_unique<datatest::TempFiles>(true);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    files.reset();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  }
  void Write(const std::string& text) {
    files->manager.ReleaseUnused(-1);
    files->Write("data/qzb/languages_list.bin", text);
  }
  void WriteSample() { Write(datatest::ReadTestFile("../../data/qzb/languages_list.txt")); }
  // The sample document and every translation file it names.
  void WriteSampleWithTexts() {
    WriteSample();
    for (const char* code : kSampleTexts)
      files->Write(std::string("data/lang/") + code + ".bin",
                   datatest::ReadTestFile(std::string("../../data/lang/") + code + ".txt"));
  }
  // A fresh list initialised from what was written, the device preferring `preferred`.
  CLanguagesList* Start(const char* preferred) {
    CSingletonRepository::GetInstance().DestroyAll();
    setenv("LANGUAGE", preferred, 1);
    CLanguagesList* list = CLanguagesList::Get();
    EXPECT_TRUE(list->Init(&service, nullptr));
    return list;
  }
  static std::vector<std::string> Fonts() {
    std::vector<std::string> out;
    for (u32 slot = 0; slot < CFontSlots::kSlotCount; ++slot) out.push_back(CFontSlots::GetFont(slot).GetFullPath());
    return out;
  }

  std::unique_ptr<datatest::TempFiles> files;
  CTranslate service{nullptr};
};

TEST_F(Languages, TheGamesSampleDocument) {
  // The sample translations, where the document names them.
  WriteSampleWithTexts();
  CLanguagesList* list = Start("pt_BR.UTF-8");
  ASSERT_EQ(list->GetLanguageCount(), 8u);
  EXPECT_EQ(list->GetCurrentLanguage(), 2);  // "pt" occurs in "pt-br"; "en" comes first but does not
  EXPECT_STREQ(list->GetIsoCode(2), "pt");
  EXPECT_EQ(list->GetIsoCode(8), nullptr);
  EXPECT_EQ(list->GetIsoCode(-1), nullptr);
  EXPECT_STREQ(list->GetSystemLanguageIso(), "pt");
  EXPECT_EQ(list->GetEntry(6)->mFontSet, CLanguagesList::kKorean);
  EXPECT_EQ(list->GetEntry(0)->mKey, TId("LANG_ENGLISH"));
  EXPECT_TRUE(list->GetEntry(0)->mDefault);
  EXPECT_FALSE(list->GetEntry(1)->mDefault);

  // Translation files: arrays in order, a single path as one file.
  const CTranslateLanguages* files = list->GetLanguages();
  ASSERT_EQ(files->GetLanguageCount(), 8u);
  ASSERT_EQ(files->GetFiles(0)->size(), 9u);
  EXPECT_EQ((*files->GetFiles(0))[1], resFileId("data/lang/en_shop.bin"));
  EXPECT_EQ((*files->GetFiles(0))[2], resFileId("data/lang/en_quills.bin"));
  // The credits roll's lines come with the language's own texts.
  EXPECT_EQ((*files->GetFiles(0))[3], resFileId("data/lang/en_credits.bin"));
  EXPECT_EQ((*files->GetFiles(0))[4], resFileId("data/lang/en_menus.bin"));
  EXPECT_EQ((*files->GetFiles(0))[5], resFileId("data/lang/en_results.bin"));
  EXPECT_EQ((*files->GetFiles(0))[6], resFileId("data/lang/en_profile.bin"));
  EXPECT_EQ((*files->GetFiles(0))[7], resFileId("data/lang/en_online.bin"));
  EXPECT_EQ((*files->GetFiles(0))[8], resFileId("data/lang/en_lan.bin"));
  ASSERT_EQ(files->GetFiles(1)->size(), 9u);
  EXPECT_EQ((*files->GetFiles(1))[3], resFileId("data/lang/es_credits.bin"));
  EXPECT_EQ((*files->GetFiles(1))[4], resFileId("data/lang/es_menus.bin"));
  ASSERT_EQ(files->GetFiles(4)->size(), 1u);
  EXPECT_EQ((*files->GetFiles(4))[0], resFileId("data/lang/ja.bin"));
  EXPECT_EQ(files->GetFiles(8), nullptr);

  // Fonts of the european set in slots 0-6 and 8, the icon font in 7.
  EXPECT_EQ(Fonts(), (std::vector<std::string>{"data/fonts/qva12.font", "data/fonts/qva16.font", "data/fonts/qva20.font",
                                               "data/fonts/qva24.font", "data/fonts/qva28.font", "data/fonts/qva32.font",
                                               "data/fonts/qva36.font", "data/fonts/qva110.font",
                                               "data/fonts/qva40.font"}));

  // The flag and the menu.
  CLanguagesList::TData* data = list->GetData();
  EXPECT_STREQ(data->mFlag.GetText(TId("image")), "data/ui/flags/pt.png");
  EXPECT_EQ(data->mFlag.GetText(TId("name")), nullptr);
  gui::IInformationProvider* menu = gui::IInformationProvider::Find(TId("LanguagesProvider"));
  ASSERT_EQ(menu, data);
  EXPECT_EQ(menu->GetCount(), 8);
  EXPECT_EQ(menu->GetHighlightObject(), 2);
  EXPECT_NE(menu->GetChangeStamp(), 0u);
  menu->SetCurrentItem(3);
  EXPECT_STREQ(menu->GetText(TId("name")), "Russo");  // in the selected language, Portuguese
  EXPECT_STREQ(menu->GetText(TId("image")), "data/ui/flags/ru.png");
  EXPECT_EQ(menu->GetText(TId("other")), nullptr);
  EXPECT_EQ(menu->GetValue(TId("selected")), 0.0f);
  menu->SetCurrentItem(2);
  EXPECT_EQ(menu->GetValue(TId("selected")), 1.0f);
  EXPECT_EQ(menu->GetValue(TId("name")), 0.0f);

  // Selecting English loads both its files: the event file overrides the base one.
  list->SelectLanguage(0, false);
  EXPECT_STREQ(service.Translate("LANG_RUSSIAN"), "Russian");
  EXPECT_STREQ(service.Translate("MPLOG_HEADSHOT"), "%s quilled %s");
  EXPECT_STREQ(service.Translate("MPLOG_KILLS"), "%s inked %s");
  EXPECT_STREQ(service.Translate("NOT_A_KEY"), "NOT_A_KEY");

  CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_EQ(gui::IInformationProvider::Find(TId("LanguagesProvider")), nullptr);
}

// Every award the sample's fighters and bots can earn pops up on the HUD in the player's words, in
// each language whose texts cover the match: its text key has a text there, never shown as the key.
TEST_F(Languages, EveryAwardOfTheSampleHasItsTextInEnglishAndSpanish) {
  WriteSampleWithTexts();
  std::vector<std::string> keys;
  for (const char* awards : {"fighter_awards", "bot_awards"}) {
    const std::string text = datatest::ReadTestFile(std::string("../../data/qzb/") + awards + ".txt");
    const std::regex key("\\.text \"([^\"]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) keys.push_back((*it)[1]);
  }
  ASSERT_GE(keys.size(), 10u);
  CLanguagesList* list = Start("en_US.UTF-8");
  for (s32 language : {0, 1}) {
    list->SelectLanguage(language, false);
    for (const std::string& key : keys) EXPECT_STRNE(service.Translate(key.c_str()), key.c_str()) << language << " " << key;
  }
}

// The texts the game's code puts on screen (banners, pop-ups, notifications, posts) are the keys of the
// English files: each has its Spanish text too. An achievement's banner names it by its id, which
// has its title in both languages.
TEST_F(Languages, EveryEnglishTextAndEveryAchievementsTitleHasItsSpanishText) {
  WriteSampleWithTexts();
  std::vector<std::string> english;
  const std::regex quoted("\"([^\"]+)\"|(\\S+)");
  for (const char* code : kSampleTexts) {
    if (std::string(code).rfind("en", 0) != 0) continue;
    const std::string text = datatest::ReadTestFile(std::string("../../data/lang/") + code + ".txt");
    const size_t open = text.find(".keys [ "), close = text.find(" ]", open);
    ASSERT_NE(open, std::string::npos) << code;
    const std::string keys = text.substr(open + 8, close - open - 8);
    for (std::sregex_iterator it(keys.begin(), keys.end(), quoted), end; it != end; ++it)
      english.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  ASSERT_GE(english.size(), 100u);
  std::vector<std::string> achievements;
  const std::string library = datatest::ReadTestFile("../../data/qzb/achievements.txt");
  const std::regex achievement("\\.(\\w+) \\{ \\.type achievement ");
  for (std::sregex_iterator it(library.begin(), library.end(), achievement), end; it != end; ++it)
    achievements.push_back((*it)[1]);
  ASSERT_GE(achievements.size(), 8u);
  CLanguagesList* list = Start("en_US.UTF-8");
  list->SelectLanguage(1, false);
  // Found, not merely different from the key: a word spelled alike in both ("Extras") has its text.
  for (const std::string& k : english) EXPECT_NE(service.GetProvider().Find(TId(k.c_str())), nullptr) << "Spanish " << k;
  for (s32 language : {0, 1}) {
    list->SelectLanguage(language, false);
    for (const std::string& id : achievements)
      EXPECT_STRNE(service.Translate(id.c_str()), id.c_str()) << language << " " << id;
  }
  // The banner of an achievement unlocked, in Spanish.
  EXPECT_STREQ(service.Translate("well_armed"), "Bien armado");
}

// The reminders left while the player is away (the scheduler's templates and the community's local
// notifications) show their title, text and button in the player's words: each key has a text of
// its own in English and in Spanish (a key with none would be shown as it is, in every language).
TEST_F(Languages, EveryReminderHasItsTitleTextAndButtonInEnglishAndSpanish) {
  WriteSampleWithTexts();
  std::vector<std::string> keys;
  const struct {
    const char* file;
    const char* fields;
  } sources[] = {{"LN", "Title|Text|Button"}, {"Community", "Title|Body|ButtonText"}};
  for (const auto& source : sources) {
    const std::string text = datatest::ReadTestFile(std::string("../../data/qzb/") + source.file + ".txt");
    const std::regex field(std::string("\\.(") + source.fields + ") (\"([^\"]+)\"|(\\w+))");
    const size_t before = keys.size();
    const size_t from = source.file == std::string("Community") ? text.find(".LocalNotifications") : 0;
    const size_t to = source.file == std::string("Community") ? text.find(".RateApplication", from) : text.size();
    ASSERT_NE(from, std::string::npos) << source.file;
    const std::string part = text.substr(from, to - from);
    for (std::sregex_iterator it(part.begin(), part.end(), field), end; it != end; ++it)
      keys.push_back((*it)[3].matched ? (*it)[3].str() : (*it)[4].str());
    EXPECT_GE(keys.size() - before, 6u) << source.file;
  }
  CLanguagesList* list = Start("en_US.UTF-8");
  for (s32 language : {0, 1}) {
    list->SelectLanguage(language, false);
    for (const std::string& k : keys)
      EXPECT_NE(service.GetProvider().Find(TId(k.c_str())), nullptr) << (language ? "Spanish " : "English ") << k;
  }
  EXPECT_STREQ(service.Translate("quill_reminder_title"), "Tus plumas están listas");
}

// Every text the sample's screens translate (".text [ translate KEY ]") has its text in English and
// in Spanish: no screen shows a key.
TEST_F(Languages, EveryScreenTextOfTheSampleHasItsTextInEnglishAndSpanish) {
  WriteSampleWithTexts();
  std::vector<std::string> keys;
  const std::regex key("\\[ translate \"?([A-Za-z0-9_ ]+?)\"? \\]");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QOZ_TEST_DATA) + "/../../data/ui")) {
    if (entry.path().extension() != ".ui") continue;
    const std::string text = datatest::ReadTestFile("../../data/ui/" + entry.path().filename().string());
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) keys.push_back((*it)[1]);
  }
  ASSERT_GE(keys.size(), 7u);
  CLanguagesList* list = Start("en_US.UTF-8");
  for (s32 language : {0, 1}) {
    list->SelectLanguage(language, false);
    for (const std::string& k : keys) EXPECT_STRNE(service.Translate(k.c_str()), k.c_str()) << language << " " << k;
  }
  // The results screen's column heads, in Spanish.
  list->SelectLanguage(1, false);
  EXPECT_STREQ(service.Translate("RESULTS_NAME"), "Nombre");
}

TEST_F(Languages, PreferredLanguages) {
  const std::string enPt = "{ .languages [ { .iso en } { .iso PT } ] }";
  const std::string defaults = "{ .languages [ { .iso en } { .iso fr .default true } { .iso it .default true } ] }";
  // An empty code occurs in every text: it must count as none, or it would take every language.
  const std::string emptyIso = "{ .languages [ { .iso \"\" } { .iso pt } { .key NoCode } ] }";
  const struct {
    const std::string* document;
    const char* preferred;
    int expected;
    int found;  // FindLanguage of the same text
  } cases[] = {
      {&enPt, "pt_BR", 1, 1},     {&enPt, "EN_gb.UTF-8", 0, 0}, {&enPt, "de", 0, -1},
      {&defaults, "de_DE", 1, -1}, {&defaults, "it", 2, 2},     {&emptyIso, "pt_PT", 1, 1},
      {&emptyIso, "de", 0, -1},
  };
  for (const auto& c : cases) {
    Write(*c.document);
    CLanguagesList* list = Start(c.preferred);
    EXPECT_EQ(list->GetSystemLanguage(), c.expected) << *c.document << " " << c.preferred;
    EXPECT_EQ(list->GetCurrentLanguage(), c.expected) << *c.document << " " << c.preferred;
    std::string tag = c.preferred;
    for (char& ch : tag) ch = ch == '_' ? '-' : ch;
    EXPECT_EQ(list->FindLanguage(tag.substr(0, tag.find('.')).c_str()), c.found) << c.preferred;
  }
  EXPECT_EQ(CLanguagesList::Get()->GetIsoCode(0), nullptr);
  EXPECT_EQ(CLanguagesList::Get()->FindLanguage(nullptr), -1);
  // Only the first 31 characters of the preferred language are searched.
  Write("{ .languages [ { .iso en } { .iso zz } ] }");
  EXPECT_EQ(Start("en")->FindLanguage("abcdefghijklmnopqrstuvwxyz01234zz"), -1);
  EXPECT_EQ(CLanguagesList::Get()->FindLanguage("abcdefghijklmnopqrstuvwxyz012zz"), 1);
}

TEST_F(Languages, SelectionsSwitchTranslationsAndFonts) {
  Write(
      "{ .languages [ { .iso en .font european } { .iso es .font EUROPEAN } { .iso zh .font chinese }"
      " { .iso ja .font Japanese } { .iso ru .font russian } { .iso ko .font KOREAN } { .iso xx .font klingon }"
      " { .iso th .font thai } ] }");
  CLanguagesList* list = Start("en");
  const CTranslateLanguages* files = list->GetLanguages();
  EXPECT_EQ(list->GetEntry(5)->mFontSet, CLanguagesList::kKorean);
  EXPECT_EQ(list->GetEntry(6)->mFontSet, CLanguagesList::kEuropean);
  const struct {
    int index;
    bool force;
    bool reloads;  // translations loaded again
    bool fonts;    // fonts put into the slots
    const char* slot0;
  } steps[] = {
      {0, false, false, false, "data/fonts/qva12.font"},  // the current language, not forced
      {0, true, true, true, "data/fonts/qva12.font"},
      {1, false, true, false, "data/fonts/qva12.font"},  // european to european
      {1, true, true, true, "data/fonts/qva12.font"},
      {2, false, true, true, "data/fonts/japanese_chinese_12.font"},
      {3, false, true, true, "data/fonts/japanese_chinese_12.font"},  // other set, same files
      {4, false, true, true, "data/fonts/qva12.font"},                // russian takes the european files
      {5, false, true, true, "data/fonts/korean12.font"},
      {7, false, true, true, "data/fonts/thai12.font"},
      {8, true, false, false, "data/fonts/thai12.font"},  // out of range
      {-1, true, false, false, "data/fonts/thai12.font"},
  };
  for (const auto& s : steps) {
    const u32 loads = files->GetLoadCount(), fonts = CFontSlots::GetChangeCount();
    list->SelectLanguage(s.index, s.force);
    EXPECT_EQ(files->GetLoadCount() != loads, s.reloads) << s.index;
    EXPECT_EQ(CFontSlots::GetChangeCount() != fonts, s.fonts) << s.index;
    EXPECT_EQ(CFontSlots::GetFont(0).GetFullPath(), std::string(s.slot0)) << s.index;
    EXPECT_EQ(CFontSlots::GetFont(7).GetFullPath(), std::string("data/fonts/qva110.font"));
  }
  EXPECT_EQ(list->GetCurrentLanguage(), 7);
  EXPECT_EQ(CFontSlots::GetFont(8).GetFullPath(), std::string("data/fonts/thai40.font"));
  // "translations" absent: one empty file for the language.
  ASSERT_EQ(files->GetFiles(3)->size(), 1u);
  EXPECT_TRUE((*files->GetFiles(3))[0].IsEmpty());
}

TEST_F(Languages, InitNeedsTheServiceAndTheDocument) {
  CLanguagesList* list = CLanguagesList::Get();
  EXPECT_FALSE(list->Init(nullptr, nullptr));
  EXPECT_FALSE(list->Init(&service, nullptr));  // no document
  EXPECT_EQ(list->GetLanguages(), nullptr);
  EXPECT_EQ(list->GetCurrentLanguage(), 0);
  Write("{ .langs [ ] }");
  EXPECT_FALSE(list->Init(&service, nullptr));
  EXPECT_EQ(CFontSlots::GetChangeCount(), 0u);
  // The retry starts clean: one file per language, not one per attempt.
  Write("{ .languages [ { .iso en .translations @\"data/lang/en.bin\" } ] }");
  ASSERT_TRUE(list->Init(&service, nullptr));
  EXPECT_EQ(list->GetLanguages()->GetFiles(0)->size(), 1u);
  list->Shutdown();
  EXPECT_EQ(list->GetLanguageCount(), 0u);
  list->SelectLanguage(0, true);
  EXPECT_EQ(gui::IInformationProvider::Find(TId("LanguagesProvider")), nullptr);
}

}  // namespace
