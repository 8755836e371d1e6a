// Scene animation: the base animation and layers of an object, their fades over time, node masks,
// root motion moving the object (by itself or through the root-motion controller), and the slots
// that carry a layer list from object to object.
#include <cmath>
#include <fstream>
#include <sstream>

#include "../anm/AnmTestUtil.h"
#include "DescFixture.h"
#include "DrawAssets.h"
#include "anm/CAnimPlayer.h"
#include "gal/Stats.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CScaleController.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"

namespace qoz::test {
namespace {

using anmtest::Anim;
using anmtest::Floats;
using anmtest::Group;
using anmtest::Header;
using anmtest::Node;
using gfx::CAnimLayerList;
using gfx::CScnObj;

class GfxSceneAnim : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("animmem"), 10, &mMem);
    mGroup = mScene.CreateGroup(HS("actors"));
  }
  void TearDown() override {
    mAnims.clear();
    qot::io::CFileSystem::Instance()->Unmount(&mMem);
    GfxTest::TearDown();
    mMeshDoc.reset();
  }
  anm::CAnimResRef Load(const std::string& name, const std::string& text) {
    mMem.files[name] = text;
    anm::CAnimResRef a = anm::LoadAnimRes(resFileId(("animmem/" + name).c_str()));
    mAnims.push_back(a);
    return a;
  }
  // An animation of the game's data (a path below the repository).
  anm::CAnimResRef LoadData(const std::string& name, const std::string& path) {
    std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return Load(name, text.str());
  }
  // One second of two frames: the nodes' positions at the first and the last frame.
  anm::CAnimResRef Clip(const std::string& name, const std::vector<std::string>& nodes, const std::vector<float>& first,
                        const std::vector<float>& last) {
    std::vector<float> data = first;
    data.insert(data.end(), last.begin(), last.end());
    std::vector<int> offsets;
    for (u32 i = 0; i < nodes.size(); ++i) offsets.push_back(int(i));
    return Load(name, Anim(".duration 2 .framerate 2 .Version 7", Header(nodes),
                           ".Positions " + Group("RawFloatSample", Floats(data), offsets)));
  }
  gfxScnObj Object(const char* name) {
    gfxScnObj o = mGroup.CreateObject(HS(name));
    EXPECT_TRUE(o);
    return o;
  }

  anmtest::CMemFileSystem mMem;
  std::vector<anm::CAnimResRef> mAnims;
  std::unique_ptr<res::CRes> mMeshDoc;
  gfxScnGrp mGroup;
};

TEST_F(GfxSceneAnim, RootMotionMovesTheCharacterByTheAnimationsDistance) {
  gfxScnObj obj = Object("walker");
  CScnObj& o = *obj.Get();
  o.AddBone(HS("Skeleton"), &o, GMat3x4<float>::Identity());
  ASSERT_TRUE(o.HasSkeletonRoot());
  const anm::CAnimResRef walk = Clip("walk.anm", {Node("Character", -1, 1, ".Positions 0")}, {0, 0, 0}, {1000, 0, 0});
  ASSERT_TRUE(walk.IsValid());
  CAnimLayerList* list = o.GetAnimLayerList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetNode(), &o);
  EXPECT_NE(list->GetAnimation().Apply(walk, anm::TPlayParams(), 0), 0);

  o.Update(250);
  EXPECT_NEAR(o.GetLocalPosition().x, 250.0f, 0.5f);
  // A step of 0 ms still poses, and moves nothing.
  o.Update(0);
  EXPECT_NEAR(o.GetLocalPosition().x, 250.0f, 0.5f);
  o.Update(250);
  EXPECT_NEAR(o.GetLocalPosition().x, 500.0f, 0.5f);
  GVec3<float> motion;
  gfx::TQuat turn;
  list->GetRootMotion(motion, turn);
  EXPECT_NEAR(motion.x, 250.0f, 0.5f);

  // Pushed aside by other code: the update that finds it moved keeps it there instead of pulling
  // it back, and the walk goes on from there.
  o.SetLocalPosition(GVec3<float>(500.5f, 3.0f, 0.0f));
  o.Update(250);
  EXPECT_NEAR(o.GetLocalPosition().x, 500.5f, 1e-3f);
  EXPECT_NEAR(o.GetLocalPosition().y, 3.0f, 1e-4f);
  o.Update(250);
  EXPECT_NEAR(o.GetLocalPosition().x, 750.5f, 0.5f);
  EXPECT_NEAR(o.GetLocalPosition().y, 3.0f, 1e-4f);

  // Across the loop end the motion keeps its direction.
  o.Update(500);
  EXPECT_NEAR(o.GetLocalPosition().x, 1250.5f, 1.0f);
}

TEST_F(GfxSceneAnim, TheControllerMovesTheObjectByTheLayersRootMotion) {
  gfxScnObj obj = Object("walker");
  CScnObj& o = *obj.Get();
  o.AddBone(HS("Skeleton"), &o, GMat3x4<float>::Identity());
  o.SetLocalPosition(GVec3<float>(10, 0, 0));
  const anm::CAnimResRef walk = Clip("walk.anm", {Node("Character", -1, 1, ".Positions 0")}, {0, 0, 0}, {0, 0, 1000});
  const dtl::CRefPtr<gfx::CRootMotionController> controller = gfx::CRootMotionController::Create();
  ASSERT_TRUE(controller);
  EXPECT_EQ(gfx::CRootMotionController::Cast(controller.get()), controller.get());
  o.SetController(controller.get());
  EXPECT_EQ(controller->GetTarget(), &o);
  ASSERT_NE(o.GetAnimLayerList()->GetAnimation().Apply(walk, anm::TPlayParams(), 0), 0);

  // Turned a quarter about y, the animation's +z is the world's +x.
  o.SetWorldRotation(numeric::FromAxisAngle(GVec3<float>(0, 1, 0), 1.5707963f));
  controller->Attach(nullptr);
  controller->Attach(&o);
  o.Update(200);
  EXPECT_NEAR(o.GetWorldPosition().x, 210.0f, 0.5f);
  EXPECT_NEAR(o.GetWorldPosition().z, 0.0f, 0.5f);
  o.SetWorldPosition(o.GetWorldPosition() + GVec3<float>(0, 0.5f, 0));
  o.Update(200);
  EXPECT_NEAR(o.GetWorldPosition().x, 210.0f, 0.5f);
  o.Update(200);
  EXPECT_NEAR(o.GetWorldPosition().x, 410.0f, 0.5f);
  EXPECT_NEAR(o.GetWorldPosition().y, 0.5f, 1e-4f);
}

TEST_F(GfxSceneAnim, TheControllerTakesARootScaleOnlyPastTheTolerance) {
  const struct {
    float scale;
    float expected;
  } cases[] = {{1.0005f, 1.0f}, {1.002f, 1.002f}, {0.5f, 0.5f}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "scaled" + std::to_string(n++);
    gfxScnObj obj = Object(name.c_str());
    CScnObj& o = *obj.Get();
    o.AddBone(HS("Skeleton"), &o, GMat3x4<float>::Identity());
    const std::vector<float> scales = {c.scale, 1, 1, c.scale, 1, 1};
    const anm::CAnimResRef grow =
        Load(name + ".anm",
             Anim(".duration 2 .framerate 2 .Version 7", Header({Node("Character", -1, 1, ".Positions 0 .Scales 0")}),
                  ".Positions " + Group("RawFloatSample", Floats({0, 0, 0, 0, 0, 0}), {0}) + " .Scales " +
                      Group("RawFloatSample", Floats(scales), {0})));
    ASSERT_TRUE(grow.IsValid());
    const dtl::CRefPtr<gfx::CRootMotionController> controller = gfx::CRootMotionController::Create();
    obj.SetController(controller.get());
    EXPECT_EQ(obj.GetController(), controller.get());
    obj.GetAnimLayerList()->GetAnimation().Apply(grow, anm::TPlayParams(), 0);
    o.Update(100);
    GVec3<float> root;
    o.GetCurrentAnimLayerList()->GetRootScale(root);
    EXPECT_NEAR(root.x, c.scale, 1e-6f) << c.scale;
    EXPECT_NEAR(o.GetScale().x, c.expected, 1e-6f) << c.scale;
    EXPECT_EQ(o.GetScale().y, 1.0f);
  }
}

TEST_F(GfxSceneAnim, TheScaleControllerScalesFromTheScaleTheObjectHadWhenAttached) {
  // Own scale, the object's scale when attached, the scale after an update.
  const struct {
    GVec3<float> own, base, expected;
  } cases[] = {
      {{1, 1, 1}, {2, 2, 2}, {2, 2, 2}},                 // the unit controller changes nothing
      {{2, 3, 0.5f}, {2, 1, 4}, {4, 3, 2}},              // axis by axis
      {{1.0005f, 2, 2}, {1, 1, 1}, {1, 1, 1}},           // one axis within the tolerance: kept as it is
      {{1.002f, 1.002f, 1.002f}, {1, 1, 1}, {1.002f, 1.002f, 1.002f}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "scaled" + std::to_string(n++);
    gfxScnObj obj = Object(name.c_str());
    CScnObj& o = *obj.Get();
    o.SetScale(c.base, false);
    const dtl::CRefPtr<gfx::CScaleController> controller = gfx::CScaleController::Create(c.own);
    ASSERT_TRUE(controller);
    EXPECT_EQ(gfx::CScaleController::Cast(controller.get()), controller.get());
    obj.SetController(controller.get());
    o.Update(33);
    o.Update(33);  // from the base again, not from the scale the first update gave
    EXPECT_NEAR(o.GetScale().x, c.expected.x, 1e-6f) << name;
    EXPECT_NEAR(o.GetScale().y, c.expected.y, 1e-6f) << name;
    EXPECT_NEAR(o.GetScale().z, c.expected.z, 1e-6f) << name;
  }
  EXPECT_EQ(gfx::CScaleController::Cast(gfx::CRootMotionController::Create().get()), nullptr);
}

TEST_F(GfxSceneAnim, PlayersAnswerNothingWithoutATargetOrAnimation) {
  gfxScnObj obj = Object("actor");
  CAnimLayerList* list = obj.Get()->GetAnimLayerList();
  const anm::CAnimResRef a = Clip("a.anm", {Node("actor", -1, 1, ".Positions 0")}, {0, 0, 0}, {1, 0, 0});
  gfxAnimation anim = list->GetAnimation();
  EXPECT_EQ(anim.Apply(anm::CAnimResRef(), anm::TPlayParams(), 0), 0);
  const s32 first = anim.Apply(a, anm::TPlayParams(), 0);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(anim.HasEntry(first));
  // Delayed: the present playback goes on, the new one waits.
  const s32 later = anim.Apply(a, anm::TPlayParams(), 500);
  EXPECT_TRUE(anim.HasEntry(first));
  EXPECT_TRUE(anim.HasEntry(later));
  obj.Get()->Update(600);
  EXPECT_FALSE(anim.HasEntry(first));
  EXPECT_TRUE(anim.HasEntry(later));
  // Delay 0 replaces what plays.
  const s32 now = anim.Apply(a, anm::TPlayParams(), 0);
  EXPECT_FALSE(anim.HasEntry(later));
  EXPECT_TRUE(anim.HasEntry(now));
  EXPECT_FALSE(anim.GetInfo().IsEmpty());
  // Stop clears the target: a later Apply without a new target answers 0.
  list->GetBase()->Stop();
  EXPECT_EQ(anim.Apply(a, anm::TPlayParams(), 0), 0);
  EXPECT_TRUE(list->GetBase()->IsIdle());

  // Loading ahead: asked, finished at once, dropped.
  const anm::CAnimResRef b = Clip("b.anm", {Node("actor", -1, 1, ".Positions 0")}, {0, 0, 0}, {2, 0, 0});
  gfx::CScnNodeAnimPlayer* base = list->GetBase();
  EXPECT_FALSE(base->IsRequested(b));
  base->Preload(b);
  EXPECT_TRUE(base->IsRequested(b));
  base->FinishLoad(b);
  EXPECT_TRUE(base->IsLoaded(b));
  base->DropRequest(b);
  EXPECT_FALSE(base->IsRequested(b));
  EXPECT_FALSE(base->IsLoaded(b));

  gfxAnimation empty;
  u32 count = 5;
  EXPECT_EQ(empty.Apply(a, anm::TPlayParams(), 0), 0);
  EXPECT_EQ(empty.GetEvents(count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(empty.GetInfo().IsEmpty());
  EXPECT_FALSE(empty.HasEntry(1));
  gfxAnimLayer noLayer;
  EXPECT_EQ(noLayer.Play(a, anm::TPlayParams(), 0, 0), 0);
  EXPECT_TRUE(noLayer.GetTimeSource().IsEmpty());
}

// "body" with the bones hip and arm (arm under hip); the base holds everything at 0 while a layer
// masked to the arm moves it to x = 100, fading in over 200 ms and out over the last 300.
TEST_F(GfxSceneAnim, LayerWeightsFollowItsFadesOverTime) {
  gfxScnObj obj = Object("body");
  CScnObj& o = *obj.Get();
  gfx::CScnBone* hip = o.AddBone(HS("hip"), &o, GMat3x4<float>::Identity());
  gfx::CScnBone* arm = o.AddBone(HS("arm"), hip, GMat3x4<float>::Identity());
  const std::vector<std::string> nodes = {Node("body", -1, 3, ".Positions 0"), Node("hip", 0, 2, ".Positions 1"),
                                          Node("arm", 1, 1, ".Positions 2")};
  const std::vector<float> still(9, 0.0f);
  const anm::CAnimResRef base = Clip("still.anm", nodes, still, still);
  const std::vector<float> wave = {0, 0, 0, 100, 0, 0, 100, 0, 0};
  const anm::CAnimResRef waving = Clip("wave.anm", nodes, wave, wave);
  TextDoc mask("[ { .Name body .Weight 0 .Childs [ { .Name hip .Weight 0 .Childs [ { .Name arm .Weight 1 } ] } ] } ]");
  ASSERT_TRUE(mask.ok);

  CAnimLayerList* list = o.GetAnimLayerList();
  ASSERT_NE(list->GetAnimation().Apply(base, anm::TPlayParams(), 0), 0);
  gfxAnimLayer layer(list->CreateLayer(HS("wave"), mask.Root()));
  ASSERT_FALSE(layer.IsEmpty());
  EXPECT_EQ(gfxAnimLayer(list->FindLayer(HS("wave"))), layer);
  EXPECT_EQ(list->FindLayer(HS("other")), nullptr);
  ASSERT_NE(layer.Play(waving, anm::TPlayParams(), 200, 300), 0);
  EXPECT_FALSE(layer.GetTimeSource().IsEmpty());

  const struct {
    int step;
    float arm;
    bool gone;
  } samples[] = {{0, 0, false},     {100, 50, false}, {100, 100, false}, {300, 100, false},
                 {200, 100, false}, {150, 50, false}, {150, 0, true}};
  int t = 0;
  for (const auto& s : samples) {
    t += s.step;
    o.Update(s.step);
    EXPECT_NEAR(arm->GetLocalPosition().x, s.arm, 0.5f) << "at " << t << " ms";
    EXPECT_NEAR(hip->GetLocalPosition().x, 0.0f, 1e-4f) << "the mask leaves the hip to the base, at " << t;
    // Once faded out the layer lets its clip go, and a layer without a clip shows nothing.
    EXPECT_EQ(!layer.Get()->HasClip() || layer.Get()->IsFadedOut(), s.gone) << "at " << t << " ms";
  }
  EXPECT_FALSE(layer.Get()->HasClip());

  // Fading out on request, from where the fade-in stands.
  ASSERT_NE(layer.Play(waving, anm::TPlayParams(), 0, 0), 0);
  o.Update(10);
  EXPECT_NEAR(arm->GetLocalPosition().x, 100.0f, 0.5f);
  layer.FadeOut(100);
  o.Update(50);
  EXPECT_NEAR(arm->GetLocalPosition().x, 50.0f, 0.5f);
  o.Update(50);
  EXPECT_NEAR(arm->GetLocalPosition().x, 0.0f, 0.5f);
}

TEST_F(GfxSceneAnim, HalfWeightedLayersMoveTheRootHalfWay) {
  gfxScnObj obj = Object("walker");
  CScnObj& o = *obj.Get();
  o.AddBone(HS("Skeleton"), &o, GMat3x4<float>::Identity());
  const anm::CAnimResRef stand = Clip("stand.anm", {Node("Character", -1, 1, ".Positions 0")}, {0, 0, 0}, {0, 0, 0});
  const anm::CAnimResRef run = Clip("run.anm", {Node("Character", -1, 1, ".Positions 0")}, {0, 0, 0}, {1000, 0, 0});
  TextDoc mask("[ { .Name walker .Weight 0.5 } ]");
  CAnimLayerList* list = o.GetAnimLayerList();
  list->GetAnimation().Apply(stand, anm::TPlayParams(), 0);
  gfxAnimLayer layer(list->CreateLayer(HS("run"), mask.Root()));
  ASSERT_EQ(layer.Get()->GetNodeDescs().size(), 1u);
  EXPECT_EQ(layer.Get()->GetWeight(), 0.5f);
  layer.Play(run, anm::TPlayParams(), 0, 0);
  o.Update(200);
  EXPECT_NEAR(o.GetLocalPosition().x, 100.0f, 0.5f);
}

// The bones' names are this test's own: names ignore case and keep the spelling they were first made
// with, so a bone the sample fighter also has ("Spine") would read back as the fighter spells it once
// an earlier test has loaded it.
TEST_F(GfxSceneAnim, NodeMasksChooseTheAnimatedNodes) {
  gfxScnObj obj = Object("body");
  CScnObj& o = *obj.Get();
  gfx::CScnBone* hip = o.AddBone(HS("hip"), &o, GMat3x4<float>::Identity());
  o.AddBone(HS("leg"), hip, GMat3x4<float>::Identity());
  o.AddBone(HS("foot"), o.GetBoneAt(1), GMat3x4<float>::Identity());
  o.AddBone(HS("tail"), hip, GMat3x4<float>::Identity());
  o.AddBone(HS("crest"), &o, GMat3x4<float>::Identity());
  CAnimLayerList* list = o.GetAnimLayerList();

  struct TCase {
    const char* what;
    const char* mask;
    std::vector<std::pair<const char*, float>> descs;  // name, weight
    std::vector<const char*> table;                    // the nodes of the pose table, in order
  } cases[] = {
      {"no entry for the target", "[ { .Name other .Weight 1 } ]", {{"body", 0.0f}}, {}},
      {"the whole subtree",
       "[ { .Name body .Weight 0.7 } ]",
       {{"body", 0.7f}},
       {"body", "hip", "leg", "foot", "tail", "crest"}},
      {"a Childs list naming some children",
       "[ { .Name body .Weight 0.25 .Childs [ { .Name hip .Weight 0 .Childs [ { .Name leg .Weight 1 } ] } ] } ]",
       {{"body", 0.25f}, {"hip", 0.0f}, {"leg", 1.0f}, {"tail", 0.0f}, {"crest", 0.25f}},
       {"body", "leg", "foot", "crest"}},
      {"not an array", "{ .Name body .Weight 1 }", {{"body", 0.0f}}, {}},
      {"a missing name matches nothing", "[ { .Weight 1 } ]", {{"body", 0.0f}}, {}},
  };
  for (const TCase& c : cases) {
    TextDoc doc(c.mask);
    ASSERT_TRUE(doc.ok) << c.what;
    gfx::CAnimLayer* layer = list->CreateLayer(HS("mask"), doc.Root());
    ASSERT_NE(layer, nullptr);
    std::vector<std::pair<std::string, float>> got;
    for (const gfx::CNodeDesc& d : layer->GetNodeDescs()) got.emplace_back(d.mNodeName.c_str(), d.mWeight);
    ASSERT_EQ(got.size(), c.descs.size()) << c.what;
    for (u32 i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.descs[i].first) << c.what;
      EXPECT_FLOAT_EQ(got[i].second, c.descs[i].second) << c.what;
    }
    const CPropTable table = layer->GetPoseTable();
    std::vector<std::string> nodes;
    for (u32 i = 0; i < table.Size(); ++i)
      if (table.IsType<anmBoneHeader>(i)) nodes.push_back(table.GetName(i).c_str());
    ASSERT_EQ(nodes.size(), c.table.size()) << c.what;
    for (u32 i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i], c.table[i]) << c.what;
  }
  EXPECT_EQ(list->GetLayerCount(), 1u);  // each CreateLayer of the same name replaced the last
}

TEST_F(GfxSceneAnim, ACharactersRootHeaderIsNamedCharacter) {
  gfxScnObj obj = Object("hero");
  CScnObj& o = *obj.Get();
  gfx::CScnBone* skeleton = o.AddBone(HS("Skeleton"), &o, GMat3x4<float>::Identity());
  o.AddBone(HS("pelvis"), skeleton, GMat3x4<float>::Identity());
  const CPropTable table = o.GetAnimLayerList()->GetBase()->GetPoseTable();
  ASSERT_GE(table.Size(), 4u);
  EXPECT_EQ(table.GetName(0), HS("Character"));
  const anmBoneHeader* root = table.GetValue<anmBoneHeader>(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->childCount, 3u);  // an object: positions, rotations and scales
  EXPECT_EQ(root->name, HS("Character"));
  EXPECT_EQ(table.GetName(1), HS("Positions"));
  EXPECT_EQ(table.GetName(3), HS("Scales"));
  const int pelvis = table.FindByName(HS("pelvis"));
  ASSERT_GE(pelvis, 0);
  EXPECT_EQ(table.GetValue<anmBoneHeader>(u32(pelvis))->childCount, 2u);
  EXPECT_EQ(table.GetValue<anmBoneHeader>(u32(pelvis))->name, HS("Character"));
}

TEST_F(GfxSceneAnim, AListMovesFromObjectToObject) {
  gfxScnObj a = Object("a"), b = Object("b");
  EXPECT_EQ(a.GetCurrentAnimLayerList(), nullptr);
  dtl::CRefPtr<CAnimLayerList> list = a.GetAnimLayerList();
  ASSERT_TRUE(list);
  EXPECT_EQ(a.GetCurrentAnimLayerList(), list.get());
  EXPECT_EQ(a.GetAnimLayerList(), list);
  gfxScnObj none;
  EXPECT_FALSE(none.GetAnimLayerList());
  EXPECT_EQ(none.GetController(), nullptr);
  TextDoc mask("[ { .Name a .Weight 1 } ]");
  list->CreateLayer(HS("l"), mask.Root());
  b.SetAnimLayerList(list.get());
  EXPECT_EQ(a.Get()->GetCurrentAnimLayerList(), nullptr);
  EXPECT_EQ(b.Get()->GetCurrentAnimLayerList(), list.get());
  EXPECT_EQ(list->GetNode(), b.Get());
  EXPECT_EQ(list->FindLayer(HS("l"))->GetTarget(), b.Get());
  // Let go by its object: unbound, its layers released.
  b.Get()->SetAnimLayerList(nullptr);
  EXPECT_EQ(list->GetNode(), nullptr);
  EXPECT_EQ(list->GetLayerCount(), 0u);
  EXPECT_EQ(list->CreateLayer(HS("l"), mask.Root()), nullptr);
}

TEST_F(GfxSceneAnim, SkeletonObjectsTakeTheAnimationsNodesAtRest) {
  const anm::CAnimResRef rig =
      Clip("rig.anm",
           {Node("Character", -1, 4, ".Positions 0"), Node("hip", 0, 2, ".Positions 1"),
            Node("knee", 1, 1, ".Positions 2"), Node("tail", 0, 1, ".Positions 3")},
           {0, 0, 0, 0, 1, 0, 0, -0.5f, 0, 0, 0.8f, -0.3f}, {5, 0, 0, 0, 1, 0, 0, -0.5f, 0, 0, 0.8f, -0.3f});
  ASSERT_TRUE(rig.IsValid());
  gfxScnObj hero(gfx::CWorld::CreateSkeletonObject(HS("hero"), rig));
  ASSERT_TRUE(hero);
  CScnObj& o = *hero.Get();
  EXPECT_EQ(o.GetName(), HS("Character"));
  EXPECT_EQ(o.GetUserName(), HS("hero"));
  EXPECT_EQ(o.GetParent(), nullptr);
  ASSERT_EQ(o.GetBoneCount(), 3u);
  const struct {
    const char* name;
    const char* parent;
    GVec3<float> at;
  } bones[] = {
      {"hip", "Character", {0, 1, 0}}, {"knee", "hip", {0, -0.5f, 0}}, {"tail", "Character", {0, 0.8f, -0.3f}}};
  for (u32 i = 0; i < 3; ++i) {
    const gfx::CScnBone* b = o.GetBoneAt(i);
    EXPECT_EQ(b->GetName(), HS(bones[i].name));
    EXPECT_EQ(b->GetParent()->GetName(), HS(bones[i].parent));
    EXPECT_NEAR(b->GetLocalPosition().x, bones[i].at.x, 1e-5f) << bones[i].name;
    EXPECT_NEAR(b->GetLocalPosition().y, bones[i].at.y, 1e-5f) << bones[i].name;
    EXPECT_NEAR(b->GetLocalPosition().z, bones[i].at.z, 1e-5f) << bones[i].name;
  }

  // Only a root: an object without bones.
  const anm::CAnimResRef lone = Clip("lone.anm", {Node("Character", -1, 1, ".Positions 0")}, {0, 0, 0}, {1, 0, 0});
  gfxScnObj single(gfx::CWorld::CreateSkeletonObject(HS("lone"), lone));
  ASSERT_TRUE(single);
  EXPECT_EQ(single.Get()->GetBoneCount(), 0u);
}

TEST_F(GfxSceneAnim, ThePropertyAnimatorAnimatesTheNodesTheClipHasTracksFor) {
  gfxScnObj obj = Object("rig");
  CScnObj& o = *obj.Get();
  gfx::CScnCam* cam = gfx::CWorld::CreateCamera(HS("cam"), &o);
  ASSERT_NE(cam, nullptr);
  gfx::CScnCam* other = gfx::CWorld::CreateCamera(HS("other"), &o);
  ASSERT_NE(other, nullptr);
  cam->SetProjection(0.8f, 1.5f, 0.1f, 100.0f, gfx::CScnCam::kHorizontal);
  other->SetProjection(0.8f, 1.5f, 0.1f, 100.0f, gfx::CScnCam::kHorizontal);
  const float otherFov = other->GetFov(gfx::CScnCam::kHorizontal);
  const anm::CAnimResRef zoom = Load("zoom.anm", Anim(".duration 2 .framerate 2 .Version 7",
                                                      Header({Node("rig", -1, 2, ""), Node("cam", 0, 1, ".Fov 0")}),
                                                      ".Fov " + Group("RawFloatSample", Floats({0.5f, 1.5f}), {0})));
  ASSERT_TRUE(zoom.IsValid());
  gfx::CScnPropAnimPlayer* animator = o.GetPropAnimator();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(o.GetPropAnimator(), animator);
  EXPECT_EQ(obj.GetPropAnimator().get(), animator);
  EXPECT_EQ(gfxScnObj().GetPropAnimator().get(), nullptr);
  EXPECT_NE(animator->Play(zoom, anm::TPlayParams(), 0), 0);
  // What the camera makes of a field of view of 1.0 handed in as an animated property.
  gfx::CScnCam* reference = gfx::CWorld::CreateCamera(HS("reference"), nullptr);
  ASSERT_NE(reference, nullptr);
  const dtl::CRefPtr<gfx::CScnFrame> holdReference(reference);
  reference->SetProjection(0.8f, 1.5f, 0.1f, 100.0f, gfx::CScnCam::kHorizontal);
  CPropTable props;
  reference->GetAnimProps(props);
  *props.GetValueW<float>(0) = 1.0f;
  reference->SetAnimProps(props, 0);
  const float expected = reference->GetFov(gfx::CScnCam::kHorizontal);
  o.Update(500);
  EXPECT_NEAR(cam->GetFov(gfx::CScnCam::kHorizontal), expected, 1e-4f);
  EXPECT_EQ(other->GetFov(gfx::CScnCam::kHorizontal), otherFov);  // no track of its name
  // Only the camera with a track is in the table.
  const CPropTable table = animator->GetPoseTable();
  ASSERT_GE(table.Size(), 1u);
  EXPECT_EQ(table.GetName(0), HS("cam"));

  // Hidden, the object's properties stay.
  o.SetFlagBits(gfx::kFlagVisible, false, false);
  o.Update(250);
  EXPECT_NEAR(cam->GetFov(gfx::CScnCam::kHorizontal), expected, 1e-4f);
  o.SetFlagBits(gfx::kFlagVisible, true, false);

  // Taken over by another object: the other keeps it, this one's slot empties.
  gfxScnObj next = Object("next");
  const dtl::CRefPtr<gfx::CScnPropAnimPlayer> held(animator);
  next.Get()->TakePropAnimator(animator);
  EXPECT_EQ(o.GetCurrentPropAnimator(), nullptr);
  EXPECT_EQ(next.Get()->GetCurrentPropAnimator(), animator);
  EXPECT_EQ(animator->GetTarget(), next.Get());
  // An animator of no object is not taken; the taker's own is still let go.
  const dtl::CRefPtr<gfx::CScnPropAnimPlayer> loose(cfg::CreateObject<gfx::CScnPropAnimPlayer>(0));
  next.Get()->TakePropAnimator(loose.get());
  EXPECT_EQ(next.Get()->GetCurrentPropAnimator(), nullptr);
  EXPECT_EQ(animator->GetTarget(), nullptr);
}

// The object holds its players and they write into it: letting go of the object still destroys it,
// its layers and its bones.
TEST_F(GfxSceneAnim, AnAnimatedObjectIsDestroyedWhenLetGo) {
  const u32 live = gal::Stats().mLiveObjects;
  {
    gfxScnObj obj = Object("walker");
    CScnObj& o = *obj.Get();
    gfx::CScnBone* skeleton = o.AddBone(HS("Skeleton"), &o, GMat3x4<float>::Identity());
    o.AddBone(HS("hip"), skeleton, GMat3x4<float>::Identity());
    const anm::CAnimResRef walk = Clip("walk.anm", {Node("Character", -1, 1, ".Positions 0")}, {0, 0, 0}, {1000, 0, 0});
    CAnimLayerList* list = o.GetAnimLayerList();
    list->GetAnimation().Apply(walk, anm::TPlayParams(), 0);
    TextDoc mask("[ { .Name walker .Weight 1 } ]");
    gfxAnimLayer(list->CreateLayer(HS("l"), mask.Root())).Play(walk, anm::TPlayParams(), 100, 100);
    o.GetPropAnimator()->Play(walk, anm::TPlayParams(), 0);
    o.Update(100);
    EXPECT_EQ(gal::Stats().mLiveObjects, live + 1);
    gfx::CScnFrame::Detach(&o);
  }
  EXPECT_EQ(gal::Stats().mLiveObjects, live);
}

// The fighters' run as the game ships it: its skeleton made into an object, which the run carries
// forward by the distance its root channel covers in one cycle.
TEST_F(GfxSceneAnim, TheSampleFighterRunsByItsRootChannelsDistance) {
  const anm::CAnimResRef run = LoadData("run.anm", "data/animations/quill/run.txt");
  ASSERT_TRUE(run.IsValid());
  const int length = int(run.GetLength());
  ASSERT_GT(length, 0);
  // What the root channel covers from the first frame to the last.
  const anm::CAnimPlayerRef probe = anm::CreateAnimPlayer(run, anm::TPlayParams());
  auto root = [&probe](float frame) {
    anm::SetFrame(probe, frame);
    const CPropTable out = anm::GetOutput(probe);
    const int at = out.FindByName(HS("Positions"));
    return at >= 0 && out.GetValue<GVec3<float>>(u32(at)) ? *out.GetValue<GVec3<float>>(u32(at)) : GVec3<float>();
  };
  const GVec3<float> start = root(0.0f), end = root(float(run->GetFrameCount() - 1));
  ASSERT_GT(std::fabs(end.y - start.y), 1.0f);

  gfxScnObj fighter(gfx::CWorld::CreateSkeletonObject(HS("fighter"), run));
  ASSERT_TRUE(fighter);
  CScnObj& o = *fighter.Get();
  EXPECT_EQ(o.GetName(), HS("Character"));
  ASSERT_EQ(o.GetBoneCount(), 21u);
  EXPECT_EQ(o.GetBoneAt(0)->GetName(), HS("Hips"));
  CAnimLayerList* list = o.GetAnimLayerList();
  // Its only child is the hips, not "Skeleton": root motion is asked for.
  list->SetForceRootMotion(true);
  ASSERT_NE(list->GetAnimation().Apply(run, anm::TPlayParams(), 0), 0);
  const GVec3<float> from = o.GetLocalPosition();
  for (int i = 0; i < 10; ++i) o.Update(length / 10);
  o.Update(length - 10 * (length / 10));
  EXPECT_NEAR(o.GetLocalPosition().y - from.y, end.y - start.y, 0.02f);
  EXPECT_NEAR(o.GetLocalPosition().x - from.x, end.x - start.x, 0.02f);
}

// The sample fighter as the game will show it: the skeleton of its run made into an object, its
// skinned mesh (scripts/quillrig) on that skeleton's bones, and the run turning the thighs' palette
// matrices with the legs, one forward while the other is back, while it carries the fighter forward.
TEST_F(GfxSceneAnim, TheSampleFightersSkinFollowsItsRun) {
  const anm::CAnimResRef run = LoadData("run.anm", "data/animations/quill/run.txt");
  ASSERT_TRUE(run.IsValid());
  gfxScnObj fighter(gfx::CWorld::CreateSkeletonObject(HS("fighter"), run));
  ASSERT_TRUE(fighter);
  CScnObj& o = *fighter.Get();
  gal::CGeometry::TRef mesh = LoadMeshFile("quill_fighter", "data/meshes/quill/fighter.txt", mMeshDoc);
  ASSERT_TRUE(mesh);
  gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisual(resRef(), HS());
  ASSERT_TRUE(visual);
  visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
  visual->SetGeometryResource(mesh);
  ASSERT_EQ(o.AddVisual(HS("body"), visual, 0xFFFFFFFFu), 1);
  o.Refresh(true);
  ASSERT_TRUE(o.HasSkeleton());
  const CScnObj::TVisualInfo& skin = o.GetVisualInfo(0);
  ASSERT_EQ(skin.mBoneMatrices.size(), 22u);
  // The skin poses in the mesh's order: the thighs are 14 and 18.
  gfx::CScnFrame* thighs[2] = {gfx::CScnFrame::FindByName(&o, HS("thigh_l"), 1),
                               gfx::CScnFrame::FindByName(&o, HS("thigh_r"), 1)};
  ASSERT_TRUE(thighs[0] && thighs[1]);

  CAnimLayerList* list = o.GetAnimLayerList();
  list->SetForceRootMotion(true);
  ASSERT_NE(list->GetAnimation().Apply(run, anm::TPlayParams(), 0), 0);
  const GVec3<float> from = o.GetLocalPosition();
  float widest = 0;
  for (int step = 0; step < 12; ++step) {
    o.Update(50);
    o.UpdatePalettes();
    float angles[2];
    for (u32 leg = 0; leg < 2; ++leg) {
      // A thigh turns about x at the hip (the hips rest unturned): its palette matrix holds that turn.
      const gfx::TQuat q = thighs[leg]->GetLocalRotation();
      angles[leg] = 2.0f * std::atan2(q.x, q.w);
      const GMat3x4<float>& m = skin.mBoneMatrices[leg == 0 ? 14 : 18];
      EXPECT_NEAR(m.m[5], std::cos(angles[leg]), 1e-4f) << "at " << (step + 1) * 50 << " ms";
      EXPECT_NEAR(m.m[9], std::sin(angles[leg]), 1e-4f) << "at " << (step + 1) * 50 << " ms";
    }
    EXPECT_LE(angles[0] * angles[1], 1e-3f) << "at " << (step + 1) * 50 << " ms";
    widest = std::max(widest, std::fabs(angles[0]));
  }
  EXPECT_GT(widest, 0.4f);  // the run swings each thigh about 43 degrees
  EXPECT_GT(std::fabs(o.GetLocalPosition().y - from.y), 1.0f);
}

// A node's weight is how much of the layer reaches it: beyond 1 it would push the node past the
// animation's own pose (and a huge one out of finite range), so it saturates at 1.
TEST_F(GfxSceneAnim, NodeWeightsAboveOneTakeTheLayerWhole) {
  gfxScnObj obj = Object("body");
  CScnObj& o = *obj.Get();
  gfx::CScnBone* arm = o.AddBone(HS("arm"), &o, GMat3x4<float>::Identity());
  const std::vector<std::string> nodes = {Node("body", -1, 2, ".Positions 0"), Node("arm", 0, 1, ".Positions 1")};
  const std::vector<float> still(6, 0.0f);
  const anm::CAnimResRef base = Clip("still.anm", nodes, still, still);
  const std::vector<float> wave = {0, 0, 0, 100, 0, 0};
  const anm::CAnimResRef waving = Clip("wave.anm", nodes, wave, wave);
  const struct {
    const char* weight;
    float desc, arm;  // the arm half way through a 200 ms fade-in
  } cases[] = {{"0.5", 0.5f, 25.0f},
               {"1", 1.0f, 50.0f},
               {"3", 1.0f, 50.0f},
               {"1000000000000.0", 1.0f, 50.0f},
               {"340000000000000000000000000000000000000.0", 1.0f, 50.0f}};
  CAnimLayerList* list = o.GetAnimLayerList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    TextDoc mask(std::string("[ { .Name body .Weight 0 .Childs [ { .Name arm .Weight ") + c.weight + " } ] } ]");
    ASSERT_TRUE(mask.ok);
    arm->SetLocalPosition(GVec3<float>());
    ASSERT_NE(list->GetAnimation().Apply(base, anm::TPlayParams(), 0), 0);
    gfxAnimLayer layer(list->CreateLayer(HS("wave"), mask.Root()));
    ASSERT_EQ(layer.Get()->GetNodeDescs().size(), 2u);
    EXPECT_EQ(layer.Get()->GetNodeDescs()[1].mWeight, c.desc);
    ASSERT_NE(layer.Play(waving, anm::TPlayParams(), 200, 0), 0);
    o.Update(100);
    EXPECT_NEAR(arm->GetLocalPosition().x, c.arm, 0.5f);
  }
}


}  // namespace
}  // namespace qoz::test

