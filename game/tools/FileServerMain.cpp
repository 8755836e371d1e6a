// quillbrawler_fileserver <folder> <port>: serves a folder to remote file systems on 127.0.0.1 (port
// 0 takes a free one). It looks at the folder once a second and reports added, changed and removed
// files to its clients, as a device's file system reports what changed while the game slept.
// SIGTERM or SIGINT ends it with status 0.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "qot/io/CFileSystem.h"
#include "qot/io/CFileSystemServer.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "qot/tick/Tick.h"
#include "sal/clock.h"
#include "sal/platform.h"

using namespace qoz;
using namespace qoz::qot::io;

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

using TSnapshot = std::map<std::string, remote::TFileInfo>;

TSnapshot Snapshot() {
  remote::TListing listing;
  CFileSystemServer::CollectListing(listing);
  TSnapshot files;
  for (const remote::TListedFolder& folder : listing)
    for (const remote::TListedFile& file : folder.mFiles) files[folder.mPath + file.mName] = file.mInfo;
  return files;
}

void ReportChanges(const TSnapshot& before, const TSnapshot& now) {
  TFileChangeList changes;
  auto add = [&](const std::string& path, sal_enums::EFileUpdateType kind) {
    changes.push_back(TFileChange(CFileId(path.c_str()), kind));
  };
  for (const auto& [path, info] : now) {
    auto old = before.find(path);
    if (old == before.end()) add(path, sal_enums::FILE_UPDATE_ADDED);
    else if (old->second.mSize != info.mSize || !(old->second.mDate == info.mDate) || old->second.mHash != info.mHash)
      add(path, sal_enums::FILE_UPDATE_CHANGED);
  }
  for (const auto& [path, info] : before)
    if (!now.count(path)) add(path, sal_enums::FILE_UPDATE_REMOVED);
  if (!changes.empty()) CFileSystem::Instance()->NotifyListeners(changes);
}

int Serve(const char* folderArg, const char* portArg) {
  char* end = nullptr;
  const unsigned long port = std::strtoul(portArg, &end, 10);
  if (!*portArg || *end || port > 65535) {
    std::fprintf(stderr, "quillbrawler_fileserver: \"%s\" is not a port number\n", portArg);
    return 2;
  }
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(folderArg, error);
  if (error || !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "quillbrawler_fileserver: \"%s\" is not a folder\n", folderArg);
    return 1;
  }
  if (!CFileSystem::Instance()->SetBasePath(CPath::Normalize((folder.string() + "/").c_str()))) {
    std::fprintf(stderr, "quillbrawler_fileserver: the folder \"%s\" cannot be served\n", folder.c_str());
    return 1;
  }
  CFileSystemServer server;
  if (!server.Start(u16(port))) {
    std::fprintf(stderr, "quillbrawler_fileserver: cannot listen on 127.0.0.1:%lu\n", port);
    return 1;
  }
  std::printf("file server on 127.0.0.1:%u serving %s\n", unsigned(server.GetPort()), folder.c_str());
  std::fflush(stdout);
  // One step of the task queues a pass: with a frame target a pass that finds nothing to do would
  // cycle the round-robin queues until the target ran out, and an idle server would burn a core.
  // The pass's pace is its sleep.
  qot::SetFrameTarget(qot::GetTickQueueManager(), 0);
  qot::CQueueManager::SetTimeBudget(0);
  TSnapshot files = Snapshot();
  u64 lastLook = sal::GetTickMs();
  while (!gStop) {
    if (qot::GetTickQueueManager().IsValid()) {
      qot::UpdateTasks();
    } else {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
    }
    if (sal::GetTickMs() - lastLook >= 1000) {
      TSnapshot now = Snapshot();
      ReportChanges(files, now);
      files.swap(now);
      lastLook = sal::GetTickMs();
    }
    sal::SleepMs(1);
  }
  std::printf("file server stopped\n");
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillbrawler_fileserver <folder> <port>\n");
    return 2;
  }
  sal::SetCommandLine(1, argv);
  qot::GetRuntimeModule();
  if (qot::LoadModules("qot") != 0) {
    std::fprintf(stderr, "quillbrawler_fileserver: the runtime did not start\n");
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  const int result = Serve(argv[1], argv[2]);
  qot::UnloadAllModules();
  return result;
}
