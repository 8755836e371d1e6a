#pragma once
// A file system whose files live on a file server (CFileSystemServer) on another machine. At
// connection it takes the server's whole listing and answers existence, size, date and hash from
// it; contents are fetched when read and, with a local cache package, kept so that an unchanged
// file is read locally next time. Writes go to the cache and, when uploads are on, to the server.
// The server's change reports update the listing and reach the registry's file-change listeners.
//
// Blocking calls (construction, reads) wait by running the network and the task queues on the
// calling thread, at most the configured time without progress from the server; a server silent
// for longer is disconnected and only the cache answers from then on.
#include <string>
#include <unordered_map>
#include <vector>

#include "qot/io/CFileIdNS.h"
#include "qot/io/IFileSystem.h"
#include "qot/io/RemoteFileProtocol.h"
#include "qot/net/qotNetSocket.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace qoz::qot::io {

class CRemoteFileSystem : public IFileSystem {
 public:
  enum EState : int {
    eDisconnected = 0,
    eConnecting = 1,
    eGreeting = 2,
    eIdle = 3,
    eAwaitingReply = 4,
    eReceivingPayload = 5,
  };
  struct TSettings {
    bool mPreferServerInformation = true;
    bool mUpload = false;
    bool mCacheWrites = true;
    bool mReserved = false;
    u32 mCompressionLevel = 2;
    // The largest listing taken, compressed and plain.
    u32 mMaxListingBytes = 64u << 20;
    // The largest change message taken.
    u32 mMaxChangeBytes = 16u << 20;
    // How long a wait goes on without a byte from the server.
    u32 mWaitMs = 10000;
  };

  // Connects to host:port and waits (at most the wait time) for the listing. An empty cache id
  // means no cache; otherwise the package is made or reused at that id.
  CRemoteFileSystem(const char* host, u16 port, const CFileId& cacheId, const TSettings& settings);
  CRemoteFileSystem(const char* host, u16 port, const CFileId& cacheId, bool preferServerInformation, bool upload,
                    bool cacheWrites, bool reserved, u32 compressionLevel);
  ~CRemoteFileSystem() override;
  CRemoteFileSystem(const CRemoteFileSystem&) = delete;
  CRemoteFileSystem& operator=(const CRemoteFileSystem&) = delete;

  IInputStream* OpenRead(const CFileId& id) override;
  bool CloseRead(IInputStream* stream) override;
  IOutputStream* OpenWrite(const CFileId& id, int mode) override;
  bool CloseWrite(IOutputStream* stream) override;
  bool Delete(const CFileId&) override { return false; }
  bool Exists(const CFileId& id) override;
  bool GetFileHash(const CFileId& id, THashValue<4>* out) override;
  bool GetFileDate(const CFileId& id, TDateTime* out) override;
  bool GetFileSize(const CFileId& id, u32* out) override;
  bool GetStoredSize(const CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const CPath&, TFileNameSet&, TPathSet&) override { return false; }
  bool Flush() override;
  bool Suspend() override { return true; }
  void Resume(TFileChangeList*) override {}
  bool IsReadOnly() override { return false; }
  bool WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize, THashValue<4>* hash,
                     bool raw) override;
  bool ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) override;

  int GetState() const { return mState; }
  IFileSystem* GetCache() const { return mCache; }
  // Files in the listing, and the listing's entry of one (false when it has none).
  u32 GetListedFileCount() const;
  bool GetListed(const CFileId& id, remote::TFileInfo& out) const;
  // Messages sent so far (greeting answers, requests, uploads): what a test counts round trips by.
  u32 GetRequestCount() const { return mRequestCount; }

  // Bytes as if they came from the server, in the given state; for tools and fuzzing. Nothing is
  // sent without a connection.
  static CRemoteFileSystem* CreateUnconnected(const TSettings& settings, int state);
  void TakeBytes(const u8* data, u32 size);
  // A listing payload as a LIST reply brings it (the compressed stream), replacing the listing.
  bool TakeListing(const u8* payload, u32 size);

 private:
  struct TUnconnected {};
  CRemoteFileSystem(TUnconnected, const TSettings& settings);

  void OnSocketEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned);
  void Receive();
  void Process();
  void Close();
  // One network update and one task-queue update.
  static void Pump();
  // Waits while a reply is due; false when the server went silent past the wait time.
  bool WaitForReply();
  bool SendAll(const std::vector<u8>& message);
  void SendList();
  bool SendGet(const CFileIdNS& file, std::vector<u8>* into, u32* plainSize);
  bool Upload(const CFileIdNS& file, const void* data, u32 length, u32 plainSize, THashValue<4> hash, bool raw);
  // -1 neither side has the file, 0 read it from the cache, 1 read it from the server.
  int DecideSource(const CFileIdNS& file);
  // A failed listing is asked for once more.
  void ListingFailed();
  void TakeChanges(const u8* data, u32 size);

  using TFolder = std::unordered_map<std::string, remote::TFileInfo>;
  static std::string FolderKey(const CFileId& id);
  static std::string NameKey(const CFileId& id);
  const remote::TFileInfo* Listed(const CFileId& id) const;
  template <class T, class Field, class Ask>
  bool Answer(const CFileId& id, T* out, Field field, Ask askCache);
  remote::TFileInfo& ListedEntry(const CFileId& id);

  TSettings mSettings;
  CMemInputStream mReadSource;
  CCompressedInputStream mReadDecompressor;
  CDynamicMemOutputStream mWriteBuffer;
  CFileIdNS mOpenFile;
  bool mHasOpenFile = false;
  int mReadMode = -1;
  IFileSystem* mCache = nullptr;
  std::unordered_map<std::string, TFolder> mListing;
  int mState = eDisconnected;
  qotNetSocket mSocket;
  bool mConnected = false;
  u32 mRequestCounter = 0x5EED;
  u32 mPendingRequest = 0;
  u32 mRequestCount = 0;
  bool mListingRetried = false;
  // Bytes from the server not yet read, and bytes still to pass over.
  std::vector<u8> mIn;
  size_t mInAt = 0;
  u64 mSkip = 0;
  // The last word passed over, when it came just before the word under way.
  u32 mPassedOver = 0;
  bool mPassedOverValid = false;
  // The reply payload under way and the GET it belongs to.
  std::vector<u8> mPayload;
  u32 mPayloadLength = 0;
  u32 mPayloadCap = 0;
  std::vector<u8>* mGetInto = nullptr;
  bool mGetDone = false;
  bool mGetFailed = false;
  // The payload of the open server read.
  std::vector<u8> mReadPayload;
  u64 mLastByteMs = 0;
};

}  // namespace qoz::qot::io
