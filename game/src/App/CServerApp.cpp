#include "App/CServerApp.h"

#include <cstdio>

#include "com/kit/RakNetEnvironment.h"
#include "Multiplayer/CServerStresserModule.h"
#include "com/server/CRakNetServerModule.h"
#include "gut/CGameApp.h"
#include "gut/DevTools.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/crt.h"
#include "sal/platform.h"

namespace qoz::game {
namespace {
bool gServerMode = false;
}  // namespace

void CServerApp::SetServerMode(bool server) { gServerMode = server; }
bool CServerApp::IsServerMode() { return gServerMode; }

CServerApp::CServerApp(const qot::io::CFileId& configFile) : CGameApp(configFile, false) {}

CServerApp::~CServerApp() {
  if (mListening) sal::RemoveConsoleListener(sal::TCommandListener::Bind<&CServerApp::OnConsoleCommand>(this));
  mListening = false;
}

bool CServerApp::Init() {
  const char* config = GetConfigFile().GetFullPath();
  if (!CGameApp::Init() || !GetConfigRoot().IsValid()) {
    std::fprintf(stderr, "server: the configuration \"%s\" is missing or unreadable\n", config ? config : "");
    return false;
  }
  // A server's task queues take one step a tick: a short frame would spend the rest of the frame
  // target cycling tasks that only look for work (the bots' sessions, the queries), and burn a core
  // doing nothing. The tick's pace is the host's wait for traffic and the servers' sleep.
  qot::CQueueManager::SetTimeBudget(0);
  com::kit::RakNetEnvironment::SetDevSuffix(gut::GetSubEnvironmentDev());
  com::kit::RakNetEnvironment::SetLocalSuffix(gut::GetSubEnvironmentLocal());
  const gut::CRakNetServerModule* server = gut::GetRakNetServer();
  // A stress process runs bots against another process's room server.
  const gut::CServerStresserModule* stresser = gut::GetServerStresser();
  const bool stressing = stresser && stresser->GetBotCount() > 0;
  if (!stressing && (!server || server->mState != gut::CRakNetServerModule::kRunning)) {
    std::fprintf(stderr,
                 "server: no room server is running (the configuration \"%s\" loads none through its \"ActiveSets\", "
                 "or it did not start: see above)\n",
                 config ? config : "");
    return false;
  }
  sal::AddConsoleListener(sal::TCommandListener::Bind<&CServerApp::OnConsoleCommand>(this));
  mListening = true;
  std::printf("server: running; type SHUTDOWN (or CLOSE) and Enter to end it\n");
  return true;
}

bool CServerApp::Update() {
  if (mQuit) return false;
  gut::CRakNetServerModule* server = gut::GetRakNetServer();
  const bool connected = server && server->mPeer && server->mPeer->NumberOfConnections() > 0;
  if (mSleep && server && server->WaitForTraffic(connected ? kIdleWaitMs : kUnconnectedWaitMs)) {
    mSleep = false;
    mSleepMs = 0;
  }
  return CGameApp::Update();
}

void CServerApp::Shutdown() {
  if (mListening) sal::RemoveConsoleListener(sal::TCommandListener::Bind<&CServerApp::OnConsoleCommand>(this));
  mListening = false;
  CGameApp::Shutdown();
}

void CServerApp::OnConsoleCommand(const char* text) {
  if (!text || sal::StrICmp(text, "CLOSE") != 0) return;
  std::printf("server: \"CLOSE\" heard; the run ends\n");
  RequestQuit();
}

}  // namespace qoz::game
