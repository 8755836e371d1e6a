// Property tables in resources: the saved form and its keys, loading back (long tables included),
// delta saves against the receiver's known state, merges, binary images and dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qot/bindings/qotBindedProperty.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/UtilTypesFill.h"
#include "res/resLock.h"
#include "ResTestDoc.h"
#include "support/PropHolderScope.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using NS = qot::HashStringNS;
using Tables = dtl::vector<CPropTable>;
using UInts = dtl::vector<unsigned int>;

std::vector<std::string> gDumped;
void Collect(const char* line) { gDumped.push_back(line); }

class PropTableRes : public qoz::test::PropHolderScope, public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    res::FillUtilTypes(mTypes);
  }
  void TearDown() override { CPropTable::SetDumpSink(nullptr); }

  // Saves into a fresh tree, flattens it and locks the root (kept in mFlat).
  resLock Flatten(EditRes& tree) {
    mFlat = std::make_unique<res::CRes>();
    EXPECT_TRUE(EditRes::ToRes(tree, *mFlat));
    return resLock(mFlat.get());
  }
  // The table as the saver writes it, in an uncompressed binary image.
  static std::vector<u8> SavedImage(CPropTable& table) {
    EditRes tree;
    CEditResRef root = tree.GetRoot();
    EXPECT_EQ(CPropTable::SaveToRes(root, table, nullptr, nullptr), 1);
    res::CRes flat;
    EXPECT_TRUE(EditRes::ToRes(tree, flat));
    qot::CDynamicMemOutputStream image;
    EXPECT_TRUE(res::SaveResStream(&image, flat, res::ECompressionType::NONE));
    return std::vector<u8>(image.mData, image.mData + image.mSize);
  }
  CPropTable RoundTrip(CPropTable& table) {
    EditRes tree;
    CEditResRef root = tree.GetRoot();
    EXPECT_EQ(CPropTable::SaveToRes(root, table, nullptr, nullptr), 1);
    CPropTable loaded;
    EXPECT_EQ(CPropTable::LoadFromRes(loaded, Flatten(tree)), 1);
    return loaded;
  }
  static std::vector<std::string> Keys(const CEditResRef& dict) {
    std::vector<std::string> keys;
    for (u32 i = 0; i < dict.GetSize(); ++i) keys.push_back(dict.DictKey(i).AsString(""));
    return keys;
  }

  qot::CUtilTypes mTypes;
  std::unique_ptr<res::CRes> mFlat;
};

CPropTable Sample() {
  CPropTable inner;
  inner.Add(NS("Depth"), 2u);
  CPropTable empty;
  empty.CreateBody();
  Tables rows;
  rows.push_back(inner);
  rows.push_back(empty);
  CPropTable table;
  table.Add(NS("Count"), 7u);
  table.Add(NS("Offset"), -3);
  table.Add(NS("Speed"), 1.5f);
  table.Add(NS("Kind"), NS("Ogre"));
  table.Add(NS("Inner"), inner);
  table.Add(NS("Empty"), empty);
  table.Add(NS("Rows"), rows);
  table.Add(NS("Marks"), UInts{4u, 5u});
  table.Add(NS("Wide"), 0x100000002ll);
  table.Add(NS("Flag"), true);
  return table;
}

TEST_F(PropTableRes, SavedFormKeepsOrderAndWrapsWhatACellCannotTell) {
  CPropTable table = Sample();
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  bool written = false;
  ASSERT_EQ(CPropTable::SaveToRes(root, table, nullptr, &written), 1);
  EXPECT_TRUE(written);
  EXPECT_EQ(Keys(root), (std::vector<std::string>{"000Count", "001Offset", "002Speed", "003Kind", "004Inner",
                                                  "005Empty", "006Rows", "007Marks", "008Wide", "009Flag"}));
  EXPECT_EQ(root("000count").GetType(), u32(res::TYPE_UINT));
  EXPECT_EQ(root("003kind").GetType(), u32(res::TYPE_ID));
  // "_T_" first, "v" second; an empty nested table still writes its empty dictionary.
  EXPECT_EQ(Keys(root("005empty")), (std::vector<std::string>{"_T_", "v"}));
  EXPECT_EQ(root("005empty")("_T_").GetId(), NS("proptable"));
  EXPECT_EQ(root("005empty")("v").GetSize(), 0u);
  EXPECT_EQ(root("006rows")("_T_").GetId(), NS("vector_proptables"));
  ASSERT_EQ(root("006rows")("v").GetSize(), 2u);
  EXPECT_EQ(root("006rows")("v").Item(0)("v")("000depth").GetUInt(), 2u);
  EXPECT_EQ(root("007Marks")("_T_").GetId(), NS("v_uint32"));
  EXPECT_EQ(root("009flag")("_T_").GetId(), NS("bool"));
  for (u32 i = 0; i < table.Size(); ++i) EXPECT_FALSE(table.IsModified(i)) << i;

  // A type the catalogue does not know is reported in the document, and the save goes on.
  CPropTable odd;
  odd.Add(NS("Ratio"), 0.25);
  odd.Add(NS("After"), 1u);
  EditRes other;
  CEditResRef top = other.GetRoot();
  ASSERT_EQ(CPropTable::SaveToRes(top, odd, nullptr, nullptr), 1);
  EXPECT_EQ(top("000ratio").GetId(), NS("Error tipo desconocido"));
  EXPECT_EQ(top("001after").GetUInt(), 1u);
}

TEST_F(PropTableRes, RoundTripKeepsNamesTypesValuesAndOrder) {
  CPropTable table = Sample();
  const CPropTable loaded = RoundTrip(table);
  ASSERT_EQ(loaded.Size(), table.Size());
  for (u32 i = 0; i < table.Size(); ++i) {
    EXPECT_EQ(loaded.GetName(i), table.GetName(i)) << i;
    EXPECT_TRUE(loaded.GetType(i)->SameValueType(table.GetType(i))) << table.GetName(i).c_str();
  }
  EXPECT_EQ(*loaded.GetValue<unsigned int>(0), 7u);
  EXPECT_EQ(*loaded.GetValue<int>(1), -3);
  EXPECT_EQ(*loaded.GetValue<float>(2), 1.5f);
  EXPECT_EQ(*loaded.GetValue<NS>(3), NS("Ogre"));
  EXPECT_EQ(*loaded.GetValue<CPropTable>(4)->FindValue<unsigned int>(NS("Depth")), 2u);
  EXPECT_TRUE(loaded.GetValue<CPropTable>(5)->IsEmpty());
  const Tables& rows = *loaded.GetValue<Tables>(6);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0].FindValue<unsigned int>(NS("Depth")), 2u);
  EXPECT_TRUE(rows[1].IsEmpty());
  EXPECT_EQ(*loaded.GetValue<UInts>(7), (UInts{4u, 5u}));
  EXPECT_EQ(*loaded.GetValue<long long>(8), 0x100000002ll);
  EXPECT_TRUE(*loaded.GetValue<bool>(9));

  // Vectors of empty tables come back as that many empty tables, an empty vector as an empty one.
  CPropTable blanks;
  blanks.Add(NS("Three"), Tables(3, CPropTable()));
  blanks.Add(NS("None"), Tables());
  const CPropTable back = RoundTrip(blanks);
  ASSERT_EQ(back.Size(), 2u);
  EXPECT_EQ(back.GetValue<Tables>(0)->size(), 3u);
  EXPECT_TRUE(back.GetValue<Tables>(1)->empty());
}

TEST_F(PropTableRes, TablesOfMoreThanAThousandEntriesReadBackWhole) {
  for (u32 n : {1000u, 1001u}) {
    SCOPED_TRACE(n);
    CPropTable table;
    for (u32 i = 0; i < n; ++i) table.Add(NS(("Name" + std::to_string(i)).c_str()), i);
    table.Add(NS("IndexModified"), 1u);
    {
      // Three digits at least, as many as the position needs beyond.
      EditRes tree;
      CEditResRef root = tree.GetRoot();
      ASSERT_EQ(CPropTable::SaveToRes(root, table, nullptr, nullptr), 1);
      const std::vector<std::string> keys = Keys(root);
      ASSERT_EQ(keys.size(), n + 1);
      const std::pair<u32, const char*> expected[] = {{0, "000Name0"},     {9, "009Name9"},     {10, "010Name10"},
                                                      {99, "099Name99"},   {100, "100Name100"}, {999, "999Name999"},
                                                      {n, n == 1000 ? "1000IndexModified" : "1001IndexModified"}};
      for (const auto& [pos, key] : expected) EXPECT_EQ(keys[pos], key);
    }
    const CPropTable loaded = RoundTrip(table);
    ASSERT_EQ(loaded.Size(), n + 1);
    for (u32 i = 0; i < n; i += (i < 990 ? 97 : 1)) {
      ASSERT_EQ(std::string(loaded.GetName(i).c_str()), "Name" + std::to_string(i));
      ASSERT_EQ(*loaded.GetValue<unsigned int>(i), i);
    }
    EXPECT_EQ(loaded.GetName(n), NS("IndexModified"));
  }
}

TEST_F(PropTableRes, ReadingKeysCellsAndRefusals) {
  // Hand-made dictionaries: key forms, "IndexModified" and the cells the reader accepts.
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  CEditResRef indices = root.AddPair(NS("IndexModified"), res::TYPE_ARRAY).value;
  for (u32 k = 1; k <= 3; ++k) indices.Add(k);
  CEditResRef listed = root.AddPair(NS("007IndexModified"), res::TYPE_ARRAY).value;
  listed.Add(9u);
  CEditResRef bytes = root.AddPair(NS("008Bytes"), res::TYPE_ARRAY).value;
  bytes.Add(1u);
  root.AddPair(NS("IndexModifiedX"), 4u);
  root.AddPair(NS("ab"), res::StrData("text"));
  CEditResRef skipped = root.AddPair(NS("010Skip"), res::TYPE_DICT).value;
  skipped.AddPair(NS("_T_"), NS("uint16"));  // no payload: left out without failing
  CPropTable loaded;
  ASSERT_EQ(CPropTable::LoadFromRes(loaded, Flatten(tree)), 1);
  ASSERT_EQ(loaded.Size(), 5u);
  EXPECT_EQ(loaded.GetName(0), NS("IndexModified"));
  EXPECT_EQ(*loaded.GetValue<UInts>(0), (UInts{1u, 2u, 3u}));
  EXPECT_EQ(loaded.GetName(1), NS("IndexModified"));
  EXPECT_EQ(*loaded.GetValue<UInts>(1), UInts{9u});
  EXPECT_EQ(loaded.GetName(2), NS("Bytes"));
  EXPECT_TRUE(loaded.GetValue<dtl::vector<unsigned char>>(2)->empty());  // an array of cells
  EXPECT_EQ(loaded.GetName(3), NS("exModifiedX"));
  EXPECT_EQ(loaded.GetName(4), NS("ab"));
  EXPECT_EQ(*loaded.GetValue<NS>(4), NS("text"));

  struct Refusal {
    const char* what;
    void (*build)(CEditResRef& root);
  } refusals[] = {
      {"no _T_ first", [](CEditResRef& r) { r.AddPair(NS("000a"), res::TYPE_DICT).value.AddPair(NS("v"), 1u); }},
      {"file id", [](CEditResRef& r) { r.AddPair(NS("000a"), resFileId("data/a.res")); }},
      {"unknown kind",
       [](CEditResRef& r) {
         CEditResRef d = r.AddPair(NS("000a"), res::TYPE_DICT).value;
         d.AddPair(NS("_T_"), NS("no_such_type"));
         d.AddPair(NS("v"), 1u);
       }},
      {"tables not in an array",
       [](CEditResRef& r) {
         CEditResRef d = r.AddPair(NS("000a"), res::TYPE_DICT).value;
         d.AddPair(NS("_T_"), NS("vector_proptables"));
         d.AddPair(NS("v"), 1u);
       }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EditRes bad;
    CEditResRef top = bad.GetRoot();
    top.AddPair(NS("Before"), 1u);
    r.build(top);
    CPropTable partial;
    EXPECT_EQ(CPropTable::LoadFromRes(partial, Flatten(bad)), 0);
    EXPECT_EQ(partial.Size(), 1u);  // what was read before the failing pair stays
  }
  CPropTable none;
  EXPECT_EQ(CPropTable::LoadFromRes(none, resLock()), 1);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(PropTableRes, DeltaSavesWriteWhatChangedAndUpdateThePreviousTable) {
  CPropTable inner;
  inner.Add(NS("Hp"), 10u);
  CPropTable table;
  table.Add(NS("Score"), 1u);
  table.Add(NS("Marks"), UInts{1u, 2u});
  table.Add(NS("Stats"), inner);
  CPropTable known;

  EditRes first;
  CEditResRef root = first.GetRoot();
  bool written = false;
  ASSERT_EQ(CPropTable::SaveToRes(root, table, &known, &written), 1);
  EXPECT_TRUE(written);
  EXPECT_EQ(Keys(root), (std::vector<std::string>{"000Score", "001Marks", "002Stats"}));
  EXPECT_EQ(known.Size(), 3u);

  // Nothing changed and nothing marked: no scalar and no nested entry is written again.
  EditRes second;
  root = second.GetRoot();
  written = false;
  ASSERT_EQ(CPropTable::SaveToRes(root, table, &known, &written), 1);
  for (const std::string& key : Keys(root)) EXPECT_EQ(key, "001Marks");  // only the array, stored as a default at first
  EditRes third;
  root = third.GetRoot();
  written = false;
  ASSERT_EQ(CPropTable::SaveToRes(root, table, &known, &written), 1);
  EXPECT_FALSE(written);
  EXPECT_EQ(root.GetSize(), 0u);

  // A changed scalar, a changed array and a changed nested value: each written, the rest left out.
  *table.GetValueW<unsigned int>(0) = 5;
  table.GetValueW<UInts>(1)->push_back(3u);
  CPropTable stats = *table.GetValue<CPropTable>(2);
  *stats.GetValueW<unsigned int>(0) = 7;
  EditRes fourth;
  root = fourth.GetRoot();
  ASSERT_EQ(CPropTable::SaveToRes(root, table, &known, &written), 1);
  EXPECT_TRUE(written);
  EXPECT_EQ(Keys(root), (std::vector<std::string>{"000Score", "001Marks", "002Stats"}));
  EXPECT_EQ(root("000score").GetUInt(), 5u);
  EXPECT_EQ(root("002stats")("v")("000hp").GetUInt(), 7u);
  EXPECT_EQ(*known.FindValue<unsigned int>(NS("Score")), 5u);
  EXPECT_EQ(*known.FindValue<UInts>(NS("Marks")), (UInts{1u, 2u, 3u}));
  EXPECT_EQ(*known.FindValue<CPropTable>(NS("Stats"))->FindValue<unsigned int>(NS("Hp")), 7u);

  // A property the receiver knows twice: written whole, and the save fails after it.
  known.Add(NS("Score"), 9u);
  EditRes fifth;
  root = fifth.GetRoot();
  *table.GetValueW<unsigned int>(0) = 6;
  EXPECT_EQ(CPropTable::SaveToRes(root, table, &known, nullptr), 0);
  EXPECT_EQ(Keys(root), std::vector<std::string>{"000Score"});
  // The reference outlives the trees made after it: let go before they are destroyed.
  root = CEditResRef();
}

TEST_F(PropTableRes, MergesReportWhatChanged) {
  CPropTable source = Sample();
  source.Add(NS("Bound"), qotBindedProperty(Sample()));
  EXPECT_FALSE(CPropTable::Merge(source, source));

  CPropTable into;
  EXPECT_TRUE(CPropTable::Merge(into, source));
  EXPECT_EQ(*into.FindValue<unsigned int>(NS("Count")), 7u);
  EXPECT_EQ(*into.FindValue<UInts>(NS("Marks")), (UInts{4u, 5u}));
  EXPECT_EQ(*into.FindValue<CPropTable>(NS("Inner"))->FindValue<unsigned int>(NS("Depth")), 2u);
  EXPECT_EQ(*into.FindValue<qotBindedProperty>(NS("Bound"))->GetTable().FindValue<int>(NS("Offset")), -3);
  EXPECT_FALSE(CPropTable::Merge(into, source));

  // A value equal to its type's default changes nothing, though the entry is added.
  CPropTable zero;
  zero.Add(NS("Count"), 0u);
  CPropTable blank;
  EXPECT_FALSE(CPropTable::Merge(blank, zero));
  EXPECT_EQ(blank.Size(), 1u);

  // Nested values merge in place, into the destination's own nested table.
  CPropTable change;
  CPropTable deeper;
  deeper.Add(NS("Depth"), 3u);
  change.Add(NS("Inner"), deeper);
  const CPropTable keep = *into.FindValue<CPropTable>(NS("Inner"));
  into.ClearModified();
  EXPECT_TRUE(CPropTable::Merge(into, change));
  EXPECT_EQ(*keep.FindValue<unsigned int>(NS("Depth")), 3u);
  EXPECT_TRUE(keep.IsModified(0));
}

TEST_F(PropTableRes, ImagesMergeIntoTheGivenTable) {
  CPropTable table;
  table.Add(NS("Count"), 3u);
  table.Add(NS("Name"), NS("Ogre"));
  const std::vector<u8> image = SavedImage(table);

  CPropTable target;
  target.Add(NS("Count"), 1u);
  target.Add(NS("Other"), 2u);
  ASSERT_EQ(CPropTable::LoadFromResImage(target, image.data(), u32(image.size())), 1);
  ASSERT_EQ(target.Size(), 3u);
  EXPECT_EQ(*target.FindValue<unsigned int>(NS("Count")), 3u);
  EXPECT_EQ(*target.FindValue<unsigned int>(NS("Other")), 2u);
  EXPECT_EQ(*target.FindValue<NS>(NS("Name")), NS("Ogre"));

  EXPECT_EQ(CPropTable::LoadFromResImage(target, image.data(), 19), 0);
  std::vector<u8> garbage(image);
  garbage[0] ^= 0xFF;
  EXPECT_EQ(CPropTable::LoadFromResImage(target, garbage.data(), u32(garbage.size())), 0);
  EXPECT_EQ(target.Size(), 3u);
}

// An image whose nested tables name the level below twice stands for 2^21 tables in about 1.5 KB;
// a typed vector of references to one row stands for rows x rows values. Both are refused, quickly,
// while an image of the same kind that holds its cells outright loads whole.
TEST_F(PropTableRes, ImagesThatMultiplyThroughReferencesAreRefused) {
  using namespace restest;
  auto wrapper = [](Node payload) {
    return Dict({Id("_T_"), Id("proptable"), Id("v"), std::move(payload)});
  };
  std::vector<Node> levels = {Id("000L0"), wrapper(Dict({Id("000x"), U(1)})).Label("L0")};
  for (int k = 1; k <= 21; ++k) {
    const std::string below = "L" + std::to_string(k - 1);
    char key[32];
    std::snprintf(key, sizeof key, "%03dL%d", k, k);
    levels.push_back(Id(key));
    levels.push_back(wrapper(Dict({Id("000a"), Ref(below), Id("001b"), Ref(below)})).Label("L" + std::to_string(k)));
  }
  const std::vector<u8> doubling = DocWriter().Write(Dict(levels));
  ASSERT_LT(doubling.size(), 4096u);
  CPropTable table;
  EXPECT_EQ(CPropTable::LoadFromResImage(table, doubling.data(), u32(doubling.size())), 0);

  const int kRows = 1000;
  std::vector<Node> row, rows;
  for (int i = 0; i < kRows; ++i) row.push_back(F(float(i)));
  rows.push_back(Arr(row).Label("row"));
  for (int i = 1; i < kRows; ++i) rows.push_back(Ref("row"));
  const std::vector<u8> square = DocWriter().Write(Dict({Id("000m"), Dict({Id("_T_"), Id("v_v_float"), Id("v"), Arr(rows)})}));
  CPropTable grid;
  EXPECT_EQ(CPropTable::LoadFromResImage(grid, square.data(), u32(square.size())), 0);

  // Typed strings read id cells into texts of their own, each copy paid for: one 1,000-character
  // id named or referenced 400 times in one typed array (4 KB standing for 400 KB) is refused; the
  // text once, the text under each of 400 keys (what the saver writes for 400 equal texts) and 400
  // distinct texts of that length written out load whole.
  enum Form { kReferenced, kNamed, kArray, kArrayReferenced, kDistinct };
  const std::string text(1000, 'q');
  auto strings = [&](int copies, Form form) {
    const bool referenced = form == kReferenced || form == kArrayReferenced;
    auto value = [&](int i) {
      if (form == kDistinct) return Id(text + std::to_string(i));
      if (referenced && i > 0) return Ref("text");
      Node id = Id(text);
      if (referenced) id.Label("text");
      return id;
    };
    std::vector<Node> pairs;
    if (form == kArray || form == kArrayReferenced) {
      std::vector<Node> items;
      for (int i = 0; i < copies; ++i) items.push_back(value(i));
      pairs = {Id("000s"), Dict({Id("_T_"), Id("v_dtl_string"), Id("v"), Arr(items)})};
      return DocWriter().Write(Dict(pairs));
    }
    for (int i = 0; i < copies; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "%03ds%d", i % 1000, i);
      pairs.push_back(Id(key));
      pairs.push_back(Dict({Id("_T_"), Id("dtl_string"), Id("v"), value(i)}));
    }
    return DocWriter().Write(Dict(pairs));
  };
  for (const Form form : {kArray, kArrayReferenced}) {
    SCOPED_TRACE(int(form));
    const std::vector<u8> many = strings(400, form);
    ASSERT_LT(many.size(), 8000u);
    CPropTable refused;
    EXPECT_EQ(CPropTable::LoadFromResImage(refused, many.data(), u32(many.size())), 0);
    const std::vector<u8> once = strings(1, form);
    CPropTable one;
    ASSERT_EQ(CPropTable::LoadFromResImage(one, once.data(), u32(once.size())), 1);
  }
  for (const Form form : {kReferenced, kNamed}) {
    SCOPED_TRACE(int(form));
    const std::vector<u8> many = strings(400, form);
    CPropTable loaded;
    ASSERT_EQ(CPropTable::LoadFromResImage(loaded, many.data(), u32(many.size())), 1);
    EXPECT_EQ(loaded.Size(), 400u);
  }
  // A list the saver writes of one 80-character text a hundred times loads back whole.
  {
    CPropTable table;
    dtl::vector<dtl::basic_string<char>> list(100, dtl::basic_string<char>(std::string(80, 'd').c_str()));
    table.Add(NS("list"), list);
    const std::vector<u8> image = SavedImage(table);
    CPropTable loaded;
    ASSERT_EQ(CPropTable::LoadFromResImage(loaded, image.data(), u32(image.size())), 1);
    const auto* read = loaded.FindValue<dtl::vector<dtl::basic_string<char>>>(NS("list"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->size(), 100u);
  }
  const std::vector<u8> once = strings(1, kNamed);
  CPropTable one;
  ASSERT_EQ(CPropTable::LoadFromResImage(one, once.data(), u32(once.size())), 1);
  const dtl::basic_string<char>* read = one.FindValue<dtl::basic_string<char>>(NS("s0"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->size(), 1000u);
  const std::vector<u8> written = strings(400, kDistinct);
  CPropTable each;
  EXPECT_EQ(CPropTable::LoadFromResImage(each, written.data(), u32(written.size())), 1);
  EXPECT_EQ(each.Size(), 400u);

  // The legitimate counterpart: every table written out, deep and wide, loads whole.
  CPropTable big;
  for (u32 i = 0; i < 3000; ++i) big.Add(NS(("k" + std::to_string(i)).c_str()), i);
  CPropTable inner;
  inner.Add(NS("leaf"), 1u);
  for (int depth = 0; depth < 100; ++depth) {
    CPropTable outer;
    outer.Add(NS("inner"), inner);
    outer.Add(NS("n"), u32(depth));
    inner = outer;
  }
  big.Add(NS("deep"), inner);
  const std::vector<u8> image = SavedImage(big);
  CPropTable loaded;
  ASSERT_EQ(CPropTable::LoadFromResImage(loaded, image.data(), u32(image.size())), 1);
  EXPECT_EQ(loaded.Size(), big.Size());
}

// Tables nest at most 128 levels below the top in both directions: the deepest chain saves and
// loads back whole, one level more is refused by the save, and a hand-made resource one level
// deeper is refused by the load (and by a merge of it).
TEST_F(PropTableRes, TablesNestAtMostAHundredAndTwentyEightLevels) {
  const auto chain = [](int levels) {
    CPropTable inner;
    inner.Add(NS("Leaf"), 5u);
    for (int i = 0; i < levels; ++i) {
      CPropTable outer;
      outer.Add(NS("N"), inner);
      inner = outer;
    }
    return inner;
  };
  CPropTable deepest = chain(128);
  CPropTable loaded = RoundTrip(deepest);
  const CPropTable* at = &loaded;
  for (int i = 0; i < 128 && at; ++i) at = at->FindValue<CPropTable>(NS("N"));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at->FindValue<unsigned int>(NS("Leaf")), 5u);

  CPropTable tooDeep = chain(129);
  EditRes refused;
  CEditResRef root = refused.GetRoot();
  EXPECT_EQ(CPropTable::SaveToRes(root, tooDeep, nullptr, nullptr), 0);

  // The saved form of 129 nested tables, made without the saver.
  EditRes hostile;
  CEditResRef level = hostile.GetRoot();
  for (int i = 0; i < 129; ++i) {
    CEditResRef wrapper = level.AddPair(NS("N"), res::TYPE_DICT).value;
    wrapper.AddPair(NS("_T_"), NS("proptable"));
    level = wrapper.AddPair(NS("v"), res::TYPE_DICT).value;
  }
  level.AddPair(NS("Leaf"), 5u);
  CPropTable read;
  EXPECT_EQ(CPropTable::LoadFromRes(read, Flatten(hostile)), 0);
}

TEST_F(PropTableRes, DumpFormatsEveryValueIndentedByDepth) {
  CPropTable table = Sample();
  table.Add(NS("Ratio"), 0.25);  // no catalogue entry: the descriptor's own text
  CPropTable::Dump(table, 0);  // no sink: nothing to see, nothing changed
  CPropTable::SetDumpSink(&Collect);
  gDumped.clear();
  CPropTable::Dump(table, 0);
  EXPECT_EQ(gDumped, (std::vector<std::string>{
                         "Count: 7", "Offset: -3", "Speed: 1.500000", "Kind: Ogre", "Inner", "  Depth: 2", "Empty",
                         "Rows: 2 tables", "  [0]", "    Depth: 2", "  [1]", "Marks: [ 4 5  ]", "Wide: +4294967298",
                         "Flag: true", "Ratio: 0.250000"}));
  for (u32 i = 0; i < table.Size(); ++i) EXPECT_FALSE(table.IsModified(i));
}

}  // namespace

