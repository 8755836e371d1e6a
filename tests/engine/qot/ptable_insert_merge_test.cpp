// Typed insertion into property tables (one entry per name and value type) and the merge of
// array-typed properties against a reference table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qot/debug/assert.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/MergeVectorTypeInPropTable.h"
#include "qot/strings/HashString.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using Str = dtl::basic_string<char>;
using Floats = dtl::vector<float>;

class TypedInsertion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }
};

TEST_F(TypedInsertion, FindsTheFirstEntryOfNameAndType) {
  CPropTable t;
  EXPECT_EQ(t.AddUnique<int>("hp", 10, true), 0u);
  ASSERT_TRUE(t.HasBody());
  EXPECT_EQ(t.GetBody()->GetRefCount(), 1);
  EXPECT_EQ(t.GetValues()->GetChangeCounter(), 1u);
  t.Add<int>("hp", 99);  // a second entry of the same name and type, by another way in

  struct Case {
    const char* name;
    int value;
    bool replace;
    u32 pos;
    int stored;
    bool marked;
    u32 size;
  } const cases[] = {
      {"hp", 20, false, 0, 10, false, 2},  // kept: value, mark and counter untouched
      {"HP", 30, true, 0, 30, true, 2},    // other letter case is the same name; the first match wins
      {"mp", 5, false, 2, 5, false, 3},    // absent: appended whatever replace says
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 counter = t.GetValues()->GetChangeCounter();
    EXPECT_EQ(t.AddUnique<int>(c.name, c.value, c.replace), c.pos);
    EXPECT_EQ(*t.GetValue<int>(c.pos), c.stored);
    EXPECT_EQ(t.IsModified(c.pos), c.marked);
    EXPECT_EQ(t.Size(), c.size);
    EXPECT_EQ(t.GetValues()->GetChangeCounter(), counter + (c.size > 2 ? 1u : 0u));
  }
  EXPECT_EQ(*t.GetValue<int>(1), 99);

  // The same name with another type is another entry, appended at the end.
  EXPECT_EQ(t.AddUnique<float>("hp", 1.5f, true), 3u);
  EXPECT_EQ(t.Find<float>("hp"), 3);

  // A by-reference entry is written through its pointer; the slot keeps the pointer.
  int external = 1;
  CPropTable byRef;
  byRef.AddByRef("x", &external);
  EXPECT_EQ(byRef.AddUnique<int>("x", 7, true), 0u);
  EXPECT_EQ(external, 7);
  EXPECT_EQ(byRef.GetValue<int>(0), &external);
}

TEST_F(TypedInsertion, ReplaceKeepsStorageAndHandlesItsOwnValue) {
  CPropTable t;
  t.AddUnique<Floats>("v", Floats{1, 2, 3, 4, 5}, true);
  Floats* stored = t.GetValueW<Floats>(0);
  const u32 capacity = stored->capacity();
  t.ClearModified();

  // The stored vector itself: nothing copied, still marked.
  EXPECT_EQ(t.AddUnique<Floats>("v", *stored, true), 0u);
  EXPECT_EQ(stored->size(), 5u);
  EXPECT_TRUE(t.IsModified(0));

  EXPECT_EQ(t.AddUnique<Floats>("v", Floats(), true), 0u);
  EXPECT_TRUE(stored->empty());
  EXPECT_EQ(stored->capacity(), capacity);

  t.AddUnique<Str>("s", Str("text"), true);
  t.AddUnique<Str>("s", Str(), true);
  EXPECT_EQ(t.FindValue<Str>("s")->size(), 0u);
  EXPECT_STREQ(t.FindValue<Str>("s")->c_str(), "");

  // An inner vector of a stored nested value, given for an entry of the inner type under the same
  // name: a new entry, copied while the table's storage may move.
  using Nested = dtl::vector<Floats>;
  t.AddUnique<Nested>("n", Nested{Floats{1, 2}, Floats{3}}, true);
  const Nested* nested = t.FindValue<Nested>("n");
  t.AddUnique<Floats>("n", (*nested)[0], true);
  ASSERT_NE(t.FindValue<Floats>("n"), nullptr);
  EXPECT_EQ(*t.FindValue<Floats>("n"), (Floats{1, 2}));

  // A value of the table used for a new entry: the buffer moves under the insertion.
  for (int i = 0; i < 8; ++i) {
    const Str& first = *t.FindValue<Str>("s");
    const u32 pos = t.AddUnique<Str>(NS(("copy" + std::to_string(i)).c_str()), first, true);
    EXPECT_STREQ(t.GetValue<Str>(pos)->c_str(), "");
  }
  t.AddUnique<Str>("s", Str("long enough text"), true);
  const u32 pos = t.AddUnique<Str>("again", *t.FindValue<Str>("s"), true);
  EXPECT_STREQ(t.GetValue<Str>(pos)->c_str(), "long enough text");

  // Interned values: an equal id leaves the stored item as it was.
  CPropTable ids;
  ids.AddUnique<CS>("id", CS("Quill"), true);
  const CS before = *ids.FindValue<CS>("id");
  ids.AddUnique<CS>("id", CS("Quill"), true);
  EXPECT_EQ(*ids.FindValue<CS>("id"), before);
  EXPECT_TRUE(ids.IsModified(0));
}

// A record whose children are records of its own kind: one element's child list, handed back as
// the whole list, lives inside the storage the replacement empties first.
struct TNode {
  int value = 0;
  dtl::vector<TNode> children;
};

TEST_F(TypedInsertion, AListReplacedByTheChildListOfItsOwnElement) {
  dtl::vector<TNode> list;
  TNode first;
  first.value = 1;
  for (int v : {2, 3, 4}) {
    TNode child;
    child.value = v;
    first.children.push_back(child);
  }
  list.push_back(first);
  TNode second;
  second.value = 5;
  list.push_back(second);

  TPropReplace<dtl::vector<TNode>>::Assign(list, list[0].children);
  ASSERT_EQ(list.size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].value, int(i) + 2);
    EXPECT_TRUE(list[i].children.empty());
  }
  // The list given back as itself stays as it is.
  TPropReplace<dtl::vector<TNode>>::Assign(list, list);
  EXPECT_EQ(list.size(), 3u);
}

int gReports = 0;
void CountReport(u8*, int, int, u32, const char*, int, const char*, const char*) { ++gReports; }

TEST_F(TypedInsertion, WithoutAHolderNothingIsInserted) {
  DestroyPropHolder();
  const auto previous = qot::dbg::GetAssertHandler();
  qot::dbg::SetAssertHandler(&CountReport);
  gReports = 0;
  CPropTable t;
  const u32 pos = t.AddUnique<Floats>("v", Floats{1}, true);
  const u32 size = t.Size();
  qot::dbg::SetAssertHandler(previous);
  ASSERT_TRUE(CreatePropHolder());
  EXPECT_EQ(pos, CPropTable::npos);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(gReports, 1);
}

class ArrayMerge : public TypedInsertion {};

template <class X>
void ExpectMerge(const X& value, const X& reference, bool expectChanged) {
  CPropTable table;
  table.AddUnique<X>("key", reference, true);
  table.ClearModified();
  bool changed = !expectChanged;
  EXPECT_TRUE(qot::template_MergeVectorTypeInPropTable(value, reference, NS("key"), &table, &changed));
  EXPECT_EQ(changed, expectChanged);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.IsModified(0), expectChanged);
  if (expectChanged) {
    EXPECT_EQ(table.FindValue<X>("key")->size(), value.size());
  }
}

TEST_F(ArrayMerge, StoresOnlyWhatDiffers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  {
    SCOPED_TRACE("floats");
    ExpectMerge(Floats(), Floats(), false);
    ExpectMerge(Floats{1, 2}, Floats{1, 2, 3}, true);  // a prefix is another length
    ExpectMerge(Floats(), Floats{1}, true);
    ExpectMerge(Floats{0.0f, 1}, Floats{-0.0f, 1}, false);
    ExpectMerge(Floats{1, 2}, Floats{1, 2.5f}, true);
    const Floats withNan{1, nan};
    ExpectMerge(withNan, withNan, true);  // a NaN never equals, itself included
    EXPECT_FALSE(withNan == withNan);
  }
  {
    SCOPED_TRACE("ids and strings");
    using Ids = dtl::vector<NS>;
    ExpectMerge(Ids{NS("Arena")}, Ids{NS("ARENA")}, false);
    using CIds = dtl::vector<CS>;
    ExpectMerge(CIds{CS("Arena")}, CIds{CS("ARENA")}, true);
    using Strs = dtl::vector<Str>;
    ExpectMerge(Strs{Str("a"), Str()}, Strs{Str("a"), Str("")}, false);
    ExpectMerge(Strs{Str("a")}, Strs{Str("A")}, true);
    static const char text1[] = "same", text2[] = "same";
    using Texts = dtl::vector<const char*>;
    ExpectMerge(Texts{text1}, Texts{text1}, false);
    ExpectMerge(Texts{text1}, Texts{text2}, true);  // compared by address
  }
  {
    SCOPED_TRACE("nested");
    using Nested = dtl::vector<dtl::vector<int>>;
    ExpectMerge(Nested{{}, {1}}, Nested{{}, {1}}, false);
    ExpectMerge(Nested{{1}}, Nested{{1}, {1}}, true);
    ExpectMerge(Nested{{1, 2}}, Nested{{1, 3}}, true);
  }
  {
    SCOPED_TRACE("maps");
    using Map = dtl::map<NS, int>;
    Map a, b, c;
    a.insert(NS("gold"), 5);
    b.insert(NS("gems"), 5);
    c.insert(NS("GOLD"), 5);
    using Maps = dtl::vector<Map>;
    // The same values under other keys are another map: dropping it would lose the new keys.
    ExpectMerge(Maps{a}, Maps{b}, true);
    ExpectMerge(Maps{a}, Maps{c}, false);
  }
}

TEST_F(ArrayMerge, AppendsWhenTheTableLacksItAndAllowsNoFlag) {
  CPropTable table;
  table.Add<int>("key", 3);
  EXPECT_TRUE(qot::template_MergeVectorTypeInPropTable(Floats{1}, Floats{}, NS("key"), &table, nullptr));
  EXPECT_EQ(table.Size(), 2u);
  EXPECT_EQ(table.Find<Floats>("key"), 1);
  EXPECT_TRUE(qot::template_MergeVectorTypeInPropTable(Floats{1}, Floats{1}, NS("key"), &table, nullptr));
  EXPECT_EQ(table.Size(), 2u);
  EXPECT_FALSE(table.IsModified(1));
}

// A table is needed only when the values differ; without one the merge is reported and nothing is
// touched.
TEST_F(ArrayMerge, AMergeIntoNoTableIsReported) {
  const auto previous = qot::dbg::GetAssertHandler();
  qot::dbg::SetAssertHandler(&CountReport);
  gReports = 0;
  bool changed = true;
  const bool same = qot::template_MergeVectorTypeInPropTable(Floats{1}, Floats{1}, NS("key"), nullptr, &changed);
  const int reportsWhenEqual = gReports;
  const bool changedWhenEqual = changed;
  const bool differs = qot::template_MergeVectorTypeInPropTable(Floats{1}, Floats{2}, NS("key"), nullptr, nullptr);
  qot::dbg::SetAssertHandler(previous);
  EXPECT_TRUE(same);
  EXPECT_EQ(reportsWhenEqual, 0);
  EXPECT_FALSE(changedWhenEqual);
  EXPECT_TRUE(differs);
  EXPECT_EQ(gReports, 1);
}

}  // namespace
