// The damage marks and the hit marker fed the damage reports of a match: where the hurt came from,
// the blood in the corners while life is low, and the marker of the local player's own hits.
#include <cmath>

#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Hud/CCrosshair.h"
#include "Hud/CDamageMarks.h"
#include "Hud/CPlayerLife.h"
#include "Level/LevelMessages.h"
#include "game/Hud/OverlayFixture.h"

namespace qoz::test {
namespace {

const float kPi = float(M_PI);
// The test camera's vertical field of view is 90 degrees: the band ahead is that less 10 degrees.
const float kBand = kPi / 2 - 0.1746f;

class DamageTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Sizes()["d/mark"] = {10, 30};
    Sizes()["d/blood"] = {11, 11};
    Sizes()["d/harmless"] = {12, 30};
    Sizes()["d/arm"] = {13, 3};
    Sizes()["d/zero"] = {14, 4};
    mPlayer.stats->SetStat(game::STAT_LIFE, 100.0f);
    mPlayer.stats->SetStat(game::STAT_LIFE_MAX, 100.0f);
  }
  game::CDamageMarks* Marks(const std::string& keys) {
    auto* m = Make<game::CDamageMarks>(
        &game::CreateDamageMarks,
        "{ " + keys +
            " .Sprites { .mark { .file \"d/mark\" } .blood { .file \"d/blood\" } .harmless { .file \"d/harmless\" } } }");
    Spawn();
    return m;
  }
  void Spawn() { mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(), &mPlayer.entity, 1}); }
  // Damage reaching the player from a point.
  void Hurt(const V3& from, float damage, u32 attacker = 0x30000001u) {
    game::TMsgDamageDone d;
    d.mAttackerId = attacker;
    d.mVector = from;
    d.mVictimId = mPlayer.entity.mId;
    d.mDamage = damage;
    d.mLife = 50.0f;
    mPlayer.entity.mChannel.SendMessage(d);
  }
  std::vector<TDrawCall> Drawn(game::CHUDElement* e, u32 ms, float width) {
    std::vector<TDrawCall> out;
    for (const TDrawCall& c : Frame(e, ms))
      if (c.kind == TDrawCall::kSprite && c.size.x == width) out.push_back(c);
    return out;
  }

  TestEntity mPlayer{game::ENTITY_TYPE_PLAYER, 0x10000000};
};

TEST_F(DamageTest, MarksPointToWhereTheDamageCameFrom) {
  auto* m = Marks(".blood_max_time 1000");
  // The player stands at the origin facing -y (heading 0). A source at heading a is at h = -a.
  const struct {
    float heading;  // of the source from the player
    float drawn;
  } cases[] = {
      {0.0f, 0.0f},                              // straight ahead
      {-kBand / 2, kPi / 4},                     // half way to the band's edge: stretched
      {-kBand, kPi / 2},                         // on the band's edge
      {-(kBand + kPi / 2) / 2, kPi / 2},         // off to the side, not behind: sticks to the side
      {kBand + 0.01f, -kPi / 2},                 // the other side
      {-100.0f * kPi / 180, 100.0f * kPi / 180}, // behind: its true bearing
      {kPi * 0.9f, -kPi * 0.9f},
  };
  for (const auto& c : cases) {
    m->Reset();
    Hurt(V3(10 * std::sin(c.heading), -10 * std::cos(c.heading), 0), 5.0f);
    const std::vector<TDrawCall> marks = Drawn(m, 16, 10);
    ASSERT_EQ(marks.size(), 1u) << c.heading;
    EXPECT_NEAR(marks[0].angle, c.drawn, 1e-4f) << c.heading;
    EXPECT_EQ(marks[0].at.x, 240.0f);
    EXPECT_EQ(marks[0].at.y, 160.0f);
  }
  // The player turning to face the source (along +x) brings it ahead.
  m->Reset();
  Hurt(V3(10, 0, 0), 5.0f);
  game::TMsgEntityMoved moved;
  moved.mPlacement.mDirection = V3(1, 0, 0);
  mPlayer.entity.mChannel.SendMessage(moved);
  Frame(m, 16);
  EXPECT_NEAR(Drawn(m, 40, 10)[0].angle, 0.0f, 1e-4f);
}

TEST_F(DamageTest, NearbySourcesShareAMarkThatLivesItsTime) {
  auto* m = Marks(".blood_max_time 100");
  Hurt(V3(0, -10, 0), 5.0f);
  Hurt(V3(0.4f, -10, 0), 5.0f);
  EXPECT_EQ(m->GetMarkCount(), 1u);
  Hurt(V3(1.0f, -10, 0), 0.0f);  // 0.6 from the first: another, harmless mark
  ASSERT_EQ(m->GetMarkCount(), 2u);
  EXPECT_EQ(m->GetMark(1).mSprite, game::CDamageMarks::kHarmlessMark);
  std::vector<TDrawCall> marks = Drawn(m, 20, 10);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_FLOAT_EQ(marks[0].colour.a, 0.8f);  // refreshed by the message, then 20 ms older
  EXPECT_EQ(Drawn(m, 0, 12).size(), 1u);
  // A hurt with damage refreshes the mark to its full time and its damage sprite.
  Hurt(V3(1.1f, -10, 0), 5.0f);
  EXPECT_EQ(m->GetMark(1).mSprite, game::CDamageMarks::kMark);
  Frame(m, 0);
  EXPECT_EQ(m->GetMarkCount(), 2u);
  // Gone once their time has run out, at the next refresh.
  Frame(m, 60);
  Frame(m, 60);
  EXPECT_EQ(m->GetMarkCount(), 0u);
  // One's own damage (a grenade at one's feet) adds no mark but flashes the corners.
  Hurt(V3(5, 5, 0), 5.0f, mPlayer.entity.mId);
  EXPECT_EQ(m->GetMarkCount(), 0u);
  const std::vector<TDrawCall> corners = Drawn(m, 0, 11);
  ASSERT_EQ(corners.size(), 4u);
  const V2 at[] = {V2(0, 0), V2(480, 0), V2(480, 320), V2(0, 320)};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(corners[i].at.x, at[i].x);
    EXPECT_EQ(corners[i].at.y, at[i].y);
    EXPECT_NEAR(corners[i].angle, kPi / 2 * float(i), 1e-5f);
    EXPECT_EQ(corners[i].colour.a, 1.0f);
  }
}

TEST_F(DamageTest, TheCornersStayLitWhileLifeIsLow) {
  auto* m = Marks(".blood_max_time 200 .min_life 25");
  mPlayer.stats->SetStat(game::STAT_LIFE, 25.0f);
  Hurt(V3(0, -10, 0), 5.0f);
  Frame(m, 100);
  Frame(m, 300);
  EXPECT_EQ(m->GetCornerAlpha(), 1.0f);
  // Healed to 26 %: they fade over the lifetime.
  mPlayer.stats->SetStat(game::STAT_LIFE, 26.0f);
  Hurt(V3(0, -10, 0), 5.0f);
  Frame(m, 50);
  EXPECT_FLOAT_EQ(m->GetCornerAlpha(), 0.75f);
  Frame(m, 150);
  EXPECT_EQ(m->GetCornerAlpha(), 0.0f);
  EXPECT_TRUE(Drawn(m, 16, 11).empty());
  // Reset clears the marks and the corners.
  Hurt(V3(0, -10, 0), 5.0f);
  m->Reset();
  EXPECT_EQ(m->GetMarkCount(), 0u);
  EXPECT_EQ(m->GetCornerAlpha(), 0.0f);
}

TEST_F(DamageTest, ZeroTimesAndNoMaximumNeverDivide) {
  // No maximum: the life (even below 0) never counts as low, so the corners do not stay lit.
  mPlayer.stats->SetStat(game::STAT_LIFE_MAX, 0.0f);
  mPlayer.stats->SetStat(game::STAT_LIFE, -5.0f);
  auto* m = Marks(".blood_max_time 0 .min_life 50");
  Hurt(V3(0, -10, 0), 5.0f);
  Hurt(V3(0, -20, 0), 0.0f);
  for (u32 ms : {0u, 16u, 16u})
    for (const TDrawCall& c : Frame(m, ms)) EXPECT_TRUE(std::isfinite(c.colour.a) && std::isfinite(c.angle));
  EXPECT_TRUE(std::isfinite(m->GetCornerAlpha()));
  EXPECT_EQ(m->GetCornerAlpha(), 0.0f);
  // Sources far apart beyond the cap add no more marks.
  auto* many = Marks(".blood_max_time 100000");
  for (u32 i = 0; i < game::CDamageMarks::kMaxMarks + 10; ++i) Hurt(V3(float(i), -10, 0), 1.0f);
  EXPECT_EQ(many->GetMarkCount(), game::CDamageMarks::kMaxMarks);
}

class HitMarkerTest : public DamageTest {
 protected:
  void SetUp() override {
    DamageTest::SetUp();
    Write("weapons.txt",
          "{ .entities { .rifle { .type weapon .weapon_desc { .shoot_type bullet } }"
          "              .fist { .type weapon .weapon_desc { .shoot_type dummy } } } }");
    ASSERT_TRUE(game::CEntityDescLibrary::Get()->LoadFile(resFileId("weapons.txt"), 0));
  }
  void TearDown() override {
    mElements.clear();
    game::CEntityDescLibrary::Get()->Clear();
    DamageTest::TearDown();
  }
  game::CEnemyDamagedMark* Marker() {
    auto* m = Make<game::CEnemyDamagedMark>(
        &game::CreateEnemyDamagedMark,
        "{ .time 100 .death_time 200 .hit_time 50 .speed 100 .death_speed 1000"
        "  .Sprites { .arm { .file \"d/arm\" } .zero { .file \"d/zero\" } } }");
    Spawn();
    return m;
  }
  // Damage reported on the level: the attacker hurts the victim with a weapon.
  void Hit(u32 attacker, s32 victim, float damage, float lifeLeft, const char* weapon = "rifle") {
    game::TMsgDamageDone d;
    d.mAttackerId = attacker;
    d.mVictimId = victim;
    d.mDamage = damage;
    d.mLife = lifeLeft;
    d.mSourceIndex = game::CEntityDescLibrary::Get()->GetDescIndex(weapon, nullptr);
    mLevel->SendMessage(d);
  }
};

TEST_F(HitMarkerTest, AHitShowsTheMarkerForItsTime) {
  auto* m = Marker();
  Hit(mPlayer.entity.mId, 0x30000001, 10.0f, 40.0f);
  std::vector<TDrawCall> arms = Drawn(m, 50, 13);
  ASSERT_EQ(arms.size(), 4u);
  const float d = 2.0f * 0.70710677f;
  EXPECT_FLOAT_EQ(arms[0].at.x, 240 + d);
  EXPECT_FLOAT_EQ(arms[0].at.y, 160 + d);
  EXPECT_FLOAT_EQ(arms[2].at.x, 240 - d);
  EXPECT_FLOAT_EQ(arms[2].angle, 3.926991f);
  EXPECT_EQ(arms[0].colour.a, 1.0f);
  // After 50 ms at 100 units a second, 5 further out; gone after its 100 ms.
  arms = Drawn(m, 50, 13);
  ASSERT_EQ(arms.size(), 4u);
  EXPECT_FLOAT_EQ(arms[0].at.x, 240 + 7.0f * 0.70710677f);
  EXPECT_EQ(arms[0].colour.a, 1.0f);
  EXPECT_TRUE(Drawn(m, 16, 13).empty());
}

TEST_F(HitMarkerTest, AKillFadesAndSpreadsFaster) {
  auto* m = Marker();
  // A grenade of the player's (its id carries the player's slot) kills an enemy.
  Hit(mPlayer.entity.mId | 0x123, 0x30000001, 80.0f, 0.0f);
  EXPECT_EQ(m->GetTimeLeft(), 200);
  EXPECT_EQ(Drawn(m, 100, 13)[0].colour.a, 1.0f);
  const std::vector<TDrawCall> arms = Drawn(m, 100, 13);
  EXPECT_FLOAT_EQ(arms[0].colour.a, 0.5f);
  EXPECT_FLOAT_EQ(arms[0].at.x, 240 + 102.0f * 0.70710677f);
  EXPECT_TRUE(Drawn(m, 16, 13).empty());
}

TEST_F(HitMarkerTest, HarmlessHitsAndHurtingOneself) {
  auto* m = Marker();
  // A harmless bullet: the extra image five units above the centre, for the harmless time.
  Hit(mPlayer.entity.mId, 0x30000001, 0.0f, 100.0f);
  std::vector<TDrawCall> zero = Drawn(m, 16, 14);
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].at.y, 155.0f);
  EXPECT_EQ(m->GetTimeLeft(), 50 - 16);
  // A harmless punch of a dummy weapon: no extra image.
  Hit(mPlayer.entity.mId, 0x30000001, 0.0f, 100.0f, "fist");
  EXPECT_TRUE(Drawn(m, 16, 14).empty());
  EXPECT_EQ(Drawn(m, 0, 13).size(), 4u);
  // One's own grenade hurting oneself, or another's hit, shows nothing.
  Frame(m, 1000);
  Hit(mPlayer.entity.mId | 0x55, s32(mPlayer.entity.mId), 30.0f, 20.0f);
  Hit(0x30000001, 0x40000000, 30.0f, 20.0f);
  EXPECT_TRUE(Frame(m, 16).empty());
  // A second spawn changes whom the marker follows, without a second registration.
  TestEntity second{game::ENTITY_TYPE_PLAYER, 0x20000000};
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(), &second.entity, 1});
  Hit(0x20000000, 0x30000001, 30.0f, 20.0f);
  EXPECT_EQ(m->GetTimeLeft(), 100);
}

// The golden frame of a hurt player aiming: the crosshair's four arms 30 units out, a damage mark
// pointing right towards its source, the blood in the four corners and the life bar half full.
// The golden image is this test's own frame, looked at and checked against the probes once.
TEST_F(DamageTest, GoldenFrameOfTheCrosshairADamageMarkAndTheLifeBar) {
  Sizes()["d/bg"] = {8, 40};
  Sizes()["d/fill"] = {8, 40};
  Write("weapons.txt", "{ .entities { .rifle { .type weapon .weapon_desc { .shoot_type bullet .crosshair assault } } } }");
  ASSERT_TRUE(game::CEntityDescLibrary::Get()->LoadFile(resFileId("weapons.txt"), 0));
  auto* cross = Make<game::CCrosshair>(&game::CreateCrosshair,
                                       "{ .AccuracyToPixel 3 .Sprites { .assault { .file \"d/arm\" } } }");
  auto* marks = Make<game::CDamageMarks>(
      &game::CreateDamageMarks,
      "{ .blood_max_time 1000 .Sprites { .mark { .file \"d/mark\" .CenterX center } .blood { .file \"d/blood\" } } }");
  auto* life = Make<game::CPlayerLife>(&game::CreatePlayerLife,
                                       "{ .Sprites { .bg { .file \"d/bg\" } .fill { .file \"d/fill\" } } }");
  life->SetPosition(V2(16, 16));
  mPlayer.stats->SetStat(game::STAT_LIFE, 50.0f);
  mLevel->SendMessage(game::TMsgEntityCreated{0, &mPlayer.entity, game::CPositionDesc()});
  Spawn();
  game::CEntity weapon;
  auto* stats = cfg::CreateObject<game::CStatsTable>(0, {}, "rifle");
  ASSERT_TRUE(weapon.AddComponent(stats));
  stats->RegisterCallbacks(&weapon.mChannel);
  stats->SetStat(game::STAT_ACCURACY, 10.0f);
  stats->SetStat(game::STAT_ACCURACY_DISTANCE, 1.0f);
  mPlayer.entity.mChannel.SendMessage(
      game::TMsgItemEquipped{1, game::CEntityDescLibrary::Get()->GetDescIndex("rifle", nullptr), &weapon.mChannel});
  mLevel->SendMessage(game::TMsgEnemyOnTarget{-1, -1, V3()});
  Hurt(V3(10, 0, 0), 20.0f);

  mHud->GetCarpet()->BeginFrame();
  cross->Update(0);
  marks->Update(0);
  life->Update(0);
  std::vector<u8> rgba;
  ASSERT_TRUE(Draw(rgba));
  EXPECT_EQ(At(rgba, 275, 161).b, 255);  // the right arm, 30 out
  EXPECT_EQ(At(rgba, 205, 159).b, 255);  // the left arm, turned half a turn
  // The golden comparison lets an arm or a corner go missing (each is fewer pixels than it
  // tolerates): every one is looked at here.
  EXPECT_EQ(At(rgba, 239, 195).b, 255);  // the lower arm, a quarter turn
  EXPECT_EQ(At(rgba, 241, 125).b, 255);  // the upper arm
  EXPECT_EQ(At(rgba, 255, 160).b, 255);  // the mark, from the centre towards the source on the right
  EXPECT_EQ(At(rgba, 225, 160).b, 0);
  EXPECT_EQ(At(rgba, 5, 5).b, 255);      // blood in the top-left corner
  EXPECT_EQ(At(rgba, 474, 314).b, 255);  // and the bottom-right
  EXPECT_EQ(At(rgba, 475, 5).b, 255);    // the top-right
  EXPECT_EQ(At(rgba, 5, 315).b, 255);    // the bottom-left
  EXPECT_EQ(At(rgba, 20, 50).b, 255);    // the life bar
  EXPECT_EQ(At(rgba, 100, 100).b, 0);    // nothing elsewhere
  ExpectGolden(rgba, 480, 320, std::string(QOZ_TEST_DATA) + "/hud/golden_damage_frame.png",
               "golden_damage_frame_actual.png");
  game::CEntityDescLibrary::Get()->Clear();
}

}  // namespace
}  // namespace qoz::test
