// Debug replies saved as resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "qot/debug/CTextWriter.h"
#include "qot/io/CFileSystem.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using qot::CTextWriter;

using TLines = std::vector<std::pair<std::string, std::string>>;

TLines Saved(const CTextWriter& w) {
  test::TempDir dir;
  qot::io::CFileSystem::DestroyInstance();
  qot::io::SetBasePath(qot::io::CPath::Normalize(dir.Path().c_str()));
  TLines out;
  EXPECT_TRUE(w.SaveToFile(resFileId("reply.qzb")));
  res::CRes r;
  EXPECT_TRUE(res::LoadResFile(resFileId("reply.qzb"), r));
  qot::io::CFileSystem::DestroyInstance();
  resLock lines = resLock(&r).DictFind("Lines");
  EXPECT_EQ(lines.GetType(), u32(res::TYPE_ARRAY));
  for (u32 i = 0; i < lines.GetSize(); ++i)
    out.emplace_back(lines.Item(i).DictFind("Type").AsString("?"), lines.Item(i).DictFind("Text").AsString("?"));
  return out;
}

TEST(DebugTextWriter, ErrorsAndTitlesAreSavedByKindName) {
  CTextWriter w;
  w.Begin();
  w.WriteTitle("Commands");
  w.WriteError("Command '%s' not found", "spwan");
  const TLines want = {{"Tittle", "Commands"}, {"Error", "Command 'spwan' not found"}};
  EXPECT_EQ(Saved(w), want);
}

TEST(DebugTextWriter, OnlyTheLinesOfThisReplyAreSaved) {
  CTextWriter w;
  w.Begin();
  for (int i = 0; i < 5; ++i) w.WriteLine("old %d", i);
  w.End();
  // A new reply without Clear: the three slots behind it still hold the old lines.
  w.Begin();
  w.WriteLine("new 0");
  w.WriteLine("new 1");
  const TLines want = {{"Normal", "new 0"}, {"Normal", "new 1"}};
  EXPECT_EQ(Saved(w), want);

  w.Clear();
  EXPECT_EQ(Saved(w), TLines());
  w.Begin();
  w.WriteLine("after clear");
  EXPECT_EQ(Saved(w), TLines({{"Normal", "after clear"}}));
}

TEST(DebugTextWriter, ConversionIntoAnEditableResource) {
  CTextWriter w;
  w.Begin();
  w.WriteLine("one");
  res::EditRes edit;
  ASSERT_TRUE(w.ToEditRes(edit));
  res::CEditResRef lines = edit.FindRoot().Find(qot::HashStringNS("Lines"));
  ASSERT_EQ(lines.GetSize(), 1u);
  EXPECT_EQ(lines.Item(0).Find(qot::HashStringNS("Text")).GetString(), res::StrData("one"));
}

}  // namespace
