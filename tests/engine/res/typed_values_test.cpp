// Values written into editable resources bare or in their typed form, array merges of resource
// types, and resource file ids built from path texts.
#include <gtest/gtest.h>

#include <string>

#include "qot/dtl/vector.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/MergeVectorTypeInPropTable.h"
#include "res/AddValor_ToRes.h"
#include "res/BinArray.h"
#include "res/EditRes.h"
#include "res/resFileId.h"
#include "support/PropHolderScope.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using NS = qot::HashStringNS;

// Checks that cell is the typed form: exactly "_T_" -> type, then "v" -> the value cell (answered).
CEditResRef ExpectTyped(const CEditResRef& cell, const char* type) {
  EXPECT_EQ(cell.GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(cell.GetSize(), 2u);
  if (cell.GetType() != res::TYPE_DICT || cell.GetSize() != 2) return CEditResRef();
  EXPECT_EQ(cell.DictKey(0).GetId(), NS("_T_"));
  EXPECT_EQ(cell.Item(0).GetType(), u32(res::TYPE_ID));
  EXPECT_EQ(cell.Item(0).GetId(), NS(type));
  EXPECT_EQ(cell.DictKey(1).GetId(), NS("v"));
  return cell.Item(1);
}

TEST(AddValorToRes, TypedPlainAndBareForms) {
  struct Case {
    const char* type;
    bool isInt;
    s32 i;
    u32 u;
  } const cases[] = {
      {"int8", true, -1, 0},          {"int16", true, -32768, 0}, {"bool", false, 0, 1},
      {"uint8", false, 0, 255},       {"uint16", false, 0, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EditRes tree;
    CEditResRef root = tree.GetRoot();
    const auto write = [&](bool plain, const NS& name, CEditResRef* dest) {
      if (c.isInt) qot::AddValor_ToRes<int>(c.i, plain, name, NS(c.type), dest);
      else qot::AddValor_ToRes<unsigned int>(c.u, plain, name, NS(c.type), dest);
    };
    const auto expectValue = [&](const CEditResRef& cell) {
      if (c.isInt) {
        EXPECT_EQ(cell.GetType(), u32(res::TYPE_INT));
        EXPECT_EQ(cell.GetInt(), c.i);
      } else {
        EXPECT_EQ(cell.GetType(), u32(res::TYPE_UINT));
        EXPECT_EQ(cell.GetUInt(), c.u);
      }
    };

    write(false, NS("typed"), &root);
    write(true, NS("plain"), &root);
    ASSERT_EQ(root.GetSize(), 2u);
    expectValue(ExpectTyped(root("typed"), c.type));
    expectValue(root("plain"));

    // Without a name the value goes bare into an array, whatever the plain flag says.
    CEditResRef list = tree.NewCell(res::TYPE_ARRAY);
    write(false, NS(), &list);
    write(true, NS(""), &list);
    ASSERT_EQ(list.GetSize(), 2u);
    expectValue(list.Item(0));
    expectValue(list.Item(1));
  }
}

TEST(AddValorToRes, StringsIdsAndCellsKeepTheForm) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  qot::AddValor_ToRes(res::StrData("Hola"), false, NS("title"), NS("comTextId"), &root);
  qot::AddValor_ToRes(NS("arena"), false, NS("level"), NS("dtl_string"), &root);
  CEditResRef list = tree.NewCell(res::TYPE_ARRAY);
  list.Add<u32>(7u);
  qot::AddValor_ToRes(list, false, NS("ids"), NS("v_uint32"), &root);
  CEditResRef bare = tree.NewCell(res::TYPE_ARRAY);
  qot::AddValor_ToRes(bare, true, NS("raw"), NS("v_uint32"), &root);

  const CEditResRef title = ExpectTyped(root("title"), "comTextId");
  EXPECT_EQ(title.GetType(), u32(res::TYPE_STRING));
  EXPECT_EQ(title.GetString(), res::StrData("Hola"));
  EXPECT_EQ(ExpectTyped(root("level"), "dtl_string").GetId(), NS("arena"));
  // The cell given is attached itself, not a copy of it.
  EXPECT_TRUE(ExpectTyped(root("ids"), "v_uint32").IsSame(list));
  EXPECT_TRUE(root("raw").IsSame(bare));
  EXPECT_FALSE(tree.IsFree(list.index));
}

TEST(AddValorToRes, RepeatedNamesAndWrongParents) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  qot::AddValor_ToRes<int>(1, true, NS("hp"), NS("int8"), &root);
  qot::AddValor_ToRes<int>(2, true, NS("HP"), NS("int8"), &root);
  qot::AddValor_ToRes<int>(3, false, NS("hp"), NS("int8"), &root);
  ASSERT_EQ(root.GetSize(), 1u);  // the first value of a name stays
  EXPECT_EQ(root("hp").GetInt(), 1);

  // A name into an array, no name into a dictionary, anything into a scalar: nothing attached.
  CEditResRef list = tree.NewCell(res::TYPE_ARRAY);
  qot::AddValor_ToRes<int>(4, false, NS("x"), NS("int8"), &list);
  qot::AddValor_ToRes<int>(4, true, NS("x"), NS("int8"), &list);
  qot::AddValor_ToRes<int>(5, false, NS(), NS("int8"), &root);
  CEditResRef scalar = tree.Create<u32>(9u);
  qot::AddValor_ToRes<unsigned int>(6, false, NS("y"), NS("uint8"), &scalar);
  EXPECT_EQ(list.GetSize(), 0u);
  EXPECT_EQ(root.GetSize(), 1u);
  EXPECT_EQ(scalar.GetUInt(), 9u);
  CEditResRef empty;
  qot::AddValor_ToRes<int>(7, false, NS("z"), NS("int8"), &empty);
  qot::AddValor_ToRes<int>(7, false, NS("z"), NS("int8"), nullptr);
}

struct PathCase {
  const char* text;
  const char* folder;
  const char* name;
  const char* extension;
};

TEST(ResFileId, BuiltFromPathTexts) {
  const PathCase cases[] = {
      {"data/qzb/events.bin", "data/qzb/", "events", "bin"},
      {"a/b/../c/file", "a/c/", "file", ""},
      {"dir\\sub\\x.y", "dir/sub/", "x", "y"},
      {"archive.tar.gz", "", "archive.tar", "gz"},
      {"./x//y", "x/", "y", ""},
      {"plain", "", "plain", ""},
      {"", "", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.text);
    const resFileId id(c.text);
    EXPECT_STREQ(id.GetFolderId().c_str(), c.folder);
    EXPECT_STREQ(id.GetNameId().c_str(), c.name);
    EXPECT_STREQ(id.GetExtensionId().c_str(), c.extension);
    const qot::io::CFileId cached = id;
    EXPECT_STREQ(cached.GetPath().GetText(), c.folder);
    EXPECT_STREQ(cached.GetName().c_str(), c.name);
    EXPECT_STREQ(cached.GetExtension().c_str(), c.extension);
    EXPECT_FALSE(id.GetPathFlag());
  }
}

TEST(ResFileId, CaseLongPathsAndSetFileId) {
  const resFileId lower("save/profile.dat"), upper("SAVE/Profile.DAT");
  EXPECT_EQ(lower, upper);
  EXPECT_STREQ(upper.GetFileId().GetName().c_str(), "Profile");  // the cache keeps its spelling

  // The longest text accepted whole; one more character is refused, not cut into another name.
  const std::string longest = std::string(2040, 'f') + "/n.ext";
  ASSERT_EQ(longest.size(), 2046u);
  const resFileId big(longest.c_str());
  EXPECT_STREQ(big.GetNameId().c_str(), "n");
  EXPECT_EQ(big.GetFolderId().GetLength(), 2041u);
  EXPECT_TRUE(resFileId((std::string(2050, 'f') + "/n.ext").c_str()).IsEmpty());

  resFileId flagged("a/b.c");
  flagged.SetPath();
  flagged.SetFileId(qot::io::CFileId("d/e.f"));
  EXPECT_TRUE(flagged.GetPathFlag());
  EXPECT_EQ(flagged, resFileId("d/e.f"));
}

class ResArrayMerge : public qoz::test::PropHolderScope, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }
};

TEST_F(ResArrayMerge, FileIdsCompareWithoutCaseBinArraysByBytes) {
  using Ids = dtl::vector<resFileId>;
  CPropTable table;
  bool changed = true;
  const Ids a{resFileId("Data/Map.bin")}, b{resFileId("data/map.BIN")}, c{resFileId("data/map2.bin")};
  qot::template_MergeVectorTypeInPropTable(a, b, NS("maps"), &table, &changed);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(table.HasBody());
  qot::template_MergeVectorTypeInPropTable(c, b, NS("maps"), &table, &changed);
  EXPECT_TRUE(changed);
  ASSERT_NE(table.FindValue<Ids>("maps"), nullptr);
  EXPECT_EQ(*table.FindValue<Ids>("maps"), c);

  using Bins = dtl::vector<res::BinArray>;
  const u8 one[] = {1, 2, 3, 4}, same[] = {1, 2, 3, 4};
  const Bins x{res::BinArray(one, 2, 2)}, y{res::BinArray(same, 2, 2)}, z{res::BinArray(same, 4, 1)};
  qot::template_MergeVectorTypeInPropTable(x, y, NS("bins"), &table, &changed);
  EXPECT_FALSE(changed);
  qot::template_MergeVectorTypeInPropTable(x, z, NS("bins"), &table, &changed);
  EXPECT_TRUE(changed);
}

}  // namespace
