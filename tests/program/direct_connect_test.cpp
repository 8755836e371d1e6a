// Three runs of the direct-connection probe on 127.0.0.1, a server (facilitator and UDP proxy) and
// two peers: each method alone links the peers, both hear its result and messages flow (through the
// proxy's port for the proxy); with every method off the active side hears 1 and no link is made.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"

namespace {

using qoz::test::ReadWholeFile;
using qoz::test::TPeerProcess;

TPeerProcess Start(const std::vector<std::string>& args, const std::string& out) {
  return qoz::test::SpawnProgram(QOZ_DIRECT_PROBE, args, out);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The port of an "incoming from 127.0.0.1|PORT" or "... toward 127.0.0.1|PORT" line.
int PortAfter(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return -1;
  const size_t bar = text.find('|', at);
  return bar == std::string::npos ? -1 : std::atoi(text.c_str() + bar + 1);
}

struct DirectConnectProgram : ::testing::Test {
  std::string dir, sout, aout, bout, active, passive, server;
  void SetUp() override {
    char pattern[] = "/tmp/direct_probe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    sout = dir + "/server.txt";
    aout = dir + "/a.txt";
    bout = dir + "/b.txt";
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  void Run(const std::string& methods) {
    TPeerProcess s = Start({"server"}, sout);
    ASSERT_GT(s.pid, 0);
    int port = 0;
    qoz::test::WaitUntil([&] {
      std::istringstream in(ReadWholeFile(sout));
      std::string word;
      return (in >> word >> port) && word == "port" && port > 0;
    }, 10);
    ASSERT_GT(port, 0) << ReadWholeFile(sout);
    TPeerProcess a = Start({"peer", std::to_string(port), methods}, aout);
    // The first to reach the server is the active side: the second starts once the first is in.
    qoz::test::WaitUntil([&] { return ReadWholeFile(sout).find("peer 1") != std::string::npos; }, 5);
    TPeerProcess b = Start({"peer", std::to_string(port), methods}, bout);
    ASSERT_TRUE(qoz::test::WaitUntil([&] { return qoz::test::ReapPeer(a) && qoz::test::ReapPeer(b); }, 40));
    ASSERT_TRUE(qoz::test::WaitUntil([&] { return qoz::test::ReapPeer(s); }, 40));
    const std::string ta = ReadWholeFile(aout), tb = ReadWholeFile(bout);
    active = ta.find("active") != std::string::npos ? ta : tb;
    passive = ta.find("active") != std::string::npos ? tb : ta;
    server = ReadWholeFile(sout);
    EXPECT_TRUE(WIFEXITED(a.status) && WEXITSTATUS(a.status) == 0);
    EXPECT_TRUE(WIFEXITED(b.status) && WEXITSTATUS(b.status) == 0);
  }
  void ExpectLinked(int result) {
    SCOPED_TRACE("active:\n" + active + "passive:\n" + passive + "server:\n" + server);
    const std::string line = "result " + std::to_string(result);
    EXPECT_EQ(Count(active, "result "), 1u);
    EXPECT_EQ(Count(active, line), 1u);
    EXPECT_EQ(Count(passive, line), 1u);
    EXPECT_EQ(Count(passive, "message from "), 3u);
  }
};

TEST_F(DirectConnectProgram, UPnPAloneLinksThePeersWithResult2) {
  Run("upnp");
  ExpectLinked(2);
  EXPECT_EQ(PortAfter(passive, "message from "), PortAfter(passive, "toward "));
}

TEST_F(DirectConnectProgram, NatPunchthroughAloneLinksThePeersWithResult3) {
  Run("nat");
  ExpectLinked(3);
  EXPECT_EQ(PortAfter(passive, "message from "), PortAfter(passive, "toward "));
}

TEST_F(DirectConnectProgram, TheUDPProxyAloneLinksThePeersThroughItsPortWithResult4) {
  Run("proxy");
  ExpectLinked(4);
  // The passive side hears the active one from the proxy's port, not from the active side's own.
  EXPECT_NE(PortAfter(passive, "message from "), PortAfter(passive, "toward "));
  EXPECT_NE(server.find("forwardings 1"), std::string::npos) << server;
}

TEST_F(DirectConnectProgram, WithEveryMethodOffTheActiveSideHears1AndNoLinkIsMade) {
  Run("none");
  SCOPED_TRACE("active:\n" + active + "passive:\n" + passive);
  EXPECT_EQ(Count(active, "result 1"), 1u);
  EXPECT_EQ(Count(passive, "result "), 0u);
  EXPECT_EQ(Count(passive, "incoming from "), 0u);
  EXPECT_NE(passive.find("no link"), std::string::npos);
}

}  // namespace
