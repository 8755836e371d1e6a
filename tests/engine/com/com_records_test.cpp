// The online layer's handle pattern and its plain records, and the community name table.
#include <gtest/gtest.h>

#include <cstring>

#include "ComTest.h"
#include "com/comNames.h"
#include "com/comRecords.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;
using namespace qoz::com;

struct ComRecords : test::ComTest {};

// Counts its destructions.
struct Watched : CLeaderboardCategory {
  int* destroyed = nullptr;
  ~Watched() override { ++*destroyed; }
  qot::HashStringNS GetId() const override { return qot::HashStringNS("weekly"); }
};

TEST_F(ComRecords, HandlesShareOneObjectAndTheLastReleaseDestroysIt) {
  int destroyed = 0;
  Watched* object = cfg::CreateObject<Watched>(0);
  object->destroyed = &destroyed;
  EXPECT_EQ(object->GetRefCount(), 0);
  EXPECT_TRUE(object->Init());
  EXPECT_TRUE(object->IsActive());
  {
    comLeaderboardCategory a(object);
    EXPECT_EQ(object->GetRefCount(), 1);
    comLeaderboardCategory b = a;
    const comLeaderboardCategory& same = a;
    a = same;  // the count goes up before it goes down
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(a.GetId(), qot::HashStringNS("WEEKLY"));
    EXPECT_TRUE(a == b);
    b.Reset();
    b.Reset();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ComRecords, EmptyHandlesAnswerNeutrally) {
  const comAchievement achievement;
  const comAchievementProgress progress;
  const comScore score;
  const comImage image;
  const comLeaderboardTimeScope scope;
  EXPECT_FALSE(achievement.IsValid() || progress.IsValid() || score.IsValid() || image.IsValid() || scope.IsValid());
  EXPECT_TRUE(achievement.GetId().IsEmpty());
  EXPECT_TRUE(progress.GetId().IsEmpty());
  EXPECT_EQ(progress.GetProgress(), 0.0f);
  EXPECT_EQ(progress.GetDate().mWords[0], 0u);
  EXPECT_EQ(progress.GetDate().mWords[1], 0u);
  EXPECT_FALSE(score.GetUser().IsValid());
  EXPECT_EQ(score.GetRank(), 0);
  EXPECT_EQ(score.GetValues(), nullptr);
  EXPECT_EQ(score.GetFormattedValues(), nullptr);
  EXPECT_TRUE(scope.GetId().IsEmpty());
}

TEST_F(ComRecords, RecordsStartFromTheirInit) {
  comAchievement achievement(cfg::CreateObject<CAchievement>(0));
  CAchievement* a = achievement.Get();
  a->mMaxPoints = 50;
  a->mHidden = true;
  a->mImage.reset(cfg::CreateObject<CImage>(0));
  ASSERT_TRUE(a->Init(qot::HashStringNS("first_blood"), qot::HashStringNS("First blood")));
  EXPECT_EQ(achievement.GetId(), qot::HashStringNS("first_blood"));
  EXPECT_EQ(a->GetTitle(), qot::HashStringNS("First blood"));
  EXPECT_EQ(a->GetMaxPoints(), 0);
  EXPECT_FALSE(a->IsHidden());
  EXPECT_FALSE(a->GetImage().IsValid());

  comImage image(cfg::CreateObject<CImage>(0));
  ASSERT_TRUE(image.Get()->InitPlaceholder());
  EXPECT_EQ(image.Get()->mWidth, 1);
  EXPECT_EQ(image.Get()->mHeight, 1);
  EXPECT_EQ(std::memcmp(image.Get()->mData, "RGBA", 4), 0);
  image.Get()->End();
  EXPECT_EQ(image.Get()->mData, nullptr);
  EXPECT_FALSE(image.Get()->IsActive());
  // Bytes given to an image that is not active are not lost (the leak check sees them otherwise).
  image.Get()->SetData(reinterpret_cast<const u8*>("RGBA"), 4);
  ASSERT_TRUE(image.Get()->Init());
  EXPECT_EQ(image.Get()->mData, nullptr);
  comImage early(cfg::CreateObject<CImage>(0));
  early.Get()->SetData(reinterpret_cast<const u8*>("RGBA"), 4);
  early.Reset();

  comAchievementProgress progress(cfg::CreateObject<CAchievementProgress>(0));
  progress.Get()->mProgress = 40.0f;
  progress.Get()->mDate.mWords[1] = 7;
  ASSERT_TRUE(progress.Get()->Init());
  EXPECT_EQ(progress.GetProgress(), 0.0f);
  EXPECT_EQ(progress.GetDate().mWords[1], 0u);
}

TEST_F(ComRecords, ScoreColumnsAndWritesPastThem) {
  for (s32 columns : {-3, 0, 3}) {
    comScore score(cfg::CreateObject<CScore>(0));
    ASSERT_TRUE(score.Get()->Init(columns));
    const u32 n = columns > 0 ? u32(columns) : 0u;
    ASSERT_EQ(score.GetValues()->size(), n) << columns;
    ASSERT_EQ(score.GetFormattedValues()->size(), n) << columns;
    // Writes past the columns are ignored, not made past the record.
    score.Get()->SetValue(n, 9);
    score.Get()->SetFormattedValue(n + 5, qot::HashStringNS("9"));
    EXPECT_EQ(score.GetValues()->size(), n);
    if (n) {
      score.Get()->SetValue(n - 1, 1234);
      score.Get()->SetFormattedValue(0, qot::HashStringNS("1,234"));
      EXPECT_EQ((*score.GetValues())[n - 1], 1234u);
      EXPECT_EQ((*score.GetFormattedValues())[0], qot::HashStringNS("1,234"));
    }
  }
}

TEST_F(ComRecords, NameTableIsInternedAndIgnoresCase) {
  using namespace com::names;
  const struct {
    const qot::HashStringConst& name;
    const char* text;
  } cases[] = {
      {kAskJoinGame, "askjoingame"},   {kResponse, "response"},   {kValores, "VALORES"},
      {kTransaccion, "Transaccion"},   {kIdioma, "idioma"},       {kReportAchivementProgress, "reportachivementprogress"},
      {kPlayerIdRemitente, "playeridremitente"}, {kEXTERNAL_ID_CONNECTED_TYPE, "external_id_connected_type"},
      {kGlenwicklite, "GlenwickLite"}, {kQozavia, "qozavia"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.name.IsEmpty()) << c.text;
    EXPECT_EQ(c.name.Get(), qot::HashStringNS(c.text)) << c.text;
  }
  // Spelt otherwise, a key is another key.
  EXPECT_NE(kReportAchivementProgress.Get(), qot::HashStringNS("ReportAchievementProgress"));
  EXPECT_NE(kTransaccion.Get(), qot::HashStringNS("Transaction"));
}

}  // namespace
