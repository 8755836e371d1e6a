// Physics bindings of scene objects: entities of a physics resource bound to the object's nodes,
// pushed and pulled around the universe's step, their offsets and scale, and what they hold.
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "engine/anm/AnmTestUtil.h"
#include "gal/CGeometry.h"
#include "gal/CGeometryData.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CVisualGeometry.h"
#include "qot/streams/CMemInputStream.h"
#include "res/ResFile.h"
#include "gfx/api/CScnAction.h"
#include "gfx/api/CScnGrp.h"
#include "gal/Stats.h"
#include "engine/phy/SceneDoc.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CRenderer.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyEntityCasts.h"

namespace qoz::test {
namespace {

using namespace scenetest;
using V = GVec3<float>;

// The physics side of a crate: a box body falling from 5 m, a moving ledge, and the bindings'
// descriptions given by the case.
Node CrateScene(const std::vector<Node>& bindings, V boxAt = V(0, 0, 5)) {
  TNode root;
  std::vector<TNamed> rigids = {{"box", RigidKeys(Shape("box", BoxEntry(V(0.5f, 0.5f, 0.5f))), boxAt)}};
  root.Child("rig", Leaf("phyCRS_Descriptor", CRSKeys(rigids, {})));
  root.Child("ledge", Leaf("phyGeom_Descriptor", GeomKeys(Shape("box", BoxEntry(V(1, 1, 0.1f))), V(3, 0, 1), 0)));
  Node scene = root.Build();
  scene.items.push_back(Id("phy2gfx_bindings"));
  scene.items.push_back(Arr(bindings));
  return Dict({Id("Scene"), scene});
}

// One element binding an entity to a node; extra keys (an offset) follow.
Node Binding(const char* entity, const char* type, const char* frame, std::vector<Node> extra = {}) {
  std::vector<Node> keys = {Id("type"), Id(type), Id("frame_id"), Id(frame)};
  for (Node& n : extra) keys.push_back(std::move(n));
  return Dict({Id(entity), Dict(keys)});
}

Node Offset(std::vector<float> values) { return Bin(4, meshtest::Floats(values)); }

class GfxPhysicsBindings : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    if (!phy::IsInitialized()) {
      ASSERT_TRUE(phy::Init(nullptr));
      mStartedPhysics = true;
    }
    mUniverse = phyAPI::CreateUniverse(phy::TUniverseDescriptor());
    ASSERT_TRUE(mUniverse.IsValid());
    mUniverse.SetGravity(V(0, 0, -10));
    mGroup = mScene.CreateGroup(HS("crates"));
    mObj = mGroup.CreateObject(HS("crate"));
    ASSERT_TRUE(mObj);
    mLid = gfx::CWorld::CreateObject(HS("lid"), HS("lid"), mObj.Get());
    ASSERT_NE(mLid, nullptr);
  }
  void TearDown() override {
    mObj = gfxScnObj();
    mGroup = gfxScnGrp();
    GfxTest::TearDown();
    if (mUniverse.IsValid()) mUniverse.Destroy();
    if (mStartedPhysics) phy::Shutdown();
  }

  // Bindings of the crate over the document, loaded whole; the universe stays the test's.
  gfx::CPhysicsBindings& Load(const Node& doc) {
    mFiles.emplace_back(doc);
    gfx::CPhysicsBindings& b = *mObj.Get()->GetPhysicsBindings();
    b.SetUniverse(mUniverse, false);
    EXPECT_GT(b.Load(mFiles.back().Root(), 31), 0u);
    return b;
  }
  phyRigid Box(gfx::CPhysicsBindings& b) const { return phy::AsRigid(b.GetGroup().FindEntity(HS("box"))); }

  // Declared first: the resources outlive the bindings and universes that lock them.
  std::deque<meshtest::TLoaded> mFiles;
  bool mStartedPhysics = false;
  phyUniverse mUniverse;
  gfxScnGrp mGroup;
  gfxScnObj mObj;
  gfx::CScnObj* mLid = nullptr;
};

TEST_F(GfxPhysicsBindings, ABoxFallingInThePhysicsWorldMovesItsSceneNode) {
  gfx::CPhysicsBindings& b = Load(CrateScene({Binding("box", "Frame", "lid")}));
  b.SetOptions(true, false, true);
  ASSERT_EQ(b.CreateBindings(31, gfx::CPhysicsBindings::kFlagPull), 1u);
  EXPECT_EQ(b.GetPullCount(), 1u);
  EXPECT_EQ(b.GetPushCount(), 0u);
  // Pulled once at creation: the node stands where the body starts.
  EXPECT_EQ(mLid->GetWorldPosition(), V(0, 0, 5));
  EXPECT_EQ(b.FindFrameOfEntity(b.GetGroup().FindEntity(HS("box"))), mLid);
  EXPECT_EQ(b.FindFrameOfEntity(b.GetGroup().FindEntity(HS("ledge"))), nullptr);

  for (int i = 0; i < 30; ++i) mObj.Get()->Update(16);
  const float z = mLid->GetWorldPosition().z;
  EXPECT_LT(z, 4.0f);
  EXPECT_EQ(mLid->GetWorldPosition(), Box(b).GetTransform().mPosition);

  // A hidden object, or a disabled group, does not step its world.
  mObj.SetVisible(false, false);
  for (int i = 0; i < 5; ++i) mObj.Get()->Update(16);
  EXPECT_EQ(mLid->GetWorldPosition().z, z);
  mObj.SetVisible(true, false);
  mGroup.SetEnabled(false);
  mObj.Get()->Update(16);
  EXPECT_EQ(mLid->GetWorldPosition().z, z);
  mGroup.SetEnabled(true);
  mObj.Get()->Update(0);
  EXPECT_EQ(mLid->GetWorldPosition().z, z);
  mObj.Get()->Update(16);
  EXPECT_LT(mLid->GetWorldPosition().z, z);
}

TEST_F(GfxPhysicsBindings, NodesPushTheirEntitiesAndDefaultFlagsThreeDoBoth) {
  gfx::CPhysicsBindings& b = Load(CrateScene({Binding("box", "Frame", "lid"), Binding("ledge", "Frame", "crate")}));
  mObj.Get()->SetWorldPosition(V(7, 0, 2));
  mLid->SetWorldPosition(V(1, 2, 3));
  b.SetOptions(false, true, true);
  // Pushed, then pulled at creation: the entities take the nodes' places and give them back.
  ASSERT_EQ(b.CreateBindings(31, 3), 2u);
  EXPECT_EQ(b.GetPushCount(), 2u);
  EXPECT_EQ(b.GetPullCount(), 2u);
  EXPECT_EQ(phy::AsGeom(b.GetGroup().FindEntity(HS("ledge"))).GetPose().mPosition, V(7, 0, 2));
  EXPECT_EQ(Box(b).GetTransform().mPosition, V(1, 2, 3));
  // Every tick the moved node carries its geometry, kinematically over the step, and the pull that
  // follows the step finds it there.
  b.SetOptions(true, true, true);
  mObj.Get()->SetWorldPosition(V(8, 0, 2));
  mObj.Get()->Update(16);
  EXPECT_NEAR(phy::AsGeom(b.GetGroup().FindEntity(HS("ledge"))).GetPose().mPosition.x, 8.0f, 1e-3f);
  EXPECT_NEAR(mObj.Get()->GetWorldPosition().x, 8.0f, 1e-3f);
  b.Clear();
  EXPECT_EQ(b.GetBindingCount(), 0u);
  EXPECT_EQ(b.GetPushCount() + b.GetPullCount(), 0u);
}

TEST_F(GfxPhysicsBindings, KindMasksChooseWhatIsBound) {
  const struct {
    u32 mask;
    u32 made;
  } cases[] = {{1, 1}, {8, 1}, {9, 2}, {2, 0}, {31, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    gfx::CPhysicsBindings& b = Load(CrateScene({Binding("box", "Frame", "lid"), Binding("ledge", "Frame", "lid")}));
    EXPECT_EQ(b.CreateBindings(c.mask, 1), c.made);
    mObj.ReleasePhysicsBindings();
  }
  // Missing entities, missing nodes, other types and a filter answering 0 make nothing.
  gfx::CPhysicsBindings& b =
      Load(CrateScene({Binding("nobody", "Frame", "lid"), Binding("box", "Frame", "nowhere"),
                       Binding("box", "Camera", "lid"), Binding("ledge", "Frame", "lid")}));
  struct TFilter {
    int asked = 0;
    int Flags(qot::HashStringNS name, phyEntity) {
      ++asked;
      return name == HS("ledge") ? 0 : 1;
    }
  } filter;
  EXPECT_EQ(b.CreateBindings(31, 1, gfx::CPhysicsBindings::TFilter(&filter, &TFilter::Flags)), 0u);
  EXPECT_EQ(filter.asked, 2);
}

TEST_F(GfxPhysicsBindings, OffsetsPlaceTheNodeAndMalformedOnesBindNothing) {
  const float h = std::sqrt(0.5f);
  const struct {
    const char* name;
    std::vector<float> offset;
    bool made;
    V lid;
  } cases[] = {
      {"identity", {0, 0, 0, 0, 0, 0, 1}, true, V(0, 0, 5)},
      {"raised", {0, 0, 1, 0, 0, 0, 1}, true, V(0, 0, 4)},
      // Turned a quarter about z: the entity sits 1 along the frame's x, which points along -y.
      {"turned", {1, 0, 0, 0, 0, h, h}, true, V(0, 1, 5)},
      {"six floats", {0, 0, 1, 0, 0, 0}, false, V(0, 0, 0)},
      {"eight floats", {0, 0, 1, 0, 0, 0, 1, 0}, false, V(0, 0, 0)},
      {"not a number", {0, 0, NAN, 0, 0, 0, 1}, false, V(0, 0, 0)},
      {"no rotation", {0, 0, 1, 0, 0, 0, 0}, false, V(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mLid->SetWorldPosition(V(0, 0, 0));
    gfx::CPhysicsBindings& b =
        Load(CrateScene({Binding("box", "Frame", "lid", {Id("posquat_e2f"), Offset(c.offset)})}));
    ASSERT_EQ(b.CreateBindings(31, 1), c.made ? 1u : 0u);
    const V at = mLid->GetWorldPosition();
    EXPECT_NEAR(at.x, c.lid.x, 1e-5f);
    EXPECT_NEAR(at.y, c.lid.y, 1e-5f);
    EXPECT_NEAR(at.z, c.lid.z, 1e-5f);
    mObj.ReleasePhysicsBindings();
  }
}

TEST_F(GfxPhysicsBindings, ScalingABodyTwiceAndBackRestoresIt) {
  gfx::CPhysicsBindings& b = Load(CrateScene({Binding("box", "Frame", "lid"), Binding("ledge", "Frame", "lid")}));
  ASSERT_EQ(b.CreateBindings(31, 1), 2u);
  const phyRigid box = Box(b);
  const float mass = box.GetMass();
  // The box scales about the owner (at the origin); the geometry only keeps the value.
  EXPECT_FALSE(b.SetScale(2.0f));
  EXPECT_EQ(box.GetGeom().GetHalfSizes(), V(1, 1, 1));
  EXPECT_EQ(box.GetTransform().mPosition, V(0, 0, 10));
  EXPECT_FLOAT_EQ(box.GetMass(), mass * 8);
  mObj.Get()->SetScale(V(1, 1, 1), false);
  EXPECT_EQ(box.GetGeom().GetHalfSizes(), V(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(box.GetTransform().mPosition, V(0, 0, 5));
  EXPECT_FLOAT_EQ(box.GetMass(), mass);
}

TEST_F(GfxPhysicsBindings, BindingsHeldPastTheirObjectBindNothingAndTheObjectGoes) {
  const u32 live = gal::Stats().mLiveObjects;
  dtl::CRefPtr<gfx::CPhysicsBindings> held;
  {
    gfxScnObj loose(gfx::CWorld::CreateObject(HS("loose"), HS("loose"), nullptr));
    EXPECT_FALSE(loose.HasPhysicsBindings());
    held = loose.GetPhysicsBindings();
    EXPECT_TRUE(loose.HasPhysicsBindings());
    mFiles.emplace_back(CrateScene({Binding("box", "Frame", "loose")}));
    held->SetUniverse(mUniverse, false);
    ASSERT_GT(held->Load(mFiles.back().Root(), 31), 0u);
    // The object binds itself: it must still go when let go.
    ASSERT_EQ(held->CreateBindings(31, 3), 1u);
    EXPECT_EQ(gal::Stats().mLiveObjects, live + 1);
  }
  EXPECT_EQ(gal::Stats().mLiveObjects, live);
  EXPECT_EQ(held->GetOwner(), nullptr);
  EXPECT_EQ(held->GetBindingCount(), 0u);
  EXPECT_EQ(held->CreateBindings(31, 3), 0u);
  held->Update(16);
  EXPECT_FALSE(gfxScnObj().HasPhysicsBindings());
  EXPECT_FALSE(gfxScnObj().GetPhysicsBindings());
}


// A rope of four particles a quarter apart, hanging along -z from its key particle, as a bone chain.
TKeys RopeKeys() {
  cpstest::TCPSDoc rope = cpstest::TCPSDoc::Chain(4, 0.25f, V(0, 0, -1));
  rope.Curve(4);
  TKeys k = rope.Keys();
  SetCollision(k, 8);
  return k;
}

Node RopeScene(const std::vector<Node>& bindings) {
  TNode root;
  root.Child("rope", Leaf("phyCPS_Descriptor", RopeKeys()));
  Node scene = root.Build();
  scene.items.push_back(Id("phy2gfx_bindings"));
  scene.items.push_back(Arr(bindings));
  return Dict({Id("Scene"), scene});
}

TEST_F(GfxPhysicsBindings, AChainFollowsItsRopeAndParticlesWithoutANodeMoveTheRestUp) {
  // The chain hangs 2 m above the crate; the third particle has no node.
  mObj.Get()->SetWorldPosition(V(1, 0, 0));
  gfx::CScnFrame* nodes[3];
  const char* names[3] = {"bone0", "bone1", "bone3"};
  for (u32 i = 0; i < 3; ++i) {
    nodes[i] = gfx::CWorld::CreateObject(HS(names[i]), HS(names[i]), mObj.Get());
    ASSERT_NE(nodes[i], nullptr);
  }
  nodes[0]->SetLocalPosition(V(0, 0, 2));
  gfx::CPhysicsBindings& b = Load(RopeScene({Binding("rope", "Frame", "crate")}));
  // Rigid kinds do not take a particle system; the particle kind does, pushed and pulled.
  EXPECT_EQ(b.CreateBindings(9, 3), 0u);
  ASSERT_EQ(b.CreateBindings(2, 3), 1u);
  const V top = nodes[0]->GetWorldPosition();
  EXPECT_NEAR(top.x, 1.0f, 1e-4f);
  EXPECT_NEAR(top.z, 2.0f, 1e-4f);
  // Nodes 0, 1 and 3 take the poses of particles 0, 1 and 2.
  const phyCPS rope = phy::AsCPS(b.GetGroup().FindEntity(HS("rope")));
  GPosQuat<float> frames[4];
  ASSERT_TRUE(rope.GetBoneFrames(frames, 4));
  for (u32 k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const V at = nodes[k]->GetWorldPosition();
    EXPECT_NEAR(at.x, frames[k].mPosition.x, 1e-4f);
    EXPECT_NEAR(at.y, frames[k].mPosition.y, 1e-4f);
    EXPECT_NEAR(at.z, frames[k].mPosition.z, 1e-4f);
  }
  EXPECT_GT(Length(frames[2].mPosition - frames[1].mPosition), 0.1f);
  // Moving the crate moves the rope's root with it.
  mObj.Get()->SetWorldPosition(V(3, 0, 0));
  b.Sync();
  EXPECT_NEAR(nodes[0]->GetWorldPosition().x, 3.0f, 1e-3f);
}

// A cape of three particles a quarter apart along x, particle 0 pinned, drawn from the first
// `vertices` particles through `map` (surface vertex -> particle).
Node CapeScene(int particles, int vertices, std::vector<int> map, const char* object = "crate") {
  cpstest::TCPSDoc cloth = cpstest::TCPSDoc::Chain(particles, 0.25f);
  cloth.Surface(vertices, std::move(map));
  TKeys k = cloth.Keys();
  SetCollision(k, 8);
  TNode root;
  root.Child("cape", Leaf("phyCPS_Descriptor", k));
  Node scene = root.Build();
  scene.items.push_back(Id("phy2gfx_bindings"));
  scene.items.push_back(Arr({Binding("cape", "Visual", object)}));
  return Dict({Id("Scene"), scene});
}

struct TClothVertex {
  V position;
  u8 bones[4];
  float weights[4];
};

std::string Hex(const std::vector<u8>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (u8 b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}
template <class T>
void Put(std::vector<u8>& out, const T& value) {
  const u8* p = reinterpret_cast<const u8*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// A skinned mesh description (position, bones, weights) of the vertices, one triangle a vertex
// from the third on, with the named bones (identity inverse binds) and the physics table.
// Each entry of `palettes` adds a subset over all the vertices with that bone palette.
std::string ClothMesh(const std::vector<TClothVertex>& vertices, const std::vector<std::string>& bones,
                      const std::vector<u32>& mapF2O, bool skinned = true,
                      const std::vector<std::vector<u8>>& palettes = {}) {
  std::vector<u8> data, indices, map;
  for (const TClothVertex& v : vertices) {
    Put(data, v.position);
    if (!skinned) continue;
    data.insert(data.end(), v.bones, v.bones + 4);
    for (float w : v.weights) Put(data, w);
  }
  for (u16 i = 2; i < vertices.size(); ++i) Put(indices, u16(i - 2)), Put(indices, u16(i - 1)), Put(indices, i);
  for (u32 m : mapF2O) Put(map, m);
  const size_t n = vertices.size(), tris = n < 3 ? 0 : n - 2;
  std::string skl;
  for (const std::string& b : bones) skl += " ." + b + " { .XForm [ 1 0 0 0  0 1 0 0  0 0 1 0 ] }";
  const std::string range =
      " .RangeIdx [ 0 " + std::to_string(tris * 3) + " ] .RangeVtx [ 0 " + std::to_string(n) + " ]";
  std::string subsets;
  for (const std::vector<u8>& palette : palettes) subsets += " { .MtlID cape" + range + " .Skl [!1 " + Hex(palette) + " ] }";
  if (palettes.empty()) subsets = " { .MtlID cape" + range + " }";
  return std::string("{ .VertexFormat ") + (skinned ? "770" : "2") + " .Subsets [" + subsets + " ] .Indices [!2 " + Hex(indices) +
         " ] .Vertices [!" + (skinned ? "32 " : "12 ") + Hex(data) + " ] .Skl {" + skl + " } .PhysicsInfo { .MapF2O [!4 " +
         Hex(map) + " ] } }";
}

class GfxClothBindings : public GfxPhysicsBindings {
 protected:
  // The crate (or `on`) draws the mesh as its visual "cape"; the mesh's description stays with the
  // test.
  gfx::CVisual::TRef AddCape(const std::string& mesh, gfx::CScnObj* on = nullptr) {
    mMeshDocs.emplace_back(new res::CRes());
    qot::CMemInputStream in(mesh.data(), u32(mesh.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, *mMeshDocs.back()));
    gal::CGeometry::TDescription description;
    description.mRoot = resLock(mMeshDocs.back().get());
    gal::CGeometry::TRef geometry = gal::CGeometry::Create(
        HS(("cape" + std::to_string(mMeshDocs.size())).c_str()), gal::TResourceLoader(&gal::CGeometry::DescriptionLoader),
        dtl::any(description), false);
    EXPECT_TRUE(geometry && geometry->Load());
    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisual(resRef(), HS());
    EXPECT_TRUE(visual);
    visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
    visual->SetGeometryResource(geometry);
    EXPECT_EQ((on ? on : mObj.Get())->AddVisual(HS("cape"), visual, 0xFFFFFFFFu), 1);
    return visual;
  }
  // The positions of the object's visual "cape" as its geometry holds them.
  std::vector<V> Vertices() {
    std::vector<V> out;
    const gfx::CVisual::TRef visual = mObj.Get()->GetVisualAt(0);
    gal::CGeometry* g = visual && visual->GetGeometry() ? visual->GetGeometry()->GetResource() : nullptr;
    if (!g || !g->LockRead(-1)) return out;
    const gal::CGeometryData::TStream& p = g->GetVertexFormat()->GetStream(1);
    for (const u8* at = p.mBegin; at + 12 <= p.mEnd; at += p.mStride) {
      V v;
      std::memcpy(&v, at, 12);
      out.push_back(v);
    }
    g->Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
    return out;
  }
  std::vector<std::unique_ptr<res::CRes>> mMeshDocs;
};

// Each vertex on the hip bone alone, at x = 0, 0.25, 0.5 and a second vertex at 0.5.
std::vector<TClothVertex> CapeVertices(u8 bone = 0) {
  std::vector<TClothVertex> out;
  for (float x : {0.0f, 0.25f, 0.5f, 0.5f}) out.push_back({V(x, 0, 0), {bone, 0, 0, 0}, {1, 0, 0, 0}});
  return out;
}

TEST_F(GfxClothBindings, AClothStepMovesTheMeshsVerticesAndItsPinFollowsTheBone) {
  mObj.Get()->SetWorldPosition(V(0, 0, 2));
  gfx::CScnFrame* hip = mObj.Get()->AddBone(HS("hip"), mObj.Get(), GMat3x4<float>::Identity());
  ASSERT_NE(hip, nullptr);
  const gfx::CVisual::TRef drawn = AddCape(ClothMesh(CapeVertices(), {"hip"}, {0, 1, 2, 2}));
  gfx::CPhysicsBindings& b = Load(CapeScene(3, 3, {0, 1, 2}));
  ASSERT_EQ(b.CreateBindings(2, 3), 1u);
  // The object draws its own copy, unskinned: the cloth places its vertices.
  const gfx::CVisual::TRef copy = mObj.Get()->GetVisualAt(0);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), drawn.get());
  EXPECT_EQ(mObj.Get()->GetVisualInfo(0).mSkinEnabled, 0);
  // Pushed to the skinned rest places and pulled back: the vertices stand where the mesh has them.
  std::vector<V> at = Vertices();
  ASSERT_EQ(at.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(at[i].x, CapeVertices()[i].position.x, 1e-4f);
    EXPECT_NEAR(at[i].z, 0.0f, 1e-4f);
  }

  b.SetOptions(true, true, true);
  for (int i = 0; i < 30; ++i) mObj.Get()->Update(16);
  at = Vertices();
  ASSERT_EQ(at.size(), 4u);
  // The free end has fallen, the pin stays on the bone, and both render vertices of the end
  // particle follow it.
  EXPECT_LT(at[2].z, -0.1f);
  EXPECT_NEAR(at[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(at[0].z, 0.0f, 1e-3f);
  EXPECT_EQ(at[3], at[2]);
  const phyCPS cape = phy::AsCPS(b.GetGroup().FindEntity(HS("cape")));
  V world[3];
  ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), world, nullptr, 3));
  EXPECT_NEAR(world[2].z - 2.0f, at[2].z, 0.05f);
  // The bone carries the pin: the object moved, the pinned particle comes along.
  hip->SetLocalPosition(V(0, 1, 0));
  for (int i = 0; i < 3; ++i) mObj.Get()->Update(16);
  ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), world, nullptr, 3));
  EXPECT_NEAR(world[0].y, 1.0f, 1e-3f);
  // The mesh the object was loaded with is left as it was.
  EXPECT_EQ(drawn->GetOwner(), nullptr);
  // A system that blew up: the vertices of its lost particle stay where they were.
  b.SetOptions(false, false, true);
  const std::vector<V> before = Vertices();
  ASSERT_TRUE(phyCPS(cape).SetParticlePosition(2, V(std::nanf(""), 0, 0)));
  mObj.Get()->Update(16);
  at = Vertices();
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[2], before[2]);
  EXPECT_EQ(at[3], before[3]);
}

// Files can name vertices, particles and bones that are not there: such vertices and influences
// are left alone, the rest of the cloth still works.
TEST_F(GfxClothBindings, HostileMapsAndBonesLeaveTheirVerticesAlone) {
  mObj.Get()->SetWorldPosition(V(0, 0, 2));
  mObj.Get()->AddBone(HS("hip"), mObj.Get(), GMat3x4<float>::Identity());
  mObj.Get()->AddBone(HS("knee"), mObj.Get(), GMat3x4<float>::Identity());
  struct Case {
    const char* what;
    std::vector<u32> mapF2O;
    std::vector<int> vertexMap;  // 4 particles, 3 surface vertices
    std::vector<std::string> bones;
    u8 pinBone;     // the bone of the pinned particle's vertex: outside the palette, the pin goes to
                    // the origin, as an influence of weight 0 would take it
    bool endFalls;  // the render vertex 2 follows the falling end
  };
  const Case cases[] = {
      {"a legitimate cape", {0, 1, 2, 2}, {0, 1, 2}, {"hip"}, 0, true},
      {"source indices past the surface", {0, 1, 99, 0xFFFFFFFFu}, {0, 1, 2}, {"hip"}, 0, false},
      {"a surface vertex mapped past the drawn ones", {0, 1, 2, 2}, {0, 1, 3}, {"hip"}, 0, false},
      {"a table shorter than the vertices", {0, 1}, {0, 1, 2}, {"hip"}, 0, false},
      {"a bone index past the palette", {0, 1, 2, 2}, {0, 1, 2}, {"hip"}, 7, true},
      {"a missing bone ends the look-up", {0, 1, 2, 2}, {0, 1, 2}, {"hip", "ghost", "knee"}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mObj.ReleasePhysicsBindings();
    while (mObj.Get()->GetVisualCount() > 0) mObj.Get()->RemoveVisualAt(0);
    std::vector<TClothVertex> vertices = CapeVertices();
    vertices[0].bones[0] = c.pinBone;
    AddCape(ClothMesh(vertices, c.bones, c.mapF2O));
    gfx::CPhysicsBindings& b = Load(CapeScene(4, 3, c.vertexMap));
    ASSERT_EQ(b.CreateBindings(2, 3), 1u);
    b.SetOptions(true, true, true);
    for (int i = 0; i < 30; ++i) mObj.Get()->Update(16);
    const std::vector<V> at = Vertices();
    ASSERT_EQ(at.size(), 4u);
    EXPECT_LT(at[1].z, -0.01f);  // the middle always follows its particle down
    const V pin = c.pinBone == 0 ? V(0, 0, 0) : V(0, 0, -2);
    EXPECT_NEAR(at[0].x, pin.x, 1e-3f);
    EXPECT_NEAR(at[0].z, pin.z, 1e-3f);
    if (c.endFalls) {
      EXPECT_LT(at[2].z, -0.1f);
    } else {
      EXPECT_EQ(at[2], V(0.5f, 0, 0));  // where the mesh has it
    }
    if (c.mapF2O.size() > 3 && c.mapF2O[3] > 3) EXPECT_EQ(at[3], V(0.5f, 0, 0));
  }
}

// A vertex's bone indices name entries of its subset's palette: the pin's index 0 is the knee.
TEST_F(GfxClothBindings, APinnedParticleFollowsTheBoneItsSubsetsPaletteNames) {
  mObj.Get()->AddBone(HS("hip"), mObj.Get(), GMat3x4<float>::Identity());
  gfx::CScnFrame* knee = mObj.Get()->AddBone(HS("knee"), mObj.Get(), GMat3x4<float>::Identity());
  ASSERT_NE(knee, nullptr);
  AddCape(ClothMesh(CapeVertices(), {"hip", "knee"}, {0, 1, 2, 2}, true, {{1}}));
  gfx::CPhysicsBindings& b = Load(CapeScene(3, 3, {0, 1, 2}));
  ASSERT_EQ(b.CreateBindings(2, 3), 1u);
  b.SetOptions(true, true, true);
  knee->SetLocalPosition(V(0, 1, 0));
  for (int i = 0; i < 3; ++i) mObj.Get()->Update(16);
  const phyCPS cape = phy::AsCPS(b.GetGroup().FindEntity(HS("cape")));
  V world[3];
  ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), world, nullptr, 3));
  EXPECT_NEAR(world[0].y, 1.0f, 1e-3f);
}

// Beside the hostile tables, the biggest cloth the physics world takes (its vertex map holds 16-bit
// particle numbers): every render vertex still finds its particle, the last ones included. The map
// runs backwards, so a vertex matched with the wrong particle would stand elsewhere.
TEST_F(GfxClothBindings, TheBiggestClothMatchesEveryVertexWithItsParticle) {
  const int n = 32767;
  mObj.Get()->AddBone(HS("hip"), mObj.Get(), GMat3x4<float>::Identity());
  std::vector<TClothVertex> vertices;
  std::vector<u32> mapF2O;
  std::vector<int> backwards;
  for (int i = 0; i < n; ++i) {
    vertices.push_back({V(0.25f * float(i), 0, 0), {0, 0, 0, 0}, {1, 0, 0, 0}});
    mapF2O.push_back(u32(i));
    backwards.push_back(n - 1 - i);
  }
  AddCape(ClothMesh(vertices, {"hip"}, mapF2O));
  gfx::CPhysicsBindings& b = Load(CapeScene(n, n, backwards));
  ASSERT_EQ(b.CreateBindings(2, 3), 1u);
  // Pushed at creation: particle p stands on the render vertex that follows it, n - 1 - p.
  const phyCPS cape = phy::AsCPS(b.GetGroup().FindEntity(HS("cape")));
  std::vector<V> world(size_t(n), V(0, 0, 0));
  ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), world.data(), nullptr, u32(n)));
  for (int p : {0, 1, n / 2, n - 2, n - 1}) EXPECT_NEAR(world[size_t(p)].x, 0.25f * float(n - 1 - p), 1e-2f) << p;
  // Pulled back: every render vertex where the mesh has it.
  const std::vector<V> at = Vertices();
  ASSERT_EQ(at.size(), size_t(n));
  for (int v = 0; v < n; ++v) ASSERT_NEAR(at[size_t(v)].x, 0.25f * float(v), 1e-2f) << v;
}

// A skeleton made into an object is named after its root bone: a cloth on its mesh follows the
// object itself as that bone, and the object still goes when let go.
TEST_F(GfxClothBindings, AClothWhoseRootBoneIsItsObjectFollowsItAndLetsItGo) {
  const u32 live = gal::Stats().mLiveObjects;
  {
    gfxScnObj body(gfx::CWorld::CreateObject(HS("body"), HS("body"), nullptr));
    ASSERT_TRUE(body);
    body.Get()->SetWorldPosition(V(0, 0, 2));
    AddCape(ClothMesh(CapeVertices(), {"body"}, {0, 1, 2, 2}), body.Get());
    mFiles.emplace_back(CapeScene(3, 3, {0, 1, 2}, "body"));
    gfx::CPhysicsBindings& b = *body.Get()->GetPhysicsBindings();
    b.SetUniverse(mUniverse, false);
    ASSERT_GT(b.Load(mFiles.back().Root(), 31), 0u);
    ASSERT_EQ(b.CreateBindings(2, 3), 1u);
    b.SetOptions(true, true, true);
    body.Get()->SetWorldPosition(V(1, 0, 2));
    for (int i = 0; i < 5; ++i) body.Get()->Update(16);
    const phyCPS cape = phy::AsCPS(b.GetGroup().FindEntity(HS("cape")));
    V world[3];
    ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), world, nullptr, 3));
    EXPECT_NEAR(world[0].x, 1.0f, 1e-3f);
    EXPECT_NEAR(world[0].z, 2.0f, 1e-3f);
  }
  EXPECT_EQ(gal::Stats().mLiveObjects, live);
}

TEST_F(GfxClothBindings, AClothOnAMeshWithoutBonesMovesNothing) {
  mObj.Get()->SetWorldPosition(V(0, 0, 2));
  for (const bool skinned : {true, false}) {
    SCOPED_TRACE(skinned);
    mObj.ReleasePhysicsBindings();
    while (mObj.Get()->GetVisualCount() > 0) mObj.Get()->RemoveVisualAt(0);
    AddCape(ClothMesh(CapeVertices(), skinned ? std::vector<std::string>{"nobody"} : std::vector<std::string>{},
                      {0, 1, 2, 2}, skinned));
    gfx::CPhysicsBindings& b = Load(CapeScene(3, 3, {0, 1, 2}));
    ASSERT_EQ(b.CreateBindings(2, 3), 1u);
    const phyCPS cape = phy::AsCPS(b.GetGroup().FindEntity(HS("cape")));
    V before[3], after[3];
    ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), before, nullptr, 3));
    b.SetOptions(false, true, true);
    for (int i = 0; i < 5; ++i) mObj.Get()->Update(16);
    ASSERT_TRUE(cape.GetVertices(GMat3x4<float>::Identity(), after, nullptr, 3));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]);
    const std::vector<V> at = Vertices();
    ASSERT_EQ(at.size(), 4u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(at[i], CapeVertices()[i].position);
  }
}

TEST_F(GfxPhysicsBindings, InitPhyCharacterGivesTheObjectItsOwnWorldOnce) {
  // The group's file is the physics resource: a moving ledge bound to the object, pushed.
  anmtest::CMemFileSystem files;
  const std::vector<u8> bytes = restest::DocWriter().Write(CrateScene({Binding("ledge", "Frame", "crate")}));
  files.files["crate.grp"] = std::string(bytes.begin(), bytes.end());
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("physmem"), 10, &files);
  gfx::CScnGrp* group = Scene().AddGroup(HS("character"), resFileId("physmem/crate.grp"), 0);
  ASSERT_NE(group, nullptr);
  gfxScnObj hero = gfxScnGrp(group).CreateObject(HS("crate"));
  ASSERT_TRUE(hero);
  hero.Get()->SetWorldPosition(V(0, 4, 1));
  const gfx::CScnAction::TConstRef action = gfx::CManager::Get()->FindAction(HS("InitPhyCharacter"));
  ASSERT_TRUE(action);
  CPropTable params = action->GetParameters().Clone();
  params.FindAndSetValue(HS("Group"), HS("character"));
  params.FindAndSetValue(HS("Object"), HS("crate"));
  dtl::any state;
  ASSERT_TRUE(action->GetExecute()(mScene, action->GetName(), params, state));
  ASSERT_TRUE(hero.HasPhysicsBindings());
  const dtl::CRefPtr<gfx::CPhysicsBindings> bindings = hero.GetPhysicsBindings();
  // Geometries are pushed: the ledge stands where the object is.
  EXPECT_EQ(bindings->GetBindingCount(), 1u);
  EXPECT_EQ(bindings->GetPushCount(), 1u);
  EXPECT_EQ(bindings->GetPullCount(), 0u);
  const phyGeom ledge = phy::AsGeom(bindings->GetGroup().FindEntity(HS("ledge")));
  EXPECT_EQ(ledge.GetPose().mPosition, V(0, 4, 1));
  // The geometry's layer and the game's word.
  ASSERT_NE(ledge.GetExtension().GetInfo(), nullptr);
  EXPECT_EQ(ledge.GetExtension().GetInfo()->mIntersectionClass, 1u);
  EXPECT_EQ(ledge.GetExtension().GetInfo()->mIntersectionResponse, 2u);
  EXPECT_TRUE(bindings->GetUniverse().IsValid());
  EXPECT_NE(bindings->GetUniverse().GetUniverse(), mUniverse.GetUniverse());
  // A second run keeps the bindings it made.
  ASSERT_TRUE(action->GetExecute()(mScene, action->GetName(), params, state));
  EXPECT_EQ(hero.GetPhysicsBindings().get(), bindings.get());
  // A missing object or group answers false.
  params.FindAndSetValue(HS("Object"), HS("nobody"));
  EXPECT_FALSE(action->GetExecute()(mScene, action->GetName(), params, state));
  params.FindAndSetValue(HS("Group"), HS("nowhere"));
  EXPECT_FALSE(action->GetExecute()(mScene, action->GetName(), params, state));
  hero.ReleasePhysicsBindings();
  qot::io::CFileSystem::Instance()->Unmount(&files);
}

}  // namespace
}  // namespace qoz::test
