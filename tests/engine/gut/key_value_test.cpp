// The key-value provider: when the change time moves, kinds replaced and refused, bools of floats,
// colours and ids, merging, and the saved form read back.
#include <memory>

#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "support/GutRuntime.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

class KeyValue : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Made after the string tables restart: a name interned before would not survive it.
    provider = std::make_unique<gui::CKeyValueProvider>(NS("v"), true);
    manager.RegisterProvider(provider.get());
  }
  void TearDown() override {
    manager.UnregisterProvider(provider.get());
    provider.reset();
    RuntimeTest::TearDown();
  }
  gui::CGameDataManager manager;
  std::unique_ptr<gui::CKeyValueProvider> provider;

};

TEST_F(KeyValue, ChangeTimesKindsAndBools) {
  TSampleDoc d("[ v x ]");
  gui::CGameDataQuery q;
  manager.BindParameter(&q, d.Lock());
  ASSERT_TRUE(q.IsBound());
  ASSERT_EQ(q.mKey, NS("x"));
  provider->SetFloat(NS("x"), 2.0f);
  const u32 set = provider->GetChangeStamp();
  provider->SetFloat(NS("x"), 2.0f);
  EXPECT_EQ(provider->GetChangeStamp(), set) << "the same value changes nothing";
  q.SetBool(true);
  q.SetBool(true);
  const u32 once = provider->GetChangeStamp();
  q.SetBool(true);
  EXPECT_GT(provider->GetChangeStamp(), once) << "SetBool moves the time on every call";

  provider->SetString(NS("x"), "text");
  provider->SetFloat(NS("x"), 0.0f);
  EXPECT_FLOAT_EQ(provider->GetFloat(NS("x")), 0.0f);
  EXPECT_STREQ(provider->GetString(NS("x")), "");  // the float replaced the text
  for (const auto& c : {std::pair<float, bool>{0.7f, false}, {1.0f, true}, {-1.0f, false}, {3.5f, true}}) {
    provider->SetFloat(NS("x"), c.first);
    EXPECT_EQ(q.GetBool(), c.second) << c.first;
  }
}

TEST_F(KeyValue, ColoursIdsAndTheSavedForm) {
  provider->SetColor(NS("tint"), 1.0f, 0.5f, 0.25f, 1.0f);
  provider->SetIdIfMissing(NS("mode"), "deathmatch");
  provider->SetIdIfMissing(NS("mode"), "other");
  provider->SetString(NS("name"), "Quill");
  provider->SetColor(NS("name"), 0, 0, 0, 0);  // not a colour: left alone
  EXPECT_STREQ(provider->GetString(NS("name")), "Quill");
  EXPECT_STREQ(provider->GetString(NS("mode")), "deathmatch");
  TSampleDoc d("[ v tint ]");
  gui::CGameDataQuery q;
  manager.BindParameter(&q, d.Lock());
  EXPECT_FLOAT_EQ(q.GetColor().g, 0.5f);
  TSampleDoc absent("[ v nothing ]");
  gui::CGameDataQuery none;
  manager.BindParameter(&none, absent.Lock());
  EXPECT_FLOAT_EQ(none.GetColor().a, 0.0f);

  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  provider->Save(root);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  gui::CKeyValueProvider back(NS("w"), true);
  back.SetFloat(NS("stale"), 1.0f);
  EXPECT_TRUE(back.Load(resLock(&flat)));
  EXPECT_FALSE(back.HasKey(NS("stale"))) << "the saved values replace the current ones";
  EXPECT_FLOAT_EQ(back.GetColor(NS("tint")).b, 0.25f);
  EXPECT_STREQ(back.GetString(NS("mode")), "deathmatch");
  EXPECT_STREQ(back.GetString(NS("name")), "Quill");

  // A dictionary without "data" keeps the values and still moves the time.
  const u32 before = back.GetChangeStamp();
  TSampleDoc empty("{ }");
  EXPECT_TRUE(back.Load(empty.Lock()));
  EXPECT_STREQ(back.GetString(NS("name")), "Quill");
  EXPECT_GT(back.GetChangeStamp(), before);
}

TEST_F(KeyValue, MergeReplacesSameKindsAndReportsConflicts) {
  TSampleDoc stored("{ .a 2 .b 3.0 .c \"keep\" }");
  ASSERT_TRUE(provider->Merge(stored.Lock()));
  const u32 time = provider->GetChangeStamp();
  TSampleDoc incoming("{ .a 1 .b \"text\" .d [ 1 2 3 4 ] }");
  EXPECT_FALSE(provider->Merge(incoming.Lock()));
  EXPECT_EQ(provider->GetInt(NS("a")), 1);
  EXPECT_FLOAT_EQ(provider->GetFloat(NS("b")), 3.0f);
  EXPECT_FLOAT_EQ(provider->GetColor(NS("d")).a, 4.0f);
  EXPECT_EQ(provider->GetChangeStamp(), time);
  EXPECT_TRUE(provider->Merge(resLock()));
}

}  // namespace

namespace {
using namespace qoz;
using namespace qoz::test;

// A save holding many pairs loads in time that grows with its size (each pair is not looked for
// among all pairs read before it).
TEST_F(KeyValue, ALargeSaveLoadsInTimeLinearInItsSize) {
  constexpr u32 kPairs = 120000;
  std::string text = "{ .data { ";
  for (u32 i = 0; i < kPairs; ++i) text += ".k" + std::to_string(i) + " " + std::to_string(i) + " ";
  text += "} }";
  TSampleDoc big(text.c_str());
  ASSERT_TRUE(big.ok);
  provider->SetInt(NS("stale"), 5);
  EXPECT_TRUE(provider->Load(big.Lock()));
  EXPECT_EQ(provider->GetCount(), kPairs);
  EXPECT_FALSE(provider->HasKey(NS("stale")));
  EXPECT_EQ(provider->GetInt(NS("k0")), 0);
  EXPECT_EQ(provider->GetInt(NS("k119999")), 119999);

  // The older flat form is laid over the current values: known keys replaced, new ones added.
  TSampleDoc flat("{ .k5 -1 .fresh 8 }");
  ASSERT_TRUE(flat.ok);
  EXPECT_TRUE(provider->Load(flat.Lock()));
  EXPECT_EQ(provider->GetCount(), kPairs + 1);
  EXPECT_EQ(provider->GetInt(NS("k5")), -1);
  EXPECT_EQ(provider->GetInt(NS("fresh")), 8);
}
}  // namespace
