// The level: descriptions, the components a description asks for, the load handshake, the
// per-tick, render and post-update sequences, the level cache, the end of a match and unloading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Entities/ComponentMessages.h"
#include "LevelFixture.h"
#include "Nav/CRcNavMesh.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = CLevelDesc::TName;

std::vector<std::string> Names(const dtl::vector<TName>& list) {
  std::vector<std::string> out;
  for (const TName& n : list) out.push_back(n.c_str());
  return out;
}

TEST_F(LevelTest, DescriptionModulesAndTriggers) {
  struct Case {
    const char* text;
    u32 flags;
    std::vector<std::string> init, start;
  } cases[] = {
      {"{ .scene \"a.txt\" }", 0x1F, {"init"}, {"start"}},
      {"{ .modules [ ] }", 0, {"init"}, {"start"}},
      {"{ .modules [ HUD nav_mesh unknown ] }", 0x14, {"init"}, {"start"}},
      {"{ .modules [ fx_manager match_controller ] }", 0x3, {"init"}, {"start"}},
      {"{ .modules HUD }", 0x1F, {"init"}, {"start"}},  // not a list: the default stays
      {"{ .triggers { .init [ a a init ] } }", 0x1F, {"a", "init"}, {"start"}},
      {"{ .triggers { .init b .start [ ] } }", 0x1F, {"b"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CLevelDesc* desc = Desc(c.text);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetFlags(), c.flags);
    EXPECT_EQ(Names(desc->GetInitTriggers()), c.init);
    EXPECT_EQ(Names(desc->GetStartTriggers()), c.start);
  }
}

TEST_F(LevelTest, DescriptionSettingsAndSections) {
  resFileId defaultHud;
  ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(3, &defaultHud));
  const CLevelDesc* desc = Desc(
      "{ .profiles { .default { .effects \"dev.fx\" .hud \"dev.hud\" .shadow true } }"
      "  .scene \"s.txt\" .physics \"p.txt\" .entities \"arena\" .minimap \"m.png\""
      "  .effects [ \"a.fx\" \"b.fx\" ] .fog { .HeightNear 3 } .bloom { .intensity 2 }"
      "  .navmesh_params { } .visual_class ink .minimap_origin [ 1.5 2 ] .rgb_scale 0.5 }");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->GetFileId(CLevelDesc::kFileScene), resFileId("s.txt"));
  EXPECT_EQ(desc->GetFileId(CLevelDesc::kFilePhysics), resFileId("p.txt"));
  EXPECT_EQ(desc->GetFileId(CLevelDesc::kFileEntities), resFileId("arena"));
  EXPECT_EQ(desc->GetFileId(CLevelDesc::kFileMinimap), resFileId("m.png"));
  EXPECT_TRUE(desc->GetFileId(CLevelDesc::kFileNavMesh).IsEmpty());
  // Outside the table: an empty file id, not whatever lies past it.
  EXPECT_TRUE(desc->GetFileId(8).IsEmpty());
  EXPECT_TRUE(desc->GetFileId(0xFFFFFFFFu).IsEmpty());
  // The section's effects come first and the lists add up.
  ASSERT_EQ(desc->GetEffectsFileCount(), 3u);
  EXPECT_EQ(desc->GetEffectsFileId(0), resFileId("dev.fx"));
  EXPECT_EQ(desc->GetEffectsFileId(2), resFileId("b.fx"));
  EXPECT_TRUE(desc->GetEffectsFileId(3).IsEmpty());
  // The node's own keys are read after the section: no "hud" of its own gives the default back.
  EXPECT_EQ(desc->GetHudFileId(), defaultHud);
  EXPECT_TRUE(desc->GetData().mShadow);
  // The game parameters leave fog and bloom off: their values are not read.
  EXPECT_FALSE(desc->GetData().mFogEnabled);
  EXPECT_EQ(desc->GetData().mFogHeightNear, 0.0f);
  EXPECT_FALSE(desc->GetData().mBloomEnabled);
  EXPECT_EQ(desc->GetData().mBloomIntensity, 0.0f);
  EXPECT_FALSE(desc->GetData().mAdjustEntryPortals);
  EXPECT_STREQ(desc->GetVisualClass(), "ink");
  EXPECT_EQ(desc->GetDefaultCamera(), TName("default"));
  EXPECT_EQ(desc->GetData().mMinimapOrigin.x, 1.5f);
  EXPECT_EQ(desc->GetData().mRgbScale, 0.5f);

  const CLevelDesc* plain = Desc("{ .hud \"own.hud\" .default_camera top }");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetData().mAdjustEntryPortals);
  EXPECT_EQ(plain->GetHudFileId(), resFileId("own.hud"));
  EXPECT_EQ(plain->GetVisualClass(), nullptr);
  EXPECT_EQ(plain->GetDefaultCamera(), TName("top"));

  EXPECT_EQ(Desc("5"), nullptr);
  EXPECT_EQ(Desc("{ .profiles { .default 7 } .scene \"s.txt\" }"), nullptr);
}

TEST_F(LevelTest, FogAndBloomWhenTheGameAllowsThem) {
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  datatest::TextRes doc("{ .unlock_price_mods { } .stats { .fog_enabled [ 1 ] .bloom_enabled [ 1 ] } }");
  ASSERT_TRUE(params->Load(doc.root()));
  const CLevelDesc* desc =
      Desc("{ .fog { .map \"fog.png\" .HeightNear 3 .DepthFar 80 } .bloom { .intensity 2 .threshold 0.5 } }");
  ASSERT_NE(desc, nullptr);
  const CLevelDesc::TData& d = desc->GetData();
  EXPECT_TRUE(d.mFogEnabled);
  EXPECT_EQ(d.mFogMap, resFileId("fog.png"));
  EXPECT_EQ(d.mFogHeightNear, 3.0f);
  EXPECT_EQ(d.mFogDepthNear, 0.0f);
  EXPECT_EQ(d.mFogHeightScale, 100.0f);
  EXPECT_EQ(d.mFogDepthFar, 80.0f);
  EXPECT_TRUE(d.mBloomEnabled);
  EXPECT_EQ(d.mBloomIntensity, 2.0f);
  EXPECT_EQ(d.mBloomThreshold, 0.5f);
  // Present but no dictionary: off.
  const CLevelDesc* flat = Desc("{ .fog 1 .bloom [ ] }");
  ASSERT_NE(flat, nullptr);
  EXPECT_FALSE(flat->GetData().mFogEnabled);
  EXPECT_FALSE(flat->GetData().mBloomEnabled);
}

TEST_F(LevelTest, InitRefusals) {
  UseMatchParams();
  struct Case {
    const char* text;  // null: no description
    bool presentation, effects, match;
  } cases[] = {
      {nullptr, false, false, false},
      {"{ .modules [ HUD ] }", false, false, false},
      // Refused after the presentation, effects manager and match controller were attached.
      {"{ .scene \"scene.txt\" .modules [ fx_manager match_controller nav_mesh ] }", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    CLevel* level = NewLevel();
    Recorder seen;
    seen.Listen<TMsgLevelStatusChanged>(LevelChannel(), "status");
    EXPECT_FALSE(level->Init(qotNetInt64(1LL), c.text ? Desc(c.text) : nullptr, nullptr));
    EXPECT_FALSE(level->IsLoaded());
    EXPECT_EQ(level->GetComponent<CLevelCarpet>() != nullptr, c.presentation);
    EXPECT_EQ(level->GetComponent<CFXManager>() != nullptr, c.effects);
    EXPECT_EQ(level->GetComponent<CMatchController>() != nullptr, c.match);
    EXPECT_EQ(level->GetEntityMgr(), nullptr);
    Flush(4);
    level->Unload();
    EXPECT_TRUE(seen.trace.empty());  // no status 2, and Unload does nothing
    mLevel.reset();
  }
}

TEST_F(LevelTest, ComponentsFollowTheModules) {
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  EXPECT_NE(level->GetComponent<CLevelCarpet>(), nullptr);
  EXPECT_NE(level->GetComponent<CBotManager>(), nullptr);
  EXPECT_NE(level->GetEntityMgr(), nullptr);
  EXPECT_EQ(level->GetComponent<CFXManager>(), nullptr);
  EXPECT_EQ(level->GetComponent<CMatchController>(), nullptr);
  EXPECT_EQ(level->GetComponent<CHUD>(), nullptr);
  // A second Init leaves the loaded level as it is.
  EXPECT_FALSE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"other.txt\" }"), nullptr));
  EXPECT_TRUE(level->IsLoaded());

  CLevel* withFx = NewLevel();
  ASSERT_TRUE(withFx->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ fx_manager ] .effects [ \"a.fx\" \"\" ] }"), nullptr));
  ASSERT_NE(withFx->GetComponent<CFXManager>(), nullptr);
  EXPECT_EQ(withFx->GetComponent<CFXManager>()->GetEffectsFileCount(), 1u);
  EXPECT_TRUE(withFx->GetComponent<CFXManager>()->IsLoadingFinished());
}

// A bot count left at -1 (the player level's default, which the match configuration settles before a
// match) reaches the level as no bots, never as a count past what a match holds.
TEST_F(LevelTest, ABotCountLeftAtTheLevelsDefaultMakesNoBots) {
  TMatchConfig settings;
  settings.mBotCount = -1;
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), &settings));
  ASSERT_NE(level->GetComponent<CBotManager>(), nullptr);
  EXPECT_EQ(level->GetComponent<CBotManager>()->GetBotCount(), 0u);
  for (const TAssertReport& report : mAsserts.Reports())
    EXPECT_EQ(report.message.find("bots asked for"), std::string::npos) << report.message;
}

// A navigation mesh whose files do not load is destroyed again and the level refused.
TEST_F(LevelTest, NavigationMeshThatDoesNotLoad) {
  CLevel* level = NewLevel();
  EXPECT_FALSE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .nav_mesh \"n\" .nav_mesh_links \"l\" }"),
                           nullptr));
  EXPECT_EQ(level->GetComponent<CRcNavMesh>(), nullptr);
  EXPECT_EQ(level->GetNavigation(), nullptr);
  EXPECT_EQ(level->GetEntityMgr(), nullptr);
}

TEST_F(LevelTest, LoadHandshakeThenTicks) {
  UseMatchParams();
  CLevel* level = NewLevel();
  Recorder statuses;
  statuses.Listen<TMsgLevelStatusChanged>(LevelChannel(), "status");
  ASSERT_TRUE(level->Init(qotNetInt64(77LL), Desc("{ .scene \"scene.txt\" .modules [ match_controller ] }"), nullptr));
  // Ticks before play reach nothing.
  Recorder early;
  early.Listen<TMsgOnTick>(LevelChannel(), "tick");
  early.Listen<TMsgUpdateController>(EntitiesChannel(), "controller");
  LevelChannel()->SendMessage(TMsgOnTick{5, LevelTickTimeMs(5)});
  EXPECT_EQ(early.trace, (std::vector<std::string>{"tick"}));
  EXPECT_EQ(level->GetCurrentTick(), 0u);

  FlushLoading(10);
  auto sequence = [&] {
    std::vector<s32> out;
    for (const TMsgLevelStatusChanged& m : statuses.Got<TMsgLevelStatusChanged>()) out.push_back(m.mStatus);
    return out;
  };
  EXPECT_EQ(sequence(), (std::vector<s32>{2, 3, 4, 6}));
  EXPECT_TRUE(level->GetComponent<CLevelCarpet>()->IsSceneLoaded());
  EXPECT_EQ(level->GetComponent<CLevelCarpet>()->GetSceneGroupCount(), 1u);

  Recorder play;
  play.Listen<TMsgLinkCameraToEntity>(LevelChannel(), "camera");
  play.Listen<TMsgFadeScreen>(LevelChannel(), "fade");
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);
  EXPECT_EQ(sequence(), (std::vector<s32>{2, 3, 4, 6, 7, 8, 9}));
  EXPECT_EQ(statuses.Got<TMsgLevelStatusChanged>()[5].mNetId, qotNetInt64(77LL));
  EXPECT_TRUE(level->IsTicking());
  // No player entity: the camera is linked to no entity rather than read through a null pointer.
  ASSERT_EQ(play.Got<TMsgLinkCameraToEntity>().size(), 1u);
  EXPECT_EQ(play.Got<TMsgLinkCameraToEntity>()[0].mEntityId, -1);
  ASSERT_EQ(play.trace, (std::vector<std::string>{"camera", "fade"}));
  EXPECT_EQ(play.Got<TMsgFadeScreen>()[0].mFadeType, 0);
  EXPECT_EQ(play.Got<TMsgFadeScreen>()[0].mTime, 1.0f);

  Recorder tick;
  tick.Listen<TMsgUpdateController>(EntitiesChannel(), "controller");
  tick.Listen<TMsgUpdateActions>(EntitiesChannel(), "actions");
  tick.Listen<TMsgUpdateAwards>(EntitiesChannel(), "awards");
  tick.Listen<TMsgUpdateMotor>(EntitiesChannel(), "motor");
  tick.Listen<TMsgUpdateAnimator>(EntitiesChannel(), "animator");
  tick.Listen<TMsgUpdateMatchController>(LevelChannel(), "match");
  tick.Listen<TMsgEndOfTickEvents>(LevelChannel(), "end");
  Recorder wrongChannel;
  wrongChannel.Listen<TMsgUpdateMatchController>(EntitiesChannel(), "match on Entities");
  wrongChannel.Listen<TMsgUpdateActions>(LevelChannel(), "actions on Level");
  early.Clear();
  LevelChannel()->SendMessage(TMsgOnTick{30, LevelTickTimeMs(30)});
  // What registered for the tick before play hears it first.
  EXPECT_EQ(early.trace, (std::vector<std::string>{"tick", "controller"}));
  EXPECT_EQ(tick.trace,
            (std::vector<std::string>{"controller", "actions", "awards", "motor", "animator", "match", "end"}));
  EXPECT_TRUE(wrongChannel.trace.empty());
  EXPECT_EQ(tick.Got<TMsgUpdateAnimator>()[0].mTick, 30u);
  EXPECT_EQ(tick.Got<TMsgEndOfTickEvents>()[0].mTimeMs, 1000u);
  EXPECT_EQ(level->GetCurrentTick(), 30u);

  // Status 9 again registers nothing twice.
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), level});
  tick.Clear();
  LevelChannel()->SendMessage(TMsgOnTick{31, LevelTickTimeMs(31)});
  EXPECT_EQ(tick.trace.size(), 7u);

  Recorder frame;
  frame.Listen<TMsgRenderEntities>(EntitiesChannel(), "entities");
  frame.Listen<TMsgRenderHUD>(LevelChannel(), "hud");
  frame.Listen<TMsgRenderLevelCarpet>(LevelChannel(), "carpet");
  frame.Listen<TMsgOnPostUpdateHUD>(LevelChannel(), "post hud");
  frame.Listen<TMsgOnPostUpdate>(EntitiesChannel(), "post entities");
  LevelChannel()->SendMessage(TMsgOnRender{7});
  LevelChannel()->SendMessage(TMsgOnPostUpdate{16});
  EXPECT_EQ(frame.trace, (std::vector<std::string>{"entities", "hud", "carpet", "post hud", "post entities"}));
  EXPECT_EQ(frame.Got<TMsgRenderLevelCarpet>()[0].mValue, 7u);
  EXPECT_EQ(frame.Got<TMsgOnPostUpdateHUD>()[0].mValue, 16);

  statuses.Clear();
  level->Unload();
  EXPECT_EQ(sequence(), (std::vector<s32>{10, 11}));
  EXPECT_EQ(level->GetEntityMgr(), nullptr);
  EXPECT_EQ(level->GetComponent<CLevelCarpet>(), nullptr);
  tick.Clear();
  LevelChannel()->SendMessage(TMsgOnTick{32, LevelTickTimeMs(32)});
  EXPECT_TRUE(tick.trace.empty());
  level->Unload();
  EXPECT_EQ(sequence(), (std::vector<s32>{10, 11}));
}

TEST_F(LevelTest, TickTimeWrapsIn32Bits) {
  EXPECT_EQ(LevelTickTimeMs(0), 0u);
  EXPECT_EQ(LevelTickTimeMs(30), 1000u);
  EXPECT_EQ(LevelTickTimeMs(4294968u), u32(4294968u * 1000u) / 30u);  // the product wraps first
}

TEST_F(LevelTest, SceneWithoutItsInitTriggerFailsToLoad) {
  WriteFile("bare.txt", "{ .Groups { } .Triggers { .start @\"s.trg\" } }");
  CLevel* level = NewLevel();
  Recorder statuses;
  statuses.Listen<TMsgLevelStatusChanged>(LevelChannel(), "status");
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"bare.txt\" .modules [ ] }"), nullptr));
  Flush(10);
  std::vector<s32> got;
  for (const TMsgLevelStatusChanged& m : statuses.Got<TMsgLevelStatusChanged>()) got.push_back(m.mStatus);
  EXPECT_EQ(got, (std::vector<s32>{2, 3, 5}));
  EXPECT_FALSE(level->GetComponent<CLevelCarpet>()->IsSceneLoaded());
}

TEST_F(LevelTest, LevelCacheKeepsTheLevelStats) {
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  const u32 score = GetStatId("team_score");
  level->GetStats().DefineStat(score, 12.0f, 1.0f, 0);

  TLevelCacheData empty;
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&empty});
  EXPECT_EQ(level->GetStats().GetStat(score, -1.0f), 12.0f);

  TLevelCacheData cache;
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, false});
  ASSERT_NE(cache.GetComponent<TLevelCache>(), nullptr);
  level->GetStats().DefineStat(score, 3.0f, 1.0f, 0);
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, false});  // refilled, not stacked
  level->GetStats().Clear();
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&cache});
  EXPECT_EQ(level->GetStats().GetStat(score, -1.0f), 3.0f);
}

TEST_F(LevelTest, EndOfMatchRemovesTheHud) {
  game::CChannel controls("Controls");
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ HUD ] }"), nullptr));
  CHUD* hud = level->GetComponent<CHUD>();
  ASSERT_NE(hud, nullptr);
  Recorder cancels;
  cancels.Listen<TMsgCancelHUDControls>(&controls, "cancel");
  mApplication->SendMessage(TMsgEndMatch{});
  EXPECT_EQ(level->GetComponent<CHUD>(), nullptr);
  ASSERT_EQ(cancels.Got<TMsgCancelHUDControls>().size(), 1u);
  EXPECT_EQ(cancels.Got<TMsgCancelHUDControls>()[0].mControl, -1);
  EXPECT_NE(level->GetEntityMgr(), nullptr);
  mApplication->SendMessage(TMsgEndMatch{});
  EXPECT_EQ(cancels.Got<TMsgCancelHUDControls>().size(), 1u);
}

}  // namespace
}  // namespace qoz::test
