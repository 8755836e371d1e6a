// Sprites through the asset manager: atlases by their first folder, the stand-alone cache and its
// texel budget, skins, the generated textures, paths that leave the resource tree, and atlas reloads.
#include "GuiDrawFixture.h"
#include "gui/CCustomControlBase.h"
#include "gui/CLayout.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {
namespace {

class Assets : public GuiDrawTest {
 protected:
  void TearDown() override {
    mAssets->RemoveAtlas(NS("gui"));
    GuiDrawTest::TearDown();
  }
  void WriteAtlas() {
    Sizes()["gui.tex"] = {64, 32};
    Write("gui.tex", R"({ .SizeX 64 .SizeY 32 .Elements {
      ."buttons/ok.png" { .X 16 .Y 8 .sizeX 32 .sizeY 16 }
      ."Buttons/Big.png" { .X 0 .Y 0 .sizeX 64 .sizeY 32 }
      ."outside.png" { .X 48 .Y 0 .sizeX 32 .sizeY 8 }
      ."huge.png" { .X 4294967295 .Y 0 .sizeX 2 .sizeY 2 }
      ."notarecord.png" 7 } })");
  }
};

TEST_F(Assets, AtlasSpritesComeFromTheAtlasAndOthersLoadOnceIntoTheCache) {
  WriteAtlas();
  ASSERT_TRUE(guiAPI(mSystem).AddAtlas(resFileId("gui.tex")));
  EXPECT_FALSE(mAssets->AddAtlas(resFileId("gui.tex")));  // the name is taken
  const gui::CAtlas* atlas = mAssets->FindAtlas(NS("gui"));
  ASSERT_NE(atlas, nullptr);
  // Records outside the atlas, with a wrapping corner or of the wrong kind are skipped.
  EXPECT_EQ(atlas->GetSpriteCount(), 2u);

  bool fromAtlas = false;
  const gfxGuiSpriteDesc ok = mAssets->GetSprite(resFileId("gui/buttons/ok.png"), &fromAtlas);
  EXPECT_TRUE(fromAtlas);
  EXPECT_EQ(ok.mTexture.GetTexture().get(), atlas->GetTexture().GetTexture().get());
  EXPECT_FLOAT_EQ(ok.mWidth, 32.0f);
  EXPECT_FLOAT_EQ(ok.mU0, 0.25f);
  EXPECT_FLOAT_EQ(ok.mV0, 0.25f);
  EXPECT_FLOAT_EQ(ok.mU1, 0.75f);
  EXPECT_FLOAT_EQ(ok.mV1, 0.75f);
  // Paths compare without case.
  mAssets->GetSprite(resFileId("GUI/buttons/big.png"), &fromAtlas);
  EXPECT_TRUE(fromAtlas);

  // Not in the atlas: loaded as a file, once.
  Loads().clear();
  const gfxGuiSpriteDesc cancel = mAssets->GetSprite(resFileId("gui/buttons/cancel.png"), &fromAtlas);
  EXPECT_FALSE(fromAtlas);
  EXPECT_FALSE(cancel.mTexture.IsEmpty());
  const u32 loads = mAssets->GetStats().mLoads;
  DrawNow() += 50;
  const gfxGuiSpriteDesc again = mAssets->GetSprite(resFileId("gui/buttons/cancel.png"));
  EXPECT_EQ(again.mTexture.GetTexture().get(), cancel.mTexture.GetTexture().get());
  EXPECT_EQ(mAssets->GetStats().mLoads, loads);
  EXPECT_EQ(Loads().size(), 1u);

  // A sub-rectangle is cut in pixels of the texture the id resolves to (the atlas's).
  guiSpriteProp prop;
  prop.mFile = resFileId("gui/buttons/ok.png");
  prop.mRect[0] = 32.0f;
  prop.mRect[2] = 16.0f;
  prop.mRect[3] = 16.0f;
  const gfxGuiSpriteDesc cut = mAssets->GetSprite(prop);
  EXPECT_FLOAT_EQ(cut.mU0, 0.5f);
  EXPECT_FLOAT_EQ(cut.mU1, 0.75f);

  // A missing texture gives an empty description and no cache entry.
  const u32 cached = mAssets->GetCacheCount();
  EXPECT_TRUE(mAssets->GetSprite(resFileId("img/missing.png")).mTexture.IsEmpty());
  EXPECT_EQ(mAssets->GetCacheCount(), cached);

  mAssets->RemoveAtlas(NS("gui"));
  mAssets->RemoveAtlas(NS("gui"));  // nothing left to remove
  EXPECT_EQ(mAssets->FindAtlas(NS("gui")), nullptr);
}

TEST_F(Assets, ABigLegitimateAtlasKeepsEverySprite) {
  // The largest side allowed, and a sheet of 64 x 64 sprites of 256 x 256 texels.
  std::string text = "{ .SizeX 16384 .SizeY 16384 .Elements {\n";
  for (u32 i = 0; i < 4096; ++i)
    text += "  .\"icons/i" + std::to_string(i) + ".png\" { .X " + std::to_string((i % 64) * 256) + " .Y " +
            std::to_string((i / 64) * 256) + " .sizeX 256 .sizeY 256 }\n";
  text += "} }";
  Write("sheet.tex", text);
  ASSERT_TRUE(mAssets->AddAtlas(resFileId("sheet.tex")));
  const gui::CAtlas* atlas = mAssets->FindAtlas(NS("sheet"));
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetSpriteCount(), 4096u);
  const gui::CAtlas::TSpriteInfo* last = atlas->FindSprite(NS("icons/i4095.png"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->mX, 16128u);
  EXPECT_EQ(last->mY, 16128u);
  mAssets->RemoveAtlas(NS("sheet"));
}

TEST_F(Assets, TheCacheTrimsToHalfItsBudgetOldestFirstAndKeepsHeldTextures) {
  const char* names[] = {"img/a.png", "img/b.png", "img/c.png", "img/d.png"};
  for (const char* n : names) Sizes()[n] = {10, 10};
  mAssets->SetCacheBudget(0);  // empties what earlier tests left
  mAssets->SetCacheBudget(1000);
  galTexture held[3];
  for (u32 i = 0; i < 3; ++i) {
    DrawNow() += 10;
    held[i] = mAssets->GetSprite(resFileId(names[i])).mTexture;
  }
  // Over budget, but controls hold all three: nothing can go.
  mAssets->SetCacheBudget(100);
  EXPECT_EQ(mAssets->GetCacheCount(), 3u);
  EXPECT_EQ(mAssets->GetCacheUse(), 300u);
  // The controls let go of b and c; a stays held.
  held[1] = galTexture();
  held[2] = galTexture();
  DrawNow() += 10;
  mAssets->GetSprite(resFileId(names[3]));
  // Before loading the fourth, b and c went: a stays though it is the oldest.
  EXPECT_EQ(mAssets->GetCacheCount(), 2u);
  EXPECT_EQ(mAssets->GetCacheUse(), 200u);
  Loads().clear();
  mAssets->GetSprite(resFileId(names[0]));
  EXPECT_TRUE(Loads().empty());
  mAssets->GetSprite(resFileId(names[1]));
  EXPECT_EQ(Loads().size(), 1u);

  // The legitimate large case: a budget of the default size keeps a 1024 x 1024 sprite.
  mAssets->SetCacheBudget(gui::CAssetManager::kDefaultBudget);
  Sizes()["img/big.png"] = {1024, 1024};
  EXPECT_FALSE(mAssets->GetSprite(resFileId("img/big.png")).mTexture.IsEmpty());
  EXPECT_GE(mAssets->GetCacheUse(), 1024u * 1024u);
}

TEST_F(Assets, GeneratedTexturesAreMadeOnce) {
  const galTexture pixel = mAssets->GetPixelTexture();
  ASSERT_FALSE(pixel.IsEmpty());
  EXPECT_EQ(mAssets->GetPixelTexture().GetTexture().get(), pixel.GetTexture().get());
  const auto size = [](const galTexture& t) {
    return std::make_pair(u32(t.GetTexture()->GetWidth()), u32(t.GetTexture()->GetHeight()));
  };
  EXPECT_EQ(size(pixel), std::make_pair(1u, 1u));
  EXPECT_EQ(size(mAssets->GetHorizontalGradient()), std::make_pair(256u, 1u));
  EXPECT_EQ(size(mAssets->GetVerticalGradient()), std::make_pair(1u, 256u));
}

TEST_F(Assets, SkinsRedirectPathsAndPathsLeavingTheTreeNameNothing) {
  mAssets->GetSkin().AddAlias(NS("img/old.png"), resFileId("img/new.png"));
  Loads().clear();
  EXPECT_FALSE(mAssets->GetSprite(resFileId("IMG/Old.png")).mTexture.IsEmpty());
  ASSERT_EQ(Loads().size(), 1u);
  EXPECT_EQ(Loads()[0], "img/new.png");

  struct TCase {
    const char* path;
    bool safe;
  } cases[] = {
      {"img/a.png", true},       {"a..b/c.png", true},      {"..png", true},
      {"../secret.png", false},  {"img/../../x.png", false}, {"img\\..\\x.png", false},
      {"/etc/passwd", false},    {"\\share\\x.png", false},  {"c:/x.png", false},
      {"http://host/x.png", false}, {"file:x.png", false},
  };
  for (const TCase& t : cases) EXPECT_EQ(gui::IsResourcePath(t.path), t.safe) << t.path;
  // A file id too long to form a full path from is judged by its parts: a ".." in them is still
  // refused, a long legitimate name is not.
  const std::string deep(1100, 'a');
  EXPECT_FALSE(gui::IsResourcePath(resFileId(("../" + deep + "/x.png").c_str())));
  EXPECT_FALSE(gui::IsResourcePath(resFileId(("img/../../" + deep + "/x.png").c_str())));
  EXPECT_TRUE(gui::IsResourcePath(resFileId(("img/" + deep + "/x.png").c_str())));
  EXPECT_TRUE(gui::IsResourcePath(resFileId(("img/" + std::string(900, 'b') + "/x.png").c_str())));
  Loads().clear();
  EXPECT_TRUE(mAssets->GetSprite(resFileId("../secret.png")).mTexture.IsEmpty());
  EXPECT_TRUE(Loads().empty());
}

TEST_F(Assets, AChangedAtlasFileReloadsThatAtlas) {
  WriteAtlas();
  ASSERT_TRUE(mAssets->AddAtlas(resFileId("gui.tex")));
  Write("gui.tex", R"({ .SizeX 64 .SizeY 32 .Elements { ."buttons/new.png" { .X 0 .Y 0 .sizeX 8 .sizeY 8 } } })");
  qot::io::TFileChange changes[] = {
      qot::io::TFileChange(qot::io::CFileId("other.tex"), sal_enums::FILE_UPDATE_CHANGED),
      qot::io::TFileChange(qot::io::CFileId("gui.png"), sal_enums::FILE_UPDATE_CHANGED),
  };
  EXPECT_FALSE(mAssets->OnFilesChanged(changes, changes + 2));
  changes[1] = qot::io::TFileChange(qot::io::CFileId("gui.tex"), sal_enums::FILE_UPDATE_CHANGED);
  EXPECT_TRUE(mAssets->OnFilesChanged(changes, changes + 2));
  bool fromAtlas = false;
  mAssets->GetSprite(resFileId("gui/buttons/new.png"), &fromAtlas);
  EXPECT_TRUE(fromAtlas);
  EXPECT_EQ(mAssets->FindAtlas(NS("gui"))->GetSpriteCount(), 1u);
}

// Draws the atlas sprite menu/buttons/new.png and remembers whether the atlas served it.
class AtlasUser : public gui::CCustomControlBase {
 public:
  void Draw(const guiCanvas&) override {
    bool fromAtlas = false;
    gui::CGuiSystem::Get()->GetAssetManager()->GetSprite(resFileId("menu/buttons/new.png"), &fromAtlas);
    served = fromAtlas;
  }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<AtlasUser>(0); }
  bool served = false;
};

TEST_F(Assets, TheFileSystemsChangeOfAnAtlasFileReloadsItAndRedrawsTheLayouts) {
  Sizes()["menu.tex"] = {64, 32};
  Write("menu.tex", R"({ .SizeX 64 .SizeY 32 .Elements { ."buttons/old.png" { .X 0 .Y 0 .sizeX 8 .sizeY 8 }
    ."buttons/other.png" { .X 8 .Y 0 .sizeX 8 .sizeY 8 } } })");
  ASSERT_TRUE(mAssets->AddAtlas(resFileId("menu.tex")));
  mSystem->RegisterControlType(NS("atlasuser"), &AtlasUser::Make, true);
  Write("user.ui", "{ .layout [ { .type atlasuser .name u .width 10 .height 10 } ] }");
  gui::CLayout* layout = mSystem->LoadLayout(NS("user"), resFileId("user.ui"));
  ASSERT_NE(layout, nullptr);
  mSystem->Render();
  const auto* before = dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("u")));
  ASSERT_NE(before, nullptr);
  EXPECT_FALSE(static_cast<const AtlasUser*>(before->GetCustom())->served);

  Write("menu.tex", R"({ .SizeX 64 .SizeY 32 .Elements { ."buttons/new.png" { .X 0 .Y 0 .sizeX 8 .sizeY 8 } } })");
  qot::io::TFileChangeList changes;
  changes.push_back(qot::io::TFileChange(qot::io::CFileId("menu.tex"), sal_enums::FILE_UPDATE_CHANGED));
  qot::io::CFileSystem::Instance()->NotifyListeners(changes);
  mSystem->Render();
  // A layout loaded by code stays through the layouts' reload: its control drew again, from the
  // reloaded atlas.
  EXPECT_EQ(mAssets->FindAtlas(NS("menu"))->GetSpriteCount(), 1u);
  EXPECT_TRUE(static_cast<const AtlasUser*>(before->GetCustom())->served);
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  mAssets->RemoveAtlas(NS("menu"));
}

}  // namespace
}  // namespace qoz::test
