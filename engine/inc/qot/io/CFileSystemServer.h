#pragma once
// Publishes the engine's whole file system (every mount of the registry) to remote file systems
// over the remote file link (RemoteFileProtocol.h): listings, file reads, uploads of new files,
// and the registry's change reports pushed to every client.
//
// It listens on 127.0.0.1 only and serves only the tree it publishes: request paths must be
// relative, without "..", a drive or a backslash, and outside the folders it is told to hide; on
// disk, what a path names (links followed) must stay below the served folder, and each real
// folder is listed once. It never waits on a peer: each client's bytes are
// collected until a request is whole; a client whose request stalls past its limits (1 s for the
// words of a request, 10 s for an upload's payload) is dropped, and so is one whose unsent replies
// pass the configured bound. The bytes all clients hold for requests under way beyond a small share
// each have one cap: a client whose upload would pass it is dropped; and when the clients reach
// their count, the one idle longest gives way to the newcomer.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qot/io/IFileSystem.h"
#include "qot/io/RemoteFileProtocol.h"
#include "qot/net/qotNetSocket.h"
#include "qot/tasks/CTask.h"

namespace qoz::qot::io {

class CFileSystemServer {
 public:
  struct TSettings {
    // The largest upload taken (payload and plain length each).
    u32 mMaxPutBytes = 64u << 20;
    // The largest file served (its reply must fit one send).
    u32 mMaxGetBytes = 1u << 30;
    // Replies a client has not taken yet, at most.
    u64 mMaxQueuedBytes = 256ull << 20;
    // Bytes held for unfinished requests across all clients, beyond kRequestShare each.
    u64 mMaxHeldBytes = 256ull << 20;
    // Clients connected at once; a newcomer past it takes the place of the one idle longest.
    u32 mMaxClients = 64;
    // Folders of the tree kept from clients (registry paths, such as a mounted save folder's prefix):
    // nothing in them or below is listed, served, written or reported. Compared without regard to case,
    // as the registry finds mounts.
    std::vector<std::string> mHiddenFolders;
  };

  CFileSystemServer();
  explicit CFileSystemServer(const TSettings& settings);
  ~CFileSystemServer();
  CFileSystemServer(const CFileSystemServer&) = delete;
  CFileSystemServer& operator=(const CFileSystemServer&) = delete;

  // Listens on 127.0.0.1 at the port (0: any free port). False when the socket cannot be made.
  bool Start(u16 port);
  u16 GetPort() const;
  // Accepted clients still connected.
  u32 GetClientCount() const { return u32(mClients.size()); }
  // Bytes the clients hold for requests under way (all of them, shares included).
  u64 GetHeldBytes() const;
  // What each client may hold whatever the others hold: the words and path of any request.
  static constexpr u64 kRequestShare = 64u << 10;

  // What a request gets: its reply bytes (none for an accepted PUT, nor for LIST of nothing
  // sendable). For tools and tests; the sockets use the same.
  void Serve(const remote::CRequestReader::TRequest& request, std::vector<u8>& reply);
  // The listing of the registry, depth first from the root.
  static void CollectListing(remote::TListing& out);
  // The same without the hidden folders: what this server's clients are shown.
  void CollectServedListing(remote::TListing& out) const;
  // Whether a folder of the tree is kept from clients.
  bool IsHidden(const CPath& folder) const;
  // Whether what the id names on a disk file system, links followed, stays below that file system's
  // root (for writing: where the file would be made). Always true for ids that packages or remote
  // file systems serve. A link inside the served folder that leads out of it is refused.
  bool StaysInRoot(const CFileId& id, bool forWriting) const;
  // The native path of an id that a disk file system serves, and that file system's root; false for
  // ids served otherwise.
  static bool NativePathOf(const CFileId& id, bool forWriting, std::string& path, std::string& root);

 private:
  struct TClient {
    explicit TClient(u32 maxPut) : mReader(maxPut) {}
    qotNetSocket mSocket;
    bool mAccepted = true;
    remote::CRequestReader mReader;
    std::deque<std::vector<u8>> mOut;
    u64 mOutBytes = 0;
    // When its bytes last came (or it was accepted).
    u64 mActiveMs = 0;
  };

  void OnListenerEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned);
  void OnClientEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned);
  void OnFilesChanged(const TFileChange* first, const TFileChange* last);
  int Update(int, qotTask, dtl::any_ptr&);
  TClient* Find(const qotNetSocket& socket);
  void Drop(const qotNetSocket& socket);
  void ReadAndServe(TClient& client);
  // What the client may still take under the shared cap.
  u64 SharedRoom(const TClient& client) const;
  // Queues the bytes behind what the client has not taken yet, then sends what the socket takes.
  bool Send(TClient& client, std::vector<u8>&& bytes);
  bool Flush(TClient& client);
  void ServeList(u32 id, std::vector<u8>& reply);
  void ServeGet(u32 id, const std::string& path, std::vector<u8>& reply);
  bool ReceivePut(const remote::CRequestReader::TRequest& request);

  TSettings mSettings;
  qotNetSocket mListener;
  // Keyed by socket object.
  std::map<const void*, std::unique_ptr<TClient>> mClients;
  qotTask mTask;
};

}  // namespace qoz::qot::io
