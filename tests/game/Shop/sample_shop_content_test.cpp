// The sample content the shop meets: the ready-made characters of data/qzb/default_profiles.txt start
// without what the sample missions ask them to buy and without the unique prizes of the sample live
// events (a mission met at the first menu, or a prize an event cannot give, would be nothing to play
// for); bundles and deals that hold a coin pack say how many coins come with it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ShopFixture.h"
#include "Profile/EquipmentSlotTypes.h"

namespace qoz::test {
namespace {

using namespace game;

std::string Sample(const char* file) { return datatest::ReadTestFile(std::string("../../data/qzb/") + file); }

std::string KeyOf(const resLock& dict, u32 i) {
  const resLock key = dict.DictKey(i);
  const char* text = key.AsString(nullptr);
  return text ? text : "";
}

// The "item" of every condition of type "buy" under an objective (its "conditions" and the
// conditions of its "conditions_sets").
void BuyConditions(const resLock& objective, std::set<std::string>& out) {
  const auto scan = [&](const resLock& conditions) {
    for (u32 i = 0; i < conditions.GetSize(); ++i) {
      const resLock condition = conditions.DictVal(i);
      if (qot::HashStringNS(condition.DictFind("type").AsString("")) == qot::HashStringNS("buy"))
        out.insert(condition.DictFind("item").AsString(""));
    }
  };
  scan(objective.DictFind("conditions"));
  const resLock sets = objective.DictFind("conditions_sets");
  for (u32 i = 0; i < sets.GetSize(); ++i) scan(sets.DictVal(i).DictFind("conditions"));
}

TEST_F(ShopTest, ReadyMadeCharactersOwnNothingAMissionOrAnEventOffers) {
  ASSERT_TRUE(LoadShop(Sample("entities_table.txt")));
  datatest::TextRes profiles(Sample("default_profiles.txt"));
  datatest::TextRes missions(Sample("missions.txt"));
  ASSERT_TRUE(profiles.ok && missions.ok);

  std::set<std::string> toBuy;
  const resLock missionList = missions["missions"];
  for (u32 i = 0; i < missionList.GetSize(); ++i) BuyConditions(missionList.DictVal(i), toBuy);
  EXPECT_TRUE(toBuy.count("ink_hood")) << "the sample's first buying mission";

  // Unique prizes only: a prize that can be had again (grenades) is given whatever is owned.
  std::set<std::string> prizes;
  for (const char* file : {"events.txt", "events_archive.txt"}) {
    datatest::TextRes events(Sample(file));
    ASSERT_TRUE(events.ok) << file;
    const resLock list = events["events"];
    for (u32 e = 0; e < list.GetSize(); ++e) {
      const resLock tiers = list.DictVal(e).DictFind("tiers");
      for (u32 t = 0; t < tiers.GetSize(); ++t) {
        const resLock tier = tiers.DictVal(t);
        BuyConditions(tier, toBuy);
        const resLock items = tier.DictFind("prize_items");
        for (u32 p = 0; p < items.GetSize(); ++p) {
          const CShopDesc* item = Shop()->FindItemByName(KeyOf(items, p).c_str());
          if (item && item->IsUnique() && !item->IsConsumable()) prizes.insert(item->GetName());
        }
      }
    }
  }
  EXPECT_TRUE(prizes.count("ink_hood")) << "the sample rally's tier-1 prize";

  ASSERT_GT(profiles.root().GetSize(), 0u);
  for (u32 i = 0; i < profiles.root().GetSize(); ++i) {
    const resLock character = profiles.root().Item(i);
    SCOPED_TRACE(character.DictFind("name").AsString("?"));
    const resLock owned = character.DictFind("equipment").DictFind("owned");
    for (u32 k = 0; k < owned.GetSize(); ++k) {
      const std::string name = KeyOf(owned, k);
      EXPECT_FALSE(toBuy.count(name)) << name << " is owned from the start and asked for by a mission";
      EXPECT_FALSE(prizes.count(name)) << name << " is owned from the start and a live event's prize";
    }
  }
}

// A coin pack inside a bundle or deal gives coins, as many as its count: a count of 1 is one coin,
// and no count gives none.
TEST_F(ShopTest, SampleBundlesGiveCoinPacksAsCoins) {
  ASSERT_TRUE(LoadShop(Sample("entities_table.txt")));
  u32 packs = 0;
  for (u32 i = 0; i < Shop()->GetItemCount(); ++i) {
    const CShopDesc* item = Shop()->GetItem(i);
    const CShopDesc::TBundleInfo* parts = item->GetBundleInfo();
    if (!parts || item->GetSlot() == SLOT_TYPE_RENTAL) continue;
    for (const CShopDesc::TBundleItem& part : *parts) {
      const CShopDesc* pack = Shop()->FindItemById(part.mId);
      if (!pack || pack->GetSlot() != SLOT_TYPE_BANK) continue;
      ++packs;
      EXPECT_EQ(part.mAmount, pack->GetPrice()) << item->GetName() << " holds " << pack->GetName();
    }
  }
  EXPECT_EQ(packs, 2u);  // the day's deal and the Inkwell bundle
}

}  // namespace
}  // namespace qoz::test
