// Groups: entity sets of a universe, loaded from physics scene resources (every entity kind, the
// walk's order, masks and filters), destroyed with their members, and the loader's refusals of
// malformed descriptors and resources that would multiply its work.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/phy/SceneDoc.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/CJoint.h"
#include "phy/CMaterialManager.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyCPS.h"
#include "phy/phyGroup.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"
#include "support/AssertCapture.h"

namespace qoz::phy {
namespace {

using namespace scenetest;
using meshtest::TLoaded;

class PhyGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phy::Init(nullptr));
    TUniverseDescriptor d;
    d.mMaxGeoms = 8192;
    mUniverse = phyAPI::CreateUniverse(d);
    ASSERT_TRUE(mUniverse.IsValid());
    mGroup = mUniverse.CreateGroup("level");
    ASSERT_TRUE(mGroup.IsValid());
  }
  void TearDown() override {
    mGroup = phyGroup();
    while (phyAPI::GetFirstUniverse().IsValid()) phyAPI::GetFirstUniverse().Destroy();
    phy::Shutdown();
  }

  resRef File(const Node& doc) {
    mFiles.emplace_back(doc);
    EXPECT_NE(mFiles.back().mRes, nullptr);
    return resRef(mFiles.back().mRes, 0);
  }
  u32 Load(const Node& doc, u32 mask = kLoadAll) { return mGroup.Load(File(doc), mask); }

  CUniverse* U() const { return mUniverse.GetUniverse(); }
  u32 Geoms() const {
    return U()->CountMembers(CUniverse::kMoving) + U()->CountMembers(CUniverse::kStatic) +
           U()->CountMembers(CUniverse::kDisabled);
  }
  u32 Systems() const {
    u32 n = 0;
    for (u32 l = 0; l < CUniverse::kSystemListCount; ++l) n += U()->GetSystems(CUniverse::ESystemList(l)).size();
    return n;
  }
  IEntity* Find(const char* name) const { return GetEntityObject(mGroup.FindEntity(name)); }
  CConstrainedRigidSystem* CRS(const char* name) const {
    IEntity* e = Find(name);
    return e && e->GetType() == EEntityKind_CRS
               ? static_cast<CConstrainedRigidSystem*>(static_cast<ISystemEntity*>(static_cast<IMemberEntity*>(e)))
               : nullptr;
  }

  // Declared first: the resources outlive every universe that locks them.
  std::deque<TLoaded> mFiles;
  phyUniverse mUniverse;
  phyGroup mGroup;
};

// A rigid system of a hanging box (a ball joint to the world), a box pinned to it, and a sphere,
// capsule and convex mesh resting free, with a box hinged to the static wall geometry.
TNode RigSystem() {
  std::vector<TNamed> rigids = {
      {"hanging", RigidKeys(Shape("box", BoxEntry(V(0.25f, 0.25f, 0.25f))), V(0, 0, 5))},
      {"pinned", RigidKeys(Shape("box", BoxEntry(V(0.25f, 0.25f, 0.25f))), V(0, 0, 4))},
      {"ball", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(3, 0, 2))},
      {"pill", RigidKeys(Shape("capsule", CapsuleEntry(0.3f, 1.0f)), V(-3, 0, 2))},
      {"crate", RigidKeys(MeshShape(meshtest::BoxDoc(V(0.5f, 0.5f, 0.5f))), V(0, 3, 2))},
      {"door", RigidKeys(Shape("box", BoxEntry(V(0.5f, 0.1f, 1.0f))), V(5.5f, 0, 1.5f))}};
  std::vector<TNamed> joints = {{"tether", JointKeys("", "hanging", V(0, 0, 5.5f))},
                                {"pin", JointKeys("hanging", "pinned", V(0, 0, 4.5f))},
                                {"hinge", JointKeys("wall", "door", V(5, 0, 1.5f), 1, 2)}};
  return Leaf("phyCRS_Descriptor", CRSKeys(rigids, joints));
}

TNode EveryKind() {
  TNode root;
  root.Child("floor", Leaf("phyGeom_Descriptor", GeomKeys(Shape("plane", PlaneEntry(V(0, 0, 0), V(0, 0, 1))), V(0, 0, 0), 0)));
  root.Child("wall", Leaf("phyGeom_Descriptor", GeomKeys(Shape("box", BoxEntry(V(0.5f, 2, 2))), V(4.5f, 0, 2))));
  root.Child("terrain", Leaf("phyGeom_Descriptor", [] {
                TKeys k = GeomKeys(MeshShape(meshtest::GridDoc(2, 1.0f)), V(20, 0, 0));
                k.Set("is_ground", I(1));
                return k;
              }()));
  root.Child("rock", Leaf("phyGeom_Descriptor", GeomKeys(ClosedMeshShape(meshtest::BoxDoc(V(1, 1, 1))), V(-20, 0, 1))));
  root.Child("ledge", Leaf("phyGeom_Descriptor", GeomKeys(MeshShape(meshtest::GridDoc(1, 0.5f)), V(20, 20, 3))));
  root.Child("rope", Leaf("phyCPS_Descriptor", CPSKeys()));
  root.Child("rig", RigSystem());
  return root;
}

TEST_F(PhyGroup, EveryKindLoadsAndSteps) {
  // 5 geometries, 1 particle system, 1 rigid system, 6 bodies, 3 joints.
  ASSERT_EQ(Load(Scene(EveryKind())), 16u);
  EXPECT_EQ(Geoms(), 5u);
  EXPECT_EQ(Systems(), 2u);

  // Geometries: kinds, flags (a plane always static and boundary), materials, classes, names.
  const struct {
    const char* name;
    u32 shape;
    u32 flags;
  } geoms[] = {{"floor", kShapePlane, 3},        {"wall", kShapeBox, 1},         {"terrain", kShapeGroundTriMesh, 3},
               {"rock", kShapeConvexTriMesh, 1}, {"ledge", kShapeFullTriMesh, 1}};
  const s32 stone = GetMaterialManagerObject()->FindOrAdd("mtl_stone");
  for (const auto& g : geoms) {
    SCOPED_TRACE(g.name);
    CGeom* geom = AsGeom(Find(g.name));
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->GetShape()->GetKind(), g.shape);
    EXPECT_EQ(geom->mFlags, g.flags);
    EXPECT_EQ(s32(geom->GetCollisionInfo().mMaterial), stone);
    EXPECT_EQ(geom->GetCollisionInfo().mCollisionClass, 2u);
    EXPECT_EQ(geom->GetName(), qot::HashStringNS(g.name));
    EXPECT_EQ(geom->GetGroup(), mGroup.GetTarget());
  }
  EXPECT_EQ(AsGeom(Find("wall"))->mPose.mPosition, V(4.5f, 0, 2));

  CConstrainedParticleSystem* cps = AsCPS(Find("rope"));
  ASSERT_NE(cps, nullptr);
  EXPECT_EQ(cps->GetCollisionInfo().mCollisionClass, 8u);

  CConstrainedRigidSystem* crs = CRS("rig");
  ASSERT_NE(crs, nullptr);
  EXPECT_EQ(crs->GetBodyCount(), 6u);
  EXPECT_EQ(crs->GetJointCount(), 3u);
  EXPECT_EQ(crs->GetPriority(), 2);
  EXPECT_EQ(crs->GetFixedDT(), 1.0f / 60.0f);
  for (const char* name : {"hanging", "pinned", "ball", "pill", "crate", "door", "tether", "pin", "hinge"}) {
    IEntity* e = Find(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->GetGroup(), mGroup.GetTarget()) << name;
  }
  EXPECT_EQ(Find("pin")->GetType(), EEntityKind_Joint);
  CJoint* hinge = static_cast<CJoint*>(Find("hinge"));
  EXPECT_EQ(hinge->mAttachment, kJointGeomBody);
  EXPECT_EQ(hinge->GetGeom1(), AsGeom(Find("wall")));

  for (int i = 0; i < 120; ++i) mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  // The hanging pair stays on its rope; free bodies fall onto the floor.
  const V hanging = AsRigid(Find("hanging"))->mPosition;
  EXPECT_NEAR(hanging.z, 5.0f, 0.1f);
  EXPECT_NEAR(AsRigid(Find("pinned"))->mPosition.z, 4.0f, 0.15f);
  EXPECT_NEAR(AsRigid(Find("ball"))->mPosition.z, 0.5f, 0.1f);
  EXPECT_LT(AsRigid(Find("pill"))->mPosition.z, 1.0f);

  // Destroying the group takes every member with it.
  EXPECT_TRUE(mGroup.Destroy());
  EXPECT_EQ(Geoms(), 0u);
  EXPECT_EQ(Systems(), 0u);
  EXPECT_EQ(U()->GetFirstGroup(), nullptr);
}

// Records what the filter was asked, answering 1 except for the names it refuses.
struct TAsked {
  std::vector<std::pair<std::string, s32>> calls;
  std::vector<std::string> refuse;
  s32 Ask(const qot::HashStringNS& name, s32 kind) {
    calls.emplace_back(name.GetText(), kind);
    for (const std::string& r : refuse)
      if (r == name.GetText()) return 0;
    return 1;
  }
};

TEST_F(PhyGroup, WalkOrderMasksAndFilter) {
  const auto geom = [](float x) { return Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)), V(x, 0, 0))); };
  TNode root = geom(0);
  root.Visual("v1", geom(1)).Visual("v2", geom(2));
  root.Child("c1", geom(3).Visual("c1v", geom(4))).Child("c2", geom(5).Child("c2c", geom(6)));
  root.Child("rig", RigSystem());
  const Node doc = Scene(root);

  // The node, its visuals in order, then its children, the last first, each depth first.
  TAsked asked;
  asked.refuse = {"v2", "rig"};
  EXPECT_EQ(mGroup.Load(File(doc), phyGroup::TFilter(&asked, &TAsked::Ask)), 6u);
  const std::vector<std::pair<std::string, s32>> expected = {
      {"Scene", 3}, {"v1", 3}, {"v2", 3}, {"rig", 1}, {"c2", 3}, {"c2c", 3}, {"c1", 3}, {"c1v", 3}};
  EXPECT_EQ(asked.calls, expected);
  EXPECT_EQ(Find("v2"), nullptr);
  EXPECT_EQ(Systems(), 0u);

  // Masks: 0 loads nothing and answers the count; 1 only geometries; 4 brings the systems.
  phyGroup other = mUniverse.CreateGroup("other");
  EXPECT_EQ(other.Load(File(doc), 0), 0u);
  EXPECT_EQ(other.Load(File(doc), kLoadGeoms), 7u);
  EXPECT_EQ(Systems(), 0u);
  // A system brings the bodies and joints of its own descriptor whatever the mask (those bits are
  // for loose ones); its hinge finds no "wall" here and holds to the world.
  EXPECT_EQ(other.Load(File(doc), kLoadCRS), 17u);
  EXPECT_EQ(Systems(), 1u);
  phyGroup third = mUniverse.CreateGroup("third");
  EXPECT_EQ(third.Load(File(doc), kLoadAll), 17u);

  // A resource without "Scene" loads nothing.
  EXPECT_EQ(mGroup.Load(File(Dict({Id("Other"), root.Build()})), kLoadAll), 0u);
  EXPECT_EQ(mGroup.Load(resRef(), kLoadAll), 0u);
}

// A filter may end the group it loads into; the load stops there.
struct TDestroyer {
  phyGroup group;
  int calls = 0;
  s32 Ask(const qot::HashStringNS&, s32) {
    if (++calls == 2) group.Destroy();
    return 1;
  }
};

TEST_F(PhyGroup, FilterDestroyingTheGroupStopsTheLoad) {
  TNode root = Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f))));
  root.With("phyCRS_Descriptor", CRSKeys({{"b", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 3))}}, {}));
  root.Child("more", Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)))));
  TDestroyer destroyer{mGroup};
  EXPECT_EQ(mGroup.Load(File(Scene(root)), phyGroup::TFilter(&destroyer, &TDestroyer::Ask)), 0u);
  EXPECT_EQ(destroyer.calls, 2);
  EXPECT_FALSE(mGroup.IsValid());
  EXPECT_EQ(Geoms(), 0u);
  EXPECT_EQ(Systems(), 0u);
}

TEST_F(PhyGroup, HandleOperations) {
  TNode root;
  for (const char* name : {"a", "b", "c"})
    root.Child(name, Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)))));
  ASSERT_EQ(Load(Scene(root)), 3u);
  EXPECT_EQ(mGroup.FindEntity("nobody").GetKind(), EEntityKind_None);

  std::vector<std::string> seen;
  phyEntity e;
  for (bool more = mGroup.GetFirstEntity(e); more; more = mGroup.GetNextEntity(e)) seen.push_back(e.GetName().GetText());
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(e.GetKind(), EEntityKind_Geom);  // the last one, left as it was

  // An entity of another universe is refused; one of this universe joins under its name.
  phyUniverse elsewhere = phyAPI::CreateUniverse(TUniverseDescriptor());
  const GPosQuat<float> at(V(0, 0, 0), numeric::TQuaternion<float>::Identity());
  phyGeom foreign = elsewhere.CreateSphere(1, at, at, 0);
  phyEntity foreignEntity;
  foreign.GetGeom()->GetEntity(foreignEntity);
  EXPECT_FALSE(mGroup.AddEntity(foreignEntity));
  phyGeom local = mUniverse.CreateSphere(1, at, at, 0);
  local.SetName("d");
  phyEntity localEntity;
  local.GetGeom()->GetEntity(localEntity);
  EXPECT_TRUE(mGroup.AddEntity(localEntity));
  EXPECT_EQ(mGroup.GetNumEntities(), 4u);
  // A member renamed after it joined still leaves when destroyed; the entity that took its new
  // name stays.
  local.SetName("e");
  phyGeom namesake = mUniverse.CreateSphere(1, at, at, 0);
  namesake.SetName("e");
  phyEntity namesakeEntity;
  namesake.GetGeom()->GetEntity(namesakeEntity);
  EXPECT_TRUE(mGroup.AddEntity(namesakeEntity));
  EXPECT_EQ(mGroup.GetNumEntities(), 5u);
  local.Destroy();
  EXPECT_EQ(mGroup.GetNumEntities(), 4u);
  EXPECT_EQ(Find("e"), namesake.GetGeom());
  EXPECT_EQ(Find("d"), nullptr);
}

// Two nodes of one name: both entities exist, the map keeps the later. The earlier must not keep
// pointing at the group once it is gone (its destruction would reach freed memory).
TEST_F(PhyGroup, GroupDestroyedAfterDuplicateName) {
  TNode root;
  root.Child("twin", Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)), V(1, 0, 0))));
  root.Child("x", TNode().Child("twin", Leaf("phyGeom_Descriptor", GeomKeys(Shape("box", BoxEntry(V(1, 1, 1)))))));
  ASSERT_EQ(Load(Scene(root)), 1u);
  EXPECT_EQ(Geoms(), 2u);
  // The later in the walk: children go last first, so the sphere of the first child came last.
  CGeom* kept = AsGeom(Find("twin"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetShape()->GetKind(), kShapeSphere);
  CGeom* replaced = U()->First(CUniverse::kStatic) == kept ? kept->mNext : U()->First(CUniverse::kStatic);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetGroup(), nullptr);

  EXPECT_TRUE(mGroup.Destroy());
  EXPECT_EQ(Geoms(), 1u);
  // The replaced geometry outlives the group and goes with its universe.
  EXPECT_TRUE(mUniverse.Destroy());
}

// A system that still holds a body of another group is kept, with the joints tied to that body;
// both must let go of the destroyed group.
TEST_F(PhyGroup, KeptSystemLetsGoOfDestroyedGroup) {
  ASSERT_EQ(Load(Scene(TNode().Child("rig", RigSystem()))), 10u);
  phyGroup keeper = mUniverse.CreateGroup("keeper");
  ASSERT_TRUE(keeper.AddEntity(mGroup.FindEntity("hanging")));
  EXPECT_EQ(mGroup.GetNumEntities(), 9u);
  CConstrainedRigidSystem* crs = CRS("rig");

  EXPECT_TRUE(mGroup.Destroy());
  ASSERT_EQ(Systems(), 1u);
  EXPECT_EQ(crs->GetBodyCount(), 1u);
  EXPECT_EQ(crs->GetGroup(), nullptr);
  // The world rope on the kept body stays, without a group.
  ASSERT_EQ(crs->GetJointCount(), 1u);
  EXPECT_EQ(crs->GetFirstJoint()->GetGroup(), nullptr);
  EXPECT_EQ(keeper.GetNumEntities(), 1u);
  for (int i = 0; i < 5; ++i) mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  EXPECT_TRUE(keeper.Destroy());
  EXPECT_TRUE(mUniverse.Destroy());
}

TEST_F(PhyGroup, JointsCheckKindsAndSystems) {
  TNode root;
  root.Child("wall", Leaf("phyGeom_Descriptor", GeomKeys(Shape("box", BoxEntry(V(1, 1, 1))), V(5, 0, 0))));
  root.Child("rope", Leaf("phyCPS_Descriptor", CPSKeys()));
  std::vector<TNamed> other = {{"stranger", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 5, 0))}};
  root.Child("other", Leaf("phyCRS_Descriptor", CRSKeys(other, {})));
  std::vector<TNamed> rigids = {{"a", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 0))},
                                {"b", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 2))},
                                {"shapeless", [] {
                                   TKeys k = RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 9));
                                   k.Set("shape", Dict({Id("cylinder"), Dict({})}));
                                   return k;
                                 }()}};
  std::vector<TNamed> joints = {
      {"to_geom_as_body2", JointKeys("a", "wall", V(0, 0, 1))},    // body 2 a geometry
      {"to_cps_as_body2", JointKeys("a", "rope", V(0, 0, 1))},     // body 2 a particle system
      {"to_system_as_body2", JointKeys("a", "other", V(0, 0, 1))}, // body 2 a rigid system
      {"to_stranger", JointKeys("a", "stranger", V(0, 0, 1))},     // body 2 of another system
      {"from_cps", JointKeys("rope", "a", V(0, 0, 1))},            // object 1 a particle system
      {"from_system", JointKeys("other", "a", V(0, 0, 1))},        // object 1 a rigid system
      {"from_stranger", JointKeys("stranger", "a", V(0, 0, 1))},   // object 1 of another system
      {"missing", JointKeys("a", "nobody", V(0, 0, 1))},           // no body 2
      {"bad_types", JointKeys("a", "b", V(0, 0, 1), 7, 40)},      // no such class
      {"itself", JointKeys("a", "a", V(0, 0, 1))},                 // one body twice
      {"good", JointKeys("a", "b", V(0, 0, 1))},
      {"later", JointKeys("b", "late", V(0, 0, 3))}};              // a body loaded after it
  root.Child("rig", Leaf("phyCRS_Descriptor", CRSKeys(rigids, joints)));
  std::vector<TNamed> late = {{"late", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 4))}};
  root.Child("0_late", Leaf("phyCRS_Descriptor", CRSKeys(late, {})));
  test::AssertCapture reports;
  Load(Scene(root));
  CConstrainedRigidSystem* crs = CRS("rig");
  ASSERT_NE(crs, nullptr);
  // The shapeless body is skipped; "later" names a body of another system, so only "good" stands.
  EXPECT_EQ(crs->GetBodyCount(), 2u);
  EXPECT_EQ(Find("shapeless"), nullptr);
  ASSERT_EQ(crs->GetJointCount(), 1u);
  EXPECT_EQ(Find("good"), crs->GetFirstJoint());
  for (const char* refused : {"to_geom_as_body2", "to_cps_as_body2", "to_system_as_body2", "to_stranger", "from_cps",
                              "from_system", "from_stranger", "missing", "bad_types", "itself", "later"})
    EXPECT_EQ(Find(refused), nullptr) << refused;
  EXPECT_GE(reports.Reports().size(), 11u);
}

TEST_F(PhyGroup, JointToBodyLoadedLaterAndDefaultSystem) {
  // A loose joint and loose bodies go to the default system; the joint waits for its bodies.
  TCRSSettings s;
  phyCRS crs = mUniverse.CreateCRS(s);
  mGroup.SetDefaultCRS(crs);
  TNode root = Leaf("phyJoint_Descriptor", JointKeys("first", "second", V(0, 0, 1)));
  root.Child("second", Leaf("phyRigid_Descriptor", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 2))));
  root.Child("first", Leaf("phyRigid_Descriptor", RigidKeys(Shape("box", BoxEntry(V(0.5f, 0.5f, 0.5f))), V(0, 0, 0))));
  EXPECT_EQ(Load(Scene(root)), 3u);
  EXPECT_EQ(crs.GetSystem()->GetBodyCount(), 2u);
  EXPECT_EQ(crs.GetSystem()->GetJointCount(), 1u);
  EXPECT_EQ(Find("Scene")->GetType(), EEntityKind_Joint);

  // Without a system, loose bodies and joints are skipped.
  phyGroup other = mUniverse.CreateGroup("other");
  EXPECT_EQ(other.Load(File(Scene(root)), kLoadAll), 0u);
}

// A malformed descriptor is refused whole: nothing of it is built.
struct TMalformed {
  const char* name;
  const char* descriptor;  // which descriptor of the scene is broken
  std::string key;
  bool drop;
  Node value;
};

TEST_F(PhyGroup, MalformedDescriptorsBuildNothing) {
  const Node three = Vec(V(1, 1, 1));
  const Node two = Bin(4, Floats({1, 1}));
  std::vector<TMalformed> cases;
  for (const char* key : {"pos", "rot", "mtl_id", "collision_class", "collision_filter", "intersection_class",
                          "intersection_filter", "intersection_response"})
    cases.push_back({"geom without key", "geom", key, true, Node()});
  cases.push_back({"geom pos short", "geom", "pos", false, two});
  cases.push_back({"geom rot of 3", "geom", "rot", false, three});
  cases.push_back({"geom rot zero", "geom", "rot", false, Bin(4, Floats({0, 0, 0, 0}))});
  cases.push_back({"geom pos not finite", "geom", "pos", false, Bin(4, Floats({1, NAN, 0}))});
  cases.push_back({"geom flag a float", "geom", "is_static", false, F(1.0f)});
  cases.push_back({"geom class a float", "geom", "collision_class", false, F(1.0f)});
  cases.push_back({"geom material a string", "geom", "mtl_id", false, S("mtl_stone")});
  cases.push_back({"geom shape not a dictionary", "geom", "shape", false, I(3)});
  cases.push_back({"box half sizes short", "geom", "shape", false, Shape("box", [] {
                     TKeys k = BoxEntry(V(1, 1, 1));
                     k.Set("half_sizes", Bin(4, Floats({1, 1})));
                     return k;
                   }())});
  cases.push_back({"sphere without offset", "geom", "shape", false, Shape("sphere", [] {
                     TKeys k = SphereEntry(1);
                     k.Erase("posquat_s2p");
                     return k;
                   }())});
  cases.push_back({"sphere offset of 4", "geom", "shape", false, Shape("sphere", [] {
                     TKeys k = SphereEntry(1);
                     k.Set("posquat_s2p", Bin(4, Floats({0, 0, 0, 1})));
                     return k;
                   }())});
  cases.push_back({"sphere radius negative", "geom", "shape", false, Shape("sphere", SphereEntry(-1))});
  cases.push_back({"capsule without height", "geom", "shape", false, Shape("capsule", SphereEntry(1))});
  cases.push_back({"plane normal short", "geom", "shape", false, Shape("plane", [] {
                     TKeys k = PlaneEntry(V(0, 0, 0), V(0, 0, 1));
                     k.Set("normal", Bin(4, Floats({0, 1})));
                     return k;
                   }())});
  cases.push_back({"mesh refused by its reader", "geom", "shape", false,
                   Dict({Id("mesh"), Dict({Id("phyMesh_Descriptor"), Dict({Id("version"), I(3)})})})});
  for (const char* key : {"fixed_dt", "linear_drag", "angular_drag", "mtl_id", "collision_class",
                          "intersection_response"})
    cases.push_back({"system without key", "crs", key, true, Node()});
  cases.push_back({"system fixed_dt 0", "crs", "fixed_dt", false, F(0)});
  cases.push_back({"system fixed_dt negative", "crs", "fixed_dt", false, F(-0.01f)});
  cases.push_back({"system fixed_dt tiny", "crs", "fixed_dt", false, F(1e-9f)});
  cases.push_back({"system iterations huge", "crs", "vel_iter", false, I(1000000)});
  cases.push_back({"system iterations negative", "crs", "pos_iter", false, I(-1)});
  cases.push_back({"system bodies not an array", "crs", "array_rigids", false, I(1)});
  cases.push_back({"system joints a binary array", "crs", "array_joints", false, Bin(4, Floats({1}))});
  cases.push_back({"body without name", "crs", "array_rigids", false,
                   Arr({Dict({Id("phyRigid_Descriptor"), RigidKeys(Shape("sphere", SphereEntry(1)), V(0, 0, 0)).Build()})})});
  cases.push_back({"body descriptor not a dictionary", "crs", "array_rigids", false,
                   Arr({Dict({Id("phyRigid_Descriptor"), I(1), Id("name"), Id("x")})})});
  for (const char* key : {"pos", "rot", "mtl_id", "collision_filter"})
    cases.push_back({"body without key", "rigid", key, true, Node()});
  cases.push_back({"body mass 0", "rigid", "mass", false, F(0)});
  cases.push_back({"body mass negative", "rigid", "mass", false, F(-2)});
  cases.push_back({"body without mass or density", "rigid", "mass", true, Node()});
  cases.push_back({"body inertia short", "rigid", "local_inertia", false, Bin(4, Floats({1, 1}))});
  cases.push_back({"body inertia negative", "rigid", "local_inertia", false, Vec(V(1, -1, 1))});
  for (const char* key : {"frame_pq", "object_id_1", "object_id_2", "joint_flags", "max_force", "max_torque",
                          "linear_ks", "angular_ks", "linear_kd", "angular_kd", "break_force", "break_torque",
                          "rot_limits_min", "rot_limits_max"})
    cases.push_back({"joint without key", "joint", key, true, Node()});
  cases.push_back({"joint frame of 3", "joint", "frame_pq", false, three});
  cases.push_back({"joint limits of 2", "joint", "rot_limits_min", false, two});
  cases.push_back({"joint object an integer", "joint", "object_id_2", false, I(2)});
  for (const char* key : {"collision_class", "intersection_filter"})
    cases.push_back({"particles without key", "cps", key, true, Node()});
  cases.push_back({"particles refused by their reader", "cps", "num_particles", false, I(-3)});

  for (const TMalformed& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key);
    TKeys geom = GeomKeys(Shape("sphere", SphereEntry(1)));
    TKeys rigid = RigidKeys(Shape("sphere", SphereEntry(1)), V(0, 0, 0));
    rigid.Set("local_inertia", Vec(V(1, 1, 1)));
    TKeys joint = JointKeys("", "body", V(0, 0, 1));
    TKeys cps = CPSKeys();
    const std::string which = c.descriptor;
    TKeys& target = which == "geom" ? geom : which == "rigid" ? rigid : which == "joint" ? joint : cps;
    TKeys crs;
    if (which != "crs") {
      if (c.drop) target.Erase(c.key);
      else target.Set(c.key, c.value);
    }
    crs = CRSKeys({{"body", rigid}}, {{"rope", joint}});
    if (which == "crs") {
      if (c.drop) crs.Erase(c.key);
      else crs.Set(c.key, c.value);
    }
    TNode root;
    const std::string descriptor = which == "geom" ? "phyGeom_Descriptor" : which == "cps" ? "phyCPS_Descriptor" : "phyCRS_Descriptor";
    root.With(descriptor, which == "geom" ? geom : which == "cps" ? cps : crs);

    test::AssertCapture reports;
    phyGroup group = mUniverse.CreateGroup("malformed");
    EXPECT_EQ(group.Load(File(Scene(root)), kLoadAll), 0u);
    EXPECT_EQ(Geoms(), 0u);
    EXPECT_EQ(Systems(), 0u);
    EXPECT_EQ(GetShapeManagerObject()->GetRecordCount(), 0u);
    EXPECT_FALSE(reports.Reports().empty());
    group.Destroy();
  }

  // The same descriptors whole load.
  TNode root;
  root.Child("g", Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(1)))));
  TKeys rigid = RigidKeys(Shape("sphere", SphereEntry(1)), V(0, 0, 0));
  rigid.Set("local_inertia", Vec(V(1, 1, 1)));
  root.Child("s", Leaf("phyCRS_Descriptor", CRSKeys({{"body", rigid}}, {{"rope", JointKeys("", "body", V(0, 0, 1))}})));
  root.Child("c", Leaf("phyCPS_Descriptor", CPSKeys()));
  EXPECT_EQ(Load(Scene(root)), 5u);
}

// A body the system refuses (density on a shape without volume) takes its whole system back.
TEST_F(PhyGroup, RefusedBodyTakesItsSystemBack) {
  meshtest::TMeshDoc open = meshtest::BoxDoc(V(1, 1, 1));
  open.triangles.pop_back();
  open.convex = false;
  TKeys body = RigidKeys(MeshShape(open), V(0, 0, 0));
  body.Erase("mass");
  body.Set("density", F(2));
  TKeys fine = RigidKeys(Shape("sphere", SphereEntry(1)), V(0, 0, 3));
  test::AssertCapture reports;
  EXPECT_EQ(Load(Scene(Leaf("phyCRS_Descriptor", CRSKeys({{"fine", fine}, {"open", body}}, {})))), 0u);
  EXPECT_EQ(Systems(), 0u);
  EXPECT_EQ(GetShapeManagerObject()->GetRecordCount(), 0u);
}

// Values that pass as finite but leave the solver numbers it cannot use are refused: a mass (or a
// density's mass) whose inverse overflows, and sizes near the float limit whose sums overflow; a
// body beside them stays finite.
TEST_F(PhyGroup, MassesAndSizesTheSolverCannotUseAreRefused) {
  test::AssertCapture reports;
  const auto floor = [] {
    return Leaf("phyGeom_Descriptor", GeomKeys(Shape("plane", PlaneEntry(V(0, 0, 0), V(0, 0, 1))), V(0, 0, 0), 0));
  };
  {
    TNode root;
    root.Child("floor", floor());
    root.Child("rig", Leaf("phyCRS_Descriptor",
                           CRSKeys({{"speck", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 0.45f), 1e-39f)}}, {})));
    EXPECT_EQ(Load(Scene(root)), 1u);
    EXPECT_EQ(Find("speck"), nullptr);
  }
  {
    TKeys dense = RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 0.45f));
    dense.Erase("mass");
    dense.Set("density", F(1e-39f));
    TNode root;
    root.Child("rig2", Leaf("phyCRS_Descriptor", CRSKeys({{"speck2", dense}}, {})));
    phyGroup other = mUniverse.CreateGroup("dense");
    EXPECT_EQ(other.Load(File(Scene(root)), kLoadAll), 0u);
  }
  {
    // Finite with a finite inverse, but its weight under gravity overflows.
    TNode root;
    root.Child("rig4", Leaf("phyCRS_Descriptor",
                            CRSKeys({{"heavy", RigidKeys(Shape("sphere", SphereEntry(0.5f)), V(0, 0, 0.45f), 1e38f)}}, {})));
    phyGroup other = mUniverse.CreateGroup("heavy");
    EXPECT_EQ(other.Load(File(Scene(root)), kLoadAll), 0u);
    EXPECT_EQ(GetEntityObject(other.FindEntity("heavy")), nullptr);
  }
  TNode root;
  root.Child("moon", Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(3e38f)), V(3e38f, 0, 0))));
  root.Child("rig3", Leaf("phyCRS_Descriptor",
                          CRSKeys({{"box", RigidKeys(Shape("box", BoxEntry(V(1, 1, 1))), V(0, 0, 2))}}, {})));
  phyGroup big = mUniverse.CreateGroup("big");
  EXPECT_EQ(big.Load(File(Scene(root)), kLoadAll), 2u);
  EXPECT_EQ(GetEntityObject(big.FindEntity("moon")), nullptr);
  for (int i = 0; i < 10; ++i) mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  CRigid* box = AsRigid(GetEntityObject(big.FindEntity("box")));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(std::isfinite(box->mPosition.x) && std::isfinite(box->mPosition.y) && std::isfinite(box->mPosition.z));
}

// Shared cells (references, cycles) cannot make one load do more than the resource's size allows;
// a large scene of distinct nodes still loads whole.
TEST_F(PhyGroup, WorkIsBoundedByTheResourceSize) {
  // Every level's children are two references to the level below: 2^20 paths through 20 nodes.
  Node level = TNode().With("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)))).Build().Label("l0");
  for (int i = 1; i <= 20; ++i) {
    const std::string below = "l" + std::to_string(i - 1);
    Node next = Dict({Id("phy"), Dict({Id("phyGeom_Descriptor"), GeomKeys(Shape("sphere", SphereEntry(0.5f))).Build()}),
                      Id("Childs"), Dict({Id("a"), level, Id("b"), Ref(below)})});
    level = next.Label("l" + std::to_string(i));
  }
  test::AssertCapture reports;
  Load(Dict({Id("Scene"), level}));
  EXPECT_LT(Geoms(), 2000u);
  EXPECT_FALSE(reports.Reports().empty());

  // A node among its own children.
  Node cycle = Dict({Id("Childs"), Dict({Id("me"), Ref("self")})}).Label("self");
  phyGroup other = mUniverse.CreateGroup("cycle");
  EXPECT_EQ(other.Load(File(Dict({Id("Scene"), cycle})), kLoadAll), 0u);

  // 3,000 distinct nodes, each a geometry.
  TNode big;
  for (int i = 0; i < 3000; ++i)
    big.Child("n" + std::to_string(i), Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)), V(float(i), 0, 0))));
  phyGroup large = mUniverse.CreateGroup("large");
  reports.Clear();
  EXPECT_EQ(large.Load(File(Scene(big)), kLoadAll), 3000u);
  EXPECT_TRUE(reports.Reports().empty());
}

// Geometries that share one mesh through references read it once: the load stays within what
// the resource's size allows, and their shapes share one descriptor.
TEST_F(PhyGroup, SharedMeshIsReadOnce) {
  Node grid = Dict({Id("phyMesh_Descriptor"), meshtest::GridDoc(16, 1.0f).Build()});
  grid.Label("grid");
  TNode root;
  for (int i = 0; i < 40; ++i) {
    Node shape = Dict({Id("mesh"), i == 0 ? grid : Ref("grid")});
    root.Child("g" + std::to_string(i), Leaf("phyGeom_Descriptor", GeomKeys(shape, V(float(i) * 40, 0, 0))));
  }
  test::AssertCapture reports;
  EXPECT_EQ(Load(Scene(root)), 40u);
  EXPECT_TRUE(reports.Reports().empty());
  EXPECT_EQ(Geoms(), 40u);
  EXPECT_EQ(GetShapeManagerObject()->GetRecordCount(), 1u);
}

// The fuzzer's seeds are scenes of this suite; each loads.
TEST_F(PhyGroup, FuzzSeedsLoad) {
  std::string dir = QOZ_TEST_DATA;
  dir = dir.substr(0, dir.rfind('/')) + "/fuzz/corpus/scene_descriptor/";
  const struct {
    const char* name;
    u32 entities;
  } seeds[] = {{"every_kind.qzb", 16}, {"visuals_and_children.qzb", 7}};
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.name);
    res::CRes res;
    ASSERT_TRUE(restest::LoadFile(dir + seed.name, res));
    phyGroup group = mUniverse.CreateGroup(seed.name);
    EXPECT_EQ(group.Load(resLock(&res).GetRef(), kLoadAll), seed.entities);
    group.Destroy();
  }
}

// Writes the fuzzer's seeds when asked (QOZ_WRITE_SEEDS names the folder).
TEST(PhyGroupSeeds, Write) {
  const char* folder = std::getenv("QOZ_WRITE_SEEDS");
  if (!folder) GTEST_SKIP() << "QOZ_WRITE_SEEDS not set";
  const auto write = [&](const char* name, const Node& doc) {
    const std::vector<u8> bytes = DocWriter().Write(doc);
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  };
  write("every_kind.qzb", Scene(EveryKind()));
  const auto geom = [](float x) { return Leaf("phyGeom_Descriptor", GeomKeys(Shape("sphere", SphereEntry(0.5f)), V(x, 0, 0))); };
  TNode root = geom(0);
  root.Visual("v1", geom(1)).Visual("v2", geom(2));
  root.Child("c1", geom(3).Visual("c1v", geom(4))).Child("c2", geom(5).Child("c2c", geom(6)));
  write("visuals_and_children.qzb", Scene(root));
}

}  // namespace
}  // namespace qoz::phy
