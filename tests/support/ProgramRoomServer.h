#pragma once
// The program as the room server of a program test, on loopback, and the client configuration that
// sends a run's remote back end to it.
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "support/PeerProcesses.h"

namespace qoz::test {

// Starts "quillbrawler -server" on any free port, its server settings in dir and its save folder
// (logs, reports) saveDir, its output in outPath; the port it listens on, 0 when it did not start.
inline int StartRoomServer(TPeerProcess& server, const std::string& program, const std::string& dir,
                           const std::string& saveDir, const std::string& outPath) {
  std::ofstream(dir + "/ServersConf.cfg")
      << "{ .LogFile \"RoomServer.log\" .LogPath \"save/logs\" .Sleep 1 .RakNetServerModule { .Port 0 "
         ".Plugings [ ROOMS_SERVER STATISTICS_SERVER ] .TimeoutBackGround 5000 } }\n";
  setenv("QOZ_SAVE_DIR", saveDir.c_str(), 1);
  server = SpawnProgram(program, {"-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", dir + "/ServersConf.cfg"},
                        outPath);
  unsetenv("QOZ_SAVE_DIR");
  if (server.pid <= 0) return 0;
  int port = 0;
  WaitUntil(
      [&] {
        std::smatch m;
        const std::string out = ReadWholeFile(outPath);
        if (std::regex_search(out, m, std::regex("RakNetServerModule: listening on 127\\.0\\.0\\.1:([0-9]+)")))
          port = std::stoi(m[1]);
        return port != 0 || ReapPeer(server);
      },
      60);
  return port;
}

// The sample application configuration (dataDir/GameApp.cfg) with the remote back end in development
// mode naming the room server at 127.0.0.1:port, written to path; empty when the sample has no
// multiplayer section to replace.
// `multiplayer` and `backEnd` are keys added to the "Multiplayer" section and to its back end's entry.
inline std::string RoomServerClientConfig(const std::string& dataDir, int port, const std::string& path,
                                          const std::string& multiplayer = "", const std::string& backEnd = "") {
  std::string text = ReadWholeFile(dataDir + "/GameApp.cfg");
  const size_t at = text.find("  .Multiplayer {");
  const size_t end = text.find("\n  .Community", at);
  if (at == std::string::npos || end == std::string::npos) return "";
  text.replace(at, end - at,
               "  .Multiplayer { .Develop 1 " + multiplayer + " .Remoto [ { .type RakNet .Develop_DisableUPNP true "
               ".Develop_DisableNatTypeDetection true .TimeOutConnections 4000 " + backEnd +
                   " .Develop_ServerTable { .ServerAddr \"127.0.0.1\" .ServerPort " + std::to_string(port) + " } } ] }");
  std::ofstream(path) << text;
  return path;
}

}  // namespace qoz::test
