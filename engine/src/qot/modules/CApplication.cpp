#include "qot/CApplication.h"

#include "sal/clock.h"
#include "sal/platform.h"
#if __has_include("sal/OsEventQueue.h")
#include "sal/OsEventQueue.h"
#define QOZ_HAS_OS_EVENTS 1
#endif

namespace qoz::qot {

CApplication::~CApplication() { mCommandLine.Invalidate(); }

bool CApplication::Init() {
  int count = 0;
  const char* const* vector = nullptr;
  sal::GetCommandLine(count, vector);
  mCommandLine.Set(count, vector);
  OnInit();
  return true;
}

bool CApplication::Update() {
  if (mQuit) return false;
  if (mSleep) {
    sal::SleepMs(mSleepMs);
    mSleep = false;
    mSleepMs = 0;
  }
  return true;
}

void CApplication::Shutdown() {
#ifdef QOZ_HAS_OS_EVENTS
  sal::DiscardOsEvents(true);
#endif
  OnShutdown();
  mCommandLine.Invalidate();
}

const char* CApplication::GetName() { return "Qoz_Application"; }
void CApplication::ReservedHook(void*) {}
int CApplication::ReservedQuery() { return 0; }
void CApplication::RequestQuit() { mQuit = true; }

void CApplication::RequestSleep(u32 milliseconds) {
  mSleep = true;
  if (milliseconds > mSleepMs) mSleepMs = milliseconds;
}

void CApplication::OnInit() {}
void CApplication::OnShutdown() {}

}  // namespace qoz::qot
