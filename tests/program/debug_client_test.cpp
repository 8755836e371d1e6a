// The program as a debug client of another run of the program, on a private network whose only
// interface is loop-back (the server's publication is multicast, and nothing outside hears it). The
// server runs at its title with "Screen", "RemoteInput" and "Log" enabled; the client, configured
// with "Dbg_Client", finds it by browsing and lists it, a touch on its row connects and subscribes,
// and the remote title covers the client's screen (its frame is compared with the server's own
// picture of the title). A second client connects to the typed address instead; killing the server
// fails its connection and OK browses again. A typed port outside 1..65535 is refused. The program's
// path comes in QOZ_PROGRAM; each run's output goes to a file the test reads as the run goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/LoopbackNetwork.h"
#include "support/MulticastLoopback.h"
#include "support/PeerProcesses.h"

namespace {
using namespace qoz::test;

// The port the direct-connection flow (data/qzb/debug_client_direct.states) types.
constexpr const char* kDirectPort = "47613";

struct TImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // rows top first
};

// An uncompressed 24-bit TGA as the program writes it.
bool ReadTga(const std::string& path, TImage& out) {
  const std::string d = ReadWholeFile(path);
  if (d.size() < 18 || d[2] != 2 || static_cast<unsigned char>(d[16]) != 24) return false;
  const size_t start = 18 + static_cast<unsigned char>(d[0]);
  out.width = static_cast<unsigned char>(d[12]) | (static_cast<unsigned char>(d[13]) << 8);
  out.height = static_cast<unsigned char>(d[14]) | (static_cast<unsigned char>(d[15]) << 8);
  const bool top = (static_cast<unsigned char>(d[17]) & 0x20) != 0;
  const size_t bytes = size_t(out.width) * size_t(out.height) * 3;
  if (d.size() < start + bytes) return false;
  out.rgb.assign(bytes, 0);
  for (int y = 0; y < out.height; ++y) {
    const int row = top ? y : out.height - 1 - y;
    for (int x = 0; x < out.width; ++x) {
      const size_t from = start + (size_t(row) * size_t(out.width) + size_t(x)) * 3;
      const size_t to = (size_t(y) * size_t(out.width) + size_t(x)) * 3;
      out.rgb[to] = static_cast<unsigned char>(d[from + 2]);
      out.rgb[to + 1] = static_cast<unsigned char>(d[from + 1]);
      out.rgb[to + 2] = static_cast<unsigned char>(d[from]);
    }
  }
  return true;
}

// The mean difference per channel over the image, the bottom rows left out (the client's statistics
// line is drawn there).
double MeanDifference(const TImage& a, const TImage& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 255.0;
  const int rows = a.height - 24;
  double sum = 0.0;
  for (size_t i = 0; i < size_t(rows) * size_t(a.width) * 3; ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / (double(rows) * a.width * 3);
}

// A run of the program with its output in a file of its own.
struct TRun {
  TPeerProcess process;
  std::string out;
  bool Start(const std::string& program, const std::vector<std::string>& options, const std::string& name) {
    out = ::testing::TempDir() + "qz_dbgclient_" + std::to_string(getpid()) + "_" + name + ".txt";
    process = SpawnProgram(program, options, out);
    return process.pid > 0;
  }
  std::string Output() const { return ReadWholeFile(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  std::string Trace(const char* who) const { return std::string(who) + "'s output:\n" + Output(); }
  bool Ended(int seconds) {
    return WaitUntil([&] { return ReapPeer(process); }, seconds);
  }
  ~TRun() {
    KillPeer(process);
    if (!out.empty()) unlink(out.c_str());
  }
};

// The sample configuration with a section added before its closing brace.
std::string WriteConfig(const std::string& name, const std::string& section) {
  std::string text = ReadWholeFile(std::string(QOZ_DATA_SOURCE) + "/GameApp.cfg");
  const size_t close = text.rfind('}');
  if (close == std::string::npos) return "";
  text = text.substr(0, close) + section + "\n}\n";
  const std::string path = ::testing::TempDir() + "qz_dbgclient_" + std::to_string(getpid()) + "_" + name + ".cfg";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return path;
}

class ProgramDebugClient : public ::testing::Test {
 protected:
  std::string program, serverConfig, clientConfig, work;

  void SetUp() override {
    const char* path = std::getenv("QOZ_PROGRAM");
    if (!path || !*path) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
    if (const char* why = EnterLoopbackOnlyNetwork()) GTEST_SKIP() << "loop-back-only network left out: " << why;
    if (const char* missing = MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
    program = path;
    work = ::testing::TempDir() + "qz_dbgclient_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("mkdir -p " + work).c_str()), 0);
    setenv("QOZ_SAVE_DIR", work.c_str(), 1);
    serverConfig = WriteConfig("server",
                               "  .Dbg_Server { .PublishName \"remote\" .Services {\n"
                               "    .Screen { .Enabled 1 .Params { .MatrixBloques 1 .ComprimirBloques 1 } }\n"
                               "    .RemoteInput { .Enabled 1 } .Log { .Enabled 1 } } }");
    clientConfig = WriteConfig("client",
                               "  .Dbg_Client { .Services { .Screen { .Enabled 1 .Params { .DrawTraza 1 } }\n"
                               "    .RemoteInput { .Enabled 1 } .Log { .Enabled 1 } } }");
    ASSERT_FALSE(serverConfig.empty());
    ASSERT_FALSE(clientConfig.empty());
  }
  void TearDown() override {
    if (!serverConfig.empty()) unlink(serverConfig.c_str());
    if (!clientConfig.empty()) unlink(clientConfig.c_str());
    if (!work.empty()) (void)system(("rm -rf " + work).c_str());
  }
  void StartServer(TRun& server, const char* port, const std::vector<std::string>& more = {}) {
    std::vector<std::string> options = {"-headless", "-frames", "100000", "-cfg", serverConfig, "-DbgPort", port};
    options.insert(options.end(), more.begin(), more.end());
    ASSERT_TRUE(server.Start(program, options, std::string("server") + port));
    ASSERT_TRUE(WaitUntil([&] { return server.Says("debug server on 127.0.0.1:"); }, 60)) << server.Trace("the server");
    ASSERT_TRUE(WaitUntil([&] { return server.Says("entered state \"Title\""); }, 120)) << server.Trace("the server");
  }
};

TEST_F(ProgramDebugClient, FindsTheServerByBrowsingAndShowsItsScreen) {
  // The server's own picture of its title, to compare the client's frame with.
  const std::string reference = work + "title.tga";
  {
    TRun still;
    ASSERT_TRUE(still.Start(program, {"-headless", "-frames", "3000", "-cfg", serverConfig, "-DbgPort", "0",
                                      "-FrameDump", "Title,120," + reference},
                            "reference"));
    ASSERT_TRUE(still.Ended(120)) << still.Trace("the reference run");
  }
  TImage title;
  ASSERT_TRUE(ReadTga(reference, title)) << "no picture of the server's title";

  TRun server;
  StartServer(server, "0");
  TRun client;
  const std::string frame = work + "remote.tga";
  // The first row of the list lies at the height of 150 (of 720); the touch waits two seconds for the
  // server to be found.
  ASSERT_TRUE(client.Start(program,
                           {"-headless", "-frames", "3000", "-cfg", clientConfig, "-GameStates", "debug_client.states",
                            "-ScriptKey", "Browse_DebugClient,120,t300:150", "-FrameDump",
                            "Remote_DebugClient,120," + frame},
                           "client"));
  ASSERT_TRUE(client.Ended(120)) << client.Trace("the client");
  const std::string output = client.Output();
  const char* steps[] = {"debug client Browsing\n", "entered state \"browse_debugclient\"",
                         "debug client Connecting\n", "entered state \"remote_debugclient\"",
                         "debug client Subscribing\n", "debug client Subscribed\n", "frame written to " };
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = output.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << step << "\n" << client.Trace("the client");
    at = found;
  }
  // Each change once.
  EXPECT_EQ(output.find("debug client Subscribed\n"), output.rfind("debug client Subscribed\n"));
  EXPECT_EQ(WEXITSTATUS(client.process.status), 0) << client.Trace("the client");
  TImage remote;
  ASSERT_TRUE(ReadTga(frame, remote));
  EXPECT_LT(MeanDifference(remote, title), 6.0) << "the client's screen is not the server's title";
}

TEST_F(ProgramDebugClient, ConnectsToTheTypedAddressFailsWhenTheServerGoesAndBrowsesAgain) {
  TRun server;
  StartServer(server, kDirectPort);
  TRun client;
  // RIGHT (15) connects to the typed address; Enter (16) on the remote screen goes to the server,
  // whose title it leaves; OK on the error screen goes back to the list.
  ASSERT_TRUE(client.Start(program,
                           {"-headless", "-frames", "100000", "-cfg", clientConfig, "-GameStates",
                            "debug_client_direct.states", "-ScriptKey",
                            "Browse_DebugClient,30,15;Remote_DebugClient,60,16;Error_DebugClient,30,16"},
                           "direct"));
  ASSERT_TRUE(WaitUntil([&] { return client.Says("debug client Subscribed\n"); }, 120)) << client.Trace("the client");
  const std::string atTitle = server.Output();
  ASSERT_TRUE(WaitUntil([&] { return server.Output().find("entered state", atTitle.size()) != std::string::npos; }, 60))
      << "the remote Enter took the server nowhere\n" << client.Trace("the client") << server.Trace("the server");
  KillPeer(server.process);
  ASSERT_TRUE(WaitUntil([&] { return client.Says("debug client Failed\n"); }, 60)) << client.Trace("the client");
  EXPECT_TRUE(client.Says("entered state \"error_debugclient\""));
  ASSERT_TRUE(WaitUntil([&] { return client.Output().find("debug client Browsing\n") !=
                                     client.Output().rfind("debug client Browsing\n"); },
                        60))
      << client.Trace("the client");
  EXPECT_TRUE(client.Says("entered state \"browse_debugclient\""));
}

TEST_F(ProgramDebugClient, ATypedPortOutsideTheRangeIsRefused) {
  TRun client;
  ASSERT_TRUE(client.Start(program,
                           {"-headless", "-frames", "600", "-cfg", clientConfig, "-GameStates",
                            "debug_client_bad_port.states", "-ScriptKey", "Browse_DebugClient,30,15"},
                           "badport"));
  ASSERT_TRUE(client.Ended(120)) << client.Trace("the client");
  const std::string output = client.Output();
  EXPECT_NE(output.find("debug client Failed\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("debug client Connecting\n"), std::string::npos) << output;
  EXPECT_NE(output.find("entered state \"error_debugclient\""), std::string::npos) << output;
}

}  // namespace
