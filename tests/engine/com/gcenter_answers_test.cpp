// The Game Center layer's reading of the game service's progress answer: percentages go on as the
// platform gives them, beyond 100 too, but one that is not a finite number refuses the answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ComTest.h"
#include "com/comDocuments.h"
#include "com/gcenter/CAchievementMgr_GCenter.h"
#include "res/EditRes.h"
#include "res/StrData.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;

TEST_F(ComTest, ProgressPercentagesThatAreNotNumbersRefuseTheAnswer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    const char* what;
    float percent;
    bool taken;
  } cases[] = {
      {"half", 50.5f, true}, {"past the top", 150.0f, true}, {"below nothing", -3.0f, true},
      {"not a number", nan, false}, {"infinite", inf, false}, {"minus infinite", -inf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    res::EditRes answerEdit;
    auto list = answerEdit.GetRoot().AddPair(NS("Achievements"), res::TYPE_ARRAY);
    ASSERT_TRUE(list.ok);
    for (float percent : {10.0f, c.percent}) {
      auto item = list.value.Add(res::TYPE_DICT);
      ASSERT_TRUE(item.ok);
      ASSERT_TRUE(item.element.AddPair(NS("Identifier"), res::StrData("quill.first")).ok);
      ASSERT_TRUE(item.element.AddPair(NS("PercentComplete"), percent).ok);
    }
    res::CRes answer;
    ASSERT_TRUE(res::EditRes::ToRes(answerEdit, answer));
    res::EditRes out;
    auto records = out.GetRoot().AddPair(NS("Achievements"), res::TYPE_ARRAY);
    ASSERT_TRUE(records.ok);
    EXPECT_EQ(com::AddProgressFromAnswer(resLock(&answer), records.value), c.taken);
    if (!c.taken) continue;
    res::CRes written;
    ASSERT_TRUE(res::EditRes::ToRes(out, written));
    const resLock array = resLock(&written).DictFind("Achievements");
    ASSERT_EQ(array.GetSize(), 2u);
    float progress = 0;
    com::ReadProgressRecord(array.Item(1u), nullptr, &progress, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(progress, c.percent);
  }
}

}  // namespace
}  // namespace qoz::test
