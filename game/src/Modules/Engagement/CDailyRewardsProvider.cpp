#include "Modules/Engagement/CDailyRewardsProvider.h"

#include "Data/GameTranslate.h"
#include "Modules/Engagement/CDailyRewardsModule.h"
#include "Modules/Profile/CProfileProviders.h"
#include "Profile/CUserProfile.h"
#include "Shop/CoinTypes.h"
#include "Social/PlatformUtilities.h"
#include "qot/strings/HashString.h"
#include "sal/crt.h"

namespace qoz {

namespace {
const qot::HashStringConst kDay("day");
const qot::HashStringConst kAmount("amount");
const qot::HashStringConst kPremium("premium");
const qot::HashStringConst kPaid("paid");
const qot::HashStringConst kToday("today");
}  // namespace

CDailyRewardsProvider::TStreak CDailyRewardsProvider::StreakOf(u32 lastIndex, u32 day, u32 month, u32 year) {
  TStreak streak;
  if (day == 0 || month == 0 || year == 0 || lastIndex >= CDailyRewardsModule::kCycleDays ||
      !social::Platform_IsCalendarDate(s32(day), s32(month), s32(year)))
    return streak;
  const s32 days = social::Platform_GetDaysSince(s32(day), s32(month), s32(year));
  // A claim dated after today (the clock set back) pays nothing until its day comes: its streak
  // stands as it was.
  if (days <= 0) {
    streak.mPaidThrough = s32(lastIndex);
    streak.mPaidToday = days == 0;
  } else if (days == 1 && lastIndex + 1 < CDailyRewardsModule::kCycleDays) {
    streak.mPaidThrough = s32(lastIndex);
  }
  return streak;
}

void CDailyRewardsProvider::Register() {
  if (mRegistered) return;
  gui::IInformationProvider::Register(TKey("DailyRewardsProvider"), this);
  mRegistered = true;
  MarkChanged();
}

void CDailyRewardsProvider::Unregister() {
  if (!mRegistered) return;
  gui::IInformationProvider::Unregister(this);
  mRegistered = false;
}

s32 CDailyRewardsProvider::GetCount() { return s32(CDailyRewardsModule::kCycleDays); }

CDailyRewardsProvider::TStreak CDailyRewardsProvider::Current() const {
  const game::CUserProfile* profile = game::CUserProfile::GetDeviceProfile();
  if (!profile) return TStreak();
  u32 day = 0, month = 0, year = 0;
  profile->GetDailyRewardDate(&day, &month, &year);
  return StreakOf(profile->GetDailyReward(), day, month, year);
}

float CDailyRewardsProvider::GetValue(const TKey& key) {
  if (mRow < 0 || mRow >= GetCount()) return 0.0f;
  if (key == kPremium.Get()) return CDailyRewardsModule::kRewards[mRow].mCoinType == game::COIN_TYPE_PREMIUM ? 1.0f : 0.0f;
  if (key != kPaid.Get() && key != kToday.Get()) return 0.0f;
  const TStreak streak = Current();
  if (key == kPaid.Get()) return mRow <= streak.mPaidThrough ? 1.0f : 0.0f;
  return streak.mPaidToday && mRow == streak.mPaidThrough ? 1.0f : 0.0f;
}

const char* CDailyRewardsProvider::GetText(const TKey& key) {
  if (mRow < 0 || mRow >= GetCount()) return "";
  if (key == kDay.Get()) {
    game::FormatNumberLabel(game::TranslateGameText("DAILY_DAY_XX"), mRow + 1, mText, sizeof mText);
    return mText;
  }
  if (key == kAmount.Get()) {
    sal::SPrintf(mText, s32(sizeof mText), "+%u", CDailyRewardsModule::kRewards[mRow].mAmount);
    return mText;
  }
  // Any other key answers itself, which the views translate: a row's fixed words ("DAILY_PAID").
  return key.c_str();
}

u32 CDailyRewardsProvider::GetChangeStamp() const {
  const game::CUserProfile* profile = game::CUserProfile::GetDeviceProfile();
  const u64 changed = profile ? profile->GetLastChangeTime() : 0;
  return changed > mStamp ? u32(changed) : mStamp;
}

}  // namespace qoz
