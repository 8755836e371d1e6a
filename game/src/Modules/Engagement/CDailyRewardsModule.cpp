#include "Modules/Engagement/CDailyRewardsModule.h"

#include "App/AppMessages.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CUserProfile.h"
#include "Shop/CoinTypes.h"
#include "Social/PlatformUtilities.h"
#include "gfx/api/CAPI.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CTelephonyService.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz {

namespace {

using NS = qot::HashStringNS;

constexpr const char* kContinue = "DAILY_REWARD_CONTINUE";
constexpr const char* kSetActive = "TARVOCK_SetDailyRewardsActive";
constexpr const char* kPopUpFormat = "data/gui/ui/popup_dailyrewards_day%d.ui.bin";

CDailyRewardsModule::TReportSink gSink = nullptr;

CTelephonyService* Telephony() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CTelephonyService>() : nullptr;
}

// The profiles module's user profile, which it installs as the device's.
game::CUserProfile* UserProfile() { return game::CUserProfile::GetDeviceProfile(); }

}  // namespace

const CDailyRewardsModule::TReward CDailyRewardsModule::kRewards[kCycleDays] = {
    {100, game::COIN_TYPE_GRIND},  {250, game::COIN_TYPE_GRIND},  {500, game::COIN_TYPE_GRIND},
    {1000, game::COIN_TYPE_GRIND}, {5, game::COIN_TYPE_PREMIUM},
};

void CDailyRewardsModule::SetReportSink(TReportSink sink) { gSink = sink; }

CDailyRewardsModule::CDailyRewardsModule() {
  if (gfx::CAPI::IsAvailable()) {
    const gfxGui layers = gfx::CAPI::GetGui();
    if (gfxGuiLayer layer = layers.CreateLayer(NS(kName), 0)) layer.MoveToTop();
  }
}

CDailyRewardsModule::~CDailyRewardsModule() {
  if (mForegroundHandler)
    if (CTelephonyService* telephony = Telephony())
      telephony->RemoveEventHandler(sal::EEvent_EnterForeground,
                                    CTelephonyService::THandler(this, &CDailyRewardsModule::OnForeground));
  if (mPopUpShown) ClosePopUp();
  if (mPopUp.IsValid()) mPopUp.Destroy();
}

int CDailyRewardsModule::Init() {
  mCalendar.Register();
  CGameStates* states = game::GetGameStatesService();
  mRememberedState = states ? states->GetCurrentState() : NS();
  if (!mForegroundHandler)
    if (CTelephonyService* telephony = Telephony()) {
      telephony->AddEventHandler(sal::EEvent_EnterForeground,
                                 CTelephonyService::THandler(this, &CDailyRewardsModule::OnForeground));
      mForegroundHandler = true;
    }
  if (states) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kContinue), TCallback(TCallback::TPlain(this, &CDailyRewardsModule::OnContinue)));
    states->RegisterTrigger(NS(kSetActive), TCallback(TCallback::TWithTable(this, &CDailyRewardsModule::OnSetActive)));
  }
  mActive = false;
  return 1;
}

void CDailyRewardsModule::End() {
  mCalendar.Unregister();
  if (mPopUpShown) ClosePopUp();
  if (CGameStates* states = game::GetGameStatesService()) {
    states->UnregisterTrigger(NS(kContinue));
    states->UnregisterTrigger(NS(kSetActive));
  }
}

void CDailyRewardsModule::Update(u32) {
  if (!mPopUpShown && mPopUp.IsValid()) mPopUp.Destroy();
  CGameStates* states = game::GetGameStatesService();
  const NS current = states ? states->GetCurrentState() : NS();
  if (current != mRememberedState) {
    mRememberedState = current;
    if (mPopUpShown) ClosePopUp();
    mCheckPending = false;
    return;
  }
  if (!mStarted) {
    mStarted = true;
    mCheckPending = true;
  } else if (!mCheckPending) {
    return;
  }
  if (mActive) CheckReward();
}

void CDailyRewardsModule::OnForeground() {
  if (mCheckPending) return;
  mCheckPending = true;
  CGameStates* states = game::GetGameStatesService();
  mRememberedState = states ? states->GetCurrentState() : NS();
  if (mPopUpShown) ClosePopUp();
}

void CDailyRewardsModule::ClosePopUp() {
  mPopUpShown = false;
  const guiAPI gui = guiAPI::Get();
  if (gui.IsValid() && mPopUp.IsValid()) gui.UnloadLayout(mPopUp);
}

void CDailyRewardsModule::CheckReward() {
  if (mPopUpShown) return;
  s32 day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  social::Platform_GetDate(day, month, year);
  social::Platform_GetTime(hour, minute, second);
  game::CUserProfile* profile = UserProfile();
  if (!profile) return;
  u32 lastDay = 0, lastMonth = 0, lastYear = 0;
  profile->GetDailyRewardDate(&lastDay, &lastMonth, &lastYear);
  const u32 lastIndex = profile->GetDailyReward();
  s32 index = 0;
  // A stored date that is no calendar day (the profile file is outside input) would read as "today"
  // for ever: it counts as no claim.
  if (lastDay != 0 && lastMonth != 0 && lastYear != 0 &&
      social::Platform_IsCalendarDate(s32(lastDay), s32(lastMonth), s32(lastYear))) {
    const s32 days = social::Platform_GetDaysSince(s32(lastDay), s32(lastMonth), s32(lastYear));
    if (days <= 0) {
      mHoursToNextReward = 24 - hour;
      mCheckPending = false;
      return;
    }
    // The saved index comes from the profile file: one outside the cycle starts it again.
    if (days == 1 && lastIndex < kCycleDays) index = s32((lastIndex + 1) % kCycleDays);
  }
  mHoursToNextReward = 24 - hour;
  ShowReward(index);
  profile->SetDailyReward(u32(index), u32(day), u32(month), u32(year));
  mCheckPending = false;
}

void CDailyRewardsModule::ShowReward(s32 index) {
  game::CTarvockMetrics::Get()->OnDailyReward(u32(index + 1));
  if (index < 0 || index >= s32(kCycleDays)) return;
  const guiAPI gui = guiAPI::Get();
  if (gui.IsValid()) {
    char file[64];
    sal::SPrintf(file, s32(sizeof file), kPopUpFormat, index + 1);
    if (mPopUp.IsValid()) mPopUp.Destroy();
    mPopUp = gui.LoadLayout(NS(kName), resFileId(file));
  }
  const TReward& reward = kRewards[index];
  if (game::CChannel* application = game::CChannelRegistry::Get()->FindChannel("Application"))
    application->SendMessage(game::TMsgAddCoins{reward.mAmount, reward.mCoinType, game::COIN_SOURCE_DAILY_REWARD, 0});
  mPopUpShown = true;
  if (gSink) {
    char line[160];
    sal::SPrintf(line, s32(sizeof line), "daily reward day %d: %u %s, %d hours to the next reward%s", index + 1,
                 reward.mAmount, game::CoinTypeName(reward.mCoinType), mHoursToNextReward,
                 mPopUp.IsValid() ? "" : " (no pop-up layout)");
    gSink(line, false);
  }
}

void CDailyRewardsModule::OnContinue() {
  if (mPopUpShown) ClosePopUp();
}

void CDailyRewardsModule::OnSetActive(const CPropTable& arguments) {
  mActive = game::GetPropBool(NS("active"), arguments, false);
}

s32 GetDailyRewardDay() {
  const game::CUserProfile* profile = UserProfile();
  return profile ? s32(profile->GetDailyReward()) : -1;
}

}  // namespace qoz
