// The type catalogue: records and positions, the current-catalogue rule, the dispatches, the
// lifecycle and the converter lists; the number and id entries through editable resources and back;
// the array and nested-array forms; texts and hashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qot/dtl/vector.h"
#include "qot/hash/hash.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypeConverters.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/TUtilTypeNumbers.h"
#include "res/TUtilTypeVector.h"
#include "res/UtilTypesFill.h"
#include "UtilTypesFixture.h"

namespace {
using namespace qoz;
using qot::CUtilTypes;
using res::CEditResRef;
using res::CResLock;
using res::EditRes;
using NS = qot::HashStringNS;
template <class T>
using V = dtl::vector<T>;

// The 56 base names in their fixed order.
const char* const kBases[] = {"float",   "uint32",     "int32",    "StrId",          "bool",         "uint16",
                              "uint8",   "int16",      "int8",     "uint64",         "int64",        "qotNetInt64",
                              "qotBindingUnicId",      "TVec2i",   "TVec2u",         "TVec2b",       "TVec2s",
                              "TVec2ub", "TVec2us",    "TVec2f",   "TVec3i",         "TVec3u",       "TVec3b",
                              "TVec3s",  "TVec3ub",    "TVec3us",  "TVec3f",         "TVec4i",       "TVec4u",
                              "TVec4b",  "TVec4s",     "TVec4ub",  "TVec4us",        "TVec4f",       "gal_TColor",
                              "dtl_string",            "resFileId", "qot_io_CFileId", "qot_io_CPath", "TMat3x3f",
                              "TMat3x4f", "TMat4x4f",  "TQuatf",   "comTextId",      "const_char",
                              "dtl_map_StrId_uint8",   "dtl_map_StrId_uint32",       "dtl_map_StrId_int32",
                              "dtl_map_StrId_int64",   "dtl_map_StrId_TVec3i",       "dtl_pair_StrId_uint8",
                              "dtl_pair_StrId_uint32", "dtl_pair_StrId_int32",       "dtl_pair_StrId_int64",
                              "dtl_pair_StrId_TVec3i", "res_BinArray"};

using UtilTypes = tests::UtilTypesFixture;

// ---- the catalogue ----

TEST_F(UtilTypes, BasesSitAtTheirPositionsInThreeForms) {
  static_assert(std::size(kBases) == 56);
  ASSERT_EQ(mTypes.GetCount(), 168u);
  for (u32 k = 0; k < std::size(kBases); ++k) {
    const std::string base = kBases[k];
    const std::string names[3] = {base, "v_" + base, "v_v_" + base};
    for (u32 form = 0; form < 3; ++form) {
      SCOPED_TRACE(names[form]);
      const int pos = int(3 * k + form);
      EXPECT_EQ(std::string(mTypes.GetRecord(pos)->mName.GetText()), names[form]);
      EXPECT_EQ(mTypes.FindName(NS(names[form].c_str())), pos);
      EXPECT_EQ(mTypes.FindType(mTypes.GetRecord(pos)->mType), pos);
    }
    // The array forms reach the form just before them.
    const auto* array = dynamic_cast<const qot::CUtilTypeElement*>(mTypes.GetRecord(int(3 * k + 1))->mConverter);
    const auto* nested = dynamic_cast<const qot::CUtilTypeElement*>(mTypes.GetRecord(int(3 * k + 2))->mConverter);
    ASSERT_TRUE(array && nested);
    EXPECT_EQ(array->GetElementPos(), int(3 * k));
    EXPECT_EQ(nested->GetElementPos(), int(3 * k + 1));
  }
  EXPECT_EQ((mTypes.FindType(dtl::TypeId<V<V<long long>>>::Get())), 32);
  EXPECT_EQ(mTypes.FindName(NS("strid")), 9);  // names ignore case
  EXPECT_EQ(mTypes.FindName(NS("double")), -1);
  EXPECT_EQ(mTypes.GetRecord(-1), nullptr);
  EXPECT_EQ(mTypes.GetRecord(int(mTypes.GetCount())), nullptr);

  // A type registers once; the refused entry is the catalogue's to destroy.
  EXPECT_EQ((qot::AddUtilType<qot::TUtilType<float>, float>(mTypes, "float2")), -1);
  EXPECT_EQ(mTypes.GetCount(), std::size(kBases) * 3);
}

TEST_F(UtilTypes, DispatchesWithoutARecordAnswerFalse) {
  const double d = 1;
  double other = 2;
  char text[8] = "xxxxxxx";
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  bool changed = true;
  const auto* unknown = dtl::TypeId<double>::Get();
  EXPECT_FALSE(mTypes.WriteValue(unknown, &d, &root, NS("d"), false));
  EXPECT_EQ(root.GetSize(), 0u);
  EXPECT_FALSE(mTypes.LoadValue(NS("double"), nullptr, nullptr, NS("d")));
  EXPECT_FALSE(mTypes.MergeValue(unknown, &d, &other, NS("d"), nullptr, &changed));
  EXPECT_FALSE(mTypes.AssignIfDifferent(unknown, &other, &d, &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(other, 2);
  EXPECT_FALSE(mTypes.ToStr(unknown, text, sizeof(text), &d));
  EXPECT_STREQ(text, "");
  // Single values do not merge: the caller assigns them instead.
  float a = 1, b = 2;
  CPropTable table;
  EXPECT_FALSE(mTypes.MergeValue(dtl::TypeId<float>::Get(), &a, &b, NS("f"), &table, &changed));
  EXPECT_FALSE(table.HasBody());
}

TEST_F(UtilTypes, EntriesReachTheirElementsThroughTheCatalogueConstructedLast) {
  const V<int> v{1, 2};
  char text[64];
  Record<V<int>>().mConverter->ToStr(text, sizeof(text), &v);
  EXPECT_STREQ(text, "[ +1 +2  ]");
  {
    // A newer catalogue with nothing at position 6: the older catalogue's array entry finds no
    // element there.
    CUtilTypes newer;
    EXPECT_EQ(CUtilTypes::GetCurrent(), &newer);
    Record<V<int>>().mConverter->ToStr(text, sizeof(text), &v);
    EXPECT_STREQ(text, "[  ]");
    s32 counter = 1;
    EXPECT_EQ(Record<V<int>>().mConverter->Hash(&counter, &v), 0u);
    EXPECT_EQ(counter, 1);
  }
  // Destroying the newer one leaves no current catalogue rather than a freed one.
  EXPECT_EQ(CUtilTypes::GetCurrent(), nullptr);
  Record<V<int>>().mConverter->ToStr(text, sizeof(text), &v);
  EXPECT_STREQ(text, "[  ]");
}

// Counts its own destruction, so that the lists' teardown can be checked.
int gConverterDeaths = 0;
struct TCountedJSON : qot::CConverterEditResToJSON {
  ~TCountedJSON() override { ++gConverterDeaths; }
  void ConvertLock(cJSON*, const res::CResLock&, const char*, int) override {}
  void ConvertEdit(cJSON*, const res::CEditResRef&, const char*, int) override {}
};
struct TCountedXML : qot::CConverterXMLToEditRes {
  ~TCountedXML() override { ++gConverterDeaths; }
  void Convert(res::CEditResRef&, const qot::TXMLNode*, const qot::TXMLAttribute*, const char*,
               const qot::HashStringNS&) override {}
};
int gFillRuns = 0;
void CountingFill(CUtilTypes& types) {
  ++gFillRuns;
  res::FillUtilTypes(types);
  types.AddConverter<qot::CConverterEditResToJSON>(3u, cfg::CreateObject<TCountedJSON>(0));
  types.AddConverter<qot::CConverterEditResToJSON>(3u, cfg::CreateObject<TCountedJSON>(0));
  types.AddConverter<qot::CConverterXMLToEditRes>(1u, cfg::CreateObject<TCountedXML>(0));
}

TEST(UtilTypesLifecycle, CreateFillsOnceAndDestroyTakesEverythingDown) {
  ASSERT_TRUE(CreatePropHolder());
  gFillRuns = gConverterDeaths = 0;
  ASSERT_TRUE(CUtilTypes::InstallFill(&CountingFill));
  ASSERT_TRUE(CUtilTypes::InstallFill(&CountingFill));  // once is enough
  CUtilTypes* types = CUtilTypes::Create();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(CUtilTypes::Create(), types);
  EXPECT_EQ(CUtilTypes::GetCurrent(), types);
  EXPECT_EQ(gFillRuns, 1);
  EXPECT_EQ(types->GetCount(), std::size(kBases) * 3);
  EXPECT_TRUE(types->GetPropTableToJSON().empty());
  EXPECT_TRUE(types->GetJSONToPropTable().empty());
  // Other fills (the JSON and XML conversions, once the "res" module has started) add theirs too.
  u32 keyed = 0, first = ~0u;
  for (u32 i = 0; i < types->GetEditResToJSON().size(); ++i)
    if (types->GetEditResToJSON()[i].mKey == 3u && keyed++ == 0) first = i;
  ASSERT_EQ(keyed, 2u);
  // The first converter of a key is the one found, however the list grew.
  EXPECT_EQ(types->FindConverter<qot::CConverterEditResToJSON>(3u), types->GetEditResToJSON()[first].mConverter);
  EXPECT_NE(types->FindConverter<qot::CConverterXMLToEditRes>(1u), nullptr);
  EXPECT_EQ(types->FindConverter<qot::CConverterXMLToEditRes>(3u), nullptr);
  EXPECT_EQ(types->FindConverter<qot::CConverterJSONToEditRes>(7u), nullptr);
  EXPECT_FALSE(types->AddConverter<qot::CConverterEditResToXML>(4u, nullptr));
  CUtilTypes::Destroy();
  EXPECT_EQ(gConverterDeaths, 3);
  EXPECT_EQ(CUtilTypes::GetCurrent(), nullptr);
}

TEST(UtilTypesRecords, CopiesShareEntryAndCountTheName) {
  const NS name("RecordCopyName");
  const s32 refs = name.GetItem()->mRefs;
  CUtilTypes::TConverterRes record;
  record.mType = dtl::TypeId<int>::Get();
  record.mName = name;
  {
    V<CUtilTypes::TConverterRes> list;
    for (int i = 0; i < 20; ++i) list.push_back(record);  // grows several times
    EXPECT_EQ(name.GetItem()->mRefs, refs + 21);
    EXPECT_EQ(list[19].mConverter, nullptr);
    EXPECT_EQ(list[19].mType, record.mType);
  }
  EXPECT_EQ(name.GetItem()->mRefs, refs + 1);
}

// ---- numbers and ids through a resource cell and back ----

// Writes the value typed, checks the "_T_" name and the cell kind, and reads it back into a table
// through the catalogue by that name.
template <class T>
void TypedRoundTrip(UtilTypes& t, CUtilTypes& types, const char* name, const T& value, u32 cellType) {
  SCOPED_TRACE(name);
  const CResLock typed = t.WriteAndLoad(value, false);
  ASSERT_TRUE(typed.IsValid());
  ASSERT_TRUE(typed.IsDict());
  ASSERT_EQ(typed.GetSize(), 2u);
  EXPECT_EQ(typed.DictKey(0).GetId(), NS("_T_"));
  EXPECT_EQ(std::string(typed.DictVal(0).GetId().GetText()), name);
  const CResLock v = typed.DictFind(NS("v"));
  EXPECT_EQ(v.GetType(), cellType);
  CPropTable table;
  table.Add<int>(NS("other"), 5);
  EXPECT_TRUE(types.LoadValue(typed.DictVal(0).GetId(), &v, &table, NS("p")));
  ASSERT_NE(table.FindValue<T>(NS("p")), nullptr);
  EXPECT_TRUE(*table.FindValue<T>(NS("p")) == value);
  // A second load replaces the value of the same property.
  EXPECT_TRUE(types.LoadValue(NS(name), &v, &table, NS("p")));
  EXPECT_EQ(table.Size(), 2u);
}

TEST_F(UtilTypes, TypedNumbersRoundTripThroughTheirCells) {
  TypedRoundTrip<bool>(*this, mTypes, "bool", true, res::TYPE_UINT);
  TypedRoundTrip<unsigned short>(*this, mTypes, "uint16", 65535, res::TYPE_UINT);
  TypedRoundTrip<unsigned char>(*this, mTypes, "uint8", 200, res::TYPE_UINT);
  TypedRoundTrip<short>(*this, mTypes, "int16", -32768, res::TYPE_INT);
  TypedRoundTrip<signed char>(*this, mTypes, "int8", -128, res::TYPE_INT);
  TypedRoundTrip<unsigned long long>(*this, mTypes, "uint64", 0xFEDCBA9876543210ull, res::TYPE_DICT);
  TypedRoundTrip<long long>(*this, mTypes, "int64", -1, res::TYPE_DICT);
  TypedRoundTrip<qotNetInt64>(*this, mTypes, "qotNetInt64", qotNetInt64(0x100000002ull), res::TYPE_DICT);
  TypedRoundTrip<qotBindingUnicId>(*this, mTypes, "qotBindingUnicId", qotBindingUnicId(7ull), res::TYPE_DICT);
}

TEST_F(UtilTypes, PlainCellsAreNeverTypedAndReadBack) {
  const float f = 2.5f;
  const unsigned int u = 4000000000u;
  const int i = -7;
  const NS id("SomeName");
  const struct {
    const dtl::TTypeIdInfo* type;
    const void* value;
    u32 cellType;
  } cases[] = {{dtl::TypeId<float>::Get(), &f, res::TYPE_FLOAT},
               {dtl::TypeId<unsigned int>::Get(), &u, res::TYPE_UINT},
               {dtl::TypeId<int>::Get(), &i, res::TYPE_INT},
               {dtl::TypeId<NS>::Get(), &id, res::TYPE_ID}};
  for (const auto& c : cases) {
    EditRes tree;
    CEditResRef root = tree.GetRoot();
    ASSERT_TRUE(mTypes.WriteValue(c.type, c.value, &root, NS("p"), false));
    EXPECT_EQ(root("p").GetType(), c.cellType);
    res::CRes flat;
    ASSERT_TRUE(EditRes::ToRes(tree, flat));
    const CResLock cell = CResLock(&flat).DictFind(NS("p"));
    const auto& record = *mTypes.GetRecord(mTypes.FindType(c.type));
    // Read back through the entry; into a table they read nothing (the loader reads them by kind).
    unsigned char out[sizeof(NS)] = {};
    if (c.type == dtl::TypeId<NS>::Get()) {
      NS read;
      record.mConverter->ReadRes(record.mType, &cell, &read);
      EXPECT_EQ(read, id);
    } else {
      record.mConverter->ReadRes(record.mType, &cell, out);
      EXPECT_EQ(std::memcmp(out, c.value, 4), 0);
    }
    CPropTable table;
    EXPECT_TRUE(mTypes.LoadValue(record.mName, &cell, &table, NS("p")));
    EXPECT_FALSE(table.HasBody());
  }
}

TEST_F(UtilTypes, NarrowAndWideValuesReadTheirEdgeCells) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  root.AddPair(NS("u300"), 300u);
  root.AddPair(NS("u2"), 2u);
  CEditResRef low = tree.NewCell(res::TYPE_DICT);
  low.AddPair(NS("L"), 5u);
  root.AddPairCell(NS("onlyLow"), low);
  CEditResRef lower = tree.NewCell(res::TYPE_DICT);
  lower.AddPair(NS("l"), 1u);
  lower.AddPair(NS("h"), 2u);
  root.AddPairCell(NS("lowerCase"), lower);
  res::CRes flat;
  ASSERT_TRUE(EditRes::ToRes(tree, flat));
  const CResLock doc(&flat);

  unsigned char u8 = 0;
  Record<unsigned char>().mConverter->ReadRes(nullptr, &static_cast<const CResLock&>(doc.DictFind(NS("u300"))), &u8);
  EXPECT_EQ(u8, 44);
  bool b = false;
  const CResLock two = doc.DictFind(NS("u2"));
  Record<bool>().mConverter->ReadRes(nullptr, &two, &b);
  EXPECT_TRUE(b);
  long long wide = 0;
  const CResLock onlyLow = doc.DictFind(NS("onlyLow"));
  Record<long long>().mConverter->ReadRes(nullptr, &onlyLow, &wide);
  EXPECT_EQ(static_cast<unsigned long long>(wide), 0xFFFFFFFF00000005ull);
  const CResLock lowerCase = doc.DictFind(NS("lowerCase"));
  Record<long long>().mConverter->ReadRes(nullptr, &lowerCase, &wide);
  EXPECT_EQ(wide, 0x200000001ll);

  // An empty lock (a missing key of a compound value) reads 0, the empty id, or all bits set for
  // the 64-bit values.
  const CResLock none = doc.DictFind(NS("missing"));
  float f = 1;
  int i = 1;
  NS id("x");
  qotNetInt64 net(5ull);
  unsigned long long u64 = 0;
  Record<float>().mConverter->ReadRes(nullptr, &none, &f);
  Record<int>().mConverter->ReadRes(nullptr, &none, &i);
  Record<NS>().mConverter->ReadRes(nullptr, &none, &id);
  Record<qotNetInt64>().mConverter->ReadRes(nullptr, &none, &net);
  Record<unsigned long long>().mConverter->ReadRes(nullptr, &none, &u64);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_FALSE(net.IsValid());
  EXPECT_EQ(u64, ~0ull);
}

TEST_F(UtilTypes, WriteFormsFollowKeyAndPlainFlag) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  const bool t = true;
  const long long minusOne = -1;
  ASSERT_TRUE(mTypes.WriteValue(dtl::TypeId<bool>::Get(), &t, &root, NS("typed"), false));
  ASSERT_TRUE(mTypes.WriteValue(dtl::TypeId<bool>::Get(), &t, &root, NS("plain"), true));
  ASSERT_TRUE(mTypes.WriteValue(dtl::TypeId<long long>::Get(), &minusOne, &root, NS("wide"), true));
  EXPECT_EQ(root("typed").GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(root("typed")("v").GetUInt(), 1u);
  EXPECT_EQ(root("plain").GetType(), u32(res::TYPE_UINT));
  const CEditResRef wide = root("wide");
  ASSERT_EQ(wide.GetSize(), 2u);
  EXPECT_EQ(wide.DictKey(0).GetId(), NS("L"));
  EXPECT_EQ(wide.DictKey(1).GetId(), NS("H"));
  EXPECT_EQ(wide.Item(0).GetUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(wide.Item(1).GetUInt(), 0xFFFFFFFFu);
  // Without a key the bare value is appended, whatever the flag.
  CEditResRef list = tree.NewCell(res::TYPE_ARRAY);
  ASSERT_TRUE(mTypes.WriteValue(dtl::TypeId<bool>::Get(), &t, &list, NS(), false));
  ASSERT_EQ(list.GetSize(), 1u);
  EXPECT_EQ(list.Item(0).GetType(), u32(res::TYPE_UINT));
}

// ---- arrays and nested arrays ----

TEST_F(UtilTypes, ArraysAndNestedArraysRoundTrip) {
  {
    const V<float> v{1.5f, 2.0f};
    const CResLock typed = WriteAndLoad(v, false);
    EXPECT_EQ(std::string(typed.DictVal(0).GetId().GetText()), "v_float");
    const CResLock array = typed.DictFind(NS("v"));
    ASSERT_EQ(array.GetSize(), 2u);
    EXPECT_EQ(array.Item(0).GetType(), u32(res::TYPE_FLOAT));
    CPropTable table;
    table.Add<V<float>>(NS("p"), V<float>{9, 9, 9});
    ASSERT_TRUE(mTypes.LoadValue(NS("v_float"), &array, &table, NS("p")));
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_TRUE(*table.FindValue<V<float>>(NS("p")) == v);
    EXPECT_TRUE(table.IsModified(0));
  }
  {
    const V<V<int>> v{{}, {1, -2, 3}, {4}};
    const CResLock typed = WriteAndLoad(v, false);
    EXPECT_EQ(std::string(typed.DictVal(0).GetId().GetText()), "v_v_int32");
    const CResLock array = typed.DictFind(NS("v"));
    ASSERT_EQ(array.GetSize(), 3u);
    EXPECT_EQ(array.Item(0).GetSize(), 0u);
    EXPECT_EQ(array.Item(1).Item(1).GetInt(), -2);
    CPropTable table;
    ASSERT_TRUE(mTypes.LoadValue(NS("V_V_INT32"), &array, &table, NS("p")));
    EXPECT_TRUE(*table.FindValue<V<V<int>>>(NS("p")) == v);
    // A nested array is read only into tables.
    V<V<int>> untouched{{7}};
    Record<V<V<int>>>().mConverter->ReadRes(nullptr, &array, &untouched);
    EXPECT_TRUE(untouched == (V<V<int>>{{7}}));
  }
  {
    const V<V<unsigned long long>> v{{1ull << 40}, {}};
    const CResLock typed = WriteAndLoad(v, false);
    const CResLock array = typed.DictFind(NS("v"));
    CPropTable table;
    ASSERT_TRUE(mTypes.LoadValue(NS("v_v_uint64"), &array, &table, NS("p")));
    EXPECT_TRUE(*table.FindValue<V<V<unsigned long long>>>(NS("p")) == v);
  }
  {
    const V<NS> v{NS("alpha"), NS("Beta")};
    const CResLock plain = WriteAndLoad(v, true);
    ASSERT_TRUE(plain.IsArray());
    V<NS> read{NS("old")};
    Record<V<NS>>().mConverter->ReadRes(nullptr, &plain, &read);
    EXPECT_TRUE(read == v);
  }
}

TEST_F(UtilTypes, EmptyArraysAndCellsWithoutItems) {
  // Two empty inner arrays: {"_T_": "v_v_int32", "v": [[], []]}.
  const V<V<int>> twoEmpty{{}, {}};
  const CResLock typed = WriteAndLoad(twoEmpty, false);
  const CResLock array = typed.DictFind(NS("v"));
  ASSERT_EQ(array.GetSize(), 2u);
  EXPECT_TRUE(array.Item(0).IsArray());
  EXPECT_EQ(array.Item(1).GetSize(), 0u);

  // A scalar cell, a dictionary or an empty lock reads as an empty array, replacing a stored one.
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  root.AddPair(NS("n"), 3u);
  CEditResRef dict = tree.NewCell(res::TYPE_DICT);
  dict.AddPair(NS("a"), 1u);
  root.AddPairCell(NS("d"), dict);
  res::CRes flat;
  ASSERT_TRUE(EditRes::ToRes(tree, flat));
  for (const char* key : {"n", "d", "missing"}) {
    SCOPED_TRACE(key);
    const CResLock cell = CResLock(&flat).DictFind(NS(key));
    V<int> out{1, 2};
    Record<V<int>>().mConverter->ReadRes(nullptr, &cell, &out);
    EXPECT_TRUE(out.empty());
    CPropTable table;
    table.Add<V<int>>(NS("p"), V<int>{5});
    ASSERT_TRUE(mTypes.LoadValue(NS("v_int32"), &cell, &table, NS("p")));
    EXPECT_TRUE(table.FindValue<V<int>>(NS("p"))->empty());
  }
}

TEST_F(UtilTypes, ArrayMergeAlwaysHandlesAndTellsTheChange) {
  CPropTable table;
  bool changed = true;
  const V<int> a{1, 2}, same{1, 2}, other{1, 3};
  EXPECT_TRUE(mTypes.MergeValue(dtl::TypeId<V<int>>::Get(), &a, &same, NS("p"), &table, &changed));
  EXPECT_FALSE(changed);
  EXPECT_FALSE(table.HasBody());
  EXPECT_TRUE(mTypes.MergeValue(dtl::TypeId<V<int>>::Get(), &a, &other, NS("p"), &table, &changed));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(*table.FindValue<V<int>>(NS("p")) == a);
  const V<V<int>> nested{{1}}, nestedOther{{2}};
  EXPECT_TRUE(mTypes.MergeValue(dtl::TypeId<V<V<int>>>::Get(), &nested, &nestedOther, NS("q"), &table, &changed));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(*table.FindValue<V<V<int>>>(NS("q")) == nested);
}

// ---- assign-if-different ----

TEST_F(UtilTypes, AssignIfDifferentByEachTypesEquality) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float f = 0.0f;
  EXPECT_FALSE(Assign(f, -0.0f));
  EXPECT_FALSE(std::signbit(f));  // equal: the destination keeps its own sign
  EXPECT_TRUE(Assign(f, nan));
  EXPECT_TRUE(Assign(f, nan));  // a NaN never equals anything
  NS id("Name");
  EXPECT_FALSE(Assign(id, NS("NAME")));
  EXPECT_TRUE(Assign(id, NS("Other")));
  EXPECT_EQ(id, NS("other"));
  qotNetInt64 net;
  EXPECT_TRUE(Assign(net, qotNetInt64(1ull)));
  EXPECT_FALSE(Assign(net, qotNetInt64(1ull)));
  bool b = false;
  EXPECT_TRUE(Assign(b, true));
  EXPECT_FALSE(Assign(b, true));

  V<float> v{1, 2};
  EXPECT_FALSE(Assign(v, V<float>{1, 2}));
  EXPECT_TRUE(Assign(v, V<float>{1, 3}));
  EXPECT_TRUE(v == (V<float>{1, 3}));
  EXPECT_TRUE(Assign(v, V<float>{}));
  EXPECT_TRUE(v.empty());
  V<float> withNan{nan};
  EXPECT_TRUE(Assign(withNan, withNan));  // with itself: a change, and nothing copied
  EXPECT_EQ(withNan.size(), 1u);
  V<V<int>> nested{{1}, {2}};
  EXPECT_TRUE(Assign(nested, V<V<int>>{{1}, {2, 3}}));
  EXPECT_TRUE(nested == (V<V<int>>{{1}, {2, 3}}));
  EXPECT_FALSE(Assign(nested, V<V<int>>{{1}, {2, 3}}));
  V<V<int>> empty;
  EXPECT_FALSE(Assign(empty, V<V<int>>{}));
}

// ---- texts ----

TEST_F(UtilTypes, TextsOfNumbersAndIds) {
  EXPECT_EQ(Text(1.5f), "1.500000");
  EXPECT_EQ(Text(-2.0f), "-2.000000");
  EXPECT_EQ(Text(4294967295u), "-1");
  EXPECT_EQ(Text(7), "+7");
  EXPECT_EQ(Text(0), "+0");
  EXPECT_EQ(Text(static_cast<signed char>(-128)), "-128");
  EXPECT_EQ(Text(static_cast<unsigned char>(255)), "255");
  EXPECT_EQ(Text(static_cast<short>(-5)), "-5");
  EXPECT_EQ(Text(1ll << 32), "+4294967296");
  EXPECT_EQ(Text(1ull << 32), "4294967296");
  EXPECT_EQ(Text(qotNetInt64()), "-1");
  EXPECT_EQ(Text(NS("Hello")), "Hello");
  EXPECT_EQ(Text(true), "true");
  EXPECT_EQ(Text(qotBindingUnicId(3ull)), "qoz::dtl::TToStr not specialized for this type.");
  // Formatted texts are cut to the buffer; ready texts go whole or not at all.
  EXPECT_EQ(Text(12345, 4), "+12");
  EXPECT_EQ(Text(qotBindingUnicId(3ull), 47), std::string(46, '#'));
  EXPECT_EQ(Text(qotBindingUnicId(3ull), 48), "qoz::dtl::TToStr not specialized for this type.");
}

TEST_F(UtilTypes, TextsOfArrays) {
  EXPECT_EQ(Text(V<int>{}), "[  ]");
  EXPECT_EQ(Text(V<int>{1, -2}), "[ +1 -2  ]");
  EXPECT_EQ(Text(V<float>{0.5f}), "[ 0.500000  ]");
  EXPECT_EQ(Text(V<V<int>>{}), "[  ]");
  EXPECT_EQ(Text(V<V<int>>{{1}, {}}), "[ [ +1  ] [  ]  ]");
  EXPECT_EQ(Text(V<NS>{NS("a"), NS("b")}), "[ a b  ]");
  // A caller buffer too small for the whole text keeps what it held.
  EXPECT_EQ(Text(V<int>{1, -2}, 10), std::string(9, '#'));
  EXPECT_EQ(Text(V<int>{1, -2}, 11), "[ +1 -2  ]");

  // An element text over 511 characters is cut to 511.
  const std::string longName(700, 'n');
  const std::string cut = "[ " + std::string(511, 'n') + "  ]";
  EXPECT_EQ(Text(V<NS>{NS(longName.c_str())}), cut);
  // An inner array's text that a 512-byte buffer would refuse is cut, not lost.
  const V<V<int>> wide{V<int>(200, 1)};
  const std::string inner = Text(wide[0]);
  ASSERT_GT(inner.size(), 511u);
  EXPECT_EQ(Text(wide), "[ " + inner.substr(0, 511) + "  ]");

  // The message holds at most 9999 characters: pieces that do not fit are dropped whole, shorter
  // ones after them still go in.
  V<NS> many;
  for (int i = 0; i < 25; ++i) many.push_back(NS(longName.c_str()));
  many.push_back(NS("end"));
  const std::string text = Text(many);
  EXPECT_LE(text.size(), 9999u);
  EXPECT_EQ(text.substr(text.size() - 6), "end  ]");
}

// ---- hashes ----

TEST_F(UtilTypes, HashesWeighEachScalarByTheRunningCounter) {
  s32 counter = 1;
  EXPECT_EQ(qot::UtilTypeHashBytes(&counter, "abc", 3), 0x352441C2u);
  EXPECT_EQ(counter, 2);

  const u32 crc = qot::Crc32("\x01\x00\x00\x00", 4);
  counter = 0;
  EXPECT_EQ(Hash(1, &counter), 0u);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Hash(1, &counter), crc);
  EXPECT_EQ(Hash(1, &counter), 2 * crc);
  EXPECT_EQ(counter, 3);
  // 0.0 and -0.0 hash apart although they compare equal.
  counter = 1;
  const u32 plusZero = Hash(0.0f, &counter);
  counter = 1;
  EXPECT_NE(Hash(-0.0f, &counter), plusZero);
  // An array sums its elements, each with the next counter value.
  const V<float> v{1.0f, 2.0f};
  s32 one = 5;
  const u32 expected = Hash(1.0f, &one) + Hash(2.0f, &one);
  counter = 5;
  EXPECT_EQ(Hash(v, &counter), expected);
  EXPECT_EQ(counter, 7);
  counter = 5;
  EXPECT_EQ(Hash(V<float>{}, &counter), 0u);
  EXPECT_EQ(counter, 5);
  counter = 5;
  EXPECT_EQ(Hash(V<V<float>>{v, {}}, &counter), expected);
  EXPECT_EQ(counter, 7);
  // Equal names hash alike, whatever their spelling; so do resource file ids equal without regard to
  // case, whichever spelling was met first.
  s32 a = 1, b = 1;
  EXPECT_EQ(Hash(NS("Same"), &a), Hash(NS("SAME"), &b));
  const resFileId upper("Data/Maps/Cave.Res"), lower("data/maps/cave.res"), other("data/maps/cove.res");
  ASSERT_TRUE(upper == lower);
  a = b = 1;
  EXPECT_EQ(Hash(upper, &a), Hash(lower, &b));
  a = b = 1;
  EXPECT_EQ(Hash(resFileId(qot::io::CFileId("DATA/maps/cave.RES")), &a), Hash(lower, &b));
  a = b = 1;
  EXPECT_NE(Hash(other, &a), Hash(lower, &b));
  // The 64-bit ids hash their value, low word first.
  const unsigned long long raw = 0x0102030405060708ull;
  a = b = 1;
  EXPECT_EQ(Hash(qotNetInt64(raw), &a), Hash(raw, &b));
}

}  // namespace

// ---- 64-bit values through JSON text ----

namespace {

// Written typed, printed as JSON, parsed back into a fresh tree and loaded by the catalogue.
template <class T>
void JSONRoundTrip(UtilTypes& t, CUtilTypes& types, const T& value) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(types.WriteValue(dtl::TypeId<T>::Get(), &value, &root, NS("p"), false));
  std::vector<char> text(4096);
  ASSERT_TRUE(qot::EditResToJSONText(text.data(), u32(text.size()), root, false));
  EditRes back;
  ASSERT_EQ(qot::JSONToEditRes(&back, text.data()), 1) << text.data();
  const CResLock typed = CResLock(t.Flatten(back)).DictFind(NS("p"));
  const CResLock v = typed.DictFind(NS("v"));
  CPropTable table;
  // JSON text carries the kind name as a string: it is read back as the loader reads it, by name.
  const NS kind(typed.DictVal(0).GetResLock().AsId(NS()));
  ASSERT_TRUE(types.LoadValue(kind, &v, &table, NS("p"))) << text.data();
  ASSERT_NE(table.FindValue<T>(NS("p")), nullptr);
  EXPECT_TRUE(*table.FindValue<T>(NS("p")) == value) << text.data();
}

}  // namespace

TEST_F(UtilTypes, SixtyFourBitValuesSurviveJSONText) {
  qot::FillFormatConverters(mTypes);
  const unsigned long long unsignedEdges[] = {0ull,          1ull,          0x7FFFFFFFull,         0x80000000ull,
                                              4000000001ull, 0xFFFFFFFFull, 0x100000000ull,        0xFFFFFFFF00000001ull,
                                              0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
  for (unsigned long long u : unsignedEdges) {
    SCOPED_TRACE(u);
    JSONRoundTrip<unsigned long long>(*this, mTypes, u);
    JSONRoundTrip<long long>(*this, mTypes, static_cast<long long>(u));
    JSONRoundTrip<qotNetInt64>(*this, mTypes, qotNetInt64(u));
  }
  JSONRoundTrip<long long>(*this, mTypes, std::numeric_limits<long long>::min());
  JSONRoundTrip<long long>(*this, mTypes, -4000000001ll);
}
