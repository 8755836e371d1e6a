// The loading-screen manager: batches offered by priority (equal ones in the order they came), taken
// with their probability, a uniform or a weighted pick of their pictures, the selected location's own
// screens when no batch gives one, and descriptions from server data refused or bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "Data/CLoadingScreenManager.h"
#include "Data/CLocationsRegistry.h"
#include "Data/GameMath.h"
#include "DataTestRes.h"
#include "Game/CSingletonRepository.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using TId = qot::HashStringNS;

// The game's draws, scripted: a unit draw u is u * 2^31, an integer draw in [0, n - 1] is r % n.
std::deque<int> gDraws;
u32 gDrawn = 0;
int ScriptedDraw() {
  ++gDrawn;
  if (gDraws.empty()) return 0;
  const int r = gDraws.front();
  gDraws.pop_front();
  return r;
}
int Unit(double u) { return int(u * 2147483648.0); }

s32 gLocation = -1;
s32 SelectedLocation() { return gLocation; }

class LoadingScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    previous = SetRandomSource(&ScriptedDraw);
    gDraws.clear();
    gDrawn = 0;
    gLocation = -1;
    CLoadingScreenManager::SetSelectedLocationSource(&SelectedLocation);
    manager = CLoadingScreenManager::Get();
  }
  void TearDown() override {
    CLoadingScreenManager::SetSelectedLocationSource(nullptr);
    SetRandomSource(previous);
    CSingletonRepository::GetInstance().DestroyAll();
  }
  int Add(const char* name, const std::string& description) {
    datatest::TextRes res(description);
    return manager->AddBatch(TId(name), res.root());
  }
  // The names in offer order (names ignore case: lower-case ones print as written).
  std::string Order() const {
    std::string out;
    for (const CScreenBatchDesc* b = manager->GetFirst(); b; b = manager->GetNext(b)) out += b->mName.c_str();
    return out;
  }
  std::string Pick() {
    const resFileId screen = manager->GetLoadingScreen();
    return screen.IsEmpty() ? "" : screen.GetFileId().GetFileName().GetName().c_str();
  }
  CScreenBatchDesc* Batch(const char* name) { return const_cast<CScreenBatchDesc*>(manager->Find(TId(name))); }

  TRandomSource previous = nullptr;
  CLoadingScreenManager* manager = nullptr;
};

TEST_F(LoadingScreens, BatchesAreOfferedByPriorityAndTakenWithTheirProbability) {
  ASSERT_EQ(Add("a", "{ .priority 5 .probability 0.5 .screens [ @\"a.png\" ] }"), 1);
  ASSERT_EQ(Add("b", "{ .priority 5 .probability 1.0 .screens [ @\"b.png\" ] }"), 1);
  ASSERT_EQ(Add("c", "{ .priority 9 .probability 0.25 .screens [ @\"c.png\" ] }"), 1);
  EXPECT_EQ(Order(), "cab");

  // C refused (0.25 < 0.3), A taken (0.5 >= 0.4): one draw each, then the picture.
  gDraws = {Unit(0.3), Unit(0.4), 0};
  EXPECT_EQ(Pick(), "a");
  EXPECT_EQ(gDrawn, 2u);  // a batch of one picture draws no index
  // Neither C nor A: B (probability 1) always takes it.
  gDraws = {Unit(0.9), Unit(0.9), Unit(0.99)};
  EXPECT_EQ(Pick(), "b");

  // A batch of probability 1 first: the ones after it are never offered.
  ASSERT_EQ(Add("d", "{ .priority 20 .probability 1.0 .screens [ @\"d1.png\" @\"d2.png\" ] }"), 1);
  gDrawn = 0;
  gDraws = {Unit(0.999), 1};
  EXPECT_EQ(Pick(), "d2");
  EXPECT_EQ(gDrawn, 2u);

  manager->RemoveBatch(TId("d"));
  manager->RemoveBatch(TId("nobody"));
  EXPECT_EQ(Order(), "cab");
}

TEST_F(LoadingScreens, AWeightedBatchFavoursThePicturesShownLeast) {
  ASSERT_EQ(Add("W", "{ .weighted true .probability 1 .screens [ @\"p0.png\" @\"p1.png\" @\"p2.png\" ] }"), 1);
  CScreenBatchDesc* w = Batch("W");
  // Counts {0, 0, 0}: a uniform pick, here 1.
  gDraws = {0, 4};
  EXPECT_EQ(Pick(), "p1");
  EXPECT_EQ(w->mScreens[1].second, 1u);
  EXPECT_EQ(w->mLastShown, 1);
  // Counts {0, 1, 0}, S = 1: picture 0 weighs 1, picture 1 is skipped as the last shown, picture 2
  // weighs 1: a draw of 0.49 of the total 2 falls on picture 0, 0.5 on picture 2.
  gDraws = {0, Unit(0.49)};
  EXPECT_EQ(Pick(), "p0");
  w->mScreens[0].second = 0;
  w->mLastShown = 1;
  gDraws = {0, Unit(0.5)};
  EXPECT_EQ(Pick(), "p2");

  // Two pictures, counts {3, 0}, last shown 1: picture 0 weighs 0 and is skipped, so nothing is
  // picked and the fallback answers (no location selected: nothing).
  ASSERT_EQ(Add("T", "{ .priority 1 .weighted true .probability 1 .screens [ @\"t0.png\" @\"t1.png\" ] }"), 1);
  manager->RemoveBatch(TId("W"));
  CScreenBatchDesc* t = Batch("T");
  t->mScreens[0].second = 3;
  t->mLastShown = 1;
  gDraws = {0, 0};
  EXPECT_EQ(Pick(), "");
  EXPECT_EQ(t->mScreens[0].second, 3u);
}

TEST_F(LoadingScreens, WithoutAPictureTheSelectedLocationAnswers) {
  datatest::TempFiles files(true);
  files.Write("data/levels/locations.bin", datatest::ReadTestFile("game_data/locations.txt"));
  ASSERT_TRUE(CLocationsRegistry::Get()->Load());
  // The locations' "tip_screens" are the batch "locations"; a second batch of that name is refused
  // and the first kept.
  ASSERT_TRUE(manager->HasBatch(TId("locations")));
  EXPECT_EQ(Add("locations", "{ .priority 99 .probability 1 .screens [ @\"other.png\" ] }"), 0);
  EXPECT_EQ(manager->Find(TId("locations"))->mPriority, 1u);

  // A taken batch without pictures: later batches are not offered, the location answers.
  ASSERT_EQ(Add("empty", "{ .priority 50 .probability 1 .screens [ ] }"), 1);
  gLocation = 0;  // Harbour, with two loading screens
  gDrawn = 0;
  gDraws = {0, 1};
  EXPECT_EQ(Pick(), "harbour_b");
  EXPECT_EQ(gDrawn, 2u);
  // A selected location past the available ones, or none: nothing.
  gLocation = 40;
  EXPECT_EQ(Pick(), "");
  gLocation = -1;
  EXPECT_EQ(Pick(), "");

  // The registry takes its batch with it.
  CSingletonRepository::GetInstance().DestroyAll();
  manager = CLoadingScreenManager::Get();
  EXPECT_FALSE(manager->HasBatch(TId("locations")));
}

TEST_F(LoadingScreens, DescriptionsAreCheckedAndBounded) {
  const struct {
    const char* description;
    int added;
    float probability;
  } cases[] = {
      {"{ .screens [ @\"a.png\" ] }", 1, 0.0f},                    // never taken, but a batch
      {"{ .probability 7 .screens [ ] }", 1, 1.0f},                // clamped
      {"{ .probability -3 .screens [ ] }", 1, 0.0f},               // clamped
      {"{ .probability 0.5 }", 0, 0.0f},                           // no screens
      {"{ .probability 0.5 .screens @\"a.png\" }", 0, 0.0f},       // not an array
      {"{ .probability 0.5 .screens { .a 1 } }", 0, 0.0f},         // not an array
      {"[ 1 2 ]", 0, 0.0f},                                        // not a dictionary
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "b" + std::to_string(n++);
    EXPECT_EQ(Add(name.c_str(), c.description), c.added) << c.description;
    if (c.added) EXPECT_EQ(manager->Find(TId(name.c_str()))->mProbability, c.probability) << c.description;
  }
  // An empty name and an empty lock are refused.
  {
    datatest::TextRes res("{ .probability 1 .screens [ ] }");
    EXPECT_EQ(manager->AddBatch(TId(""), res.root()), 0);
    EXPECT_EQ(manager->AddBatch(TId("x"), resLock()), 0);
  }
  // The largest legitimate batch is taken, one picture more is refused.
  std::string big = "{ .probability 1 .weighted true .screens [";
  for (u32 i = 0; i < CScreenBatchDesc::kMaxScreens; ++i) big += " @\"s" + std::to_string(i) + ".png\"";
  EXPECT_EQ(Add("big", big + " ] }"), 1);
  EXPECT_EQ(manager->Find(TId("big"))->mScreens.size(), CScreenBatchDesc::kMaxScreens);
  EXPECT_EQ(Add("bigger", big + " @\"one_more.png\" ] }"), 0);
  // The manager holds a bounded number of batches.
  while (manager->GetBatchCount() < CLoadingScreenManager::kMaxBatches)
    ASSERT_EQ(Add(("fill" + std::to_string(manager->GetBatchCount())).c_str(), "{ .screens [ ] }"), 1);
  EXPECT_EQ(Add("past", "{ .screens [ ] }"), 0);
}

}  // namespace
