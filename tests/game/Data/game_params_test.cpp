// The game parameters document: typed lookups with the platform section, tuning values through the
// device profiles, URLs, team colours, screenshot parameters, match configurations, unlock prices and
// the GUI provider's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "DataTestRes.h"
#include "Game/CSingletonRepository.h"
#include "qot/tick/Screen.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using datatest::TextRes;
using TId = qot::HashStringNS;

u32 Bits(float f) {
  u32 b;
  std::memcpy(&b, &f, 4);
  return b;
}

class GameParams : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    qot::SetScreenSize(1334, 750);
    params = CGameParams::Get();
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    qot::ResetScreenParameters();
  }
  bool LoadSample() {
    params->CreateData();
    return params->Load(doc.root());
  }
  TextRes doc{datatest::ReadTestFile("game_data/game_params.txt")};
  CGameParams* params = nullptr;
};

TEST_F(GameParams, BeforeTheDataEverythingAnswersItsDefault) {
  EXPECT_STREQ(params->GetString(TId("settings_file"), "def"), "def");
  EXPECT_EQ(params->GetInt(TId("player_name_length"), 4), 4);
  EXPECT_EQ(params->GetURL(TId("FACEBOOK_STORE_URL")), nullptr);
  EXPECT_FLOAT_EQ(params->GetParam(STAT_HURRY_UP_TIMER), 0.0f);
  EXPECT_FLOAT_EQ(params->GetParamByName("hurry_up_timer"), 0.0f);
  EXPECT_EQ(params->GetMatchConfig(1, 1), nullptr);
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(0, 3), 3.0f);
  EXPECT_EQ(Bits(params->GetGrindToPremium(0)), 0x428EDB6Eu);
  EXPECT_FLOAT_EQ(params->GetFirstTeamColor().w, 0.0f);
  EXPECT_FALSE(params->Load(doc.root()));  // no data to load into
}

TEST_F(GameParams, TypedLookupsPreferThePlatformSection) {
  ASSERT_TRUE(doc.ok);
  ASSERT_TRUE(LoadSample());
  EXPECT_STREQ(params->GetString(TId("settings_file"), "def"), "ios_settings");
  EXPECT_STREQ(params->GetString(TId("develop_country"), "dev"), "qa");
  EXPECT_STREQ(params->GetString(TId("show_fps_mode"), ""), "");
  // The platform section holds the key with a cell that is no number: its default, not the main value.
  EXPECT_EQ(params->GetInt(TId("player_name_length"), -1), -1);
  EXPECT_FLOAT_EQ(params->GetFloat(TId("camera_offset_distance"), 0), 2.5f);
  EXPECT_TRUE(params->GetBool(TId("use_ragdolls"), false));
  resLock pickups;
  params->GetLock(pickups, TId("pickups_config"));
  EXPECT_EQ(pickups.DictFind("ammo").AsUInt(0), 3u);
  EXPECT_TRUE(params->GetDrawExplosions());
  EXPECT_TRUE(params->IsDeveloperMode());
  EXPECT_FALSE(params->GetSendMessagesNoGuarantee());

  // The platform's URL table replaces the main one whole.
  EXPECT_STREQ(params->GetURL(TId("facebook_store_url")), "https://store.example/ios");
  EXPECT_EQ(params->GetURL(TId("MAIN_ONLY")), nullptr);

  const GVec4<float> first = params->GetFirstTeamColor();
  EXPECT_FLOAT_EQ(first.x, 1.0f);
  EXPECT_FLOAT_EQ(first.y, 0.0f);
  EXPECT_FLOAT_EQ(first.w, 1.0f);
  EXPECT_FLOAT_EQ(params->GetSecondTeamColor().w, 0.0f);
}

TEST_F(GameParams, TuningValuesYieldToTheDeviceProfile) {
  ASSERT_TRUE(LoadSample());
  EXPECT_FLOAT_EQ(params->GetParam(STAT_HURRY_UP_TIMER), 45.0f);
  EXPECT_FLOAT_EQ(params->GetParam(STAT_SHOW_PROJECTILES), 0.0f);  // always defined as 0
  EXPECT_FLOAT_EQ(params->GetParam(STAT_SCORE), 0.0f);
  EXPECT_FLOAT_EQ(params->GetParamByName("hurry_up_timer"), 0.0f);  // no device profiles yet

  CDeviceProfiles* profiles = CDeviceProfiles::Get();
  ASSERT_NE(profiles, nullptr);
  profiles->Load();  // no file: an empty active profile
  TextRes device("{ .Rig { .stats { .hurry_up_timer [ 30 ] .show_projectiles [ 1 ] } } }");
  class CHost : public IDeviceProfilesHost {
   public:
    void GetDeviceFacts(TDeviceFacts& out) override { out.mModel = "Rig"; }
  } host;
  SetDeviceProfilesHost(&host);
  profiles->GetData()->LoadProfile(device.root(), TId());
  SetDeviceProfilesHost(nullptr);
  EXPECT_FLOAT_EQ(params->GetParam(STAT_HURRY_UP_TIMER), 30.0f);
  EXPECT_FLOAT_EQ(params->GetParam(STAT_SHOW_PROJECTILES), 1.0f);
  EXPECT_FLOAT_EQ(params->GetParam(STAT_RESPAWN_TIME_IN_SECS), 5.0f);
  EXPECT_FLOAT_EQ(params->GetParamByName("Respawn_Time_In_Secs"), 5.0f);
}

TEST_F(GameParams, MatchConfigurations) {
  ASSERT_TRUE(LoadSample());
  const TMatchConfig* dm = params->GetMatchConfig(GAME_MODE_MULTIPLAYER, MATCH_MODE_DEATHMATCH);
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->mGameMode, 1);
  EXPECT_EQ(dm->mMatchMode, 1);
  EXPECT_EQ(dm->mPrivacy, 0);
  EXPECT_EQ(dm->mScoreLimit, 4);
  EXPECT_EQ(dm->mTimeLimit, 6);
  EXPECT_TRUE(dm->mAutoAssist);
  EXPECT_EQ(dm->mBotCount, 3);
  EXPECT_EQ(dm->mLocation, 7);

  const TMatchConfig* tdm = params->GetMatchConfig(1, 0);
  ASSERT_NE(tdm, nullptr);
  EXPECT_EQ(tdm->mScoreLimit, -1);  // "2600" is no score-limit name
  EXPECT_EQ(tdm->mTimeLimit, -1);
  EXPECT_FALSE(tdm->mAutoAssist);
  EXPECT_EQ(tdm->mLocation, 0);

  const TMatchConfig* single = params->GetMatchConfig(0, 0);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->mTimeLimit, 0);
  EXPECT_EQ(single->mScoreLimit, -1);  // no "score": left open

  EXPECT_EQ(params->GetMatchConfig(0, 1), nullptr);
  EXPECT_EQ(params->GetMatchConfig(2, 0), nullptr);
  EXPECT_EQ(params->GetMatchConfig(-1, 0), nullptr);

  struct Names {
    const char* name;
    s32 time, score;
  };
  for (const Names& n : {Names{"NO", 0, 0}, Names{"10:00", 16, -1}, Names{"9500", -1, 18}, Names{"01:45", 3, -1},
                         Names{"1000", -1, 1}, Names{"no", 0, 0}, Names{"", -1, -1}})
    EXPECT_EQ(TimeLimitFromName(n.name) * 100 + ScoreLimitFromName(n.name), n.time * 100 + n.score) << n.name;
}

TEST_F(GameParams, UnlockPrices) {
  ASSERT_TRUE(LoadSample());
  const s32 weapon = CGameParams::UnlockPriceModTypeFromName("weapon");
  const s32 head = CGameParams::UnlockPriceModTypeFromName("head");
  EXPECT_EQ(weapon, 0);
  EXPECT_EQ(CGameParams::UnlockPriceModTypeFromName("Armor"), 9);
  EXPECT_EQ(CGameParams::UnlockPriceModTypeFromName("DEFAULT"), 19);
  EXPECT_EQ(CGameParams::UnlockPriceModTypeFromName("armor_skin"), 17);
  EXPECT_EQ(CGameParams::UnlockPriceModTypeFromName("hats"), -1);
  EXPECT_EQ(CGameParams::UnlockPriceModTypeFromName(nullptr), -1);

  EXPECT_FLOAT_EQ(params->GetUnlockFactor(weapon, 3), 5.0f);  // the later element of a tier wins
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(weapon, 2), 2.0f);  // its own record lacks the tier
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(head, 2), 2.25f);   // no record: "default"
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(head, 5), 5.0f);
  EXPECT_FLOAT_EQ(params->GetGrindToPremium(weapon), 50.0f);
  EXPECT_EQ(Bits(params->GetGrindToPremium(head)), 0x428EDB6Eu);

  // Without "default" and without a record of the type.
  params->CreateData();
  TextRes noDefault("{ .unlock_price_mods { .weapon { .grind_to_premium 3 } } }");
  ASSERT_TRUE(params->Load(noDefault.root()));
  EXPECT_EQ(Bits(params->GetGrindToPremium(head)), 0x428EDB6Eu);
  EXPECT_FLOAT_EQ(params->GetUnlockFactor(head, 4), 4.0f);
}

TEST_F(GameParams, ScreenshotParameters) {
  ASSERT_TRUE(LoadSample());
  const CGameParams::TScreenshotParams& s = params->GetScreenshotParams();
  EXPECT_STREQ(s.mPath, "../Screenshots");
  EXPECT_EQ(s.mCropOrigin[0], 10);
  EXPECT_EQ(s.mCropOrigin[1], 20);
  EXPECT_EQ(s.mCropSize[0], 65535);  // saturated into 16 bits
  EXPECT_EQ(s.mCropSize[1], 0);
  EXPECT_EQ(s.mResolution[0], 1334);  // the surface size stands in for a missing resolution
  EXPECT_EQ(s.mResolution[1], 750);
  ASSERT_NE(s.mSpecificItems[9], nullptr);
  ASSERT_EQ(s.mSpecificItems[9]->size(), 2u);
  EXPECT_EQ((*s.mSpecificItems[9])[1], TId("armor_b"));
  ASSERT_NE(s.mSpecificItems[1], nullptr);
  EXPECT_TRUE(s.mSpecificItems[1]->empty());
  EXPECT_EQ(s.mSpecificItems[0], nullptr);
  EXPECT_TRUE(s.mArmorSetsOnly);

  // Without an armor list the flag is not read; without the section everything stays zero.
  params->CreateData();
  TextRes noArmor("{ .screenshot_params { .path \"shots\" .resolution [ 640 480 ] .armor_sets_only true } .unlock_price_mods { } }");
  ASSERT_TRUE(params->Load(noArmor.root()));
  EXPECT_STREQ(s.mPath, "shots");
  EXPECT_EQ(s.mResolution[0], 640);
  EXPECT_FALSE(s.mArmorSetsOnly);
  TextRes none("{ .unlock_price_mods { } }");
  ASSERT_TRUE(params->Load(none.root()));
  EXPECT_EQ(s.mPath, nullptr);
  EXPECT_EQ(s.mResolution[0], 0);
}

TEST_F(GameParams, WithoutUnlockPricesTheLookupsKeepTheirDefaults) {
  params->CreateData();
  TextRes partial("{ .settings_file \"x\" .url_config { .A \"a\" } .unlock_price_mods [ ] .stats { .score [ 2 ] } }");
  EXPECT_FALSE(params->Load(partial.root()));
  EXPECT_STREQ(params->GetString(TId("settings_file"), "def"), "def");
  EXPECT_STREQ(params->GetURL(TId("A")), "a");
  EXPECT_FLOAT_EQ(params->GetParam(STAT_SCORE), 2.0f);

  TextRes badStats("{ .stats { .score 2 } .unlock_price_mods { } }");
  params->CreateData();
  EXPECT_FALSE(params->Load(badStats.root()));
  EXPECT_FALSE(params->Load(resLock()));
}

TEST_F(GameParams, GuiProviderAnswers) {
  ASSERT_TRUE(LoadSample());
  CGameParams::TGameParamsProvider& provider = params->GetData()->mProvider;
  EXPECT_STREQ(provider.GetName().c_str(), "GameParamsProvider");
  struct Case {
    const char* binding;
    bool truth;
    float number;
  };
  const Case cases[] = {
      {"[ GameParamsProvider stat hurry_up_timer ]", true, 0.0f},
      {"[ GameParamsProvider stat show_projectiles ]", false, 0.0f},
      {"[ GameParamsProvider stat ]", false, 0.0f},
      {"[ GameParamsProvider developer_mode ]", true, 0.0f},
      {"[ GameParamsProvider camera_offset_distance ]", false, 2.0f},
      {"[ GameParamsProvider player_name_length ]", false, 0.0f},
  };
  for (const Case& c : cases) {
    TextRes binding(c.binding);
    ASSERT_TRUE(binding.ok) << c.binding;
    CGameParams::TGameParamsProvider::TParam param;
    provider.Bind(param, binding.root());
    EXPECT_EQ(provider.QueryBool(param), c.truth) << c.binding;
    EXPECT_FLOAT_EQ(provider.QueryFloat(param), c.number) << c.binding;
  }
}

}  // namespace
