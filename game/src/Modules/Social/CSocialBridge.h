#pragma once
// The social bridge: the game module that turns game events on "Application" into requests to the
// social services through the community manager. Achievement events become achievement commands
// (sent once the community set-up is done), the game's achievements are registered when the
// community asks for them, finished matches add to "LB_SINGLE_PLAYER" / "LB_MULTI_PLAYER",
// "LB_KILLS" and "LB_DEATHS" (the last results are kept for the posting script functions), metrics
// go to the community's metrics queue (flushed when the application loses focus), the user-id
// token reaches the metrics collector and the analytics adapters, the ad network shows its content
// at the results screen and at level up, the offer-wall and ad-network points are watched and kept
// in "Monetization.dat" (new offer-wall points are credited as premium coins), and the
// local-notification scheduler picks a reminder each time the application loses focus.
// "TARVOCK_EnableCommunityBridge" makes it.
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CWeightedProbability.h"
#include "Game/WeakPtr.h"
#include "gut/IGameModule.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz {
class resLock;
namespace game {
class CPlayerProgression;
struct TMsgAchievementEvent;
struct TMsgFinishedMatchResults;
struct TMsgPlayerLevelUp;
struct TMsgSendMetric;
struct TMsgOnAppToForeground;
struct TMsgOnAppFocusChanged;
struct TMsgTokenSet;
struct TMsgQueryToken;
struct TMsgDataForPushNotificationsUpdated;
}  // namespace game
}  // namespace qoz

namespace qoz::social {

class CCommunityManagerModule;

class CSocialBridge final : public IGameModule, public game::CWeakRefTarget {
 public:
  using TText = dtl::basic_string<char>;
  static constexpr const char* kName = "CSocialBridge";
  static constexpr const char* kMonetizationFile = "Monetization.dat";
  // The coin source of offer-wall credits.
  static constexpr s32 kCoinSourceTapjoy = 20;

  // ---- the local-notification scheduler ----
  class TLocalNotifications {
   public:
    enum EKind : s32 { kLevel = 1, kCashWeapon = 2, kGoldWeapon = 3, kTime = 4, kCashDailyReward = 5, kGoldDailyReward = 6 };
    // Bounds on what "LN.bin" may make the scheduler hold: it is read from the game's data.
    static constexpr u32 kMaxAlerts = 256;
    static constexpr u32 kMaxParams = 16;
    static constexpr u32 kMaxText = 1023;
    static constexpr u32 kBufferSize = 1024;

    class TLN {
     public:
      virtual ~TLN() = default;
      virtual bool IsEligible() const = 0;
      virtual void Schedule() = 0;
      virtual void ScheduleAfterMinutes(u32 minutes) = 0;
      // Fills the placeholders of the text the caller copied into the buffer.
      void ParseParams(char* buffer, u32 size) const;
      // The text with its placeholders filled (at most kMaxText characters).
      TText FilledText() const;

      s32 mKind = 0;
      TText mText;
      TText mTitle;
      TText mButton;
      dtl::svector<TText> mParams;
      float mWeight = 0.0f;
    };
    // Level and weapon reminders: a percentage and a window of hours.
    class TLN_Window : public TLN {
     public:
      bool IsEligible() const override;
      void Schedule() override;
      void ScheduleAfterMinutes(u32 minutes) override;
      float mPercentage = 0.0f;
      u32 mMinHours = 0;
      u32 mMaxHours = 0;
    };
    class TLN_Level final : public TLN_Window {};
    class TLN_CashWeapon final : public TLN_Window {};
    class TLN_GoldWeapon final : public TLN_Window {};
    class TLN_Time final : public TLN {
     public:
      bool IsEligible() const override { return true; }
      void Schedule() override;
      void ScheduleAfterMinutes(u32 minutes) override;
      u32 mHoursWithoutPlaying = 0;
    };
    class TLN_DailyReward : public TLN {
     public:
      bool IsEligible() const override;
      void Schedule() override;
      void ScheduleAfterMinutes(u32 minutes) override;
    };
    class TLN_CashDailyReward final : public TLN_DailyReward {};
    class TLN_GoldDailyReward final : public TLN_DailyReward {};

    TLocalNotifications() = default;
    ~TLocalNotifications();
    TLocalNotifications(const TLocalNotifications&) = delete;
    TLocalNotifications& operator=(const TLocalNotifications&) = delete;

    // Reads "data/qzb/LN.bin".
    void Init();
    // The same from a loaded document's root (tests, the fuzz target).
    void Load(const resLock& root);
    bool LaunchAlert();

    static bool ParseParams(const resLock& cell, dtl::svector<TText>& out);
    template <class K>
    K* QueueType(const char* title, const char* text, const char* button, const dtl::svector<TText>& params,
                 float weight);
    static void ScheduleNotification(const char* title, const char* text, const char* button, u32 minutes);
    static void ScheduleNotification(const char* title, const char* text, const char* button, u32 days, u32 hours);
    // The id of the last item of equipment slot 0 the player can almost afford with the coin type and
    // does not own; -1 when none (or no active player).
    static s32 GetNextElegibleWeapon(float percentage, s32 coinType);
    static bool IsPlayerCloseToNextLevel(float percentage);
    // The same for an XP on a level table; never at the last level, which has no next one.
    static bool IsCloseToNextLevel(const game::CPlayerProgression& progression, u32 xp, float percentage);
    // The delay of a level or weapon reminder in hours, from the draw: min + draw mod (max - min).
    static u32 WindowDelay(u32 minHours, u32 maxHours, u32 draw);

    // Where a scheduled notification goes; null restores the community manager's. For tests.
    using TScheduleSink = void (*)(const char* title, const char* text, const char* button, u32 days, u32 hours,
                                   u32 minutes);
    static void SetScheduleSink(TScheduleSink sink);
    // The draw of the weighted pick ([0, 1)); null restores RandomUnit. For tests.
    using TDraw = float (*)();
    static void SetDraw(TDraw draw);

    dtl::svector<TLN*> mAlerts;
    bool mDevelopMode = false;
    u32 mLaunchAfterMinutes = 2;
    bool mLaunched = false;
  };

  // One achievement command waiting for the community set-up.
  struct TPendingAchievementsCommands {
    enum ECommand : s32 { kUnlock = 0, kSetTarget = 1, kReportProgress = 2 };
    s32 mCommand = kUnlock;
    TText mAchievement;
    float mValue = 0.0f;
  };

  CSocialBridge();
  ~CSocialBridge() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  // Accelerometer input (kind 3) is the bridge's while it is active; the other kinds pass.
  int OnAccelerometer(const qot::input::TInputEvent& event) override {
    (void)event;
    return 1;
  }
  TTypeKey GetTypeId() override { return dtl::TypeId<CSocialBridge>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  const game::TMsgFinishedMatchResults* GetLastMatchResults() const { return mLastMatchResults; }
  // Schedules one local notification (the application has lost focus).
  void LaunchAlert();

  // Handlers, registered on "Application" in this order.
  void OnAchievementEvent(const game::TMsgAchievementEvent* message);
  void OnFinishedMatchResults(const game::TMsgFinishedMatchResults* message);
  void OnPlayerLevelUp(const game::TMsgPlayerLevelUp* message);
  void OnSendMetric(const game::TMsgSendMetric* message);
  void OnAppToForeground(const game::TMsgOnAppToForeground* message);
  void OnAppFocusChanged(const game::TMsgOnAppFocusChanged* message);
  void OnDataForPushNotificationsUpdated(const game::TMsgDataForPushNotificationsUpdated* message);
  void OnTokenSet(const game::TMsgTokenSet* message);
  void OnQueryToken(const game::TMsgQueryToken* message);

  void LoadMonetization();
  bool SaveMonetization();
  // The file's own id for this game instance, in the save folder.
  static resFileId MonetizationFile();
  // Reads the three counters of a loaded document's root (0 for a missing or mistyped key); false
  // for a root that is not a dictionary.
  static bool ReadMonetization(const resLock& root, u32& tapjoy, u32& playheaven, u32& timesPlayed);

  // A cached score plus a match value, held at the 32-bit report's top.
  static s32 AddScore(s64 cached, u32 value);

  // State, for the program's reports and tests.
  u32 GetTapjoyPointsSeen() const { return mTapjoyPoints; }
  u32 GetPlayheavenPointsSeen() const { return mPlayheavenPoints; }
  u32 GetTimesPlayed() const { return mTimesPlayed; }
  const TText& GetUserId() const { return mUserId; }
  bool AreAchievementsRegistered() const { return mAchievementsRegistered; }
  const dtl::svector<TPendingAchievementsCommands>& GetPendingCommands() const { return mPending; }
  TLocalNotifications* GetLocalNotifications() const { return mLocalNotifications; }
  CCommunityManagerModule* GetCommunityManager() const { return mCommunity; }

 private:
  void FindCommunityManager();
  // The community manager when it is still in the module list: one removed (and perhaps freed) since
  // the last frame is forgotten before a handler reaches it.
  CCommunityManagerModule* Community();
  void TakeOverPoints();
  void RegisterAchievements();
  void SendPendingCommands();
  void AddToLeaderboard(const char* name, u32 value);
  void Queue(s32 command, const char* achievement, float value);
  // The ad network's content for a placement.
  void ShowAdContent(const char* placement);

  u32 mTapjoyPoints = 0;
  u32 mPlayheavenPoints = 0;
  CCommunityManagerModule* mCommunity = nullptr;
  bool mAchievementsRegistered = false;
  game::TMsgFinishedMatchResults* mLastMatchResults = nullptr;
  u32 mTimesPlayed = 0;
  TLocalNotifications* mLocalNotifications = nullptr;
  TText mUserId;
  dtl::svector<TPendingAchievementsCommands> mPending;
  bool mRegistered = false;
};

}  // namespace qoz::social
