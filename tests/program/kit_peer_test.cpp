// Two runs of the kit's probe program on 127.0.0.1: they connect, exchange reliable and unreliable
// messages and an unconnected ping; the listener sees 21 when the other closes, and 22 within its
// connection time-out when the other is killed. A run that sends to a stopped listener keeps the
// messages in the listener's backup; a monitor asks a server carrying the statistics plug-in.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/PeerProcesses.h"

namespace {

using qoz::test::ReadWholeFile;
using qoz::test::TPeerProcess;

TPeerProcess Start(const std::vector<std::string>& args, const std::string& out) {
  return qoz::test::SpawnProgram(QOZ_KIT_PROBE, args, out);
}

bool Has(const std::string& path, const std::string& text) { return ReadWholeFile(path).find(text) != std::string::npos; }

int ListenerPort(const std::string& path) {
  int port = 0;
  qoz::test::WaitUntil([&] {
    std::istringstream in(ReadWholeFile(path));
    std::string word;
    return (in >> word >> port) && word == "port" && port > 0;
  }, 10);
  return port;
}

struct KitProgram : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/kit_probe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
};

TEST_F(KitProgram, TwoRunsExchangeMessagesPingAndCloseWith21) {
  const std::string lout = dir + "/listen.txt", cout = dir + "/connect.txt";
  TPeerProcess listener = Start({"listen"}, lout);
  ASSERT_GT(listener.pid, 0);
  const int port = ListenerPort(lout);
  ASSERT_GT(port, 0) << ReadWholeFile(lout);
  TPeerProcess joiner = Start({"connect", std::to_string(port), "close"}, cout);
  ASSERT_GT(joiner.pid, 0);
  ASSERT_TRUE(qoz::test::WaitUntil([&] { return qoz::test::ReapPeer(listener) && qoz::test::ReapPeer(joiner); }, 40));
  const std::string l = ReadWholeFile(lout), c = ReadWholeFile(cout);
  SCOPED_TRACE("listener:\n" + l + "joiner:\n" + c);
  EXPECT_TRUE(WIFEXITED(listener.status) && WEXITSTATUS(listener.status) == 0);
  EXPECT_TRUE(WIFEXITED(joiner.status) && WEXITSTATUS(joiner.status) == 0);
  EXPECT_TRUE(Has(cout, "connected "));
  EXPECT_TRUE(Has(cout, "pong "));
  EXPECT_TRUE(Has(cout, "echoes 10 reliable in order"));
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(Has(lout, "reliable r" + std::to_string(k) + "\n")) << k;
  EXPECT_TRUE(Has(lout, "unreliable u"));
  // The listener names the joiner by the GUID the joiner's connection carried.
  std::istringstream in(l);
  std::string line, incoming, closed;
  while (std::getline(in, line)) {
    if (line.rfind("incoming ", 0) == 0) incoming = line.substr(9);
    if (line.rfind("closed 21 ", 0) == 0) closed = line.substr(10);
  }
  EXPECT_FALSE(incoming.empty());
  EXPECT_EQ(closed, incoming);
}

TEST_F(KitProgram, AKilledRunIsLostWith22WithinTheTimeOut) {
  const std::string lout = dir + "/listen.txt", cout = dir + "/connect.txt";
  constexpr int kTimeoutMs = 2000;
  TPeerProcess listener = Start({"listen", std::to_string(kTimeoutMs)}, lout);
  ASSERT_GT(listener.pid, 0);
  const int port = ListenerPort(lout);
  ASSERT_GT(port, 0) << ReadWholeFile(lout);
  TPeerProcess joiner = Start({"connect", std::to_string(port), "stay"}, cout);
  ASSERT_GT(joiner.pid, 0);
  ASSERT_TRUE(qoz::test::WaitUntil([&] { return Has(cout, "staying"); }, 20)) << ReadWholeFile(cout);
  qoz::test::KillPeer(joiner);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(qoz::test::WaitUntil([&] { return qoz::test::ReapPeer(listener); }, 20)) << ReadWholeFile(lout);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
  SCOPED_TRACE("listener:\n" + ReadWholeFile(lout));
  EXPECT_TRUE(Has(lout, "lost 22 "));
  EXPECT_FALSE(Has(lout, "closed 21"));
  EXPECT_LT(took, kTimeoutMs + 1500);
  EXPECT_TRUE(WIFEXITED(listener.status) && WEXITSTATUS(listener.status) == 0);
}

// The state letter of /proc/PID/stat ('T' once stopped).
char ProcessState(pid_t pid) {
  std::istringstream in(ReadWholeFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string skip, state;
  in >> skip >> skip >> state;
  return state.empty() ? '?' : state[0];
}

TEST_F(KitProgram, MessagesSentToAStoppedRunAreInItsBackupOnceAndInOrder) {
  const std::string lout = dir + "/listen.txt", bout = dir + "/backup.txt";
  TPeerProcess listener = Start({"listen"}, lout);
  ASSERT_GT(listener.pid, 0);
  const int port = ListenerPort(lout);
  ASSERT_GT(port, 0) << ReadWholeFile(lout);
  TPeerProcess sender = Start({"backup", std::to_string(port), "2000"}, bout);
  ASSERT_GT(sender.pid, 0);
  ASSERT_TRUE(qoz::test::WaitUntil([&] { return Has(bout, "ready "); }, 20)) << ReadWholeFile(bout);
  kill(listener.pid, SIGSTOP);
  ASSERT_TRUE(qoz::test::WaitUntil([&] { return ProcessState(listener.pid) == 'T'; }, 5));
  kill(sender.pid, SIGUSR1);
  const bool ended = qoz::test::WaitUntil([&] { return qoz::test::ReapPeer(sender); }, 25);
  kill(listener.pid, SIGCONT);
  qoz::test::KillPeer(listener);
  ASSERT_TRUE(ended) << ReadWholeFile(bout);
  SCOPED_TRACE("sender:\n" + ReadWholeFile(bout));
  EXPECT_TRUE(WIFEXITED(sender.status) && WEXITSTATUS(sender.status) == 0);
  EXPECT_TRUE(Has(bout, "lost 22 "));
  EXPECT_TRUE(Has(bout, "backup 5: b0 b1 b2 b3 b4\n"));
  EXPECT_TRUE(Has(bout, "second take 0\n"));
}

TEST_F(KitProgram, OnlyAMonitorOnTheServersListGetsItsStatistics) {
  const std::string sout = dir + "/server.txt", on = dir + "/on.txt", off = dir + "/off.txt";
  TPeerProcess server = Start({"stats-server", "127.0.0.1"}, sout);
  ASSERT_GT(server.pid, 0);
  const int port = ListenerPort(sout);
  ASSERT_GT(port, 0) << ReadWholeFile(sout);
  TPeerProcess listed = Start({"monitor", std::to_string(port), "127.0.0.1"}, on);
  TPeerProcess unlisted = Start({"monitor", std::to_string(port), "127.0.0.2"}, off);
  const bool ended = qoz::test::WaitUntil([&] { return qoz::test::ReapPeer(listed) && qoz::test::ReapPeer(unlisted); }, 30);
  qoz::test::KillPeer(server);
  ASSERT_TRUE(ended);
  SCOPED_TRACE("listed:\n" + ReadWholeFile(on) + "unlisted:\n" + ReadWholeFile(off) + "server:\n" + ReadWholeFile(sout));
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  EXPECT_TRUE(Has(on, "statistics columns=4 hostname=" + std::string(host) + "\n"));
  EXPECT_TRUE(Has(off, "asked from 127.0.0.2|"));
  EXPECT_TRUE(Has(off, "no answer\n"));
  EXPECT_TRUE(Has(sout, "incoming 127.0.0.2|"));
}

}  // namespace
