#include <gtest/gtest.h>

#include "PresentationFixture.h"

namespace qoz::test {
namespace {

// ---- movement smoothing and orientation ----

TEST_F(Presentation, ObjectsGlideOntoTheMotorsPlacementAtTheirTypesRate) {
  struct Row {
    const char* desc;
    s32 id;
    float rate;
    std::vector<std::pair<s32, float>> steps;  // post-update ms, x reached
  };
  const Row rows[] = {
      // A player covers 3% of the move per millisecond: 10 units in 33 1/3 ms.
      {"hero", 1, 0.03f, {{20, 6.0f}, {13, 9.9f}, {1, 10.0f}, {50, 10.0f}}},
      // Everything else half as fast.
      {"bot", 2, 0.015f, {{33, 4.95f}, {33, 9.9f}, {1, 10.0f}}},
  };
  for (const Row& r : rows) {
    CEntity* e = Create(r.desc, r.id);
    ASSERT_NE(e, nullptr) << r.desc;
    const gfxScnFrame frame = e->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
    Moved(e, {10, 0, 0});
    EXPECT_EQ(WorldPosition(frame), TVec(0, 0, 0)) << r.desc << ": nothing moves before the level's step";
    s32 elapsed = 0;
    for (const auto& [ms, x] : r.steps) {
      PostUpdate(ms);
      elapsed += ms;
      EXPECT_NEAR(WorldPosition(frame).x, x, 1e-4f) << r.desc << " after " << elapsed << " ms";
    }
    // The next move glides on from where the last one ended, its clock restarted.
    Moved(e, {10, 4, 0});
    PostUpdate(10);
    EXPECT_NEAR(WorldPosition(frame).x, 10.0f, 1e-4f) << r.desc;
    EXPECT_NEAR(WorldPosition(frame).y, 4.0f * 10.0f * r.rate, 1e-4f) << r.desc;
  }
}

TEST_F(Presentation, ATeleportPlacesTheObjectAtOnce) {
  CEntity* hero = Create("hero", 1);
  ASSERT_NE(hero, nullptr);
  const gfxScnFrame frame = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  TMsgEntityMoved m;
  m.mEntityId = 1;
  m.mPlacement.mPosition = {30, -7, 2};
  m.mPlacement.mDirection = Aim(0);
  m.mTeleport = true;
  hero->mChannel.SendMessage(m);
  PostUpdate(1);
  EXPECT_EQ(WorldPosition(frame), TVec(30, -7, 2));
  // A long pause saturates the glide's clock rather than wrapping it.
  Moved(hero, {0, 0, 0});
  PostUpdate(0x7FFFFFFF);
  PostUpdate(0x7FFFFFFF);
  EXPECT_EQ(WorldPosition(frame), TVec(0, 0, 0));
}

TEST_F(Presentation, TheBodyTrailsTheAimByAtMostTheTwistLimit) {
  struct Row {
    float aim;   // degrees, from a body facing 0
    float body;  // where the body ends
  };
  const Row rows[] = {{90, 30}, {45, 0}, {-90, -30}, {-59, 0}, {150, 90}};
  s32 id = 10;
  for (const Row& r : rows) {
    CEntity* hero = Create("hero", id++);
    ASSERT_NE(hero, nullptr);
    const gfxScnFrame body = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
    // The first turn after a base animation starts puts the body onto the aim.
    PostUpdate(100);
    EXPECT_NEAR(HeadingDegrees(body), 0.0f, 1e-3f);
    TMsgEntityReoriented turn;
    turn.mDirection = Aim(r.aim, 30);
    hero->mChannel.SendMessage(turn);
    PostUpdate(100);
    EXPECT_NEAR(std::remainder(HeadingDegrees(body) - r.body, 360.0f), 0.0f, 1e-2f) << r.aim;
    // The body stays level; the aim node takes the whole pitch, the torso half of it.
    EXPECT_NEAR(Facing(body).z, 0.0f, 1e-5f) << r.aim;
    const TVec aimFacing = Facing(gfxScnFrame(body.Find(HS("Aim"), 0)));
    EXPECT_NEAR(aimFacing.x, Aim(r.aim, 30).x, 1e-4f) << r.aim;
    EXPECT_NEAR(aimFacing.y, Aim(r.aim, 30).y, 1e-4f) << r.aim;
    EXPECT_NEAR(aimFacing.z, 0.5f, 1e-4f) << r.aim;
    EXPECT_NEAR(Facing(gfxScnFrame(body.Find(HS("TorsoAim"), 0))).z, std::sin(15.0f * 0.017453292f), 1e-4f) << r.aim;
  }
}

// An aim turning across the half turn takes the short way, in the smoothed aim and in the body.
TEST_F(Presentation, TheAimTurnsTheShortWayAcrossTheHalfTurn) {
  CEntity* hero = Create("hero", 1);
  ASSERT_NE(hero, nullptr);
  const gfxScnFrame body = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  const gfxScnFrame aim(body.Find(HS("Aim"), 0));
  Moved(hero, {0, 0, 0}, Aim(170));
  PostUpdate(100);
  EXPECT_NEAR(std::remainder(HeadingDegrees(aim) - 170.0f, 360.0f), 0.0f, 1e-2f);
  const float bodyBefore = HeadingDegrees(body);
  // 10 ms of a player's glide is 0.3 of the way: 6 of the 20 degrees, not 102 of 340 the long way.
  Moved(hero, {0, 0, 0}, Aim(-170));
  PostUpdate(10);
  EXPECT_NEAR(std::remainder(HeadingDegrees(aim) - 176.0f, 360.0f), 0.0f, 1e-2f);
  EXPECT_NEAR(std::remainder(HeadingDegrees(body) - bodyBefore, 360.0f), 0.0f, 1e-2f) << "within the twist limit";
  PostUpdate(100);
  EXPECT_NEAR(std::remainder(HeadingDegrees(aim) + 170.0f, 360.0f), 0.0f, 1e-2f);
}

TEST_F(Presentation, WithoutAimNodesTheWholeObjectTakesThePitch) {
  CEntity* bot = Create("bot", 2);
  ASSERT_NE(bot, nullptr);
  const gfxScnFrame frame = bot->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  TMsgEntityReoriented turn;
  turn.mDirection = Aim(-90, 30);
  bot->mChannel.SendMessage(turn);
  PostUpdate(5);
  // The turn is not smoothed: the target at once.
  const TVec d = Facing(frame);
  EXPECT_NEAR(d.x, Aim(-90, 30).x, 1e-4f);
  EXPECT_NEAR(d.z, 0.5f, 1e-4f);
  // Dead, it is neither glided nor turned.
  TMsgEntityDead dead;
  dead.mEntityId = 2;
  bot->mChannel.SendMessage(dead);
  Moved(bot, {5, 0, 0}, Aim(0));
  PostUpdate(100);
  EXPECT_EQ(WorldPosition(frame), TVec(0, 0, 0));
}

// ---- carried entities and linked objects ----

TEST_F(Presentation, LinkedObjectsFollowTheirFramesOffsetAndScaled) {
  CEntity* hero = Create("hero", 1, {2, 0, 0});
  ASSERT_NE(hero, nullptr);
  CEntityCarpet* carpet = hero->GetComponent<CEntityCarpet>();
  const gfxScnFrame body = carpet->GetSceneObject().GetFrame();
  const gfxScnFrame torso(body.Find(HS("Torso"), 0));
  gfxScnObj spark = mSide.group.CreateObject(HS("spark"));
  gfxScnObj halo = mSide.group.CreateObject(HS("halo"));
  ASSERT_FALSE(spark.IsEmpty());
  carpet->LinkObjectToFrame(spark, torso, {0, -1, 0}, true);
  carpet->LinkObject(halo, false);
  carpet->LinkObject(halo, true);
  carpet->UnlinkObject(halo);  // the first link only: the halo still follows, turning now
  // Facing +X: the torso's forward offset lies along +X, one unit times the visual scale of 1.5.
  TMsgEntityReoriented turn;
  turn.mDirection = Aim(90);
  hero->mChannel.SendMessage(turn);
  PostUpdate(100);
  const TVec at = WorldPosition(spark.GetFrame()), torsoAt = WorldPosition(torso);
  EXPECT_NEAR(at.x, torsoAt.x + 1.5f, 1e-4f);
  EXPECT_NEAR(at.y, torsoAt.y, 1e-4f);
  EXPECT_NEAR(at.z, torsoAt.z, 1e-4f);
  EXPECT_NEAR(Facing(spark.GetFrame()).x, 1.0f, 1e-4f);
  EXPECT_EQ(spark.GetScale(), TVec(1.5f, 1.5f, 1.5f));
  EXPECT_EQ(WorldPosition(halo.GetFrame()), TVec(2, 0, 0));
  EXPECT_NEAR(Facing(halo.GetFrame()).x, 1.0f, 1e-4f);
  carpet->UnlinkObject(halo);
  carpet->UnlinkObject(halo);  // nothing left to unlink
  Moved(hero, {5, 0, 0}, Aim(90));
  PostUpdate(100);
  EXPECT_EQ(WorldPosition(halo.GetFrame()), TVec(2, 0, 0));
  EXPECT_NEAR(WorldPosition(spark.GetFrame()).x, WorldPosition(torso).x + 1.5f, 1e-4f);
}

struct MovesSeen : CWeakRefTarget {
  std::vector<TMsgEntityMoved> got;
  void On(const TMsgEntityMoved* m) { got.push_back(*m); }
};

TEST_F(Presentation, AnAttachedEntityRidesItsCarrierUntilDetached) {
  CEntity* hero = Create("hero", 1, {0, 0, 0});
  CEntity* bot = Create("bot", 2, {3, 1, 0});
  ASSERT_TRUE(hero && bot);
  const gfxScnFrame carrier = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  const gfxScnFrame rider = bot->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  MovesSeen seen;
  bot->mChannel.RegisterCallback<TMsgEntityMoved>(&seen, &MovesSeen::On);

  ASSERT_NEAR(WorldPosition(rider).x, 3.0f, 1e-4f);
  // Ignored, and a node that does not exist: the carrier's object itself.
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 1, HS("Torso")});
  EXPECT_EQ(rider.GetParent(), gfxScnFrame(mSide.group.GetFrame()));
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("NoSuchNode")});
  EXPECT_EQ(rider.GetParent(), carrier);
  EXPECT_NEAR(WorldPosition(rider).x, 3.0f, 1e-4f) << "it keeps its place at the moment of attachment";

  // The carrier's moves carry it, and reach it with the carrier's id and no teleport.
  TMsgEntityMoved m;
  m.mEntityId = 1;
  m.mPlacement.mPosition = {0, 10, 0};
  m.mPlacement.mDirection = Aim(0);
  m.mTeleport = true;
  hero->mChannel.SendMessage(m);
  PostUpdate(100);
  ASSERT_EQ(seen.got.size(), 1u);
  EXPECT_EQ(seen.got[0].mEntityId, 1);
  EXPECT_FALSE(seen.got[0].mTeleport);
  EXPECT_NEAR(WorldPosition(rider).x, 3.0f, 1e-4f);
  EXPECT_NEAR(WorldPosition(rider).y, 11.0f, 1e-4f);

  bot->mChannel.SendMessage(TMsgDetachObject{false});
  EXPECT_EQ(rider.GetParent(), gfxScnFrame(mSide.group.GetFrame()));
  EXPECT_FALSE(bot->GetComponent<CEntityCarpet>()->GetSceneObject().IsVisible());
  // On its own again, it glides to its own placements.
  Moved(bot, {-4, 0, 0});
  PostUpdate(100);
  EXPECT_NEAR(WorldPosition(rider).x, -4.0f, 1e-4f);
}

TEST_F(Presentation, ACarrierOrRiderDestroyedLeavesTheOtherWhole) {
  for (const s32 first : {1, 2}) {
    CEntity* hero = Create("hero", 1);
    CEntity* bot = Create("bot", 2, {3, 0, 0});
    ASSERT_TRUE(hero && bot);
    hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("Torso")});
    Level()->SendMessage(TMsgDestroyEntity{first, first == 1 ? ENTITY_TYPE_PLAYER : ENTITY_TYPE_ENEMY});
    // The survivor moves, glides and draws with its partner gone.
    CEntity* left = mMgr->Find(3 - first);
    ASSERT_NE(left, nullptr) << first;
    Moved(left, {1, 1, 0});
    PostUpdate(100);
    left->mChannel.SendMessage(TMsgRenderEntities{16});
    Level()->SendMessage(TMsgDestroyEntity{3 - first, first == 1 ? ENTITY_TYPE_ENEMY : ENTITY_TYPE_PLAYER});
    EXPECT_EQ(mMgr->Find(1), nullptr);
    EXPECT_EQ(mMgr->Find(2), nullptr);
  }
}

// A component that ends an entity when it hears a message.
struct Ender : CWeakRefTarget {
  CChannel* level = nullptr;
  s32 id = 0, type = ENTITY_TYPE_PLAYER;
  template <class T>
  void On(const T*) {
    level->SendMessage(TMsgDestroyEntity{id, type});
  }
};

// A rider that hears its carrier's move and ends the carrier: the carrier's walk over its riders stops
// there instead of reading what was freed.

TEST_F(Presentation, ACarrierEndedByItsRiderMidWalkStopsTheWalk) {
  CEntity* hero = Create("hero", 1);
  CEntity* bot = Create("bot", 2, {3, 0, 0});
  CEntity* dog = Create("bot", 3, {5, 0, 0});
  ASSERT_TRUE(hero && bot && dog);
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("Torso")});
  hero->mChannel.SendMessage(TMsgAttachEntity{dog, 0, HS("Torso")});
  Ender ender{{}, Level(), 1};
  bot->mChannel.RegisterCallback<TMsgEntityMoved>(&ender, &Ender::On<TMsgEntityMoved>);
  Moved(hero, {0, 4, 0});
  EXPECT_EQ(mMgr->Find(1), nullptr);
  ASSERT_NE(mMgr->Find(3), nullptr);
  Moved(dog, {1, 1, 0});
  PostUpdate(100);
}

// Carrying what carries you would hang each into the other and send a move round for ever.
TEST_F(Presentation, AnEntityCannotCarryWhatCarriesIt) {
  CEntity* a = Create("hero", 1);
  CEntity* b = Create("bot", 2, {3, 0, 0});
  CEntity* c = Create("bot", 3, {5, 0, 0});
  ASSERT_TRUE(a && b && c);
  const gfxScnFrame fa = a->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  a->mChannel.SendMessage(TMsgAttachEntity{b, 0, HS("Torso")});
  b->mChannel.SendMessage(TMsgAttachEntity{c, 0, HS("Torso")});
  c->mChannel.SendMessage(TMsgAttachEntity{a, 0, HS("Torso")});  // refused: c rides b, which rides a
  b->mChannel.SendMessage(TMsgAttachEntity{a, 0, HS("Torso")});  // refused: b rides a
  EXPECT_EQ(fa.GetParent(), gfxScnFrame(mSide.group.GetFrame()));
  MovesSeen seen;
  c->mChannel.RegisterCallback<TMsgEntityMoved>(&seen, &MovesSeen::On);
  Moved(a, {0, 2, 0});
  PostUpdate(100);
  EXPECT_EQ(seen.got.size(), 1u) << "the move reaches the last rider once and stops there";
  EXPECT_NEAR(WorldPosition(fa).y, 2.0f, 1e-4f);
}

// Hidden on its detach by a component that ends it there: the rest of the detach leaves it alone.

TEST_F(Presentation, ARiderEndedAsItIsDetachedIsLeftAlone) {
  CEntity* hero = Create("hero", 1);
  CEntity* bot = Create("bot", 2, {3, 0, 0});
  ASSERT_TRUE(hero && bot);
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("Torso")});
  Ender ender{{}, Level(), 2, ENTITY_TYPE_ENEMY};
  bot->mChannel.RegisterCallback<TMsgSetVisible>(&ender, &Ender::On<TMsgSetVisible>);
  bot->mChannel.SendMessage(TMsgDetachObject{false});
  EXPECT_EQ(mMgr->Find(2), nullptr);
  Moved(hero, {0, 3, 0});
  PostUpdate(100);
}


TEST_F(Presentation, EffectsLinkedToAnEntityStopEmittingWhenItEnds) {
  CEntity* hero = Create("hero", 1);
  ASSERT_NE(hero, nullptr);
  TextRes doc(
      "{ .type visPS .emitter { .emissions_per_second 10 .particles_per_emission [ 2 2 ]"
      "  .particles { .lifetime [ 0.25 0.25 ] } } }");
  ASSERT_TRUE(doc.ok);
  gfxVisual visual(gfx::CAPI::GetManager().CreateVisual(doc.root(), HS("visPS")));
  const gfxParticleSystem ps = gfxVisualPS(visual).GetParticleSystem();
  ASSERT_TRUE(ps);
  gfxScnObj trail = mSide.group.CreateObject(HS("trail"));
  trail.AddVisual(HS("untagged"), visual, 1);
  gfxScnObj plain = mSide.group.CreateObject(HS("plain"));
  CEntityCarpet* carpet = hero->GetComponent<CEntityCarpet>();
  carpet->LinkObject(trail, false);
  carpet->LinkObject(plain, true);
  carpet->LinkObject(trail, true);
  ASSERT_TRUE(ps.Get()->GetSettings().mEmitting);
  Level()->SendMessage(TMsgDestroyEntity{1, ENTITY_TYPE_PLAYER});
  EXPECT_FALSE(ps.Get()->GetSettings().mEmitting);
  EXPECT_FALSE(trail.IsEmpty()) << "the effect itself stays, to fade";
}

}  // namespace
}  // namespace qoz::test
