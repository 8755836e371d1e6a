#pragma once
// The rate-app prompt: after some days and uses the game asks the player to rate it in the store.
//
// CRateAppNotificationsModule reads the prompt's texts and thresholds from
// "NotificationsConfiguration"/"RateApplication" and hands them to the prompt with a launch report;
// without "AppId" the prompt is never set up. CRatingPrompt is the prompt itself, a game pop-up
// ("data/gui/ui/rate_app.ui", provider "RateAppPrompt"): it keeps its counters (first use, uses,
// significant events, the player's answer, a reminder's date) in the save folder's
// "rate_app_prompt.txt", and shows when the days since the first use, the uses and the significant
// events have all reached their thresholds (a negative threshold of events is none). "Rate" opens the
// store page and "No, Thanks" ends the asking for this version; "Remind me later" asks again after
// the days before reminding.
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::social::notifications {

using TPromptText = dtl::basic_string<char>;

struct TRatingPromptSetup {
  s32 mAppId = -1;
  TPromptText mTitle, mMessage, mCancelButton, mRateButton, mRemindButton;
  u32 mDaysUntilPrompt = 30;
  u32 mUsesUntilPrompt = 20;
  u32 mDaysBeforeReminding = 1;
  s32 mSignificantEventsUntilPrompt = -1;
};

class CRatingPrompt final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kProviderName = "RateAppPrompt";
  static constexpr const char* kLayout = "data/gui/ui/rate_app.ui.bin";
  static constexpr const char* kCountersFile = "rate_app_prompt.txt";
  static constexpr const char* kRateAction = "RateApp_Rate";
  static constexpr const char* kCancelAction = "RateApp_Cancel";
  static constexpr const char* kRemindAction = "RateApp_Remind";
  // The name "%@" stands for in the texts.
  static constexpr const char* kApplicationName = "The Quillbrawler";

  struct TCounters {
    s64 mFirstUse = 0;   // Unix seconds; 0 before the first launch report
    u32 mUses = 0;
    u32 mEvents = 0;
    bool mDeclined = false;
    bool mRated = false;
    s64 mReminderRequest = 0;  // Unix seconds of "Remind me later"; 0 for none
    char mVersion[64] = {};
  };

  using TTranslate = TPromptText (*)(const char* text);
  using TClock = s64 (*)();

  static CRatingPrompt* GetInstance();
  static void DestroyInstance();
  static bool Exists();
  ~CRatingPrompt() override;

  void SetDebug(bool debug) { mDebug = debug; }
  bool IsDebug() const { return mDebug; }
  void SetUp(const TRatingPromptSetup& setup);
  const TRatingPromptSetup& GetSetup() const { return mSetup; }
  bool IsSetUp() const { return mSetUpDone; }
  void SetTranslation(TTranslate translate) { mTranslate = translate; }
  // A launch: counted, and the alert shown now when its conditions hold.
  void AppLaunched();
  // Whether the conditions hold at that time (the debug mode always shows).
  bool ShouldShow(s64 now) const;
  bool IsShown() const { return mShown; }
  // A button of the alert (the layout's actions); true when it was one.
  bool OnAction(const qot::HashStringNS& action);
  const TCounters& GetCounters() const { return mCounters; }

  // The counters' file: "key value" lines; unknown keys, malformed values and lines beyond the bounds
  // are left out (a fresh counter for them).
  static constexpr u32 kMaxCountersBytes = 4096;
  static bool ParseCounters(const char* text, u32 size, TCounters& out);
  static u32 FormatCounters(const TCounters& counters, char* out, u32 size);
  // The injected clock; null restores the wall clock.
  static void SetClock(TClock clock);

  // ---- the provider: "title", "message", "cancel", "rate", "remind" ----
  qot::HashStringNS GetName() override { return qot::HashStringNS(kProviderName); }
  const char* GetString(const gui::CGameDataQuery& query) override;

 private:
  void LoadCounters();
  void SaveCounters() const;
  void Show();
  void Hide();
  TPromptText Text(const TPromptText& text) const;
  static bool Filter(const qot::HashStringNS& action);

  TRatingPromptSetup mSetup;
  TCounters mCounters;
  TPromptText mShownTexts[5];
  TTranslate mTranslate = nullptr;
  bool mDebug = false;
  bool mSetUpDone = false;
  bool mShown = false;
  bool mRegistered = false;
  bool mFiltering = false;
};

class CRateAppNotificationsModule final : public IGameModule {
 public:
  static constexpr const char* kDefaultMessage =
      "If you enjoy using %@, would you mind taking a moment to rate it? It won't take more than a minute. "
      "Thanks for your support!";
  static constexpr const char* kDefaultTitle = "Rate %@";
  static constexpr const char* kDefaultCancel = "No, Thanks";
  static constexpr const char* kDefaultRate = "Rate %@";
  static constexpr const char* kDefaultRemind = "Remind me later";

  ~CRateAppNotificationsModule() override;
  int Init() override;
  void End() override {}
  void Update(u32) override {}
  TTypeKey GetTypeId() override;
  qot::HashStringNS GetName() override;

  void LoadConfiguration(const char* fileName, bool debug);
  void LoadConfiguration(const resLock& root, bool debug);
  void SetUpRatingPrompt(s32 appId, const char* title, const char* message, const char* cancel, const char* rate,
                         const char* remind, u32 daysUntilPrompt, u32 usesUntilPrompt, u32 daysBeforeReminding,
                         s32 significantEventsUntilPrompt, bool debug);
  static TPromptText TranslateForRatingPrompt(const char* text);
  s32 GetAppId() const { return mAppId; }

 private:
  s32 mAppId = -1;
};

}  // namespace qoz::social::notifications
