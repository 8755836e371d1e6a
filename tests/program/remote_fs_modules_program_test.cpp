// The remote file-system modules in two runs of the program on 127.0.0.1: one serves the sample data
// ("file_server.states", "Modules"/"RemoteFSServer" "Port"), the other, whose data folder lacks the
// arena's level, cannot play the arena alone; with "Modules"/"RemoteFSClient" naming the first run,
// its flow ("remote_arena.states") enables the client, loads the level from the server and plays it,
// and the level's files are then in its cache package "remote_cache.pak" in its save folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qot/FsTestUtil.h"
#include "engine/sal/TempDir.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "support/NetPumpTest.h"
#include "support/PeerProcesses.h"

namespace {
using namespace qoz;
using namespace qoz::qot::io;
using namespace qoz::test;
namespace fs = std::filesystem;

// The sample configuration with one more section.
std::string SampleConfigWith(const std::string& section) {
  std::string text = ReadWholeFile(QOZ_DATA_SOURCE "/GameApp.cfg");
  const size_t end = text.find_last_of('}');
  return end == std::string::npos ? std::string() : text.substr(0, end) + section + "\n}\n";
}

// Runs a program to its end (at most `seconds`); its exit status, -1 when it had to be killed.
int RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& out, int seconds) {
  TPeerProcess run = SpawnProgram(program, args, out);
  if (run.pid <= 0) return -1;
  if (!WaitUntil([&] { return ReapPeer(run); }, seconds)) {
    KillPeer(run);
    return -1;
  }
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

struct RemoteFSModulesProgram : NetPumpTest {
  RegistryScope scope;
  TempDir work;
  TPeerProcess server;

  void TearDown() override {
    if (server.pid > 0 && !ReapPeer(server)) {
      kill(server.pid, SIGTERM);
      if (!WaitUntil([&] { return ReapPeer(server); }, 20)) KillPeer(server);
    }
    unsetenv("QOZ_DATA_DIR");
    unsetenv("QOZ_SAVE_DIR");
    NetPumpTest::TearDown();
  }
  // The sample content packed as the build packs it, without the arena's level.
  bool PackClientData(const std::string& folder) {
    std::vector<std::string> args{QOZ_DATA_SOURCE, folder, "sgx", "GameApp.cfg", "core"};
    std::vector<std::string> documents;
    for (const auto& entry : fs::recursive_directory_iterator(QOZ_DATA_SOURCE)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), QOZ_DATA_SOURCE).generic_string();
      // The servers' files stay loose files beside the program, as the game's own build leaves them.
      if (name == "GameApp.cfg" || name.rfind("levels/arena_", 0) == 0 || name.rfind("server/", 0) == 0) continue;
      documents.push_back(name);
    }
    std::sort(documents.begin(), documents.end());
    args.insert(args.end(), documents.begin(), documents.end());
    return RunToEnd(QOZ_PACK, args, work / "pack.txt", 120) == 0;
  }
};

TEST_F(RemoteFSModulesProgram, ARunWithoutTheLevelPlaysItFromAnotherRunsFiles) {
  const int port = UnusedLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string portText = std::to_string(port);

  // The serving run, on the sample data of the program's own folder.
  fs::create_directories(work / "server_save");
  WriteFile(work / "server.cfg", SampleConfigWith("  .Modules { .RemoteFSServer { .Port " + portText + " } }"));
  setenv("QOZ_SAVE_DIR", (work / "server_save/").c_str(), 1);
  server = SpawnProgram(QOZ_PROGRAM, {"-headless", "-frames", "20000", "-cfg", work / "server.cfg", "-GameStates",
                                      "file_server.states"},
                        work / "server.txt");
  ASSERT_GT(server.pid, 0);

  // The other run's data folder: everything but the level.
  ASSERT_TRUE(PackClientData(work / "client_data")) << ReadWholeFile(work / "pack.txt");
  ASSERT_TRUE(FileOnDisk(work / "client_data/core.pakh"));
  setenv("QOZ_DATA_DIR", (work / "client_data").c_str(), 1);
  setenv("QOZ_SAVE_DIR", (work / "alone_save/").c_str(), 1);
  RunToEnd(QOZ_PROGRAM, {"-headless", "-frames", "120", "-GameStates", "arena.states"}, work / "alone.txt", 90);
  const std::string alone = ReadWholeFile(work / "alone.txt");
  EXPECT_NE(alone.find("level \"InkpotArena\""), std::string::npos) << alone;
  EXPECT_EQ(alone.find("level \"InkpotArena\" loaded"), std::string::npos) << alone;

  ASSERT_TRUE(WaitUntil([&] {
    return ReadWholeFile(work / "server.txt").find("file server on 127.0.0.1:" + portText) != std::string::npos;
  }, 60)) << ReadWholeFile(work / "server.txt");

  WriteFile(work / "client.cfg",
            SampleConfigWith("  .Modules { .RemoteFSClient { .Server \"127.0.0.1\" .Port " + portText + " } }"));
  setenv("QOZ_SAVE_DIR", (work / "client_save/").c_str(), 1);
  const int status = RunToEnd(QOZ_PROGRAM,
                              {"-headless", "-frames", "300", "-cfg", work / "client.cfg", "-GameStates",
                               "remote_arena.states"},
                              work / "client.txt", 120);
  const std::string client = ReadWholeFile(work / "client.txt");
  EXPECT_EQ(status, 0) << client;
  EXPECT_NE(client.find("remote file system: mounted 127.0.0.1:" + portText), std::string::npos) << client;
  EXPECT_NE(client.find("level \"InkpotArena\" loaded"), std::string::npos) << client;
  EXPECT_NE(client.find("level \"InkpotArena\" ran 30 ticks"), std::string::npos) << client;
  EXPECT_EQ(client.find("Sanitizer"), std::string::npos) << client;

  // The level's files went into the cache package.
  const std::string cache = work / "client_save/remote_cache.pakh";
  ASSERT_TRUE(FileOnDisk(cache)) << client;
  const dtl::vector<CPath> none;
  CPackagerFileSystem* package = CPackagerFileSystem::Open(CFileId(cache.c_str()), CPath(), none);
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->Exists(CFileId("data/levels/arena_scene.bin")));
  delete package;

  kill(server.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(server); }, 30));
  const std::string served = ReadWholeFile(work / "server.txt");
  EXPECT_TRUE(WIFEXITED(server.status) && WEXITSTATUS(server.status) == 0) << served;
  EXPECT_EQ(served.find("Sanitizer"), std::string::npos) << served;
}

// A file server the flow asked for on a port another program holds does not start: the run says so and
// ends with exit code 3, instead of playing on with nothing served.
TEST_F(RemoteFSModulesProgram, AServerThatCannotListenEndsTheRun) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string portText = std::to_string(ntohs(address.sin_port));

  WriteFile(work / "server.cfg", SampleConfigWith("  .Modules { .RemoteFSServer { .Port " + portText + " } }"));
  setenv("QOZ_SAVE_DIR", (work / "server_save/").c_str(), 1);
  const int status = RunToEnd(QOZ_PROGRAM,
                              {"-headless", "-frames", "600", "-cfg", work / "server.cfg", "-GameStates",
                               "file_server.states"},
                              work / "server.txt", 120);
  close(holder);
  const std::string served = ReadWholeFile(work / "server.txt");
  EXPECT_EQ(status, 3) << served;
  EXPECT_NE(served.find("file server: cannot listen on 127.0.0.1:" + portText), std::string::npos) << served;
  EXPECT_NE(served.find("quillbrawler: the file server (\"RemoteFSServer\") did not start"), std::string::npos)
      << served;
  EXPECT_NE(served.find("(the application asked to quit)"), std::string::npos) << served;
  EXPECT_EQ(served.find("Sanitizer"), std::string::npos) << served;
}

}  // namespace
