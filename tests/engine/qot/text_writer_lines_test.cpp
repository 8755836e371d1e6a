// The debug-reply writer's lines: kinds, formatting, reuse of the slots.
#include <gtest/gtest.h>

#include <string>

#include "qot/debug/CTextWriter.h"

namespace {
using qoz::qot::CTextWriter;
using qoz::u32;

TEST(TextWriterLines, KindsTextsAndEmptyTexts) {
  CTextWriter w;
  w.Begin();
  EXPECT_TRUE(w.IsActive());
  w.WriteTitle("Help");
  w.WriteLine("%d items", 3);
  w.WriteError("Command '%s' not found", "spawn");
  w.WriteLine("%s", "");
  ASSERT_EQ(w.GetLineCount(), 3u);
  EXPECT_EQ(w.GetLine(0).mKind, CTextWriter::kLineTitle);
  EXPECT_STREQ(w.GetLine(1).mText, "3 items");
  EXPECT_EQ(w.GetLine(2).mKind, CTextWriter::kLineError);
  EXPECT_STREQ(w.GetLine(2).mText, "Command 'spawn' not found");
  w.End();
  EXPECT_FALSE(w.IsActive());

  EXPECT_STREQ(CTextWriter::GetKindName(0), "None");
  EXPECT_STREQ(CTextWriter::GetKindName(2), "Tittle");
  EXPECT_STREQ(CTextWriter::GetKindName(7), "None");
}

TEST(TextWriterLines, SlotsAndTheirBuffersAreReused) {
  CTextWriter w;
  w.Begin();
  w.WriteLine("a fairly long first line");
  w.WriteLine("second");
  const char* first = w.GetLine(0).mText;
  w.Begin();
  EXPECT_EQ(w.GetLineCount(), 0u);
  w.WriteError("short");
  ASSERT_EQ(w.GetLineCount(), 1u);
  EXPECT_EQ(w.GetLine(0).mText, first);  // no new buffer for a text that fits
  EXPECT_STREQ(w.GetLine(0).mText, "short");

  w.Clear();
  EXPECT_EQ(w.GetLineCount(), 0u);
  w.WriteLine("%s", std::string(5000, 'x').c_str());
  ASSERT_EQ(w.GetLineCount(), 1u);
  EXPECT_EQ(std::string(w.GetLine(0).mText).size(), CTextWriter::kMaxLineChars);
}

}  // namespace
