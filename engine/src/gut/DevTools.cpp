#include "gut/DevTools.h"

#include "gut/CGameApp.h"
#include "qot/debug/assert.h"
#include "sal/crt.h"

namespace qoz {

int CDBuildModule::Init() {
  CGameApp* app = CGameApp::GetInstance();
  mSettings = app ? app->GetConfigRoot().DictFind("DBuild") : resLock();
  mConfig = mSettings.DictFind("cfg").AsString("");
  mBuildSet = mSettings.DictFind("buildset").AsString("");
  return 1;
}

int CDebugServerModule::Init() {
  QOZ_ASSERT_MSG(false, "remote debugging server: not available yet");
  return 0;
}

namespace {
TDebugServerHooks gDebugServerHooks;
}

void SetDebugServerHooks(const TDebugServerHooks& hooks) { gDebugServerHooks = hooks; }
const TDebugServerHooks& GetDebugServerHooks() { return gDebugServerHooks; }

}  // namespace qoz

namespace qoz::gut {
namespace {
char gSubEnvironmentDev[64] = {};
char gSubEnvironmentLocal[64] = {};

void Keep(char (&out)[64], const char* text) {
  // A text that does not fit is refused whole rather than cut into another name.
  if (!sal::StrCopy(out, s32(sizeof out), text ? text : "", -1)) out[0] = 0;
}
}  // namespace

void SetSubEnvironmentDev(const char* text) { Keep(gSubEnvironmentDev, text); }
void SetSubEnvironmentLocal(const char* text) { Keep(gSubEnvironmentLocal, text); }
const char* GetSubEnvironmentDev() { return gSubEnvironmentDev; }
const char* GetSubEnvironmentLocal() { return gSubEnvironmentLocal; }

}  // namespace qoz::gut
