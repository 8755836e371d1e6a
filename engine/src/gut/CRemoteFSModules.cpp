#include "gut/CRemoteFSModules.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "gut/CGameApp.h"
#include "qot/debug/Log.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CFileSystemServer.h"
#include "qot/io/CRemoteFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"
#include "sal/paths.h"

namespace qoz {
namespace {

const qot::HashStringConst kModules("Modules");
const qot::HashStringConst kClientName("RemoteFSClient");
const qot::HashStringConst kServerName("RemoteFSServer");
const qot::HashStringConst kServer("Server");
const qot::HashStringConst kPort("Port");
const qot::HashStringConst kLocalCache("LocalCache");
const qot::HashStringConst kAllowRemote("AllowRemote");

resLock ModuleSection(const qot::HashStringNS& name) {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetConfigRoot().DictFind(kModules.Get()).DictFind(name) : resLock();
}

}  // namespace

bool ReadModulePort(const resLock& section, u16& port, char* error, u32 errorSize) {
  port = 0;
  const resLock cell = section.DictFind(kPort.Get());
  if (!cell.IsValid()) return true;
  // Read signed first: a negative port is as wrong as one too big, and must not wrap into range.
  const u32 type = cell.GetType();
  const bool integer = type == res::TYPE_INT || type == res::TYPE_UINT;
  const s64 value = type == res::TYPE_INT ? s64(cell.GetInt()) : type == res::TYPE_UINT ? s64(cell.GetUInt()) : -1;
  if (!integer || value < 1 || value > 65535) {
    if (integer)
      sal::SPrintf(error, s32(errorSize), "\"Port\" %lld is not a port (1 to 65535)", static_cast<long long>(value));
    else
      sal::SPrintf(error, s32(errorSize), "\"Port\" is not a whole number from 1 to 65535");
    return false;
  }
  port = u16(value);
  return true;
}

bool IsLoopbackHost(const char* host) {
  if (!host || !*host) return false;
  if (sal::StrICmp(host, "localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host, &v6) != 1) return false;
  static const u8 kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::memcmp(v6.s6_addr, kLoopback, 16) == 0) return true;
  static const u8 kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(v6.s6_addr, kMapped, 12) == 0 && v6.s6_addr[12] == 127;
}

// ---- the client ----

CRemoteFSClient::~CRemoteFSClient() { Unmount(); }

int CRemoteFSClient::Init() { return Start(ModuleSection(kClientName.Get())); }

void CRemoteFSClient::End() { Unmount(); }

void CRemoteFSClient::Unmount() {
  if (!mFileSystem) return;
  qot::io::IFileSystem* fileSystem = mFileSystem;
  mFileSystem = nullptr;
  // A module outliving the registry must not make a new one just to leave it.
  if (qot::io::CFileSystem* files = qot::io::CFileSystem::Peek()) files->UnmountAndDestroy(fileSystem);
  else delete fileSystem;
}

int CRemoteFSClient::Start(const resLock& section) {
  Unmount();
  if (!section.IsValid()) return 1;
  const char* server = section.DictFind(kServer.Get()).AsString("");
  char error[160] = {};
  u16 port = 0;
  if (!ReadModulePort(section, port, error, sizeof error)) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "remote file system: %s; nothing mounted", error);
    return 0;
  }
  if (!server[0] || port == 0) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "remote file system: no \"Server\" and \"Port\" configured; nothing mounted");
    return 1;
  }
  const bool allowRemote = section.DictFind(kAllowRemote.Get()).AsUInt(0) == 1;
  if (!IsLoopbackHost(server)) {
    if (!allowRemote) {
      std::fprintf(stderr,
                   "remote file system: \"%s\" is not this machine; its files would replace the game's without any "
                   "check, so it is refused (\"AllowRemote\" 1 takes it); nothing mounted\n",
                   server);
      return 0;
    }
    qot::dbg::Log(qot::dbg::kLogWarning, qot::dbg::kLogLibraryGut, "remote file system: reading the game's files from %s:%u, another machine (\"AllowRemote\")",
                 server, unsigned(port));
  }
  qot::io::CFileId cache;
  if (section.DictFind(kLocalCache.Get()).AsBool(true)) {
    cache = qot::io::CFileId(qot::io::CPath::Normalize(sal::GetSavePath()), qot::io::CFileName(kCacheName));
  }
  auto* remote = new qot::io::CRemoteFileSystem(server, port, cache, true, false, true, false, 2);
  if (!remote) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "remote file system: out of memory; nothing mounted");
    return 0;
  }
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath(), kMountPriority, remote);
  mFileSystem = remote;
  if (remote->GetState() == qot::io::CRemoteFileSystem::eIdle)
    qot::dbg::Log(qot::dbg::kLogProgress, qot::dbg::kLogLibraryGut, "remote file system: mounted %s:%u, %u files listed%s", server, unsigned(port),
                remote->GetListedFileCount(), cache.IsEmpty() ? ", no local cache" : "");
  else
    qot::dbg::Log(qot::dbg::kLogWarning, qot::dbg::kLogLibraryGut, "remote file system: the file server at %s:%u did not answer; only %s", server,
                 unsigned(port), cache.IsEmpty() ? "the local files answer" : "the local cache answers");
  std::fflush(stdout);
  return 1;
}

// ---- the server ----

CRemoteFSServer::~CRemoteFSServer() { Stop(); }

int CRemoteFSServer::Init() { return Start(ModuleSection(kServerName.Get())); }

void CRemoteFSServer::End() { Stop(); }

void CRemoteFSServer::Stop() {
  qot::io::CFileSystemServer* server = mServer;
  mServer = nullptr;
  cfg::DestroyObject(0, server);
}

// A server configured with a "Port" that cannot serve it is a start that failed: the run ends, rather
// than going on while the runs reading from it find nobody. Without a "Port" nothing was asked for.
int CRemoteFSServer::Failed() {
  if (CGameApp* app = CGameApp::GetInstance()) app->EndOnFailedStart("the file server (\"RemoteFSServer\")");
  return 0;
}

int CRemoteFSServer::Start(const resLock& section) {
  Stop();
  if (!section.IsValid()) return 0;
  char error[160] = {};
  u16 port = 0;
  if (!ReadModulePort(section, port, error, sizeof error)) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "file server: %s; not started", error);
    return Failed();
  }
  if (port == 0) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "file server: no \"Port\" configured; not started");
    return 0;
  }
  qot::io::CFileSystemServer::TSettings settings;
  // The save folder holds the player's profile and the program's own secrets: it is not data.
  CGameApp* app = CGameApp::GetInstance();
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (qot::io::IFileSystem* save = app ? app->GetSaveFileSystem() : nullptr) {
    for (u32 i = 0; i < files->GetMountCount(); ++i)
      if (files->GetMount(i).mFileSystem == save && !files->GetMount(i).mPrefix.IsEmpty())
        settings.mHiddenFolders.push_back(files->GetMount(i).mPrefix.GetText());
  }
  mServer = cfg::CreateObject<qot::io::CFileSystemServer>(0, cfg::TMemoryMonitorInfo(), settings);
  if (!mServer) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "file server: out of memory; not started");
    return Failed();
  }
  if (!mServer->Start(port)) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "file server: cannot listen on 127.0.0.1:%u; not started", unsigned(port));
    Stop();
    return Failed();
  }
  qot::dbg::Log(qot::dbg::kLogProgress, qot::dbg::kLogLibraryGut, "file server on 127.0.0.1:%u serving %s", unsigned(mServer->GetPort()),
              files->GetBasePath().GetText());
  std::fflush(stdout);
  return 1;
}

}  // namespace qoz
