#pragma once
// qoz::gut::CDirectoryConn: the service "DirectoryConn", which keeps the connection to the online
// directory service. Connect reads the directory configuration (the file the option
// "FileDirectoryConn" names, else "DirectoryConn.cfg") and starts the directory client once at
// least one server is listed. The client belongs to the community module, which loads after this
// one: the program that links it installs its start (SetDirectoryClientHooks). Without that, a
// configuration with servers is read and reported, and the service stays not started.
#include "gut/IAppService.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/modules/CCommandLine.h"
#include "res/resLock.h"

namespace qoz::gut {

// The directory configuration as the client takes it. A missing id key gives the empty name; a
// server's "Port" is 0 when absent.
struct TDirectoryIpPort {
  qot::HashStringNS mIp;
  u32 mPort = 0;
};
struct TDirectoryConfig {
  qot::HashStringNS mCountry;
  qot::HashStringNS mLanguage;
  qot::HashStringNS mProgram;
  qot::HashStringNS mSubkey;
  // In order of preference.
  dtl::vector<TDirectoryIpPort> mServers;
};

// Reads "Country", "Language", "Program", "Subkey" and the "IpPort" array of {"Ip", "Port"} of the
// dictionary; an "IpPort" that is not an array lists no server. False when the lock is not a
// dictionary (the configuration is then empty).
bool ReadDirectoryConfig(const resLock& root, TDirectoryConfig& out);
// The root of the file "FileDirectoryConn" names on the command line, else of the application
// configuration's "ServersInfo" or "ClientsInfo" entry of that name, else of "DirectoryConn.cfg"; an
// empty lock when it cannot be loaded.
resLock GetDirectoryConnConfig(const qot::CCommandLine& commandLine);

// The directory client's start and state, installed by the program that links the community
// module.
struct TDirectoryClientHooks {
  // The client made from the configuration and started, with one reference for the service, or null.
  dtl::CRefCount* (*mStart)(const TDirectoryConfig& config) = nullptr;
  // The client's result: 0 working, 1 services received, 2 failed.
  s32 (*mResult)(const dtl::CRefCount* client) = nullptr;
  // Starts a client that failed again from its first server (one working or done goes on as it is).
  void (*mRestart)(dtl::CRefCount* client) = nullptr;
};
void SetDirectoryClientHooks(const TDirectoryClientHooks& hooks);

class CDirectoryConn : public TAppService<CDirectoryConn> {
 public:
  ~CDirectoryConn() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("DirectoryConn"); }
  // Reads the configuration and, when it lists servers, starts the directory client (once).
  // Answers the started flag: it stays as it was without a configuration or without servers, and
  // false without a client installed. A file the option names that cannot be read is reported once.
  bool Connect();
  bool IsStarted() const { return mStarted; }
  // Starts the client again, when one was started, as a later user of the service asks.
  void StartAgain();
  // The started client's result (0 working, 1 services received, 2 failed); 2 when none started.
  s32 GetClientResult() const;
  // The client itself, as the community module made it.
  dtl::CRefCount* GetClient() const { return mClient.get(); }
  // The configuration the last Connect read.
  const TDirectoryConfig& GetConfig() const { return mConfig; }

 private:
  bool mStarted = false;
  bool mReported = false;
  bool mConfigReported = false;
  TDirectoryConfig mConfig;
  dtl::CRefPtr<dtl::CRefCount> mClient;
};

}  // namespace qoz::gut
