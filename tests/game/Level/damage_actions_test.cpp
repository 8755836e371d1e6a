// Life support, damage modifiers and life regeneration on entities of a running level: the damage
// formula with factions, modifiers and the debug switches' absence, falls, blasts and their
// cover, restoring and leaking life, mirrored reports, and entities dying exactly once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Actions/CActionDamageMod.h"
#include "Actions/CActionLifeRegen.h"
#include "Actions/CActionLifeSupport.h"
#include "Actions/CActionManager.h"
#include "Data/StatIds.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "LevelFixture.h"
#include "Level/NetMessages.h"
#include "game/Actions/ActionInfoMaker.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .actions { } .stats { .life [ 100 ] .life_max [ 100 ] .damage_reduction [ 0.25 ]"
    "          .safe_fall_distance [ 3 ] .dead_fall_distance [ 10 ] .explosion_damage_multiplier [ 1 ]"
    "          .regen_wait [ 3 ] .regen_amount [ 5 ] .regen_every [ 1 ] .regen_factor [ 2 ] } }"
    "  .brute { .type dummy .stats { .life [ 100 ] .life_max [ 100 ] .power [ 1.4 ] } }"
    "  .rifle { .type weapon .tags [ ink ] }"
    "  .hammer { .type weapon .tags [ steel ] }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .life { .type life_support .mode active }"
    "  .ally_life { .type life_support .mode active .ignore_faction true }"
    "  .mirror { .type life_support .mode passive }"
    "  .shield { .type damage_mod .modifiers [ { .type weapon_tags .tags [ ink ] .damage_reduction 0.25 } ] }"
    "  .rage { .type damage_mod .modifiers [ { .type weapon_tags .tags any .damage_amplification 1.5"
    "          .target emitted } { .type weapon_tags .tags any .damage_amplification 1.2 .target emitted } ] }"
    "  .statmod { .type damage_mod .modifiers [ { .type weapon_tags .tags any .damage_amplification power"
    "             .target emitted } { .type weapon_tags .tags any .damage_reduction power } ] }"
    "  .regen { .type life_regen .life_regen_time_before_start regen_wait .life_regen_amount regen_amount"
    "           .life_regen_freq regen_every .life_regen_multiplier regen_factor }"
    "  .leak { .type life_regen .mode leak .life_regen_time_before_start regen_wait .life_regen_amount regen_amount"
    "          .life_regen_freq regen_every .life_regen_multiplier regen_factor }"
    "} }";

// The match controller's answer to faction questions: the entities' owners map to factions.
class Factions : public CWeakRefTarget {
 public:
  explicit Factions(CChannel* level) { level->RegisterCallback<TMsgQueryFactionAllegiance>(this, &Factions::On); }
  void On(const TMsgQueryFactionAllegiance* msg) {
    ++asked;
    const_cast<TMsgQueryFactionAllegiance*>(msg)->mAnswer = answer;
  }
  s32 answer = -1;
  int asked = 0;
};

class DamageTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("life.act", kActions);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  }
  // The player's or bot's own entity: its id is its space's first.
  CEntity* Create(const char* desc, u32 idSpace) { return CreateWithActions(desc, idSpace, "life.act"); }
  static CActionManager* Manager(CEntity* e) { return e->GetComponent<CActionManager>(); }
  static s32 Launch(CEntity* e, const char* name) { return Manager(e)->LaunchByName(name, nullptr); }
  static float Life(const CEntity* e) { return e->GetStat(STAT_LIFE, -999.0f); }
  static void Hit(CEntity* victim, const CEntity* attacker, float damage, s32 source = -1) {
    TMsgReceiveDamage d;
    d.mAttackerId = attacker->mId;
    d.mVictimId = victim->mId;
    d.mDamage = damage;
    d.mWeaponIndex = source;
    victim->mChannel.SendMessage(d);
  }
  static s32 DescIndex(const char* name) { return CEntityDescLibrary::Get()->GetDescIndex(name, nullptr); }
  void Tick(u32 tick) { EntitiesChannel()->SendMessage(TMsgUpdateActions{tick, 0}); }
};

TEST_F(DamageTest, DescriptionsReadTheirKeysAndDropBadModifiers) {
  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type life_support }"), nullptr);
  EXPECT_EQ(make.Create("{ .type life_support .mode sleepy }"), nullptr);
  auto* passive = static_cast<CActionInfoLifeSupport*>(make.Create("{ .type life_support .mode passive }"));
  ASSERT_NE(passive, nullptr);
  EXPECT_EQ(passive->GetMode(), CActionInfoLifeSupport::MODE_PASSIVE);
  EXPECT_FALSE(passive->IgnoresFaction());

  GetStatId("power");
  struct Case {
    const char* modifiers;
    u32 kept;  // 0: the description does not load
  } cases[] = {
      {"[ { .type weapon_tags .tags [ ink ] .damage_reduction 0.3 } ]", 1},
      {"[ { .type weapon_tags .tags [ ink ] .damage_amplification 0.8 } ]", 0},
      {"[ { .type weapon_tags .tags [ ink ] .damage_reduction 1.5 } ]", 0},
      {"[ { .type armour .tags [ ink ] .damage_reduction 0.3 } ]", 0},
      {"[ { .type weapon_tags .tags [ ] .damage_reduction 0.3 } ]", 0},
      {"[ { .type weapon_tags .tags [ ink ] } ]", 0},
      {"[ { .type weapon_tags .tags [ ink ] .damage_reduction 0.3 .target sideways } ]", 0},
      // A text naming no stat is dropped, not counted as -1 in every reduction.
      {"[ { .type weapon_tags .tags [ ink ] .damage_reduction no_such_stat_at_all } ]", 0},
      {"[ { .type weapon_tags .tags [ ink ] .damage_reduction power } { .type armour } "
       "{ .type weapon_tags .tags any .damage_amplification 2 .target emitted } ]",
       2},
      {"[ ]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifiers);
    const std::string text = std::string("{ .type damage_mod .modifiers ") + c.modifiers + " }";
    auto* info = static_cast<CActionInfoDamageMod*>(make.Create(text.c_str()));
    EXPECT_EQ(info ? info->GetModifierCount() : 0u, c.kept);
  }
  EXPECT_EQ(make.Create("{ .type life_regen .life_regen_time_before_start life .life_regen_amount life"
                        " .life_regen_freq life }"),
            nullptr);
  EXPECT_EQ(make.Create("{ .type life_regen .life_regen_time_before_start life .life_regen_amount life"
                        " .life_regen_freq life .life_regen_multiplier never_heard_of_it }"),
            nullptr);
  auto* regen = static_cast<CActionInfoLifeRegen*>(
      make.Create("{ .type life_regen .mode drip .life_regen_time_before_start life .life_regen_amount life"
                  " .life_regen_freq life .life_regen_multiplier life_max }"));
  ASSERT_NE(regen, nullptr);
  EXPECT_EQ(regen->mMode, CActionInfoLifeRegen::MODE_RESTORE);
  EXPECT_EQ(regen->mMultiplierStat, STAT_LIFE_MAX);
}

TEST_F(DamageTest, DamageTableWithFactionsAndModifiers) {
  Factions factions(LevelChannel());
  CEntity* hero = Create("hero", 0x10000000u);
  CEntity* brute = Create("brute", 0x20000000u);
  ASSERT_TRUE(hero && brute);
  const s32 ink = DescIndex("rifle"), steel = DescIndex("hammer");
  ASSERT_GE(ink, 0);
  ASSERT_GE(steel, 0);

  Recorder atLevel;
  atLevel.Listen<TMsgDamageDone>(LevelChannel(), "level");
  Recorder reports;
  reports.Listen<TMsgDamageDone>(&hero->mChannel, "own");
  reports.Listen<TMsgDamageDoneExtraInfo>(&hero->mChannel, "extra");
  reports.Listen<TMsgActionEvent>(&hero->mChannel, "event");
  ASSERT_GE(Launch(hero, "life"), 0);
  ASSERT_GE(Launch(hero, "shield"), 0);
  ASSERT_GE(Launch(brute, "rage"), 0);

  // Enemy with an ink weapon: reduction 0.25 (stat) + 0.25 (shield), amplification 1 + 0.5 + 0.2.
  factions.answer = 1;
  Hit(hero, brute, 40.0f, ink);
  ASSERT_EQ(reports.trace, (std::vector<std::string>{"own", "extra", "event"}));
  ASSERT_EQ(atLevel.Got<TMsgDamageDone>().size(), 1u);
  const TMsgDamageDone& r = reports.Got<TMsgDamageDone>()[0];
  EXPECT_FLOAT_EQ(r.mAmplification, 1.7f);
  EXPECT_FLOAT_EQ(r.mReduction, 0.5f);
  EXPECT_FLOAT_EQ(r.mRawDamage, 40.0f);
  EXPECT_FLOAT_EQ(r.mDamage, 40.0f * 1.7f * 0.5f);
  EXPECT_FLOAT_EQ(r.mLife, 100.0f - 34.0f);
  EXPECT_EQ(r.mAttackerId, u32(brute->mId));
  EXPECT_EQ(reports.Got<TMsgActionEvent>()[0].mEvent, 39);  // damage_received

  // A steel weapon passes the shield: 10 x 1.7 x 0.75.
  reports.Clear();
  Hit(hero, brute, 10.0f, steel);
  EXPECT_FLOAT_EQ(reports.Got<TMsgDamageDone>()[0].mDamage, 12.75f);

  // Allies hurt nothing and say nothing; unknown allegiance lets damage through.
  reports.Clear();
  factions.answer = 0;
  Hit(hero, brute, 10.0f, steel);
  EXPECT_TRUE(reports.trace.empty());
  factions.answer = -1;
  Hit(hero, brute, 1.0f);
  EXPECT_EQ(reports.Got<TMsgDamageDone>().size(), 1u);
  // No source: no received event.
  EXPECT_EQ(reports.Got<TMsgActionEvent>().size(), 0u);

  // Its own things are never asked about.
  const int asked = factions.asked;
  Hit(hero, hero, 1.0f);
  EXPECT_EQ(factions.asked, asked);
}

TEST_F(DamageTest, IgnoreFactionAndFullReduction) {
  Factions factions(LevelChannel());
  factions.answer = 0;
  CEntity* hero = Create("hero", 0x10000000u);
  CEntity* brute = Create("brute", 0x20000000u);
  ASSERT_TRUE(hero && brute);
  ASSERT_GE(Launch(hero, "ally_life"), 0);
  Hit(hero, brute, 20.0f);
  EXPECT_FLOAT_EQ(Life(hero), 85.0f);  // ally damage applies, less the 0.25 of the stat

  // A reduction summing past 1 clamps: nothing taken, yet the report and a hit event go out.
  hero->mChannel.SendMessage(TMsgSetStat{STAT_DAMAGE_REDUCTION, 1.3f, false});
  Recorder seen;
  seen.Listen<TMsgDamageDone>(&hero->mChannel, "report");
  seen.Listen<TMsgActionEvent>(&hero->mChannel, "event");
  Hit(hero, brute, 20.0f, DescIndex("rifle"));
  ASSERT_EQ(seen.Got<TMsgDamageDone>().size(), 1u);
  EXPECT_FLOAT_EQ(seen.Got<TMsgDamageDone>()[0].mReduction, 1.0f);
  EXPECT_FLOAT_EQ(seen.Got<TMsgDamageDone>()[0].mDamage, 0.0f);
  ASSERT_EQ(seen.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgActionEvent>()[0].mEvent, 40);  // hit_received
  EXPECT_FLOAT_EQ(Life(hero), 85.0f);
}

TEST_F(DamageTest, StatNamedModifiersFollowTheStat) {
  CEntity* hero = Create("hero", 0x10000000u);
  CEntity* brute = Create("brute", 0x20000000u);
  ASSERT_TRUE(hero && brute);
  ASSERT_GE(Launch(hero, "life"), 0);
  ASSERT_GE(Launch(brute, "statmod"), 0);
  Recorder seen;
  seen.Listen<TMsgDamageDone>(&hero->mChannel, "report");
  // power 1.4 counts as an amplification and is skipped as a reduction (it is the brute's own).
  Hit(hero, brute, 10.0f);
  EXPECT_FLOAT_EQ(seen.Got<TMsgDamageDone>()[0].mAmplification, 1.4f);
  brute->mChannel.SendMessage(TMsgSetStat{GetStatId("power"), 0.5f, false});
  Hit(hero, brute, 10.0f);
  EXPECT_FLOAT_EQ(seen.Got<TMsgDamageDone>()[1].mAmplification, 1.0f);
}

TEST_F(DamageTest, FallsAndExplosions) {
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  ASSERT_GE(Launch(hero, "life"), 0);
  hero->mChannel.SendMessage(TMsgSetStat{STAT_DAMAGE_REDUCTION, 0.0f, false});
  Recorder seen;
  seen.Listen<TMsgDamageDone>(&hero->mChannel, "report");
  auto fall = [&](float h, s32 kind = TMsgEntityFalling::kLanded) {
    seen.Clear();
    hero->mChannel.SendMessage(TMsgSetStat{STAT_LIFE, 100.0f, false});
    TMsgEntityFalling f;
    f.mKind = kind;
    f.mEntityId = u32(hero->mId);
    f.mFallDistance = h;
    hero->mChannel.SendMessage(f);
    return seen.Got<TMsgDamageDone>().empty() ? 0.0f : seen.Got<TMsgDamageDone>()[0].mDamage;
  };
  EXPECT_FLOAT_EQ(fall(6.5f), 50.0f);
  EXPECT_FLOAT_EQ(fall(2.9f), 0.0f);
  EXPECT_FLOAT_EQ(fall(3.0f), 0.0f);
  EXPECT_FLOAT_EQ(fall(9.0f, TMsgEntityFalling::kAirborne), 0.0f);

  auto blast = [&](float distance, s32 exploding = 777) {
    seen.Clear();
    hero->mChannel.SendMessage(TMsgSetStat{STAT_LIFE, 1000.0f, false});
    TMsgExplosion e;
    e.mEntityId = exploding;
    e.mResponsibleId = 0x20000001u;
    e.mPosition = TVec(distance, 0.0f, 0.0f);
    e.mInnerRadius = 2.0f;
    e.mOuterRadius = 6.0f;
    e.mDamage = 100.0f;
    hero->mChannel.SendMessage(e);
    return seen.Got<TMsgDamageDone>().empty() ? -1.0f : seen.Got<TMsgDamageDone>()[0].mDamage;
  };
  EXPECT_FLOAT_EQ(blast(4.0f), 50.0f);
  EXPECT_FLOAT_EQ(blast(1.0f), 100.0f);
  EXPECT_FLOAT_EQ(blast(6.0f), 0.0f);  // at the edge: below 0.01, sent as 0
  EXPECT_FLOAT_EQ(blast(6.5f), -1.0f);  // out of range: nothing
  EXPECT_FLOAT_EQ(blast(1.0f, hero->mId), -1.0f);  // its own blast
  EXPECT_TRUE(seen.Got<TMsgDamageDone>().empty());

  // Behind cover: both rays blocked by level geometry, no damage; one clear, damage.
  struct Wall : CWeakRefTarget {
    int blocked = 2;
    void On(const TMsgTracePhysicsRay* msg) {
      auto* m = const_cast<TMsgTracePhysicsRay*>(msg);
      m->mHit = blocked-- > 0;
      m->mHitEntityId = -1;
    }
  } wall;
  LevelChannel()->RegisterCallback<TMsgTracePhysicsRay>(&wall, &Wall::On);
  // No head answer here: only the torso ray is traced.
  wall.blocked = 1;
  EXPECT_FLOAT_EQ(blast(4.0f), -1.0f);
  wall.blocked = 0;
  EXPECT_FLOAT_EQ(blast(4.0f), 50.0f);
}

TEST_F(DamageTest, DyingExactlyOnceAndRestoring) {
  CEntity* hero = Create("hero", 0x10000000u);
  CEntity* brute = Create("brute", 0x20000000u);
  ASSERT_TRUE(hero && brute);
  ASSERT_GE(Launch(hero, "life"), 0);
  // Both channels into one trace, in order.
  std::vector<std::string> trace;
  struct Tap : CWeakRefTarget {
    std::vector<std::string>* out;
    std::string where;
    void Dead(const TMsgEntityDead*) { out->push_back("dead " + where); }
    void Full(const TMsgLifeFull*) { out->push_back("full " + where); }
    void Event(const TMsgActionEvent* e) {
      if (e->mEvent == ACTION_EVENT_ENTITY_DEAD) out->push_back("event");
    }
  } own, level;
  own.out = level.out = &trace;
  own.where = "own";
  level.where = "level";
  hero->mChannel.RegisterCallback<TMsgEntityDead>(&own, &Tap::Dead);
  hero->mChannel.RegisterCallback<TMsgLifeFull>(&own, &Tap::Full);
  hero->mChannel.RegisterCallback<TMsgActionEvent>(&own, &Tap::Event);
  LevelChannel()->RegisterCallback<TMsgEntityDead>(&level, &Tap::Dead);
  LevelChannel()->RegisterCallback<TMsgLifeFull>(&level, &Tap::Full);
  Recorder seen;
  seen.Listen<TMsgEntityDead>(LevelChannel(), "dead level");
  seen.Listen<TMsgActionEvent>(&hero->mChannel, "event");

  // Restore: 30 at 90 of 100 adds 10 and says full on both channels.
  hero->mChannel.SendMessage(TMsgSetStat{STAT_LIFE, 90.0f, false});
  hero->mChannel.SendMessage(TMsgRestoreHealth{u32(hero->mId), 30.0f});
  EXPECT_FLOAT_EQ(Life(hero), 100.0f);
  EXPECT_EQ(trace, (std::vector<std::string>{"full level", "full own"}));
  // A negative amount is 30 points of self damage (less the stat's 0.25).
  hero->mChannel.SendMessage(TMsgRestoreHealth{u32(hero->mId), -30.0f});
  EXPECT_FLOAT_EQ(Life(hero), 77.5f);

  seen.Clear();
  trace.clear();
  Hit(hero, brute, 1000.0f);
  EXPECT_EQ(trace, (std::vector<std::string>{"dead own", "dead level", "event"}));
  EXPECT_EQ(seen.Got<TMsgEntityDead>()[0].mValues[0], brute->mId);
  EXPECT_EQ(seen.Got<TMsgActionEvent>()[0].mEvent, ACTION_EVENT_ENTITY_DEAD);
  EXPECT_EQ(seen.Got<TMsgActionEvent>()[0].mValue, brute->mId);
  // Dead: more damage, falls and suicide do nothing, and death is not announced again.
  seen.Clear();
  Hit(hero, brute, 10.0f);
  TMsgActionEvent suicide;
  suicide.mEvent = 58;
  hero->mChannel.SendMessage(suicide);
  EXPECT_EQ(seen.Got<TMsgEntityDead>().size(), 0u);
  Tick(1);
  EXPECT_EQ(seen.Got<TMsgEntityDead>().size(), 0u);
}

TEST_F(DamageTest, SuicideKillsAndMirrorsFollowReports) {
  CEntity* hero = Create("hero", 0x10000000u);
  CEntity* other = Create("hero", 0x30000000u);
  ASSERT_TRUE(hero && other);
  ASSERT_GE(Launch(hero, "life"), 0);
  hero->mChannel.SendMessage(TMsgSetStat{STAT_DAMAGE_REDUCTION, 0.0f, false});
  Recorder seen;
  seen.Listen<TMsgEntityDead>(LevelChannel(), "dead");
  TMsgActionEvent suicide;
  suicide.mEvent = 58;
  hero->mChannel.SendMessage(suicide);
  ASSERT_EQ(seen.Got<TMsgEntityDead>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgEntityDead>()[0].mValues[0], hero->mId);

  // Passive: life follows another peer's reports, with events, and never dies by itself. The
  // first report may come before the action's first update moved it to its passive state.
  ASSERT_GE(Launch(other, "mirror"), 0);
  Recorder mirrored;
  mirrored.Listen<TMsgActionEvent>(&other->mChannel, "event");
  TMsgDamageDone report;
  report.mVictimId = other->mId;
  report.mLife = 60.0f;
  report.mDamage = 40.0f;
  other->mChannel.SendMessage(report);
  EXPECT_FLOAT_EQ(Life(other), 60.0f);
  report.mLife = 0.0f;
  other->mChannel.SendMessage(report);
  EXPECT_FLOAT_EQ(Life(other), 0.0f);
  ASSERT_GE(mirrored.Got<TMsgActionEvent>().size(), 2u);
  EXPECT_EQ(mirrored.Got<TMsgActionEvent>()[0].mEvent, 62);  // damage_done
  EXPECT_EQ(mirrored.Got<TMsgActionEvent>()[1].mEvent, ACTION_EVENT_ENTITY_DEAD);
  EXPECT_EQ(seen.Got<TMsgEntityDead>().size(), 1u);
  // Damage requests are not a passive action's business.
  Hit(other, hero, 10.0f);
  EXPECT_FLOAT_EQ(Life(other), 0.0f);
}

// Start delay 3 s, interval 1 s, amount 5, multiplier 2: +5 after 90 updates, then +10, +20 ...
TEST_F(DamageTest, RegenerationOverTicks) {
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  ASSERT_GE(Launch(hero, "life"), 0);
  // Full life: there is nothing to restore.
  EXPECT_EQ(Launch(hero, "regen"), -1);
  hero->mChannel.SendMessage(TMsgSetStat{STAT_LIFE, 40.0f, false});
  ASSERT_GE(Launch(hero, "regen"), 0);
  Recorder seen;
  seen.Listen<TMsgRestoreHealth>(&hero->mChannel, "restore");
  u32 tick = 1;
  auto run = [&](u32 n) {
    for (u32 i = 0; i < n; ++i) Tick(tick++);
  };
  // The first update enters the wait, which then counts 90.
  run(90);
  EXPECT_TRUE(seen.Got<TMsgRestoreHealth>().empty());
  run(1);
  ASSERT_EQ(seen.Got<TMsgRestoreHealth>().size(), 1u);
  EXPECT_FLOAT_EQ(seen.Got<TMsgRestoreHealth>()[0].mAmount, 5.0f);
  run(30);
  ASSERT_EQ(seen.Got<TMsgRestoreHealth>().size(), 2u);
  EXPECT_FLOAT_EQ(seen.Got<TMsgRestoreHealth>()[1].mAmount, 10.0f);
  EXPECT_FLOAT_EQ(Life(hero), 55.0f);

  // Damage starts again at +5 after the full delay; a fully absorbed hit does not.
  TMsgDamageDone absorbed;
  absorbed.mDamage = 0.0f;
  hero->mChannel.SendMessage(absorbed);
  run(30);
  ASSERT_EQ(seen.Got<TMsgRestoreHealth>().size(), 3u);
  EXPECT_FLOAT_EQ(seen.Got<TMsgRestoreHealth>()[2].mAmount, 20.0f);
  Hit(hero, hero, 4.0f);
  run(89);
  EXPECT_EQ(seen.Got<TMsgRestoreHealth>().size(), 3u);
  run(1);
  ASSERT_EQ(seen.Got<TMsgRestoreHealth>().size(), 4u);
  EXPECT_FLOAT_EQ(seen.Got<TMsgRestoreHealth>()[3].mAmount, 5.0f);
  // Full life ends it.
  run(30 * 4);
  EXPECT_FLOAT_EQ(Life(hero), 100.0f);
  EXPECT_FALSE(Manager(hero)->IsRunningByName(CActionManager::TName("regen")));
}

// A receiver of the damage report may end the victim, and with it the life support whose handler is
// still on the stack. The action's freed room goes to the next launch: here a regeneration launched
// by the same receiver, which must keep its own timing (first restore at the 91st update) rather
// than have the ended handler's remaining work run on it.
TEST_F(DamageTest, VictimEndedByAReportReceiver) {
  CEntity* victim = Create("brute", 0x20000000u);
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_TRUE(victim && hero);
  ASSERT_GE(Launch(victim, "life"), 0);
  ASSERT_GE(Launch(hero, "life"), 0);
  hero->mChannel.SendMessage(TMsgSetStat{STAT_LIFE, 40.0f, false});
  const s32 victimId = victim->mId;
  struct Ender : CWeakRefTarget {
    CChannel* level = nullptr;
    CEntity* hero = nullptr;
    s32 victim = -1;
    s32 regen = -2;
    void On(const TMsgDamageDone* r) {
      if (r->mVictimId != victim || regen != -2) return;
      TMsgDestroyEntity end;
      end.mEntityId = victim;
      level->SendMessage(end);
      regen = Launch(hero, "regen");
    }
  } ender;
  ender.level = LevelChannel();
  ender.hero = hero;
  ender.victim = victimId;
  LevelChannel()->RegisterCallback<TMsgDamageDone>(&ender, &Ender::On);
  Hit(victim, hero, 10.0f);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(victimId), nullptr);
  ASSERT_GE(ender.regen, 0);

  Recorder seen;
  seen.Listen<TMsgRestoreHealth>(&hero->mChannel, "restore");
  for (u32 tick = 1; tick <= 90; ++tick) Tick(tick);
  EXPECT_TRUE(seen.Got<TMsgRestoreHealth>().empty());
  Tick(91);
  EXPECT_EQ(seen.Got<TMsgRestoreHealth>().size(), 1u);
}

TEST_F(DamageTest, LeakDrainsThroughTheDamagePath) {
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  ASSERT_GE(Launch(hero, "life"), 0);
  hero->mChannel.SendMessage(TMsgSetStat{STAT_DAMAGE_REDUCTION, 0.0f, false});
  hero->mChannel.SendMessage(TMsgSetStat{GetStatId("regen_factor"), 1.0f, false});
  hero->mChannel.SendMessage(TMsgSetStat{GetStatId("regen_wait"), 0.0f, false});
  ASSERT_GE(Launch(hero, "leak"), 0);
  Recorder seen;
  seen.Listen<TMsgDamageDone>(&hero->mChannel, "report");
  for (u32 t = 1; t <= 61; ++t) Tick(t);
  ASSERT_GE(seen.Got<TMsgDamageDone>().size(), 2u);
  EXPECT_FLOAT_EQ(seen.Got<TMsgDamageDone>()[0].mDamage, 5.0f);
  EXPECT_EQ(seen.Got<TMsgDamageDone>()[0].mAttackerId, u32(hero->mId));
  EXPECT_LT(Life(hero), 95.0f);
}

}  // namespace
}  // namespace qoz::test
