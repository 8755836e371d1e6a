// Compact text dumps of loaded and editable subtrees.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EditTestDoc.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/ResDump.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using TId = qot::HashStringNS;

// Counts the pieces, so that tests can tell flushing apart where it matters.
class CPieces : public qot::IOutputStream {
 public:
  u32 Write(const void* data, u32 n) override {
    text.append(static_cast<const char*>(data), n);
    pieces.push_back(std::string(static_cast<const char*>(data), n));
    return n;
  }
  std::string text;
  std::vector<std::string> pieces;
};

std::string DumpLoaded(const Node& doc) {
  std::unique_ptr<CRes> r(LoadDoc(doc));
  EXPECT_TRUE(r);
  if (!r) return "";
  CPieces out;
  res::DumpResLock(res::CResLock(r.get()), &out);
  return out.text;
}

std::string DumpEdit(const CEditResRef& ref) {
  CPieces out;
  res::DumpEditRes(ref, &out);
  return out.text;
}

std::string DumpEditDoc(const Node& doc) {
  EditRes edit;
  CEditResRef root = BuildEditRoot(edit, doc);
  EXPECT_FALSE(root.IsEmpty());
  return DumpEdit(root);
}

std::vector<u8> Bytes20() {
  std::vector<u8> b;
  for (u8 i = 0; i < 20; ++i) b.push_back(i);
  return b;
}

struct TCase {
  const char* name;
  Node doc;
  std::string loaded;
  std::string edit;  // empty: as loaded
};

TEST(Dump, ValueTextsAndLayoutOfBothDumpers) {
  const TCase cases[] = {
      {"two pairs", Dict({Id("a"), U(1), Id("b"), I(-2)}), "{.'a' 1 .'b' -2 }", ""},
      {"one scalar pair", Dict({Id("a"), U(1)}), "{ .'a' 1 }", ""},
      {"one dict pair", Dict({Id("a"), Dict({Id("b"), U(1)})}), "{.'a' { .'b' 1 }}", ""},
      {"one array pair", Dict({Id("a"), Arr({U(1)})}), "{.'a' [1 ]}", ""},
      {"one function pair", Dict({Id("f"), Fn("go", {U(1), U(2)})}), "{.'f' ( go 1 2 )}", "{ .'f' ( go 1 2 )}"},
      {"block function", Arr({Fn("go", {Arr({U(1)}), I(0)})}), "[(go [1 ]+0 )]", ""},
      {"string key", Dict({S("k"), F(1.5f), S("j"), Null()}), "{.\"k\" 1.500000 .\"j\" NULL }", ""},
      {"numeric arrays", Arr({Us({1, 2}), Is({-1, 0}), Fs({0.25f})}), "[< 1 2 > < -1 +0 > < 0.250000 > ]", ""},
      {"ids and files", Arr({Id("Sword"), File("data/tex/hero.png"), File("data/readme")}),
       "['Sword' @\"data/tex/hero.png\" @\"data/readme.\" ]", ""},
      {"binary", Arr({Bin(1, Bytes20())}),
       "[[bin(   20, 1)00 01 02 03 04 05 06 07     08 09 0A 0B 0C 0D 0E 0F 10 11 12 13     ]]",
       "[[bin(   20, 1)]]"},
      {"binary wide", Dict({Id("b"), Bin(2, {1, 2})}), "{.'b' [bin(    1, 2)01 02     ]}", "{.'b' [bin(    1, 2)]}"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DumpLoaded(c.doc), c.loaded) << c.name;
    EXPECT_EQ(DumpEditDoc(c.doc), c.edit.empty() ? c.loaded : c.edit) << c.name;
  }
}

TEST(Dump, BinaryLinesArePiecesOfTheirOwn) {
  std::unique_ptr<CRes> r(LoadDoc(Arr({Bin(1, Bytes20())})));
  CPieces out;
  res::DumpResLock(res::CResLock(r.get()), &out);
  const std::vector<std::string> want = {"[", "[", "bin(   20, 1)", "00 01 02 03 04 05 06 07     08 09 0A 0B 0C 0D 0E 0F ",
                                         "10 11 12 13     ", "]", "]"};
  EXPECT_EQ(out.pieces, want);
}

TEST(Dump, ReferencesAreWrittenAsPathsFromTheRoot) {
  const Node doc = Dict({Id("items"), Arr({U(0), U(1), U(2), S("three").Label("t")}), Id("r"), Ref("t")});
  const std::string want = "{.'items' [0 1 2 \"three\" ].'r' >[ 'items' 3 ]}";
  EXPECT_EQ(DumpLoaded(doc), want);
  std::unique_ptr<CRes> r(LoadDoc(doc));
  EditRes edit(*r);
  ASSERT_EQ(edit.FindRoot().Find(TId("r")).GetCell()->mType, u32(res::TYPE_REF));
  EXPECT_EQ(DumpEdit(edit.FindRoot()), want);
}

TEST(Dump, EditablePathNamesTheTargetItselfNotAnEqualCell) {
  std::unique_ptr<CRes> r(LoadDoc(Dict({Id("a"), Arr({U(5)}), Id("b"), Arr({U(5)}).Label("t"), Id("r"), Ref("t")})));
  EditRes edit(*r);
  EXPECT_EQ(DumpEdit(edit.FindRoot()), "{.'a' [5 ].'b' [5 ].'r' >[ 'b' ]}");
}

TEST(Dump, EditableDumpStopsWhereNoPathLeads) {
  EditRes edit;
  CEditResRef root = BuildEditRoot(edit, Dict({Id("f"), Fn("go", {U(7)})}));
  // A reference into a function's arguments: the climb finds no container for it.
  CEditResRef path = edit.NewCell(res::TYPE_ARRAY);
  ASSERT_TRUE(path.Add(TId("f")).ok);
  ASSERT_TRUE(path.Add(u32(0)).ok);
  CEditResRef ref = edit.NewCell(res::TYPE_REF);
  ASSERT_TRUE(ref.AddCell(path));
  ASSERT_TRUE(root.AddPairCells(edit.Create<TId>(TId("r")), ref));
  ASSERT_EQ(ref.ResolveRef().GetUInt(), 7u);
  EXPECT_EQ(DumpEdit(root), "{.'f' ( go 7 ).'r' ");
}

TEST(Dump, LongValuesAreCutAtTheScratchBuffer) {
  const std::string longText(2000, 'x');
  const std::string loaded = DumpLoaded(Arr({S(longText)}));
  EXPECT_EQ(loaded, "[\"" + std::string(510, 'x') + "]");
  const std::string edit = DumpEditDoc(Arr({S(longText)}));
  EXPECT_EQ(edit, "[\"" + std::string(1022, 'x') + "]");
}

TEST(Dump, EmptyHandlesWriteNothing) {
  CPieces out;
  res::DumpResLock(res::CResLock(), &out);
  res::DumpEditRes(CEditResRef(), &out);
  EXPECT_EQ(out.text, "");
  // A memory stream and a NUL make a C string of it.
  std::unique_ptr<CRes> r(LoadDoc(Dict({Id("a"), U(1)})));
  qot::CDynamicMemOutputStream mem;
  res::DumpResLock(res::CResLock(r.get()), &mem);
  mem.Write("", 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(mem.mData), "{ .'a' 1 }");
}

}  // namespace
