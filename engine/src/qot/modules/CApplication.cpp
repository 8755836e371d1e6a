#include "qot/modules/CApplication.h"

#include "sal/clock.h"
#include "sal/platform.h"
#include "qot/modules/OsEventQueue.h"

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
  sal::DiscardOsEvents(true);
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
