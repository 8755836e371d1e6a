// The event's information providers: the match leaderboard (one entry per player, sorted by
// progress) and the prizes list with its event keys and its recommended items.
#include <gtest/gtest.h>

#include "Data/EventQueries.h"
#include "Events/CEventLeaderboardProvider.h"
#include "Events/CEventPrizesProvider.h"
#include "EventsFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TKey = gui::IInformationProvider::TKey;

TEST(EventLeaderboardProvider, OneEntryPerPlayerSortedByProgress) {
  CEventLeaderboardProvider board;
  EXPECT_EQ(board.GetCount(), 0);
  EXPECT_STREQ(board.GetText(TKey("name")), "");
  const qotNetInt64 a(10LL), b(20LL);
  board.SetProgress(b, 0.0f, 0.1f);
  board.SetProgress(a, 0.2f, 0.5f);
  ASSERT_EQ(board.GetCount(), 2);
  board.SetCurrentItem(0);
  EXPECT_FLOAT_EQ(board.GetValue(TKey("progress")), 0.2f);
  EXPECT_FLOAT_EQ(board.GetMaxValue(TKey("progress")), 0.5f);
  EXPECT_EQ(board.GetValue(TKey("Position")), 1.0f);
  board.SetCurrentItem(1);
  EXPECT_EQ(board.GetValue(TKey("position")), 2.0f);
  EXPECT_FLOAT_EQ(board.GetMaxValue(TKey("progress")), 0.1f);
  // B again moves first; the count stays.
  const u32 stamp = board.GetChangeStamp();
  board.SetProgress(b, 0.0f, 0.6f);
  EXPECT_NE(board.GetChangeStamp(), stamp);
  EXPECT_EQ(board.GetCount(), 2);
  EXPECT_TRUE((*board.GetEntries())[0].mPlayer == b);
  // "event_completed" reads the start alone; unknown keys answer nothing, not their own text.
  struct TCase {
    float start, end, completed;
  };
  for (const TCase& c : {TCase{1.0f, 0.0f, 1.0f}, TCase{0.99f, 5.0f, 0.0f}}) {
    board.SetProgress(qotNetInt64(30LL), c.start, c.end);
    for (s32 i = 0; i < board.GetCount(); ++i) {
      board.SetCurrentItem(i);
      if (board.GetValue(TKey("progress")) == c.start && board.GetMaxValue(TKey("progress")) == c.end)
        EXPECT_EQ(board.GetValue(TKey("event_completed")), c.completed);
    }
  }
  EXPECT_STREQ(board.GetText(TKey("desc")), "");
  EXPECT_EQ(board.GetMaxValue(TKey("other")), 0.0f);
  board.SetCurrentItem(7);
  EXPECT_EQ(board.GetValue(TKey("Position")), 0.0f);
  // Values from another player's data that are no number count as nothing.
  board.SetProgress(qotNetInt64(40LL), __builtin_nanf(""), __builtin_inff());
  board.SetCurrentItem(board.GetCount() - 1);
  EXPECT_EQ(board.GetValue(TKey("progress")), 0.0f);
  const u32 before = board.GetChangeStamp();
  board.Clear();
  EXPECT_EQ(board.GetCount(), 0);
  EXPECT_NE(board.GetChangeStamp(), before);
}

// Answers the claim query as the events game module does: one prize claimable per tier and item.
struct TClaims : CWeakRefTarget {
  u32 expiration = 90061;
  u32 claimableItem = 0xFFFFFFFFu;
  qot::HashStringNS lastEvent;
  void On(const TMsgQueryItemClaimable* msg) {
    auto* q = const_cast<TMsgQueryItemClaimable*>(msg);
    lastEvent = msg->mEvent;
    q->mExpiration = expiration;
    q->mClaimable = msg->mItem == claimableItem;
    q->mExpired = msg->mTier == 1;
  }
};

class EventPrizesTest : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    // Tier 1: reed and an item the catalogue lacks; tier 2: five coats, showing what it requires.
    info = Event(EventText(".t1 " + Tier(1, "a1", ".prize_items { .reed 1 .nosuch 2 }") + " .t2 " +
                           Tier(2, "b1", ".prize_items { .coat 5 } .show_items recommended .recommended_items [ \"splat\" \"ink_hood\" ]")));
    ASSERT_TRUE(info);
    event = Start(info.get());
    ASSERT_TRUE(event);
  }
  void TearDown() override {
    prizes.SetEvent(nullptr, 0, -1);
    event.reset();
    EventsTest::TearDown();
  }
  std::unique_ptr<CEventInfo> info;
  std::unique_ptr<CEvent> event;
  CEventPrizesProvider prizes;
};

TEST_F(EventPrizesTest, ThePrizesOfTheTiersThatTheCatalogueHolds) {
  EXPECT_EQ(prizes.GetOptions() & CShopProvider::OPTION_BUTTONS, 0u);
  prizes.SetEvent(event.get(), 0, -1);
  ASSERT_EQ(prizes.GetCount(), 2);
  EXPECT_EQ(prizes.GetItemIdAt(0), s32(Id("reed")));
  EXPECT_EQ(prizes.GetItemIdAt(1), s32(Id("coat")));
  EXPECT_EQ((*prizes.GetPrizes())[1].mTier, 2u);
  // The same event again changes nothing, whatever the tier.
  prizes.SetEvent(event.get(), 2, -1);
  EXPECT_EQ(prizes.GetCount(), 2);
  // Null empties the list and tells the views.
  u32 stamp = prizes.GetChangeStamp();
  prizes.SetEvent(nullptr, 0, -1);
  EXPECT_EQ(prizes.GetCount(), 0);
  EXPECT_NE(prizes.GetChangeStamp(), stamp);
  prizes.SetEvent(event.get(), 2, -1);
  ASSERT_EQ(prizes.GetCount(), 1);
  EXPECT_EQ(prizes.GetItemIdAt(0), s32(Id("coat")));
  prizes.SetEvent(nullptr, 0, -1);
  prizes.SetEvent(event.get(), 0, s32(Id("reed")));
  ASSERT_EQ(prizes.GetCount(), 1);
  EXPECT_EQ(prizes.GetItemIdAt(0), s32(Id("reed")));
  // A tier past the event's: empty, and no change told.
  prizes.SetEvent(nullptr, 0, -1);
  stamp = prizes.GetChangeStamp();
  prizes.SetEvent(event.get(), 3, -1);
  EXPECT_EQ(prizes.GetCount(), 0);
  EXPECT_EQ(prizes.GetChangeStamp(), stamp);
}

TEST_F(EventPrizesTest, TheEventKeysOfAPrize) {
  TClaims claims;
  mApplication->RegisterCallback<TMsgQueryItemClaimable>(&claims, &TClaims::On);
  prizes.SetEvent(event.get(), 0, -1);
  // No current item: nothing at all.
  prizes.SetCurrentItem(-1);
  for (const char* key : {"tier", "event_prize", "claimable", "price"}) EXPECT_EQ(prizes.GetValue(TKey(key)), 0.0f) << key;
  for (const char* key : {"claim_and_count", "amount_pack", "name"}) EXPECT_STREQ(prizes.GetText(TKey(key)), "") << key;

  // The current tier is 1: a tier-1 prize is neither done nor locked, a tier-2 one locked.
  struct TCase {
    s32 index;
    float tier, completed, locked;
  };
  for (const TCase& c : {TCase{0, 1, 0, 0}, TCase{1, 2, 0, 1}}) {
    prizes.SetCurrentItem(c.index);
    EXPECT_EQ(prizes.GetValue(TKey("tier")), c.tier);
    EXPECT_EQ(prizes.GetValue(TKey("tier_completed")), c.completed);
    EXPECT_EQ(prizes.GetValue(TKey("tier_locked")), c.locked);
    EXPECT_EQ(prizes.GetValue(TKey("event_prize")), 1.0f);
  }
  Step('a');
  prizes.SetCurrentItem(0);
  EXPECT_EQ(prizes.GetValue(TKey("tier_completed")), 1.0f);
  EXPECT_EQ(prizes.GetValue(TKey("progress")), 0.0f);
  EXPECT_EQ(prizes.GetMaxValue(TKey("progress")), 1.0f);

  // Claims: by event name, tier and item.
  claims.claimableItem = Id("reed");
  EXPECT_EQ(prizes.GetValue(TKey("claimable")), 1.0f);
  EXPECT_EQ(claims.lastEvent, qot::HashStringNS("ev"));
  EXPECT_EQ(prizes.GetValue(TKey("claim_expired")), 1.0f);
  EXPECT_EQ(prizes.GetValue(TKey("claim_time_left")), 90061.0f);
  EXPECT_STREQ(prizes.GetText(TKey("claim_time_left")), "01d 01h 01m 01s");
  claims.expiration = 0xFFFFFFFFu;
  EXPECT_EQ(prizes.GetValue(TKey("claim_time_left")), -1.0f);
  EXPECT_STREQ(prizes.GetText(TKey("tier_desc")), "t1_desc");
  EXPECT_STREQ(prizes.GetText(TKey("claim_and_count")), "claim");
  EXPECT_STREQ(prizes.GetText(TKey("amount_pack")), "x1");
  prizes.SetCurrentItem(1);
  EXPECT_STREQ(prizes.GetText(TKey("amount_pack")), "x5");
  EXPECT_EQ(prizes.GetValue(TKey("claimable")), 0.0f);
}

// The translation of "id_tier_xx_prize" fills the tier only in one integer conversion: any other
// conversion is shown as it stands, never used as a format.
TEST_F(EventPrizesTest, TheTierPrizeTextIsFilledByTheGameNotAsAFormat) {
  prizes.SetEvent(event.get(), 0, -1);
  prizes.SetCurrentItem(1);
  // Without a translation the key stands (it asks for no number).
  EXPECT_STREQ(prizes.GetText(TKey("tier_XX_prize")), "id_tier_xx_prize");
  char out[64];
  FormatTranslatedInteger(out, sizeof out, "Tier %d prize (100%%)", 2);
  EXPECT_STREQ(out, "Tier 2 prize (100%)");
  FormatTranslatedInteger(out, sizeof out, "Tier %s %n %d", 2);
  EXPECT_STREQ(out, "Tier %s %n %d");
}

TEST_F(EventPrizesTest, ShownItemsOfThePrizesTier) {
  prizes.SetEvent(event.get(), 0, -1);
  prizes.SetCurrentItem(1);
  EXPECT_EQ(prizes.GetValue(TKey("num_required_items")), 2.0f);
  EXPECT_STREQ(prizes.GetText(TKey("required_item_2")), "");
  const CShopDesc* hood = Shop()->FindItemByName("ink_hood");
  ASSERT_NE(hood, nullptr);
  EXPECT_STREQ(prizes.GetText(TKey("required_item_1")), hood->GetIcon() ? hood->GetIcon() : "");
  EXPECT_STREQ(prizes.GetText(TKey("required_item_name_0")), "splat");
  EXPECT_EQ(prizes.GetValue(TKey("required_item_owned_0")), 0.0f);
  EXPECT_EQ(prizes.GetValue(TKey("required_item_bundled_5")), 0.0f);
  EXPECT_STREQ(prizes.GetText(TKey("buy_item_0")), "buy");
  // The recommended items of the current prize's tier; the highlight is handed over.
  prizes.UpdateRecommendedItems(1);
  CShopProvider* recommended = prizes.GetRecommendedItemsProvider();
  ASSERT_EQ(recommended->GetCount(), 2);
  EXPECT_EQ(recommended->GetItemIdAt(0), s32(Id("splat")));
  EXPECT_EQ(recommended->GetHighlightObject(), 1);
  // The selected prize is the highlighted one.
  prizes.SetHighlightObject(-1);
  EXPECT_EQ(prizes.GetSelectedPrizeTier(), 0u);
  prizes.SetHighlightObject(1);
  EXPECT_EQ(prizes.GetSelectedPrizeTier(), 2u);
}

}  // namespace
}  // namespace qoz::test
