// The bloom chain on the 3D layer "SceneDraw" is a level's own: attached once a level whose
// description asks for it has loaded, taken off when that level goes, and never there for a level
// that does not ask (or whose game parameters keep bloom off).
#include <gtest/gtest.h>

#include "Data/CGameParams.h"
#include "Level/CLevelCarpet.h"
#include "LevelFixture.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGui.h"
#include "gfx/api/GuiHandles.h"
#include "phy/PhyModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"

namespace qoz::test {
namespace {

using namespace game;

class LevelBloomTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    LoadGraphics();
    ASSERT_TRUE(phy::Init(nullptr));
    // The game's own chain and its filters' shaders.
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &mData);
    const gfxGui gui = gfx::CAPI::GetGui();
    ASSERT_FALSE(gui.IsEmpty());
    mLayerHandle = gui.CreateLayer(qot::HashStringNS("SceneDraw"), 1);
    mLayer = mLayerHandle.Get();
    ASSERT_NE(mLayer, nullptr);
  }
  void TearDown() override {
    mLevel.reset();
    if (mLayer) mLayer->SetFilter(nullptr);
    gfx::CAPI::GetGui().RemoveLayer(mLayerHandle);
    mLayerHandle = gfxGuiLayer();
    qot::io::CFileSystem::Instance()->Unmount(&mData);
    LevelTest::TearDown();
    phy::Shutdown();
  }
  void UseParams(const char* stats) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParamsDoc = std::make_unique<datatest::TextRes>(std::string("{ .unlock_price_mods { } .stats { ") + stats + " } }");
    ASSERT_TRUE(params->Load(mParamsDoc->root()));
  }
  // Loads a level of the description and answers whether its scene is in.
  bool LoadLevel(const char* desc) {
    CLevel* level = NewLevel();
    if (!level->Init(qotNetInt64(1LL), Desc(desc), nullptr)) return false;
    FlushLoading(8);
    const CLevelCarpet* carpet = level->GetComponent<CLevelCarpet>();
    return carpet && carpet->IsSceneLoaded();
  }

  qot::io::CStdFileSystem mData{qot::io::CPath::Normalize(QOZ_TEST_DATA "/../../data")};
  gfxGuiLayer mLayerHandle;
  gfx::CGuiLayer* mLayer = nullptr;
  std::unique_ptr<datatest::TextRes> mParamsDoc;
};

TEST_F(LevelBloomTest, OnlyALevelThatAsksHasBloomAndItGoesWithTheLevel) {
  struct TCase {
    const char* stats;
    const char* desc;
    bool bloom;
  };
  const TCase cases[] = {
      {".bloom_enabled [ 1 ]", "{ .scene \"scene.txt\" .modules [ ] .bloom { .intensity 0.8 .threshold 0.6 } }", true},
      // A description without "bloom".
      {".bloom_enabled [ 1 ]", "{ .scene \"scene.txt\" .modules [ ] }", false},
      // The game keeps bloom off whatever the level says.
      {".bloom_enabled [ 0 ]", "{ .scene \"scene.txt\" .modules [ ] .bloom { .intensity 0.8 } }", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.desc);
    UseParams(c.stats);
    EXPECT_EQ(mLayer->GetFilter(), nullptr) << "nothing before the level";
    ASSERT_TRUE(LoadLevel(c.desc));
    EXPECT_EQ(mLayer->GetFilter() != nullptr, c.bloom);
    mLevel.reset();
    EXPECT_EQ(mLayer->GetFilter(), nullptr) << "the level took its bloom with it";
  }
}

}  // namespace
}  // namespace qoz::test
