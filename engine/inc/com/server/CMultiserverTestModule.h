#pragma once
// The engine module "MultiserverTestModule": one process hosting several server modules. It reads the
// server list ("ListServersAll.cfg", or the file -FileList names) and the servers' configurations
// ("ServersConf.cfg", or -FileServersConf), loads each listed engine module and hands it its two
// configuration trees (the entry of ServersConf.cfg named by the module, then the list entry's
// "params"), opens the configured log file and asks the application to idle "Sleep" ms every step.
#include "com/server/CRakNetServerModule.h"
#include "gut/ConfigFileLocator.h"
#include "res/resLock.h"
#include "res/resRef.h"

namespace qoz::qot::dbg {
class CFileLogger;
}

namespace qoz::gut {

class CMultiserverTestModule final : public qot::IModule {
 public:
  const char* GetName() override { return "MultiserverTestModule"; }
  int Init() override;
  int Shutdown() override;

  // The log file opened by the last Init ("" without one), the step's idle request, and how many
  // listed modules were found and configured.
  const char* GetLogFile() const { return mLogPath; }
  u32 GetSleep() const { return mSleep; }
  u32 GetConfiguredCount() const { return mConfigured; }
  // The log file's name for a start at the given UTC second: "LogPath"/"LogFile" with "_<seconds>"
  // before the extension.
  static void MakeLogFileName(const char* logFile, const char* logPath, s64 seconds, char* out, u32 capacity);

 private:
  void OnStep(u32 ms);
  void OpenLog(const char* logFile, const char* logPath);

  qot::dbg::CFileLogger* mLogger = nullptr;
  u32 mSleep = 1;
  s32 mProcess = -1;
  u32 mConfigured = 0;
  char mLogPath[1024] = {};
};

CMultiserverTestModule* GetMultiserverTestModule();
// Registers the server modules with the runtime ("RakNetServerModule", "MultiserverTestModule"):
// named in a configuration's "ActiveSets", they load.
void RegisterServerModules();

}  // namespace qoz::gut
