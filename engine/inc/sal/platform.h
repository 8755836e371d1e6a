#pragma once
// The process: command line, start and stop of the platform layer, and the runtime's hooks.
#include "sal/local_notifications.h"
#include "sal/types.h"

namespace qoz::sal {

// The program's argument list as main received it; argument 0 is the program.
void SetCommandLine(int count, const char* const* args);
// The list given to SetCommandLine, else the one the process was started with.
void GetCommandLine(int& count, const char* const*& args);

// The first and last steps of the runtime's Init and Shutdown: the clock, the folders and the
// reachability manager (started, then stopped).
bool StartPlatform();
void StopPlatform();
inline bool InitSystem() { return StartPlatform(); }
inline bool ShutdownSystem() {
  StopPlatform();
  return true;
}

// Hooks the runtime calls at Init (with the OS-callback set-up's result), at Shutdown and at the
// start of every tick (with the tick's argument); nothing to do on this platform.
inline int InitHook(int value) { return value; }
inline void ShutdownHook() {}
inline int FrameBeginHook(int value) { return value; }
inline int OnRuntimeInit(int value) { return InitHook(value); }
inline void OnRuntimeShutdown() { ShutdownHook(); }
inline int OnRuntimeTick(int value) { return FrameBeginHook(value); }

// A console-command listener: a function and the object it is called on. Two listeners are
// equal when both match.
struct TCommandListener {
  void* mObject = nullptr;
  void (*mFunction)(void* object, const char* text) = nullptr;

  bool operator==(const TCommandListener&) const = default;

  // Binds a member function: TCommandListener::Bind<&CServer::OnCommand>(server).
  template <auto Method, class T>
  static TCommandListener Bind(T* object) {
    return {object, [](void* o, const char* text) { (static_cast<T*>(o)->*Method)(text); }};
  }
};

// Add appends without looking for duplicates (an empty listener is ignored); Remove drops every
// entry equal to the listener; Broadcast calls each listener in order with the text. Listeners
// may add or remove listeners while being called: one added hears from the next broadcast on, one
// removed is not called again, not even later in the same broadcast.
void AddCommandListener(const TCommandListener& listener);
void RemoveCommandListener(const TCommandListener& listener);
void BroadcastCommand(const char* text);
inline void AddConsoleListener(const TCommandListener& listener) { AddCommandListener(listener); }
inline void RemoveConsoleListener(const TCommandListener& listener) { RemoveCommandListener(listener); }
inline void BroadcastConsoleCommand(const char* text) { BroadcastCommand(text); }

// Invokes the callable at once on the calling thread and returns its result.
template <class TCallable>
inline auto RunCallable(TCallable&& callable) -> decltype(callable()) {
  return callable();
}
template <class TCallable>
inline auto RunDelegate(TCallable&& callable) -> decltype(callable()) {
  return callable();
}

// Outside programs are never started from a command text (it would hand the shell whatever the
// text says): 0, nothing started.
inline int RunProcess(const char*) { return 0; }
inline int LaunchProgram(const char* commandLine) { return RunProcess(commandLine); }

// Local notifications (scheduling, cancelling, the badge sum) are in sal/local_notifications.h.

// Hides (nonzero) or shows (0) the views the platform lays over the game view, as while a GUI pop-up
// is open. The desktop lays none over it; the flag is kept for whatever draws such views in their place.
void HideNativeViews(int flag);
bool AreNativeViewsHidden();

}  // namespace qoz::sal
