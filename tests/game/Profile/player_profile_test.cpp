// The player profile: its dictionary read and written in both forms, the XP cap, new items, the upload
// schedule, activation on a channel with its free items and messages, and the network form of a
// hand-written vector with its cut-short and hostile cases.
#include <cstring>

#include "Data/StatsMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "ProfileFixture.h"
#include "Shop/ShopMessages.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;
using TEquipmentList = CPlayerProfile::TEquipmentList;

const char* const kFullProfile =
    "{ .name \"vella\" .Alias \"Vella Q\" .body_type \"female\""
    "  .stats { .experience_points [ add 120 ] .matchmaking_elo [ add 1620 ] }"
    "  .new_items [ \"splat\" \"nothing_sold\" \"ink_hood\" ]"
    "  .equipment { .owned { .reed { .count 1 .skin \"gilded_reed\" .equipped_slot 0 } .splat { .count 1 }"
    "                        .ink_hood { .count 1 .equipped_slot 0 } .grenade { .count 3.5 .equipped_slot 0 }"
    "                        .quick_hands { .count 1 } .ghost_item { .count 1 .equipped_slot 0 }"
    "                        .gilded_reed { .count 1 } .coat { .count 1 .equipped_slot 7 } }"
    "               .unlocked [ \"splat\" \"ghost_item\" \"splat\" ]"
    "               .active_rentals { .spear_day 1800000000 .ink_hood 0 }"
    "               .expired_rentals_pending { .spear_day 1700000000 } }"
    "  .missions { .slots [ 1 2 3 ] .note \"kept whole\" }"
    "  .ELO_timestamp_HI 1 .ELO_timestamp_LO 5"
    "  .coin_wallets { .coin_type \"Grind\" .total_money 90 .wallets { .GameGrindSP { .amount 90 } } }"
    "  .missions_claims [ 4 9 ] }";

TEST_F(ProfileTest, AliasNameAndBodyTypeAsLoaded) {
  struct Case {
    const char* text;
    const char* name;
    const char* alias;
    s32 body;
    bool result;
  } cases[] = {
      {"{ .name \" x \" .Alias \"  \" .body_type male .stats { } }", " x ", "NO NAME", BODY_TYPE_MALE, true},
      {"{ .name \"x\" .Alias \"\" .body_type FEMALE .stats { } }", "x", "NO NAME", BODY_TYPE_FEMALE, true},
      {"{ .name \"x\" .body_type female .stats { } }", "x", "NO NAME", BODY_TYPE_FEMALE, true},
      {"{ .Alias \" a \" .body_type female .stats { } }", "", " a ", BODY_TYPE_FEMALE, true},
      // Without a body type the stats are not read and the load fails; the rating still starts.
      {"{ .name \"x\" .Alias \"Ann\" .stats { .score [ add 5 ] } }", "x", "Ann", BODY_TYPE_NONE, false},
      {"{ .name \"x\" .body_type robot .stats { .score [ add 5 ] } }", "x", "NO NAME", BODY_TYPE_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPlayerProfile p;
    EXPECT_EQ(p.Load(Doc(c.text), 1), c.result);
    EXPECT_STREQ(p.GetName(), c.name);
    EXPECT_STREQ(p.GetAlias(), c.alias);
    EXPECT_EQ(p.GetBodyType(), c.body);
    EXPECT_EQ(p.GetStat(STAT_SCORE, -1.0f), -1.0f);
    EXPECT_EQ(p.GetStat(STAT_MATCHMAKING_ELO, 0.0f), 1500.0f);  // "elo_initial_value"
  }
}

TEST_F(ProfileTest, AFullProfileLoadsEveryPart) {
  TClock::sDate.Set(2030, 1, 1, 0, 0, 0);
  CPlayerProfile p;
  ASSERT_TRUE(p.Load(Doc(kFullProfile), 1));
  EXPECT_EQ(p.GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 120.0f);
  EXPECT_EQ(p.GetStat(STAT_MATCHMAKING_ELO, 0.0f), 1620.0f);
  EXPECT_EQ(p.GetRatingTimestamp(), (u64(1) << 32) | 5u);
  ASSERT_NE(p.GetNewItems(), nullptr);
  EXPECT_EQ(std::vector<u32>(p.GetNewItems()->begin(), p.GetNewItems()->end()),
            (std::vector<u32>{Id("splat"), Id("ink_hood")}));
  const TEquipmentList* e = p.GetEquipment();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(p.GetPositionItem(0, 0), s32(Id("reed")));
  EXPECT_EQ(p.GetPositionItem(1, 0), s32(Id("ink_hood")));
  EXPECT_EQ(p.GetPositionItem(2, 0), -1);  // position 7 of body is outside the slot type
  EXPECT_EQ(p.GetItemCount(2, Id("coat")), 1.0f);
  EXPECT_EQ(p.GetItemCount(4, Id("grenade")), 3.5f);
  EXPECT_EQ(p.GetItemCount(7, Id("quick_hands")), 1.0f);
  EXPECT_EQ(*e->mSkins.get(Id("reed")), Id("gilded_reed"));
  // An unknown item is dropped, a repeat kept once.
  EXPECT_EQ(std::vector<u32>(e->mUnlocked[0].begin(), e->mUnlocked[0].end()), (std::vector<u32>{Id("splat")}));
  EXPECT_EQ(*e->mActiveRentals.get(Id("spear_day")), 1800000000u);
  EXPECT_EQ(e->mActiveRentals.size(), 1u);  // an expiry of 0 is no rental
  EXPECT_EQ(*e->mExpiredRentalsPending.get(Id("spear_day")), 1700000000u);
  ASSERT_NE(p.GetMissionsData(), nullptr);
  EXPECT_STREQ(resLock(const_cast<CPlayerProfile::TMissionsData*>(p.GetMissionsData())).DictFind("note").AsString(""),
               "kept whole");
  EXPECT_EQ(p.GetGrindWallets()->GetTotal(), 90u);
  EXPECT_TRUE(p.IsMissionRewardClaimed(9));
  EXPECT_FALSE(p.IsMissionRewardClaimed(5));

  // The reduced form reads identity, stats, positioned items and the wallets' total only; the rating
  // timestamp is the current time.
  CPlayerProfile r;
  ASSERT_TRUE(r.Load(Doc(kFullProfile), 0));
  EXPECT_EQ(r.GetRatingTimestamp(), TClock::sDate.ToSeconds());
  EXPECT_TRUE(r.GetNewItems()->empty());
  EXPECT_EQ(r.GetItemCount(0, Id("splat")), 0.0f);
  EXPECT_EQ(r.GetPositionItem(0, 0), s32(Id("reed")));
  EXPECT_TRUE(r.GetEquipment()->mActiveRentals.empty());
  EXPECT_EQ(r.GetMissionsData(), nullptr);
  EXPECT_EQ(r.GetGrindWallets()->GetWalletCount(), 0u);
  EXPECT_FALSE(r.IsMissionRewardClaimed(9));
}

TEST_F(ProfileTest, NodesOfTheWrongKindFailTheLoadAndKeepWhatCameBefore) {
  CPlayerProfile a;
  EXPECT_FALSE(a.Load(Doc("{ .name \"a\" .body_type male .stats { .score [ add 2 ] } .new_items { }"
                          "  .equipment { .owned { .reed { .count 1 } } } .ELO_timestamp_HI 0 }"), 1));
  EXPECT_EQ(a.GetStat(STAT_SCORE, 0.0f), 2.0f);
  EXPECT_EQ(a.GetItemCount(0, Id("reed")), 0.0f);  // read only while the result holds
  CPlayerProfile b;
  EXPECT_FALSE(b.Load(Doc("{ .name \"b\" .body_type male .stats { } .equipment [ 1 ] }"), 1));
  EXPECT_NE(b.GetRatingTimestamp(), 0u);  // no "_LO": the current time
}

TEST_F(ProfileTest, FullAndReducedDictionariesInTheirKeyOrder) {
  CPlayerProfile p;
  ASSERT_TRUE(p.Load(Doc(kFullProfile), 1));
  res::EditRes full, reduced;
  res::CEditResRef f = full.GetRoot(), r = reduced.GetRoot();
  ASSERT_TRUE(p.Save(f, 1));
  ASSERT_TRUE(p.Save(r, 0));
  using K = std::vector<std::string>;
  EXPECT_EQ(Keys(f), (K{"name", "alias", "body_type", "stats", "new_items", "equipment", "missions", "elo_timestamp_hi",
                        "elo_timestamp_lo", "coin_wallets", "missions_claims"}));
  EXPECT_EQ(Keys(r), (K{"name", "alias", "body_type", "stats", "equipment", "coin_wallets"}));
  // Owned items by slot type, then id; unknown items left out; the skin and position where there are.
  EXPECT_EQ(Keys(f("equipment")), (K{"owned", "unlocked", "active_rentals", "expired_rentals_pending"}));
  const bool reedFirst = Id("reed") < Id("splat");
  EXPECT_EQ(Keys(f("equipment")("owned")), (K{reedFirst ? "reed" : "splat", reedFirst ? "splat" : "reed", "ink_hood", "coat",
                                              "grenade", "quick_hands", "gilded_reed"}));
  EXPECT_EQ(Keys(f("equipment")("owned")("reed")), (K{"count", "skin", "equipped_slot"}));
  EXPECT_EQ(Keys(f("equipment")("owned")("splat")), (K{"count"}));
  EXPECT_EQ(Keys(r("equipment")), (K{"owned"}));
  EXPECT_EQ(Keys(r("equipment")("owned")), (K{"reed", "ink_hood", "grenade"}));
  EXPECT_EQ(Keys(r("coin_wallets")), (K{"coin_type", "total_money"}));
  EXPECT_STREQ(f("body_type").AsString(""), "female");
  EXPECT_EQ(f("elo_timestamp_hi").AsUInt(0), 1u);
  EXPECT_EQ(f("elo_timestamp_lo").AsUInt(0), 5u);

  // Read back, written again: the same tree.
  CPlayerProfile back;
  ASSERT_TRUE(back.Load(Flatten(full), 1));
  res::EditRes again;
  res::CEditResRef a = again.GetRoot();
  ASSERT_TRUE(back.Save(a, 1));
  EXPECT_EQ(edittest::Write(a), edittest::Write(f));

  // Without a name: empty stats, missions, timestamps and wallets, and false.
  CPlayerProfile nameless;
  nameless.SetStat(STAT_SCORE, 3.0f);
  res::EditRes none;
  res::CEditResRef n = none.GetRoot();
  EXPECT_FALSE(nameless.Save(n, 1));
  EXPECT_EQ(Keys(n), (K{"stats", "elo_timestamp_hi", "elo_timestamp_lo", "coin_wallets"}));
  EXPECT_EQ(n("stats").GetSize(), 0u);
}

TEST_F(ProfileTest, ExperienceStopsAtTheLastLevel) {
  UseProgression("{ .levels [ { .xp 0 } { .xp 400 } { .xp 1000 } ] .match_bonus { } }");
  struct Case {
    float held, add, after;
    bool scheduled;
  } cases[] = {{900, 500, 1000, true}, {1200, 500, 1000, true}, {1000, 500, 1000, false}, {100, 50, 150, true},
               {100, -50, 50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    CPlayerProfile p("p");
    p.SetStat(STAT_EXPERIENCE_POINTS, c.held);
    p.ResetUploadTimer();
    TClock::sMs += 10;
    const u64 before = p.GetUploadDue();
    p.AddStat(STAT_EXPERIENCE_POINTS, c.add, "finished_match");
    EXPECT_EQ(p.GetStat(STAT_EXPERIENCE_POINTS, 0.0f), c.after);
    EXPECT_EQ(p.GetUploadDue() != before, c.scheduled);
  }
  // Without levels there is no cap; a change that is no number is refused.
  UseProgression("{ .levels [ ] }");
  CPlayerProfile p("p");
  p.AddStat(STAT_EXPERIENCE_POINTS, 5000.0f, "ingame");
  p.AddStat(STAT_EXPERIENCE_POINTS, std::numeric_limits<float>::quiet_NaN(), "ingame");
  EXPECT_EQ(p.GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 5000.0f);
}

TEST_F(ProfileTest, NewItemsAndTheUploadSchedule) {
  CPlayerProfile p("p");
  EXPECT_TRUE(p.IsUploadDue());  // a new profile is due at once
  p.ResetUploadTimer();
  EXPECT_EQ(p.GetUploadDue(), 1000u + 3600000u);
  EXPECT_FALSE(p.IsUploadDue());

  TClock::sMs = 2000;
  p.SetNewItem(Id("splat"), true);
  EXPECT_EQ(p.GetUploadDue(), 3601000u);  // class 0 from now is later: unchanged
  EXPECT_EQ(p.GetLastChangeTime(), 2000u);
  p.SetStat(STAT_MATCHMAKING_ELO, 1600.0f);  // class 1
  EXPECT_EQ(p.GetUploadDue(), 62000u);
  TClock::sMs = 3000;
  p.SetAlias("Splodge");  // class 4
  EXPECT_EQ(p.GetUploadDue(), 4000u);
  EXPECT_STREQ(p.GetAlias(), "Splodge");
  TClock::sMs = 4000;
  EXPECT_TRUE(p.IsUploadDue());

  p.ResetUploadTimer();
  TClock::sMs = 5000;
  p.SetNewItem(Id("splat"), true);  // already marked: no change, no schedule
  EXPECT_EQ(p.GetLastChangeTime(), 3000u);
  EXPECT_EQ(p.GetNewItems()->size(), 1u);
  EXPECT_TRUE(p.HasNewItems());
  EXPECT_TRUE(p.HasNewItemsInSlot(0));
  EXPECT_FALSE(p.HasNewItemsInSlot(1));
  p.SetNewItem(Id("splat"), false);
  EXPECT_EQ(p.GetLastChangeTime(), 5000u);
  EXPECT_FALSE(p.IsNewItem(Id("splat")));
  p.SetNewItem(Id("splat"), false);
  EXPECT_EQ(p.GetNewItems()->size(), 0u);

  p.SetMissionRewardClaimed(-2, true);
  p.SetMissionRewardClaimed(3, true);
  EXPECT_FALSE(p.IsMissionRewardClaimed(-2));
  EXPECT_TRUE(p.IsMissionRewardClaimed(3));
  p.SetMissionRewardClaimed(3, false);
  EXPECT_FALSE(p.IsMissionRewardClaimed(3));

  // An alias is replaced only where there is one.
  CPlayerProfile nameless;
  nameless.SetAlias("x");
  EXPECT_EQ(nameless.GetAlias(), nullptr);
}

struct TChannelLog : CWeakRefTarget {
  std::vector<std::pair<u8, CPlayerProfile*>> sets;
  std::vector<s32> buys;
  void OnSet(const TMsgPlayerProfileSet* m) { sets.emplace_back(m->mActive, m->mProfile); }
  void OnBuy(const TMsgBuyRequest* m) {
    EXPECT_EQ(m->mFlags, 12u);
    EXPECT_EQ(m->mQuantity, -1);
    EXPECT_EQ(m->mReplyChannel, nullptr);
    buys.push_back(m->mItem);
  }
};

TEST_F(ProfileTest, ActivationOnAChannel) {
  UseProgression("{ .levels [ { .xp 0 } { .xp 100 } { .xp 250 } ] .match_bonus { } }");
  TChannelLog log;
  mApplication->RegisterCallback<TMsgPlayerProfileSet>(&log, &TChannelLog::OnSet);
  mApplication->RegisterCallback<TMsgBuyRequest>(&log, &TChannelLog::OnBuy);
  CPlayerProfile p;
  // A free item with an owned entry of count 0 is not asked for again.
  ASSERT_TRUE(p.Load(Doc("{ .name \"p\" .body_type male .stats { .experience_points [ add 120 ] }"
                         "  .equipment { .owned { .starter_cap { .count 0 } } } }"),
                     1));
  p.SetActive(true, nullptr);
  EXPECT_EQ(p.GetAttachedChannel(), nullptr);
  p.SetActive(true, mApplication.get());
  EXPECT_EQ(p.GetAttachedChannel(), mApplication.get());
  EXPECT_EQ(p.GetStat(STAT_LEVEL, 0.0f), 2.0f);
  EXPECT_EQ(log.sets, (std::vector<std::pair<u8, CPlayerProfile*>>{{1, &p}}));
  EXPECT_EQ(log.buys, (std::vector<s32>{s32(Id("reed"))}));

  // The rating's change stamps the rating timestamp.
  TClock::sDate.Set(2031, 5, 6, 7, 8, 9);
  p.SetStat(STAT_MATCHMAKING_ELO, 1700.0f);
  EXPECT_EQ(p.GetRatingTimestamp(), TClock::sDate.ToSeconds());

  // Missions data: stored whole, answered while there.
  TMsgQueryMissionsData query;
  mApplication->SendMessage(query);
  EXPECT_TRUE(query.mTree.IsEmpty());
  res::EditRes missions;
  res::CEditResRef root = missions.GetRoot();
  root.AddPair(TName("slot"), s32(4));
  TClock::sMs = 7000;
  p.ResetUploadTimer();
  mApplication->SendMessage(TMsgSetMissionsData{&root});
  EXPECT_EQ(p.GetUploadDue(), 7000u + 30000u);
  mApplication->SendMessage(query);
  EXPECT_EQ(query.mTree.DictFind("slot").AsInt(0), 4);

  // Activated again: handlers once, one more notice pair.
  p.SetActive(true, mApplication.get());
  EXPECT_EQ(log.sets.size(), 3u);
  p.SetActive(false, mApplication.get());
  p.SetActive(false, mApplication.get());
  EXPECT_EQ(log.sets.back(), (std::pair<u8, CPlayerProfile*>{0, &p}));
  EXPECT_EQ(log.sets.size(), 4u);
  TMsgQueryMissionsData after;
  mApplication->SendMessage(after);
  EXPECT_TRUE(after.mTree.IsEmpty());
  const u64 stamp = p.GetRatingTimestamp();
  TClock::sDate.Set(2032, 1, 1, 0, 0, 0);
  p.SetStat(STAT_MATCHMAKING_ELO, 1800.0f);
  EXPECT_EQ(p.GetRatingTimestamp(), stamp);
}

// ---- the network form ----

struct TBytes : std::vector<u8> {
  TBytes& U32(u32 v) {
    for (int i = 0; i < 4; ++i) push_back(u8(v >> (8 * i)));
    return *this;
  }
  TBytes& F32(float f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  TBytes& Text(const char* t) {
    U32(u32(std::strlen(t) + 1));
    insert(end(), t, t + std::strlen(t) + 1);
    return *this;
  }
};

class ProfileNetTest : public ProfileTest {
 protected:
  // A player wearing reed (with its skin), ink_hood and grenade, owning two skills.
  std::unique_ptr<CPlayerProfile> Dressed() {
    auto p = std::make_unique<CPlayerProfile>();
    EXPECT_TRUE(p->Load(Doc("{ .name \"vella\" .Alias \"Vella Q\" .body_type female"
                            "  .stats { .experience_points [ add 120 ] .matchmaking_elo [ add 1620 ] }"
                            "  .equipment { .owned { .reed { .count 1 .skin \"gilded_reed\" .equipped_slot 0 }"
                            "    .ink_hood { .count 1 .equipped_slot 0 } .grenade { .count 3 .equipped_slot 0 }"
                            "    .iron_skin { .count 1 } .quick_hands { .count 2 } .splat { .count 1 } } } }"),
                        1));
    return p;
  }
  // The same player as the network form has it, byte for byte.
  TBytes Expected() {
    TBytes b;
    b.Text("vella").Text("Vella Q").U32(1);
    // Worn (weapon, head, gadget), the reed's skin (owned in its own slot type: 0), skills by id.
    const u32 skills[2] = {Id("quick_hands") < Id("iron_skin") ? Id("quick_hands") : Id("iron_skin"),
                           Id("quick_hands") < Id("iron_skin") ? Id("iron_skin") : Id("quick_hands")};
    b.U32(6);
    b.U32(Id("reed")).F32(1).U32(Id("ink_hood")).F32(1).U32(Id("grenade")).F32(3).U32(Id("gilded_reed")).F32(0);
    for (u32 id : skills) b.U32(id).F32(id == Id("quick_hands") ? 2.0f : 1.0f);
    b.F32(1620).F32(120);
    return b;
  }
};

TEST_F(ProfileNetTest, TheNetworkFormByteForByte) {
  auto p = Dressed();
  const TBytes want = Expected();
  std::vector<u8> out(256, 0xEE);
  ASSERT_EQ(p->WriteNet(out.data(), u32(out.size())), want.size());
  EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + want.size()), want);
  // Cut to the room: every prefix is the form's own beginning.
  for (u32 cap : {0u, 3u, 10u, 31u, u32(want.size() - 1)}) {
    std::vector<u8> cut(cap + 4, 0xEE);
    ASSERT_EQ(p->WriteNet(cut.data(), cap), cap);
    EXPECT_EQ(std::vector<u8>(cut.begin(), cut.begin() + cap), std::vector<u8>(want.begin(), want.begin() + cap));
    EXPECT_EQ(cut[cap], 0xEE);
  }

  CPlayerProfile back;
  ASSERT_EQ(back.ReadNet(want.data(), u32(want.size())), want.size());
  EXPECT_STREQ(back.GetName(), "vella");
  EXPECT_STREQ(back.GetAlias(), "Vella Q");
  EXPECT_EQ(back.GetBodyType(), BODY_TYPE_FEMALE);
  EXPECT_EQ(back.GetPositionItem(0, 0), s32(Id("reed")));
  EXPECT_EQ(back.GetPositionItem(4, 0), s32(Id("grenade")));
  EXPECT_EQ(back.GetItemCount(4, Id("grenade")), 3.0f);
  EXPECT_EQ(back.GetItemCount(7, Id("quick_hands")), 2.0f);
  EXPECT_EQ(back.GetPositionItem(12, 0), -1);  // a skin is recorded for its item, never placed
  EXPECT_EQ(*back.GetEquipment()->mSkins.get(Id("reed")), Id("gilded_reed"));
  EXPECT_EQ(back.GetStat(STAT_MATCHMAKING_ELO, 0.0f), 1620.0f);
  EXPECT_EQ(back.GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 120.0f);

  // With the player's id in front.
  TPlayerProfileNet record{p.get(), qotNetInt64(0x0102030405060708ULL)};
  std::vector<u8> withId(300);
  const u32 total = WritePlayerProfileNet(withId.data(), u32(withId.size()), record);
  ASSERT_EQ(total, want.size() + 8);
  EXPECT_EQ(withId[0], 0x08);
  EXPECT_EQ(withId[7], 0x01);
  TPlayerProfileNet read;
  EXPECT_EQ(ReadPlayerProfileNet(&read, withId.data(), total), total);
  EXPECT_EQ(read.mPlayerId.GetValue(), 0x0102030405060708ULL);
  ASSERT_NE(read.mProfile, nullptr);
  EXPECT_STREQ(read.mProfile->GetAlias(), "Vella Q");
  cfg::DestroyObject(0, read.mProfile);
  EXPECT_EQ(WritePlayerProfileNet(withId.data(), 5, record), 5u);
}

TEST_F(ProfileNetTest, CutShortAndHostileForms) {
  const TBytes want = Expected();
  // Cut after the item list: rating and experience read as 0.
  const u32 items = u32(want.size() - 8);
  {
    CPlayerProfile p;
    EXPECT_EQ(p.ReadNet(want.data(), items), items);
    EXPECT_EQ(p.GetStat(STAT_MATCHMAKING_ELO, -1.0f), 0.0f);
    EXPECT_EQ(p.GetStat(STAT_EXPERIENCE_POINTS, -1.0f), 0.0f);
    EXPECT_EQ(p.GetPositionItem(0, 0), s32(Id("reed")));
  }
  // Every cut reads no more than is there.
  for (u32 n = 0; n <= want.size(); ++n) {
    CPlayerProfile p;
    EXPECT_EQ(p.ReadNet(want.data(), n), n);
  }
  // Lengths and counts that claim more than is there, or more than a name may hold.
  TBytes huge;
  huge.U32(0xFFFFFFF0u).insert(huge.end(), {'a', 'b'});
  {
    CPlayerProfile p;
    EXPECT_EQ(p.ReadNet(huge.data(), u32(huge.size())), huge.size());
    EXPECT_STREQ(p.GetName(), "ab");
  }
  TBytes longName;
  longName.U32(1000).insert(longName.end(), 1000, 'n');
  longName.Text("alias").U32(0).U32(0x7FFFFFFF).U32(Id("reed")).F32(1);
  {
    CPlayerProfile p;
    EXPECT_EQ(p.ReadNet(longName.data(), u32(longName.size())), longName.size());
    EXPECT_EQ(std::strlen(p.GetName()), CPlayerProfile::kMaxNetNameBytes - 1);
    EXPECT_STREQ(p.GetAlias(), "alias");  // the long name's field was passed over whole
    EXPECT_EQ(p.GetPositionItem(0, 0), s32(Id("reed")));
  }
  TBytes odd;
  odd.Text("x").Text("y").U32(7).U32(2);
  odd.U32(0xFFFFFFFFu).F32(std::numeric_limits<float>::infinity()).U32(Id("splat")).F32(std::numeric_limits<float>::quiet_NaN());
  odd.F32(std::numeric_limits<float>::infinity()).F32(50);
  {
    CPlayerProfile p;
    EXPECT_EQ(p.ReadNet(odd.data(), u32(odd.size())), odd.size());
    EXPECT_EQ(p.GetBodyType(), 7);
    EXPECT_EQ(p.GetItemCount(0, Id("splat")), 0.0f);
    EXPECT_EQ(p.GetStat(STAT_MATCHMAKING_ELO, -1.0f), 0.0f);
    EXPECT_EQ(p.GetStat(STAT_EXPERIENCE_POINTS, -1.0f), 50.0f);
  }
  CPlayerProfile none;
  EXPECT_EQ(none.ReadNet(nullptr, 40), 0u);
  EXPECT_EQ(ReadPlayerProfileNet(nullptr, want.data(), 4), 0u);
}

// Skins recorded in a ring (a damaged save: each item the other's skin) are listed once each.
TEST_F(ProfileNetTest, SkinsInARingAreListedOnce) {
  CPlayerProfile p;
  ASSERT_TRUE(p.Load(Doc("{ .name \"r\" .body_type male .stats { } .equipment { .owned {"
                         "  .reed { .count 1 .skin \"gilded_reed\" .equipped_slot 0 }"
                         "  .gilded_reed { .count 1 .skin \"reed\" } } } }"),
                     1));
  std::vector<u8> out(128);
  const u32 n = p.WriteNet(out.data(), u32(out.size()));
  TBytes b;
  b.Text("r").Text("NO NAME").U32(0).U32(2).U32(Id("reed")).F32(1).U32(Id("gilded_reed")).F32(1).F32(1500).F32(0);
  EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + n), b);
}

// Two worn items recorded with one skin: the skin is listed once for each of them.
TEST_F(ProfileNetTest, ASkinTwoItemsWearIsListedForEach) {
  CPlayerProfile p;
  ASSERT_TRUE(p.Load(Doc("{ .name \"s\" .body_type male .stats { } .equipment { .owned {"
                         "  .reed { .count 1 .skin \"gilded_reed\" .equipped_slot 0 }"
                         "  .ink_hood { .count 1 .skin \"gilded_reed\" .equipped_slot 0 } } } }"),
                     1));
  std::vector<u8> out(128);
  const u32 n = p.WriteNet(out.data(), u32(out.size()));
  TBytes b;
  b.Text("s").Text("NO NAME").U32(0).U32(4).U32(Id("reed")).F32(1).U32(Id("ink_hood")).F32(1);
  b.U32(Id("gilded_reed")).F32(0).U32(Id("gilded_reed")).F32(0).F32(1500).F32(0);
  EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + n), b);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// A dictionary built in code (as the bot manager builds its bots'), with int counts and positions.
TEST_F(ProfileTest, ADictionaryBuiltInCode) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.AddPair(TName("body_type"), TName("female"));
  root.AddPair(TName("alias"), res::StrData("Vella"));
  res::CEditResRef equipment = tree.NewCell(res::TYPE_DICT);
  res::CEditResRef owned = tree.NewCell(res::TYPE_DICT);
  equipment.AddPairCell(TName("owned"), owned);
  for (const char* name : {"reed", "grenade"}) {
    res::CEditResRef record = tree.NewCell(res::TYPE_DICT);
    record.AddPair(TName("count"), s32(2));
    record.AddPair(TName("equipped_slot"), s32(0));
    owned.AddPairCell(TName(name), record);
  }
  root.AddPairCell(TName("equipment"), equipment);
  root.AddPairCell(TName("stats"), tree.NewCell(res::TYPE_DICT));
  CPlayerProfile p;
  ASSERT_TRUE(p.Load(Flatten(tree), 1));
  EXPECT_STREQ(p.GetAlias(), "Vella");
  EXPECT_EQ(p.GetItemCount(0, Id("reed")), 2.0f);
  EXPECT_EQ(p.GetPositionItem(0, 0), s32(Id("reed")));
  EXPECT_EQ(p.GetPositionItem(4, 0), s32(Id("grenade")));
}

}  // namespace
}  // namespace qoz::test
