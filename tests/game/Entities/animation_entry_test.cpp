#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "Entities/CAnimation.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {
namespace {

using datatest::TextRes;
using game::CAnimation;
using game::CAnimationData;

class AnimationEntry : public AnimationTest {
 protected:
  // Variants of the named files ("" for a variant without animation).
  void Init(CAnimationData& data, const std::vector<std::string>& names, u32 flags, const char* entry = "{ }") {
    dtl::svector<resFileId> files;
    for (const std::string& name : names) files.push_back(name.empty() ? resFileId() : resFileId(name.c_str()));
    TextRes doc(entry);
    ASSERT_TRUE(data.Init("walk", files, flags, doc.root()));
  }
  // The position in file order of each pick, at the given clock times.
  static std::string Picks(CAnimationData& data, const std::vector<s64>& times) {
    std::string out;
    for (s64 t : times) {
      SetNow(t);
      const CAnimation* picked = data.Pick();
      int index = -1;
      for (u32 i = 0; i < data.GetVariantCount(); ++i)
        if (data.GetVariant(i) == picked) index = int(i);
      out += (out.empty() ? "" : " ") + std::to_string(index);
    }
    return out;
  }
  void SetUp() override {
    AnimationTest::SetUp();
    WriteFile("a.txt", Walk(3, 4, 0));
    WriteFile("b.txt", Walk(0, 0, 2));
    WriteFile("c.txt", Walk(1, 0, 0));
  }
};

TEST_F(AnimationEntry, VariantsHoldTheirResourceAndRootDistance) {
  CAnimationData data;
  Init(data, {"a.txt", "missing.txt", "", "b.txt"}, CAnimationData::kFlagBlend, "{ .loop true }");
  // The file that does not load is left out; the others keep the given order.
  ASSERT_EQ(data.GetVariantCount(), 3u);
  const CAnimation* a = data.GetVariant(0);
  EXPECT_EQ(a->GetLength(), 1000);
  EXPECT_NEAR(a->rootDistance, 5.0f, 1e-4f);
  EXPECT_STREQ(a->GetName(), "walk");
  EXPECT_TRUE(a->IsLooping());
  EXPECT_TRUE(a->IsBlend());
  EXPECT_TRUE(a->IsNotKeep());
  const CAnimation* none = data.GetVariant(1);
  EXPECT_FALSE(none->GetResource().IsValid());
  EXPECT_EQ(none->GetLength(), -1);
  EXPECT_EQ(none->rootDistance, 0.0f);
  EXPECT_NEAR(data.GetVariant(2)->rootDistance, 2.0f, 1e-4f);

  CAnimationData keep;
  Init(keep, {""}, CAnimationData::kFlagKeep);
  EXPECT_FALSE(keep.GetVariant(0)->IsNotKeep());
  EXPECT_FALSE(keep.GetVariant(0)->IsLooping());

  // Outside a table: no owner, no options; actions give it a resource of their own.
  CAnimation loose;
  EXPECT_FALSE(loose.Init(nullptr, resFileId("a.txt")));
  EXPECT_EQ(loose.GetName(), nullptr);
  EXPECT_FALSE(loose.IsNotKeep());
  EXPECT_EQ(loose.GetLength(), -1);
  loose.SetResource(a->GetResource());
  EXPECT_EQ(loose.GetLength(), 1000);

  CAnimationData empty;
  Init(empty, {"missing.txt"}, 0);
  EXPECT_EQ(empty.GetVariantCount(), 0u);
  EXPECT_EQ(empty.Pick(), nullptr);
  CAnimationData emptySeq;
  Init(emptySeq, {}, CAnimationData::kFlagSeq);
  EXPECT_EQ(emptySeq.Pick(), nullptr);
}

TEST_F(AnimationEntry, PicksAvoidRepeatsWithinASecondOrRotate) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    u32 flags;
    std::vector<int> draws;
    std::vector<s64> times;
    const char* picks;
  };
  const Case cases[] = {
      {"seq rotates in file order whatever the time", {"a.txt", "b.txt", "c.txt"}, CAnimationData::kFlagSeq, {2, 2, 2, 2},
       {0, 0, 5000, 5001, 5002}, "0 1 2 0 1"},
      // A draw of 1 is the second candidate in file order.
      {"a draw picks among the variants free for a second", {"a.txt", "b.txt"}, 0, {1, 7}, {5000, 5100}, "1 0"},
      {"all recently picked: any, drawn from all", {"a.txt", "b.txt"}, 0, {1, 1, 1}, {5000, 5100, 5200}, "1 0 1"},
      {"the second after a pick frees it again", {"a.txt", "b.txt"}, 0, {0, 0, 0}, {5000, 5100, 6000, 6100}, "0 1 0 1"},
      {"one variant answers within the second too", {"a.txt"}, 0, {0, 0}, {5000, 5001}, "0 0"},
      // Right after start-up no variant has been free for a second yet.
      {"start-up falls back to a draw from all", {"a.txt", "b.txt", "c.txt"}, 0, {2, 1}, {10, 20}, "2 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestartClock();
    CAnimationData data;
    Init(data, c.files, c.flags);
    Draws(c.draws);
    EXPECT_EQ(Picks(data, c.times), c.picks);
  }
}

TEST_F(AnimationEntry, ASeededPickRepeatsFromRunToRun) {
  // The C library's generator behind the draws, seeded: two entries of the same files pick alike.
  game::SetRandomSource(nullptr);
  std::string first, second;
  for (std::string* out : {&first, &second}) {
    RestartClock();
    CAnimationData data;
    Init(data, {"a.txt", "b.txt", "c.txt"}, 0);
    srand(1234);
    *out = Picks(data, {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000});
  }
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace qoz::test
