#pragma once
// quillbrawler_services as a test process: started (and restarted) as a user starts it, from the
// program named by QOZ_SERVICES, its database and output in files of the test's; its first lines give
// its ports and admin token. Admin calls go over plain HTTP to 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"

namespace qoz::test {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct TServicesProcess {
  std::string db, out;
  unsigned port = 0, tlsPort = 0, gamePort = 0, directoryPort = 0, ntpPort = 0;
  std::vector<std::string> extra;
  std::string token;
  TPeerProcess process;

  bool Start(unsigned wantPort) {
    const std::string program = Env("QOZ_SERVICES");
    std::vector<std::string> args{"--db", db, "--port", std::to_string(wantPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    process = SpawnProgram(program, args, out);
    if (process.pid <= 0) return false;
    // Its first lines name the port and the admin token.
    return WaitUntil(
        [&] {
          std::istringstream text(ReadWholeFile(out));
          std::string a, b, c;
          while (text >> a >> b) {
            if (a == "services" && text >> c) {
              const unsigned p = unsigned(std::atoi(c.substr(c.find(':') + 1).c_str()));
              if (b == "http") port = p;
              if (b == "https") tlsPort = p;
              if (b == "game") gamePort = p;
              if (b == "directory") directoryPort = p;
              if (b == "ntp") ntpPort = p;
            }
            if (a == "admin-token") token = b;
          }
          return port != 0 && !token.empty();
        },
        // Generous: the services give each of their listening sockets 15 s on a busy machine.
        40);
  }
  void Kill() { KillPeer(process); }
  void Stop() {
    if (process.pid > 0 && !ReapPeer(process)) {
      kill(process.pid, SIGTERM);
      if (!WaitUntil([&] { return ReapPeer(process); }, 10)) KillPeer(process);
    }
  }
  ~TServicesProcess() { Stop(); }

  // One request, answered whole; "" when nothing came back. The request carries the bearer given,
  // else the operator's token.
  std::string Call(const char* method, const std::string& path, const std::string& body,
                   const std::string& bearer = "") const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string text = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                               (bearer.empty() ? token : bearer) + "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body;
      send(fd, text.data(), text.size(), MSG_NOSIGNAL);
      char buffer[4096];
      for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    }
    close(fd);
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
  }
};

}  // namespace qoz::test
