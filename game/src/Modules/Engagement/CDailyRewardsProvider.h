#pragma once
// The daily rewards' calendar as layouts read it: "DailyRewardsProvider", one row a day of the
// five-day cycle. Each row answers "day" (the day's name, "Day %d" translated), "amount" ("+100"),
// and the numbers "premium" (1 when the day pays Premium), "paid" (1 when the running streak has
// already paid that day) and "today" (1 for the day paid today); any other key answers itself. The
// streak is the user profile's last claim: claimed today or yesterday, the days up to it are paid; a
// claim further back starts the cycle again, so nothing shows as paid. A stored date that is no
// calendar day, or an index outside the cycle, counts as no claim.
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"

namespace qoz {

class CDailyRewardsProvider final : public gui::IInformationProvider {
 public:
  // The streak a user profile's last claim leaves, against today's local calendar.
  struct TStreak {
    s32 mPaidThrough = -1;  // the last cycle index paid in the running streak, -1 for none
    bool mPaidToday = false;
  };
  static TStreak StreakOf(u32 lastIndex, u32 day, u32 month, u32 year);

  void Register();
  void Unregister();

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mRow = index; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  u32 GetChangeStamp() const override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CDailyRewardsProvider>::Get(); }

 private:
  TStreak Current() const;

  s32 mRow = 0;
  bool mRegistered = false;
  char mText[64] = {};
};

}  // namespace qoz
