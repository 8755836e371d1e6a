// The word filter: groups read from the dictionary document, texts checked against them in order,
// the glyph test of the GUI font, cut UTF-8 sequences and texts too long to check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Data/CDirtyWordsChecker.h"
#include "DataTestRes.h"
#include "Game/CSingletonRepository.h"
#include "res/ResFile.h"

namespace {
using namespace qoz;
using Text = dtl::basic_string<char>;

// A font with every glyph but the private-use ones and the replacement of an unreadable byte.
class CTestFont : public IFontGlyphs {
 public:
  bool HasGlyph(u32 code) const override { return code < 0xE000 && code != 63; }
};

class WordFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    files = std::make_unique<datatest::TempFiles>(false);
    std::filesystem::create_directories(files->root / "data/qzb");
    SetWordFilterFont(&font);
  }
  void TearDown() override {
    SetWordFilterFont(nullptr);
    files.reset();
    game::CSingletonRepository::GetInstance().DestroyAll();
  }
  bool WriteDictionary(const std::string& text) {
    datatest::TextRes doc(text);
    return doc.ok && res::SaveResFile(resFileId("data/qzb/dirtywords.bin"), doc.res, res::ECompressionType::NONE);
  }

  std::unique_ptr<datatest::TempFiles> files;
  CTestFont font;
};

TEST_F(WordFilter, GroupsMatchInOrder) {
  CDirtyWordsChecker checker;
  EXPECT_FALSE(checker.LoadDictionary());  // no file yet
  ASSERT_TRUE(WriteDictionary(datatest::ReadTestFile("game_data/dirtywords.txt")));
  ASSERT_TRUE(checker.LoadDictionary());
  ASSERT_EQ(checker.GetGroups().size(), 4u);
  EXPECT_STREQ(checker.GetGroups()[0][0].c_str(), "bad");  // lower-cased
  EXPECT_STREQ(checker.GetGroups()[3][0].c_str(), "zzz");   // filled the group left empty

  struct Case {
    const char* text;
    bool clean;
  };
  const Case cases[] = {
      {"a BaD name", false}, {"barfoo", true}, {"foo-bar", false}, {"foobar", false}, {"fo obar", true},
      {"aaaa", false},       {"aaa", true},    {"Zzz", false},     {"Quill", true},   {"", false},
      {"   ", false},        {"\xEE\x80\x80", false},  // only a character the font cannot show
      {"\xC3\xA9t\xC3\xA9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(checker.IsTextClean(Text(c.text)), c.clean) << c.text;

  // Loading again appends the same groups: the same verdicts.
  ASSERT_TRUE(checker.LoadDictionary());
  EXPECT_EQ(checker.GetGroups().size(), 8u);
  for (const Case& c : cases) EXPECT_EQ(checker.IsTextClean(Text(c.text)), c.clean) << c.text;
  checker.End();
  EXPECT_TRUE(checker.GetGroups().empty());
  EXPECT_TRUE(checker.IsTextClean(Text("a BaD name")));
}

TEST_F(WordFilter, AnEmptyLastGroupRefusesEverything) {
  ASSERT_TRUE(WriteDictionary("{ .words [ [ '' ] ] }"));
  CDirtyWordsChecker checker;
  ASSERT_TRUE(checker.LoadDictionary());
  EXPECT_FALSE(checker.IsTextClean(Text("Quill")));
  for (const char* bad : {"{ .words 5 }", "{ .other [ [ a ] ] }", "[ [ a ] ]"}) {
    ASSERT_TRUE(WriteDictionary(bad));
    CDirtyWordsChecker fresh;
    EXPECT_FALSE(fresh.LoadDictionary()) << bad;
    EXPECT_TRUE(fresh.GetGroups().empty());
  }
}

TEST_F(WordFilter, CutSequencesLongTextsAndNoFont) {
  CDirtyWordsChecker checker;
  // A lead byte announcing more bytes than the text holds reads as '?', which this font cannot show.
  EXPECT_FALSE(checker.IsTextClean(Text("\xF0\x9F")));
  EXPECT_FALSE(checker.IsTextClean(Text("\xE2")));
  EXPECT_FALSE(checker.IsTextClean(Text("\xC3")));  // not the terminator taken as its second byte
  EXPECT_TRUE(checker.IsTextClean(Text("\xE2x")));  // the cut byte counts alone; x is shown

  // Too long to check whole: refused; the longest checked text still passes.
  EXPECT_TRUE(checker.IsTextClean(Text(std::string(CDirtyWordsChecker::kMaxTextBytes, 'q').c_str())));
  EXPECT_FALSE(checker.IsTextClean(Text(std::string(CDirtyWordsChecker::kMaxTextBytes + 1, 'q').c_str())));

  // Over-long dictionary words are skipped rather than cut into other words.
  ASSERT_TRUE(WriteDictionary("{ .words [ [ \"" + std::string(2000, 'w') + "\" ] [ ok ] ] }"));
  ASSERT_TRUE(checker.LoadDictionary());
  ASSERT_EQ(checker.GetGroups().size(), 1u);
  ASSERT_EQ(checker.GetGroups()[0].size(), 1u);  // the group left empty took the next array's word
  EXPECT_STREQ(checker.GetGroups()[0][0].c_str(), "ok");
  SetWordFilterFont(nullptr);
  CDirtyWordsChecker noDictionary;
  EXPECT_FALSE(noDictionary.IsTextClean(Text("Quill")));  // without a font nothing is shown

  EXPECT_STREQ(noDictionary.GetName().c_str(), "CDirtyWordsChecker");
  EXPECT_EQ(noDictionary.Init(), 1);
  EXPECT_EQ(noDictionary.OnAccelerometer(qot::input::TInputEvent()), 1);
}

}  // namespace
