#pragma once
// The remote file-system modules of the developer tools, both added inactive by the application and
// enabled through the module menu or a game state's "Modules":
//   - "RemoteFSClient" mounts a remote file system (qot/io/CRemoteFileSystem.h) reading from the file
//     server that "Modules"/"RemoteFSClient" names ("Server", "Port"), at priority 9 over the whole
//     tree, with the local cache package "remote_cache.pak" in the save folder unless "LocalCache" is
//     false. A server that is not this machine is taken only when "AllowRemote" is 1: the link is not
//     authenticated, and every file the game opens would come from it.
//   - "RemoteFSServer" serves this machine's data to remote file systems on "Modules"/"RemoteFSServer"
//     "Port", on 127.0.0.1, keeping the save folder out of reach.
// A "Port" outside 1..65535 is refused with a report and nothing starts. A server whose "Port" is given
// but that cannot start (a bad "Port", one already taken) ends the application's run as well.
#include "gut/IGameModule.h"
#include "res/resLock.h"

namespace qoz::qot::io {
class IFileSystem;
class CFileSystemServer;
}  // namespace qoz::qot::io

namespace qoz {

// Reads a module's "Port": false (with the reason in the error text) when it is given but is not a
// port; 0 when it is not given.
bool ReadModulePort(const resLock& section, u16& port, char* error, u32 errorSize);
// 127.0.0.0/8, ::1 (also as an IPv4-mapped address) and "localhost".
bool IsLoopbackHost(const char* host);

class CRemoteFSClient : public IGameModule {
 public:
  static constexpr u32 kMountPriority = 9;
  static constexpr const char* kCacheName = "remote_cache.pak";

  CRemoteFSClient() = default;
  ~CRemoteFSClient() override;
  int Init() override;
  void End() override;
  void Update(u32) override {}
  qot::HashStringNS GetName() override { return qot::HashStringNS("RemoteFSClient"); }
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CRemoteFSClient>::Id(); }

  // Init on a configuration section ("Modules"/"RemoteFSClient"; Init reads the application's).
  int Start(const resLock& section);
  // The mounted remote file system, null while none is.
  qot::io::IFileSystem* GetFileSystem() const { return mFileSystem; }

 private:
  void Unmount();

  qot::io::IFileSystem* mFileSystem = nullptr;
};

class CRemoteFSServer : public IGameModule {
 public:
  CRemoteFSServer() = default;
  ~CRemoteFSServer() override;
  int Init() override;
  void End() override;
  void Update(u32) override {}
  qot::HashStringNS GetName() override { return qot::HashStringNS("RemoteFSServer"); }
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CRemoteFSServer>::Id(); }

  // Init on a configuration section ("Modules"/"RemoteFSServer"; Init reads the application's).
  int Start(const resLock& section);
  // The running file server, null while none is.
  qot::io::CFileSystemServer* GetServer() const { return mServer; }

 private:
  void Stop();
  int Failed();

  qot::io::CFileSystemServer* mServer = nullptr;
};

}  // namespace qoz
