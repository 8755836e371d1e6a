#include "com/server/CMultiserverTestModule.h"

#include <cstdio>

#include "com/server/ServerLog.h"
#include "gut/CGameApp.h"
#include "qot/debug/CFileLogger.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/sched/CScheduler.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/platform.h"

namespace qoz::gut {
namespace {

resLock AppConfig() {
  const CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetConfigRoot() : resLock();
}

}  // namespace

void CMultiserverTestModule::MakeLogFileName(const char* logFile, const char* logPath, s64 seconds, char* out,
                                             u32 capacity) {
  const char* file = logFile ? logFile : "";
  const char* dot = nullptr;
  for (const char* p = file; *p; ++p)
    if (*p == '.') dot = p;
  const u32 nameLength = dot ? u32(dot - file) : sal::StrLen(file);
  const char* folder = logPath ? logPath : "";
  const u32 folderLength = sal::StrLen(folder);
  const bool slash = folderLength && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\';
  sal::SPrintf(out, s32(capacity), "%s%s%.*s_%lld%s", folder, slash ? "/" : "", int(nameLength), file,
               static_cast<long long>(seconds), dot ? dot : "");
}

void CMultiserverTestModule::OpenLog(const char* logFile, const char* logPath) {
  if (!logFile || !*logFile) return;
  MakeLogFileName(logFile, logPath, sal::GetUnixTime(), mLogPath, sizeof mLogPath);
  const qot::io::CFileId id(mLogPath);
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!files->Exists(id)) {
    qot::IOutputStream* stream = files->OpenWrite(id, 2);
    if (!stream) {
      ServerErrorf("MultiserverTestModule: the log file \"%s\" could not be made\n", mLogPath);
      mLogPath[0] = '\0';
      return;
    }
    files->CloseWrite(stream);
  }
  // A mask makes the logger write plain lines: every line the servers print goes in as well.
  mLogger = cfg::CreateObject<qot::dbg::CFileLogger>(0, cfg::TMemoryMonitorInfo(), id, "Servers", true);
  if (!mLogger) return;
  qot::dbg::RegisterLogger(mLogger);
  if (mLogger->IsOpen()) SetServerLogSink(mLogger);
  else ServerErrorf("MultiserverTestModule: the log file \"%s\" could not be opened\n", mLogPath);
}

int CMultiserverTestModule::Init() {
  mConfigured = 0;
  mSleep = 1;
  mLogPath[0] = '\0';
  if (!AppConfig().IsValid()) return 0;
  resLock list, conf;
  char listPath[1024] = {}, confPath[1024] = {};
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!LocateConfigFile("FileList", "ListServersAll.cfg", list, listPath, sizeof listPath)) {
    ServerErrorf("MultiserverTestModule: %s server list (\"%s\"): no server module is started\n",
                 files->Exists(qot::io::CFileId(listPath)) ? "an unreadable" : "no", listPath);
    return 0;
  }
  const bool haveConf = LocateConfigFile("FileServersConf", "ServersConf.cfg", conf, confPath, sizeof confPath);
  // A configuration that is there but does not read is a mistake to mend, not a server to start on
  // the defaults.
  if (!haveConf && files->Exists(qot::io::CFileId(confPath))) {
    ServerErrorf(
                 "MultiserverTestModule: the server configurations \"%s\" could not be read: no server module is "
                 "started\n",
                 confPath);
    return 0;
  }
  if (haveConf) {
    char logFile[4096], logPath[4096];
    sal::SPrintf(logFile, s32(sizeof logFile), "%s", conf.DictFind("LogFile").AsString(""));
    sal::SPrintf(logPath, s32(sizeof logPath), "%s", conf.DictFind("LogPath").AsString(""));
    OpenLog(logFile, logPath);
    mSleep = conf.DictFind("Sleep").AsUInt(1);
  } else {
    ServerPrintf("MultiserverTestModule: no server configurations (\"%s\"): the modules get only their \"params\"\n",
                confPath);
  }
  for (u32 i = 0; list.GetType() == res::TYPE_ARRAY && i < list.GetSize(); ++i) {
    const resLock entry = list.Item(i);
    const qot::HashStringNS name = entry.DictFind("class").AsId(qot::HashStringNS());
    if (name.IsEmpty()) continue;
    qot::LoadModules(name.c_str());
    IServerModule* module = dynamic_cast<IServerModule*>(qot::FindModule(name.c_str()));
    if (!module || !qot::IsModuleLoaded(module)) {
      ServerErrorf("MultiserverTestModule: \"%s\" is no server module of this program; skipped\n",
                   name.c_str());
      continue;
    }
    module->Configure(conf.DictFind(name), entry.DictFind("params"));
    ++mConfigured;
  }
  mProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CMultiserverTestModule::OnStep),
                                   qot::time::EProcessKind_Fixed, 1, 0);
  return 0;
}

void CMultiserverTestModule::OnStep(u32) {
  if (qot::CApplication* app = qot::GetApplication()) app->RequestSleep(mSleep);
}

int CMultiserverTestModule::Shutdown() {
  if (mProcess >= 0) qot::time::RemoveProcess(mProcess);
  mProcess = -1;
  if (mLogger) {
    if (GetServerLogSink() == mLogger) SetServerLogSink(nullptr);
    qot::dbg::UnregisterLogger(mLogger);
    cfg::DestroyObject(0, mLogger);
    mLogger = nullptr;
  }
  return 0;
}

CMultiserverTestModule* GetMultiserverTestModule() {
  static CMultiserverTestModule sModule;
  return &sModule;
}

void RegisterServerModules() {
  GetRakNetServerModule();
  GetMultiserverTestModule();
}

}  // namespace qoz::gut
