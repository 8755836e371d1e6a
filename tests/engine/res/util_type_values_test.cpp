// The catalogue's single-value forms beyond the numbers: small vectors and the colour, matrices and
// the quaternion, strings, paths and file ids; each through an editable resource cell and back,
// their texts, hashes and assign-if-different.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qot/hash/hash.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/TUtilTypeComposites.h"
#include "res/TUtilTypeMatrices.h"
#include "res/TUtilTypeStrings.h"
#include "res/TUtilTypeVectors.h"
#include "res/UtilTypesFill.h"
#include "UtilTypesFixture.h"

namespace {
using namespace qoz;
using qot::CUtilTypes;
using res::CEditResRef;
using res::CResLock;
using res::EditRes;
using NS = qot::HashStringNS;
using Quat = numeric::TQuaternion<float>;
using String = dtl::basic_string<char>;
namespace io = qot::io;
template <class V>
using Map = dtl::map<NS, V>;
template <class V>
using Pair = dtl::pair<NS, V>;

class UtilTypeValues : public tests::UtilTypesFixture {
 public:
  template <class T>
  T Read(const CResLock& lock, T start = T()) {
    Record<T>().mConverter->ReadRes(nullptr, &lock, &start);
    return start;
  }

  // A flattened resource whose root dictionary holds the ids, string cells or float arrays the
  // test puts in through fill.
  template <class F>
  CResLock Doc(F&& fill) {
    EditRes tree;
    CEditResRef root = tree.GetRoot();
    fill(tree, root);
    return CResLock(Flatten(tree));
  }

  // Typed: {"_T_": name, "v": cell of cellType}, loaded by that name into a table as a property of
  // T; plain: the bare cell, read back by the entry.
  template <class T>
  void RoundTrip(const char* name, const T& value, u32 cellType) {
    SCOPED_TRACE(name);
    const CResLock typed = WriteAndLoad(value, false);
    ASSERT_TRUE(typed.IsValid());
    ASSERT_EQ(typed.GetType(), u32(res::TYPE_DICT));
    ASSERT_EQ(typed.GetSize(), 2u);
    EXPECT_EQ(typed.DictKey(0).GetId(), NS("_T_"));
    EXPECT_EQ(std::string(typed.DictVal(0).GetId().GetText()), name);
    const CResLock v = typed.DictFind(NS("v"));
    ASSERT_TRUE(v.IsValid());
    EXPECT_EQ(v.GetType(), cellType);
    CPropTable table;
    table.Add<int>(NS("other"), 5);
    ASSERT_TRUE(mTypes.LoadValue(typed.DictVal(0).GetId(), &v, &table, NS("p")));
    ASSERT_NE(table.FindValue<T>(NS("p")), nullptr);
    EXPECT_TRUE(*table.FindValue<T>(NS("p")) == value);
    EXPECT_FALSE(table.IsModified(1));
    // A second load replaces the value in place and marks it.
    ASSERT_TRUE(mTypes.LoadValue(NS(name), &v, &table, NS("p")));
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_TRUE(table.IsModified(1));
    // A null table reads and stores nothing.
    EXPECT_TRUE(mTypes.LoadValue(NS(name), &v, nullptr, NS("p")));

    const CResLock plain = WriteAndLoad(value, true);
    ASSERT_TRUE(plain.IsValid());
    EXPECT_EQ(plain.GetType(), cellType);
    EXPECT_TRUE(Read<T>(plain) == value);
  }

  // The keys of a dictionary cell, in order, in capitals (an id keeps the spelling first interned
  // in the program, which another test may have chosen).
  static std::string Keys(const CResLock& dict) {
    std::string keys;
    for (u32 i = 0; i < dict.GetSize(); ++i) keys += dict.DictKey(i).GetId().GetText();
    for (char& c : keys) c = char(std::toupper(static_cast<unsigned char>(c)));
    return keys;
  }

};

GMat3x4<float> Counting3x4() {
  GMat3x4<float> m;
  for (u32 i = 0; i < 12; ++i) m.m[i] = float(i) + 0.5f;
  return m;
}
GMat4x4<float> Counting4x4() {
  GMat4x4<float> m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(-i);
  return m;
}

// ---- vectors and the colour ----

TEST_F(UtilTypeValues, VectorsAndColourRoundTripAsKeyedDictionaries) {
  const u32 dict = res::TYPE_DICT;
  RoundTrip<GVec2<int>>("TVec2i", {4, -7}, dict);
  RoundTrip<GVec2<unsigned int>>("TVec2u", {4000000000u, 7}, dict);
  RoundTrip<GVec2<signed char>>("TVec2b", {-128, 127}, dict);
  RoundTrip<GVec2<short>>("TVec2s", {-32768, 5}, dict);
  RoundTrip<GVec2<unsigned char>>("TVec2ub", {255, 0}, dict);
  RoundTrip<GVec2<unsigned short>>("TVec2us", {65535, 1}, dict);
  RoundTrip<GVec2<float>>("TVec2f", {0.5f, -1.25f}, dict);
  RoundTrip<GVec3<int>>("TVec3i", {1, -2, 3}, dict);
  RoundTrip<GVec3<unsigned int>>("TVec3u", {1, 2, 0xFFFFFFFFu}, dict);
  RoundTrip<GVec3<signed char>>("TVec3b", {1, -1, 0}, dict);
  RoundTrip<GVec3<short>>("TVec3s", {1, -2, 3}, dict);
  RoundTrip<GVec3<unsigned char>>("TVec3ub", {1, 255, 0}, dict);
  RoundTrip<GVec3<unsigned short>>("TVec3us", {1, 2, 60000}, dict);
  RoundTrip<GVec3<float>>("TVec3f", {1, 2.5f, -3}, dict);
  RoundTrip<GVec4<int>>("TVec4i", {1, -2, 3, -4}, dict);
  RoundTrip<GVec4<unsigned int>>("TVec4u", {1, 2, 3, 4}, dict);
  RoundTrip<GVec4<signed char>>("TVec4b", {1, -2, 3, -4}, dict);
  RoundTrip<GVec4<short>>("TVec4s", {1, -2, 3, -4}, dict);
  RoundTrip<GVec4<unsigned char>>("TVec4ub", {1, 2, 3, 4}, dict);
  RoundTrip<GVec4<unsigned short>>("TVec4us", {1, 2, 3, 4}, dict);
  RoundTrip<GVec4<float>>("TVec4f", {1, 2, 3, 4}, dict);
  RoundTrip<GColor<float>>("gal_TColor", {0.25f, 0.5f, 0.75f, 1}, dict);

  // Components are bare cells of their own entries under their keys; the fourth vector key is "T".
  const CResLock vec4 = WriteAndLoad(GVec4<float>(1, 2, 3, 4), true);
  EXPECT_EQ(Keys(vec4), "XYZT");
  EXPECT_EQ(vec4.DictFind(NS("T")).GetType(), u32(res::TYPE_FLOAT));
  EXPECT_EQ(Keys(WriteAndLoad(GColor<float>(1, 2, 3, 4), true)), "RGBA");
  const CResLock bytes = WriteAndLoad(GVec3<signed char>(1, -1, 0), true);
  EXPECT_EQ(bytes.DictFind(NS("Y")).GetType(), u32(res::TYPE_INT));
  EXPECT_EQ(bytes.DictFind(NS("Y")).GetInt(), -1);
}

TEST_F(UtilTypeValues, VectorsReadTheirKeysInAnyOrderAndMissingOnesAsZero) {
  const CResLock doc = Doc([](EditRes& tree, CEditResRef& root) {
    CEditResRef w = tree.NewCell(res::TYPE_DICT);  // names its fourth component "W"
    w.AddPair(NS("W"), 4.0f);
    w.AddPair(NS("z"), 3.0f);
    w.AddPair(NS("Extra"), 9.0f);
    w.AddPair(NS("X"), 1.0f);
    root.AddPairCell(NS("w"), w);
    root.AddPair(NS("scalar"), 7u);
  });
  EXPECT_TRUE(Read<GVec4<float>>(doc.DictFind(NS("w")), {9, 9, 9, 9}) == GVec4<float>(1, 0, 3, 0));
  EXPECT_TRUE(Read<GColor<float>>(doc.DictFind(NS("w")), {9, 9, 9, 9}) == GColor<float>(0, 0, 0, 0));
  EXPECT_TRUE(Read<GVec2<int>>(doc.DictFind(NS("scalar")), {9, 9}) == GVec2<int>(0, 0));
  EXPECT_TRUE(Read<GVec3<short>>(doc.DictFind(NS("missing")), {9, 9, 9}) == GVec3<short>(0, 0, 0));
}

TEST_F(UtilTypeValues, TextsOfVectorsAndColour) {
  EXPECT_EQ(Text(GVec3<float>(1, 2.5f, -3)), "( 1.000000 2.500000 -3.000000  )");
  EXPECT_EQ(Text(GVec2<int>(4, -7)), "( +4 -7  )");
  EXPECT_EQ(Text(GVec2<unsigned int>(4, 7)), "( 4 7  )");
  EXPECT_EQ(Text(GVec3<signed char>(1, -1, 0)), "( +1 -1 +0  )");
  EXPECT_EQ(Text(GVec3<unsigned char>(1, 255, 0)), "( 1 255 0  )");
  EXPECT_EQ(Text(GColor<float>(1, 0, 0, 0.5f)), "( 1.000000 0.000000 0.000000 0.500000  )");
  // Whole or nothing: exactly the text and its terminator fits, one byte less keeps the buffer.
  const std::string text = "( +4 -7  )";
  EXPECT_EQ(Text(GVec2<int>(4, -7), int(text.size() + 1)), text);
  EXPECT_EQ(Text(GVec2<int>(4, -7), int(text.size())), std::string(text.size() - 1, '#'));
}

TEST_F(UtilTypeValues, AssignIfDifferentComparesComponentsByTheirOwnEquality) {
  GVec3<int> v(1, 2, 3);
  EXPECT_FALSE(Assign(v, GVec3<int>(1, 2, 3)));
  EXPECT_TRUE(Assign(v, GVec3<int>(1, 2, 4)));
  EXPECT_TRUE(v == GVec3<int>(1, 2, 4));
  GVec2<unsigned char> bytes(1, 2);
  EXPECT_TRUE(Assign(bytes, GVec2<unsigned char>(1, 3)));
  EXPECT_TRUE(bytes == GVec2<unsigned char>(1, 3));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  GVec2<float> f(0.0f, 1.0f);
  EXPECT_FALSE(Assign(f, GVec2<float>(-0.0f, 1.0f)));
  EXPECT_FALSE(std::signbit(f.x));  // equal: the destination keeps its sign of zero
  EXPECT_TRUE(Assign(f, GVec2<float>(nan, 1.0f)));
  EXPECT_TRUE(Assign(f, GVec2<float>(nan, 1.0f)));  // a NaN never equals anything
  EXPECT_TRUE(Assign(f, f));                        // not even itself; the value stays whole
  EXPECT_TRUE(std::isnan(f.x));
  EXPECT_EQ(f.y, 1.0f);
  GColor<float> c(1, 1, 1, 1);
  EXPECT_TRUE(Assign(c, GColor<float>(1, 1, 1, 0)));
  EXPECT_EQ(c.a, 0.0f);
}

// ---- matrices and the quaternion ----

TEST_F(UtilTypeValues, MatricesAreFlatFloatArraysAndTheQuaternionIsKeyedXYZW) {
  RoundTrip<GMat3x3<float>>("TMat3x3f", GMat3x3<float>::Identity(), res::TYPE_ARRAY);
  RoundTrip<GMat3x4<float>>("TMat3x4f", Counting3x4(), res::TYPE_ARRAY);
  RoundTrip<GMat4x4<float>>("TMat4x4f", Counting4x4(), res::TYPE_ARRAY);
  RoundTrip<Quat>("TQuatf", Quat(0.5f, -0.5f, 0.25f, 1), res::TYPE_DICT);

  const CResLock identity = WriteAndLoad(GMat3x3<float>::Identity(), true);
  ASSERT_EQ(identity.GetSize(), 9u);
  for (u32 i = 0; i < 9; ++i) {
    EXPECT_EQ(identity.Item(i).GetType(), u32(res::TYPE_FLOAT));
    EXPECT_EQ(identity.Item(i).GetFloat(), i % 4 == 0 ? 1.0f : 0.0f);
  }
  const CResLock wide = WriteAndLoad(Counting4x4(), true);
  ASSERT_EQ(wide.GetSize(), 16u);  // one array, not nested rows
  EXPECT_EQ(wide.Item(15).GetFloat(), -15.0f);
  EXPECT_EQ(Keys(WriteAndLoad(Quat(0, 0, 0, 1), true)), "XYZW");
}

TEST_F(UtilTypeValues, MatrixAndQuaternionReadsTakeWhatIsThere) {
  const CResLock doc = Doc([](EditRes& tree, CEditResRef& root) {
    CEditResRef floats = tree.NewCell(res::TYPE_ARRAY);
    for (int i = 0; i < 14; ++i) floats.Add(float(i));
    root.AddPairCell(NS("fourteen"), floats);
    CEditResRef reversed = tree.NewCell(res::TYPE_DICT);
    reversed.AddPair(NS("W"), 4.0f);
    reversed.AddPair(NS("Z"), 3.0f);
    reversed.AddPair(NS("Y"), 2.0f);
    reversed.AddPair(NS("X"), 1.0f);
    root.AddPairCell(NS("quat"), reversed);
  });
  // Float i from item i: items 0 to 3 are the first row; items beyond the matrix are ignored, and
  // missing ones read 0.
  const GMat3x4<float> m = Read<GMat3x4<float>>(doc.DictFind(NS("fourteen")));
  EXPECT_EQ(m(0, 3), 3.0f);
  EXPECT_EQ(m(2, 3), 11.0f);
  const GMat4x4<float> big = Read<GMat4x4<float>>(doc.DictFind(NS("fourteen")), GMat4x4<float>::Identity());
  EXPECT_EQ(big.m[13], 13.0f);
  EXPECT_EQ(big.m[14], 0.0f);
  EXPECT_EQ(big.m[15], 0.0f);
  EXPECT_TRUE(Read<Quat>(doc.DictFind(NS("quat"))) == Quat(1, 2, 3, 4));
  // A dictionary is no matrix, an array no quaternion.
  EXPECT_TRUE(Read<GMat3x3<float>>(doc.DictFind(NS("quat")), GMat3x3<float>::Identity()) == GMat3x3<float>());
  EXPECT_TRUE(Read<Quat>(doc.DictFind(NS("fourteen"))) == Quat(0, 0, 0, 0));
}

TEST_F(UtilTypeValues, TextsOfMatricesAndQuaternion) {
  EXPECT_EQ(Text(Quat(0, 0, 0, 1)), "( 0.000000 0.000000 0.000000 1.000000  )");
  const std::string identity =
      "[ ( 1.000000 0.000000 0.000000 ) ( 0.000000 1.000000 0.000000 ) ( 0.000000 0.000000 1.000000 ) ] ";
  EXPECT_EQ(Text(GMat3x3<float>::Identity()), identity);
  EXPECT_EQ(Text(GMat3x3<float>::Identity(), int(identity.size() + 1)), identity);
  EXPECT_EQ(Text(GMat3x3<float>::Identity(), int(identity.size())), std::string(identity.size() - 1, '#'));
  const std::string rows = Text(Counting3x4());
  EXPECT_EQ(rows.substr(0, 47), "[ ( 0.500000 1.500000 2.500000 3.500000 ) ( 4.5");
  EXPECT_EQ(rows.substr(rows.size() - 14), "11.500000 ) ] ");
}

TEST_F(UtilTypeValues, FixedValuesHashTheirComponentsWithTheRunningCounter) {
  struct {
    const char* name;
    std::vector<float> floats;
    u32 (*hash)(UtilTypeValues&, const float*, s32*);
  } cases[] = {
      {"TVec2f", {1, 2}, [](UtilTypeValues& t, const float* f, s32* c) { return t.Hash(GVec2<float>(f[0], f[1]), c); }},
      {"TVec3f", {1, 2, 3},
       [](UtilTypeValues& t, const float* f, s32* c) { return t.Hash(GVec3<float>(f[0], f[1], f[2]), c); }},
      {"TVec4f", {1, 2, 3, 4},
       [](UtilTypeValues& t, const float* f, s32* c) { return t.Hash(GVec4<float>(f[0], f[1], f[2], f[3]), c); }},
      {"gal_TColor", {1, 2, 3, 4},
       [](UtilTypeValues& t, const float* f, s32* c) { return t.Hash(GColor<float>(f[0], f[1], f[2], f[3]), c); }},
      {"TQuatf", {1, 2, 3, 4},
       [](UtilTypeValues& t, const float* f, s32* c) { return t.Hash(Quat(f[0], f[1], f[2], f[3]), c); }},
      {"TMat3x3f", {1, 0, 0, 0, 1, 0, 0, 0, 1},
       [](UtilTypeValues& t, const float*, s32* c) { return t.Hash(GMat3x3<float>::Identity(), c); }},
      {"TMat3x4f", {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 11.5f},
       [](UtilTypeValues& t, const float*, s32* c) { return t.Hash(Counting3x4(), c); }},
      {"TMat4x4f", {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15},
       [](UtilTypeValues& t, const float*, s32* c) { return t.Hash(Counting4x4(), c); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s32 one = 3;
    u32 expected = 0;
    for (float f : c.floats) expected += Hash(f, &one);
    s32 counter = 3;
    EXPECT_EQ(c.hash(*this, c.floats.data(), &counter), expected);
    EXPECT_EQ(counter, 3 + s32(c.floats.size()));
  }
  // With the counter at 0 the first float weighs nothing.
  s32 zero = 0;
  const float first = 7.0f;
  s32 one = 1;
  EXPECT_EQ(Hash(GVec2<float>(first, 1.0f), &zero), Hash(1.0f, &one));
  // A colour hashes as the four-float vector of the same values.
  s32 a = 5, b = 5;
  EXPECT_EQ(Hash(GColor<float>(1, 2, 3, 4), &a), Hash(GVec4<float>(1, 2, 3, 4), &b));
}

TEST_F(UtilTypeValues, MatrixAndQuaternionAssignByFloats) {
  GMat4x4<float> m = Counting4x4();
  EXPECT_FALSE(Assign(m, Counting4x4()));
  GMat4x4<float> last = Counting4x4();
  last.m[15] = 100;
  EXPECT_TRUE(Assign(m, last));
  EXPECT_TRUE(m == last);
  GMat3x3<float> zeros;
  GMat3x3<float> minusZeros;
  for (float& f : minusZeros.m) f = -0.0f;
  EXPECT_FALSE(Assign(zeros, minusZeros));
  GMat3x3<float> withNan;
  withNan.m[4] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(Assign(zeros, withNan));
  EXPECT_TRUE(Assign(zeros, withNan));
  Quat q(0, 0, 0, 1);
  EXPECT_FALSE(Assign(q, Quat(0, 0, 0, 1)));
  EXPECT_TRUE(Assign(q, Quat(0, 0, 1, 0)));
  EXPECT_TRUE(q == Quat(0, 0, 1, 0));
}

TEST_F(UtilTypeValues, ArraysOfFixedValuesReachTheirElements) {
  const dtl::vector<GVec3<float>> v{{1, 2, 3}, {4, 5, 6}};
  const CResLock typed = WriteAndLoad(v, false);
  EXPECT_EQ(std::string(typed.DictVal(0).GetId().GetText()), "v_TVec3f");
  const CResLock array = typed.DictFind(NS("v"));
  ASSERT_EQ(array.GetSize(), 2u);
  EXPECT_EQ(Keys(array.Item(1)), "XYZ");
  CPropTable table;
  ASSERT_TRUE(mTypes.LoadValue(NS("v_TVec3f"), &array, &table, NS("p")));
  EXPECT_TRUE(*table.FindValue<dtl::vector<GVec3<float>>>(NS("p")) == v);
  EXPECT_EQ(Text(dtl::vector<Quat>{Quat(0, 0, 0, 1)}), "[ ( 0.000000 0.000000 0.000000 1.000000  )  ]");
}

// ---- strings, paths and file ids ----

TEST_F(UtilTypeValues, TextValuesRoundTripAsOneIdOfTheirText) {
  const u32 id = res::TYPE_ID;
  RoundTrip<String>("dtl_string", String("Some text, with spaces"), id);
  RoundTrip<String>("dtl_string", String(), id);
  RoundTrip<resFileId>("resFileId", resFileId("data/levels/arena.qzb"), id);
  RoundTrip<io::CFileId>("qot_io_CFileId", io::CFileId("data/ui/", "Main.ui"), id);
  RoundTrip<io::CPath>("qot_io_CPath", io::CPath::Normalize("data/sounds"), id);

  // A file id is written as its full path and reads back with the same three parts.
  const io::CFileId main("data/ui/", "Main.ui");
  const CResLock cell = WriteAndLoad(main, true);
  EXPECT_STREQ(cell.GetId().GetText(), "data/ui/Main.ui");
  const io::CFileId readBack = Read<io::CFileId>(cell);
  EXPECT_STREQ(readBack.GetPath().GetText(), "data/ui/");
  EXPECT_STREQ(readBack.GetName().c_str(), "Main");
  EXPECT_STREQ(readBack.GetExtension().c_str(), "ui");
  EXPECT_STREQ(WriteAndLoad(io::CPath::Normalize("a/b"), true).GetId().GetText(), "a/b/");

  // A resource file id read back holds its parts only: no cached form, no path flag.
  resFileId withFlag("data/x.png");
  withFlag.SetPath();
  const resFileId back = Read<resFileId>(WriteAndLoad(withFlag, true), withFlag);
  EXPECT_TRUE(back == withFlag);
  EXPECT_FALSE(back.GetPathFlag());
}

TEST_F(UtilTypeValues, TextValuesParseTheIdsText) {
  const CResLock doc = Doc([](EditRes&, CEditResRef& root) {
    root.AddPair(NS("mixed"), NS("a\\b/../c"));
    root.AddPair(NS("dots"), NS("./x//y"));
    root.AddPair(NS("archive"), NS("archive.tar.gz"));
    root.AddPair(NS("bare"), NS("README"));
    root.AddPair(NS("string"), res::StrData("data/ui/Main.ui"));
  });
  EXPECT_STREQ(Read<io::CPath>(doc.DictFind(NS("mixed"))).GetText(), "a/c/");
  EXPECT_STREQ(Read<io::CPath>(doc.DictFind(NS("dots"))).GetText(), "x/y/");
  const io::CFileId archive = Read<io::CFileId>(doc.DictFind(NS("archive")));
  EXPECT_TRUE(archive.GetPath().IsEmpty());
  EXPECT_STREQ(archive.GetName().c_str(), "archive.tar");
  EXPECT_STREQ(archive.GetExtension().c_str(), "gz");
  const io::CFileId bare = Read<io::CFileId>(doc.DictFind(NS("bare")));
  EXPECT_STREQ(bare.GetName().c_str(), "README");
  EXPECT_TRUE(bare.GetExtension().IsEmpty());

  // A string cell is no id: every one of the four reads its empty value, as from a missing key.
  for (const char* key : {"string", "missing"}) {
    SCOPED_TRACE(key);
    const CResLock cell = doc.DictFind(NS(key));
    EXPECT_TRUE(Read<String>(cell, String("old")).empty());
    EXPECT_TRUE(Read<resFileId>(cell, resFileId("old.txt")).IsEmpty());
    EXPECT_TRUE(Read<io::CFileId>(cell, io::CFileId("old.txt")).IsEmpty());
    EXPECT_TRUE(Read<io::CPath>(cell, io::CPath::Normalize("old")).IsEmpty());
  }
}

TEST_F(UtilTypeValues, TextsAreWrittenInTheirFirstInternedSpelling) {
  // Kept as the format has it: ids ignore case, so a text already interned in another spelling is
  // written (and read back) in that spelling.
  const NS earlier("quillbrawler-kept-spelling");
  const CResLock cell = WriteAndLoad(String("QuillBrawler-Kept-Spelling"), true);
  EXPECT_STREQ(cell.GetId().GetText(), "quillbrawler-kept-spelling");
  EXPECT_EQ(std::string(Read<String>(cell).c_str()), "quillbrawler-kept-spelling");

  // A resource file id prints and hashes in that spelling too.
  const NS path("data/kept/spelling.txt");
  const resFileId upper("DATA/Kept/Spelling.TXT");
  EXPECT_EQ(Text(upper), "data/kept/spelling.txt");
  s32 a = 1, b = 1;
  EXPECT_EQ(Hash(upper, &a), Hash(resFileId("data/kept/spelling.txt"), &b));
  EXPECT_EQ(a, 2);
}

TEST_F(UtilTypeValues, TextValuesCompareByTheirOwnEquality) {
  String s("a");
  EXPECT_TRUE(Assign(s, String("A")));
  EXPECT_EQ(std::string(s.c_str()), "A");
  String empty;
  EXPECT_FALSE(Assign(empty, String()));

  resFileId id("data/Assign/File.txt");
  EXPECT_FALSE(Assign(id, resFileId("DATA/assign/file.TXT")));
  EXPECT_EQ(id.GetFileId().GetFullPathString(), io::CFileId("data/Assign/File.txt").GetFullPathString());
  EXPECT_TRUE(Assign(id, resFileId("data/other.txt")));
  EXPECT_TRUE(id == resFileId("data/other.txt"));

  io::CFileId file("data/Assign/File.txt");
  EXPECT_TRUE(Assign(file, io::CFileId("DATA/assign/file.TXT")));
  EXPECT_FALSE(Assign(file, io::CFileId("DATA/assign/file.TXT")));
  io::CPath folder = io::CPath::Normalize("a/b");
  EXPECT_FALSE(Assign(folder, io::CPath::Normalize("a//b/")));
  EXPECT_TRUE(Assign(folder, io::CPath::Normalize("a/B")));
  EXPECT_STREQ(folder.GetText(), "a/B/");
}

TEST_F(UtilTypeValues, TextsAndHashesOfTextValues) {
  EXPECT_EQ(Text(String("hello")), "hello");
  EXPECT_EQ(Text(io::CFileId("data/ui/", "Main.ui")), "data/ui/Main.ui");
  EXPECT_EQ(Text(io::CPath::Normalize("data/ui")), "data/ui/");
  EXPECT_EQ(Text(String("hello"), 6), "hello");
  EXPECT_EQ(Text(String("hello"), 5), "####");

  s32 counter = 1;
  EXPECT_EQ(Hash(String("abc"), &counter), 0x352441C2u);
  EXPECT_EQ(counter, 2);
  counter = 9;
  EXPECT_EQ(Hash(String(), &counter), 0u);
  EXPECT_EQ(counter, 10);
  counter = 2;
  EXPECT_EQ(Hash(io::CPath::Normalize("ab"), &counter), 2 * qot::Crc32("ab/", 3));
  counter = 1;
  EXPECT_EQ(Hash(io::CFileId("x/y.z"), &counter), qot::Crc32("x/y.z", 5));
}

TEST_F(UtilTypeValues, PathsLongerThanThePathBuffersAreRefusedWhole) {
  // Full paths of a resource file id hold at most 1,023 characters.
  const std::string folder = std::string(1000, 'f') + "/";
  const std::string fits = folder + std::string(1023 - folder.size() - 4, 'n') + ".txt";
  const resFileId longest(fits.c_str());
  ASSERT_EQ(std::string(longest.GetFullPath()), fits);
  const CResLock written = WriteAndLoad(longest, true);
  ASSERT_TRUE(written.IsValid());
  EXPECT_EQ(written.GetId().GetLength(), 1023u);
  EXPECT_TRUE(Read<resFileId>(written) == longest);
  EXPECT_EQ(Text(longest), fits);

  const std::string over = folder + std::string(1024 - folder.size() - 4, 'n') + ".txt";
  const resFileId tooLong(over.c_str());
  ASSERT_FALSE(tooLong.IsEmpty());
  EXPECT_FALSE(WriteAndLoad(tooLong, true).IsValid());  // nothing written
  EXPECT_FALSE(WriteAndLoad(tooLong, false).IsValid());
  EXPECT_EQ(Text(tooLong, 8), "#######");
  s32 counter = 1;
  EXPECT_EQ(Hash(tooLong, &counter), 0u);
  EXPECT_EQ(counter, 2);

  // Texts read as file ids and folders hold at most 2,047 characters.
  const std::string pathFits = std::string(1000, 'a') + "/" + std::string(1042, 'b') + ".bin";
  const std::string pathOver = pathFits + "x";
  ASSERT_EQ(pathFits.size(), 2047u);
  const CResLock doc = Doc([&](EditRes&, CEditResRef& root) {
    root.AddPair(NS("fits"), NS(pathFits.c_str()));
    root.AddPair(NS("over"), NS(pathOver.c_str()));
    root.AddPair(NS("folderFits"), NS(std::string(2046, 'c').c_str()));  // normalised with its "/"
    root.AddPair(NS("folderOver"), NS(std::string(2047, 'c').c_str()));
  });
  EXPECT_EQ(std::string(Read<io::CFileId>(doc.DictFind(NS("fits"))).GetFullPathString().c_str()), pathFits);
  EXPECT_TRUE(Read<io::CFileId>(doc.DictFind(NS("over")), io::CFileId("old.txt")).IsEmpty());
  EXPECT_TRUE(Read<io::CPath>(doc.DictFind(NS("folderOver")), io::CPath::Normalize("old")).IsEmpty());
  EXPECT_EQ(Read<io::CPath>(doc.DictFind(NS("folderFits"))).GetLength(), 2047u);
  // A text that a file id takes but whose full path no resource file id can hold reads empty.
  EXPECT_TRUE(Read<resFileId>(doc.DictFind(NS("fits")), resFileId("old.txt")).IsEmpty());
}

// ---- case-preserving ids, C strings, pairs, maps and binary arrays ----

TEST_F(UtilTypeValues, CompositesRoundTripInTheirCells) {
  RoundTrip<qot::HashStringCS>("comTextId", qot::HashStringCS("Case Kept"), res::TYPE_STRING);
  RoundTrip<Map<unsigned char>>("dtl_map_StrId_uint8", {}, res::TYPE_ARRAY);
  Map<unsigned char> bytes;
  bytes.set(NS("a"), 255);
  bytes.set(NS("b"), 0);
  RoundTrip<Map<unsigned char>>("dtl_map_StrId_uint8", bytes, res::TYPE_ARRAY);
  Map<unsigned int> words;
  words.set(NS("w"), 4000000000u);
  RoundTrip<Map<unsigned int>>("dtl_map_StrId_uint32", words, res::TYPE_ARRAY);
  Map<int> ints;
  ints.set(NS("i"), -5);
  RoundTrip<Map<int>>("dtl_map_StrId_int32", ints, res::TYPE_ARRAY);
  Map<long long> wide;
  wide.set(NS("l"), -(1ll << 40));
  RoundTrip<Map<long long>>("dtl_map_StrId_int64", wide, res::TYPE_ARRAY);
  Map<GVec3<int>> points;
  points.set(NS("p1"), {1, -2, 3});
  points.set(NS("p2"), {4, 5, -6});
  RoundTrip<Map<GVec3<int>>>("dtl_map_StrId_TVec3i", points, res::TYPE_ARRAY);
  RoundTrip<Pair<unsigned char>>("dtl_pair_StrId_uint8", {NS("k"), 200}, res::TYPE_DICT);
  RoundTrip<Pair<unsigned int>>("dtl_pair_StrId_uint32", {NS("k"), 7}, res::TYPE_DICT);
  RoundTrip<Pair<int>>("dtl_pair_StrId_int32", {NS("k"), -7}, res::TYPE_DICT);
  RoundTrip<Pair<long long>>("dtl_pair_StrId_int64", {NS("k"), 1ll << 33}, res::TYPE_DICT);
  RoundTrip<Pair<GVec3<int>>>("dtl_pair_StrId_TVec3i", {NS("k"), {7, 8, 9}}, res::TYPE_DICT);

  // A pair under a name: {"_T_": "dtl_pair_StrId_int32", "v": {"First": k, "Second": 5}}.
  const CResLock typed = WriteAndLoad(Pair<int>(NS("k"), 5), false);
  EXPECT_STREQ(typed.DictVal(0).GetId().GetText(), "dtl_pair_StrId_int32");
  const CResLock pair = typed.DictFind(NS("v"));
  EXPECT_EQ(Keys(pair), "FIRSTSECOND");
  EXPECT_EQ(pair.DictFind(NS("First")).GetId(), NS("k"));
  EXPECT_EQ(pair.DictFind(NS("Second")).GetType(), u32(res::TYPE_INT));
  EXPECT_EQ(pair.DictFind(NS("Second")).GetInt(), 5);
  // A map is an array of bare pair dictionaries in the map's order.
  const CResLock map = WriteAndLoad(points, true);
  ASSERT_EQ(map.GetSize(), 2u);
  EXPECT_EQ(map.Item(0).DictFind(NS("First")).GetId(), points.at_index(0).first);
  EXPECT_EQ(Keys(map.Item(1).DictFind(NS("Second"))), "XYZ");
  // An array of pairs: one wrapper around bare pair dictionaries.
  const CResLock array = WriteAndLoad(dtl::vector<Pair<int>>{{NS("a"), 1}, {NS("b"), 2}}, false);
  EXPECT_STREQ(array.DictVal(0).GetId().GetText(), "v_dtl_pair_StrId_int32");
  EXPECT_EQ(Keys(array.DictFind(NS("v")).Item(1)), "FIRSTSECOND");
}

TEST_F(UtilTypeValues, PairsAndMapsReadWhatIsThere) {
  const CResLock doc = Doc([](EditRes& tree, CEditResRef& root) {
    CEditResRef noKey = tree.NewCell(res::TYPE_DICT);
    noKey.AddPair(NS("Second"), 9);
    root.AddPairCell(NS("noKey"), noKey);
    CEditResRef entries = tree.NewCell(res::TYPE_ARRAY);
    CEditResRef entry = tree.NewCell(res::TYPE_DICT);
    entry.AddPair(NS("First"), NS("b"));
    entry.AddPair(NS("Second"), 20);
    entries.AddCell(entry);
    root.AddPairCell(NS("map"), entries);
    CEditResRef dict = tree.NewCell(res::TYPE_DICT);
    dict.AddPair(NS("First"), NS("x"));
    dict.AddPair(NS("Second"), 1);
    root.AddPairCell(NS("dict"), dict);
  });
  const Pair<int> noKey = Read<Pair<int>>(doc.DictFind(NS("noKey")), {NS("old"), 1});
  EXPECT_TRUE(noKey.first.IsEmpty());
  EXPECT_EQ(noKey.second, 9);
  // A map read adds to the entries it holds: keys the cell does not name stay.
  Map<int> held;
  held.set(NS("a"), 1);
  held.set(NS("b"), 2);
  const Map<int> merged = Read<Map<int>>(doc.DictFind(NS("map")), held);
  EXPECT_EQ(merged.size(), 2u);
  EXPECT_EQ(*merged.get(NS("a")), 1);
  EXPECT_EQ(*merged.get(NS("b")), 20);
  // A dictionary holds no entries (its pairs would read as empty ones), nor does a missing cell.
  EXPECT_EQ(Read<Map<int>>(doc.DictFind(NS("dict")), held).size(), 2u);
  EXPECT_TRUE(Read<Map<int>>(doc.DictFind(NS("missing"))).empty());
}

TEST_F(UtilTypeValues, TextsHashesAndAssignsOfPairsAndMaps) {
  EXPECT_EQ(Text(Pair<int>(NS("k"), 5)), "(k +5)");
  EXPECT_EQ(Text(Pair<GVec3<int>>(NS("k"), {1, 2, 3})), "(k ( +1 +2 +3  ))");
  Map<unsigned int> m;
  EXPECT_EQ(Text(m), "(  )");
  m.set(NS("x"), 1);
  m.set(NS("y"), 2);
  const std::string first = std::string(m.at_index(0).first.GetText()) + " " + (m.at_index(0).second == 1 ? "1" : "2");
  const std::string second = std::string(m.at_index(1).first.GetText()) + " " + (m.at_index(1).second == 1 ? "1" : "2");
  EXPECT_EQ(Text(m), "( (" + first + " )(" + second + " ) )");

  // Keys take no part in the hash: values only, each with the next counter value.
  s32 counter = 4, one = 4;
  const u32 values = Hash(m.at_index(0).second, &one) + Hash(m.at_index(1).second, &one);
  EXPECT_EQ(Hash(m, &counter), values);
  EXPECT_EQ(counter, 6);
  s32 a = 1, b = 1;
  EXPECT_EQ(Hash(Pair<int>(NS("k1"), 3), &a), Hash(Pair<int>(NS("k2"), 3), &b));

  // Keys count for equality: the same values under other keys are another map.
  Map<int> d, s;
  d.set(NS("a"), 1);
  s.set(NS("b"), 1);
  EXPECT_TRUE(Assign(d, s));
  EXPECT_TRUE(d.contains(NS("b")));
  EXPECT_FALSE(d.contains(NS("a")));
  EXPECT_FALSE(Assign(d, s));
  Pair<int> p(NS("a"), 1);
  EXPECT_FALSE(Assign(p, Pair<int>(NS("A"), 1)));
  EXPECT_TRUE(Assign(p, Pair<int>(NS("b"), 1)));
  EXPECT_EQ(p.first, NS("b"));
}

TEST_F(UtilTypeValues, CaseKeptIdsAreStringCells) {
  const qot::HashStringCS mixed("MiXeD Case Text");
  const CResLock plain = WriteAndLoad(mixed, true);
  EXPECT_EQ(plain.GetType(), u32(res::TYPE_STRING));
  EXPECT_EQ(Read<qot::HashStringCS>(plain), mixed);
  EXPECT_EQ(Text(mixed), "MiXeD Case Text");
  s32 counter = 1;
  EXPECT_EQ(Hash(qot::HashStringCS("abc"), &counter), 0x352441C2u);
  // Only string cells: an id reads the empty id.
  EXPECT_TRUE(Read<qot::HashStringCS>(WriteAndLoad(NS("an id"), true), mixed).IsEmpty());
  qot::HashStringCS d("Text");
  EXPECT_TRUE(Assign(d, qot::HashStringCS("TEXT")));
  EXPECT_FALSE(Assign(d, qot::HashStringCS("TEXT")));
}

TEST_F(UtilTypeValues, CStringsReadKeepTheirTextAlive) {
  const char* null = nullptr;
  const CResLock empty = WriteAndLoad(null, true);
  EXPECT_EQ(empty.GetType(), u32(res::TYPE_ID));
  const char* read = Read<const char*>(empty, "old");
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read, "");

  // A text interned only by the resource it was read from outlives that resource and the table.
  const char* kept = nullptr;
  {
    const std::string unique = "c-string-only-in-this-resource";
    res::EditRes tree;
    CEditResRef root = tree.GetRoot();
    root.AddPair(NS("p"), NS(unique.c_str()));
    res::CRes flat;
    ASSERT_TRUE(EditRes::ToRes(tree, flat));
    const CResLock cell = CResLock(&flat).DictFind(NS("p"));
    CPropTable table;
    ASSERT_TRUE(mTypes.LoadValue(NS("const_char"), &cell, &table, NS("p")));
    kept = *table.FindValue<const char*>(NS("p"));
    const dtl::vector<const char*> list = Read<dtl::vector<const char*>>(CResLock());
    EXPECT_TRUE(list.empty());
  }
  EXPECT_STREQ(kept, "c-string-only-in-this-resource");
  EXPECT_EQ(Text(kept), "c-string-only-in-this-resource");
  const char* other = "x";
  EXPECT_TRUE(Assign(kept, other));
  EXPECT_EQ(kept, other);
  EXPECT_FALSE(Assign(kept, other));
  s32 counter = 1;
  EXPECT_EQ(Hash(static_cast<const char*>("abc"), &counter), 0x352441C2u);
  // The text of a null pointer is none: the buffer keeps what it held.
  EXPECT_EQ(Text(null, 8), "#######");
}

// The table holds the texts its C strings point to: they outlive the catalogue that read them
// (networking's shutdown destroys it) and follow the table's copies.
TEST_F(UtilTypeValues, CStringsLiveAsLongAsTheTableAfterTheCatalogueIsGone) {
  auto types = std::make_unique<qot::CUtilTypes>();
  res::FillUtilTypes(*types);
  const std::string one = "c-string-kept-by-the-table";
  const std::string two = "c-string-kept-in-a-vector";
  CPropTable table;
  {
    res::EditRes tree;
    CEditResRef root = tree.GetRoot();
    root.AddPair(NS("p"), NS(one.c_str()));
    const dtl::vector<const char*> list = {two.c_str()};
    ASSERT_TRUE(types->WriteValue(dtl::TypeId<dtl::vector<const char*>>::Get(), &list, &root, NS("v"), true));
    res::CRes flat;
    ASSERT_TRUE(EditRes::ToRes(tree, flat));
    const CResLock p = CResLock(&flat).DictFind(NS("p"));
    const CResLock v = CResLock(&flat).DictFind(NS("v"));
    ASSERT_TRUE(types->LoadValue(NS("const_char"), &p, &table, NS("p")));
    ASSERT_TRUE(types->LoadValue(NS("v_const_char"), &v, &table, NS("v")));
  }
  const CPropTable copy = table.Clone();
  types.reset();
  // Texts let go are given back to the string pool: new ones of the same size would take them.
  std::vector<NS> others;
  for (int i = 0; i < 200; ++i) others.push_back(NS(("c-string-kept-by-the-tabl" + std::to_string(1000 + i)).c_str()));
  ASSERT_NE(table.FindValue<const char*>(NS("p")), nullptr);
  EXPECT_STREQ(*table.FindValue<const char*>(NS("p")), one.c_str());
  const dtl::vector<const char*>* list = table.FindValue<dtl::vector<const char*>>(NS("v"));
  ASSERT_TRUE(list && list->size() == 1);
  EXPECT_STREQ((*list)[0], two.c_str());
  table = CPropTable();
  EXPECT_STREQ(*copy.FindValue<const char*>(NS("p")), one.c_str());
}

TEST_F(UtilTypeValues, BinaryArraysAreNeverTypedAndTheirTextStaysInside) {
  const unsigned char data[6] = {'b', 'y', 't', 'e', 's', '!'};  // no zero byte
  const res::BinArray array(data, 2, 3);
  const CResLock cell = WriteAndLoad(array, false);  // typed asked for, written plain
  ASSERT_TRUE(cell.IsValid());
  EXPECT_EQ(cell.GetType(), u32(res::TYPE_ARRAY));
  EXPECT_TRUE(cell.HasElemSize());
  const res::BinArray read = Read<res::BinArray>(cell);
  EXPECT_TRUE(read == array);
  EXPECT_NE(read.mData, array.mData);  // a copy in the resource
  CPropTable table;
  EXPECT_TRUE(mTypes.LoadValue(NS("res_BinArray"), &cell, &table, NS("p")));
  EXPECT_FALSE(table.HasBody());
  // Any other cell is no binary array.
  EXPECT_TRUE(Read<res::BinArray>(WriteAndLoad(NS("id"), true), array) == res::BinArray());
  EXPECT_TRUE(Read<res::BinArray>(WriteAndLoad(dtl::vector<int>{1, 2}, true), array) == res::BinArray());

  // The text ends at the array's end when no zero byte comes first.
  EXPECT_EQ(Text(array), "bytes!");
  EXPECT_EQ(Text(res::BinArray(data, 1, 4)), "byte");
  const char withZero[] = "ab\0cd";
  EXPECT_EQ(Text(res::BinArray(withZero, 1, 5)), "ab");
  EXPECT_EQ(Text(res::BinArray()), "");
  EXPECT_EQ(Text(array, 6), "#####");

  s32 a = 1, b = 1;
  EXPECT_EQ(Hash(array, &a), Hash(res::BinArray(data, 2, 3), &b));
  EXPECT_EQ(a, 2);
  res::BinArray d;
  EXPECT_TRUE(Assign(d, array));
  EXPECT_EQ(d.mData, array.mData);  // shares the source's bytes
  EXPECT_FALSE(Assign(d, read));    // equal bytes
  EXPECT_EQ(d.mData, array.mData);
}

}  // namespace
