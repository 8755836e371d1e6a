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

void CRemoteDebugRegistry::Start(const qot::CCommandLine& commandLine, const char* publishName) {
  commandLine.GetOptionInt("DbgPort", &mPort, 0);
  mPublishName = publishName ? publishName : "";
}

void CRemoteDebugRegistry::Configure(const resLock& root) {
  mServer = root.DictFind("Dbg_Server");
  mClient = root.DictFind("Dbg_Client");
}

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
