// Two processes on 127.0.0.1: quillbrawler_fileserver serves a folder, and this process mounts a
// remote file system over it at priority 9 with a local cache. It lists the folder, reads a file
// (fetched once, then from the cache), hears a file changed on the server through the registry's
// file-change listeners, and uploads a file it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "engine/qot/FsTestUtil.h"
#include "engine/sal/TempDir.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CRemoteFileSystem.h"
#include "support/NetPumpTest.h"
#include "support/PeerProcesses.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::test;

struct RemoteFilesProgram : NetPumpTest {
  RegistryScope scope;
  TempDir served, local;
  TPeerProcess server;
  std::string out;

  void SetUp() override {
    NetPumpTest::SetUp();
    WriteFile(served / "a.txt", std::string("alpha"));
    std::filesystem::create_directories(served / "levels");
    WriteFile(served / "levels/one.lvl", std::string(5000, '1'));
    out = local / "server.txt";
    server = SpawnProgram(QOZ_FILESERVER, {served.Path(), "0"}, out);
    ASSERT_GT(server.pid, 0);
  }
  void TearDown() override {
    if (server.pid > 0 && !ReapPeer(server)) {
      kill(server.pid, SIGTERM);
      WaitUntil([&] { return ReapPeer(server); }, 10);
      KillPeer(server);
    }
    NetPumpTest::TearDown();
  }
  int Port() {
    int port = 0;
    WaitUntil([&] {
      std::smatch m;
      const std::string text = ReadWholeFile(out);
      if (!std::regex_search(text, m, std::regex("file server on 127\\.0\\.0\\.1:(\\d+)"))) return false;
      port = std::stoi(m[1]);
      return true;
    }, 20);
    return port;
  }
};

TEST_F(RemoteFilesProgram, AClientListsReadsOnceHearsChangesAndUploads) {
  const int port = Port();
  ASSERT_GT(port, 0) << ReadWholeFile(out);
  SetBasePath(CPath::Normalize(local.Path().c_str()));
  CRemoteFileSystem::TSettings settings;
  settings.mUpload = true;
  auto* remote = new CRemoteFileSystem("127.0.0.1", u16(port), CFileId((local.Path() + "remote_cache").c_str()), settings);
  ASSERT_EQ(remote->GetState(), CRemoteFileSystem::eIdle) << ReadWholeFile(out);
  CFileSystem::Instance()->Mount(CPath(), 9, remote);
  EXPECT_EQ(remote->GetListedFileCount(), 2u);

  std::string text;
  const u32 asked = remote->GetRequestCount();
  ASSERT_TRUE(ReadThroughRegistry("levels/one.lvl", text));
  EXPECT_EQ(text, std::string(5000, '1'));
  EXPECT_EQ(remote->GetRequestCount(), asked + 1);
  ASSERT_TRUE(ReadThroughRegistry("levels/one.lvl", text));
  EXPECT_EQ(remote->GetRequestCount(), asked + 1);

  struct TListener {
    std::vector<TFileChange> heard;
    void On(const TFileChange* first, const TFileChange* last) { heard.insert(heard.end(), first, last); }
  } listener;
  CFileSystem::Instance()->AddListener(TFileListener(&listener, &TListener::On));
  WriteFile(served / "levels/one.lvl", std::string(7000, '2'));
  ASSERT_TRUE(Pump([&] { return !listener.heard.empty(); }, 8000)) << ReadWholeFile(out);
  EXPECT_EQ(listener.heard[0].mId, CFileId("levels/one.lvl"));
  EXPECT_EQ(listener.heard[0].mType, sal_enums::FILE_UPDATE_CHANGED);
  u32 size = 0;
  ASSERT_TRUE(CFileSystem::Instance()->GetFileSize(CFileId("levels/one.lvl"), &size));
  EXPECT_EQ(size, 7000u);
  ASSERT_TRUE(ReadThroughRegistry("levels/one.lvl", text));
  EXPECT_EQ(text, std::string(7000, '2'));
  CFileSystem::Instance()->RemoveListener(TFileListener(&listener, &TListener::On));

  IOutputStream* write = CFileSystem::Instance()->OpenWrite(CFileId("saves/new.txt"), kOpenWriteCreate);
  ASSERT_NE(write, nullptr);
  write->Write("uploaded", 8);
  ASSERT_TRUE(CFileSystem::Instance()->CloseWrite(write));
  ASSERT_TRUE(Pump([&] { return FileOnDisk(served / "saves/new.txt"); }, 8000));
  Run(50);
  EXPECT_EQ(ReadFile(served / "saves/new.txt"), Bytes({'u', 'p', 'l', 'o', 'a', 'd', 'e', 'd'}));

  CFileSystem::Instance()->UnmountAndDestroy(remote);
  kill(server.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(server); }, 20));
  EXPECT_TRUE(WIFEXITED(server.status) && WEXITSTATUS(server.status) == 0) << ReadWholeFile(out);
  EXPECT_NE(ReadWholeFile(out).find("file server stopped"), std::string::npos);
}

// CPU seconds a process has used (user and system); negative when it cannot be read.
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  unsigned long user = 0, system = 0;
  if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return -1;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// A server with no client and nothing changing waits between its looks: over three seconds it uses a
// small part of a core (a server whose passes cycled the task queues until their frame target ran
// out used most of one).
TEST_F(RemoteFilesProgram, AServerWithNothingToDoLeavesTheCoreAlone) {
  ASSERT_GT(Port(), 0) << ReadWholeFile(out);
  const double before = CpuSeconds(server.pid);
  ASSERT_GE(before, 0);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double used = CpuSeconds(server.pid) - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(used, 0.25 * wall) << used << " s of CPU in " << wall << " s";
}

}  // namespace
