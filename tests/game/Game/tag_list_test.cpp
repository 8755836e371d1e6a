// Tag lists, filled by hand and from resources.
#include <gtest/gtest.h>

#include <string>

#include "Game/CTagList.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using Tag = CTagList::TTag;

CTagList Of(std::initializer_list<const char*> names) {
  CTagList list;
  for (const char* n : names) list.Add(Tag(n));
  return list;
}

struct Doc {
  res::CRes res;
  explicit Doc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, res)) << text;
  }
  resLock Key(const char* key) { return resLock(&res).DictFind(key); }
};

TEST(TagList, AddContainsAndCaseInsensitivity) {
  CTagList list;
  EXPECT_FALSE(list.Contains(Tag("x")));
  list.Add(Tag("Enemy"));
  list.Add(Tag("ENEMY"));
  list.Add(Tag(""));
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_TRUE(list.Contains(Tag("enemy")));
  EXPECT_TRUE(list.Contains(Tag()));
  EXPECT_STREQ(list.GetTag(0).c_str(), "Enemy");
  EXPECT_TRUE(list.GetTag(9).IsEmpty());
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(TagList, EqualityAndContainsAll) {
  EXPECT_TRUE(Of({"a", "b"}) == Of({"b", "A"}));
  EXPECT_FALSE(Of({"a"}) == Of({"a", "b"}));
  EXPECT_FALSE(Of({"a", "b"}) == Of({"a", "c"}));
  const CTagList big = Of({"a", "b", "c"});
  const CTagList empty;
  EXPECT_TRUE(big.ContainsAll(&empty));
  EXPECT_FALSE(big.ContainsAll(nullptr));
  const CTagList ab = Of({"B", "a"}), ad = Of({"a", "d"});
  EXPECT_TRUE(big.ContainsAll(&ab));
  EXPECT_FALSE(big.ContainsAll(&ad));
  EXPECT_FALSE(empty.ContainsAll(&ab));
}

TEST(TagList, CopiesKeepOrderWithoutDuplicates) {
  const CTagList source = Of({"c", "a", "b"});
  CTagList copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_STREQ(copy.GetTag(0).c_str(), "c");
  CTagList other = Of({"z"});
  other = source;
  EXPECT_EQ(other.GetCount(), 3u);
  EXPECT_FALSE(other.Contains(Tag("z")));
  CTagList& same = other;
  other = same;
  EXPECT_EQ(other.GetCount(), 3u);
  EXPECT_STREQ(other.GetTag(2).c_str(), "b");
}

TEST(TagList, LoadsASingleTagOrAnArray) {
  Doc doc(R"({ .tags [ Enemy enemy Boss ] .one "Hero" .mixed [ 5 "x" X 2.5 ] .empty [ ] })");
  CTagList list = Of({"old"});
  EXPECT_EQ(list.Load(doc.Key("tags")), 1);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_TRUE(list.Contains(Tag("ENEMY")));
  EXPECT_TRUE(list.Contains(Tag("boss")));
  EXPECT_FALSE(list.Contains(Tag("old")));

  EXPECT_EQ(list.Load(doc.Key("one")), 1);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_TRUE(list.Contains(Tag("hero")));

  // Numbers contribute the empty tag, once.
  EXPECT_EQ(list.Load(doc.Key("mixed")), 1);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_TRUE(list.Contains(Tag()));
  EXPECT_TRUE(list.Contains(Tag("x")));

  EXPECT_EQ(list.Load(doc.Key("empty")), 1);
  EXPECT_EQ(list.GetCount(), 0u);

  list.Add(Tag("kept"));
  EXPECT_EQ(list.Load(resLock()), 0);
  EXPECT_EQ(list.Load(doc.Key("missing")), 0);
  EXPECT_TRUE(list.Contains(Tag("kept")));
}

}  // namespace
