// The GUI assets cache over the GUI's asset manager: what it keeps, the order it evicts in and the
// limits of its two modes.
#include "GameControlsFixture.h"
#include "GuiControls/CGUIAssetsCache.h"

namespace qoz::test {
namespace {

using game::CGUIAssetsCache;

u64 gCacheNow = 5000;
u64 CacheNow() { return gCacheNow; }

class AssetsCache : public GameControlsTest<> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    gCacheNow = 5000;
    cache = CGUIAssetsCache::Get();
    cache->SetClock(&CacheNow);
  }
  // A picture of width x height texels, asked for at the given second.
  void Add(const std::string& name, u32 width, u32 height, u64 second = 5) {
    Sizes()[name] = {width, height};
    gCacheNow = second * 1000;
    ASSERT_FALSE(cache->GetSprite(resFileId(name.c_str())).mTexture.IsEmpty()) << name;
  }
  bool Holds(const char* name) const { return cache->FindSlot(resFileId(name)) != nullptr; }

  CGUIAssetsCache* cache = nullptr;
};

TEST_F(AssetsCache, RequestsAreServedFromTheSlotAndAtlasSpritesAreNeverKept) {
  Add("icon.png", 8, 16);
  gCacheNow = 9500;
  const gfxGuiSpriteDesc again = cache->GetSprite(resFileId("icon.png"));
  EXPECT_FLOAT_EQ(again.mHeight, 16.0f);
  EXPECT_EQ(Loads().size(), 1u);
  const auto* slot = cache->FindSlot(resFileId("icon.png"));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->mUses, 2u);
  EXPECT_EQ(slot->mBytes, 8 * 16 * 4);
  EXPECT_EQ(slot->mLastUsed, 9u);

  Sizes()["gui.tex"] = {64, 32};
  Write("gui.tex", R"({ .SizeX 64 .SizeY 32 .Elements { ."ok.png" { .X 0 .Y 0 .sizeX 32 .sizeY 16 } } })");
  ASSERT_TRUE(mAssets->AddAtlas(resFileId("gui.tex")));
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(cache->GetSprite(resFileId("gui/ok.png")).mWidth, 32.0f);
  EXPECT_EQ(cache->GetCount(), 1u);
  EXPECT_EQ(cache->Report().size(), 1u);
}

TEST_F(AssetsCache, AnEmptyAnswerIsNotKeptSoThePictureLoadsOnceItCan) {
  // Without a GUI system, or for a file that does not load, the answer has no texture.
  EXPECT_TRUE(cache->GetSprite(resFileId("missing_icon.png")).mTexture.IsEmpty());
  EXPECT_EQ(cache->GetCount(), 0u);
  mAssets->SetLoader(nullptr);  // nothing loads now
  EXPECT_TRUE(cache->GetSprite(resFileId("later.png")).mTexture.IsEmpty());
  mAssets->SetLoader(&LoadForTest);
  EXPECT_FALSE(cache->GetSprite(resFileId("later.png")).mTexture.IsEmpty());
  EXPECT_EQ(cache->GetCount(), 1u);
}

TEST_F(AssetsCache, TrimmingEvictsLargestAndOldestFirstDownToTheReduction) {
  // Eight 2 MiB pictures make exactly the limit: nothing goes.
  for (u32 i = 0; i < 8; ++i) Add("big" + std::to_string(i) + ".png", 1024, 512, 10 + i);
  Add("floor.png", 64, 64, 1);   // exactly 16 KiB: never evicted
  Add("small.png", 32, 32, 1);
  cache->Erase(resFileId("floor.png"));
  cache->Erase(resFileId("small.png"));
  cache->Erase(resFileId("nothing.png"));  // not held: nothing happens
  EXPECT_EQ(cache->GetTotalBytes(), 16777216);
  cache->Trim();
  EXPECT_EQ(cache->GetCount(), 8u);

  // A texel more passes the limit: the oldest 2 MiB picture goes, and the next, since 14 MiB and a
  // little is still above the target; the floor-sized picture stays.
  Add("floor.png", 64, 64, 1);
  Add("one.png", 1, 1, 1);
  EXPECT_EQ(cache->GetTotalBytes(), 16777216 + 16384 + 4);
  cache->Trim();
  EXPECT_FALSE(Holds("big0.png"));
  EXPECT_FALSE(Holds("big1.png"));
  EXPECT_TRUE(Holds("big2.png"));
  EXPECT_TRUE(Holds("floor.png"));
  EXPECT_LE(cache->GetTotalBytes(), 14680064);
  EXPECT_EQ(cache->GetTotalBytes(), 6 * 2097152 + 16384 + 4);
}

TEST_F(AssetsCache, SlotsAtTheFloorStayEvenAboveTheLimit) {
  // 1,025 pictures of 64 x 64 (16 KiB each) pass 16 MiB; none is larger than the floor.
  for (u32 i = 0; i < 1025; ++i) Add("tile" + std::to_string(i) + ".png", 64, 64);
  EXPECT_GT(cache->GetTotalBytes(), 16777216);
  cache->Trim();
  EXPECT_EQ(cache->GetCount(), 1025u);
}

TEST_F(AssetsCache, TheReportOrdersBySizeThenAgeThenUses) {
  Add("a.png", 16, 16, 20);
  Add("b.png", 16, 16, 10);
  Add("c.png", 16, 16, 10);
  gCacheNow = 10000;
  cache->GetSprite(resFileId("b.png"));  // used twice, still at second 10
  Add("d.png", 32, 32, 30);
  const auto report = cache->Report();
  ASSERT_EQ(report.size(), 4u);
  const char* order[] = {"d.png", "c.png", "b.png", "a.png"};
  for (u32 i = 0; i < 4; ++i) EXPECT_STREQ(report[i].mFile.GetFullPath(), order[i]) << i;
}

TEST_F(AssetsCache, AFlushEmptiesTheCacheAndALanguageChangeFlushesIt) {
  Add("text.png", 16, 16);
  Add("floor.png", 64, 64);
  Add("big.png", 256, 256);
  cache->SetMode(CGUIAssetsCache::MODE_FLUSH);
  cache->Trim();
  EXPECT_EQ(cache->GetCount(), 0u);
  cache->SetMode(CGUIAssetsCache::MODE_NORMAL);

  Add("text.png", 16, 16);
  EXPECT_EQ(cache->FindSlot(resFileId("text.png"))->mUses, 1u);  // loaded again
  CGUIAssetsCache::FlushIfExists();
  EXPECT_EQ(cache->GetCount(), 0u);
  EXPECT_EQ(cache->GetMode(), CGUIAssetsCache::MODE_NORMAL);
}

}  // namespace
}  // namespace qoz::test
