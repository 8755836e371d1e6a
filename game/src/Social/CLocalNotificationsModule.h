#pragma once
// The local notifications of the social core: reminders scheduled as the platform's local
// notifications (sal/local_notifications.h, the store of the save folder), from the templates of
// "NotificationsConfiguration"/"LocalNotifications" or from the request queue's Notifications
// service. Every notification it schedules carries the owner "__Internal_Owner__" = "Quillbrawler",
// so the game only cancels or reacts to its own; one the platform delivers (while the game runs, or
// at its next start as a launch notification) reaches the delegate the community manager holds.
#include "gut/IGameModule.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "shell/AppMain.h"

namespace qoz {
class CPropTable;
class resLock;
}  // namespace qoz

namespace qoz::social::notifications {

using TText = dtl::basic_string<char>;
using TTexts = dtl::vector<TText>;
// The delegate told of the game's notifications (the community manager's local notifications
// callback); null tells nobody.
using TLocalNotificationDelegate = void (*)(const CPropTable& notification);

namespace utils {

// A calendar date of the device's time zone: year, month, day, hour, minute, second.
struct SNotificationDate {
  s32 mComponents[6] = {};

  void SetToNow();
  // 0 for an index above 5.
  s32 GetComponent(u32 index) const { return index < 6 ? mComponents[index] : 0; }
  // Adds amount units of the component (0 years ... 5 seconds) on the calendar: a month or year step
  // keeps the day within the month it lands in. Nothing for an index above 5.
  void AddComponent(u32 index, s32 amount);
  // Unix seconds of the date in the device's time zone.
  s64 ToUnixTime() const;
  void FromUnixTime(s64 seconds);

  // Where "now" comes from; null restores the wall clock. For tests.
  using TNowSource = s64 (*)();
  static void SetNowSource(TNowSource source);
  static s64 Now();
};

struct SNotificationInfo {
  s32 mBadgeCount = 1;
  TText mTitle;
  TText mBody;
  TText mButtonText;
  TText mSoundName;
  TText mImageName;
  SNotificationDate mDate;
  TTexts mCustomKeys;
  TTexts mCustomValues;
  // The offsets "OffsetDate" asked for (years ... seconds), so that the template can be scheduled
  // again from any later now.
  s32 mOffsets[6] = {};

  SNotificationInfo() { mDate.SetToNow(); }
};

}  // namespace utils

// The platform's local notifications as the game uses them.
class CLocalNotification {
 public:
  static constexpr const char* kOwnerKey = "__Internal_Owner__";
  static constexpr const char* kNameKey = "__Internal_Key_Is_Name__";
  static constexpr const char* kOwner = "Quillbrawler";

  static CLocalNotification* GetInstance();
  static void DestroyInstance();
  static bool Exists();

  // Answers the store's id of the notification, -1 when nothing was scheduled.
  s64 Schedule(const char* name, const char* replacedName, const char* body, const char* action, const char* sound,
               const char* launchImage, s32 badge, const utils::SNotificationDate& date, const TTexts& keys,
               const TTexts& values);
  void Cancel(const char* name);
  void CancelAll();

  // The icon's badge number: reset when the game's notifications are cancelled or one is opened.
  static s32 GetApplicationIconBadgeNumber();
  static void SetApplicationIconBadgeNumber(s32 number);

  // The name as a path inside the application's bundle folder names something that exists (an empty
  // name names the folder itself).
  static bool ExistsInBundle(const char* name);
};

// Tells the delegate of the game's own notifications.
class CLocalNotificationsListener final : public sal::ILocalNotificationListener {
 public:
  explicit CLocalNotificationsListener(TLocalNotificationDelegate delegate) : mDelegate(delegate) {}
  ~CLocalNotificationsListener() override = default;
  void didReceiveLocalNotification(const CPropTable& notification) override { OnLocalNotification(notification); }
  // True when the notification was the game's (the badge reset and the delegate told).
  bool OnLocalNotification(const CPropTable& notification);
  // Whether the notification's user information carries the game's owner tag.
  static bool IsOwn(const CPropTable& notification);

 private:
  TLocalNotificationDelegate mDelegate;
};

// Makes the listener and hands it to the platform (replacing one installed before), then tells it the
// launch's notifications.
void InstallLocalNotificationsListener(TLocalNotificationDelegate delegate);
// Withdraws the listener from the platform and destroys it: no platform call reaches it after.
void DestroyLocalNotificationsListener();
CLocalNotificationsListener* GetLocalNotificationsListener();

class CLocalNotificationsModule final : public IGameModule {
 public:
  using TName = qot::HashStringNS;
  // A script function the game states call to schedule a template by its name (".name").
  static constexpr const char* kScheduleTrigger = "TARVOCK_ScheduleLocalNotification";

  CLocalNotificationsModule() = default;
  ~CLocalNotificationsModule() override;

  int Init() override;
  void End() override;
  void Update(u32) override {}
  TTypeKey GetTypeId() override;
  TName GetName() override;

  // "data/qzb/<file>": fills the templates, cancels the game's notifications of an earlier run and
  // installs the listener.
  void LoadConfiguration(const char* fileName, TLocalNotificationDelegate delegate);
  void LoadConfiguration(const resLock& root, TLocalNotificationDelegate delegate);
  s64 ScheduleNotification(const char* name, const char* replacedName, const char* body, const char* action,
                           const char* sound, const char* launchImage, s32 badge, s32 years, s32 months, s32 days,
                           s32 hours, s32 minutes, s32 seconds, const TTexts& keys, const TTexts& values);
  // Schedules a template through the community manager's queue (the Notifications service): its name
  // is also the name it replaces. False when there is no such template or no queue to take it.
  bool ScheduleTemplate(const TName& name);

  const dtl::map<TName, utils::SNotificationInfo>& GetTemplates() const { return mTemplates; }
  const utils::SNotificationInfo* FindTemplate(const TName& name) const;

 private:
  void ReadTemplate(const resLock& element);
  void OnScheduleTrigger(const CPropTable& arguments);

  dtl::map<TName, utils::SNotificationInfo> mTemplates;
  CLocalNotification* mFacade = nullptr;
  bool mTrigger = false;
};

}  // namespace qoz::social::notifications
