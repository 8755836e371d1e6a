#pragma once
// qoz::gut::CDirectoryConn: the service "DirectoryConn", which keeps the connection to the online
// directory service. Connect reads the directory configuration (the file the option
// "FileDirectoryConn" names, else "DirectoryConn.cfg") and starts the directory client once at
// least one server is listed. The directory client is not available yet: a configuration with
// servers is read and reported, and the service stays not started.
#include "gut/IAppService.h"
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
// The root of the file "FileDirectoryConn" names on the command line, else of "DirectoryConn.cfg";
// an empty lock when it cannot be loaded.
resLock GetDirectoryConnConfig(const qot::CCommandLine& commandLine);

class CDirectoryConn : public TAppService<CDirectoryConn> {
 public:
  ~CDirectoryConn() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("DirectoryConn"); }
  // Reads the configuration and, when it lists servers, starts the directory client. Answers the
  // started flag: it stays as it was without a configuration or without servers, and false while
  // the directory client is not available. A file the option names that cannot be read is
  // reported once.
  bool Connect();
  bool IsStarted() const { return mStarted; }
  // The configuration the last Connect read.
  const TDirectoryConfig& GetConfig() const { return mConfig; }

 private:
  bool mStarted = false;
  bool mReported = false;
  bool mConfigReported = false;
  TDirectoryConfig mConfig;
};

}  // namespace qoz::gut
