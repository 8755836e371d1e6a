#pragma once
// The GUI over a real graphics stack: "res anm gal gfx" on a headless OpenGL ES device (llvmpipe on
// Mesa's surfaceless EGL), then the game framework and "gui", once per suite. A scratch folder is the
// file system's base: tests write layouts and atlas descriptions there in text form. Stand-alone
// sprites load through a loader of the suite that makes a solid blue texture for the file: 4 x 4, or
// the size Sizes() gives its full path; a name starting with "missing" does not load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/sal/TempDir.h"
#include "gal/CTexture.h"
#include "gal/galTexture.h"
#include "gal/gles20/TMipEntry.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGui.h"
#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiModule.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/IModule.h"
#include "support/HeadlessGraphics.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {

using NS = qot::HashStringNS;

inline std::vector<std::string>& Loads() {
  static std::vector<std::string> loads;
  return loads;
}

inline galTexture MakeSolid(const char* name, u32 width, u32 height, u8 r, u8 g, u8 b, u8 a = 255) {
  gal::CTexture::TRef texture = gal::CTexture::Create(NS(name), gal::TResourceLoader(), dtl::any(), false);
  galTexture handle;
  handle.InitCreated(texture.get());
  std::vector<u8> texels;
  for (u32 i = 0; i < width * height; ++i) texels.insert(texels.end(), {r, g, b, a});
  const gal::gles20::TMipEntry entry{texels.data(), texels.data() + texels.size()};
  if (!handle.Upload2D(GVec2<u32>(width, height), 2, &entry, false)) return galTexture();
  return handle;
}

inline std::map<std::string, std::pair<u32, u32>>& Sizes() {
  static std::map<std::string, std::pair<u32, u32>> sizes;
  return sizes;
}

inline galTexture LoadForTest(const resFileId& file) {
  const std::string path = file.GetFullPath();
  Loads().push_back(path);
  if (std::string(file.GetNameId().c_str()).rfind("missing", 0) == 0) return galTexture();
  const auto size = Sizes().count(path) ? Sizes()[path] : std::make_pair(4u, 4u);
  return MakeSolid(path.c_str(), size.first, size.second, 0, 0, 255);
}

inline u32& DrawNow() {
  static u32 now = 1000;
  return now;
}
inline u32 ReadDrawNow() { return DrawNow(); }

class GuiDrawTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    StartHeadlessGraphics();
    gut::GetModule();
    gui::GetModule();
    sTmp = new TempDir();
    qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(sTmp->Path().c_str()));
    ASSERT_EQ(qot::LoadModules("res anm gal gfx"), 0);
    ASSERT_EQ(qot::LoadModules("gut"), 0);
    ASSERT_EQ(qot::LoadModules("gui"), 0);
  }
  static void TearDownTestSuite() {
    StopHeadlessGraphics();
    delete sTmp;
    sTmp = nullptr;
  }

 protected:
  void SetUp() override {
    mSystem = gui::CGuiSystem::Get();
    ASSERT_NE(mSystem, nullptr);
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    DrawNow() = 1000;
    mSystem->SetClock(&ReadDrawNow);
    mAssets = mSystem->GetAssetManager();
    ASSERT_NE(mAssets, nullptr);
    mAssets->SetLoader(&LoadForTest);
    Loads().clear();
    Sizes().clear();
  }
  void TearDown() override {
    mSystem->Reset();
    if (mAssets) {
      mAssets->SetLoader(nullptr);
      mAssets->SetCacheBudget(gui::CAssetManager::kDefaultBudget);
    }
  }

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream out(*sTmp / name, std::ios::binary);
    out << text;
  }
  // A root canvas as a layout has it: origin (0, 0), clip (0, 0) .. (480, 320), on layer "0".
  gui::CCanvas* Root() {
    gui::CCanvas::TArea area;
    area.mWidth = 480.0f;
    area.mHeight = 320.0f;
    return mSystem->GetCanvas(mSystem->GetLayer(NS("0")), area);
  }

  gui::CGuiSystem* mSystem = nullptr;
  gui::CAssetManager* mAssets = nullptr;
  static inline TempDir* sTmp = nullptr;
};

// The GUI's 2D layers drawn into an offscreen frame of width x height and read back.
template <s32 kFrameWidth, s32 kFrameHeight>
class GuiOffscreenTest : public GuiDrawTest {
 protected:
  using TRGB = OffscreenScreen::TRGB;
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(mScreen.Begin(kFrameWidth, kFrameHeight));
  }
  void TearDown() override {
    GuiDrawTest::TearDown();
    mScreen.End();
  }
  bool Draw(std::vector<u8>& rgba) { return mScreen.Draw([] { gfx::CAPI::GetGui().Render(); }, rgba); }
  TRGB At(const std::vector<u8>& rgba, int x, int y) const { return mScreen.At(rgba, x, y); }

  OffscreenScreen mScreen;
};

}  // namespace qoz::test
