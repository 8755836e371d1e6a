// The graphics debug mode on the real engine and the sample content: debug skeletons drawn on a
// recording drawer, the fixed-pose controller, the mode's actions, keys, node actions and selection,
// the command line it loads from, and the arcball camera's presets, selection centre and look-at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CFixedPoseController.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/CScnGrp.h"
#include "gut/CArcBallCamCtrl.h"
#include "gut/CEngine.h"
#include "gut/CGfxDebugMode.h"
#include "gut/GutModule.h"
#include "numeric/QuatFromLookAt.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Screen.h"
#include "res/CResManager.h"
#include "support/HeadlessGut.h"

namespace qoz::test {
namespace {

using V3 = GVec3<float>;
using Q = gfx::TQuat;
using NS = qot::HashStringNS;
using qot::io::CFileId;

// Writes down the debug-draw calls a skeleton makes.
class RecordingDrawer : public gfxDebugDrawer {
 public:
  struct TLine {
    V3 from, to;
    TColor colour;
    int flag;
  };
  struct TBox {
    GMat3x4<float> transform;
    V3 half;
    TColor first, second;
  };
  struct TSphere {
    V3 centre;
    float radius;
    TColor first, second;
    u32 detail;
  };
  void DrawLine(const V3& from, const V3& to, const TColor& colour, int overlay) const override {
    lines.push_back(TLine{from, to, colour, overlay});
  }
  void DrawBoxHalfExtents(const GMat3x4<float>& transform, const V3& half, const TColor& outline, const TColor& fill,
                          int) const override {
    boxes.push_back(TBox{transform, half, outline, fill});
  }
  void DrawSphereAt(const V3& position, float radius, const TColor& outline, const TColor& fill, int,
                    u32 segments) const override {
    spheres.push_back(TSphere{position, radius, outline, fill, segments});
  }
  void Clear() {
    lines.clear();
    boxes.clear();
    spheres.clear();
  }
  mutable std::vector<TLine> lines;
  mutable std::vector<TBox> boxes;
  mutable std::vector<TSphere> spheres;
};

std::string Source(const std::string& path) { return std::string(QOZ_TEST_DATA) + "/../../data/" + path; }
// The id the packed game reads a sample document under: "models/x.txt" is "data/models/x.bin".
std::string Data(const std::string& path) { return "data/" + path.substr(0, path.size() - 4) + ".bin"; }

GMat3x4<float> At(const V3& p) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m(0, 3) = p.x;
  m(1, 3) = p.y;
  m(2, 3) = p.z;
  return m;
}

void ExpectNear(const V3& a, const V3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Q& a, const Q& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

class GfxDebugMode : public HeadlessGutTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    qot::ResetScreenParameters();
    const std::string path = mTmp / "engine.cfg";
    std::ofstream(path, std::ios::binary) << "{ .Engine { .Display { .Width 160 .Height 120 } } }";
    mConfig = resLock(qot::GetResManager()->Load(resFileId(qot::io::CFileId(path.c_str()))));
    ASSERT_TRUE(mEngine.Configure(qot::GetResManager(), mConfig.DictFind("Engine"), true));
    // The sample fighter, its mesh, its shader and its animations where the packed game reads them.
    namespace fs = std::filesystem;
    for (const char* file : {"models/quill_fighter.txt", "meshes/quill/fighter.txt", "shaders/arena/skinned.txt",
                             "animations/quill/idle_a.txt", "animations/quill/run.txt"}) {
      const fs::path to = fs::path(mTmp.Path()) / Data(file);
      fs::create_directories(to.parent_path());
      fs::copy_file(Source(file), to, fs::copy_options::overwrite_existing);
    }
    mBasePath = qot::io::CFileSystem::Instance()->GetBasePath();
    qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(mTmp.Path().c_str()));
    mPreviousDrawer = qot::dbg::GetDebugDraw();
    qot::dbg::SetDebugDraw(&mDrawer);
    mGroup = mEngine.GetScene().CreateGroup(NS("bones"));
  }
  void TearDown() override {
    mMode.End();
    qot::dbg::SetDebugDraw(mPreviousDrawer);
    qot::GetSelection(NS(), false).Clear();
    mGroup = gfxScnGrp();
    mEngine.Shutdown();
    qot::io::CFileSystem::Instance()->SetBasePath(mBasePath);
    mConfig = resLock();
    qot::ResetScreenParameters();
  }
  // An object at the origin with a chain of bones, each at the given offset from the one before.
  gfxScnObj Chain(const char* name, const std::vector<V3>& offsets) {
    const gfxScnObj object = mGroup.CreateObject(NS(name));
    gfx::CScnFrame* parent = object.Get();
    for (u32 i = 0; i < offsets.size(); ++i) {
      const std::string bone = std::string(name) + "_" + std::to_string(i);
      parent = object.Get()->AddBone(NS(bone.c_str()), parent, At(offsets[i]));
    }
    return object;
  }
  // An animation file of the sample content, copied with its "Character" flag set to the value.
  CFileId AnimCopy(const char* sample, int character) {
    std::ifstream in(Source(sample), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string flag = ".Character 1";
    const size_t at = s.find(flag);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) s.replace(at, flag.size(), ".Character " + std::to_string(character));
    const std::string path = mTmp / (std::string("anim") + std::to_string(mCopies++) + ".txt");
    std::ofstream(path, std::ios::binary) << s;
    return CFileId(path.c_str());
  }
  bool Act(const char* name, const std::vector<CFileId>& files = {}) {
    CPropTable params;
    params.CreateBody();
    for (u32 i = 0; i < files.size(); ++i) params.Add<CFileId>(NS(i == 0 ? "first" : "second"), files[i]);
    return qotBindedObj(CGfxDebugMode::GetClassType(), nullptr, &mMode, &mMode).DoAction(NS(name), params);
  }
  static qot::input::TInputEventButton Key(s32 code, s32 action, u32 modifiers) {
    qot::input::TInputEventButton k;
    k.mKind = qot::input::EInputEventKind_Button;
    k.mKey = code;
    k.mAction = action;
    k.mModifiers = modifiers;
    return k;
  }

  TempDir mTmp;
  resLock mConfig;
  CEngine mEngine;
  CGfxDebugMode mMode;
  RecordingDrawer mDrawer;
  gfxDebugDrawer* mPreviousDrawer = nullptr;
  gfxScnGrp mGroup;
  qot::io::CPath mBasePath;
  int mCopies = 0;
};

// --- debug skeletons ---

TEST_F(GfxDebugMode, ASkeletonWithoutRootOrBonesDrawsNothing) {
  const gutDebugSkeleton none((gfxScnObj()));
  ASSERT_FALSE(none.IsEmpty());
  EXPECT_TRUE(none.GetObject().IsEmpty());
  EXPECT_EQ(none.Get()->GetSphere().w, 0.0f);
  none.SetShownState(1);
  none.Draw();
  const gutDebugSkeleton single(Chain("single", {}));
  single.SetShownState(1);
  single.Draw();
  single.SetShownState(0);
  single.Draw();
  EXPECT_TRUE(mDrawer.lines.empty());
  EXPECT_TRUE(mDrawer.boxes.empty());
  EXPECT_TRUE(mDrawer.spheres.empty());
  EXPECT_EQ(gutDebugSkeleton().GetShownState(), 0u);
  EXPECT_TRUE(gutDebugSkeleton().GetObject().IsEmpty());
}

// Two bones up the z axis: the sphere of their positions, lines or boxes with spheres by the shown
// state, nothing for state 2, and the size from the radius (or 0.01 for a skeleton within 0.001).
TEST_F(GfxDebugMode, SkeletonsDrawEachBoneByTheirShownState) {
  struct Case {
    const char* name;
    float step;
    u32 state;
    size_t lines, boxes;
    float size;
  };
  for (const Case c : {Case{"lines", 1.0f, 0, 2, 0, 0.005f}, Case{"boxes", 1.0f, 1, 0, 2, 0.005f},
                       Case{"hidden", 1.0f, 2, 0, 0, 0.0f}, Case{"tiny", 0.0004f, 1, 0, 2, 0.01f}}) {
    SCOPED_TRACE(c.name);
    mDrawer.Clear();
    const gfxScnObj object = Chain(c.name, {V3(0, 0, c.step), V3(0, 0, c.step)});
    const gutDebugSkeleton skeleton(object);
    EXPECT_TRUE(skeleton.GetObject() == object);
    const GVec4<float> sphere = skeleton.Get()->GetSphere();
    ExpectNear(V3(sphere.x, sphere.y, sphere.z), V3(0, 0, 1.5f * c.step));
    EXPECT_NEAR(sphere.w, 0.5f * c.step, 1e-6f);
    skeleton.SetShownState(c.state);
    skeleton.Draw();
    ASSERT_EQ(mDrawer.lines.size(), c.lines);
    ASSERT_EQ(mDrawer.boxes.size(), c.boxes);
    ASSERT_EQ(mDrawer.spheres.size(), c.boxes);
    if (c.lines) {
      ExpectNear(mDrawer.lines[0].from, V3(0, 0, c.step));
      ExpectNear(mDrawer.lines[0].to, V3(0, 0, 0));
      EXPECT_EQ(mDrawer.lines[0].colour, GColor<float>(0, 0, 1, 1));
      EXPECT_EQ(mDrawer.lines[0].flag, 0);
    }
    for (u32 i = 0; i < c.boxes; ++i) {
      const RecordingDrawer::TBox& box = mDrawer.boxes[i];
      ExpectNear(box.half, V3(c.step * 0.5f, c.size, c.size), 1e-6f);
      ExpectNear(V3(box.transform(0, 3), box.transform(1, 3), box.transform(2, 3)), V3(0, 0, c.step * (i + 0.5f)), 1e-6f);
      // The box's x axis runs along the bone; a bone of 0.001 or less keeps the unturned orientation.
      EXPECT_NEAR(c.step > 0.001f ? box.transform(2, 0) : box.transform(0, 0), 1.0f, 1e-4f);
      EXPECT_EQ(box.first, GColor<float>(0, 0, 1, 1));
      EXPECT_EQ(box.second.a, 0.0f);
      const RecordingDrawer::TSphere& joint = mDrawer.spheres[i];
      ExpectNear(joint.centre, V3(0, 0, c.step * (i + 1)), 1e-6f);
      EXPECT_NEAR(joint.radius, c.size, 1e-7f);
      EXPECT_EQ(joint.second, GColor<float>(0, 1, 0, 1));
      EXPECT_EQ(joint.detail, 4u);
    }
    ExpectNear(object.Get()->GetLocalRotation(), Q());
  }
}

// Convention 1 turns the bones a quarter about x while they are drawn (z goes to -y) and takes the
// turn back, also when nothing is drawn.
TEST_F(GfxDebugMode, TheConventionTurnIsAppliedAndTakenBack) {
  for (const u32 state : {0u, 2u}) {
    mDrawer.Clear();
    const gfxScnObj object = Chain(state ? "turned_hidden" : "turned", {V3(0, 0, 1)});
    const gutDebugSkeleton skeleton(object);
    skeleton.SetShownState(state);
    skeleton.SetConvention(1);
    skeleton.Draw();
    if (state == 0) {
      ASSERT_EQ(mDrawer.lines.size(), 1u);
      ExpectNear(mDrawer.lines[0].from, V3(0, -1, 0), 1e-3f);
    } else {
      EXPECT_TRUE(mDrawer.lines.empty());
    }
    ExpectNear(object.Get()->GetLocalRotation(), Q(), 1e-5f);
    ExpectNear(object.Get()->GetWorldPosition(), V3());
    ExpectNear(object.Get()->GetBoneAt(0)->GetWorldPosition(), V3(0, 0, 1), 1e-5f);
  }
  // A convention past the table's rows turns nothing instead of reading past it.
  mDrawer.Clear();
  const gfxScnObj far = Chain("far", {V3(0, 0, 1)});
  const gutDebugSkeleton outside(far);
  outside.SetConvention(7);
  outside.Draw();
  ASSERT_EQ(mDrawer.lines.size(), 1u);
  ExpectNear(mDrawer.lines[0].from, V3(0, 0, 1));
  ExpectNear(far.Get()->GetLocalRotation(), Q());
}

TEST_F(GfxDebugMode, TheFixedPoseControllerHoldsTheCapturedPose) {
  const gfxScnObj object = Chain("held", {});
  const Q turn(0, 0, std::sin(0.3f), std::cos(0.3f));
  object.GetFrame().SetWorldTransform(V3(1, 2, 3), turn);
  const dtl::CRefPtr<gfx::CFixedPoseController> fixed = gfx::CFixedPoseController::Create();
  EXPECT_EQ(fixed->GetRefCount(), 1);
  ExpectNear(fixed->GetTargetRotation(), Q());
  object.SetController(fixed.get());
  EXPECT_EQ(fixed->GetFrame(), object.Get());
  ExpectNear(fixed->GetTargetPosition(), V3(1, 2, 3));
  EXPECT_EQ(fixed->GetPositionTime(), 0);
  // Something else moves it; the next update puts it back. A negated target is the same rotation.
  object.GetFrame().SetWorldTransform(V3(-5, 0, 9), Q(0, -std::sin(0.3f), 0, -std::cos(0.3f)));
  fixed->Update(16);
  ExpectNear(object.Get()->GetWorldPosition(), V3(1, 2, 3));
  const Q back = object.Get()->GetWorldRotation();
  const float dot = back.x * turn.x + back.y * turn.y + back.z * turn.z + back.w * turn.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
  EXPECT_EQ(gfx::CFixedPoseController::Cast(object.GetController()), fixed.get());
  EXPECT_EQ(gfx::CRootController::Cast(object.GetController()), nullptr);
  object.SetController(nullptr);
  EXPECT_EQ(fixed->GetFrame(), nullptr);
}

// --- the mode ---

TEST_F(GfxDebugMode, StartRegistersAndEndTakesEverythingBack) {
  EXPECT_EQ(mMode.Start(nullptr, nullptr), 0);
  EXPECT_EQ(mMode.GetEngine(), nullptr);
  const gfxScnCam camera = mGroup.CreateCamera(NS("cam"));
  const gfxScnObj object = Chain("node", {});
  CPropTable actions;
  qotBindedObj camBinding(dtl::TypeId<gfx::CScnCam>::Id(), nullptr, camera.Get(), camera.Get());
  qotBindedObj objBinding(dtl::TypeId<gfx::CScnObj>::Id(), nullptr, object.Get(), object.Get());
  qotBindedObj modeBinding(CGfxDebugMode::GetClassType(), nullptr, &mMode, &mMode);
  const gfxScnCam game = mEngine.GetCamera();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
    EXPECT_EQ(mEngine.GetPreRenderCallbackCount(), 1u);
    // A camera of the mode's own is shown, made like the game's; a scene camera made active and the
    // action back to the mode's own take turns.
    EXPECT_TRUE(mMode.GetDebugCamera() == mEngine.GetCamera());
    EXPECT_FALSE(mMode.GetDebugCamera() == game);
    camBinding.DoAction(NS("Set active"), actions);
    EXPECT_TRUE(mEngine.GetCamera() == camera);
    modeBinding.DoAction(NS("Select gfx debug mode camera"), actions);
    EXPECT_TRUE(mMode.GetDebugCamera() == mEngine.GetCamera());
    modeBinding.GetActions(actions);
    ASSERT_EQ(actions.Size(), 15u);
    EXPECT_EQ(*actions.GetValue<NS>(0), NS("GfxDebugMode"));
    EXPECT_EQ(actions.GetName(5), NS("Create animated skeleton"));
    EXPECT_EQ(actions.GetValue<CPropTable>(5)->Size(), 2u);
    EXPECT_EQ(actions.GetName(14), NS("Select gfx debug mode camera"));
    camBinding.GetActions(actions);
    ASSERT_EQ(actions.Size(), 1u);
    EXPECT_EQ(actions.GetName(0), NS("Set active"));
    objBinding.GetActions(actions);
    ASSERT_EQ(actions.Size(), 1u);
    EXPECT_EQ(actions.GetName(0), NS("Select on debug mode"));
    // The menu strip lists the mode once, however often it was enabled.
    qot::dbg::dsk::CStripItemDesc item;
    EXPECT_TRUE(qot::GetExposeRootTable().FindStripSubItem(NS("GfxDebugModeMenu"), item));
    EXPECT_EQ(item.GetAttach().GetParam<qot::bindingparams::Title>(NS()), NS("GfxDebugMode"));
  }
  EXPECT_EQ(mEngine.GetPreRenderCallbackCount(), 1u);
  objBinding.DoAction(NS("select ON debug mode"), actions);
  EXPECT_TRUE(mMode.GetCurrentFrame() == object.GetFrame());
  mMode.End();
  EXPECT_EQ(mEngine.GetPreRenderCallbackCount(), 0u);
  EXPECT_TRUE(mMode.GetDebugCamera().IsEmpty());
  EXPECT_TRUE(mEngine.GetCamera() == game);
  EXPECT_TRUE(mMode.GetCurrentFrame().IsEmpty());
  for (qotBindedObj* b : {&camBinding, &objBinding, &modeBinding}) {
    b->GetActions(actions);
    EXPECT_EQ(actions.Size(), 0u);
  }
  qot::dbg::dsk::CStripItemDesc gone;
  EXPECT_FALSE(qot::GetExposeRootTable().FindStripSubItem(NS("GfxDebugModeMenu"), gone));
}

// "Create animated group" on the sample fighter and its idle: the group is made and its first object
// selected (and published as the editor's selection); "Toogle skeleton show" then draws one box per
// bone: the body's 21 below "Character" and the fighter's 4 presentation frames.
TEST_F(GfxDebugMode, TheSampleFighterIsCreatedAnimatedAndShowsItsSkeleton) {
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  EXPECT_TRUE(Act("Create animated group", {CFileId(Data("models/quill_fighter.txt").c_str()),
                                            CFileId(Data("animations/quill/idle_a.txt").c_str())}));
  ASSERT_FALSE(mEngine.GetScene().FindGroup(NS("quill_fighter.bin")).IsEmpty());
  ASSERT_EQ(mMode.GetCurrentFrame().GetKind(), u32(gfx::kKindObject));
  EXPECT_EQ(mMode.GetCurrentFrame().GetObject().Get()->GetUserName(), NS("QuillFighter"));
  const qotBindedObj published = qot::GetSelection(NS(), false).GetSelected(0);
  EXPECT_EQ(published.GetType(), dtl::TypeId<gfx::CScnFrame>::Id());
  EXPECT_EQ(published.GetConstObject(), mMode.GetCurrentFrame().Get());
  EXPECT_TRUE(mMode.GetCurrentFrame().GetObject().GetAnimLayerList()->GetBase()->GetPlayer().IsValid());
  EXPECT_TRUE(Act("Toogle skeleton show"));
  ASSERT_EQ(mMode.GetSkeletons().size(), 1u);
  mMode.DrawSkeletons(16);
  EXPECT_EQ(mDrawer.boxes.size(), 25u);
  EXPECT_EQ(mDrawer.spheres.size(), 25u);
  EXPECT_TRUE(mDrawer.lines.empty());
  // The pre-render callback is the mode's drawing.
  mDrawer.Clear();
  EXPECT_TRUE(mEngine.Render());
  EXPECT_EQ(mDrawer.boxes.size(), 25u);
  // Three toggles leave the list as it was; the convention cycles 0 -> 2 -> 1 -> 2.
  EXPECT_TRUE(Act("Toogle skeleton convention"));
  ASSERT_EQ(mMode.GetSkeletons().size(), 1u);
  EXPECT_EQ(mMode.GetSkeletons()[0].GetConvention(), 2u);
  EXPECT_TRUE(Act("TOOGLE SKELETON CONVENTION"));
  EXPECT_EQ(mMode.GetSkeletons()[0].GetConvention(), 1u);
  EXPECT_TRUE(Act("Toogle skeleton show"));
  ASSERT_EQ(mMode.GetSkeletons().size(), 1u);
  EXPECT_EQ(mMode.GetSkeletons()[0].GetShownState(), 0u);
  EXPECT_TRUE(Act("Toogle skeleton show"));
  EXPECT_TRUE(mMode.GetSkeletons().empty());
  EXPECT_TRUE(Act("no such action"));
}

// Emptied, the scene lets go of a group's object: its skeleton leaves the list at the next update.
TEST_F(GfxDebugMode, ClearingTheSceneDropsTheSkeletonsOfItsObjects) {
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  EXPECT_TRUE(Act("Create group", {CFileId(Data("models/quill_fighter.txt").c_str())}));
  EXPECT_TRUE(Act("Toogle skeleton show"));
  mMode.Update(16);
  EXPECT_EQ(mMode.GetSkeletons().size(), 1u);
  EXPECT_TRUE(Act("Clear scene"));
  EXPECT_TRUE(mMode.GetCurrentFrame().IsEmpty());
  EXPECT_TRUE(mEngine.GetScene().FindGroup(NS("quill_fighter.bin")).IsEmpty());
  // The editor's selection lets go of the removed node too, so the update does not take it back.
  EXPECT_TRUE(qot::GetSelection(NS(), false).GetSelected(0).GetConstObject() == nullptr);
  mMode.Update(16);
  EXPECT_TRUE(mMode.GetCurrentFrame().IsEmpty());
  EXPECT_TRUE(mMode.GetSkeletons().empty());
}

// A plain (not character) animation with nothing selected makes "DummyObj<n>" in its own
// "DummyObj<n>_Group", selects it and shows its skeleton; character animations with another skeleton
// file always make a new object in the one "DummyGroup".
TEST_F(GfxDebugMode, AnimationsMakeDummyObjectsNamedByTheCounter) {
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  const CFileId plain = AnimCopy("animations/quill/idle_a.txt", 0);
  EXPECT_TRUE(Act("Create anim", {plain}));
  const gfxScnGrp first = mEngine.GetScene().FindGroup(NS("DummyObj0_Group"));
  ASSERT_FALSE(first.IsEmpty());
  const gfxScnObj dummy = first.FindObject(NS("DummyObj0"), 1);
  ASSERT_FALSE(dummy.IsEmpty());
  EXPECT_TRUE(mMode.GetCurrentFrame() == dummy.GetFrame());
  ASSERT_EQ(mMode.GetSkeletons().size(), 1u);
  EXPECT_EQ(mMode.GetSkeletons()[0].GetShownState(), 1u);
  EXPECT_EQ(mMode.GetDummyCounter(), 1);
  EXPECT_TRUE(Act("Clear selection"));
  EXPECT_TRUE(Act("Create anim", {plain}));
  EXPECT_FALSE(mEngine.GetScene().FindGroup(NS("DummyObj1_Group")).IsEmpty());

  const CFileId skeleton(Data("animations/quill/idle_a.txt").c_str());
  const CFileId run(Data("animations/quill/run.txt").c_str());
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Act("Create animated skeleton", {skeleton, run}));
  const gfxScnGrp shared = mEngine.GetScene().FindGroup(NS("DummyGroup"));
  ASSERT_FALSE(shared.IsEmpty());
  EXPECT_FALSE(shared.FindObject(NS("DummyObj2"), 1).IsEmpty());
  EXPECT_FALSE(shared.FindObject(NS("DummyObj3"), 1).IsEmpty());
  EXPECT_TRUE(mMode.GetCurrentFrame() == shared.FindObject(NS("DummyObj3"), 1).GetFrame());
  EXPECT_EQ(mMode.GetSkeletons().size(), 4u);
  u32 groups = 0;
  for (u32 i = 0; i < mEngine.GetScene().GetGroupCount(); ++i)
    groups += mEngine.GetScene().GetGroup(i).GetName() == NS("DummyGroup");
  EXPECT_EQ(groups, 1u);
  // A file that is no animation changes nothing; the state machine has no service to load it.
  EXPECT_TRUE(Act("Create anim", {CFileId((mTmp / "missing.txt").c_str())}));
  EXPECT_TRUE(Act("Create state machine", {plain}));
  EXPECT_EQ(mMode.GetDummyCounter(), 4);
}

TEST_F(GfxDebugMode, KeysActOnlyWhenReleasedWithTheDeveloperBit) {
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  const gfxScnObj object = Chain("keyed", {V3(0, 0, 1)});
  mMode.Select(object.GetFrame());
  struct Case {
    s32 action;
    u32 modifiers;
    size_t skeletons;
  };
  for (const Case c : {Case{1, 1, 0}, Case{2, 0, 0}, Case{2, 2, 0}, Case{2, 1, 1}, Case{2, 3, 1}}) {
    const qot::input::TInputEventButton key = Key(CGfxDebugMode::kKeyToggleSkeleton, c.action, c.modifiers);
    EXPECT_EQ(mMode.OnKey(key), 0);
    EXPECT_EQ(mMode.GetSkeletons().size(), c.skeletons) << c.action << " " << c.modifiers;
  }
  // '.': a root controller first, the fixed pose then; the object stays where it stood.
  EXPECT_EQ(mMode.OnKey(Key(CGfxDebugMode::kKeyToggleRoot, 2, 1)), 0);
  EXPECT_NE(gfx::CRootController::Cast(object.GetController()), nullptr);
  EXPECT_EQ(mMode.OnKey(Key(CGfxDebugMode::kKeyToggleRoot, 2, 1)), 0);
  ASSERT_NE(gfx::CFixedPoseController::Cast(object.GetController()), nullptr);
  object.GetFrame().SetWorldPosition(V3(4, 4, 4));
  mEngine.GetScene().Update(16);
  ExpectNear(object.Get()->GetWorldPosition(), V3());
  EXPECT_TRUE(Act("Toogle root controller"));
  EXPECT_NE(gfx::CRootController::Cast(object.GetController()), nullptr);
}

// The editor's selection becomes the current frame at the next update; selecting through the mode
// publishes the node; a camera is no current frame; "Set active" makes a camera the engine's.
TEST_F(GfxDebugMode, TheSelectionIsFollowedBothWays) {
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  const gfxScnObj a = Chain("a", {}), b = Chain("b", {});
  qot::ExposeSelect(qotBindedObj::Make<gfx::CScnObj>(b.Get()), NS());
  EXPECT_TRUE(mMode.GetCurrentFrame().IsEmpty());
  mMode.Update(16);
  EXPECT_TRUE(mMode.GetCurrentFrame() == b.GetFrame());
  mMode.Select(a.GetFrame());
  EXPECT_EQ(qot::GetSelection(NS(), false).GetSelected(0).GetConstObject(), a.Get());
  // Ended, the mode takes the node it published out of the selection, which outlives the scene.
  const s32 held = a.GetRefCount();
  mMode.End();
  EXPECT_FALSE(qot::GetSelection(NS(), false).IsSelected(a.Get(), dtl::TypeId<gfx::CScnFrame>::Id()));
  EXPECT_EQ(a.GetRefCount(), held - 2);
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  mMode.Select(a.GetFrame());
  const gfxScnCam camera = mGroup.CreateCamera(NS("look"));
  qot::ExposeSelect(qotBindedObj::Make<gfx::CScnCam>(camera.Get()), NS());
  mMode.Update(16);
  EXPECT_TRUE(mMode.GetCurrentFrame() == a.GetFrame());
  CPropTable none;
  EXPECT_TRUE(qotBindedObj::Make<gfx::CScnCam>(camera.Get()).DoAction(NS("Set active"), none));
  EXPECT_TRUE(mEngine.GetCamera() == camera);
  EXPECT_TRUE(Act("Select gfx debug mode camera"));
  EXPECT_TRUE(mEngine.GetCamera() == mMode.GetDebugCamera());
}

// '=' and LoadFrom: "-mesh" creates the group, "-anim" plays on it; an option value that would not fit
// the 512-byte buffer is refused, not cut into another path.
TEST_F(GfxDebugMode, TheCommandLineLoadsTheMeshAndItsAnimation) {
  ASSERT_EQ(mMode.Start(&mEngine, nullptr), 1);
  const std::string mesh = Data("models/quill_fighter.txt"), anim = Data("animations/quill/run.txt");
  const char* argv[] = {"quillbrawler", "-mesh", mesh.c_str(), "-anim", anim.c_str()};
  qot::CCommandLine line;
  line.Set(5, argv);
  mMode.LoadFrom(line);
  EXPECT_FALSE(mEngine.GetScene().FindGroup(NS("quill_fighter.bin")).IsEmpty());
  ASSERT_EQ(mMode.GetCurrentFrame().GetKind(), u32(gfx::kKindObject));
  EXPECT_TRUE(mMode.GetCurrentFrame().GetObject().GetAnimLayerList()->GetBase()->GetPlayer().IsValid());

  mMode.Select(gfxScnFrame());
  const std::string longest = std::string(511 - mesh.size(), '/') + mesh;
  const std::string tooLong = "/" + longest;
  for (const std::string& path : {tooLong, longest}) {
    const char* args[] = {"quillbrawler", "-mesh", path.c_str()};
    line.Set(3, args);
    mMode.LoadFrom(line);
    EXPECT_EQ(mMode.GetCurrentFrame().IsEmpty(), path.size() > 511) << path.size();
  }
}

// --- the arcball camera ---

struct TPoint {
  V3 position;
  bool withPosition = true;
};

bool PointProperties(u32, CPropTable& out, const void* object) {
  const TPoint* p = static_cast<const TPoint*>(object);
  if (p->withPosition) out.Add<V3>(NS("Position"), p->position);
  return true;
}

// The presets; the centre of a selection counts only objects with a "Position" that is a number.
TEST_F(GfxDebugMode, ArcballPresetsAndTheSelectionCentre) {
  CArcBallCamCtrl arc(NS("arc"), &mEngine);
  struct Preset {
    int index;
    float yaw, pitch;
    const char* name;
  };
  for (const Preset p : {Preset{0, 3.1415927f, 0, "Arcball camera (Left)"}, Preset{1, 0, 0, "Arcball camera (Right)"},
                         Preset{2, 0, 1.5707964f, "Arcball camera (Top)"},
                         Preset{3, 0, -1.5707964f, "Arcball camera (Bottom)"},
                         Preset{4, 1.5707964f, 0, "Arcball camera (Front)"},
                         Preset{5, -1.5707964f, 0, "Arcball camera (Back)"}}) {
    arc.target = V3(7, 7, 7);
    arc.distance = 3.0f;
    arc.SetViewPreset(p.index);
    EXPECT_EQ(arc.yaw, p.yaw);
    EXPECT_EQ(arc.pitch, p.pitch);
    EXPECT_STREQ(arc.name, p.name);
    ExpectNear(arc.target, V3());
    EXPECT_EQ(arc.distance, 250.0f);
    arc.Activate();
    const V3 eye = mEngine.GetCamera().GetPosition();
    EXPECT_NEAR(std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z), 250.0f, 1e-2f) << p.name;
    EXPECT_TRUE(std::isfinite(mEngine.GetCamera().GetDirection().x)) << p.name;
  }
  arc.target = V3(1, 1, 1);
  for (const int index : {6, -1}) arc.SetViewPreset(index);
  EXPECT_STREQ(arc.name, "Arcball camera (Back)");
  ExpectNear(arc.target, V3(1, 1, 1));

  qot::TBindingMethods methods;
  methods.mGetProperties = qot::TBindGetHandler(&PointProperties);
  const u32 type = dtl::TypeId<TPoint>::Id();
  ASSERT_TRUE(qot::RegisterBindings(type, methods));
  TPoint origin{V3(0, 0, 0)}, far{V3(2, 4, 6)}, nowhere{V3(9, 9, 9), false}, broken{V3(NAN, 0, 0)};
  const qot::HashStringNS name("arc selection");
  qotSelection selection = qot::GetSelection(name, true);
  selection.Select(qotBindedObj(type, nullptr, &nowhere, &nowhere));
  arc.selectionName = name;
  arc.CenterOnSelection();
  ExpectNear(arc.target, V3(1, 1, 1));
  selection.Insert(qotBindedObj(type, nullptr, &origin, &origin), 1);
  selection.Insert(qotBindedObj(type, nullptr, &far, &far), 2);
  selection.Insert(qotBindedObj(type, nullptr, &broken, &broken), 3);
  V3 centre;
  ASSERT_TRUE(arc.GetSelectionCenter(centre));
  ExpectNear(centre, V3(1, 2, 3));
  arc.selectionMode = 0;
  arc.selectionObject = qotBindedObj(type, nullptr, &far, &far);
  arc.CenterOnSelection();
  ExpectNear(arc.target, V3(2, 4, 6));
  selection.Clear();
  qot::UnregisterBindings(type, methods);
}

TEST(QuatFromLookAt, GivesTheLookAtRotationAndTheIdentityForDegenerateInput) {
  Q q(9, 9, 9, 9);
  gla::Quat_From_LookAt<float>(q, V3(0, 0, 5), V3(0, 0, 0), V3(0, 1, 0));
  ExpectNear(q, Q(0, 0, 0, 1), 1e-6f);
  // Looking down -x from +x... the frame's z axis is +x: a quarter turn about y.
  gla::Quat_From_LookAt<float>(q, V3(5, 0, 0), V3(0, 0, 0), V3(0, 1, 0));
  ExpectNear(q, Q(0, 0.70710677f, 0, 0.70710677f), 1e-5f);
  // The branch for a negative trace: looking from -z, a half turn about y.
  gla::Quat_From_LookAt<float>(q, V3(0, 0, -5), V3(0, 0, 0), V3(0, 1, 0));
  EXPECT_NEAR(std::fabs(q.y), 1.0f, 1e-5f);
  struct Case {
    V3 eye, target, up;
  };
  for (const Case c : {Case{V3(1, 2, 3), V3(1, 2, 3), V3(0, 1, 0)}, Case{V3(0, 5, 0), V3(0, 0, 0), V3(0, 1, 0)},
                       Case{V3(0, 0, 5), V3(0, 0, 0), V3(0, 0, 0)}}) {
    q = Q(9, 9, 9, 9);
    gla::Quat_From_LookAt<float>(q, c.eye, c.target, c.up);
    ExpectNear(q, Q(0, 0, 0, 1), 0.0f);
  }
}

}  // namespace
}  // namespace qoz::test
