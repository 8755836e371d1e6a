#include "qot/modules/CAppModule.h"

#include "qot/modules/CApplication.h"
#include "qot/modules/Services.h"
#include "sal/platform.h"

namespace qoz::qot {
namespace {
TApplicationFactory gFactory = nullptr;
}  // namespace

void SetApplicationFactory(TApplicationFactory factory) { gFactory = factory; }
TApplicationFactory GetApplicationFactory() { return gFactory; }

int CAppModule::Init() {
  int count = 0;
  const char* const* vector = nullptr;
  sal::GetCommandLine(count, vector);
  mStarted = false;
  mApplication = gFactory ? gFactory(count, vector) : nullptr;
  if (!mApplication) return -1;
  SetApplication(mApplication);
  mStarted = mApplication->Init();
  return mStarted ? 0 : -1;
}

int CAppModule::Shutdown() {
  mStarted = false;
  if (mApplication) mApplication->Shutdown();
  return 0;
}

CAppModule& GetAppModule() {
  static CAppModule module;
  return module;
}

CNumericModule& GetNumericModule() {
  static CNumericModule module;
  return module;
}

}  // namespace qoz::qot
