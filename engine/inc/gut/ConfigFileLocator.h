#pragma once
// The configuration files of a deployment, located by option name: the command line's option (its
// argument, at most 1023 characters), else a file-id entry under that name in the application
// configuration's "ServersInfo" or (when it has none) "ClientsInfo", else the default name; loaded
// through the resource manager. The lock stays empty when the file is missing or cannot be loaded.
#include "qot/modules/CCommandLine.h"
#include "res/resLock.h"

namespace qoz::gut {

// Answers whether the file was loaded; path, when given, receives the file tried.
bool LocateConfigFile(const qot::CCommandLine& line, const resLock& appConfig, const char* option,
                      const char* defaultName, resLock& out, char* path = nullptr, u32 capacity = 0);
// The same with the process's command line and the application's configuration.
bool LocateConfigFile(const char* option, const char* defaultName, resLock& out, char* path = nullptr,
                      u32 capacity = 0);
inline bool LocateServerList(resLock& out) { return LocateConfigFile("FileList", "ListServersAll.cfg", out); }
inline bool LocateServersConf(resLock& out) { return LocateConfigFile("FileServersConf", "ServersConf.cfg", out); }
inline bool LocateDirectoryConn(resLock& out) {
  return LocateConfigFile("FileDirectoryConn", "DirectoryConn.cfg", out);
}

}  // namespace qoz::gut
