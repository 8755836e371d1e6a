#include <gtest/gtest.h>

#include "PresentationFixture.h"

namespace qoz::test {
namespace {

// ---- physics volumes and footprint ----

class PhysicalPresentation : public Presentation {
 protected:
  void SetUp() override {
    Presentation::SetUp();
    // A crate: a unit cube standing on the ground with a lid, and a plank with no volume at all.
    WriteFile("crate.obj", "{ .Scene { .Childs { .Crate { .Type Object .Properties { .Flags [ Visible Enabled ] }"
                           "  .phy " + PhysicsBoxDescriptor({9, 9, 9}, {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}, 1) +
                           "  .Childs { .LidHEAD { .Type Frame .phy " + PhysicsBoxDescriptor({9, 9, 9}, {0.5f, 0.5f, 0.05f}, {0, 0, 1.05f}, 1) +
                           " } } } } } }");
    WriteFile("plank.obj", "{ .Scene { .Childs { .Plank { .Type Object .Properties { .Flags [ Visible Enabled ] } } } } }");
    ASSERT_TRUE(LoadEntities("crates.txt",
                             "{ .entities { .crate { .type explosive_obstacle .visuals @\"crate.obj\" }"
                             "              .plank { .type explosive_obstacle .visuals @\"plank.obj\" } } }"));
    mUniverse = phyAPI::GetFirstUniverse();
    ASSERT_TRUE(mUniverse.IsValid());
  }
  void TearDown() override {
    mUniverse = phyUniverse();
    Presentation::TearDown();
  }
  void SetPhysics(CEntity* e) { e->mChannel.SendMessage(TMsgSetPhysics{&mUniverse, nullptr}); }
  static std::vector<phyEntity> Members(const CEntity* e) {
    std::vector<phyEntity> out;
    phyEntity m;
    const phyGroup& group = e->GetComponent<CEntityCarpet>()->GetPhysicsGroup();
    for (bool more = group.GetFirstEntity(m); more; more = group.GetNextEntity(m)) out.push_back(m);
    return out;
  }
  // What a ray straight down through the point hits first.
  TMsgTracePhysicsRay Down(const TVec& at) {
    TMsgTracePhysicsRay ray;
    ray.mFrom = at + TVec(0, 0, 10);
    ray.mTo = at - TVec(0, 0, 10);
    mPhysics->Answer(&ray);
    return ray;
  }
  static void Move(CEntity* e, const TVec& at, const TMathQuat& orientation, const TVec& velocity) {
    TMsgEntityMoved m;
    m.mEntityId = e->mId;
    m.mPlacement.mPosition = at;
    m.mPlacement.mDirection = {0, -1, 0};
    m.mPlacement.mOrientation = orientation;
    m.mVelocity = velocity;
    e->mChannel.SendMessage(m);
  }
  phyUniverse mUniverse;
};

TEST_F(PhysicalPresentation, ACharacterStandsInOneUprightCapsule) {
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.25f);
  CEntity* hero = Create("hero", 1, {2, 3, 0});
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(Members(hero).empty()) << "no volumes before the level hands out its universe";
  SetPhysics(hero);
  const std::vector<phyEntity> members = Members(hero);
  ASSERT_EQ(members.size(), 1u);
  ASSERT_EQ(members[0].GetKind(), phy::EEntityKind_Geom);
  const auto* record = static_cast<const TPhysicsUserRecord*>(members[0].GetUserData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mEntityId, 1);
  EXPECT_EQ(record->mPart, -1);
  // Radius 0.5 and length 1 about a centre 0.8 above the feet, measured in the entity's own frame,
  // widened by the border.
  TVec lo, hi;
  hero->GetComponent<CEntityCarpet>()->GetBounds(lo, hi);
  EXPECT_NEAR(lo.x, -0.75f, 1e-4f);
  EXPECT_NEAR(hi.y, 0.75f, 1e-4f);
  EXPECT_NEAR((lo.z + hi.z) * 0.5f, 0.8f, 1e-4f);
  EXPECT_GT(hi.z - lo.z, hi.x - lo.x) << "the capsule stands upright";
  // Placed where the entity stands: a ray through the feet's column finds it, one beside misses.
  const TMsgTracePhysicsRay through = Down({2, 3, 0});
  EXPECT_TRUE(through.mHit);
  EXPECT_EQ(through.mHitEntityId, 1);
  EXPECT_NEAR(through.mHitPoint.z, 0.8f + (hi.z - 0.25f - 0.8f), 1e-3f);
  EXPECT_FALSE(Down({3, 3, 0}).mHit);
  // A second universe handed over builds nothing more.
  SetPhysics(hero);
  EXPECT_EQ(Members(hero).size(), 1u);
  // Standing in its capsule, it still turns its body by its aim (the first turn puts it onto the
  // aim, the next trails it by the twist limit), not by the orientation of its moves.
  TMsgEntityReoriented aim;
  aim.mDirection = Aim(90);
  hero->mChannel.SendMessage(aim);
  PostUpdate(100);
  const gfxScnFrame body = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  EXPECT_NEAR(HeadingDegrees(body), 90.0f, 0.5f);
  aim.mDirection = Aim(180);
  hero->mChannel.SendMessage(aim);
  PostUpdate(100);
  EXPECT_NEAR(std::fabs(HeadingDegrees(body)), 120.0f, 0.5f);
  // Its volume follows it when it moves, and goes off when it dies.
  Move(hero, {6, 3, 0}, TMathQuat::Identity(), {0.1f, 0, 0});
  EXPECT_FALSE(Down({2, 3, 0}).mHit);
  EXPECT_EQ(Down({6, 3, 0}).mHitEntityId, 1);
  hero->mChannel.SendMessage(TMsgEntityDead{1, ENTITY_TYPE_PLAYER});
  EXPECT_FALSE(Down({6, 3, 0}).mHit);
  // The physics switch turns it back on (and off).
  hero->mChannel.SendMessage(TMsgSetPhysicsEnabled{true});
  EXPECT_EQ(Down({6, 3, 0}).mHitEntityId, 1);
  hero->mChannel.SendMessage(TMsgSetPhysicsEnabled{false});
  EXPECT_FALSE(Down({6, 3, 0}).mHit);
}

TEST_F(PhysicalPresentation, ACharacterWhoseModelBindsBodiesToItsSkeletonWearsThemInsteadOfTheCapsule) {
  // A fighter with a chest box on its torso and a head box on its head node, both bound; a third
  // body bound to a node the model lacks stays unbound.
  WriteFile("bound.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] }"
            "              .phy " + PhysicsBoxDescriptor({0, 0, 0}, {0.3f, 0.2f, 0.4f}, {0, 0, 0}, 1) +
            "    .Childs { .Head { .Type Frame .Properties { .Position [ 0 0 0.5 ] }"
            "                .phy " + PhysicsBoxDescriptor({0, 0, 0}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, 1) + " }"
            "              .Aim { .Type Frame .Properties { .Position [ 0 -0.2 0.4 ] } }"
            "              .TorsoAim { .Type Frame .Properties { .Position [ 0 0 0.2 ] } } } } } } }"
            "  .phy2gfx_bindings [ { .Torso { .type Frame .frame_id Torso } .Head { .type Frame .frame_id Head } } ] } }");
  ASSERT_TRUE(LoadEntities("bound.txt", "{ .entities { .boxer { .type player .visuals @\"bound.obj\" } } }"));
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.0f);
  CEntity* boxer = Create("boxer", 7, {2, 3, 0});
  ASSERT_NE(boxer, nullptr);
  SetPhysics(boxer);
  CEntityCarpet* carpet = boxer->GetComponent<CEntityCarpet>();
  EXPECT_TRUE(Members(boxer).empty()) << "no capsule, no group of its own";
  EXPECT_TRUE(carpet->GetFootprint().mPoints.empty()) << "bodies bound to a skeleton make no footprint";
  const gfxScnObj object = carpet->GetSceneObject();
  ASSERT_TRUE(object.HasPhysicsBindings());
  const dtl::CRefPtr<gfx::CPhysicsBindings> bindings = object.GetPhysicsBindings();
  EXPECT_EQ(bindings->GetBindingCount(), 2u);
  EXPECT_EQ(bindings->GetUniverse().GetUniverse(), mUniverse.GetUniverse()) << "the level's universe";
  std::map<std::string, std::pair<s32, std::string>> records;
  phyEntity m;
  const phyGroup& group = bindings->GetGroup();
  for (bool more = group.GetFirstEntity(m); more; more = group.GetNextEntity(m)) {
    ASSERT_EQ(m.GetKind(), phy::EEntityKind_Geom);
    const auto* record = static_cast<const TPhysicsUserRecord*>(m.GetUserData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mEntityId, 7);
    records[m.GetName().c_str()] = {record->mPart, record->mNode.c_str()};
  }
  EXPECT_EQ(records, (std::map<std::string, std::pair<s32, std::string>>{{"Torso", {-1, "Torso"}}, {"Head", {0, "Head"}}}));
  // The box of both bodies in the entity's own frame (each measured at the origin).
  TVec lo, hi;
  carpet->GetBounds(lo, hi);
  EXPECT_NEAR(lo.x, -0.3f, 1e-4f);
  EXPECT_NEAR(hi.z, 0.4f, 1e-4f);
  // The bodies stand on their nodes: the head's top is what a ray down the column meets first
  // (the object is scaled 1 here: 1.1 + 0.5 + 0.1 above the feet).
  const TMsgTracePhysicsRay through = Down({2, 3, 0});
  EXPECT_EQ(through.mHitEntityId, 7);
  EXPECT_NEAR(through.mHitPoint.z, 1.7f, 1e-3f);
  EXPECT_FALSE(Down({3, 3, 0}).mHit);
  // The physics switch (and death) reach the bound bodies.
  boxer->mChannel.SendMessage(TMsgSetPhysicsEnabled{false});
  EXPECT_FALSE(Down({2, 3, 0}).mHit);
  boxer->mChannel.SendMessage(TMsgSetPhysicsEnabled{true});
  EXPECT_EQ(Down({2, 3, 0}).mHitEntityId, 7);
  // Its end takes the bodies out of the universe with their records, even while the object lives on.
  const gfxScnObj kept = object;
  Level()->SendMessage(TMsgDestroyEntity{7, ENTITY_TYPE_PLAYER});
  EXPECT_FALSE(Down({2, 3, 0}).mHit);
  EXPECT_FALSE(kept.HasPhysicsBindings());
}

TEST_F(PhysicalPresentation, BodiesNoNodeCarriesLeaveACharacterToItsCapsule) {
  // A wide box in the model's physics, bound to nothing.
  WriteFile("unbound.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .phy " + PhysicsBoxDescriptor({0, 0, 0}, {2.0f, 2.0f, 0.2f}, {0, 0, 0.2f}, 1) +
            "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] } } } } } } }");
  ASSERT_TRUE(LoadEntities("unbound.txt", "{ .entities { .loose { .type player .visuals @\"unbound.obj\" } } }"));
  CEntity* loose = Create("loose", 8, {2, 3, 0});
  ASSERT_NE(loose, nullptr);
  SetPhysics(loose);
  EXPECT_EQ(Members(loose).size(), 1u) << "the capsule";
  EXPECT_FALSE(loose->GetComponent<CEntityCarpet>()->GetSceneObject().HasPhysicsBindings());
  EXPECT_EQ(Down({2, 3, 0}).mHitEntityId, 8);
  EXPECT_FALSE(Down({3.5f, 3, 0}).mHit) << "no body left lying at the spawn point";
}

TEST_F(PhysicalPresentation, AnObjectsVolumesComeFromItsModelAndItsFootprintFollowsIt) {
  CEntity* crate = Create("crate", 4, {2, 0, 0});
  CEntity* plank = Create("plank", 5, {-3, 0, 0});
  ASSERT_TRUE(crate && plank);
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.0f);
  SetPhysics(crate);
  const std::vector<phyEntity> members = Members(crate);
  ASSERT_EQ(members.size(), 2u);
  std::map<std::string, s32> parts;
  for (const phyEntity& m : members) {
    const auto* record = static_cast<const TPhysicsUserRecord*>(m.GetUserData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mEntityId, 4);
    std::string name = m.GetName().c_str();
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    parts[name] = record->mPart;
  }
  EXPECT_EQ(parts, (std::map<std::string, s32>{{"crate", -1}, {"lidhead", 0}}));
  // The box of both, in the crate's own frame (the descriptors' own placement does not count).
  CEntityCarpet* carpet = crate->GetComponent<CEntityCarpet>();
  TVec lo, hi;
  carpet->GetBounds(lo, hi);
  EXPECT_NEAR(lo.x, -0.5f, 1e-4f);
  EXPECT_NEAR(lo.z, 0.0f, 1e-4f);
  EXPECT_NEAR(hi.z, 1.1f, 1e-4f);
  const TEntityFootprint& ground = carpet->GetFootprint();
  EXPECT_EQ(ground.mPoints.size(), 4u);
  EXPECT_NEAR(ground.mMinHeight, -1.3f, 1e-4f);
  EXPECT_NEAR(ground.mMaxHeight, 1.1f, 1e-4f);
  EXPECT_EQ(Down({2, 0, 0}).mHitEntityId, 4);
  EXPECT_NEAR(Down({2, 0, 0}).mHitPoint.z, 1.1f, 1e-3f);

  // Turned by 45 degrees about Z where it stands: still four corners, now on the axes.
  TMathQuat turned;
  QuatFromAngleZ(turned, 0.785398163f);
  TMsgEntityReoriented turn;
  turn.mDirection = {0, -1, 0};
  turn.mOrientation = turned;
  crate->mChannel.SendMessage(turn);
  ASSERT_EQ(ground.mPoints.size(), 4u);
  float reach = 0.0f;
  for (const TMathVec2& p : ground.mPoints) reach = std::fmax(reach, std::fabs(p.x - 2.0f));
  EXPECT_NEAR(reach, 0.70710678f, 1e-3f);
  EXPECT_TRUE(Down({2.6f, 0, 0}).mHit) << "the corner now reaches along X";
  // With a footprint the object keeps the orientation its moves give it, whatever its aim.
  TMsgEntityMoved settle;
  settle.mEntityId = 4;
  settle.mPlacement.mPosition = {2, 0, 0};
  settle.mPlacement.mDirection = {0, -1, 0};
  settle.mPlacement.mOrientation = turned;
  settle.mTeleport = true;
  crate->mChannel.SendMessage(settle);
  PostUpdate(100);
  TVec expected;
  RotateReferenceAxis(expected, turned);
  const TVec facing = Facing(carpet->GetSceneObject().GetFrame());
  EXPECT_NEAR(facing.x, expected.x, 1e-4f);
  EXPECT_NEAR(facing.y, expected.y, 1e-4f);

  // A move to where it already is touches no volume; a move elsewhere takes them all.
  for (phyEntity& m : Members(crate)) {
    phyGeom g(static_cast<phy::CEntityProxy<phy::IEntity>*>(m.GetProxy()));
    g.SetFlags(g.GetFlags() | 1u);
  }
  Move(crate, {2, 0, 0}, turned, {0, 0, 0});
  for (phyEntity& m : Members(crate)) {
    phyGeom g(static_cast<phy::CEntityProxy<phy::IEntity>*>(m.GetProxy()));
    EXPECT_EQ(g.GetFlags() & 1u, 1u) << "unchanged placement, untouched volume";
  }
  Move(crate, {2, 5, 0}, turned, {0, 0.1f, 0});
  for (phyEntity& m : Members(crate)) {
    phyGeom g(static_cast<phy::CEntityProxy<phy::IEntity>*>(m.GetProxy()));
    EXPECT_EQ(g.GetFlags() & 1u, 0u);
    EXPECT_EQ(g.GetPose().mPosition, TVec(2, 5, 0));
  }
  EXPECT_NEAR(ground.mPoints[0].y, 5.0f, 0.75f);
  // A placement that is no number covers no ground rather than a polygon of NaN.
  Move(crate, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, turned, {0, 0.1f, 0});
  EXPECT_TRUE(ground.mPoints.empty());
  Move(crate, {2, 5, 0}, turned, {0, 0.1f, 0});
  EXPECT_EQ(ground.mPoints.size(), 4u);

  // Nothing in the model: no volume, and the box is the origin's widened by the border.
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.3f);
  SetPhysics(plank);
  EXPECT_TRUE(Members(plank).empty());
  plank->GetComponent<CEntityCarpet>()->GetBounds(lo, hi);
  EXPECT_EQ(lo, TVec(-0.3f, -0.3f, -0.3f));
  EXPECT_EQ(hi, TVec(0.3f, 0.3f, 0.3f));
  // The crate's end takes its volumes out of the universe.
  Level()->SendMessage(TMsgDestroyEntity{4, ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  EXPECT_FALSE(Down({2, 5, 0}).mHit);
}

}  // namespace
}  // namespace qoz::test
