// The game's typed readers: resource cells of every type, property-table entries, the 64-bit pair
// codec, the backup loader, resource locks through the resource manager, and the date and duration
// texts, hostile formats included.
#include <gtest/gtest.h>


#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "Data/DataReaders.h"
#include "DataTestRes.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ResPropTypes.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using datatest::TextRes;
using TId = qot::HashStringNS;

const char* kCells =
    "{ .u 7 .i -3 .f 2.75 .fneg -2.7 .fbig 3000000000.0 .t true .T TRUE .no false .yes yes .s \"true\" "
    "  .sx \"text\" .fid @\"data/qzb/file.bin\" .arr [ 1 2.5 ] .one [ 0.5 ] .three [ 1 2 3 ] "
    "  .col [ 255 128 0 255 ] .dict { .a 1 } .nul NULL }";

TEST(DataReaders, NumbersFromEveryCellType) {
  TextRes doc(kCells);
  ASSERT_TRUE(doc.ok);
  struct Case {
    const char* key;
    float f;
    u32 u;
    s32 i;
    bool b;
  };
  // Defaults: 9.5, 99, -99, and true for the bool.
  const Case cases[] = {
      {"u", 7.0f, 7u, 7, true},
      {"i", -3.0f, 0xFFFFFFFDu, -3, true},
      {"f", 2.75f, 2u, 2, true},
      {"fneg", -2.7f, 0u, -2, false},  // a negative float is no unsigned number: 0, not undefined
      {"fbig", 3e9f, 3000000000u, 0x7FFFFFFF, true},
      {"t", 1.0f, 1u, 1, true},
      {"T", 1.0f, 1u, 1, true},  // ids ignore case
      {"no", 0.0f, 0u, 0, false},
      {"yes", 0.0f, 0u, 0, false},
      {"s", 9.5f, 99u, -99, false},  // a string "true" is no id, and its unsigned value is 0
      {"fid", 9.5f, 99u, -99, false},
      {"dict", 9.5f, 99u, -99, false},
      {"nul", 9.5f, 99u, -99, false},
      {"missing", 9.5f, 99u, -99, true},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ResReadFloat(doc[c.key], 9.5f), c.f) << c.key;
    EXPECT_EQ(ResReadUInt(doc[c.key], 99u), c.u) << c.key;
    EXPECT_EQ(ResReadInt(doc[c.key], -99), c.i) << c.key;
    EXPECT_EQ(ResReadBool(doc[c.key], true), c.b) << c.key;
  }
  EXPECT_FLOAT_EQ(ResReadFloat(resLock(), 4.0f), 4.0f);
  EXPECT_FALSE(ResReadBool(resLock(), false));
}

TEST(DataReaders, TextsIdsAndFileIds) {
  TextRes doc(kCells);
  ASSERT_TRUE(doc.ok);
  EXPECT_STREQ(ResReadString(doc["sx"], "def"), "text");
  EXPECT_STREQ(ResReadString(doc["t"], "def"), "true");
  EXPECT_STREQ(ResReadString(doc["u"], "def"), "def");
  EXPECT_STREQ(ResReadString(doc["fid"], "def"), "def");
  EXPECT_STREQ(ResReadString(doc["missing"], "def"), "def");

  const TId def("fallback");
  EXPECT_EQ(ResReadHashString(doc["sx"], def), TId("TEXT"));
  EXPECT_EQ(ResReadHashString(doc["T"], def), TId("true"));
  // A cell that is there but no text gives the empty id, not the caller's default.
  EXPECT_EQ(ResReadHashString(doc["u"], def), TId());
  EXPECT_EQ(ResReadHashString(doc["missing"], def), def);

  const resFileId defFile("data/def.bin");
  EXPECT_EQ(ResReadFileId(doc["sx"], defFile), resFileId("text"));
  EXPECT_EQ(ResReadFileId(doc["fid"], defFile), resFileId("data/qzb/file.bin"));
  EXPECT_TRUE(ResReadFileId(doc["u"], defFile).IsEmpty());
  EXPECT_EQ(ResReadFileId(doc["missing"], defFile), defFile);
}

TEST(DataReaders, RangesVectorsAndColours) {
  TextRes doc(kCells);
  ASSERT_TRUE(doc.ok);
  struct Case {
    const char* key;
    float first, second;
  };
  const Case cases[] = {
      {"arr", 1.0f, 2.5f}, {"one", 0.5f, -1.0f}, {"u", 7.0f, -1.0f}, {"missing", 8.0f, -1.0f}, {"sx", 8.0f, -1.0f},
  };
  for (const Case& c : cases) {
    TFloatRange range(0.0f, 0.0f);
    EXPECT_EQ(ResReadRange(&range, doc[c.key], 8.0f, -1.0f), 1) << c.key;
    EXPECT_FLOAT_EQ(range.first, c.first) << c.key;
    EXPECT_FLOAT_EQ(range.second, c.second) << c.key;
  }

  const GVec3<float> v = ResReadVec3(doc["three"], GVec3<float>(0, 0, 0));
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.z, 3.0f);
  const GVec2<float> d = ResReadVec2(doc["missing"], GVec2<float>(4, 5));
  EXPECT_FLOAT_EQ(d.y, 5.0f);

  const GVec4<float> c = ResReadColor(doc["col"], GVec4<float>(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_NEAR(c.y, 0.502f, 0.001f);
  EXPECT_FLOAT_EQ(c.z, 0.0f);
  EXPECT_FLOAT_EQ(c.w, 1.0f);
  const GVec4<float> dc = ResReadColor(doc["missing"], GVec4<float>(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_FLOAT_EQ(dc.x, 0.25f);
  EXPECT_FLOAT_EQ(dc.z, 0.75f);
}

TEST(DataReaders, UIntPairsKeepHighWordFirst) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(ResWriteUIntPair(TUIntPair(0x89ABCDEFu, 0x01234567u), TId("stamp"), root));
  res::CEditResRef stored = root("stamp");
  ASSERT_EQ(stored.GetSize(), 2u);
  EXPECT_EQ(stored.Item(0).GetUInt(), 0x01234567u);  // the high word first
  EXPECT_EQ(stored.Item(1).GetUInt(), 0x89ABCDEFu);

  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  TUIntPair back(0, 0);
  EXPECT_EQ(ResReadUIntPair(resLock(&flat).DictFind("stamp"), &back), 1);
  EXPECT_EQ(back.first, 0x89ABCDEFu);
  EXPECT_EQ(back.second, 0x01234567u);

  TextRes doc(kCells);
  TUIntPair untouched(5, 6);
  EXPECT_EQ(ResReadUIntPair(doc["three"], &untouched), 0);
  EXPECT_EQ(ResReadUIntPair(doc["one"], &untouched), 0);
  EXPECT_EQ(ResReadUIntPair(doc["u"], &untouched), 0);
  EXPECT_EQ(ResReadUIntPair(doc["arr"], nullptr), 0);
  EXPECT_EQ(untouched, TUIntPair(5, 6));
}

TEST(DataReaders, PropertyGettersAcceptTheirTypesOnly) {
  ASSERT_TRUE(CreatePropHolder());
  CPropTable table;
  static const char kText[] = "plain text";
  float outside = 6.5f;
  table.Add(TId("ns_true"), TId("TRUE"));
  table.Add(TId("ns_false"), TId("false"));
  table.Add(TId("ns_yes"), TId("yes"));
  table.Add(TId("cs"), qot::HashStringCS("Mixed"));
  table.Add(TId("cs_true"), qot::HashStringCS("true"));
  table.Add(TId("u5"), 5u);
  table.Add(TId("u0"), 0u);
  table.Add(TId("i"), -4);
  table.Add(TId("f"), 1.5f);
  table.Add(TId("text"), kText);
  table.Add(TId("null_text"), static_cast<const char*>(nullptr));
  table.Add(TId("file"), resFileId("data/qzb/a.bin"));
  table.AddByRef(TId("by_ref"), &outside);
  table.Add(TId("u5"), 7u);  // a second entry of a name is never read

  struct BoolCase {
    const char* key;
    bool def, expected;
  };
  for (const BoolCase& c : {BoolCase{"ns_true", false, true}, BoolCase{"ns_false", true, false},
                            BoolCase{"ns_yes", true, true}, BoolCase{"ns_yes", false, false},
                            BoolCase{"cs_true", false, false}, BoolCase{"u5", false, true},
                            BoolCase{"u0", true, false}, BoolCase{"f", true, true}, BoolCase{"none", true, true}})
    EXPECT_EQ(GetPropBool(TId(c.key), table, c.def), c.expected) << c.key;

  EXPECT_FLOAT_EQ(GetPropFloat(TId("u5"), table, 0), 5.0f);
  EXPECT_FLOAT_EQ(GetPropFloat(TId("i"), table, 0), -4.0f);
  EXPECT_FLOAT_EQ(GetPropFloat(TId("f"), table, 0), 1.5f);
  EXPECT_FLOAT_EQ(GetPropFloat(TId("by_ref"), table, 0), 6.5f);
  outside = 2.0f;
  EXPECT_FLOAT_EQ(GetPropFloat(TId("by_ref"), table, 0), 2.0f);
  EXPECT_FLOAT_EQ(GetPropFloat(TId("ns_true"), table, -1), -1.0f);

  EXPECT_EQ(GetPropUInt(TId("i"), table, 0), 0xFFFFFFFCu);
  EXPECT_EQ(GetPropUInt(TId("f"), table, 3), 3u);

  EXPECT_EQ(GetPropString(TId("text"), table, nullptr), kText);
  EXPECT_STREQ(GetPropString(TId("ns_yes"), table, nullptr), "yes");
  EXPECT_STREQ(GetPropString(TId("cs"), table, nullptr), "Mixed");
  EXPECT_STREQ(GetPropString(TId("u5"), table, "def"), "def");

  EXPECT_EQ(GetPropHashString(TId("cs"), table, TId()), TId("mixed"));
  EXPECT_EQ(GetPropHashString(TId("text"), table, TId()), TId("PLAIN TEXT"));
  EXPECT_EQ(GetPropHashString(TId("null_text"), table, TId("def")), TId());
  EXPECT_EQ(GetPropHashString(TId("f"), table, TId("def")), TId("def"));

  EXPECT_EQ(GetPropFileId(TId("file"), table, resFileId()), resFileId("data/qzb/a.bin"));
  EXPECT_EQ(GetPropFileId(TId("text"), table, resFileId()), resFileId("plain text"));
  EXPECT_EQ(GetPropFileId(TId("i"), table, resFileId("d/e.f")), resFileId("d/e.f"));
  table = CPropTable();
  DestroyPropHolder();
}

TEST(DataReaders, TextPointerPropertyType) {
  const CPropType* type = CPropTypeBuilder<const char*>::Value();
  alignas(8) unsigned char slot[8];
  type->Construct(slot);
  EXPECT_EQ(*reinterpret_cast<const char**>(slot), nullptr);
  static const char kText[] = "abc";
  const char* value = kText;
  type->Assign(slot, &value);
  EXPECT_EQ(*reinterpret_cast<const char**>(slot), kText);  // the pointer, not a copy

  const char kMessage[] = "qoz::dtl::TToStr not specialized for this type.";
  char fits[sizeof(kMessage)];
  EXPECT_NE(type->ToStr(fits, sizeof(fits), slot), nullptr);
  EXPECT_STREQ(fits, kMessage);
  char small[sizeof(kMessage) - 1] = "kept";
  EXPECT_EQ(type->ToStr(small, sizeof(small), slot), nullptr);
  EXPECT_STREQ(small, "kept");
  type->Destroy(slot);
}

TEST(DataReaders, FormatDate) {
  struct Case {
    const char* pattern;
    u32 capacity;
    const char* expected;
  };
  const Case cases[] = {
      {"D.M.Y", 64, "07.03.2014"},
      {"Y-M-D", 64, "2014-03-07"},
      {"y/m/d D", 64, "y/m/d 07"},  // only capitals are fields
      {"D.M.Y", 6, "07.03"},        // ends before the piece that does not fit
      {"D.M.Y", 1, ""},
      {"", 64, ""},
      {nullptr, 64, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof(out));
    FormatDate(c.pattern, 2014, 3, 7, out, c.capacity);
    EXPECT_STREQ(out, c.expected) << (c.pattern ? c.pattern : "null") << " " << c.capacity;
  }
  char untouched[4] = "abc";
  FormatDate("D.M.Y", 2014, 3, 7, untouched, 0);
  EXPECT_STREQ(untouched, "abc");
}

TEST(DataReaders, FormatDurationTakesOnlySafeFormats) {
  struct Case {
    const char* format;
    u32 seconds;
    const char* expected;
  };
  const Case cases[] = {
      {"%dd %02dh %02dm %02ds", 90061, "1d 01h 01m 01s"},
      {"%02d:%02d:%02d:%02d", 59, "00:00:00:59"},
      {"%u days", 86400 * 3 + 5, "3 days"},
      {"%x|%X|%o|%i", 86400 * 255 + 3600 * 10, "ff|A|0|0"},
      {"%-3d|%+d|% d|%5.3d", 86400 * 2, "2  |+0| 0|  000"},
      {"100%% done", 7, "100% done"},
      {"no numbers", 7, "no numbers"},
      // Hostile formats from data: none reaches the formatter.
      {"%s", 90061, ""},
      {"%n", 90061, ""},
      {"%d %d %d %d %d", 90061, ""},
      {"%*d", 90061, ""},
      {"%.*d", 90061, ""},
      {"%ld", 90061, ""},
      {"%lld", 90061, ""},
      {"%f", 90061, ""},
      {"%p", 90061, ""},
      {"%100d", 90061, ""},
      {"%.999999999d", 90061, ""},
      {"%", 90061, ""},
      {"%1$d", 90061, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof(out));
    FormatDuration(c.format, c.seconds, out, sizeof(out));
    EXPECT_STREQ(out, c.expected) << c.format;
  }
  char cut[5];
  FormatDuration("%dd %02dh", 90061, cut, sizeof(cut));
  EXPECT_STREQ(cut, "1d 0");
  char untouched[4] = "abc";
  FormatDuration("%d", 1, untouched, 0);
  EXPECT_STREQ(untouched, "abc");
  FormatDuration(nullptr, 1, untouched, sizeof(untouched));
  EXPECT_STREQ(untouched, "");
}

TEST(DataReaders, UnixTimeIsTheWallClockInSixtyFourBits) {
  const s64 before = s64(std::time(nullptr));
  const s64 now = GetUnixTimeNow();
  EXPECT_GE(now, before - 1);
  EXPECT_LE(now, before + 5);
  static_assert(sizeof(GetUnixTimeNow()) == 8, "past 2038 the seconds need 64 bits");
}

// A save store of texts; a text that does not parse is a damaged file.
class CFakeSaveStore : public IGameDataFileLoader {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  bool LoadFile(const resFileId& file, u32, res::CRes& out) override {
    asked.push_back(file.GetFullPath());
    auto it = files.find(asked.back());
    if (it == files.end()) return false;
    res::EditRes tree;
    edittest::Parse(it->second, tree);
    // Keep what a damaged read leaves behind, as the real store may.
    res::EditRes::ToRes(tree, out);
    return edittest::ParseError(it->second).empty();
  }
};

TEST(DataReaders, LoadDataWithBackupFallsBackToTheBakFile) {
  CFakeSaveStore store;
  const resFileId file("save/profile.dat");
  res::CRes out;
  SetGameDataFileLoader(nullptr);
  EXPECT_FALSE(LoadDataWithBackup(file, 0, &out));  // no store yet: nothing to read from

  SetGameDataFileLoader(&store);
  EXPECT_FALSE(LoadDataWithBackup(file, 0, nullptr));
  EXPECT_FALSE(LoadDataWithBackup(file, 0, &out));
  EXPECT_EQ(store.asked, (std::vector<std::string>{"save/profile.dat", "save/profile.bak"}));

  store.files["save/profile.dat"] = "{ .level 3 .broken [ ";
  store.files["save/profile.bak"] = "{ .level 2 }";
  ASSERT_TRUE(LoadDataWithBackup(file, 0, &out));
  resLock root(&out);
  EXPECT_EQ(root.DictFind("level").AsUInt(0), 2u);
  EXPECT_EQ(root.GetSize(), 1u);

  store.files["save/profile.dat"] = "{ .level 4 }";
  ASSERT_TRUE(LoadDataWithBackup(file, 0, &out));
  EXPECT_EQ(resLock(&out).DictFind("level").AsUInt(0), 4u);
  SetGameDataFileLoader(nullptr);
}

TEST(DataReaders, OpenResLockGoesThroughTheResourceManager) {
  resLock lock;
  {
    datatest::TempFiles files(false);
    files.Write("data/qzb/doc.bin", "{ .answer 42 }");
    EXPECT_FALSE(OpenResLock(lock, resFileId("data/qzb/doc.bin")));  // no resource manager
  }
  datatest::TempFiles files(true);
  files.Write("data/qzb/doc.bin", "{ .answer 42 }");
  ASSERT_TRUE(OpenResLock(lock, resFileId("data/qzb/doc.bin")));
  EXPECT_TRUE(lock.IsRoot());
  EXPECT_EQ(lock.DictFind("answer").AsUInt(0), 42u);
  EXPECT_FALSE(OpenResLock(lock, resFileId("data/qzb/missing.bin")));
  EXPECT_TRUE(lock.IsEmpty());
}

}  // namespace
