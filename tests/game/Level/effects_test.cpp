// Effects: effects files read into descriptions (parts, per-type overrides, language variants, hostile
// values), the life of a launched effect as a trace of its parts step by step, children and their
// delays, pooled animated objects, cancel and update by id, and the effects manager's handlers on
// the level's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../engine/snd/SndTestData.h"
#include "Modules/Sound/SoundMessages.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/CWeaponCarpet.h"
#include "Entities/ComponentMessages.h"
#include "Level/CEffectSystem.h"
#include "Level/CFXManager.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/NetMessages.h"
#include "LevelFixture.h"
#include "engine/anm/AnmTestUtil.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CScaleController.h"
#include "sal/audio_out.h"
#include "sal/clock.h"
#include "snd/snd.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;
using HS = qot::HashStringNS;

s64 gNowMs = 0;
void Clock(s64& seconds, s64& micro) {
  seconds = gNowMs / 1000;
  micro = (gNowMs % 1000) * 1000;
}

constexpr const char* kModel =
    "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
    "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] } } } } } } }";

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .visuals @\"hero.obj\" .effects { .on_created [ glow \"spawn\" ] } }"
    "  .foe { .type enemy .tags [ robot ] .effects { .on_damaged { .ouch [ inked ] .never [ other ] } } }"
    "  .quill { .type weapon .tags [ inked ] .weapon_desc { .shoot_type bullet .effects { .on_shoot [ glow ]"
    "           .on_level_impact splat .on_entity_impact [ { .tags [ robot ] .effects [ sparks ] } ] } } }"
    "  .plain_gun { .type weapon .weapon_desc { .shoot_type bullet } }"
    "  .barrel { .type explosive_obstacle }"
    "  .gunner { .type player .visuals @\"hero.obj\" .items { .weapon [ flaregun ] } }"
    "  .flaregun { .type weapon .visuals { .Aim @\"gun.obj\" }"
    "              .weapon_desc { .shoot_type bullet .attach_point [ Aim ] .effects { .on_shoot [ flare ] } } }"
    "} }";

const char* const kEffects =
    "{ .muzzle { .time 0.5 .particle_system { .file \"spark.txt\" .time 0.1"
    "            .attach { .node Root .offset [ 1 2 3 ] .softlink 1 } .direction [ 0 0 1 ] } }"
    "  .hit { .trace { .file \"tracer.txt\" .time 150 } .class { .player { .sound { .file [ ] } } .nonsense { } } }"
    "  .hello { .default { .childs { .a 0 } } .es { .childs { .b 0 } } }"
    "  .orbit { .animated_object { .time 1 .use_target_dummy 0 .attach { .node x } .attract { .mode none } } }"
    "  .plain { .animated_object { .use_target_dummy 1 } }"
    "  .burst { .particle_system { .time 0.1 } .trace { .time 150 } }"
    "  .pair { .childs { .mark 0 .mark2 0.066 } }"
    "  .mark { .trace { .time 1000 } } .mark2 { .trace { .time 1000 } }"
    "  .echo { .childs { .echo 0 } }"
    "  .one { .animated_object { .time 1 .instances_per_entity 1 } }"
    "  .two { .animated_object { .time 1 .max_global_instances 2 } }"
    "  .stuck { .animated_object { .time 5 .attach { .node Root } } .particle_system { .time 5 .attach { .node Root } "
    "} }"
    "  .pull { .animated_object { .time 2 .attract { .mode angular .end_distance 0.5 .rot_speed 0 } } }"
    "  .glow { .trace { .time 1000 } } .spawn { .trace { .time 1000 } }"
    "  .start { .trace { .time 1000 } } .player_damaged { .trace { .time 1000 } }"
    "  .barrel_explosion { .trace { .time 1000 } } .hero_projectile_bounce { .animated_object { .time 1 } }"
    "  .shoot_button_released { .trace { .time 1000 } }"
    "  .splat { .trace { .time 1000 } } .bullet_impact { .trace { .time 1000 } } .sparks { .trace { .time 1000 } }"
    "  .ouch { .trace { .time 1000 } } .never { .trace { .time 1000 } }"
    "  .flare { .animated_object { .time 1 } } .tip { .animated_object { .time 1 .attach { .node Muzzle } } }"
    "  .beep { .sound { .file \"beep.ogg\" .cancellable 1 .tag { .player p .default d } .volume 0.5 } }"
    "  .wave { .animated_object { .object \"flag.obj\" .animation \"wave.anm\" .time 1 } }"
    "  .still { .animated_object { .object \"flag.obj\" .animation \"none.anm\" .time 1 } }"
    "  .possess { .animated_object { .object body .time 1 } }"
    "}";

class EffectsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // The graphics modules, so that effects and entities get scene objects.
    LoadGraphics();
    gNowMs = 1000;
    sal::SetClockSource(&Clock);
    WriteFile("hero.obj", kModel);
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("fx.txt", kEffects);
    ASSERT_TRUE(NewLevel()->Init(
        qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ fx_manager ] .effects [ \"fx.txt\" ] }"), nullptr));
    fx = mLevel->GetComponent<CFXManager>();
    ASSERT_NE(fx, nullptr);
    fxs = &fx->GetEffects();
  }
  void TearDown() override {
    LevelTest::TearDown();
    sal::SetClockSource(nullptr);
  }
  CEntity* Create(const char* desc, u32 id, const TVec& at = TVec()) { return CreateEntity(desc, id, at); }
  // Part counts: particle systems, animated objects, childs, traces, sounds.
  std::vector<u32> Counts() {
    return {fxs->GetParticleSystems().size(), fxs->GetAnimatedObjects().size(), fxs->GetChilds().size(),
            fxs->GetTraces().size(), fxs->GetSounds().size()};
  }
  s32 Launch(const char* name, CEntity* owner = nullptr, const TVec& at = TVec()) {
    fxs->SetCurrentOwner(owner);
    const s32 id = fxs->LaunchByName(HS(name), at, TVec(0, 0, 1), owner ? owner->GetType() : -1);
    fxs->SetCurrentOwner(nullptr);
    return id;
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) LevelChannel()->SendMessage(TMsgEndOfTickEvents{});
  }

  CFXManager* fx = nullptr;
  CEffectSystem* fxs = nullptr;
};

TEST_F(EffectsTest, TheFileGivesEachEntryItsPartsWithTheirDefaults) {
  // A description read outside the levels library has no name of its own.
  EXPECT_EQ(fx->GetGroupName(), HS("FXManager_"));
  const TEffectDesc* muzzle = fxs->FindDesc(HS("muzzle"), -1);
  ASSERT_NE(muzzle, nullptr);
  EXPECT_EQ(muzzle->mTime, 500u);
  const TParticleSystemDesc* ps = muzzle->GetComponent<TParticleSystemDesc>();
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->mTime, 100u);
  EXPECT_EQ(ps->mAttachNode, HS("Root"));
  EXPECT_EQ(ps->mAttachOffset, TVec(1, 2, 3));
  EXPECT_TRUE(ps->mSoftlink);
  EXPECT_TRUE(ps->mHasDirection);
  EXPECT_EQ(muzzle->GetComponent<TTraceDesc>(), nullptr);

  // A player's lookup takes the override; an enemy's falls back to the global entry, whose trace time
  // is milliseconds as written. An unknown type's override sits with the lookups of no type.
  const TEffectDesc* forPlayer = fxs->FindDesc(HS("hit"), ENTITY_TYPE_PLAYER);
  ASSERT_NE(forPlayer, nullptr);
  ASSERT_NE(forPlayer->GetComponent<TSoundDesc>(), nullptr);
  EXPECT_TRUE(forPlayer->GetComponent<TSoundDesc>()->mFiles.empty());
  const TEffectDesc* forEnemy = fxs->FindDesc(HS("hit"), ENTITY_TYPE_ENEMY);
  ASSERT_NE(forEnemy, nullptr);
  ASSERT_NE(forEnemy->GetComponent<TTraceDesc>(), nullptr);
  EXPECT_EQ(forEnemy->GetComponent<TTraceDesc>()->mTime, 150u);
  ASSERT_NE(fxs->GetClassDescs(-1), nullptr);
  EXPECT_TRUE(fxs->GetClassDescs(-1)->contains(HS("hit")));

  // Without a language list the "default" variant is read.
  const TEffectDesc* hello = fxs->FindDesc(HS("hello"), -1);
  ASSERT_NE(hello, nullptr);
  ASSERT_NE(hello->GetComponent<TChildsDesc>(), nullptr);
  EXPECT_EQ(hello->GetComponent<TChildsDesc>()->mChildren[0].mName, HS("a"));

  // "attract" "none" turns the target dummy on; without "attach" "use_target_dummy" counts for nothing.
  EXPECT_TRUE(fxs->FindDesc(HS("orbit"), -1)->GetComponent<TAnimatedObjectDesc>()->mUseTargetDummy);
  EXPECT_FALSE(fxs->FindDesc(HS("plain"), -1)->GetComponent<TAnimatedObjectDesc>()->mUseTargetDummy);
  const TSoundDesc* beep = fxs->FindDesc(HS("beep"), -1)->GetComponent<TSoundDesc>();
  ASSERT_NE(beep, nullptr);
  EXPECT_EQ(beep->mFiles.size(), 1u);
  EXPECT_EQ(beep->mTags.size(), 2u);
  EXPECT_FLOAT_EQ(beep->mVolume, 0.5f);
  EXPECT_TRUE(beep->mCancellable);
}

TEST_F(EffectsTest, ALaterFileOverridesEntriesAndFreesTheOnesItReplaces) {
  const u32 before = fxs->GetDescCount();
  WriteFile("more.txt", "{ .muzzle { .time 2 } .hit { .class { .player { .time 3 } } } .fresh { } }");
  ASSERT_TRUE(fx->Load(resFileId("more.txt")));
  EXPECT_EQ(fxs->GetDescCount(), before + 1);
  EXPECT_EQ(fxs->FindDesc(HS("muzzle"), -1)->mTime, 2000u);
  EXPECT_EQ(fxs->FindDesc(HS("muzzle"), -1)->GetComponent<TParticleSystemDesc>(), nullptr);
  EXPECT_EQ(fxs->FindDesc(HS("hit"), 0)->mTime, 3000u);
  // A description with no part is stored all the same.
  EXPECT_NE(fxs->FindDesc(HS("fresh"), -1), nullptr);
}

TEST_F(EffectsTest, HostileFilesAreRefusedOrReadAsDefaults) {
  const struct {
    const char* text;
    bool loads;
  } files[] = {
      {"[ 1 2 3 ]", false},
      {"\"text\"", false},
      {"{ .a 5 .b [ 1 ] .c { .time \"long\" .particle_system 7 .childs [ 1 2 ] .trace { .time -5 } } }", true},
      {"{ .d { .time 9000000 .childs { .x 9000000 .y -3 } .sound { .file [ 1 \"\" ] .tag 5 .volume \"loud\" } } }",
       true},
      {"{ .e { .default 4 } .f { .class [ 1 ] .animated_object { .attract { .mode spiral } .instances_per_entity 2.5 } "
       "} }",
       true},
  };
  for (const auto& f : files) {
    WriteFile("bad.txt", f.text);
    EXPECT_EQ(fx->Load(resFileId("bad.txt")), f.loads) << f.text;
  }
  EXPECT_FALSE(fx->Load(resFileId("missing.txt")));
  EXPECT_FALSE(fx->Load(resFileId("../outside.txt")));
  const TEffectDesc* c = fxs->FindDesc(HS("c"), -1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mTime, 0u);
  EXPECT_EQ(c->GetComponent<TTraceDesc>()->mTime, 0u);
  const TEffectDesc* d = fxs->FindDesc(HS("d"), -1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mTime, 0xFFFFFFFFu);
  EXPECT_EQ(d->GetComponent<TChildsDesc>()->mLongestDelay, 0xFFFFFFFFu);
  EXPECT_TRUE(d->GetComponent<TSoundDesc>()->mFiles.empty());
  EXPECT_FLOAT_EQ(d->GetComponent<TSoundDesc>()->mVolume, 1.0f);
  EXPECT_EQ(fxs->FindDesc(HS("f"), -1)->GetComponent<TAnimatedObjectDesc>()->mAttractMode, 3);
  // The huge delays still run out: the instance ends rather than waiting for ever on a wrapped count.
  Launch("d");
  EXPECT_EQ(fxs->GetChilds().size(), 1u);
}

TEST_F(EffectsTest, AnEffectsLifeStepByStep) {
  const s32 id = Launch("burst");
  EXPECT_EQ(id, 0);
  std::vector<std::vector<u32>> trace{Counts()};
  for (int i = 0; i < 5; ++i) {
    Tick();
    trace.push_back(Counts());
  }
  // The particle system lives 100 ms (four steps of 33), the tracer 150 ms (five).
  const std::vector<std::vector<u32>> expected = {{1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 1, 0},
                                                  {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}};
  EXPECT_EQ(trace, expected);
}

TEST_F(EffectsTest, ChildrenLaunchOnTheStepTheirDelayFallsIn) {
  Launch("pair");
  std::vector<u32> traces, childs;
  for (int i = 0; i < 4; ++i) {
    Tick();
    traces.push_back(fxs->GetTraces().size());
    childs.push_back(fxs->GetChilds().size());
  }
  EXPECT_EQ(traces, (std::vector<u32>{1, 1, 2, 2}));
  EXPECT_EQ(childs, (std::vector<u32>{1, 1, 0, 0}));
}

TEST_F(EffectsTest, AChildLaunchingChildrenGrowsTheListWithoutSteppingTheNewcomers) {
  // An effect whose child is itself: every step launches one more and ends the one before. The
  // newcomer appended while the list is stepped waits for the next step (else this never ends).
  Launch("echo");
  for (int i = 1; i <= 20; ++i) {
    Tick();
    ASSERT_EQ(fxs->GetChilds().size(), 1u);
    EXPECT_EQ(fxs->GetChilds()[0].mElapsed, 0u);
    EXPECT_EQ(fxs->GetNextId(), 1 + i);
  }
}

TEST_F(EffectsTest, UnknownNamesStillTakeIdsThatCancelAndUpdateIgnore) {
  TMsgLaunchEffect launch;
  launch.mName = "no_such_effect";
  LevelChannel()->SendMessage(launch);
  EXPECT_EQ(launch.mInstance, 0);
  launch.mInstance = -1;
  LevelChannel()->SendMessage(launch);
  EXPECT_EQ(launch.mInstance, 1);
  launch.mName = nullptr;
  LevelChannel()->SendMessage(launch);
  EXPECT_EQ(launch.mInstance, 2);
  TMsgUpdateEffect update;
  update.mInstance = 1;
  LevelChannel()->SendMessage(update);
  EXPECT_EQ(update.mFound, 0);
  LevelChannel()->SendMessage(TMsgCancelEffect{1});
  EXPECT_EQ(Counts(), (std::vector<u32>{0, 0, 0, 0, 0}));

  // A running animated object is found, restarted and cancelled by its id.
  launch.mName = "one";
  LevelChannel()->SendMessage(launch);
  Tick(10);
  update.mInstance = launch.mInstance;
  update.mRestart = 1;
  LevelChannel()->SendMessage(update);
  EXPECT_EQ(update.mFound, 1);
  EXPECT_EQ(fxs->GetAnimatedObjects()[0].mRemaining, 1000u);
  LevelChannel()->SendMessage(TMsgCancelEffect{launch.mInstance});
  EXPECT_TRUE(fxs->GetAnimatedObjects().empty());
}

TEST_F(EffectsTest, SoundsWaitForTheSoundModuleAndOnlyCancellableOnesCancel) {
  const s32 id = Launch("beep");
  ASSERT_EQ(fxs->GetSounds().size(), 1u);
  fxs->Cancel(id);
  EXPECT_TRUE(fxs->GetSounds().empty());
  Launch("hit", Create("hero", 0x10000000u));  // the player's override: a sound part with no file
  EXPECT_EQ(fxs->GetSounds().size(), 1u);
  Tick();
  EXPECT_TRUE(fxs->GetSounds().empty());
}

// What the effects ask of the game's sound module, played on the sound module's silent output.
class SoundManagerStandIn : public CWeakRefTarget {
 public:
  SoundManagerStandIn() : mChannel("SoundManager") {
    mChannel.RegisterCallback<TMsgPlaySound>(this, &SoundManagerStandIn::OnPlay);
    mChannel.RegisterCallback<TMsgRemoveSound>(this, &SoundManagerStandIn::OnRemove);
  }
  void OnPlay(const TMsgPlaySound* msg) {
    plays.push_back(std::string(msg->mFile.GetNameId().c_str()) + " " + msg->mTag.c_str() + " " +
                    std::to_string(msg->mRange));
    const sndSoundData data = bank.GetSound(msg->mFile);
    if (data.IsValid() && msg->mPlayed) *msg->mPlayed = voices.Play(data, false, 0.0f);
  }
  void OnRemove(const TMsgRemoveSound* msg) { removed.push_back(msg->mFile.GetNameId().c_str()); }
  CChannel mChannel;
  sndBank bank{snd::GetSoundCache()};
  sndChannel voices = snd::GetDevice().CreateChannel(4, 0.5f);
  std::vector<std::string> plays, removed;
};

TEST_F(EffectsTest, SoundsPlayOnTheSoundModuleUntilTheyStopAndTheirFilesAreDroppedWithTheirDescriptions) {
  sal::SetSilentAudioOut(true);
  ASSERT_EQ(snd::GetModule()->Init(), 0);
  std::filesystem::create_directories(mTmp / "snd");
  const std::string wave = WaveHeader(TWaveSpec{16, 1, 1, 1000, 16}) + Chunk("data", std::string(20000, '\x01'));
  WriteFile("snd/a.wav", wave);
  WriteFile("snd/b.wav", wave);
  auto* manager = new SoundManagerStandIn();
  std::vector<std::string>& removed = manager->removed;
  WriteFile("sfx.txt",
            "{ .chirp { .sound { .file [ @\"snd/a.wav\" @\"snd/b.wav\" ] .cancellable 1 .volume 0.5 .tag { .player p } } }"
            "  .hum { .sound { .file @\"snd/a.wav\" .loop 1 } } }");
  ASSERT_TRUE(fx->Load(resFileId("sfx.txt")));

  const s32 chirp = Launch("chirp", Create("hero", 0x10000000u));
  const s32 hum = Launch("hum");
  ASSERT_EQ(fxs->GetSounds().size(), 2u);
  // The player's tag for a player's effect, none for an effect of no type.
  ASSERT_EQ(manager->plays.size(), 2u);
  EXPECT_EQ(manager->plays[0].substr(1), " p 0.000000");
  EXPECT_EQ(manager->plays[1], "a  0.000000");
  EXPECT_TRUE(fxs->GetSounds()[0].mSound.IsValid());
  EXPECT_TRUE(fxs->GetSounds()[1].mSound.IsValid());
  Tick(3);
  EXPECT_EQ(fxs->GetSounds().size(), 2u);  // still playing
  // Only a cancellable sound stops on cancel; one stopped otherwise ends with the next step.
  sndSound chirped = fxs->GetSounds()[0].mSound;
  fxs->Cancel(hum);
  fxs->Cancel(chirp);
  ASSERT_EQ(fxs->GetSounds().size(), 1u);
  EXPECT_EQ(chirped.GetState(), 2u);
  sndSound hummed = fxs->GetSounds()[0].mSound;
  hummed.Stop();
  Tick();
  EXPECT_TRUE(fxs->GetSounds().empty());

  // A description replaced by a later file, and every one at the end, drop the files they named.
  WriteFile("sfx2.txt", "{ .hum { .trace { .time 10 } } }");
  ASSERT_TRUE(fx->Load(resFileId("sfx2.txt")));
  EXPECT_EQ(removed, (std::vector<std::string>{"a"}));
  const s32 again = Launch("chirp");
  ASSERT_EQ(fxs->GetSounds().size(), 1u);
  sndSound left = fxs->GetSounds()[0].mSound;
  (void)again;
  fxs->UnloadAll();
  EXPECT_EQ(left.GetState(), 2u);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "a", "b", "beep"}));

  chirped = hummed = left = sndSound();
  delete manager;
  snd::GetDevice().ReleaseVoices();
  snd::GetModule()->Shutdown();
  sal::SetSilentAudioOut(false);
}

TEST_F(EffectsTest, ShotEffectsHangOnTheMuzzleOfTheWeaponThatFired) {
  WriteFile("gun.obj",
            "{ .Scene { .Childs { .Gun { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Muzzle { .Type Frame .Properties { .Position [ 0 -0.5 0.1 ] } } } } } } }");
  FlushLoading(10);  // the scene the presentations hang in
  CEntity* gunner = Create("gunner", 0x30000000u);
  ASSERT_NE(gunner, nullptr);
  CInventory* inventory = gunner->GetComponent<CInventory>();
  ASSERT_NE(inventory, nullptr);
  const s32 gun = inventory->FindItemByName("flaregun", false);
  ASSERT_NE(gun, -1);
  gunner->mChannel.SendMessage(TMsgSwapWeapon{0, 1, gunner->mId, -1, gun});
  const CWeaponCarpet* carpet = inventory->GetItem(gun)->GetComponent<CWeaponCarpet>();
  ASSERT_NE(carpet, nullptr);
  ASSERT_FALSE(carpet->GetMuzzleNode().IsEmpty());

  TMsgShootResult shot;
  shot.mFirerId = gunner->mId;
  shot.mWeaponIndex = CEntityDescLibrary::Get()->GetDescIndex("flaregun", nullptr);
  shot.mOrigin = TVec(9, 9, 9);
  shot.mPoint = TVec(0, 10, 0);
  LevelChannel()->SendMessage(shot);
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 1u);
  const CEffectSystem::TAnimatedObjectInstance& flare = fxs->GetAnimatedObjects()[0];
  EXPECT_EQ(flare.mOwner.Get(), gunner);
  EXPECT_EQ(flare.mObject.GetFrame().GetParent(), carpet->GetMuzzleNode());

  // A node asked of a weapon is searched in the object it holds.
  CEntity* weapon = inventory->GetItem(gun);
  ASSERT_TRUE(weapon->GetComponent<CEntityCarpet>()->GetSceneObject().IsEmpty());
  Launch("tip", weapon);
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 2u);
  EXPECT_EQ(fxs->GetAnimatedObjects()[1].mObject.GetFrame().GetParent(),
            carpet->GetVisualsObject(0).GetFrame().Find(HS("Muzzle"), 1));
}

TEST_F(EffectsTest, PooledAnimatedObjectsAreReusedPerOwnerOrGlobally) {
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  const s32 first = Launch("one", hero);
  gNowMs += 100;
  const s32 second = Launch("one", hero, TVec(5, 0, 0));
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 1u);
  EXPECT_EQ(fxs->GetAnimatedObjects()[0].mPosition, TVec(5, 0, 0));
  // The reused instance answers to the launch that moved it, so its caller can update and cancel it.
  EXPECT_FALSE(fxs->UpdateEffect(first, TVec(), nullptr, false));
  EXPECT_TRUE(fxs->UpdateEffect(second, TVec(), nullptr, false));
  // Time out: the pooled instance stays, disabled, for the next launch.
  Tick(40);
  EXPECT_EQ(fxs->GetAnimatedObjects().size(), 1u);

  for (int i = 0; i < 3; ++i) {
    gNowMs += 100;
    Launch("two", nullptr, TVec(float(i), 0, 0));
  }
  std::vector<float> xs;
  for (const auto& ao : fxs->GetAnimatedObjects())
    if (ao.mPart == fxs->FindDesc(HS("two"), -1)->GetComponent<TAnimatedObjectDesc>()) xs.push_back(ao.mPosition.x);
  // The third launch moved the one placed longest ago.
  EXPECT_EQ(xs, (std::vector<float>{2, 1}));
}

TEST_F(EffectsTest, AngularAttractEndsOnceCloseEnough) {
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  Launch("pull", hero, TVec(3, 0, 0));
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 1u);
  int steps = 0;
  while (!fxs->GetAnimatedObjects().empty() && steps < 100) {
    Tick();
    ++steps;
  }
  // 2 s would be 61 steps; the object reaches 0.5 units from the hero sooner.
  EXPECT_LT(steps, 61);
  EXPECT_GT(steps, 40);
}

TEST_F(EffectsTest, EffectObjectsPlayTheirAnimationAndAttractedOnesKeepTheirScale) {
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelStartLoading, qotNetInt64(), mLevel.get()});
  WriteFile("flag.obj",
            "{ .Scene { .Childs { .Flag { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Cloth { .Type Frame } } } } } }");
  // Eleven frames over one second.
  std::vector<float> positions, rotations;
  for (int f = 0; f <= 10; ++f) {
    positions.insert(positions.end(), {0.3f * float(f), 0, 0});
    rotations.insert(rotations.end(), {0, 0, 0, 1});
  }
  WriteFile("wave.anm",
            anmtest::Anim(".duration 11 .framerate 11 .Version 7 .Character 1",
                          anmtest::Header({anmtest::Node("Character", -1, 1, ".Positions 0 .Rotations 0")}),
                          ".Positions " + anmtest::Group("RawFloatSample", anmtest::Floats(positions), {0}) +
                              " .Rotations " + anmtest::Group("RawFloatSample", anmtest::Floats(rotations), {0})));
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  AssertCapture reports;
  Launch("wave");
  Launch("still");
  Launch("pull", hero, TVec(3, 0, 0));
  Launch("still");
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 4u);
  // The animation that does not read is named, once.
  int said = 0;
  for (const TAssertReport& r : reports.Reports()) said += r.message.find("none.anm") != std::string::npos;
  EXPECT_EQ(said, 1);
  const gfxScnObj wave = fxs->GetAnimatedObjects()[0].mObject;
  ASSERT_FALSE(wave.IsEmpty());

  // From the start, at speed 1, looping.
  gfx::CAnimLayerList* list = wave.Get()->GetCurrentAnimLayerList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetBase(), nullptr);
  EXPECT_FALSE(list->GetBase()->IsIdle());
  const anm::TStateGetter info = list->GetAnimation().GetInfo();
  ASSERT_FALSE(info.IsEmpty());
  EXPECT_FLOAT_EQ(info.GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(info.GetTime(), 0.0f);
  list->Update(1250);
  EXPECT_FALSE(list->GetAnimation().GetInfo().IsFinished());
  EXPECT_NEAR(list->GetAnimation().GetInfo().GetTime(), 250.0f, 1.0f);

  // An animation that does not read leaves its object still; only the attracted one has a scale
  // controller, at unit scale.
  gfx::CAnimLayerList* still = fxs->GetAnimatedObjects()[1].mObject.Get()->GetCurrentAnimLayerList();
  EXPECT_TRUE(!still || !still->GetBase() || still->GetBase()->IsIdle());
  EXPECT_EQ(wave.GetController(), nullptr);
  const gfx::CScaleController* scale =
      gfx::CScaleController::Cast(fxs->GetAnimatedObjects()[2].mObject.GetController());
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->GetScale(), TVec(1, 1, 1));
}

TEST_F(EffectsTest, InEntityObjectModeTheEffectTakesOverTheOwnersObjectAndItsGlide) {
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelStartLoading, qotNetInt64(), mLevel.get()});
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  CEntityCarpet* carpet = hero->GetComponent<CEntityCarpet>();
  ASSERT_FALSE(carpet->GetSceneObject().IsEmpty());
  TMsgUpdateEffect update;
  update.mInstance = Launch("possess", hero);
  update.mEntityId = s32(hero->mId);
  EXPECT_TRUE(carpet->GetInterpolation());
  LevelChannel()->SendMessage(update);
  EXPECT_EQ(update.mFound, 1);
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 1u);
  EXPECT_EQ(fxs->GetAnimatedObjects()[0].mObject.Get(), carpet->GetSceneObject().Get());
  EXPECT_FALSE(carpet->GetInterpolation());
  // Timed out, the instance stays with the object it took over.
  Tick(40);
  EXPECT_EQ(fxs->GetAnimatedObjects().size(), 1u);
}

TEST_F(EffectsTest, CancelLeavesTheOwnersPresentationAsTheTimeOutDoes) {
  // Loading gives the level its scene, where the entities' and the effects' groups live.
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelStartLoading, qotNetInt64(), mLevel.get()});
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  ASSERT_FALSE(hero->GetComponent<CEntityCarpet>()->GetSceneObject().IsEmpty());
  const s32 id = Launch("stuck", hero);
  ASSERT_EQ(fxs->GetParticleSystems().size(), 1u);
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 1u);
  const gfxScnObj ps = fxs->GetParticleSystems()[0].mObject;
  const gfxScnObj ao = fxs->GetAnimatedObjects()[0].mObject;
  ASSERT_FALSE(ps.IsEmpty());
  const s32 linkedPs = ps.GetRefCount();
  fxs->Cancel(id);
  // Detached from the group and no longer followed by the carpet: only this test's handles remain.
  EXPECT_EQ(ps.GetRefCount(), 1) << "was " << linkedPs;
  EXPECT_EQ(ao.GetRefCount(), 1);
}

TEST_F(EffectsTest, TheManagerLaunchesWhatTheLevelsMessagesAsk) {
  // Created: the description's effects, in order, owned by the new entity (the hero's two tracers).
  CEntity* hero = Create("hero", 0x10000000u);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(fxs->GetTraces().size(), 2u);
  EXPECT_EQ(fxs->GetLocalPlayer(), hero);

  // Level ready to play: "start".
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), mLevel.get()});
  EXPECT_EQ(fxs->GetTraces().size(), 3u);

  // Damage to the player: a camera shake, then "player_damaged".
  Recorder shake;
  shake.Listen<TMsgShakeCamera>(&hero->mChannel, "shake");
  TMsgDamageDone damage;
  damage.mVictimId = hero->mId;
  damage.mDamage = 5.0f;
  LevelChannel()->SendMessage(damage);
  EXPECT_EQ(shake.Got<TMsgShakeCamera>().size(), 1u);
  EXPECT_EQ(fxs->GetTraces().size(), 4u);
  damage.mDamage = 0.0f;
  LevelChannel()->SendMessage(damage);
  EXPECT_EQ(fxs->GetTraces().size(), 4u);

  // An explosion of the barrel's description.
  TMsgExplosion boom;
  boom.mValue = u32(CEntityDescLibrary::Get()->GetDescIndex("barrel", nullptr));
  EntitiesChannel()->SendMessage(boom);
  EXPECT_EQ(fxs->GetTraces().size(), 5u);
  // With the developers' drawer: the blast's two radii as spheres.
  {
    CDebugDrawerModule drawer;
    gDebugDrawerModule = &drawer;
    boom.mPosition = TVec(1, 2, 3);
    boom.mInnerRadius = 2.0f;
    boom.mOuterRadius = 5.0f;
    EntitiesChannel()->SendMessage(boom);
    gDebugDrawerModule = nullptr;
    ASSERT_EQ(drawer.GetSpheres().size(), 2u);
    EXPECT_EQ(drawer.GetSpheres()[0].mCentre, TVec(1, 2, 3));
    EXPECT_EQ(drawer.GetSpheres()[0].mRadius, 2.0f);
    EXPECT_EQ(drawer.GetSpheres()[0].mSegments1, 24u);
    EXPECT_EQ(drawer.GetSpheres()[0].mColour1.a, 0.75f);
    EXPECT_EQ(drawer.GetSpheres()[1].mRadius, 5.0f);
    EXPECT_EQ(drawer.GetSpheres()[1].mColour1.g, 1.0f);
  }
  EXPECT_EQ(fxs->GetTraces().size(), 6u);
  boom.mValue = 0xFFFFFFFFu;
  EntitiesChannel()->SendMessage(boom);
  EXPECT_EQ(fxs->GetTraces().size(), 6u);

  // A bounce belongs to the local player.
  TMsgProjectileBounced bounce;
  bounce.mDesc = hero->mDescription;
  EntitiesChannel()->SendMessage(bounce);
  ASSERT_EQ(fxs->GetAnimatedObjects().size(), 1u);
  EXPECT_EQ(fxs->GetAnimatedObjects()[0].mOwner.Get(), hero);

  // Releasing shoot while reloading launches nothing; after the reload it launches once.
  const u32 traces = fxs->GetTraces().size();
  TMsgActionEvent event;
  event.mEvent = 4;
  hero->mChannel.SendMessage(event);
  TMsgReload reload;
  reload.mState = 0;
  hero->mChannel.SendMessage(reload);
  event.mEvent = 7;
  hero->mChannel.SendMessage(event);
  EXPECT_EQ(fxs->GetTraces().size(), traces);
  reload.mState = 3;
  hero->mChannel.SendMessage(reload);
  hero->mChannel.SendMessage(event);
  hero->mChannel.SendMessage(event);
  EXPECT_EQ(fxs->GetTraces().size(), traces + 1);
}

TEST_F(EffectsTest, ImpactsOnTheLevelAndOnCharacters) {
  const s32 quill = CEntityDescLibrary::Get()->GetDescIndex("quill", nullptr);
  const s32 plain = CEntityDescLibrary::Get()->GetDescIndex("plain_gun", nullptr);
  ASSERT_GE(quill, 0);
  ASSERT_GE(plain, 0);
  auto launched = [&]() {
    std::vector<std::string> names;
    for (const auto& t : fxs->GetTraces())
      for (const auto& entry : fxs->GetGlobalDescs())
        if (entry.second->GetComponent<TTraceDesc>() == t.mPart) names.push_back(entry.first.c_str());
    // Names are case-insensitive: the spelling kept is whichever was interned first.
    for (std::string& n : names)
      for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return names;
  };
  // A wall hit: the weapon's impact, else the plain one; a shot that hit nothing shows none.
  LevelChannel()->SendMessage(TMsgLevelImpact{TVec(1, 1, 1), TVec(0, 0, 1), 0, quill});
  LevelChannel()->SendMessage(TMsgLevelImpact{TVec(1, 1, 1), TVec(0, 0, 1), 0, plain});
  LevelChannel()->SendMessage(TMsgLevelImpact{TVec(1, 1, 1), TVec(0, 0, 1), -1, quill});
  EXPECT_EQ(launched(), (std::vector<std::string>{"splat", "bullet_impact"}));
  // A character hit: its own damage effects for the weapon's tags, then the weapon's for its tags.
  CEntity* foe = Create("foe", 0x20000000u);
  ASSERT_NE(foe, nullptr);
  TMsgShootResult shot;
  shot.mTargetId = foe->mId;
  shot.mWeaponIndex = quill;
  foe->mChannel.SendMessage(shot);
  EXPECT_EQ(launched(), (std::vector<std::string>{"splat", "bullet_impact", "ouch", "sparks"}));
}

}  // namespace

TEST_F(EffectsTest, AnEffectsFileThatCannotBeReadIsReportedAndTheLevelGoesOn) {
  AssertCapture reports;
  ASSERT_TRUE(NewLevel()->Init(
      qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ fx_manager ] .effects [ \"fx.txt\" \"lost.txt\" ] }"),
      nullptr));
  ASSERT_NE(mLevel->GetComponent<CFXManager>(), nullptr);
  int said = 0;
  for (const TAssertReport& r : reports.Reports()) said += r.message.find("lost.txt") != std::string::npos;
  EXPECT_EQ(said, 1);
}

}  // namespace qoz::test
