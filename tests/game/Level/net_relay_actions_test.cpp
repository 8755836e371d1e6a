// The network relays on entities of a running level: the move sender's thinning (steady moves every
// 6 ticks, speed changes, stops, jumps, standing still), the move receiver's order of moves across
// the wrap-around of their numbers, the shot, explosion and damage senders' filters, the receivers'
// events; and the corpse: its death steps, turning to the killer and removal after its delay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Actions/CActionDead.h"
#include "Actions/CActionManager.h"
#include "Actions/CActionNetRelay.h"
#include "Data/StatIds.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/ComponentMessages.h"
#include "LevelFixture.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "game/Actions/ActionInfoMaker.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .copy { .type network_player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .grunt { .type enemy .stats { .life [ 100 ] } }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .move_out { .type move_sender } .move_in { .type move_receiver }"
    "  .shots_out { .type shoot_sender } .shots_in { .type shoot_receiver }"
    "  .blasts_out { .type explosion_sender }"
    "  .damage_out { .type damage_sender } .damage_in { .type damage_receiver }"
    "  .corpse { .type dead .fx ink_splash .face_killer true .time_to_disappear 2 }"
    "  .plain_corpse { .type dead }"
    "} }";

class RelayTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("relay.act", kActions);
    UseParams(false);
    CNetAdapter::Get();
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    mOut.Listen<TMsgEntityMovedNetwork>(Output(), "move");
    mOut.Listen<TMsgShootResult>(Output(), "shot");
    mOut.Listen<TMsgExplosion>(Output(), "blast");
    mOut.Listen<TMsgDamageDone>(Output(), "damage");
  }
  void UseParams(bool noGuarantee) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>(std::string("{ .unlock_price_mods { } .send_messages_no_guarantee ") +
                                                  (noGuarantee ? "true" : "false") + " }");
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
  }
  CChannel* Output() { return &CNetAdapter::Get()->GetOutputChannel(); }
  CChannel* Input() { return &CNetAdapter::Get()->GetInputChannel(); }
  CEntity* Make(const char* desc, u32 id) { return CreateWithActions(desc, id, "relay.act"); }
  static s32 Launch(CEntity* e, const char* name) { return e->GetComponent<CActionManager>()->LaunchByName(name, nullptr); }
  void Tick(u32 tick) { EntitiesChannel()->SendMessage(TMsgUpdateActions{tick, 0}); }
  // The motor's report after an update: where the entity stands and how it moved.
  static void Moved(CEntity* e, const TVec& at, const TVec& velocity, float height = 0.0f) {
    TMsgEntityMoved m;
    m.mEntityId = e->mId;
    m.mPlacement.mPosition = at;
    m.mVelocity = velocity;
    m.mDisplacement = TVec(0.0f, 0.0f, height);
    e->mChannel.SendMessage(m);
  }

  Recorder mOut;
};

// A straight line at constant speed goes out every 6 ticks; a change of speed of 0.03 at once, one
// of 0.01 not; a stop at once and guaranteed even when moves travel without guarantee; a rise of the
// fall offset at once; an entity standing where it was last sent, never.
TEST_F(RelayTest, TheMoveSenderThinsOutMovement) {
  UseParams(true);
  CEntity* hero = Make("hero", 0x10000000);
  ASSERT_NE(hero, nullptr);
  Tick(100);
  ASSERT_GE(Launch(hero, "move_out"), 0);
  CActionMoveSender::SetSequence(7);
  const TVec step(0.1f, 0.0f, 0.0f);
  std::vector<u32> sentAt;
  TVec at;
  for (u32 t = 101; t <= 113; ++t) {
    Tick(t);
    at = at + step;
    const size_t before = mOut.Got<TMsgEntityMovedNetwork>().size();
    Moved(hero, at, step);
    if (mOut.Got<TMsgEntityMovedNetwork>().size() > before) sentAt.push_back(t);
  }
  // The start at once, then every 6 ticks.
  EXPECT_EQ(sentAt, (std::vector<u32>{101, 107, 113}));
  const auto& sent = mOut.Got<TMsgEntityMovedNetwork>();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].mEntityId, 0x10000000u);
  EXPECT_EQ(u16(sent[0].mSequence), 7);
  EXPECT_EQ(u16(sent[2].mSequence), 9);
  EXPECT_EQ(sent[0].mSendFlag, 0);  // a start travels without guarantee here
  EXPECT_FLOAT_EQ(sent[2].mVelocity.x, 0.1f);

  struct Case {
    const char* what;
    TVec velocity;
    float height;
    bool sent;
    u8 guaranteed;
  } cases[] = {
      {"speed up by 0.01", TVec(0.11f, 0.0f, 0.0f), 0.0f, false, 0},
      {"speed up by 0.03", TVec(0.13f, 0.0f, 0.0f), 0.0f, true, 0},
      {"a jump", TVec(0.13f, 0.0f, 0.0f), 0.5f, true, 1},
      {"falling back", TVec(0.13f, 0.0f, 0.0f), 0.2f, false, 0},
      {"turning back", TVec(-0.13f, 0.0f, 0.0f), 0.2f, true, 0},
      {"a stop", TVec(), 0.2f, true, 1},
  };
  u32 t = 114;
  for (const Case& c : cases) {
    Tick(t++);
    at = at + c.velocity;
    mOut.Clear();
    Moved(hero, at, c.velocity, c.height);
    ASSERT_EQ(mOut.Got<TMsgEntityMovedNetwork>().size(), c.sent ? 1u : 0u) << c.what;
    if (c.sent) EXPECT_EQ(mOut.Got<TMsgEntityMovedNetwork>()[0].mSendFlag, c.guaranteed) << c.what;
  }
  // Standing where it was last sent: nothing, however long.
  mOut.Clear();
  for (u32 i = 0; i < 40; ++i) {
    Tick(t++);
    Moved(hero, at, TVec(), 0.2f);
  }
  EXPECT_TRUE(mOut.Got<TMsgEntityMovedNetwork>().empty());
}

// With every move guaranteed (the default), even a steady one is.
TEST_F(RelayTest, MovesAreGuaranteedUnlessTheParameterSaysOtherwise) {
  CEntity* hero = Make("hero", 0x10000000);
  ASSERT_NE(hero, nullptr);
  ASSERT_GE(Launch(hero, "move_out"), 0);
  Moved(hero, TVec(0.1f, 0.0f, 0.0f), TVec(0.1f, 0.0f, 0.0f));
  ASSERT_EQ(mOut.Got<TMsgEntityMovedNetwork>().size(), 1u);
  EXPECT_EQ(mOut.Got<TMsgEntityMovedNetwork>()[0].mSendFlag, 1);
}

// Moves older than the last taken are dropped; numbers compare the short way round the circle, so
// the count starting again at 0 does not stop the entity until it climbs past the last number.
TEST_F(RelayTest, TheMoveReceiverTakesMovesInOrderAcrossTheWrapAround) {
  CEntity* copy = Make("copy", 0x20000000);
  ASSERT_NE(copy, nullptr);
  ASSERT_GE(Launch(copy, "move_in"), 0);
  Recorder orders;
  orders.Listen<TMsgMoveOrder>(&copy->mChannel, "order");
  auto send = [&](u32 entity, u16 sequence, float x) {
    TMsgEntityMovedNetwork n;
    n.mEntityId = entity;
    n.mSequence = s16(sequence);
    n.mPlacement.mPosition = TVec(x, 0.0f, 0.0f);
    n.mVelocity = TVec(0.0f, 1.0f, 0.0f);
    n.mDisplacement = TVec(0.0f, 0.0f, 0.5f);
    const size_t before = orders.Got<TMsgMoveOrder>().size();
    Input()->SendMessage(n);
    return orders.Got<TMsgMoveOrder>().size() > before;
  };
  struct Case {
    u32 entity;
    u16 sequence;
    bool taken;
  } cases[] = {
      // The first move is taken whatever its number: the sender's count is shared and runs on.
      {0x20000000, 40000, true},
      {0x20000000, 39990, false},
      {0x20000000, 40001, true},
      {0x30000000, 40002, false},  // another entity's
      {0x20000000, 65530, true},
      {0x20000000, 65529, false},
      {0x20000000, 65530, true},  // the same number again
      {0x20000000, 3, true},      // past the wrap-around
      {0x20000000, 65535, false},
      {0x20000000, 4, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(send(c.entity, c.sequence, float(c.sequence)), c.taken) << c.sequence;
  const TMsgMoveOrder& last = orders.Got<TMsgMoveOrder>().back();
  EXPECT_EQ(last.mType, TMsgMoveOrder::kNetwork);
  EXPECT_FLOAT_EQ(last.mPlacement.mPosition.x, 4.0f);
  EXPECT_FLOAT_EQ(last.mVelocity.y, 1.0f);
  EXPECT_FLOAT_EQ(last.mDisplacement.z, 0.5f);

  // While this entity stood still its device's other senders ran the shared count on more than half
  // way round: a newer number then reads as older. After a silence the move is taken all the same,
  // and order holds again from it.
  Tick(1);
  EXPECT_TRUE(send(0x20000000, 5, 1.0f));
  EXPECT_FALSE(send(0x20000000, 40000, 1.0f));  // at once: read as older than 5
  Tick(1 + CActionMoveReceiver::kSilenceTicks);
  EXPECT_FALSE(send(0x20000000, 40000, 1.0f));
  Tick(2 + CActionMoveReceiver::kSilenceTicks);
  EXPECT_TRUE(send(0x20000000, 40000, 1.0f));
  EXPECT_FALSE(send(0x20000000, 39999, 1.0f));
  EXPECT_TRUE(send(0x20000000, 40001, 1.0f));

  // Plain order: with 500 taken, 499 is dropped and 500 and 501 taken.
  CEntity* other = Make("copy", 0x40000000);
  ASSERT_GE(Launch(other, "move_in"), 0);
  Recorder second;
  second.Listen<TMsgMoveOrder>(&other->mChannel, "order");
  for (u16 s : {500, 499, 500, 501}) {
    TMsgEntityMovedNetwork n;
    n.mEntityId = 0x40000000u;
    n.mSequence = s16(s);
    Input()->SendMessage(n);
  }
  EXPECT_EQ(second.Got<TMsgMoveOrder>().size(), 3u);
}

TEST_F(RelayTest, SendersForwardTheirOwnEntitysShotsExplosionsAndEveryDamageReport) {
  CEntity* hero = Make("hero", 0x10000000);
  ASSERT_NE(hero, nullptr);
  for (const char* name : {"shots_out", "blasts_out", "damage_out"}) ASSERT_GE(Launch(hero, name), 0);
  TMsgShootResult own, other;
  own.mFirerId = 0x10000000;
  own.mDamage = 12.0f;
  other.mFirerId = 0x20000000;
  LevelChannel()->SendMessage(own);
  LevelChannel()->SendMessage(other);
  TMsgExplosion blast, foreign;
  blast.mEntityId = 0x10000000;
  foreign.mEntityId = 0x10000003;
  LevelChannel()->SendMessage(blast);
  LevelChannel()->SendMessage(foreign);
  TMsgDamageDone report;
  report.mAttackerId = 0x20000000;
  report.mVictimId = 0x10000000;
  report.mDamage = 5.0f;
  hero->mChannel.SendMessage(report);
  // A report on the level channel is not the entity's own.
  LevelChannel()->SendMessage(report);
  EXPECT_EQ(mOut.trace, (std::vector<std::string>{"shot", "blast", "damage"}));
  EXPECT_EQ(mOut.Got<TMsgShootResult>()[0].mDamage, 12.0f);
  EXPECT_EQ(mOut.Got<TMsgDamageDone>()[0].mAttackerId, 0x20000000u);
}

TEST_F(RelayTest, ReceiversReplayShotsAndDamageOnTheirEntity) {
  CEntity* copy = Make("copy", 0x20000000);
  ASSERT_NE(copy, nullptr);
  ASSERT_GE(Launch(copy, "shots_in"), 0);
  ASSERT_GE(Launch(copy, "damage_in"), 0);
  Recorder seen;
  seen.Listen<TMsgActionEvent>(&copy->mChannel, "event");
  seen.Listen<TMsgDamageDone>(&copy->mChannel, "report");

  TMsgShootResult shot;
  shot.mFirerId = 0x20000000;
  shot.mPoint = TVec(1.0f, 2.0f, 3.0f);
  shot.mOrigin = TVec(0.0f, 1.0f, 0.0f);
  shot.mProjectileId = 0x20000007;
  shot.mPrimary = false;
  Input()->SendMessage(shot);  // not the primary result: nothing
  shot.mPrimary = true;
  Input()->SendMessage(shot);
  TMsgShootResult foreign = shot;
  foreign.mFirerId = 0x30000000;
  Input()->SendMessage(foreign);
  ASSERT_EQ(seen.Got<TMsgActionEvent>().size(), 1u);
  const TMsgActionEvent& fire = seen.Got<TMsgActionEvent>()[0];
  EXPECT_EQ(fire.mEvent, ACTION_EVENT_SHOOT_TO_POS);
  EXPECT_EQ(fire.mPlacement.mPosition.z, 3.0f);
  EXPECT_EQ(fire.mPlacement.mDirection.y, 1.0f);
  EXPECT_EQ(fire.mValue, 0x20000007);

  seen.Clear();
  struct Case {
    s32 victim;
    float damage;
    s32 source;
    std::vector<std::string> trace;
  } cases[] = {
      {0x20000000, 10.0f, 3, {"report", "event"}},
      {0x20000000, 0.0f, 3, {"report"}},
      {0x20000000, 10.0f, -1, {"report"}},
      {0x30000000, 10.0f, 3, {}},
  };
  for (const Case& c : cases) {
    seen.Clear();
    TMsgDamageDone d;
    d.mVictimId = c.victim;
    d.mDamage = c.damage;
    d.mSourceIndex = c.source;
    d.mLife = 50.0f;
    Input()->SendMessage(d);
    EXPECT_EQ(seen.trace, c.trace) << c.damage << " " << c.source;
  }
  EXPECT_EQ(seen.Got<TMsgActionEvent>().size(), 0u);
}

// Without the adapter's channels a relay cannot start, and the manager lets it go.
TEST_F(RelayTest, DescriptionsOfTheRelaysAndTheCorpse) {
  ActionInfoMaker make;
  auto* corpse = static_cast<CActionInfoDead*>(make.Create("{ .type dead .fx smoke .face_killer true .time_to_disappear 2.5 }"));
  ASSERT_NE(corpse, nullptr);
  EXPECT_STREQ(corpse->mEffect.c_str(), "smoke");
  EXPECT_TRUE(corpse->mFaceKiller);
  EXPECT_EQ(corpse->mDisappearTicks, 75);
  auto* plain = static_cast<CActionInfoDead*>(make.Create("{ .type dead }"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->mEffect.empty());
  EXPECT_FALSE(plain->mFaceKiller);
  EXPECT_EQ(plain->mDisappearTicks, 150);
  for (const char* type : {"move_sender", "move_receiver", "shoot_sender", "shoot_receiver", "explosion_sender",
                           "damage_sender", "damage_receiver"})
    EXPECT_NE(make.Create((std::string("{ .type ") + type + " }").c_str()), nullptr) << type;
}

class CorpseTest : public RelayTest {
 protected:
  void Die(CEntity* e, s32 killer) {
    TMsgActionEvent dead;
    dead.mEvent = ACTION_EVENT_ENTITY_DEAD;
    dead.mValue = killer;
    e->mChannel.SendMessage(dead);
  }
};

// An enemy killed by a player with "face_killer" set: the body stops, its effect starts at the
// body, it turns towards the killer for 5 s, and its removal is asked on the 60th update after the
// first, then again at every update until it is gone.
TEST_F(CorpseTest, AnEnemysBodyFacesItsKillerAndDisappears) {
  CEntity* grunt = Make("grunt", 0x0000002A);
  ASSERT_NE(grunt, nullptr);
  Recorder own, level;
  own.Listen<TMsgMoveOrder>(&grunt->mChannel, "stop");
  own.Listen<TMsgLookAtEntity>(&grunt->mChannel, "look");
  level.Listen<TMsgLaunchEffect>(LevelChannel(), "effect");
  level.Listen<TMsgPlayerDead>(LevelChannel(), "player dead");
  level.Listen<TMsgDestroyEntity>(LevelChannel(), "destroy");
  const s32 action = Launch(grunt, "corpse");
  ASSERT_GE(action, 0);
  Die(grunt, 0x10000005);  // the player's grenade
  Die(grunt, 0x10000000);  // the last word counts
  Tick(1);
  EXPECT_EQ(own.trace, (std::vector<std::string>{"stop", "look"}));
  EXPECT_EQ(own.Got<TMsgMoveOrder>()[0].mType, TMsgMoveOrder::kClearOrders);
  const TMsgLookAtEntity& look = own.Got<TMsgLookAtEntity>()[0];
  EXPECT_EQ(look.mEntityId, 0x10000000);
  EXPECT_EQ(look.mZone, 3);
  EXPECT_EQ(look.mDurationMs, 5000);
  EXPECT_EQ(look.mTurnSpeed, 2.0f);
  ASSERT_EQ(level.Got<TMsgLaunchEffect>().size(), 1u);
  EXPECT_EQ(level.Got<TMsgLaunchEffect>()[0].mEntityId, 0x2A);
  EXPECT_TRUE(level.Got<TMsgPlayerDead>().empty());

  // "time_to_disappear" 2: 60 updates count the 60 ticks down, the next asks.
  u32 tick = 2;
  for (; tick <= 60; ++tick) {
    Tick(tick);
    Flush();
  }
  EXPECT_TRUE(level.Got<TMsgDestroyEntity>().empty());
  EXPECT_NE(mLevel->GetEntityMgr()->FindEntity(0x2A), nullptr);
  Tick(tick++);
  Flush();
  ASSERT_EQ(level.Got<TMsgDestroyEntity>().size(), 1u);
  EXPECT_EQ(level.Got<TMsgDestroyEntity>()[0].mEntityId, 0x2A);
  EXPECT_EQ(level.Got<TMsgDestroyEntity>()[0].mEntityType, s32(ENTITY_TYPE_ENEMY));
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x2A), nullptr);
}

// The player's own death is announced once and its body stays; a body killed by itself or by nobody
// turns nowhere; without "time_to_disappear" removal comes 150 updates after the first.
TEST_F(CorpseTest, PlayersKeepTheirBodiesAndOthersGoAfterTheirDelay) {
  CEntity* hero = Make("hero", 0x10000000);
  CEntity* copy = Make("copy", 0x20000000);
  CEntity* grunt = Make("grunt", 0x00000031);
  ASSERT_TRUE(hero && copy && grunt);
  Recorder level, looks;
  level.Listen<TMsgPlayerDead>(LevelChannel(), "player dead");
  level.Listen<TMsgDestroyEntity>(LevelChannel(), "destroy");
  looks.Listen<TMsgLookAtEntity>(&hero->mChannel, "look");
  looks.Listen<TMsgLookAtEntity>(&grunt->mChannel, "look");
  ASSERT_GE(Launch(hero, "corpse"), 0);
  ASSERT_GE(Launch(copy, "corpse"), 0);
  ASSERT_GE(Launch(grunt, "plain_corpse"), 0);
  Die(hero, 0x10000000);  // its own grenade: itself
  Die(grunt, 0x10000000);  // no face_killer
  for (u32 tick = 1; tick <= 151; ++tick) {
    Tick(tick);
    Flush();
  }
  EXPECT_TRUE(looks.trace.empty());
  ASSERT_EQ(level.Got<TMsgPlayerDead>().size(), 1u);
  EXPECT_EQ(level.Got<TMsgPlayerDead>()[0].mEntityId, 0x10000000);
  ASSERT_EQ(level.Got<TMsgDestroyEntity>().size(), 1u);
  EXPECT_EQ(level.Got<TMsgDestroyEntity>()[0].mEntityId, 0x31);
  EXPECT_NE(mLevel->GetEntityMgr()->FindEntity(0x10000000), nullptr);
  EXPECT_NE(mLevel->GetEntityMgr()->FindEntity(0x20000000), nullptr);
}

}  // namespace
}  // namespace qoz::test
