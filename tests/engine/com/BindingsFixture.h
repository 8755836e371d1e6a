#pragma once
// The bindings fixture server (DebugBindingsTest.DISABLED_FixtureServer) as a process of its own: it
// reports its port, then each change a client makes, to the file `out`; its output goes to `log`.
#include <cstdio>
#include <string>

#include "support/PeerProcesses.h"

namespace qoz::test {

struct TBindingsFixture {
  std::string out;
  std::string log;
  TPeerProcess peer;
  int port = 0;

  // Started and listening (port > 0), or failed: then the log says why.
  bool Start(const std::string& stem) {
    out = ::testing::TempDir() + stem + "_" + std::to_string(getpid()) + ".txt";
    log = out + ".log";
    std::remove(out.c_str());
    peer.pid = SpawnPeer("DebugBindingsTest.DISABLED_FixtureServer", "QOZ_BINDINGS_", {"QOZ_BINDINGS_OUT=" + out}, log);
    if (peer.pid <= 0) return false;
    WaitUntil([&] {
      const std::string text = ReadWholeFile(out);
      const size_t at = text.find("port ");
      if (at != std::string::npos) port = std::atoi(text.c_str() + at + 5);
      return port > 0 || ReapPeer(peer);
    }, 30);
    return port > 0;
  }
  bool Reported(const std::string& line) const { return ReadWholeFile(out).find(line + "\n") != std::string::npos; }
  std::string Output() const { return ReadWholeFile(out) + ReadWholeFile(log); }
};

}  // namespace qoz::test
