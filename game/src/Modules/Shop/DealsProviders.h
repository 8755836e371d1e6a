#pragma once
// The time-limited deals as the shop screens show them: the deals list ("BuyDealProvider"), whose
// items carry their countdowns, and "DealsDataProvider", the GUI data provider of the deal that ends
// soonest (its countdown, icon, name, price and level) for the menus' deal banner.
#include "Shop/CShopProvider.h"
#include "gut/GuiServices.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class CItemMetadataDict;

// "%02dd %02dh %02dm %02ds" of the seconds, one second less when above 0: a countdown shows the
// second it is in, not the one it starts from.
void FormatDealTimeLeft(u32 seconds, char* out, u32 size);

class TDealsProvider final : public CShopProvider {
 public:
  static constexpr const char* kName = "BuyDealProvider";

  float GetItemValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;

  u8 mLocked = 0;
  CItemMetadataDict* mTimers = nullptr;
};

class TDealsDataProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "DealsDataProvider";

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  using gui::IGameDataProvider::GetString;
  const char* GetString(const gui::CGameDataQuery& query) override;
  void Stamp() { Touch(); }

  // The listed deal with a timer that ends first (the first listed on equal ends); -1 when none.
  s32 SoonestDeal() const;

  TDealsProvider* mDeals = nullptr;

 private:
  char mText[CShopProvider::kTextSize] = {};
};

}  // namespace qoz::game
