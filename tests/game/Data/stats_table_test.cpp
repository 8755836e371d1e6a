// The stats table: the value formula, bonuses and modifier tables applied and removed, change
// notices and their listener passes, the messages, stats documents loaded and saved, and tables that
// outlive their record pool or get no memory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "DataTestRes.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using datatest::TextRes;
using TStat = CStatsTable::TStat;

// Records the notices that reach its channel.
struct Listener : CWeakRefTarget {
  std::string mName;
  CChannel mChannel;
  std::vector<std::string>* mLog;
  std::vector<TMsgStatChanged> mSeen;
  std::function<void()> mOnNotice;

  Listener(const char* name, std::vector<std::string>* log) : mName(name), mChannel(name), mLog(log) {
    mChannel.RegisterCallback(this, &Listener::OnChanged);
  }
  void OnChanged(const TMsgStatChanged* msg) {
    mSeen.push_back(*msg);
    if (mLog) mLog->push_back(mName);
    if (mOnNotice) mOnNotice();
  }
};

class StatsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
  }
  void TearDown() override { CSingletonRepository::GetInstance().DestroyAll(); }

  static const TStat& Stat(const CStatsTable& t, u32 id) {
    const TStat* s = t.FindStat(id);
    EXPECT_NE(s, nullptr) << GetStatName(id);
    static const TStat kNone;
    return s ? *s : kNone;
  }
  static void Bonus(CStatsTable& t, u32 id, float amount, bool mul) {
    TMsgAddStatBonus m{id, amount, mul};
    t.OnAddStatBonus(&m);
  }
  static void Unbonus(CStatsTable& t, u32 id, float amount, bool mul) {
    TMsgRemoveStatBonus m{id, amount, mul};
    t.OnRemoveStatBonus(&m);
  }
  static bool LoadFile(CStatsTable& t, const char* name) {
    TextRes doc(datatest::ReadTestFile(std::string("game_data/") + name));
    EXPECT_TRUE(doc.ok) << name;
    return t.Load(doc.root());
  }
};

TEST_F(StatsTable, ValueFormulaAndBonuses) {
  CStatsTable t("soldier");
  t.DefineStat(STAT_DAMAGE, 10.0f, 2.0f, 0);
  Bonus(t, STAT_DAMAGE, 5.0f, false);
  Bonus(t, STAT_DAMAGE, 1.5f, true);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 0), 45.0f);  // (10 + 5) x (2 x 1.5)

  // Zeroing bonuses count: two need two removals.
  Bonus(t, STAT_DAMAGE, 0.0f, true);
  Bonus(t, STAT_DAMAGE, 0.0f, true);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 1), 0.0f);
  Unbonus(t, STAT_DAMAGE, 0.0f, true);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 1), 0.0f);
  Unbonus(t, STAT_DAMAGE, 0.0f, true);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 1), 45.0f);
  // A removal without its addition leaves the count below zero until one is added.
  Unbonus(t, STAT_DAMAGE, 0.0f, true);
  EXPECT_EQ(Stat(t, STAT_DAMAGE).mZeroingCount, -1);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 1), 0.0f);
  Bonus(t, STAT_DAMAGE, 0.0f, true);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 1), 45.0f);

  Bonus(t, STAT_DAMAGE, 2.0f, true);
  Unbonus(t, STAT_DAMAGE, 2.0f, true);
  EXPECT_EQ(Stat(t, STAT_DAMAGE).mBonusMultiplier, 1.5f);  // exactly
  Unbonus(t, STAT_DAMAGE, 5.0f, false);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_DAMAGE, 0), 30.0f);

  // Removing from a stat the table lacks creates nothing.
  Unbonus(t, STAT_SPEED, 1.0f, false);
  EXPECT_FALSE(t.HasStat(STAT_SPEED));
  EXPECT_FLOAT_EQ(t.GetStat(STAT_SPEED, -7.0f), -7.0f);
}

TEST_F(StatsTable, SetStatKeepsBonusesTheMessageClearsThem) {
  CStatsTable t;
  t.SetStat(STAT_SPEED, 4.0f);
  t.AddToStat(STAT_SPEED, 1.0f, "pickup_item");
  t.SetStat(STAT_SPEED, 6.0f);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_SPEED, 0), 7.0f);

  TMsgSetStat base{STAT_SPEED, 3.0f, false};
  t.OnSetStat(&base);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_SPEED, 0), 3.0f);
  Bonus(t, STAT_SPEED, 4.0f, true);
  TMsgSetStat mul{STAT_SPEED, 2.0f, true};
  t.OnSetStat(&mul);
  EXPECT_FLOAT_EQ(Stat(t, STAT_SPEED).mBonusMultiplier, 1.0f);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_SPEED, 0), 6.0f);
}

TEST_F(StatsTable, GetStatIntRoundsAndSaturates) {
  CStatsTable t;
  struct Case {
    float value;
    s32 mode;
    s32 expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {2.5f, 0, 3},   {-2.7f, 0, -2},         {2.9f, 1, 2},           {-2.9f, 1, -2},
      {nan, 0, 0},    {nan, 1, 0},            {1e10f, 0, 0x7FFFFFFF}, {-1e10f, 1, s32(0x80000000u)},
      {2.5f, 2, -5},  {2.5f, -1, -5},
  };
  for (const Case& c : cases) {
    t.SetStat(STAT_LEVEL, c.value);
    EXPECT_EQ(t.GetStatInt(STAT_LEVEL, -5, c.mode), c.expected) << c.value << " mode " << c.mode;
  }
  EXPECT_EQ(t.GetStatInt(STAT_SCORE, 7, 0), 7);
  EXPECT_FALSE(t.HasStat(STAT_SCORE));
}

TEST_F(StatsTable, BucketsAreBitsTwoToFiveAndNewestFirst) {
  EXPECT_EQ(CStatsTable::BucketOf(0), CStatsTable::BucketOf(3));
  EXPECT_EQ(CStatsTable::BucketOf(4), 1u);
  EXPECT_EQ(CStatsTable::BucketOf(64), 0u);
  CStatsTable t;
  for (u32 id : {5u, 0u, 1u, 64u, 2u, 3u}) t.SetStat(id, float(id));
  std::vector<u32> order;
  t.ForEachStat([&](const TStat& s) { order.push_back(s.mId); });
  EXPECT_EQ(order, (std::vector<u32>{3, 2, 64, 1, 0, 5}));
}

// Large tables find their stats through an index beside the chains: every stat is found, table
// order stays bucket by bucket, newest first, and clearing or losing the pool starts afresh.
TEST_F(StatsTable, LargeTablesFindEveryStat) {
  CStatsTable t;
  constexpr u32 kStats = 3000;
  for (u32 i = 0; i < kStats; ++i) t.SetStat(i * 7, float(i));
  for (u32 i = 0; i < kStats; ++i) ASSERT_FLOAT_EQ(t.GetStat(i * 7, -1.0f), float(i)) << i;
  EXPECT_FALSE(t.HasStat(5));
  std::vector<u32> order;
  t.ForEachStat([&](const TStat& s) { order.push_back(s.mId); });
  ASSERT_EQ(order.size(), kStats);
  for (size_t k = 1; k < order.size(); ++k) {
    const u32 a = CStatsTable::BucketOf(order[k - 1]), b = CStatsTable::BucketOf(order[k]);
    EXPECT_TRUE(a < b || (a == b && order[k - 1] > order[k])) << k;
  }
  t.Clear();
  EXPECT_FALSE(t.HasStat(7));
  for (u32 i = 0; i < 100; ++i) t.SetStat(i, 1.0f);
  EXPECT_TRUE(t.HasStat(99));
  CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_FALSE(t.HasStat(99));
  InitStatIds();
  for (u32 i = 0; i < 100; ++i) t.SetStat(i + 1000, 2.0f);
  EXPECT_FLOAT_EQ(t.GetStat(1099, -1.0f), 2.0f);
  EXPECT_FALSE(t.HasStat(99));
}

// A document sizes the indexes for all its stats before loading them: a table that held fewer than
// the index threshold, or none, takes every stat of the document into an index made ahead, and new
// names still take their ids in document order.
TEST_F(StatsTable, DocumentsLoadIntoIndexesSizedAhead) {
  struct Case {
    u32 held;    // stats the table holds before
    u32 loaded;  // new stats the document brings
  } cases[] = {{0, 3}, {0, 100}, {10, 70}, {70, 500}, {3000, 40}};
  u32 next = kWellKnownStatCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " held, " << c.loaded << " loaded");
    const std::string prefix = "ahead_" + std::to_string(c.held) + "_" + std::to_string(c.loaded) + "_";
    CStatsTable t;
    for (u32 i = 0; i < c.held; ++i) t.SetStat(100000 + i, -2.0f);
    std::string text = "{";
    for (u32 i = 0; i < c.loaded; ++i)
      text += " ." + prefix + std::to_string(i) + " [ add " + std::to_string(i) + " ]";
    TextRes doc(text + " }");
    ASSERT_TRUE(doc.ok);
    ASSERT_TRUE(t.Load(doc.root()));
    for (u32 i = 0; i < c.loaded; ++i) {
      const std::string name = prefix + std::to_string(i);
      ASSERT_EQ(GetStatId(name.c_str()), next + i) << name;
      ASSERT_FLOAT_EQ(t.GetStat(next + i, -1.0f), float(i)) << name;
    }
    next += c.loaded;
    for (u32 i = 0; i < c.held; ++i) ASSERT_FLOAT_EQ(t.GetStat(100000 + i, -1.0f), -2.0f) << i;
    EXPECT_FALSE(t.HasStat(99999));
    // Stats set after the load are found too.
    t.SetStat(200000, 4.0f);
    EXPECT_FLOAT_EQ(t.GetStat(200000, -1.0f), 4.0f);
  }
  // Room asked for that cannot be had changes nothing; names still come one by one.
  EXPECT_FALSE(ReserveStatIds(0xFFFFFFF0u));
  EXPECT_EQ(GetStatId("after_a_refused_room"), next);
}

TEST_F(StatsTable, EveryChangeNotifiesEachListenerOnce) {
  CStatsTable t;
  std::vector<std::string> log;
  Listener hud("hud", &log);
  t.RegisterToStatChanges(STAT_LIFE, &hud.mChannel);
  t.RegisterToStatChanges(STAT_LIFE, &hud.mChannel);  // once is enough
  t.SetStat(STAT_LIFE, 100.0f);
  t.SetStat(STAT_LIFE, 100.0f);  // unchanged, still told
  t.AddToStat(STAT_LIFE, -10.0f, "damage_taken");
  ASSERT_EQ(hud.mSeen.size(), 3u);
  EXPECT_EQ(hud.mSeen[0].mTableSerial, t.GetSerial());
  EXPECT_EQ(hud.mSeen[0].mStatId, STAT_LIFE);
  EXPECT_FLOAT_EQ(hud.mSeen[1].mOldValue, 100.0f);
  EXPECT_FLOAT_EQ(hud.mSeen[1].mNewValue, 100.0f);
  EXPECT_EQ(hud.mSeen[1].mReason, nullptr);
  EXPECT_STREQ(hud.mSeen[2].mReason, "damage_taken");
  EXPECT_FLOAT_EQ(hud.mSeen[2].mNewValue, 90.0f);

  // Creating a record tells nobody; removing a bonus from an absent stat neither.
  Listener other("other", &log);
  t.RegisterToStatChanges(STAT_SPEED, &other.mChannel);
  Unbonus(t, STAT_FOV, 1.0f, false);
  EXPECT_TRUE(other.mSeen.empty());

  t.UnregisterFromStatChanges(STAT_LIFE, &hud.mChannel);
  t.SetStat(STAT_LIFE, 1.0f);
  EXPECT_EQ(hud.mSeen.size(), 3u);
}

TEST_F(StatsTable, ListenersThatComeAndGoDuringAPass) {
  CStatsTable t;
  std::vector<std::string> log;
  auto a = std::make_unique<Listener>("a", &log);
  auto b = std::make_unique<Listener>("b", &log);
  auto c = std::make_unique<Listener>("c", &log);
  auto late = std::make_unique<Listener>("late", &log);
  for (Listener* l : {a.get(), b.get(), c.get()}) t.RegisterToStatChanges(STAT_LIFE, &l->mChannel);

  // a leaves during its own notice: b and c are still told, once each.
  a->mOnNotice = [&] { t.UnregisterFromStatChanges(STAT_LIFE, &a->mChannel); };
  t.SetStat(STAT_LIFE, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

  // b removes c and adds a late listener: c is not told after its removal, the late one is told in
  // this same pass.
  log.clear();
  b->mOnNotice = [&] {
    t.UnregisterFromStatChanges(STAT_LIFE, &c->mChannel);
    t.RegisterToStatChanges(STAT_LIFE, &late->mChannel);
  };
  t.SetStat(STAT_LIFE, 2.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "late"}));
  log.clear();
  b->mOnNotice = nullptr;
  t.SetStat(STAT_LIFE, 3.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "late"}));

  // b leaves and comes back behind late: told once; late, which moved into b's place, still told.
  log.clear();
  b->mOnNotice = [&] {
    t.UnregisterFromStatChanges(STAT_LIFE, &b->mChannel);
    t.RegisterToStatChanges(STAT_LIFE, &b->mChannel);
  };
  t.SetStat(STAT_LIFE, 3.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "late"}));
  b->mOnNotice = nullptr;
  log.clear();
  t.SetStat(STAT_LIFE, 3.75f);
  EXPECT_EQ(log, (std::vector<std::string>{"late", "b"}));
  t.UnregisterFromStatChanges(STAT_LIFE, &b->mChannel);
  t.RegisterToStatChanges(STAT_LIFE, &b->mChannel);  // back to b, late

  // A listener whose channel died stays as a null entry and is skipped.
  late.reset();
  log.clear();
  t.SetStat(STAT_LIFE, 4.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));

  // The first listener destroys the table: the pass ends there.
  auto table = std::make_unique<CStatsTable>();
  table->RegisterToStatChanges(STAT_LIFE, &b->mChannel);
  table->RegisterToStatChanges(STAT_LIFE, &c->mChannel);
  b->mOnNotice = [&] { table.reset(); };
  log.clear();
  table->SetStat(STAT_LIFE, 5.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  EXPECT_EQ(table, nullptr);
}

TEST_F(StatsTable, ModifierTablesApplyAndRemove) {
  CStatsTable mods;
  ASSERT_TRUE(LoadFile(mods, "stats_modifiers.txt"));
  const u32 freeze = GetStatId("freeze"), haste = GetStatId("haste");
  const u32 reset = GetStatId("reset_damage"), bonus0 = GetStatId("bonus_without_number");

  CStatsTable target;
  for (u32 id : {freeze, haste, reset, bonus0}) target.DefineStat(id, 10.0f, 2.0f, 0);
  std::vector<std::string> log;
  Listener l("l", &log);
  target.RegisterToStatChanges(reset, &l.mChannel);
  target.AddToStat(reset, 3.0f, nullptr);  // 26
  l.mSeen.clear();

  ASSERT_TRUE(target.AddStats(mods));
  EXPECT_FLOAT_EQ(target.GetStat(freeze, -1), 0.0f);         // a multiplier of 0 zeroes
  EXPECT_FLOAT_EQ(target.GetStat(haste, -1), 36.0f);         // (10 + 2) x (2 x 1.5)
  EXPECT_FLOAT_EQ(target.GetStat(reset, -1), 5.0f);          // reset to neutral, then base 5 as additive
  EXPECT_FLOAT_EQ(target.GetStat(bonus0, -1), 0.0f);         // a bonus multiplier of 0 zeroes too
  ASSERT_EQ(l.mSeen.size(), 1u);
  EXPECT_FLOAT_EQ(l.mSeen[0].mOldValue, 0.0f);  // the reset came first

  TMsgRemoveStats remove{&mods};
  target.OnRemoveStats(&remove);
  EXPECT_FLOAT_EQ(target.GetStat(freeze, -1), 20.0f);
  EXPECT_FLOAT_EQ(target.GetStat(haste, -1), 20.0f);
  EXPECT_FLOAT_EQ(target.GetStat(bonus0, -1), 20.0f);  // no division by zero
  EXPECT_FALSE(std::isnan(Stat(target, bonus0).mBonusMultiplier));
  EXPECT_FLOAT_EQ(target.GetStat(reset, -1), 0.0f);  // the reset is not undone

  // Removing a modifier from a table that lacks its stats creates nothing; null tables are ignored.
  CStatsTable empty;
  empty.OnRemoveStats(&remove);
  EXPECT_TRUE(empty.IsEmpty());
  TMsgAddStats none{nullptr};
  empty.OnAddStats(&none);
  TMsgRemoveStats noneRemoved{nullptr};
  empty.OnRemoveStats(&noneRemoved);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(StatsTable, SetAndCopyFromAnotherTable) {
  CStatsTable source;
  source.DefineStat(STAT_SPEED, 3.0f, 2.0f, CStatsTable::kFlagSet);
  source.AddToStat(STAT_SPEED, 1.0f, nullptr);
  source.DefineStat(STAT_LIFE, 50.0f, 1.0f, 0);

  CStatsTable set;
  set.DefineStat(STAT_SPEED, 9.0f, 9.0f, 0);
  set.AddToStat(STAT_SPEED, 4.0f, nullptr);
  set.AddToStat(STAT_LIFE, 5.0f, nullptr);
  ASSERT_TRUE(set.SetStats(source));
  EXPECT_FLOAT_EQ(set.GetStat(STAT_SPEED, 0), 6.0f);  // reset by the set flag: additive gone
  EXPECT_FLOAT_EQ(set.GetStat(STAT_LIFE, 0), 55.0f);  // additive kept

  std::vector<std::string> log;
  Listener l("l", &log);
  CStatsTable copy;
  copy.RegisterToStatChanges(STAT_SPEED, &l.mChannel);
  ASSERT_TRUE(copy.CopyStats(source));
  EXPECT_TRUE(l.mSeen.empty());
  const TStat& s = Stat(copy, STAT_SPEED);
  EXPECT_FLOAT_EQ(s.mValue, 8.0f);
  EXPECT_FLOAT_EQ(s.mAdditive, 1.0f);
  EXPECT_EQ(s.mFlags, CStatsTable::kFlagSet);
  EXPECT_EQ(s.mListeners.size(), 1u);
}

TEST_F(StatsTable, MessagesThroughTheOwnersChannel) {
  CChannel entity("Entity");
  CStatsTable t;
  t.RegisterCallbacks(&entity);
  entity.SendMessage(TMsgSetStat{STAT_LIFE, 80.0f, false});
  entity.SendMessage(TMsgAddStatBonus{STAT_LIFE, 20.0f, false});

  TMsgGetStat get{STAT_LIFE, false, 0.0f};
  entity.SendMessage(get);
  EXPECT_TRUE(get.mAnswered);
  EXPECT_FLOAT_EQ(get.mValue, 100.0f);

  // Counts above ten are taken as ten: entries past the arrays are never read or written.
  TMsgSetStats set{};
  for (u32 i = 0; i < kStatsPerMessage; ++i) {
    set.mStatIds[i] = STAT_SPEED + i;
    set.mValues[i] = float(i);
  }
  set.mCount = 1000;
  entity.SendMessage(set);
  TMsgGetStats gets{};
  for (u32 i = 0; i < kStatsPerMessage; ++i) gets.mStatIds[i] = STAT_SPEED + i;
  gets.mCount = 0xFFFFFFFFu;
  entity.SendMessage(gets);
  EXPECT_TRUE(gets.mAnswered);
  EXPECT_FLOAT_EQ(gets.mValues[9], 9.0f);

  Listener hud("hud", nullptr);
  TMsgRegisterToStatChanges reg{};
  reg.mStatIds[0] = STAT_LIFE;
  reg.mCount = 50;
  for (u32 i = 1; i < kStatsPerMessage; ++i) reg.mStatIds[i] = kInvalidStatId;
  reg.mChannel = &hud.mChannel;
  entity.SendMessage(reg);
  EXPECT_TRUE(reg.mAnswered);
  entity.SendMessage(TMsgAddStatBonus{STAT_LIFE, 0.0f, true});
  ASSERT_EQ(hud.mSeen.size(), 1u);
  EXPECT_FLOAT_EQ(hud.mSeen[0].mNewValue, 0.0f);

  TMsgRegisterToStatChanges odd = reg;
  odd.mMode = 7;
  odd.mAnswered = false;
  entity.SendMessage(odd);
  EXPECT_FALSE(odd.mAnswered);
  reg.mMode = 1;
  entity.SendMessage(reg);
  entity.SendMessage(TMsgRemoveStatBonus{STAT_LIFE, 0.0f, true});
  EXPECT_EQ(hud.mSeen.size(), 1u);

  t.UnregisterCallbacks(&entity);
  TMsgGetStat after{STAT_LIFE, false, 0.0f};
  entity.SendMessage(after);
  EXPECT_FALSE(after.mAnswered);
}

TEST_F(StatsTable, LoadDocuments) {
  CStatsTable t;
  t.SetStat(STAT_GRAVITY, 9.8f);  // loading merges
  ASSERT_TRUE(LoadFile(t, "stats_soldier.txt"));
  EXPECT_FLOAT_EQ(t.GetStat(STAT_GRAVITY, 0), 9.8f);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_LIFE, 0), 100.0f);
  EXPECT_FLOAT_EQ(t.GetStat(STAT_LIFE_MAX, 0), 150.0f);
  const TStat& speed = Stat(t, STAT_SPEED);
  EXPECT_FLOAT_EQ(speed.mBase, 4.0f);
  EXPECT_FLOAT_EQ(speed.mAdditive, 1.0f);
  EXPECT_FLOAT_EQ(speed.mMultiplier, 2.0f);
  EXPECT_FLOAT_EQ(speed.mBonusMultiplier, 0.5f);
  EXPECT_FLOAT_EQ(speed.mValue, 5.0f);
  EXPECT_EQ(Stat(t, STAT_DAMAGE).mFlags, CStatsTable::kFlagSet);  // keys ignore case
  EXPECT_EQ(Stat(t, STAT_CONFUSED).mZeroingCount, 2);
  EXPECT_TRUE(t.HasStat(STAT_CAMERA_SHAKE));  // an empty array only creates the stat
  EXPECT_EQ(GetStatId("custom_soldier_stat"), kWellKnownStatCount);
  EXPECT_FLOAT_EQ(t.GetStat(kWellKnownStatCount, 0), 7.5f);

  CStatsTable bad;
  EXPECT_FALSE(LoadFile(bad, "stats_bad_key.txt"));
  EXPECT_FLOAT_EQ(bad.GetStat(STAT_LIFE, 0), 2.0f);  // read up to the unknown key
  EXPECT_FALSE(bad.HasStat(STAT_SPEED));

  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"{ }", true},
      {"{ .life 5 }", false},
      {"{ .life [ 1 ] .speed { .a 1 } }", false},
      {"[ 1 2 ]", false},
      {"7", false},
      {"{ .life [ mul_zero_bonus -3 ] }", true},
      {"{ .life [ mul ] }", true},
  };
  for (const Case& c : cases) {
    CStatsTable x;
    TextRes doc(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    EXPECT_EQ(x.Load(doc.root()), c.ok) << c.text;
  }
  EXPECT_FALSE(t.Load(resLock()));
  CStatsTable neg;
  TextRes negative("{ .life [ 4 mul_zero_bonus -3 ] .speed [ mul ] }");
  ASSERT_TRUE(neg.Load(negative.root()));
  EXPECT_EQ(Stat(neg, STAT_LIFE).mZeroingCount, 0);
  EXPECT_FLOAT_EQ(Stat(neg, STAT_SPEED).mMultiplier, 1.0f);
}

TEST_F(StatsTable, ZeroingCountsStayInTheirRange) {
  // A document's count at the top of the range, then one zeroing bonus more by each path.
  TextRes top("{ .life [ mul_zero_bonus 2147483647 mul 0 ] .speed [ mul_zero_bonus 3000000000.0 ] }");
  ASSERT_TRUE(top.ok);
  CStatsTable mod;
  ASSERT_TRUE(mod.Load(top.root()));
  EXPECT_EQ(Stat(mod, STAT_SPEED).mZeroingCount, INT32_MAX);  // a float beyond the range

  CStatsTable target;
  target.SetStat(STAT_LIFE, 10.0f);
  EXPECT_TRUE(target.AddStats(mod));
  EXPECT_EQ(Stat(target, STAT_LIFE).mZeroingCount, INT32_MAX);
  EXPECT_TRUE(target.AddStats(mod));
  Bonus(target, STAT_LIFE, 0.0f, true);
  EXPECT_EQ(Stat(target, STAT_LIFE).mZeroingCount, INT32_MAX);
  EXPECT_FLOAT_EQ(target.GetStat(STAT_LIFE, -1), 0.0f);

  CStatsTable loaded;
  ASSERT_TRUE(loaded.Load(top.root()));
  Bonus(loaded, STAT_LIFE, 0.0f, true);
  EXPECT_EQ(Stat(loaded, STAT_LIFE).mZeroingCount, INT32_MAX);

  // And at the bottom: removals past the lowest count stay there.
  CStatsTable low;
  for (int i = 0; i < 3; ++i) {
    low.RemoveStats(mod);
    low.AddToStat(STAT_LIFE, 0.0f, nullptr);
    low.RemoveStats(mod);
  }
  EXPECT_EQ(Stat(low, STAT_LIFE).mZeroingCount, INT32_MIN);
  Unbonus(low, STAT_LIFE, 0.0f, true);
  EXPECT_EQ(Stat(low, STAT_LIFE).mZeroingCount, INT32_MIN);
}

TEST_F(StatsTable, NumbersOutsideTheFloatRangeAreRefused) {
  // The text form has no exponents: 1e39 written out, beyond the largest float.
  const std::string huge = "1" + std::string(39, '0') + ".0";
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"{ .life [ add " + huge + " ] }", false},
      {"{ .life [ -" + huge + " ] }", false},
      {"{ .life [ set " + huge + " ] }", false},
      {"{ .life [ mul_bonus " + huge + " ] }", false},
      {"{ .life [ add_bonus -" + huge + " ] }", false},
      {"{ .life [ mul " + huge + " ] }", false},
      // The largest float is a number like others.
      {"{ .life [ add 340282346638528859811704183484516925440.0 mul -1 mul_bonus 0.5 ] }", true},
  };
  for (const Case& c : cases) {
    TextRes doc(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    CStatsTable t;
    EXPECT_EQ(t.Load(doc.root()), c.ok) << c.text;
    const TStat& life = Stat(t, STAT_LIFE);
    for (float part : {life.mBase, life.mAdditive, life.mMultiplier, life.mBonusMultiplier, life.mValue})
      EXPECT_TRUE(std::isfinite(part)) << c.text;
    if (!c.ok) {
      EXPECT_EQ(life.mFlags, 0u) << c.text;
    }
  }

  // NaN, which no text form gives, in a tree built by hand: refused, the part before it kept.
  const qot::HashStringConst add("add"), mul("mul");
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CEditResRef array = tree.NewCell(res::TYPE_ARRAY);
  array.Add(add.Get());
  array.Add(2.0f);
  array.Add(mul.Get());
  array.Add(std::numeric_limits<float>::quiet_NaN());
  root.AddPairCell(qot::HashStringNS("life"), array);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  CStatsTable t;
  EXPECT_FALSE(t.Load(resLock(&flat)));
  EXPECT_FLOAT_EQ(t.GetStat(STAT_LIFE, -1), 2.0f);

  // A modifier whose second application would overflow is refused for that stat; removing the one
  // applied gives the value back.
  TextRes big("{ .life [ mul_bonus 1" + std::string(30, '0') + ".0 ] .speed [ add 1 ] }");
  ASSERT_TRUE(big.ok);
  CStatsTable mod;
  ASSERT_TRUE(mod.Load(big.root()));
  CStatsTable target;
  target.SetStat(STAT_LIFE, 10.0f);
  EXPECT_TRUE(target.AddStats(mod));
  EXPECT_FLOAT_EQ(target.GetStat(STAT_LIFE, -1), 1e31f);
  EXPECT_FALSE(target.AddStats(mod));
  EXPECT_FLOAT_EQ(target.GetStat(STAT_LIFE, -1), 1e31f);
  EXPECT_FLOAT_EQ(target.GetStat(STAT_SPEED, -1), 2.0f);  // the other stat applied
  EXPECT_TRUE(target.RemoveStats(mod));
  EXPECT_EQ(target.GetStat(STAT_LIFE, -1), 10.0f);
}

TEST_F(StatsTable, SaveWritesOnlyWhatDiffersAndLoadsBack) {
  CStatsTable t;
  t.DefineStat(STAT_LIFE, 100.0f, 1.0f, 0);
  t.DefineStat(STAT_DAMAGE, 30.0f, 1.5f, CStatsTable::kFlagSet);
  t.AddToStat(STAT_DAMAGE, 2.0f, nullptr);
  Bonus(t, STAT_DAMAGE, 0.5f, true);
  Bonus(t, STAT_DAMAGE, 0.0f, true);
  Unbonus(t, STAT_CONFUSED, 0.0f, true);  // absent: nothing
  t.DefineStat(STAT_SPEED, 0.0f, 1.0f, CStatsTable::kFlagSet);  // neutral: not written
  Unbonus(t, STAT_SPEED, 0.0f, true);                          // zeroing count -1

  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(t.Save(root));
  EXPECT_EQ(root.GetSize(), 3u);
  EXPECT_EQ(edittest::Write(root("life")), datatest::TextForm("[ add 100.0 ]"));
  EXPECT_EQ(edittest::Write(root("damage")),
            datatest::TextForm("[ set 30.0 add_bonus 2.0 mul 1.5 mul_bonus 0.5 mul_zero_bonus 1 ]"));

  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  CStatsTable back;
  ASSERT_TRUE(back.Load(resLock(&flat)));
  for (u32 id : {STAT_LIFE, STAT_DAMAGE, STAT_SPEED}) {
    const TStat& a = Stat(t, id);
    const TStat& b = Stat(back, id);
    EXPECT_EQ(a.mBase, b.mBase) << id;
    EXPECT_EQ(a.mAdditive, b.mAdditive) << id;
    EXPECT_EQ(a.mMultiplier, b.mMultiplier) << id;
    EXPECT_EQ(a.mBonusMultiplier, b.mBonusMultiplier) << id;
    EXPECT_EQ(a.mZeroingCount, b.mZeroingCount) << id;
    EXPECT_EQ(a.mValue, b.mValue) << id;
  }
  EXPECT_EQ(Stat(back, STAT_DAMAGE).mFlags, CStatsTable::kFlagSet);

  CStatsTable neutral;
  neutral.SetStat(STAT_LIFE, 0.0f);
  res::EditRes other;
  res::CEditResRef otherRoot = other.GetRoot();
  EXPECT_TRUE(neutral.Save(otherRoot));
  EXPECT_EQ(otherRoot.GetSize(), 0u);
  res::CEditResRef nowhere;
  EXPECT_FALSE(t.Save(nowhere));
}

TEST_F(StatsTable, ClearKeepsTheNameAndDropsListeners) {
  CStatsTable t("a_name_longer_than_thirty_one_characters");
  EXPECT_STREQ(t.GetName(), "a_name_longer_than_thirty_one_c");
  t.SetName("PROFILE_STATS");
  t.Clear();  // nothing to clear
  EXPECT_TRUE(t.IsEmpty());
  std::vector<std::string> log;
  Listener l("l", &log);
  t.RegisterToStatChanges(STAT_LIFE, &l.mChannel);
  t.SetStat(STAT_LIFE, 1.0f);
  t.Clear();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_STREQ(t.GetName(), "PROFILE_STATS");
  t.SetStat(STAT_LIFE, 2.0f);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(StatsTable, TablesOutlivingTheirRecordPoolReadEmpty) {
  auto table = std::make_unique<CStatsTable>();
  auto listener = std::make_unique<Listener>("l", nullptr);
  table->RegisterToStatChanges(STAT_LIFE, &listener->mChannel);
  table->SetStat(STAT_LIFE, 3.0f);
  CSingletonRepository::GetInstance().DestroyAll();  // the pool goes with the singletons
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_FLOAT_EQ(table->GetStat(STAT_LIFE, -1.0f), -1.0f);
  listener.reset();  // its references in the old records were unlinked with the pool
  table->SetStat(STAT_LIFE, 4.0f);  // a new pool serves
  EXPECT_FLOAT_EQ(table->GetStat(STAT_LIFE, -1.0f), 4.0f);
  table.reset();
}

TEST_F(StatsTable, WithoutABucketTableEverythingIsRefused) {
  test::BudgetAllocatorFactory factory;
  std::unique_ptr<CStatsTable> table;
  {
    test::AllocatorScope scope("budget-alloc");
    test::BudgetAllocator::Budget() = 0;
    table = std::make_unique<CStatsTable>("no_memory");
    test::BudgetAllocator::Budget() = -1;
  }
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_STREQ(table->GetName(), "");
  table->SetStat(STAT_LIFE, 1.0f);
  table->AddToStat(STAT_LIFE, 1.0f, nullptr);
  Bonus(*table, STAT_LIFE, 2.0f, true);
  EXPECT_EQ(table->GetOrCreateStat(STAT_LIFE), nullptr);
  EXPECT_FLOAT_EQ(table->GetStat(STAT_LIFE, -1.0f), -1.0f);
  CStatsTable other;
  other.SetStat(STAT_LIFE, 5.0f);
  EXPECT_TRUE(table->AddStats(other));
  EXPECT_FALSE(other.AddStats(*table));
  EXPECT_FALSE(other.CopyStats(*table));
  TextRes doc("{ .life [ 3 ] }");
  EXPECT_FALSE(table->Load(doc.root()));
  table->Clear();
  table.reset();
}

}  // namespace
