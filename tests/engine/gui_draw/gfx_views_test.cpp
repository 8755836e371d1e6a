// The 3D views of a layout: "gfxobject" (a model seen by an orbiting camera on a layer of its own,
// anchored to the control) and "gfxscene" (a scene file played by GUI actions).
//
// The golden frame tests/data/gui/gfx_object_frame.png was made by running the golden test once
// without it: it wrote the frame it drew as gfx_object_frame_actual.png in its working directory
// (build/test/tests), the image was looked at and checked against the probes, and copied there.
#include <cmath>
#include <filesystem>
#include <string>

#include "GuiDrawFixture.h"
#include "gal/CRenderAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "gui/CLayout.h"
#include "gui/widgets/CGfxViews.h"
#include "qot/modules/Services.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

using TVec = GVec3<float>;
constexpr s32 kWidth = 160, kHeight = 120;

// A standing toy in two flat colours: a red capsule body on its feet at the origin and a yellow
// head (a capsule without length: generated spheres are of unit size).
const char* const kToy = R"({ .Scene { .Childs {
  .Toy { .Type Object .Properties { .Flags [ Visible Enabled ] }
    .Childs {
      .Body { .Type Object .Properties { .Flags [ Visible Enabled ] .Position [ 0 0 0.8 ] .Rotation [ 0.70710678 0 0 0.70710678 ] }
        .Visuals { .body { .Materials { .ink { .ShaderType @"shaders/flat.bin" .ShaderParams { .Tint [ 0.8 0.1 0.1 1 ] } } }
                           .Mesh { .PrimType Capsule .Radius 0.35 .Height 1.0 } } } }
      .Head { .Type Object .Properties { .Flags [ Visible Enabled ] .Position [ 0 0 1.75 ] }
        .Visuals { .head { .Materials { .ink { .ShaderType @"shaders/flat.bin" .ShaderParams { .Tint [ 0.9 0.8 0.1 1 ] } } }
                           .Mesh { .PrimType Capsule .Radius 0.3 .Height 0.05 } } } } } } } } })";

class GfxViews : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    const std::filesystem::path data = std::string(QOZ_TEST_DATA) + "/../../data";
    std::filesystem::create_directories(*sTmp / "shaders");
    std::filesystem::copy_file(data / "shaders/arena/flat.txt", *sTmp / "shaders/flat.bin",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(*sTmp / "anims");
    std::filesystem::copy_file(data / "animations/quill/idle_a.txt", *sTmp / "anims/idle.anm",
                               std::filesystem::copy_options::overwrite_existing);
    Write("toy.bin", kToy);
  }
  void TearDown() override {
    GuiOffscreenTest::TearDown();
    if (mSceneDraw) gfx::CAPI::GetGui().RemoveLayer(mSceneDraw);
  }

  gui::CLayout* LoadView(const std::string& entry) {
    Write("view.ui", "{ .layout [ " + entry + " ] }");
    return mSystem->LoadLayout(NS("view"), resFileId("view.ui"));
  }
  static gui::CGfxObject* Object(gui::CLayout* layout, const char* name) {
    return layout ? dynamic_cast<gui::CGfxObject*>(layout->FindControl(NS(name))) : nullptr;
  }
  // The position of a layer in the GUI's draw order; -1 when it is not there.
  static s32 IndexOf(const gfxGuiLayer& layer) {
    const gfxGui gui = gfx::CAPI::GetGui();
    for (u32 i = 0; i < gui.GetLayerCount(); ++i)
      if (gui.GetLayer(i).Get() == layer.Get()) return s32(i);
    return -1;
  }
  static u32 ChildCount(const gfxScnGrp& group) {
    u32 n = 0;
    for (gfxScnFrame f = group.GetFirstChild(); f; f = group.GetNextChild(f)) ++n;
    return n;
  }
  bool DrawWithDepth(std::vector<u8>& rgba) {
    gal::CRenderAPI* api = qot::GetRenderAPI();
    return DrawOffscreen(api->GetMainTarget(), api->GetRenderManager(), kWidth, kHeight,
                         gfx::CGuiLayer::GetDepthFormat(), GColor<float>(0, 0, 0, 1),
                         [] { gfx::CAPI::GetGui().Render(); }, rgba);
  }
  static GVec2<int> PixelOf(gfx::CScnCam* camera, const TVec& p) {
    const TVec ndc = camera->Project(p);
    return GVec2<int>(int((ndc.x * 0.5f + 0.5f) * kWidth), int((0.5f - ndc.y * 0.5f) * kHeight));
  }
  static void ExpectNear(const TVec& got, const TVec& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
  }

  gfxGuiLayer mSceneDraw;
};

TEST_F(GfxViews, AModelViewDrawsAsTheGoldenImageShows) {
  // A panel of the layout behind the view: the model is drawn over the layout.
  gui::CLayout* layout = LoadView(
      "{ .type staticrect .name panel .x 10 .y 5 .width 80 .height 110 .bgcolor [ 40 60 140 ] } "
      "{ .type gfxobject .name toy .x 20 .y 10 .width 60 .height 100 .model @\"toy.bin\" .yaw 0.6 .pitch 0.25 }");
  gui::CGfxObject* view = Object(layout, "toy");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->GetModel());
  mSystem->Render();
  gfx::CScnCam* camera = view->GetCamera().Get();
  ASSERT_NE(camera, nullptr);

  std::vector<u8> frame;
  ASSERT_TRUE(DrawWithDepth(frame));
  // The head and the body in their colours where the view's camera puts them; the model stands in
  // the control's left part of the screen, its feet low in the frame.
  const GVec2<int> head = PixelOf(camera, TVec(0, 0, 1.75f)), body = PixelOf(camera, TVec(0, 0, 0.8f));
  const TRGB headColour = At(frame, head.x, head.y), bodyColour = At(frame, body.x, body.y);
  EXPECT_GT(headColour.r, 200);
  EXPECT_GT(headColour.g, 180);
  EXPECT_GT(bodyColour.r, 180);
  EXPECT_LT(bodyColour.g, 50);
  EXPECT_LT(body.x, kWidth / 2);
  const GVec2<int> feet = PixelOf(camera, TVec(0, 0, 0));
  EXPECT_GT(feet.y, kHeight * 3 / 4);
  const TRGB right = At(frame, 140, 60), panel = At(frame, 15, 60);
  EXPECT_EQ(right.r + right.g + right.b, 0);
  EXPECT_GT(panel.b, 120);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gui/gfx_object_frame.png",
               "gfx_object_frame_actual.png");
}

TEST_F(GfxViews, EveryNameStartsWithTheControlsNameOrItsAddress) {
  gui::CLayout* layout = LoadView(
      "{ .type gfxobject .name viewer .model @\"toy.bin\" } { .type gfxobject .model @\"toy.bin\" }");
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->GetControlCount(), 2u);
  auto* unnamed = dynamic_cast<gui::CGfxObject*>(layout->GetControl(1));
  ASSERT_NE(unnamed, nullptr);
  char address[64];
  std::snprintf(address, sizeof address, "CGfxObject_%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(unnamed)));
  const gfxWorld world = gfx::CAPI::GetWorld();
  for (gui::CGfxObject* view : {Object(layout, "viewer"), unnamed}) {
    ASSERT_NE(view, nullptr);
    const std::string base = view == unnamed ? address : "viewer";
    SCOPED_TRACE(base);
    EXPECT_EQ(view->GetBaseName().c_str(), base);
    EXPECT_EQ(world.FindScene(NS(base.c_str())).Get(), view->GetScene().Get());
    EXPECT_EQ(view->GetGroup().GetName(), NS((base + "_Group").c_str()));
    EXPECT_EQ(view->GetModel().Get()->GetName(), NS(base.c_str()));
    EXPECT_EQ(view->GetCamera().Get()->GetName(), NS((base + "_Camera").c_str()));
    const gfxGuiLayer layer = gfx::CAPI::GetGui().FindLayer(NS((base + "_Layer").c_str()));
    EXPECT_EQ(layer.Get(), view->GetLayer().Get());
    EXPECT_EQ(layer.GetCamera().Get(), view->GetCamera().Get());
    // The scene drawer and the debug drawer.
    EXPECT_EQ(layer.GetObjectCount(), 2u);
  }
  // Both layers lie right above the layout's own, the one made last nearest to it.
  const s32 own = IndexOf(layout->GetLayer());
  ASSERT_GE(own, 0);
  EXPECT_EQ(IndexOf(unnamed->GetLayer()), own + 1);
  EXPECT_EQ(IndexOf(Object(layout, "viewer")->GetLayer()), own + 2);
}

TEST_F(GfxViews, TheCameraOrbitsTheModelAndIsShiftedToTheControlsBottomEdge) {
  // Centred on the 160 x 120 screen with its bottom edge on the middle: no shift.
  gui::CLayout* layout = LoadView("{ .type gfxobject .name orbit .x 50 .y 20 .width 60 .height 40 .distance 4 }");
  gui::CGfxObject* view = Object(layout, "orbit");
  ASSERT_NE(view, nullptr);
  mSystem->Render();
  gfx::CScnCam* camera = view->GetCamera().Get();
  ASSERT_NE(camera, nullptr);
  ExpectNear(camera->GetPosition(), TVec(4, 0, 0), "yaw 0, pitch 0");
  ExpectNear(camera->GetUp(), TVec(0, 0, 1), "yaw 0, pitch 0");
  ExpectNear(camera->GetTarget(), TVec(0, 0, 0), "yaw 0, pitch 0");

  struct TCase {
    float yaw, pitch;
    TVec eye, up;
  } cases[] = {
      {1.5707964f, 0.0f, TVec(0, 4, 0), TVec(0, 0, 1)},
      {0.0f, 1.5707964f, TVec(0, 0, 4), TVec(-1, 0, 0)},
      {3.1415927f, -0.5235988f, TVec(-4 * 0.8660254f, 0, -2), TVec(-0.5f, 0, 0.8660254f)},
  };
  for (const TCase& c : cases) {
    view->SetFloatProperty(gui::CGfxObject::kYaw, c.yaw, true);
    view->SetFloatProperty(gui::CGfxObject::kPitch, c.pitch, true);
    mSystem->Render();
    ExpectNear(camera->GetPosition(), c.eye, "orbit");
    ExpectNear(camera->GetUp(), c.up, "orbit");
    ExpectNear(camera->GetTarget(), TVec(0, 0, 0), "orbit");
  }

  // Moved to the right and down, the origin is seen right of and below the middle of the screen.
  view->SetFloatProperty(gui::CGfxObject::kYaw, 0.0f, true);
  view->SetFloatProperty(gui::CGfxObject::kPitch, 0.0f, true);
  view->SetPosition(100, 60, true);
  mSystem->Render();
  const TVec origin = camera->Project(TVec(0, 0, 0));
  EXPECT_GT(origin.x, 0.1f);
  EXPECT_LT(origin.y, -0.1f);
  // The eye keeps its offset from the point it looks at.
  ExpectNear(camera->GetPosition() - camera->GetTarget(), TVec(4, 0, 0), "shifted");

  // No distance: no view to take, the camera stays. A place so far off that the shift swallows the
  // orbit: the plain orbit. Neither is said on every redraw.
  const TVec before = camera->GetPosition();
  AssertCapture reports;
  view->SetFloatProperty(gui::CGfxObject::kDistance, 0.0f, true);
  mSystem->Render();
  ExpectNear(camera->GetPosition(), before, "no distance");
  view->SetFloatProperty(gui::CGfxObject::kDistance, 4.0f, true);
  view->SetPosition(3e38f, 3e38f, true);
  mSystem->Render();
  ExpectNear(camera->GetPosition(), TVec(4, 0, 0), "far off");
  ExpectNear(camera->GetTarget(), TVec(0, 0, 0), "far off");
  EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(GfxViews, AnAnimationIsPlayedOnceAndOneThatDoesNotLoadIsNotTriedAgain) {
  AssertCapture reports;
  gui::CLayout* layout =
      LoadView("{ .type gfxobject .name anim .model @\"toy.bin\" .animation @\"anims/missing.anm\" }");
  gui::CGfxObject* view = Object(layout, "anim");
  ASSERT_NE(view, nullptr);
  mSystem->Render();
  EXPECT_FALSE(view->IsPropertyChanged(gui::CGfxObject::kAnimation));
  gfx::CAnimLayerList* list = view->GetModel().GetCurrentAnimLayerList();
  EXPECT_FALSE(list && list->GetAnimation().HasEntry(1));

  view->SetResFileIdProperty(gui::CGfxObject::kAnimation, resFileId("anims/idle.anm"));
  mSystem->Render();
  EXPECT_FALSE(view->IsPropertyChanged(gui::CGfxObject::kAnimation));
  list = view->GetModel().GetCurrentAnimLayerList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->GetAnimation().HasEntry(1));
  // The next redraw (a turn) does not start it again.
  view->SetFloatProperty(gui::CGfxObject::kYaw, 1.0f, true);
  mSystem->Render();
  EXPECT_FALSE(list->GetAnimation().HasEntry(2));
}

TEST_F(GfxViews, ALayoutLoadedAgainShowsOneModelAndLeavesNoLayerBehind) {
  // "shared" names a scene the game made; "own" none, so the view makes it.
  const gfxWorld world = gfx::CAPI::GetWorld();
  const gfxScene shared = world.CreateScene(NS("shared"));
  for (int round = 0; round < 3; ++round) {
    gui::CLayout* layout = LoadView(
        "{ .type gfxobject .name shared .model @\"toy.bin\" } { .type gfxobject .name own .model @\"toy.bin\" }");
    for (const char* name : {"shared", "own"}) {
      gui::CGfxObject* view = Object(layout, name);
      ASSERT_NE(view, nullptr);
      // The model and the camera.
      EXPECT_EQ(ChildCount(view->GetGroup()), 2u) << name << ", round " << round;
    }
    EXPECT_EQ(Object(layout, "shared")->GetScene().Get(), shared.Get());
    mSystem->Reset();
    EXPECT_FALSE(gfx::CAPI::GetGui().FindLayer(NS("shared_Layer"))) << "round " << round;
    EXPECT_FALSE(gfx::CAPI::GetGui().FindLayer(NS("own_Layer"))) << "round " << round;
    // The game's scene stays, emptied of what the view put in; the view's own leaves the world.
    EXPECT_EQ(world.FindScene(NS("shared")).Get(), shared.Get());
    EXPECT_EQ(ChildCount(shared.FindGroup(NS("shared_Group"))), 0u);
    EXPECT_FALSE(world.FindScene(NS("own"))) << "round " << round;
  }
  world.DestroyScene(shared);
}

TEST_F(GfxViews, AModelThatDoesNotReadIsSaid) {
  AssertCapture reports;
  gui::CLayout* layout = LoadView("{ .type gfxobject .name broken .model @\"nothing.bin\" }");
  gui::CGfxObject* view = Object(layout, "broken");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->GetModel());
  EXPECT_TRUE(view->GetCamera());
  bool said = false;
  for (const TAssertReport& r : reports.Reports()) said |= r.message.find("nothing.bin") != std::string::npos;
  EXPECT_TRUE(said);
  mSystem->Render();
}

// ---- the scene view ----

TEST_F(GfxViews, ASceneViewPlaysASequenceBeforeATriggerOfTheSameName) {
  mSceneDraw = gfx::CAPI::GetGui().CreateLayer(NS("SceneDraw"), 1);
  // "show_a" is a sequence and a trigger; "show_b" only a trigger. Each shows one group.
  Write("stage.scene", R"({
    .Triggers { .show_a { .Actions [ { .EnableGroup { .Groups [ B ] .DisableOthers true } } ] }
                .show_b { .Actions [ { .EnableGroup { .Groups [ B ] .DisableOthers true } } ] } }
    .Sequences { .show_a { .Shots { .one { .Actions [ { .EnableGroup { .Groups [ A ] .DisableOthers true } } ] } } } } })");
  gui::CLayout* layout = LoadView("{ .type gfxscene .name stage .file @\"stage.scene\" }");
  ASSERT_NE(layout, nullptr);
  auto* view = dynamic_cast<gui::CGfxScene*>(layout->FindControl(NS("stage")));
  ASSERT_NE(view, nullptr);
  const gfxScene scene = view->GetScene();
  ASSERT_TRUE(scene);
  EXPECT_EQ(gfx::CAPI::GetWorld().FindScene(NS("stage_Scene")).Get(), scene.Get());
  ASSERT_TRUE(scene.FindSequence(NS("show_a")));
  EXPECT_EQ(IndexOf(mSceneDraw), IndexOf(layout->GetLayer()) + 1);

  const gfxScnGrp a = scene.CreateGroup(NS("A")), b = scene.CreateGroup(NS("B"));
  const auto enabled = [](const gfxScnGrp& g) { return (g.Get()->GetFlags() & gfx::kFlagEnabled) != 0; };
  mSystem->SendAction(NS("show_b"));
  EXPECT_FALSE(enabled(a));
  EXPECT_TRUE(enabled(b));
  mSystem->SendAction(NS("show_a"));
  EXPECT_TRUE(enabled(a));
  EXPECT_FALSE(enabled(b));
  EXPECT_EQ(view->OnGuiEvent(0, NS("nothing")), 0);
  EXPECT_EQ(view->OnGuiEvent(1, NS("show_b")), 0);  // only actions
  EXPECT_TRUE(enabled(a));

  // Gone with the control: the scene leaves the world, and actions no longer reach it.
  mSystem->Reset();
  EXPECT_FALSE(gfx::CAPI::GetWorld().FindScene(NS("stage_Scene")));
  mSystem->SendAction(NS("show_b"));
  EXPECT_TRUE(enabled(a));
}

}  // namespace
}  // namespace qoz::test
