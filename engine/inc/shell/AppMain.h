#pragma once
// The application shell's entries into the engine. Every entry that touches the engine holds the
// engine-entry lock, a critical section made by InitEngine and destroyed by ShutdownEngine; all of
// them run on the main thread. The lock comes first, the input queue's lock second.
#include "qot/types.h"

namespace qoz {
class CPropTable;
}

namespace qoz::sal {

// What the shell takes from the layers above it, installed by the program before the shell runs.
struct TShellHooks {
  // The game's registration of its engine modules: InitEngine's first step.
  void (*registerModules)() = nullptr;
  // Runs once the runtime module has loaded, before the application module; false stops the run
  // (the program cannot go on without its runtime). Loads whatever modules the application module
  // would otherwise pull in.
  bool (*runtimeUp)() = nullptr;
  // The application framework's OS-event processing: reads the read half of the OS-event queue,
  // delivers it and flips the halves. Until the framework exists nothing is read.
  int (*processOsEvents)() = nullptr;
};
void SetShellHooks(const TShellHooks& hooks);
const TShellHooks& GetShellHooks();

// The audio output the shell pauses and resumes; none until the sound output exists.
class IAudioOutputControl {
 public:
  virtual ~IAudioOutputControl() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};
void SetAudioOutputControl(IAudioOutputControl* output);

// Registers the modules, loads the runtime, creates the engine-entry lock, loads the application
// module. A failed application load is reported as the assertion "lOk" and start-up goes on; the
// engine counts as ready either way. 1 when the application module loaded, else 0.
int InitEngine();
// One engine frame under the lock: the runtime tick's answer, 0 before the engine is ready (or
// once it has shut down).
int TickEngine();
// Destroys the lock, then unloads every module, most recently loaded first.
void ShutdownEngine();
bool IsEngineReady();

// OS event 2 with the bool "AppHasFocus"; events 5 (foreground) and 4 (background) with an empty
// table. Pushed under the lock; nothing before the engine exists.
void SendFocusEvent(bool focused);
void SendBackgroundEvent(bool foreground);
// Stop and Start of the audio output, when there is one.
void PauseAudio();
void ResumeAudio();
// 0 (as the game sets it): the screen saver stays off while the game runs.
void SetAllowScreenSleep(u8 allow);
u8 GetAllowScreenSleep();

// The interface orientations of a landscape game: landscape right (3) and left (4) are accepted and
// become the view's orientation; any other is refused.
enum EInterfaceOrientation : s32 {
  EInterfaceOrientation_Portrait = 1,
  EInterfaceOrientation_PortraitUpsideDown = 2,
  EInterfaceOrientation_LandscapeRight = 3,
  EInterfaceOrientation_LandscapeLeft = 4,
};
bool OnInterfaceOrientation(s32 orientation);
s32 GetInterfaceOrientation();

// Notifications for the social layer. The remote-notification listener (one; registering replaces
// the earlier one) hears the registration's outcome and every push that arrives; local
// notifications go to every listener of a list, in registration order (a listener added twice is
// told twice). Deliveries without listeners are dropped. A listener removed during a delivery is
// not called after its removal; one added waits for the next delivery. The push service's back
// end calls the Deliver functions; this platform has none of its own, so registering asks no one.
class IRemoteNotificationListener {
 public:
  virtual ~IRemoteNotificationListener() = default;
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(const u8* token, u32 size) = 0;
  virtual void didFailToRegisterForRemoteNotificationsWithError(const char* error) = 0;
  virtual void didReceiveRemoteNotification(const CPropTable& payload) = 0;
};
class ILocalNotificationListener {
 public:
  virtual ~ILocalNotificationListener() = default;
  virtual void didReceiveLocalNotification(const CPropTable& notification) = 0;
};
void RegisterRemoteNotifications(IRemoteNotificationListener* listener);
void AddLocalNotificationListener(ILocalNotificationListener* listener);
// Removes every entry of the listener.
void RemoveLocalNotificationListener(ILocalNotificationListener* listener);
void DeliverRemoteDeviceToken(const u8* token, u32 size);
void DeliverRemoteRegistrationError(const char* error);
void DeliverRemoteNotification(const CPropTable& payload);
void DeliverLocalNotification(const CPropTable& notification);
// Hands the local notifications of the store (sal/local_notifications.h) that are due now to the
// listeners, as tables with the texts "alertBody", "alertAction", "soundName", "alertLaunchImage",
// the numbers "applicationIconBadgeNumber" and "fireDate" (Unix seconds) and the table "userInfo".
// Nothing is taken while no listener is there. Answers how many were delivered; the shell calls it
// once the application has launched and then once a second.
u32 DeliverDueLocalNotifications();
// The same at launch: what is delivered then is also kept as the launch's notifications (the phone's
// launch options), for listeners that come later in the start-up (at most one delivery turn of
// them). Kept until ClearLaunchLocalNotifications, which the shell calls as the run ends.
u32 DeliverLaunchLocalNotifications();
u32 GetLaunchLocalNotificationCount();
// The index'th launch notification as DeliverDueLocalNotifications tells it; false past the count.
bool GetLaunchLocalNotification(u32 index, CPropTable& out);
void ClearLaunchLocalNotifications();

// Where the shell's own messages go ("Failed to create ES context", the run's summary): standard
// error unless a sink is installed (null restores it).
using TShellLogSink = void (*)(const char* line);
void SetShellLogSink(TShellLogSink sink);
void ShellLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qoz::sal
