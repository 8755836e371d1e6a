#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "qot/debug/assert.h"
#include "qot/strings/HashString.h"
#include "qot/strings/RuntimeNames.h"
#include "qot/hash/hash.h"
#include "qot/strings/StrAllocator.h"
#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using NS = HashString<CHStrMgrNS>;
using CS = HashString<CHStrMgrCS>;

u32 LiveRecords() {
  u32 n = 0;
  for (u32 c = 0; c < StrAllocator::kClassCount; ++c) n += CHStrMgr::GetClassCount(c);
  return n;
}

TEST(HashString, CaseInsensitiveFlavourSharesOneItem) {
  NS a("Player"), b("PLAYER"), c("player");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_STREQ(c.c_str(), "Player");  // the spelling first interned
  EXPECT_EQ(a.GetLength(), 6u);
  EXPECT_EQ(a.GetHash(), StringHash("pLaYeR"));
  EXPECT_NE(NS("Players"), a);
  NS copy = a;
  EXPECT_EQ(copy.GetItem(), a.GetItem());
}

TEST(HashString, CasePreservingFlavourKeepsSpellingsApart) {
  const u32 before = LiveRecords();
  {
    CS upper("Quill"), lower("QUILL");
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper, CS("Quill"));
    EXPECT_STREQ(lower.c_str(), "QUILL");
    // Both spellings belong to the one case-insensitive item.
    EXPECT_EQ(upper.GetNS(), lower.GetNS());
    EXPECT_EQ(upper.GetNS(), NS("quill"));
    EXPECT_TRUE(upper.EqualsNoCase(NS("QuIlL")));
    EXPECT_NE(upper.GetItem(), NS("quill").GetItem());
    CHStrMgr::TItem* canonical = upper.GetItem()->GetCanonical();
    EXPECT_EQ(canonical->mRefs, 2);  // one per alias
    EXPECT_EQ(LiveRecords(), before + 3);
  }
  // The last reference of each alias releases it, and with them the canonical item.
  EXPECT_EQ(LiveRecords(), before);
}

TEST(HashString, EmptyItemsSurviveEveryRelease) {
  CHStrMgr::TItem* ns = CHStrMgr::GetEmptyNS();
  CHStrMgr::TItem* cs = CHStrMgr::GetEmptyCS();
  for (int i = 0; i < 1000; ++i) {
    NS a, b(nullptr), c("");
    CS d, e(nullptr), f("");
    EXPECT_EQ(a.GetItem(), ns);
    EXPECT_EQ(b.GetItem(), ns);
    EXPECT_EQ(c.GetItem(), ns);
    EXPECT_EQ(d.GetItem(), cs);
    EXPECT_EQ(e.GetItem(), cs);
    EXPECT_EQ(f.GetItem(), cs);
  }
  EXPECT_NE(ns, cs);
  EXPECT_EQ(cs->GetCanonical(), ns);
  EXPECT_STREQ(NS().c_str(), "");
  EXPECT_TRUE(CS().IsEmpty());
  EXPECT_EQ(NS().GetHash(), 0u);
}

TEST(HashString, LengthClassesAndLongTexts) {
  struct Case {
    u32 length, cls;
  } cases[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {31, 3}, {32, 4},
               {63, 4}, {64, 5}, {127, 5}, {128, 6}, {255, 6}, {256, 7}, {5000, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(StrAllocator::ClassOf(c.length), c.cls) << c.length;
    if (c.cls < StrAllocator::kLongClass) {
      EXPECT_GT(StrAllocator::InlineBytes(c.cls), c.length);
    }
  }
  EXPECT_STREQ(StrAllocator::PoolName(3), "CHStrMgr::TItem< 8>");
  EXPECT_STREQ(StrAllocator::PoolName(7), "CHStrMgr::TItem");

  const std::string longText(256, 'k');
  const u32 longBefore = CHStrMgr::GetClassCount(7);
  {
    NS a(longText.c_str());
    EXPECT_EQ(CHStrMgr::GetClassCount(7), longBefore + 1);
    EXPECT_EQ(a.GetLength(), 256u);
    EXPECT_EQ(std::string(a.c_str()), longText);
    EXPECT_EQ(a, NS(std::string(256, 'K').c_str()));
  }
  EXPECT_EQ(CHStrMgr::GetClassCount(7), longBefore);
}

TEST(HashString, ConcatenationAndFormatting) {
  EXPECT_EQ(NS("ab") + NS("cd"), NS("ABCD"));
  EXPECT_EQ(NS("ab") + "CD", NS("abcd"));
  EXPECT_EQ((NS("ab") + "cd").GetHash(), StringHash("abcd"));
  CS joined = CS("Ab") + "Cd";
  EXPECT_STREQ(joined.c_str(), "AbCd");
  EXPECT_NE(joined, CS("abcd"));
  EXPECT_EQ(joined, CS("AbCd"));
  EXPECT_EQ(NS() + "x", NS("X"));
  EXPECT_EQ(NS("x") + nullptr, NS("x"));
  const std::string big(300, 'z');
  EXPECT_EQ(NS(big.c_str()) + big.c_str(), NS(std::string(600, 'Z').c_str()));

  EXPECT_EQ(NS::Format("Item_%d_%s", 12, "ab"), NS("item_12_AB"));
  EXPECT_EQ(CS::Format("%s", "Mixed"), NS("mixed"));  // Format answers the NS flavour
  const std::string huge(5000, 'h');
  EXPECT_EQ(NS::Format("%s", huge.c_str()).GetLength(), 4095u);
}

TEST(HashString, BucketCollisionsKeepTextsApart) {
  // Bytes of 0x80 and above hash as 0, so these texts share their full hash and bucket.
  const char* t1 = "key\xC3\xA9";
  const char* t2 = "key\xC3\xA8";
  const char* t3 = "KEY\xC3\xA8";
  ASSERT_EQ(StringHash(t1), StringHash(t2));
  const u32 before = LiveRecords();
  {
    NS a(t1), b(t2);
    EXPECT_NE(a, b);
    EXPECT_EQ(NS(t3), b);
    EXPECT_EQ(NS(t1), a);
    {
      NS dropMe(t1);
    }
    // Releasing one of two colliding items leaves the other reachable.
    NS keep(t2);
    a = NS();
    EXPECT_EQ(NS(t2), keep);
    EXPECT_STREQ(NS(t1).c_str(), t1);
  }
  EXPECT_EQ(LiveRecords(), before);

  // Texts in one bucket whose hashes differ.
  std::vector<std::string> same;
  const u32 target = StringHash("bucket0") & 1023;
  for (int i = 0; same.size() < 4 && i < 200000; ++i) {
    std::string t = "bucket" + std::to_string(i);
    if ((StringHash(t.c_str()) & 1023) == target) same.push_back(t);
  }
  ASSERT_EQ(same.size(), 4u);
  std::vector<NS> held;
  for (const std::string& t : same) held.emplace_back(t.c_str());
  for (size_t i = 0; i < same.size(); ++i) {
    EXPECT_EQ(NS(same[i].c_str()), held[i]);
    for (size_t j = i + 1; j < same.size(); ++j) EXPECT_NE(held[i], held[j]);
  }
  held.erase(held.begin() + 1);
  EXPECT_EQ(NS(same[3].c_str()), held[2]);
}

// Slots keep the first 24 bytes of a name: names around that length, differences and case on
// either side of it, and bytes of 0x80 and above, which fold to nothing (0xC3 and 0xE3 differ by
// the bit that A and a differ by).
TEST(HashString, TextsAroundTheSlotsShareOfTheText) {
  struct Case {
    std::string a, b;
    bool sameNS, sameCS;
  };
  const std::string x23(23, 'x'), x24(24, 'x'), x40(40, 'x');
  const Case cases[] = {
      {x24, std::string(24, 'X'), true, false},
      {x23 + "a", x23 + "b", false, false},
      {x24 + "a", x24 + "b", false, false},
      {x24 + "a", x24 + "A", true, false},
      {"A" + x24, "a" + x24, true, false},
      {x40 + "tail", x40 + "TAIL", true, false},
      {x40 + "tail", x40 + "tall", false, false},
      {x24, x23, false, false},
      {x24, x24 + std::string(1, '\0'), false, false},
      {"\xC3", "\xE3", false, false},
      {"key\xC3\xA9", "KEY\xC3\xA9", true, false},
      {"mixed_Case_24_characters", "mixed_Case_24_characters", true, true},
  };
  for (const Case& c : cases) {
    NS a(c.a.c_str(), u32(c.a.size())), b(c.b.c_str(), u32(c.b.size()));
    EXPECT_EQ(a == b, c.sameNS) << c.a << " / " << c.b;
    EXPECT_EQ(std::string(a.c_str(), a.GetLength()), c.a);
    EXPECT_EQ(a.GetHash(), StringHashN(c.a.c_str(), u32(c.a.size())));
    CS ca(c.a.c_str(), u32(c.a.size())), cb(c.b.c_str(), u32(c.b.size()));
    EXPECT_EQ(ca == cb, c.sameCS) << c.a << " / " << c.b;
    EXPECT_EQ(ca.GetNS() == cb.GetNS(), c.sameNS) << c.a << " / " << c.b;
    EXPECT_EQ(std::string(cb.c_str(), cb.GetLength()), c.b);
  }
}

// Removal shifts the rest of a run back: after dropping names at random among thousands, every
// name still held is found as its own item and every dropped one comes back as a single new one.
TEST(HashString, RemovalKeepsEveryRunReachable) {
  const u32 before = LiveRecords();
  std::vector<std::string> texts;
  std::vector<NS> held;
  for (int i = 0; i < 4000; ++i) {
    texts.push_back((i % 3 ? "run_" : "a_longer_name_past_the_slot_") + std::to_string(i * 7919 % 10007));
    held.emplace_back(texts.back().c_str());
  }
  u32 seed = 12345;
  for (NS& h : held) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) & 1) h = NS();
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    NS again(texts[i].c_str());
    if (held[i].GetLength()) {
      EXPECT_EQ(again, held[i]) << texts[i];
    } else {
      held[i] = again;
    }
  }
  EXPECT_EQ(LiveRecords(), before + texts.size());
  held.clear();
  EXPECT_EQ(LiveRecords(), before);
}

TEST(HashString, TableGrowsAndEveryNameStaysTheSameItem) {
  std::vector<NS> names;
  std::vector<CS> spellings;
  for (int i = 0; i < 5000; ++i) {
    const std::string t = "Name_" + std::to_string(i);
    names.emplace_back(t.c_str());
    spellings.emplace_back(t.c_str());
  }
  EXPECT_GT(CHStrMgr::GetBucketCount(), 1024u);
  for (int i = 0; i < 5000; i += 7) {
    std::string t = "NAME_" + std::to_string(i);
    EXPECT_EQ(NS(t.c_str()), names[i]);
    EXPECT_EQ(spellings[i].GetNS(), names[i]);
    EXPECT_NE(CS(t.c_str()), spellings[i]);
  }
}

TEST(HashString, StoredHashIsCheckedAgainstTheText) {
  NS real("stored_name");
  EXPECT_EQ(CHStrMgr::GetHashed("stored_name", StringHash("stored_name"), 11, CHStrMgr::kModeNS), real.GetItem());
  EXPECT_EQ(CHStrMgr::GetHashed("stored_name", 0x12345678u, 11, CHStrMgr::kModeNS), real.GetItem());
  EXPECT_EQ(NS("stored_name_and_more", 11), real);

  // A name first met with a wrong stored hash is filed under its own: later look-ups, right hash
  // or wrong, text or stored, all find that one copy.
  const u32 before = LiveRecords();
  NS fresh = NS::FromItem(CHStrMgr::GetHashed("Fresh_Name", 0xDEADBEEFu, 10, CHStrMgr::kModeNS));
  EXPECT_EQ(fresh.GetHash(), StringHash("fresh_name"));
  EXPECT_EQ(NS("FRESH_NAME"), fresh);
  EXPECT_EQ(CHStrMgr::GetHashed("fresh_name", 0xDEADBEEFu, 10, CHStrMgr::kModeNS), fresh.GetItem());
  EXPECT_EQ(CHStrMgr::GetHashed("fresh_name", StringHash("fresh_name"), 10, CHStrMgr::kModeNS), fresh.GetItem());
  CS spelled = CS::FromItem(CHStrMgr::GetHashed("Fresh_Name", 0x1u, 10, CHStrMgr::kModeCS));
  EXPECT_EQ(spelled, CS("Fresh_Name"));
  EXPECT_EQ(spelled.GetNS(), fresh);
  EXPECT_EQ(LiveRecords(), before + 2);
}

TEST(HashString, StaticConstantsShareItemsAndSurviveRestart) {
  CHStrMgr::Shutdown();
  {
    HashStringConst a("SharedConst"), b("SHAREDCONST"), other("OtherConst");
    // Before the table starts every constant is the empty string.
    EXPECT_TRUE(a.IsEmpty());
    CHStrMgr::Init();
    EXPECT_EQ(a.GetItem(), b.GetItem());
    EXPECT_EQ(NS("sharedconst"), a.Get());
    EXPECT_NE(a.Get(), other.Get());
    EXPECT_TRUE(a.GetItem()->mStatic);
    const u32 records = LiveRecords();
    {
      CS spelled("sharedCONST");
      EXPECT_EQ(spelled.GetNS(), a.Get());
    }
    EXPECT_EQ(LiveRecords(), records);

    // A constant registered while the table runs is resolved at once.
    HashStringConst late("OtherConst");
    EXPECT_EQ(late.GetItem(), other.GetItem());
    {
      // A constant that goes first hands its record over to the constants that shared it.
      HashStringConst first("EarlyGone");
      HashStringConst second("earlygone");
      EXPECT_EQ(second.GetItem(), first.GetItem());
      first.~HashStringConst();
      new (&first) HashStringConst("Unrelated");
      EXPECT_EQ(NS("EARLYGONE"), second.Get());
      EXPECT_EQ(second.GetItem(), second.GetItem()->GetCanonical());
    }

    { NS dynamic("dynamic_name"); }
    CHStrMgr::Shutdown();
    EXPECT_EQ(LiveRecords(), 0u);
    EXPECT_TRUE(a.IsEmpty());
    CHStrMgr::Init();
    EXPECT_EQ(a.GetItem(), b.GetItem());
    EXPECT_EQ(NS("SHAREDconst"), a.Get());
  }
  // With the constants gone, the name is an ordinary pooled item again.
  NS after("SharedConst");
  EXPECT_FALSE(after.GetItem()->mStatic);
}

TEST(HashString, RuntimeConstantsAreStaticItems) {
  EXPECT_EQ(NS("typeid"), names::kTypeId.Get());
  EXPECT_STREQ(names::k_OnControllerAdd.c_str(), "_OnControllerAdd");
  EXPECT_TRUE(names::kStrIdMatchPolicy.GetItem()->mStatic);
  EXPECT_NE(names::kLower.Get(), names::kUpper.Get());
}

// Handles that outlive a shutdown keep valid items of their own until they are dropped, whether or
// not the table has started again in between; dropping them after a restart is reported.
TEST(HashString, HandlesOutlivingARestartStaySafe) {
  static std::string sReport;
  static int sReports = 0;
  sReport.clear();
  sReports = 0;
  dbg::TAssertHandler previous = dbg::GetAssertHandler();
  dbg::SetAssertHandler([](u8*, int, int, u32, const char*, int, const char*, const char* message) {
    sReport = message;
    ++sReports;
  });
  // Handles held elsewhere in the program over an earlier shutdown stay retired through this test:
  // the counts are over theirs.
  CHStrMgr::Shutdown();
  const u32 others = CHStrMgr::GetRetiredCount();
  CHStrMgr::Init();
  {
    std::vector<NS> old;
    std::vector<CS> spellings;
    for (int i = 0; i < 3000; ++i) {
      const std::string t = "Outlives_" + std::to_string(i);
      old.emplace_back(t.c_str());
      spellings.emplace_back(t.c_str());
    }
    const std::string longText(300, 'L');
    old.emplace_back(longText.c_str());
    CHStrMgr::Shutdown();
    EXPECT_EQ(LiveRecords(), 0u);
    EXPECT_EQ(CHStrMgr::GetRetiredCount(), others + 6001u);  // 3,001 names (one long) and 3,000 spellings
    CHStrMgr::Init();
    EXPECT_EQ(sReports, 0);
    // The old handles still read their texts, copy and drop without touching the new table.
    EXPECT_STREQ(old[17].c_str(), "Outlives_17");
    EXPECT_EQ(old.back().GetLength(), 300u);
    NS copy = old[5];
    EXPECT_EQ(copy, old[5]);
    NS fresh("Outlives_5");
    EXPECT_NE(fresh, old[5]);
    EXPECT_EQ(NS("OUTLIVES_5"), fresh);
    const u32 live = LiveRecords();
    spellings.clear();
    EXPECT_EQ(LiveRecords(), live);
    EXPECT_EQ(sReports, 1);  // once, however many are dropped
    EXPECT_NE(sReport.find("outlived CHStrMgr::Shutdown"), std::string::npos);
  }
  EXPECT_EQ(CHStrMgr::GetRetiredCount(), others);
  // And handles dropped while the table is down are simply let go.
  {
    NS held("held_over_shutdown");
    CHStrMgr::Shutdown();
  }
  EXPECT_EQ(CHStrMgr::GetRetiredCount(), others);
  EXPECT_EQ(sReports, 1);
  CHStrMgr::Init();
  dbg::SetAssertHandler(previous);
}

// A handle held over the table's shutdown and over a change of allocators is dropped under the new
// ones: its text and its parked pools came from the heap of the allocators that went, and are never
// handed to the new ones (which would free blocks they never made).
TEST(HashString, ATableParkedWhileTheAllocatorsChangedIsNeverFreedThroughTheNewOnes) {
  CHStrMgr::Shutdown();
  const u32 others = CHStrMgr::GetRetiredCount();  // held elsewhere in the program
  test::BudgetAllocatorFactory factory;
  std::optional<NS> shortName, longName;
  {
    test::AllocatorScope scope("budget-alloc");
    CHStrMgr::Init();
    shortName.emplace("parked_over_a_new_heap");
    longName.emplace(std::string(300, 'P').c_str());
    CHStrMgr::Shutdown();
    EXPECT_EQ(CHStrMgr::GetRetiredCount(), others + 2u);
  }
  shortName.reset();
  longName.reset();
  EXPECT_EQ(CHStrMgr::GetRetiredCount(), others);
  // The next table starts on the allocators of now.
  CHStrMgr::Init();
  const NS after("after_the_new_heap");
  EXPECT_STREQ(after.c_str(), "after_the_new_heap");
  EXPECT_STREQ(NS(std::string(300, 'P').c_str()).c_str(), std::string(300, 'P').c_str());
}

// A long text dropped while an older table of other allocators is still parked cannot be freed then;
// it goes when its own table does, not lost with the table's records.
TEST(HashString, ALongTextDroppedBesideAnOlderParkedTableGoesWithItsOwnTable) {
  CHStrMgr::Shutdown();
  const u32 others = CHStrMgr::GetRetiredCount();  // held elsewhere in the program
  // Parked tables go once no retired item is held: while an earlier test's are, none goes here.
  if (others != 0) {
    CHStrMgr::Init();
    GTEST_SKIP() << others << " handles of earlier tables are still held elsewhere";
  }
  test::BudgetAllocatorFactory factory;
  std::optional<NS> older, longName;
  {
    test::AllocatorScope scope("budget-alloc");
    CHStrMgr::Init();
    older.emplace("parked_under_the_budget_heap");
    CHStrMgr::Shutdown();
  }
  const u32 blocks = mem::GetLiveBlockCount();
  CHStrMgr::Init();
  longName.emplace(std::string(300, 'Q').c_str());
  CHStrMgr::Shutdown();
  EXPECT_EQ(CHStrMgr::GetRetiredCount(), others + 2u);
  longName.reset();  // the older table is parked: the text stays for now
  older.reset();
  EXPECT_EQ(CHStrMgr::GetRetiredCount(), others);
  CHStrMgr::Init();  // the table of the long text goes, its text with it
  CHStrMgr::Shutdown();
  EXPECT_EQ(mem::GetLiveBlockCount(), blocks);
  CHStrMgr::Init();
}

TEST(HashString, ShutdownFreesEverythingAndGetRestartsTheTable) {
  {
    NS a("before_restart");
    CS b("Before_Restart");
    // a and b are still held here: a shut-down table must not be touched by their destructors.
    CHStrMgr::Shutdown();
    EXPECT_EQ(LiveRecords(), 0u);
    EXPECT_EQ(CHStrMgr::GetItemCount(), 2u);
  }
  EXPECT_FALSE(CHStrMgr::IsLive());
  NS c("after_restart");
  EXPECT_TRUE(CHStrMgr::IsLive());
  EXPECT_STREQ(c.c_str(), "after_restart");
}

}  // namespace
