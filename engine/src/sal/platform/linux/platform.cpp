// Command line and platform start-up.
#include "sal/platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "sal/clock.h"
#include "sal/connection.h"
#include "sal/paths.h"

namespace qoz::sal {

namespace {

struct TCommandLine {
  std::vector<std::string> mTexts;
  std::vector<const char*> mArgs;  // into mTexts, followed by null
  bool mSet = false;

  void Assign(std::vector<std::string> texts) {
    mTexts = std::move(texts);
    mArgs.clear();
    for (const std::string& t : mTexts) mArgs.push_back(t.c_str());
    mArgs.push_back(nullptr);
    mSet = true;
  }
};

TCommandLine& CommandLine() {
  static TCommandLine line;
  return line;
}

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> texts;
  FILE* f = std::fopen("/proc/self/cmdline", "re");
  if (!f) return texts;
  std::string current;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\0') {
      texts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(char(c));
    }
  }
  if (!current.empty()) texts.push_back(std::move(current));
  std::fclose(f);
  return texts;
}

}  // namespace

void SetCommandLine(int count, const char* const* args) {
  std::vector<std::string> texts;
  for (int i = 0; args && i < count; ++i) texts.emplace_back(args[i] ? args[i] : "");
  CommandLine().Assign(std::move(texts));
}

void GetCommandLine(int& count, const char* const*& args) {
  TCommandLine& line = CommandLine();
  if (!line.mSet) line.Assign(ProcessArguments());
  count = int(line.mTexts.size());
  args = line.mArgs.data();
}

namespace {
struct TListeners {
  std::mutex mLock;
  std::vector<TCommandListener> mList;
};

TListeners& Listeners() {
  static TListeners listeners;
  return listeners;
}
}  // namespace

void AddCommandListener(const TCommandListener& listener) {
  if (!listener.mFunction) return;
  TListeners& l = Listeners();
  std::lock_guard<std::mutex> guard(l.mLock);
  l.mList.push_back(listener);
}

void RemoveCommandListener(const TCommandListener& listener) {
  TListeners& l = Listeners();
  std::lock_guard<std::mutex> guard(l.mLock);
  l.mList.erase(std::remove(l.mList.begin(), l.mList.end(), listener), l.mList.end());
}

void BroadcastCommand(const char* text) {
  std::vector<TCommandListener> snapshot;
  {
    TListeners& l = Listeners();
    std::lock_guard<std::mutex> guard(l.mLock);
    snapshot = l.mList;
  }
  for (const TCommandListener& listener : snapshot) {
    // One that an earlier listener removed may be gone with its object: it hears nothing more.
    {
      TListeners& l = Listeners();
      std::lock_guard<std::mutex> guard(l.mLock);
      if (std::find(l.mList.begin(), l.mList.end(), listener) == l.mList.end()) continue;
    }
    listener.mFunction(listener.mObject, text);
  }
}

bool StartPlatform() {
  InitClock();
  InitPaths();
  ReachabilityStart();
  return true;
}

void StopPlatform() {
  ReachabilityStop();
  CloseLocalNotificationStore();
}

namespace {
std::atomic<bool> gNativeViewsHidden{false};
}  // namespace

void HideNativeViews(int flag) { gNativeViewsHidden.store(flag != 0); }

bool AreNativeViewsHidden() { return gNativeViewsHidden.load(); }

}  // namespace qoz::sal
