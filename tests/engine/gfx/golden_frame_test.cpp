// The golden frame: a scene with a camera, three flat-coloured quads and a sprite layer, drawn the
// way the engine draws its frame (the 2D layers in order; the scene layer's GUI scene object
// collecting the visible set and calling the current preset's renderer; the sprite layer through the
// sprite batch), read back and compared with tests/data/gfx/golden_frame.png.
//
// How the golden image was made: this test was run once without it; it wrote the frame it drew as
// golden_frame_actual.png in its working directory (build/test/tests), the image was looked at and
// checked against the pixel probes below, and copied to tests/data/gfx/golden_frame.png. Whenever the
// frame differs from the golden image beyond the tolerance, the test writes the frame it drew to the
// same place for inspection.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DrawAssets.h"
#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/galTexture.h"
#include "gal/gles20/gles20.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/VisibleSet.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Screen.h"
#include "support/OffscreenFrame.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 160, kHeight = 120;

// The flat-colour shader with a skinning variation: each vertex is carried by the palette matrix of
// its first bone; the hips (bone 0) are drawn at half the tint, the torso at the full tint.
constexpr const char* kSkinShader =
    "{ .Profiles { .gles20 {"
    " .Properties [ [ \"Tint\" \"color\" 1 [ 1.0 1.0 1.0 1.0 ] ] ]"
    " .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
    " .Variations [ [ Flat Opaque ] ]"
    " .Passes { .DiffuseOpaque [ ( Return 0 ) ] }"
    " .Programs { .Flat { .Properties [ \"Tint\" ] .Variations {"
    " .plain { .VS $RIGID .FS $FS .Streams [ \"g_vPosData\" ] }"
    " .o2w { .VS $RIGID .FS $FS .Streams [ \"g_vPosData\" ] }"
    " .rigid { .VS $SKIN .FS $FS .Streams [ \"g_vPosData\" \"g_vBones\" \"g_vWeights\" ] }"
    " .skinning { .VS $SKIN .FS $FS .Streams [ \"g_vPosData\" \"g_vBones\" \"g_vWeights\" ] }"
    " } } } } } }";
constexpr const char* kSkinRigidVS =
    "\"uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; attribute vec3 g_vPosData; varying float vBone;"
    " void main() { vBone = 1.0; gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\"";
constexpr const char* kSkinVS =
    "\"uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; uniform mat4 g_mSkinPal[32];"
    " attribute vec3 g_vPosData; attribute vec4 g_vBones; attribute vec4 g_vWeights; varying float vBone;"
    " void main() { vBone = g_vBones.x; vec4 v = vec4(g_vPosData, 1.0);"
    " vec4 p = g_mSkinPal[int(g_vBones.x)] * v * g_vWeights.x + g_mSkinPal[int(g_vBones.y)] * v * g_vWeights.y;"
    " gl_Position = g_mWorld2View * (g_mObj2World * p); }\"";
constexpr const char* kSkinFS =
    "\"precision mediump float; uniform vec4 g_vTint; varying float vBone;"
    " void main() { gl_FragColor = vBone > 0.5 ? g_vTint : vec4(g_vTint.rgb * 0.5, 1.0); }\"";

std::string SkinShaderText() {
  std::string text = kSkinShader;
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"$RIGID", kSkinRigidVS}, {"$SKIN", kSkinVS},
                                   {"$FS", kSkinFS}})
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

struct TRGB {
  u8 r, g, b;
};

class GoldenFrame : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gal::CRenderAPI* api = qot::GetRenderAPI();
    ASSERT_TRUE(api && api->GetMainTarget());
    mTarget = api->GetMainTarget();
    mManager = api->GetRenderManager();
    mSurface = GVec2<int>(qot::GetSurfaceWidth(), qot::GetSurfaceHeight());
    mVirtual = GVec2<int>(qot::GetVirtualWidth(), qot::GetVirtualHeight());
    // The sprite layer draws in pixels of the virtual screen: make it the frame's size.
    qot::SetScreenSize(kWidth, kHeight);
    qot::SetVirtualScreenSize(kWidth, kHeight);
    ASSERT_TRUE(mTarget->BeginFrame(0));
    mPreset = gfx::CAPI::GetCurrentPresetName();
    gfx::CAPI::SetCurrentPresetName(HS("Default"));
  }
  void TearDown() override {
    mObjects.clear();
    mGroup = gfxScnGrp();
    mBatch = gfxGuiSpriteBatch();
    mView = gfxGuiScene();
    mGui = gfxGui();
    mCamera = gfxScnCam();
    mSprites.clear();
    mShader.reset();
    if (mTarget) mTarget->EndFrame(nullptr);
    gfx::CAPI::SetCurrentPresetName(mPreset);
    qot::SetScreenSize(mSurface.x, mSurface.y);
    qot::SetVirtualScreenSize(mVirtual.x, mVirtual.y);
    GfxTest::TearDown();
    // Last: the materials may still hold a lock on the shader's description.
    mDoc.reset();
    mMeshDoc.reset();
  }

  // A unit square in the object's XY plane, centred on it.
  gal::CGeometry::TRef Square() {
    const float corners[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    return MakeQuad("golden_square", corners);
  }

  // A square of that colour at p in the scene's group.
  gfx::CScnObj* Square(const char* name, const GVec3<float>& p, const GColor<float>& tint) {
    if (!mShader) {
      mDoc.reset(new res::CRes());
      qot::CMemInputStream in(kTintShader, u32(std::strlen(kTintShader)));
      EXPECT_TRUE(res::ParseTextToRes(&in, *mDoc));
      mShader = gal::CShader::Create("golden_tint", gal::TResourceLoader(&gal::CShader::DescriptionLoader),
                                     dtl::any(resLock(mDoc.get())), true);
      mGeometry = Square();
    }
    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisual(resRef(), HS());
    gfx::CMaterial::TRef material = gfx::CManager::Get()->CreateMaterial(mShader, resRef());
    EXPECT_TRUE(mShader && visual && material);
    if (!mShader || !visual || !material) return nullptr;
    visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
    visual->SetGeometryResource(mGeometry);
    EXPECT_TRUE(material->SetValue(u32(material->Find<GColor<float>>(HS("Tint"))), tint));
    visual->AddMaterial(HS("m"), material);
    gfxScnObj object = mGroup.CreateObject(HS(name));
    EXPECT_TRUE(object);
    if (!object) return nullptr;
    object.Get()->AddVisual(HS(name), visual, 0xFFFFFFFFu);
    object.Get()->SetLocalPosition(p);
    mObjects.push_back(object);
    return object.Get();
  }

  // A solid 2 x 2 texture.
  static galTexture Solid(const char* name, u8 r, u8 g, u8 b) { return SolidTexture(name, 2, 2, r, g, b); }

  // The camera looking at the origin from (0, 0, 3) and the GUI with its scene and sprite layers.
  void Stage() {
    mCamera = gfxScnCam(gfx::CWorld::CreateNamedCamera(HS("GoldenCamera"), HS("GoldenCamera")));
    ASSERT_TRUE(mCamera);
    ASSERT_TRUE(mCamera.Get()->SetProjection(1.0471976f, float(kWidth) / float(kHeight), 0.5f, 100.0f,
                                             gfx::CScnCam::kVertical));
    ASSERT_TRUE(mCamera.Get()->SetLookAt(GVec3<float>(0, 0, 3), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0)));

    mGui = gfxGui(cfg::CreateObject<gfx::CGui>(0));
    ASSERT_EQ(mGui.Get()->Init(gfx::CAPI::Get()), 1);
    gfxGuiLayer sceneLayer = mGui.CreateLayer(HS("SceneDraw"), 1);
    gfxGuiLayer spriteLayer = mGui.CreateLayer(HS("SpriteGui"), 1);
    sceneLayer.SetCamera(mCamera);
    mView = mGui.CreateSceneObj(HS("Render"));
    ASSERT_TRUE(mView);
    mView.SetScene(mScene);
    ASSERT_TRUE(sceneLayer.AddObject(mView));
    ASSERT_TRUE(spriteLayer);
  }

  // The scene and its two layers, as the engine's frame has them.
  void Build() {
    mGroup = mScene.CreateGroup(HS("golden"));
    ASSERT_TRUE(mGroup);
    ASSERT_TRUE(Square("red", GVec3<float>(-1.3f, 0.35f, 0.0f), GColor<float>(1, 0, 0, 1)));
    ASSERT_TRUE(Square("green", GVec3<float>(0.0f, -0.3f, -1.0f), GColor<float>(0, 1, 0, 1)));
    ASSERT_TRUE(Square("blue", GVec3<float>(1.3f, 0.35f, 0.0f), GColor<float>(0, 0, 1, 1)));
    // Behind the camera and far aside: never collected.
    ASSERT_TRUE(Square("behind", GVec3<float>(0.0f, 0.0f, 9.0f), GColor<float>(1, 1, 0, 1)));
    ASSERT_TRUE(Square("aside", GVec3<float>(40.0f, 0.0f, 0.0f), GColor<float>(1, 1, 0, 1)));
    Stage();
    if (HasFatalFailure()) return;

    mBatch = mGui.CreateSpriteBatch(HS("SpriteGui"));
    ASSERT_TRUE(mBatch);
    ASSERT_TRUE(mGui.FindLayer(HS("SpriteGui")).AddObject(mBatch));
    mSpriteTexture = Solid("golden_sprite", 255, 0, 255);
    // Over the lower right corner of the blue square: the sprite layer is drawn after the scene.
    gfxGuiSprite sprite = mBatch.NewSprite();
    ASSERT_TRUE(sprite.SetRotatedQuad(GVec2<float>(130, 56), gfxGuiSpriteDesc(mSpriteTexture, 24, 16), 0.0f,
                                      GColor<float>(1, 1, 1, 1), GVec2<float>(1, 1)));
    mBatch.AddSprite(sprite);
    mSprites.push_back(sprite);
  }

  // An object of the group "golden" drawing the geometry with the skin shader in orange ("body").
  gfxScnObj SkinnedObject(const gal::CGeometry::TRef& geometry, const char* name, gfx::CVisual::TRef& visual,
                          gfx::CMaterial::TRef& material) {
    const std::string shaderText = SkinShaderText();
    mDoc.reset(new res::CRes());
    qot::CMemInputStream shaderIn(shaderText.data(), u32(shaderText.size()));
    EXPECT_TRUE(res::ParseTextToRes(&shaderIn, *mDoc));
    mShader = gal::CShader::Create("golden_skin", gal::TResourceLoader(&gal::CShader::DescriptionLoader),
                                   dtl::any(resLock(mDoc.get())), true);
    mGroup = mScene.CreateGroup(HS("golden"));
    visual = gfx::CManager::Get()->CreateVisual(resRef(), HS());
    material = mShader ? gfx::CManager::Get()->CreateMaterial(mShader, resRef()) : gfx::CMaterial::TRef();
    EXPECT_TRUE(mShader && mGroup && visual && material);
    if (!mShader || !mGroup || !visual || !material) return gfxScnObj();
    visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
    visual->SetGeometryResource(geometry);
    EXPECT_TRUE(material->SetValue(u32(material->Find<GColor<float>>(HS("Tint"))), GColor<float>(1, 0.5f, 0, 1)));
    visual->AddMaterial(HS("body"), material);
    gfxScnObj object = mGroup.CreateObject(HS(name));
    if (object) mObjects.push_back(object);
    return object;
  }

  // Draws the frame into an offscreen target of the frame's size and reads it back, top row first.
  bool Draw(std::vector<u8>& rgba, bool& drawn) {
    return DrawOffscreen(mTarget, mManager, kWidth, kHeight, gfx::CGuiLayer::GetDepthFormat(),
                         GColor<float>(0.1f, 0.1f, 0.2f, 1.0f), [&] { drawn = mGui.Render() == 1; }, rgba);
  }

  // The pixel (top-left origin) where the camera sees the point.
  GVec2<int> PixelOf(const GVec3<float>& p) const {
    const GVec3<float> ndc = mCamera.Get()->Project(p);
    return GVec2<int>(int((ndc.x * 0.5f + 0.5f) * kWidth), int((0.5f - ndc.y * 0.5f) * kHeight));
  }
  static TRGB At(const std::vector<u8>& rgba, int x, int y) {
    const u8* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
    return TRGB{p[0], p[1], p[2]};
  }

  gal::CRenderTarget* mTarget = nullptr;
  gal::CRenderManager* mManager = nullptr;
  GVec2<int> mSurface, mVirtual;
  HS mPreset;
  std::unique_ptr<res::CRes> mDoc;
  std::unique_ptr<res::CRes> mMeshDoc;  // a mesh description the geometries were loaded from
  gal::CShader::TRef mShader;
  gal::CGeometry::TRef mGeometry;
  gfxScnGrp mGroup;
  std::vector<gfxScnObj> mObjects;
  gfxScnCam mCamera;
  gfxGui mGui;
  gfxGuiScene mView;
  gfxGuiSpriteBatch mBatch;
  galTexture mSpriteTexture;
  std::vector<gfxGuiSprite> mSprites;
};

std::string ActualPath() { return "golden_frame_actual.png"; }

TEST_F(GoldenFrame, TheLayersDrawTheSceneAndTheSpritesAsTheGoldenImageShows) {
  Build();
  if (HasFatalFailure()) return;
  std::vector<u8> frame;
  bool drawn = false;
  ASSERT_TRUE(Draw(frame, drawn));
  EXPECT_TRUE(drawn);

  // The collection found the three squares in view, and only them.
  const gfx::TVisibleSet& set = mView.Get()->GetVisibleSet();
  std::vector<std::string> collected;
  for (gfx::CScnFrame* f : set.mLists[gfx::kVisibleObjects]) collected.push_back(f->GetName().c_str());
  std::sort(collected.begin(), collected.end());
  EXPECT_EQ(collected, (std::vector<std::string>{"blue", "green", "red"}));

  // Probes: each square's colour at its centre, the background between them, the sprite on top.
  struct TProbe {
    const char* what;
    GVec2<int> at;
    TRGB colour;
  } probes[] = {
      {"red square", PixelOf(GVec3<float>(-1.3f, 0.35f, 0.0f)), {255, 0, 0}},
      {"green square", PixelOf(GVec3<float>(0.0f, -0.3f, -1.0f)), {0, 255, 0}},
      {"blue square", PixelOf(GVec3<float>(1.2f, 0.45f, 0.0f)), {0, 0, 255}},
      {"background", GVec2<int>(4, 4), {26, 26, 51}},
      {"background between", PixelOf(GVec3<float>(-0.65f, 0.35f, 0.0f)), {26, 26, 51}},
      {"sprite", GVec2<int>(148, 68), {255, 0, 255}},
      {"sprite over the blue square", GVec2<int>(136, 60), {255, 0, 255}},
  };
  for (const TProbe& p : probes) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(p.at.x >= 0 && p.at.x < kWidth && p.at.y >= 0 && p.at.y < kHeight);
    const TRGB c = At(frame, p.at.x, p.at.y);
    EXPECT_NEAR(c.r, p.colour.r, 1);
    EXPECT_NEAR(c.g, p.colour.g, 1);
    EXPECT_NEAR(c.b, p.colour.b, 1);
  }

  // The golden image, within a small tolerance: llvmpipe may round an edge pixel differently.
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/golden_frame.png", ActualPath());
}

// Changing the scene between two frames draws the new one with no other change; without a scene
// the object draws nothing and the layer goes on.
TEST_F(GoldenFrame, ASceneChangedBetweenFramesIsDrawnOnTheNextFrame) {
  Build();
  if (HasFatalFailure()) return;
  std::vector<u8> frame;
  bool drawn = false;
  gfxScene other = gfx::CAPI::GetWorld().CreateScene(HS("golden_other"));
  ASSERT_TRUE(other);
  mView.SetScene(other);
  ASSERT_TRUE(Draw(frame, drawn));
  EXPECT_TRUE(drawn);
  const TRGB empty = At(frame, PixelOf(GVec3<float>(-1.3f, 0.35f, 0.0f)).x, PixelOf(GVec3<float>(-1.3f, 0.35f, 0.0f)).y);
  EXPECT_EQ(empty.r, 26);  // the empty scene: background where the red square was
  EXPECT_TRUE(mView.Get()->GetVisibleSet().mLists[gfx::kVisibleObjects].empty());

  mView.SetScene(mScene);
  ASSERT_TRUE(Draw(frame, drawn));
  const GVec2<int> red = PixelOf(GVec3<float>(-1.3f, 0.35f, 0.0f));
  EXPECT_EQ(At(frame, red.x, red.y).r, 255);

  mView.SetScene(gfxScene());
  ASSERT_TRUE(Draw(frame, drawn));
  EXPECT_TRUE(drawn);
  EXPECT_EQ(At(frame, red.x, red.y).r, 26);
  gfx::CAPI::GetWorld().DestroyScene(other);
}

TEST_F(GoldenFrame, WithoutACameraOrARendererTheSceneObjectFailsAndDrawsNothing) {
  Build();
  if (HasFatalFailure()) return;
  gal::CRenderTarget* target = mTarget;
  // No target: nothing to draw, a success.
  EXPECT_TRUE(mView.Get()->Render(nullptr));
  // Out of its layer there is no camera.
  gfxGuiLayer layer = mGui.FindLayer(HS("SceneDraw"));
  layer.RemoveObject(mView);
  EXPECT_FALSE(mView.Get()->Render(target));
  layer.AddObject(mView);
  layer.SetCamera(gfxScnCam());
  EXPECT_FALSE(mView.Get()->Render(target));
  layer.SetCamera(mCamera);
  // A preset whose renderer is not registered.
  gfx::CAPI::AddPreset(HS("GoldenOrphan"), gfx::CRenderPreset(HS("NoSuchRenderer"), gfx::TRenderPresetParams()));
  gfx::CAPI::SetCurrentPresetName(HS("GoldenOrphan"));
  EXPECT_FALSE(mView.Get()->Render(target));
  gfx::CAPI::SetCurrentPresetName(HS("Default"));
  // Empty handles do nothing.
  gfxGuiScene().SetScene(mScene);
  EXPECT_FALSE(gfxGuiScene().GetScene());
  EXPECT_FALSE(gfxGuiObj(gfxGuiScene()));
}

// The two-box fighter the sample began with (tests/data/gfx/two_bone_fighter.txt) on its two bones, drawn
// in its rest pose and with the torso turned 45 degrees about the hips, against two golden images.
// The golden images were made as the first test's: drawn once, checked against the probes below,
// copied to tests/data/gfx/.
TEST_F(GoldenFrame, TheSkinnedFighterIsDrawnInItsPoses) {
  gal::CGeometry::TRef geometry = LoadMeshFile("quill_fighter", "tests/data/gfx/two_bone_fighter.txt", mMeshDoc);
  ASSERT_TRUE(geometry);
  ASSERT_EQ(geometry->GetSkinPoseCount(), 2u);
  EXPECT_EQ(geometry->GetSkinPose(0).mBoneName, HS("Character"));
  EXPECT_EQ(geometry->GetSkinPose(1).mBoneName, HS("Torso"));

  gfx::CVisual::TRef visual;
  gfx::CMaterial::TRef material;
  gfxScnObj fighter = SkinnedObject(geometry, "fighter", visual, material);
  ASSERT_TRUE(fighter);
  gfx::CScnObj& o = *fighter.Get();
  // The fighter's skeleton (data/animations/quill): the object is its root, "Torso" its one bone.
  gfx::CScnBone* torso = o.AddBone(HS("Torso"), &o, GMat3x4<float>::Identity());
  ASSERT_TRUE(torso);
  o.AddVisual(HS("body"), visual, 0xFFFFFFFFu);
  Stage();
  if (HasFatalFailure()) return;

  const TRGB hips{128, 64, 0}, chest{255, 128, 0}, background{26, 26, 51};
  const float turn = 0.7853982f;
  const struct {
    const char* pose;
    float angle;
    std::vector<std::pair<GVec3<float>, TRGB>> probes;
  } poses[] = {
      {"rest",
       0.0f,
       {{{0.0f, -0.5f, 0.0f}, hips},
        {{0.0f, 0.6f, 0.0f}, chest},
        {{0.35f, 0.9f, 0.0f}, chest},
        {{-0.6f, 0.6f, 0.0f}, background},
        {{0.6f, -0.5f, 0.0f}, background}}},
      {"turned",
       turn,
       // The chest's top right corner swings over to the left; the hips stay.
       {{{0.0f, -0.5f, 0.0f}, hips},
        {{-0.45f, 0.45f, 0.0f}, chest},
        {{0.35f, 0.9f, 0.0f}, background},
        {{-0.6f, 0.6f, 0.0f}, chest},
        {{0.6f, -0.5f, 0.0f}, background}}},
  };
  for (const auto& p : poses) {
    SCOPED_TRACE(p.pose);
    torso->SetLocalRotation(gfx::TQuat(0.0f, 0.0f, std::sin(p.angle / 2), std::cos(p.angle / 2)));
    std::vector<u8> frame;
    bool drawn = false;
    ASSERT_TRUE(Draw(frame, drawn));
    EXPECT_TRUE(drawn);
    // The chest's palette matrix is the torso's turn (its inverse bind matrix is the identity).
    const GMat3x4<float>& chestMatrix = o.GetVisualInfo(0).mBoneMatrices[1];
    EXPECT_NEAR(chestMatrix.m[0], std::cos(p.angle), 1e-5f);
    EXPECT_NEAR(chestMatrix.m[4], std::sin(p.angle), 1e-5f);
    for (const auto& [point, colour] : p.probes) {
      const GVec2<int> at = PixelOf(point);
      ASSERT_TRUE(at.x >= 0 && at.x < kWidth && at.y >= 0 && at.y < kHeight);
      const TRGB c = At(frame, at.x, at.y);
      EXPECT_NEAR(c.r, colour.r, 2) << point.x << ", " << point.y;
      EXPECT_NEAR(c.g, colour.g, 2) << point.x << ", " << point.y;
      EXPECT_NEAR(c.b, colour.b, 2) << point.x << ", " << point.y;
    }
    ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/skinned_fighter_" + p.pose + ".png",
                 std::string("skinned_fighter_") + p.pose + "_actual.png");
  }
  // With its skin switched off the mesh is drawn as it is stored, the torso still turned: the
  // rest shape, by the program without a palette (all at the full tint).
  o.SetSkinEnabled(0, false);
  std::vector<u8> frame;
  bool drawn = false;
  ASSERT_TRUE(Draw(frame, drawn));
  for (const GVec3<float>& point : {GVec3<float>(0.35f, 0.9f, 0.0f), GVec3<float>(0.0f, -0.5f, 0.0f)}) {
    const GVec2<int> at = PixelOf(point);
    const TRGB c = At(frame, at.x, at.y);
    EXPECT_NEAR(c.r, chest.r, 2) << point.x << ", " << point.y;
    EXPECT_NEAR(c.g, chest.g, 2) << point.x << ", " << point.y;
  }
  const GVec2<int> aside = PixelOf(GVec3<float>(-0.6f, 0.6f, 0.0f));
  EXPECT_EQ(At(frame, aside.x, aside.y).r, background.r);
  mObjects.clear();
  mGroup = gfxScnGrp();
  material.reset();
  visual.reset();
  geometry.reset();
}

// A rig of 60 bones, more than one draw skins with: a row of 60 quads, quad i weighted to bone i,
// in one subset without a palette. The mesh loader cuts it into subsets whose palettes fit, so
// the whole row is drawn skinned: quads of bones on both sides of the cut follow their bones up.
TEST_F(GoldenFrame, ARigOfSixtyBonesIsDrawnSkinned) {
  constexpr u32 kBones = 60;
  constexpr float kLeft = -1.5f, kWidthOfQuad = 0.05f;
  std::vector<u8> vertices, indices;
  auto put = [](std::vector<u8>& out, const void* p, size_t n) {
    out.insert(out.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
  };
  std::string poses;
  for (u32 b = 0; b < kBones; ++b) {
    for (u32 c = 0; c < 4; ++c) {
      const float p[3] = {kLeft + kWidthOfQuad * float(b + (c & 1)), (c & 2) ? 0.1f : -0.1f, 0.0f};
      const u8 bones[4] = {u8(b), u8(b), 0, 0};
      const float weights[4] = {1, 0, 0, 0};
      put(vertices, p, 12);
      put(vertices, bones, 4);
      put(vertices, weights, 16);
    }
    for (u32 i : {0u, 1u, 3u, 0u, 3u, 2u}) {
      const u16 index = u16(b * 4 + i);
      put(indices, &index, 2);
    }
    poses += " .b" + std::to_string(b) + " { .XForm [ 1 0 0 0  0 1 0 0  0 0 1 0 ] }";
  }
  auto hex = [](const std::vector<u8>& bytes, u32 width) {
    static const char* digits = "0123456789abcdef";
    std::string out = "[!" + std::to_string(width) + " ";
    for (u8 v : bytes) out += std::string{digits[v >> 4], digits[v & 15]};
    return out + " ]";
  };
  const std::string mesh = "{ .VertexFormat 770 .Subsets [ { .MtlID body .RangeIdx [ 0 " +
                           std::to_string(indices.size() / 2) + " ] .RangeVtx [ 0 " + std::to_string(kBones * 4) +
                           " ] } ] .Indices " + hex(indices, 2) + " .Vertices " + hex(vertices, 32) + " .Skl {" + poses +
                           " } }";
  mMeshDoc.reset(new res::CRes());
  qot::CMemInputStream meshIn(mesh.data(), u32(mesh.size()));
  ASSERT_TRUE(res::ParseTextToRes(&meshIn, *mMeshDoc));
  gal::CGeometry::TDescription description;
  description.mRoot = resLock(mMeshDoc.get());
  gal::CGeometry::TRef geometry = gal::CGeometry::Create(
      "sixty_bones", gal::TResourceLoader(&gal::CGeometry::DescriptionLoader), dtl::any(description), false);
  ASSERT_TRUE(geometry && geometry->Load());
  ASSERT_EQ(geometry->GetSkinPoseCount(), kBones);
  ASSERT_EQ(geometry->GetSubSetCount(), 2u);
  for (u32 s = 0; s < 2; ++s) EXPECT_LE(geometry->GetSubSet(s).mPalette.size(), 32u);

  gfx::CVisual::TRef visual;
  gfx::CMaterial::TRef material;
  gfxScnObj rig = SkinnedObject(geometry, "rig", visual, material);
  ASSERT_TRUE(rig);
  gfx::CScnObj& o = *rig.Get();
  std::vector<gfx::CScnBone*> bones;
  for (u32 b = 0; b < kBones; ++b)
    bones.push_back(o.AddBone(HS(("b" + std::to_string(b)).c_str()), &o, GMat3x4<float>::Identity()));
  o.AddVisual(HS("body"), visual, 0xFFFFFFFFu);
  Stage();
  if (HasFatalFailure()) return;
  // Five quads on each side of the cut rise by 0.8.
  const u32 raised[] = {10, 11, 12, 13, 14, 45, 46, 47, 48, 49};
  for (u32 b : raised) bones[b]->SetLocalPosition(GVec3<float>(0, 0.8f, 0));
  std::vector<u8> frame;
  bool drawn = false;
  ASSERT_TRUE(Draw(frame, drawn));
  EXPECT_TRUE(drawn);
  auto drawnAt = [&](u32 bone, float y) {
    const GVec2<int> at = PixelOf(GVec3<float>(kLeft + kWidthOfQuad * (float(bone) + 0.5f), y, 0));
    return At(frame, at.x, at.y).r > 100;
  };
  for (u32 b : {12u, 47u}) {
    EXPECT_TRUE(drawnAt(b, 0.8f)) << "bone " << b << " raised";
    EXPECT_FALSE(drawnAt(b, 0.0f)) << "bone " << b << " left its place";
  }
  for (u32 b : {3u, 30u, 55u}) EXPECT_TRUE(drawnAt(b, 0.0f)) << "bone " << b << " at rest";
  mObjects.clear();
  mGroup = gfxScnGrp();
  material.reset();
  visual.reset();
  geometry.reset();
}

}  // namespace
}  // namespace qoz::test
