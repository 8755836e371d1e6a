#pragma once
// One reward a calendar day on a five-day cycle: consecutive days move the cycle on, a missed day
// starts it again, the fifth day pays Premium. The reward is credited at once and shown in the day's
// own pop-up, which the script function "DAILY_REWARD_CONTINUE" closes. The states switch the check
// on with "TARVOCK_SetDailyRewardsActive" where a pop-up is welcome; the cycle lives in the user
// profile, and the calendar is the platform's local one (Social/PlatformUtilities.h), which tests
// and the program's "-Today" set. While on, it shows the cycle to layouts (CDailyRewardsProvider.h).
#include "Modules/Engagement/CDailyRewardsProvider.h"
#include "gui/guiAPI.h"
#include "gut/IGameModule.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

class CPropTable;

class CDailyRewardsModule final : public IGameModule {
 public:
  static constexpr const char* kName = "DailyRewardsModule";
  static constexpr u32 kCycleDays = 5;

  struct TReward {
    u32 mAmount;
    s32 mCoinType;
  };
  // By cycle index (the day of the cycle - 1).
  static const TReward kRewards[kCycleDays];

  // Where the program prints each reward given (one line); null for none.
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  CDailyRewardsModule();
  ~CDailyRewardsModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CDailyRewardsModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // 24 minus the hour of day at the last check; -1 before the first.
  s32 GetHoursToNextReward() const { return mHoursToNextReward; }
  bool IsPopUpShown() const { return mPopUpShown; }
  bool IsActive() const { return mActive; }
  bool IsCheckPending() const { return mCheckPending; }

  // The reward check itself (the update runs it when due).
  void CheckReward();
  // Reports, loads the day's pop-up and credits the reward of the cycle index.
  void ShowReward(s32 index);
  void ClosePopUp();

  // Script functions.
  void OnContinue();
  void OnSetActive(const CPropTable& arguments);
  void OnForeground();

 private:
  bool mCheckPending = false;
  qot::HashStringNS mRememberedState;
  bool mPopUpShown = false;
  guiLayout mPopUp;
  s32 mHoursToNextReward = -1;
  bool mStarted = false;
  bool mActive = false;
  // The foreground handler is the platform's to call for as long as the module lives: added once,
  // taken away when the module goes.
  bool mForegroundHandler = false;
  // The calendar layouts read while the module is on ("DailyRewardsProvider").
  CDailyRewardsProvider mCalendar;
};

// The user profile's last claimed reward index; -1 without a user profile.
s32 GetDailyRewardDay();

}  // namespace qoz
