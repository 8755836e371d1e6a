#include "qot/CApplication.h"

#include "modules/PlatformCompat.h"

namespace qoz::qot {

CApplication::~CApplication() { mCommandLine.Invalidate(); }

bool CApplication::Init() {
  int count = 0;
  char** vector = nullptr;
  plat::GetCommandLine(count, vector);
  mCommandLine.Set(count, vector);
  OnInit();
  return true;
}

bool CApplication::Update() {
  if (mQuit) return false;
  if (mSleep) {
    plat::SleepMs(mSleepMs);
    mSleep = false;
    mSleepMs = 0;
  }
  return true;
}

void CApplication::Shutdown() {
  plat::DiscardOsEvents(true);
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
