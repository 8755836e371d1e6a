#include "qot/io/CFileSystemServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/streams/ECompression.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::qot::io {

using namespace remote;

namespace {
constexpr const char* kTaskName = "FileServer";
// Server payloads are compressed fast.
constexpr u32 kServerLevel = kCompressionFast;
// Bytes read from one client per socket event.
constexpr u64 kReadBudget = 4u << 20;

void PutFailure(u32 argument, std::vector<u8>& reply) {
  PutU32(reply, argument);
  PutU32(reply, kWordERR);
}

// A header whose length word is patched once the payload is in.
void PutReplyHeader(u32 word, u32 id, std::vector<u8>& reply) {
  PutU32(reply, word);
  PutU32(reply, id);
  PutU32(reply, 0);
}
bool PatchLength(std::vector<u8>& reply, size_t headerAt) {
  const u64 length = reply.size() - headerAt - 12;
  if (length > 0xFFFFFFFFull) return false;
  for (int i = 0; i < 4; ++i) reply[headerAt + 8 + i] = u8(length >> (8 * i));
  return true;
}

TFileInfo InfoOf(const CFileId& id) {
  CFileSystem* fs = CFileSystem::Instance();
  TFileInfo info;
  if (!fs->GetFileSize(id, &info.mSize)) info.mSize = 0;
  if (!fs->GetFileHash(id, &info.mHash)) info.mHash = THashValue<4>();
  if (!fs->GetFileDate(id, &info.mDate)) info.mDate = TDateTime();
  return info;
}

// The walk of the tree: each folder once, whatever links lead to it again (a link back to a folder
// above would make the walk endless, and links between folders could make it grow without end).
struct TWalk {
  const CFileSystemServer* mServer = nullptr;
  std::set<std::string> mSeen;
};

void Collect(const CPath& folder, TListing& out, TWalk& walk) {
  const CFileSystemServer* server = walk.mServer;
  if (server && (server->IsHidden(folder) || !server->StaysInRoot(CFileId(folder, CFileName()), false))) return;
  std::string native, root;
  if (server && CFileSystemServer::NativePathOf(CFileId(folder, CFileName()), false, native, root)) {
    char real[4096];
    if (sal::GetRealFolder(native.c_str(), real, s32(sizeof real)) && !walk.mSeen.insert(real).second) return;
  }
  dtl::vector<CFileName> files;
  dtl::vector<CPath> folders;
  CFileSystem::Instance()->ListFolder(folder, files, folders);
  // Copies: the registry's lists are reused by the checks and the walk below.
  std::vector<CFileName> names(files.begin(), files.end());
  std::vector<CPath> below(folders.begin(), folders.end());
  TListedFolder listed;
  for (const CFileName& name : names) {
    const CFileId id(folder, name);
    if (server && !server->StaysInRoot(id, false)) continue;
    TListedFile& file = listed.mFiles.emplace_back();
    file.mName = name.GetName().GetText();
    if (!name.GetExtension().IsEmpty()) (file.mName += '.') += name.GetExtension().GetText();
    file.mInfo = InfoOf(id);
  }
  if (!listed.mFiles.empty()) {
    listed.mPath = folder.GetString().GetText();
    out.push_back(std::move(listed));
  }
  for (const CPath& sub : below) Collect(CPath::Combine(folder, sub), out, walk);
}
}  // namespace

CFileSystemServer::CFileSystemServer() : CFileSystemServer(TSettings()) {}

CFileSystemServer::CFileSystemServer(const TSettings& settings) : mSettings(settings) {
  CFileSystem::Instance()->AddListener(TFileListener(this, &CFileSystemServer::OnFilesChanged));
}

CFileSystemServer::~CFileSystemServer() {
  if (CFileSystem* fs = CFileSystem::Peek()) fs->RemoveListener(TFileListener(this, &CFileSystemServer::OnFilesChanged));
  RemoveTask(mTask);
  mTask.Reset();
  const qotNetSocket::TEventDelegate clientEvents(this, &CFileSystemServer::OnClientEvent);
  for (auto& [key, client] : mClients) {
    client->mSocket.RemoveListener(clientEvents);
    client->mSocket.Disconnect();
  }
  mClients.clear();
  mListener.RemoveListener(qotNetSocket::TEventDelegate(this, &CFileSystemServer::OnListenerEvent));
  mListener.RemoveListener(clientEvents);
  mListener.Reset();
}

bool CFileSystemServer::Start(u16 port) {
  if (!mListener.CreateTcp("127.0.0.1", port, 0, qotNetSocket::TEventDelegate(this, &CFileSystemServer::OnListenerEvent),
                           qotNetSocket::TEventDelegate(this, &CFileSystemServer::OnClientEvent), false))
    return false;
  RemoveTask(mTask);
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CFileSystemServer::Update), dtl::any_ptr(),
          HashStringNS(kTaskName));
  return true;
}

u16 CFileSystemServer::GetPort() const { return u16(mListener.GetPort()); }

CFileSystemServer::TClient* CFileSystemServer::Find(const qotNetSocket& socket) {
  auto it = mClients.find(socket.Get());
  return it == mClients.end() ? nullptr : it->second.get();
}

void CFileSystemServer::Drop(const qotNetSocket& socket) {
  auto it = mClients.find(socket.Get());
  if (it == mClients.end()) return;
  // The entry goes after the socket lets go of this server's handler.
  std::unique_ptr<TClient> client = std::move(it->second);
  mClients.erase(it);
  client->mSocket.RemoveListener(qotNetSocket::TEventDelegate(this, &CFileSystemServer::OnClientEvent));
  client->mSocket.Disconnect();
}

void CFileSystemServer::OnListenerEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result,
                                        unsigned) {
  if (socket != mListener) return;
  switch (result) {
    case qotNetSocket::eResult_Accepted: {
      if (!other.IsValid() || Find(other)) break;
      if (mSettings.mMaxClients > 0 && mClients.size() >= mSettings.mMaxClients) {
        auto idlest = std::min_element(mClients.begin(), mClients.end(), [](const auto& a, const auto& b) {
          return a.second->mActiveMs < b.second->mActiveMs;
        });
        std::fprintf(stderr, "file server: %u clients are connected; the one idle longest was dropped for a newcomer\n",
                     unsigned(mClients.size()));
        const qotNetSocket idle = idlest->second->mSocket;
        Drop(idle);
      }
      auto client = std::make_unique<TClient>(mSettings.mMaxPutBytes);
      client->mSocket = other;
      client->mActiveMs = sal::GetTickMs();
      mClients.emplace(other.Get(), std::move(client));
      break;
    }
    case qotNetSocket::eResult_Closed:
    case qotNetSocket::eResult_Broken:
    case qotNetSocket::eResult_ConnectFailed:
      if (other.IsValid()) Drop(other);
      break;
    default: break;
  }
}

void CFileSystemServer::OnClientEvent(qotNetSocket& socket, qotNetSocket&, qotNetSocket::EResult result, unsigned) {
  TClient* client = Find(socket);
  if (!client) return;
  switch (result) {
    case qotNetSocket::eResult_Ready: {
      std::vector<u8> greeting;
      PutU32(greeting, kWordPVER);
      PutU32(greeting, kProtocolVersion);
      Send(*client, std::move(greeting));
      break;
    }
    case qotNetSocket::eResult_Closed:
    case qotNetSocket::eResult_Broken:
    case qotNetSocket::eResult_Error:
    case qotNetSocket::eResult_ConnectFailed: Drop(socket); break;
    case qotNetSocket::eResult_Data:
      client->mActiveMs = sal::GetTickMs();
      ReadAndServe(*client);
      break;
    default: break;
  }
}

void CFileSystemServer::ReadAndServe(TClient& client) {
  const qotNetSocket socket = client.mSocket;
  // Bytes are taken as requests use them: never more than the biggest request allowed, and a
  // bounded amount per event. What a peer sends beyond that waits in its socket (the event comes
  // again while bytes are there), so a peer that pours requests holds neither memory nor the frame.
  u64 budget = kReadBudget;
  u8 piece[1 << 16];
  CRequestReader::TRequest request;
  for (;;) {
    while (client.mAccepted && client.mReader.Next(request, sal::GetTickMs())) {
      std::vector<u8> reply;
      Serve(request, reply);
      // A client dropped for its replies is gone from here on.
      if (!reply.empty() && !Send(client, std::move(reply))) return;
    }
    u64 room = std::min<u64>({sizeof piece, budget, client.mReader.Room()});
    if (room == 0) return;
    room = std::min(room, SharedRoom(client));
    if (room == 0) {
      std::fprintf(stderr,
                   "file server: a client's upload was refused and the client dropped: the requests under way "
                   "already hold %llu bytes, the cap\n",
                   static_cast<unsigned long long>(mSettings.mMaxHeldBytes));
      Drop(socket);
      return;
    }
    const s32 n = socket.Receive(0, piece, s32(room));
    if (n <= 0) return;
    client.mReader.Feed(piece, u32(n), sal::GetTickMs());
    budget -= u64(n);
  }
}

u64 CFileSystemServer::GetHeldBytes() const {
  u64 held = 0;
  for (const auto& [key, client] : mClients) held += client->mReader.Held();
  return held;
}

u64 CFileSystemServer::SharedRoom(const TClient& client) const {
  const auto beyondShare = [](u64 held) { return held > kRequestShare ? held - kRequestShare : 0; };
  u64 shared = 0;
  for (const auto& [key, other] : mClients) shared += beyondShare(other->mReader.Held());
  const u64 held = client.mReader.Held();
  const u64 ownShare = held < kRequestShare ? kRequestShare - held : 0;
  const u64 free = shared < mSettings.mMaxHeldBytes ? mSettings.mMaxHeldBytes - shared : 0;
  return ownShare + free;
}

void CFileSystemServer::Serve(const CRequestReader::TRequest& request, std::vector<u8>& reply) {
  switch (request.mKind) {
    case CRequestReader::eList: ServeList(request.mArgument, reply); break;
    case CRequestReader::eGet: ServeGet(request.mArgument, request.mPath, reply); break;
    case CRequestReader::ePut:
      if (!ReceivePut(request)) PutFailure(request.mArgument, reply);
      break;
    case CRequestReader::eRefused: PutFailure(request.mArgument, reply); break;
    default: break;
  }
}

void CFileSystemServer::CollectListing(TListing& out) {
  out.clear();
  TWalk walk;
  Collect(CPath(), out, walk);
}

void CFileSystemServer::CollectServedListing(TListing& out) const {
  out.clear();
  TWalk walk;
  walk.mServer = this;
  Collect(CPath(), out, walk);
}

bool CFileSystemServer::NativePathOf(const CFileId& id, bool forWriting, std::string& path, std::string& root) {
  CFileSystem* registry = CFileSystem::Instance();
  CFileId adjusted = id;
  IFileSystem* chosen = registry->FindFileSystem(adjusted, !forWriting);
  auto* disk = dynamic_cast<CStdFileSystem*>(chosen);
  if (!disk) return false;
  // The default file system serves the ids below the base path; a mounted one, those below its root.
  const CPath& top = chosen == registry->GetDefaultFileSystem() ? registry->GetBasePath() : disk->GetRoot();
  const CFileId onDisk = forWriting ? disk->Resolve(adjusted) : disk->Locate(adjusted);
  const char* full = onDisk.GetFullPath();
  if (!full || !*full) return false;
  path = full;
  root = top.IsEmpty() ? "." : top.GetText();
  return true;
}

bool CFileSystemServer::StaysInRoot(const CFileId& id, bool forWriting) const {
  std::string path, root;
  // Packages and remote file systems hold no links: what they serve is theirs.
  if (!NativePathOf(id, forWriting, path, root)) return true;
  return sal::PathStaysBelow(path.c_str(), root.c_str());
}

bool CFileSystemServer::IsHidden(const CPath& folder) const {
  const char* text = folder.GetText();
  const size_t length = std::strlen(text);
  for (const std::string& hidden : mSettings.mHiddenFolders) {
    if (hidden.empty() || length < hidden.size()) continue;
    if (sal::StrICmp(text, hidden.c_str(), s32(hidden.size())) == 0) return true;
  }
  return false;
}

void CFileSystemServer::ServeList(u32 id, std::vector<u8>& reply) {
  TListing listing;
  CollectServedListing(listing);
  std::vector<u8> plain;
  EncodeListing(listing, plain);
  const size_t at = reply.size();
  PutReplyHeader(kWordLIST, id, reply);
  if (!Compress(plain.data(), u32(plain.size()), kServerLevel, reply) || !PatchLength(reply, at)) {
    std::fprintf(stderr, "file server: the listing could not be compressed\n");
    reply.resize(at);
  }
}

void CFileSystemServer::ServeGet(u32 id, const std::string& path, std::vector<u8>& reply) {
  CFileSystem* fs = CFileSystem::Instance();
  CFileId file;
  u32 size = 0;
  if (!file.SetFromFullPath(path.c_str()) || IsHidden(file.GetPath()) || !StaysInRoot(file, false) || !fs->Exists(file) ||
      !fs->GetFileSize(file, &size) ||
      size > mSettings.mMaxGetBytes)
    return PutFailure(id, reply);
  IInputStream* in = fs->OpenRead(file);
  if (!in) return PutFailure(id, reply);
  std::vector<u8> content(size);
  u32 got = 0;
  while (got < size) {
    const u32 n = in->Read(content.data() + got, size - got);
    if (n == 0) break;
    got += n;
  }
  fs->CloseRead(in);
  if (got != size) return PutFailure(id, reply);
  const size_t at = reply.size();
  PutReplyHeader(kWordGET, id, reply);
  if (!Compress(content.data(), size, kServerLevel, reply) || !PatchLength(reply, at)) {
    reply.resize(at);
    PutFailure(id, reply);
  }
}

bool CFileSystemServer::ReceivePut(const CRequestReader::TRequest& request) {
  CFileSystem* fs = CFileSystem::Instance();
  CFileId file;
  if (!file.SetFromFullPath(request.mPath.c_str()) || IsHidden(file.GetPath()) || !StaysInRoot(file, true)) return false;
  std::vector<u8> content;
  if (!DecompressExactly(request.mPayload.data(), u32(request.mPayload.size()), request.mPlainSize, content))
    return false;
  // A file already there anywhere in the tree is left as it is.
  if (fs->Exists(file)) return true;
  IOutputStream* out = fs->OpenWrite(file, kOpenWriteCreate);
  if (!out) return false;
  const bool written = content.empty() || out->Write(content.data(), u32(content.size())) == content.size();
  const bool closed = fs->CloseWrite(out);
  fs->FlushAll();
  return written && closed;
}

void CFileSystemServer::OnFilesChanged(const TFileChange* first, const TFileChange* last) {
  if (first == last || mClients.empty()) return;
  std::vector<TChange> changes;
  for (const TFileChange* c = first; c != last; ++c) {
    if (IsHidden(c->mId.GetPath()) || !StaysInRoot(c->mId, false)) continue;
    TChange& change = changes.emplace_back();
    change.mPath = c->mId.GetFullPathString().GetText();
    change.mKind = c->mType;
    change.mInfo = InfoOf(c->mId);
  }
  if (changes.empty()) return;
  std::vector<u8> message;
  EncodeChanges(changes, message);
  std::vector<const void*> keys;
  for (auto& [key, client] : mClients)
    if (client->mAccepted) keys.push_back(key);
  // Sending may drop a client: each is looked up again.
  for (const void* key : keys) {
    auto it = mClients.find(key);
    if (it != mClients.end()) Send(*it->second, std::vector<u8>(message));
  }
}

bool CFileSystemServer::Send(TClient& client, std::vector<u8>&& bytes) {
  client.mOutBytes += bytes.size();
  client.mOut.push_back(std::move(bytes));
  if (client.mOutBytes > mSettings.mMaxQueuedBytes) {
    std::fprintf(stderr, "file server: a client that takes no replies was dropped\n");
    Drop(client.mSocket);
    return false;
  }
  return Flush(client);
}

bool CFileSystemServer::Flush(TClient& client) {
  while (!client.mOut.empty()) {
    std::vector<u8>& front = client.mOut.front();
    if (client.mSocket.Send(front.data(), s32(front.size()), 4) != s32(front.size())) break;
    client.mOutBytes -= front.size();
    client.mOut.pop_front();
  }
  return true;
}

int CFileSystemServer::Update(int, qotTask, dtl::any_ptr&) {
  const u64 now = sal::GetTickMs();
  std::vector<qotNetSocket> stalled;
  for (auto& [key, client] : mClients) {
    Flush(*client);
    if (client->mReader.Stalled(now)) stalled.push_back(client->mSocket);
  }
  for (const qotNetSocket& socket : stalled) {
    std::fprintf(stderr, "file server: a client that stalled in the middle of a request was dropped\n");
    Drop(socket);
  }
  return ETaskState_Running;
}

}  // namespace qoz::qot::io
