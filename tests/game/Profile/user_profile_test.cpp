// The user profile: its tree in both forms and in the save file's root, the deprecated path, the date
// packing, tokens, the player profiles it keeps and activates, the upload schedule by save class and
// a new device's starting coins.
#include "App/AppMessages.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileMessages.h"
#include "ProfileFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;
using TText = qot::HashStringCS;
using K = std::vector<std::string>;

const char* const kUserProfile =
    "{ .version 3.0 .user_stats { .score [ add 9 ] } .active 1"
    "  .profiles [ { .name \"ann\" .Alias \"Ann\" .body_type female .stats { } }"
    "              { .name \"bo\" .Alias \"Bo\" .body_type male .stats { .experience_points [ add 40 ] } }"
    "              { .name \"broken\" .stats { } } ]"
    "  .coin_wallets { .coin_type \"Premium\" .total_money 60 .wallets { .Deals { .amount 60 } } }"
    "  .daily_reward { .daily_reward_reward 3 .daily_reward_date_day 16 .daily_reward_date_month 12"
    "                  .daily_reward_date_year 2026 }"
    "  .game_center \"G:1\" .facebook 17 .com91 \"c91\""
    "  .push_notification [ \"tok-b\" \"\" \"tok-a\" ]"
    "  .achievements { .done [ first_blood ] } .iap_status [ 1 2 ]"
    "  .upload_date_time [ 1062617419 167772160 ]"
    "  .upload_count { .\"dev-1\" 4 .\"dev-2\" 1 } }";

TEST_F(ProfileTest, AUserProfileLoadsEveryPart) {
  CUserProfile u;
  ASSERT_TRUE(u.Load(Doc(kUserProfile), 1));
  EXPECT_EQ(u.GetVersion(), 3.0f);
  EXPECT_FALSE(u.IsDeprecated());
  EXPECT_EQ(u.GetUserStat(STAT_SCORE), 9.0f);
  ASSERT_EQ(u.GetPlayerProfileCount(), 2u);  // the one without a body type is dropped
  EXPECT_STREQ(u.GetPlayerProfile(1)->GetName(), "bo");
  // The active index is read; activating it is the caller's.
  EXPECT_EQ(u.GetActiveIndex(), 1);
  EXPECT_EQ(u.GetActivePlayerProfile()->GetAttachedChannel(), nullptr);
  EXPECT_EQ(u.GetCoinWallets()->GetTotal(), 60u);
  u32 day, month, year;
  u.GetDailyRewardDate(&day, &month, &year);
  EXPECT_EQ(u.GetDailyReward(), 3u);
  EXPECT_EQ(day * 1000000 + month * 10000 + year, 16u * 1000000 + 12u * 10000 + 2026u);
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), "G:1");
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_FACEBOOK).c_str(), "");  // not a string
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_COM91).c_str(), "c91");
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_USER_ID).c_str(), "");
  ASSERT_EQ(u.GetPushTokenCount(), 2u);
  EXPECT_STREQ(u.GetPushToken(0).c_str(), "tok-a");
  EXPECT_STREQ(u.GetPushToken(2).c_str(), "");
  res::CRes achievements;
  ASSERT_TRUE(u.GetStoredTree(0, &achievements));
  EXPECT_EQ(resLock(&achievements).DictFind("done").GetSize(), 1u);
  EXPECT_FALSE(u.GetStoredTree(5, &achievements));
  EXPECT_FALSE(u.GetStoredTree(0, nullptr));
  // [second word, first word]: 2026-12-16 10:22 and 20 seconds.
  const qot::TDateTime* date = u.GetUploadDateTime();
  EXPECT_EQ(date->Year(), 2026u);
  EXPECT_EQ(date->Month(), 12u);
  EXPECT_EQ(date->Day(), 16u);
  EXPECT_EQ(date->Hour(), 10u);
  EXPECT_EQ(date->Minute(), 22u);
  EXPECT_EQ(date->Second(), 5u);
  EXPECT_EQ(u.GetUploadCount(TText("dev-1")), 4u);
  EXPECT_EQ(u.GetUploadCount(TText("DEV-1")), 0u);
  EXPECT_EQ(u.GetUploadCountEntries(), 2u);
  EXPECT_STREQ(u.GetUploadCountKey(1).c_str(), "dev-2");

  // The reduced form leaves the full-only parts as they were.
  CUserProfile r;
  ASSERT_TRUE(r.Load(Doc(kUserProfile), 0));
  EXPECT_EQ(r.GetDailyReward(), 0u);
  EXPECT_EQ(r.GetUploadCountEntries(), 0u);
  EXPECT_FALSE(r.GetStoredTree(0, &achievements) && resLock(&achievements).IsValid());
  EXPECT_EQ(r.GetCoinWallets()->GetWalletCount(), 0u);
  EXPECT_EQ(r.GetUploadDateTime()->Year(), 2026u);
}

TEST_F(ProfileTest, TheDatePacking) {
  // Hand-packed: 2014-07-09 13:47:31. Second word: year 2014 << 19 | 7 << 15 | 9 << 10 | 13 << 5 | 47 >> 1;
  // first word: (47 & 1) << 31 | 31 << 25.
  const u32 second = (2014u << 19) | (7u << 15) | (9u << 10) | (13u << 5) | 23u;
  const u32 first = (1u << 31) | (31u << 25);
  CUserProfile u;
  ASSERT_TRUE(u.Load(Doc("{ .profiles [ ] .upload_date_time [ " + std::to_string(second) + " " + std::to_string(first) +
                         " ] }"),
                     1));
  const qot::TDateTime* d = u.GetUploadDateTime();
  EXPECT_EQ(d->Year(), 2014u);
  EXPECT_EQ(d->Month(), 7u);
  EXPECT_EQ(d->Day(), 9u);
  EXPECT_EQ(d->Hour(), 13u);
  EXPECT_EQ(d->Minute(), 47u);
  EXPECT_EQ(d->Second(), 31u);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(u.Save(root, 0));
  EXPECT_EQ(root("upload_date_time").GetSize(), 2u);
  EXPECT_EQ(root("upload_date_time").Item(0u).AsUInt(0), second);
  EXPECT_EQ(root("upload_date_time").Item(1u).AsUInt(0), first);
  // Three elements are no date: the one held stays.
  CUserProfile v;
  v.Load(Doc("{ .profiles [ ] .upload_date_time [ 1 2 3 ] }"), 1);
  EXPECT_EQ(v.GetUploadDateTime()->mWords[0], 0u);
  EXPECT_EQ(v.GetUploadDateTime()->mWords[1], 0u);
  // Counting a save stamps the date and the device.
  TClock::sDate.Set(2027, 2, 3, 4, 5, 6);
  v.CountUpload(TText("dev"));
  v.CountUpload(TText("dev"));
  EXPECT_EQ(v.GetUploadDateTime()->Packed(), TClock::sDate.Packed());
  EXPECT_EQ(v.GetUploadCount(TText("dev")), 2u);
}

TEST_F(ProfileTest, UserProfileTreesInTheirKeyOrder) {
  CUserProfile u;
  ASSERT_TRUE(u.Load(Doc(kUserProfile), 1));
  u.SetToken(TOKEN_TYPE_WEIBO, TText("w"));
  res::EditRes full, reduced;
  res::CEditResRef f = full.GetRoot(), r = reduced.GetRoot();
  ASSERT_TRUE(u.Save(f, 1));
  ASSERT_TRUE(u.Save(r, 0));
  EXPECT_EQ(Keys(f), (K{"version", "user_stats", "active", "profiles", "coin_wallets", "daily_reward", "game_center",
                        "weibo", "com91", "push_notification", "achievements", "iap_status", "upload_date_time",
                        "upload_count"}));
  EXPECT_EQ(Keys(r), (K{"version", "user_stats", "active", "profiles", "coin_wallets", "game_center", "weibo", "com91",
                        "push_notification", "upload_date_time"}));
  EXPECT_EQ(Keys(f("daily_reward")), (K{"daily_reward_reward", "daily_reward_date_day", "daily_reward_date_month",
                                        "daily_reward_date_year"}));
  EXPECT_EQ(f("profiles").GetSize(), 2u);
  // The reduced form holds the active profile only, itself reduced.
  ASSERT_EQ(r("profiles").GetSize(), 1u);
  EXPECT_STREQ(r("profiles").Item(0u)("name").AsString(""), "bo");
  EXPECT_TRUE(r("profiles").Item(0u)("missions_claims").IsEmpty());
  EXPECT_EQ(Keys(r("coin_wallets")), (K{"coin_type", "total_money"}));
  EXPECT_EQ(f("push_notification").Item(1u).AsString(""), std::string("tok-b"));
  EXPECT_EQ(Keys(f("upload_count")), (K{"dev-1", "dev-2"}));

  // Read back and written again, the full tree is the same.
  CUserProfile back;
  ASSERT_TRUE(back.Load(Flatten(full), 1));
  res::EditRes again;
  res::CEditResRef a = again.GetRoot();
  ASSERT_TRUE(back.Save(a, 1));
  EXPECT_EQ(edittest::Write(a), edittest::Write(f));

  // No active profile: an empty "profiles", "active" still written.
  u.SetActivePlayerProfile(-1);
  res::EditRes none;
  res::CEditResRef n = none.GetRoot();
  ASSERT_TRUE(u.Save(n, 0));
  EXPECT_EQ(n("profiles").GetSize(), 0u);
  EXPECT_EQ(n("active").AsInt(0), -1);
}

TEST_F(ProfileTest, TheSaveFilesRoot) {
  CUserProfile u;
  ASSERT_TRUE(u.Load(Doc(kUserProfile), 1));
  TProfileStats stats;
  stats.mRegisterDate = 20261216;
  stats.mSegments.push_back("whales");
  stats.mSegments.push_back("");
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(WriteProfileSaveTree(root, stats, "user-7", &u));
  EXPECT_EQ(Keys(root), (K{"profile_stats", "user_id", "profile"}));
  EXPECT_EQ(Keys(root("profile_stats")), (K{"register_date", "segments"}));
  EXPECT_STREQ(root("profile_stats")("segments").Item(1u).AsString("?"), "");

  TProfileStats readStats;
  TText user;
  CUserProfile back;
  ASSERT_TRUE(ReadProfileSaveTree(Flatten(tree), &readStats, &user, &back));
  EXPECT_EQ(readStats.mRegisterDate, 20261216u);
  ASSERT_EQ(readStats.mSegments.size(), 2u);
  EXPECT_STREQ(readStats.mSegments[0].c_str(), "whales");
  EXPECT_STREQ(user.c_str(), "user-7");
  EXPECT_EQ(back.GetPlayerProfileCount(), 2u);

  // No user id, no profile: the stats alone.
  res::EditRes bare;
  res::CEditResRef b = bare.GetRoot();
  ASSERT_TRUE(WriteProfileSaveTree(b, TProfileStats(), nullptr, nullptr));
  EXPECT_EQ(Keys(b), (K{"profile_stats"}));
  EXPECT_FALSE(TProfileStats().UnSerialize(Doc("{ .other 1 }")));
}

TEST_F(ProfileTest, ADeprecatedProfileKeepsItsVersionAndTokensOnly) {
  UseParams(".minimum_profile_version 2.5");
  CUserProfile u;
  EXPECT_TRUE(u.Load(Doc("{ .game_center \"g\" .profiles [ { .name \"a\" .body_type male .stats { } } ]"
                         "  .user_stats { .score [ add 3 ] } .coin_wallets { .total_money 9 }"
                         "  .daily_reward { .daily_reward_reward 4 } }"),
                     1));
  EXPECT_TRUE(u.IsDeprecated());
  EXPECT_EQ(u.GetVersion(), 0.0f);
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), "g");
  EXPECT_EQ(u.GetPlayerProfileCount(), 0u);
  EXPECT_EQ(u.GetUserStat(STAT_SCORE), 0.0f);
  EXPECT_EQ(u.GetCoinWallets()->GetTotal(), 0u);
  EXPECT_EQ(u.GetDailyReward(), 0u);
  // The flag lasts; an empty lock answers it; the save file's root leaves such a profile out.
  EXPECT_TRUE(u.Load(resLock(), 1));
  EXPECT_FALSE(CUserProfile().Load(resLock(), 1));
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  WriteProfileSaveTree(root, TProfileStats(), "x", &u);
  EXPECT_EQ(Keys(root), (K{"profile_stats", "user_id"}));

  // At the minimum: current.
  CUserProfile current;
  EXPECT_TRUE(current.Load(Doc("{ .version 2.5 .profiles [ ] }"), 1));
  EXPECT_FALSE(current.IsDeprecated());
  // Without "profiles": false, after the version, tokens and stats.
  CUserProfile noList;
  EXPECT_FALSE(noList.Load(Doc("{ .version 3 .facebook \"f\" .user_stats { .score [ add 2 ] } }"), 1));
  EXPECT_STREQ(noList.GetToken(TOKEN_TYPE_FACEBOOK).c_str(), "f");
  EXPECT_EQ(noList.GetUserStat(STAT_SCORE), 2.0f);
}

TEST_F(ProfileTest, TokenTypesAndTokens) {
  const std::pair<s32, const char*> names[] = {{0, "user_id"}, {1, "game_center"}, {4, "uniqueDeviceId"},
                                               {5, "push_notification"}, {6, "com91"}, {7, "UNKNOWN TOKEN TYPE"},
                                               {-1, "UNKNOWN TOKEN TYPE"}};
  for (const auto& [type, name] : names) {
    EXPECT_STREQ(TokenTypeName(type), name);
    if (type >= 0 && type < 7) EXPECT_EQ(TokenTypeFromName(name), type);
  }
  EXPECT_EQ(TokenTypeFromName("UNIQUEDEVICEID"), 4);
  EXPECT_EQ(TokenTypeFromName("twitter"), -1);
  const std::pair<const char*, s32> primary[] = {{"iOS", 1}, {"Android", 2}, {"RenRen", 6}, {"Linux", 1}};
  for (const auto& [platform, type] : primary) EXPECT_EQ(PrimaryTokenTypeOf(platform), type) << platform;
  struct Row {
    const char* platform;
    bool supported[8];  // types 0 .. 7
  } rows[] = {{"iOS", {false, true, true, true, false, false, false, false}},
              {"Android", {false, false, true, false, false, false, false, false}},
              {"RenRen", {false, false, false, true, false, false, false, false}},
              {"Linux", {false, true, true, true, false, false, false, false}}};
  for (const Row& r : rows)
    for (s32 type = 0; type < 8; ++type) EXPECT_EQ(IsTokenTypeSupportedOn(type, r.platform), r.supported[type]) << r.platform << type;
  // The build's platform is "iOS".
  EXPECT_EQ(GetPrimaryTokenType(), TOKEN_TYPE_GAME_CENTER);
  EXPECT_TRUE(IsPrimaryTokenType(TOKEN_TYPE_GAME_CENTER));

  CUserProfile u;
  u.ResetUploadTimer();
  const u64 due = u.GetLastChangeTime();
  u.SetToken(TOKEN_TYPE_UNIQUE_DEVICE_ID, TText("dev"));
  u.SetToken(TOKEN_TYPE_USER_ID, TText("u"));
  EXPECT_EQ(u.GetLastChangeTime(), due);  // nothing, and no schedule
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_UNIQUE_DEVICE_ID).c_str(), "");
  u.SetToken(TOKEN_TYPE_PUSH_NOTIFICATION, TText("p"));
  u.SetToken(TOKEN_TYPE_PUSH_NOTIFICATION, TText("p"));
  EXPECT_EQ(u.GetPushTokenCount(), 1u);
  u.SetToken(TOKEN_TYPE_FACEBOOK, TText("f1"));
  u.SetToken(TOKEN_TYPE_FACEBOOK, TText("f2"));
  EXPECT_STREQ(u.GetToken(TOKEN_TYPE_FACEBOOK).c_str(), "f2");
}

TEST_F(ProfileTest, SaveClassesAndTheUploadSchedule) {
  const std::pair<s32, u32> delays[] = {{0, 3600000}, {1, 60000}, {2, 30000}, {3, 5000}, {4, 1000}, {5, 0}, {-1, 0}};
  for (const auto& [saveClass, delay] : delays) EXPECT_EQ(SaveClassDelay(saveClass), delay) << saveClass;
  const std::pair<const char*, s32> classes[] = {
      {"score", 0},           {"zintar", 0},          {"matchmaking_elo", 1}, {"rateThisApp_dontShow", 1},
      {"experience_points", 2}, {"Reminder_To-Enable_Notifications", 2}, {"grind_coins", 4}, {"premium_coins", 4},
      {"life", 4}};
  for (const auto& [name, saveClass] : classes) EXPECT_EQ(StatSaveClass(GetStatId(name)), saveClass) << name;
  EXPECT_EQ(StatSaveClass(kInvalidStatId), 4);

  CUserProfile u;
  EXPECT_TRUE(u.IsUploadDue());  // a new profile at once
  u.ResetUploadTimer();
  EXPECT_FALSE(u.IsUploadDue());
  TClock::sMs = 1000 + 3600000;
  EXPECT_TRUE(u.IsUploadDue());  // an hour later
  u.ResetUploadTimer();
  TClock::sMs += 100;
  u.AddUserStat(STAT_SCORE, 1.0f);  // class 0: an earlier due time stays
  EXPECT_FALSE(u.IsUploadDue());
  u.AddUserStat(STAT_PREMIUM_COINS, 5.0f);  // class 4: within a second
  TClock::sMs += 999;
  EXPECT_FALSE(u.IsUploadDue());
  TClock::sMs += 1;
  EXPECT_TRUE(u.IsUploadDue());
  EXPECT_EQ(u.GetUserStat(STAT_PREMIUM_COINS), 5.0f);
  u.SetUserStat(STAT_SCORE, 40.0f);
  EXPECT_EQ(u.GetUserStat(STAT_SCORE), 40.0f);
  EXPECT_EQ(u.GetLastChangeTime(), TClock::sMs);

  // The active player profile's own schedule and change count too.
  u.ResetUploadTimer();
  u.AddPlayerProfile(Doc("{ .name \"a\" .body_type male .stats { } }"));
  u.SetActivePlayerProfile(0);
  u.ResetUploadTimer();
  EXPECT_FALSE(u.IsUploadDue());
  TClock::sMs += 50;
  u.GetActivePlayerProfile()->AddStat(STAT_GRIND_COINS, 5.0f, "test");
  EXPECT_EQ(u.GetLastChangeTime(), TClock::sMs);
  TClock::sMs += 1000;
  EXPECT_TRUE(u.IsUploadDue());
  u.ResetUploadTimer();
  EXPECT_FALSE(u.IsUploadDue());
}

TEST_F(ProfileTest, PlayerProfilesAddedActivatedMovedAndRemoved) {
  std::vector<std::pair<u8, CPlayerProfile*>> sets;
  struct TLog : CWeakRefTarget {
    std::vector<std::pair<u8, CPlayerProfile*>>* sets;
    void OnSet(const TMsgPlayerProfileSet* m) { sets->emplace_back(m->mActive, m->mProfile); }
  } log;
  log.sets = &sets;
  mApplication->RegisterCallback<TMsgPlayerProfileSet>(&log, &TLog::OnSet);

  CUserProfile u;
  EXPECT_EQ(u.AddPlayerProfile(Doc("{ .name \"nobody\" }")), -1);
  for (const char* name : {"ann", "bo", "cy"})
    EXPECT_EQ(u.AddPlayerProfile(Doc(std::string("{ .name \"") + name + "\" .body_type male .stats { } }")),
              s32(u.GetPlayerProfileCount() - 1));
  EXPECT_EQ(u.GetActivePlayerProfile(), nullptr);
  EXPECT_EQ(u.SelectPlayerProfileByName("BO"), 1);
  CPlayerProfile* bo = u.GetPlayerProfile(1);
  EXPECT_EQ(bo->GetAttachedChannel(), mApplication.get());
  EXPECT_EQ(u.SelectPlayerProfileByName("dee"), -1);
  EXPECT_EQ(u.GetActiveIndex(), 1);

  // Moved to the front, the active profile keeps its index pointing at it.
  EXPECT_EQ(u.MovePlayerProfileToFront(1), 0);
  EXPECT_EQ(u.GetActiveIndex(), 0);
  EXPECT_EQ(u.GetActivePlayerProfile(), bo);
  EXPECT_EQ(u.MovePlayerProfileToFront(2), 0);  // cy to the front, bo to index 2
  EXPECT_EQ(u.GetActivePlayerProfile(), bo);
  EXPECT_EQ(u.GetActiveIndex(), 2);
  EXPECT_EQ(u.MovePlayerProfileToFront(3), -1);

  // Removing another profile keeps bo active at its new index; removing bo leaves none.
  EXPECT_EQ(u.RemovePlayerProfile(0), 1);
  EXPECT_EQ(u.GetActivePlayerProfile(), bo);
  EXPECT_EQ(bo->GetAttachedChannel(), mApplication.get());
  EXPECT_EQ(u.RemovePlayerProfile(1), -1);
  EXPECT_EQ(u.GetActivePlayerProfile(), nullptr);
  EXPECT_EQ(u.GetPlayerProfileCount(), 1u);
  EXPECT_EQ(u.RemovePlayerProfile(5), -1);
  u.SetActivePlayerProfile(0);
  u.SetActivePlayerProfile(7);
  EXPECT_EQ(u.GetActiveIndex(), -1);
  EXPECT_EQ(sets.back().first, 0);
}

TEST_F(ProfileTest, ANewDeviceGetsItsStartingPremiumCoins) {
  CUserProfile fresh, loaded;
  ASSERT_TRUE(loaded.Load(Doc("{ .profiles [ ] .coin_wallets { .total_money 3 .wallets { .Deals { .amount 3 } } } }"), 1));
  mApplication->SendMessage(TMsgGlobalDataLoaded{});
  EXPECT_EQ(fresh.GetCoinWallets()->GetWalletAmount(COIN_SOURCE_GAME_PREMIUM), 25u);
  EXPECT_EQ(loaded.GetCoinWallets()->GetTotal(), 3u);
  mApplication->SendMessage(TMsgGlobalDataLoaded{});
  EXPECT_EQ(fresh.GetCoinWallets()->GetTotal(), 25u);
}

}  // namespace
}  // namespace qoz::test
