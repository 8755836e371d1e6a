#include "qot/io/CRemoteFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qot/hash/md5.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "qot/tick/Tick.h"
#include "sal/clock.h"

namespace qoz::qot::io {

using namespace remote;

namespace {
std::string Lower(const char* text) {
  std::string s(text ? text : "");
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

CRemoteFileSystem::TSettings SettingsOf(bool prefer, bool upload, bool cacheWrites, bool reserved, u32 level) {
  CRemoteFileSystem::TSettings s;
  s.mPreferServerInformation = prefer;
  s.mUpload = upload;
  s.mCacheWrites = cacheWrites;
  s.mReserved = reserved;
  s.mCompressionLevel = level;
  return s;
}
}  // namespace

// ---- set-up ----

CRemoteFileSystem::CRemoteFileSystem(TUnconnected, const TSettings& settings)
    : mSettings(settings), mWriteBuffer(1u << 16) {}

CRemoteFileSystem* CRemoteFileSystem::CreateUnconnected(const TSettings& settings, int state) {
  auto* fs = new CRemoteFileSystem(TUnconnected(), settings);
  if (fs) fs->mState = state;
  return fs;
}

CRemoteFileSystem::CRemoteFileSystem(const char* host, u16 port, const CFileId& cacheId, bool preferServerInformation,
                                     bool upload, bool cacheWrites, bool reserved, u32 compressionLevel)
    : CRemoteFileSystem(host, port, cacheId,
                        SettingsOf(preferServerInformation, upload, cacheWrites, reserved, compressionLevel)) {}

CRemoteFileSystem::CRemoteFileSystem(const char* host, u16 port, const CFileId& cacheId, const TSettings& settings)
    : mSettings(settings), mWriteBuffer(1u << 16) {
  mState = eConnecting;
  const qotNetSocket::TEventDelegate events(this, &CRemoteFileSystem::OnSocketEvent);
  if (!host || !mSocket.CreateTcp(host, port, 1, events, events, false)) {
    std::fprintf(stderr, "remote files: no connection to %s:%u could be started\n", host ? host : "(none)", unsigned(port));
    mState = eDisconnected;
  }
  mConnected = mSocket.IsValid();
  if (!cacheId.IsEmpty()) {
    mCache = CPackagerFileSystem::Create(cacheId, CPath(), 0x40000000u, mSettings.mCompressionLevel, false, false,
                                         true, 1.0f);
    if (!mCache) std::fprintf(stderr, "remote files: the cache package %s could not be opened\n", cacheId.GetFullPath());
  }
  mLastByteMs = sal::GetTickMs();
  while (mState != eDisconnected && mState != eIdle) {
    Pump();
    if (sal::GetTickMs() - mLastByteMs > mSettings.mWaitMs) {
      std::fprintf(stderr, "remote files: the server at %s:%u did not give its listing in time\n", host, unsigned(port));
      Close();
    }
  }
}

CRemoteFileSystem::~CRemoteFileSystem() {
  Close();
  delete mCache;
  mCache = nullptr;
  mReadDecompressor.SetSource(nullptr);
}

void CRemoteFileSystem::Close() {
  if (mSocket.IsValid()) {
    mSocket.RemoveListener(qotNetSocket::TEventDelegate(this, &CRemoteFileSystem::OnSocketEvent));
    mSocket.Disconnect();
    mSocket.Reset();
  }
  mConnected = false;
  mState = eDisconnected;
  mPendingRequest = 0;
  mGetInto = nullptr;
  mGetDone = true;
  mGetFailed = true;
}

void CRemoteFileSystem::Pump() {
  // The tick's queues when the engine runs; a tool without a tick drives its current queues.
  if (GetTickQueueManager().IsValid()) return UpdateTasks();
  NetUpdate();
  CQueueManager::Update(GetQueueManager());
}

// ---- the link ----

void CRemoteFileSystem::OnSocketEvent(qotNetSocket& socket, qotNetSocket&, qotNetSocket::EResult result, unsigned) {
  if (socket != mSocket) return;
  switch (result) {
    case qotNetSocket::eResult_Ready:
      if (mState == eConnecting) mState = eGreeting;
      mLastByteMs = sal::GetTickMs();
      break;
    case qotNetSocket::eResult_Data:
      Receive();
      Process();
      break;
    case qotNetSocket::eResult_Closed:
    case qotNetSocket::eResult_Broken:
    case qotNetSocket::eResult_Error:
    case qotNetSocket::eResult_ConnectFailed: Close(); break;
    default: break;
  }
}

void CRemoteFileSystem::Receive() {
  if (!mSocket.IsValid()) return;
  u8 piece[1 << 16];
  for (s32 n; (n = mSocket.Receive(0, piece, s32(sizeof piece))) > 0;) {
    if (mInAt == mIn.size()) {
      mIn.clear();
      mInAt = 0;
    }
    mIn.insert(mIn.end(), piece, piece + n);
    mLastByteMs = sal::GetTickMs();
  }
}

void CRemoteFileSystem::TakeBytes(const u8* data, u32 size) {
  mIn.insert(mIn.end(), data, data + size);
  Process();
}

void CRemoteFileSystem::Process() {
  auto discardAll = [&] {
    mIn.clear();
    mInAt = 0;
    u8 piece[4096];
    while (mSocket.IsValid() && mSocket.Receive(0, piece, s32(sizeof piece)) > 0) {
    }
  };
  auto failGet = [&] {
    mGetDone = true;
    mGetFailed = true;
    mGetInto = nullptr;
  };
  for (;;) {
    if (mState == eDisconnected || mState == eConnecting) return;
    size_t held = mIn.size() - mInAt;
    if (mSkip) {
      const u64 n = std::min<u64>(mSkip, held);
      mInAt += size_t(n);
      mSkip -= n;
      if (mSkip) return;
      held = mIn.size() - mInAt;
    }
    const u8* at = mIn.data() + mInAt;
    if (mState == eReceivingPayload) {
      const size_t n = std::min<size_t>(held, mPayloadLength - mPayload.size());
      mPayload.insert(mPayload.end(), at, at + n);
      mInAt += n;
      if (mPayload.size() < mPayloadLength) return;
      const u32 finished = mPendingRequest;
      mPendingRequest = 0;
      mState = eIdle;
      if (finished == kWordLIST) {
        if (!TakeListing(mPayload.data(), u32(mPayload.size()))) ListingFailed();
      } else if (mGetInto) {
        *mGetInto = std::move(mPayload);
        mGetInto = nullptr;
        mGetDone = true;
      }
      mPayload = std::vector<u8>();
      continue;
    }
    if (held < 4) return;
    const u32 word = GetU32(at);
    // The word before an ERR is the failed request's argument: the pending request's id, or an
    // upload's payload length. An upload that failed must not end the read awaited after it.
    const bool afterPending = mPassedOverValid && mPassedOver == mRequestCounter;
    mPassedOverValid = false;
    if (word == kWordERR) {
      mInAt += 4;
      if (!afterPending || mPendingRequest == 0) {
        std::fprintf(stderr, "remote files: the server refused an upload\n");
        continue;
      }
      if (mPendingRequest == kWordGET) failGet();
      const bool listing = mPendingRequest == kWordLIST;
      mPendingRequest = 0;
      mState = eIdle;
      if (listing) ListingFailed();
      continue;
    }
    if (word == kWordPVER) {
      if (held < 8) return;
      const u32 version = GetU32(at + 4);
      mInAt += 8;
      if (version != kProtocolVersion) {
        std::fprintf(stderr, "remote files: the server speaks version %u, not %u\n", version, kProtocolVersion);
        Close();
        return;
      }
      if (mState == eGreeting) SendList();
      continue;
    }
    if (word == kWordFSUP) {
      // The whole message is read at once: its size is known from its entries' path counts.
      if (held < 8) return;
      const u32 count = GetU32(at + 4);
      if (u64(count) * (4 + kChangeRecordBytes) + 8 > mSettings.mMaxChangeBytes) {
        std::fprintf(stderr, "remote files: a change message of %u entries was refused\n", count);
        Close();
        return;
      }
      size_t end = 8;
      for (u32 i = 0; i < count; ++i) {
        if (held < end + 4) return;
        end += 4 + size_t(GetU32(at + end)) + kChangeRecordBytes;
        if (end > mSettings.mMaxChangeBytes) {
          std::fprintf(stderr, "remote files: a change message over %u bytes was refused\n", mSettings.mMaxChangeBytes);
          Close();
          return;
        }
      }
      if (held < end) return;
      mInAt += end;
      TakeChanges(at + 8, u32(end - 8));
      continue;
    }
    if (word == kWordLIST || word == kWordGET) {
      if (held < 12) return;
      const u32 id = GetU32(at + 4);
      const u32 length = GetU32(at + 8);
      if (mState != eAwaitingReply || word != mPendingRequest || id != mRequestCounter) {
        // Not the reply awaited: what is pending cannot be trusted.
        discardAll();
        const u32 pending = mPendingRequest;
        if (mState == eAwaitingReply) {
          mPendingRequest = 0;
          mState = eIdle;
        }
        if (pending == kWordGET) failGet();
        if (pending == kWordLIST) ListingFailed();
        return;
      }
      mInAt += 12;
      const u32 cap = word == kWordLIST ? mSettings.mMaxListingBytes : mPayloadCap;
      if (length > cap) {
        std::fprintf(stderr, "remote files: a reply of %u bytes was refused (at most %u)\n", length, cap);
        mSkip = length;
        mPendingRequest = 0;
        mState = eIdle;
        if (word == kWordGET) failGet();
        else ListingFailed();
        continue;
      }
      mPayload.clear();
      mPayload.reserve(length);
      mPayloadLength = length;
      mState = eReceivingPayload;
      continue;
    }
    // Any other word is passed over.
    mInAt += 4;
    mPassedOver = word;
    mPassedOverValid = true;
  }
}

bool CRemoteFileSystem::SendAll(const std::vector<u8>& message) {
  ++mRequestCount;
  mLastByteMs = sal::GetTickMs();
  for (;;) {
    if (!mSocket.IsValid() || mSocket.GetState() != eNetSocket_Ready) return false;
    if (mSocket.Send(message.data(), s32(message.size()), 4) == s32(message.size())) return true;
    Pump();
    if (sal::GetTickMs() - mLastByteMs > mSettings.mWaitMs) return false;
  }
}

void CRemoteFileSystem::SendList() {
  std::vector<u8> message;
  PutU32(message, kWordLIST);
  PutU32(message, ++mRequestCounter);
  mPendingRequest = kWordLIST;
  mState = eAwaitingReply;
  if (!SendAll(message)) Close();
}

void CRemoteFileSystem::ListingFailed() {
  mListing.clear();
  if (mListingRetried || mState != eIdle) return;
  mListingRetried = true;
  std::fprintf(stderr, "remote files: the listing was not usable; asking again\n");
  SendList();
}

bool CRemoteFileSystem::TakeListing(const u8* payload, u32 size) {
  std::vector<u8> plain;
  TListing listing;
  if (!DecompressAll(payload, size, mSettings.mMaxListingBytes, plain) ||
      !DecodeListing(plain.data(), u32(plain.size()), listing)) {
    std::fprintf(stderr, "remote files: the server's listing is damaged\n");
    return false;
  }
  mListing.clear();
  mListing.reserve(listing.size());
  for (const TListedFolder& folder : listing) {
    TFolder& files = mListing[Lower(folder.mPath.c_str())];
    files.reserve(files.size() + folder.mFiles.size());
    for (const TListedFile& file : folder.mFiles) files[Lower(file.mName.c_str())] = file.mInfo;
  }
  return true;
}

void CRemoteFileSystem::TakeChanges(const u8* data, u32 size) {
  TFileChangeList list;
  std::vector<std::pair<CFileId, TFileInfo>> updates;
  const u8* at = data;
  const u8* end = data + size;
  bool good = true;
  while (at < end) {
    const u32 n = GetU32(at);
    at += 4;
    // The length was bounded when the message was measured.
    std::string path(reinterpret_cast<const char*>(at), n);
    at += n;
    TFileInfo info;
    const u32 kind = GetU32(at);
    info.mDate.mWords[0] = GetU32(at + 4);
    info.mDate.mWords[1] = GetU32(at + 8);
    info.mSize = GetU32(at + 12);
    for (u32 w = 0; w < 4; ++w) info.mHash.mWords[w] = GetU32(at + 16 + 4 * w);
    at += kChangeRecordBytes;
    CFileId id;
    if (n == 0 || n > kMaxPathBytes || std::memchr(path.data(), 0, n) || !id.SetFromFullPath(path.c_str())) {
      good = false;
      continue;
    }
    updates.emplace_back(id, info);
    list.push_back(TFileChange(id, sal_enums::EFileUpdateType(kind)));
  }
  if (!good) {
    std::fprintf(stderr, "remote files: a change message with an unusable path was dropped\n");
    return;
  }
  for (const auto& [id, info] : updates) ListedEntry(id) = info;
  if (!list.empty()) CFileSystem::Instance()->NotifyListeners(list);
}

bool CRemoteFileSystem::WaitForReply() {
  while (mState == eAwaitingReply || mState == eReceivingPayload) {
    Pump();
    if (sal::GetTickMs() - mLastByteMs > mSettings.mWaitMs) {
      std::fprintf(stderr, "remote files: the server did not answer in %u ms; disconnected\n", mSettings.mWaitMs);
      Close();
      return false;
    }
  }
  return true;
}

// ---- the listing ----

std::string CRemoteFileSystem::FolderKey(const CFileId& id) { return Lower(id.GetPath().GetString().GetText()); }

std::string CRemoteFileSystem::NameKey(const CFileId& id) {
  std::string name = Lower(id.GetName().GetText());
  if (!id.GetExtension().IsEmpty()) (name += '.') += Lower(id.GetExtension().GetText());
  return name;
}

const TFileInfo* CRemoteFileSystem::Listed(const CFileId& id) const {
  auto folder = mListing.find(FolderKey(id));
  if (folder == mListing.end()) return nullptr;
  auto file = folder->second.find(NameKey(id));
  return file == folder->second.end() ? nullptr : &file->second;
}

TFileInfo& CRemoteFileSystem::ListedEntry(const CFileId& id) { return mListing[FolderKey(id)][NameKey(id)]; }

u32 CRemoteFileSystem::GetListedFileCount() const {
  u64 n = 0;
  for (const auto& [key, files] : mListing) n += files.size();
  return u32(n);
}

bool CRemoteFileSystem::GetListed(const CFileId& id, TFileInfo& out) const {
  const TFileInfo* info = Listed(id);
  if (!info) return false;
  out = *info;
  return true;
}

// ---- requests ----

bool CRemoteFileSystem::SendGet(const CFileIdNS& file, std::vector<u8>* into, u32* plainSize) {
  const CFileId id = file.GetFileId();
  const TFileInfo* info = Listed(id);
  if (!info || !info->IsKnown()) return false;
  if (mState != eIdle) {
    if (mState != eAwaitingReply) return false;
    // The request awaited is given up.
    mGetInto = nullptr;
    mPendingRequest = 0;
    mState = eIdle;
  }
  if (plainSize) *plainSize = info->mSize;
  const u64 cap = CompressedBound(info->mSize);
  mPayloadCap = cap > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(cap);
  into->clear();
  mGetInto = into;
  mGetDone = false;
  mGetFailed = false;
  const std::string path = id.GetFullPathString().GetText();
  std::vector<u8> message;
  PutU32(message, kWordGET);
  PutU32(message, ++mRequestCounter);
  PutText(message, path.data(), u32(path.size()));
  mPendingRequest = kWordGET;
  mState = eAwaitingReply;
  if (!SendAll(message)) {
    Close();
    return false;
  }
  return true;
}

bool CRemoteFileSystem::Upload(const CFileIdNS& file, const void* data, u32 length, u32 plainSize, THashValue<4> hash,
                               bool raw) {
  if (mState != eIdle) {
    if (mState != eAwaitingReply) return false;
    mGetInto = nullptr;
    mPendingRequest = 0;
    mState = eIdle;
  }
  const CFileId id = file.GetFileId();
  TFileInfo& entry = ListedEntry(id);
  entry.mSize = plainSize;
  entry.mDate = sal::GetUtcDateTime();
  if (hash == THashValue<4>()) MD5::Digest(data, length, hash);
  entry.mHash = hash;
  const std::string path = id.GetFullPathString().GetText();
  std::vector<u8> message;
  PutU32(message, kWordPUT);
  PutU32(message, 0);
  PutText(message, path.data(), u32(path.size()));
  PutU32(message, plainSize);
  const size_t payloadAt = message.size();
  if (raw) {
    if (!Compress(data, length, mSettings.mCompressionLevel, message)) return false;
  } else {
    message.insert(message.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
  }
  const u32 payloadLength = u32(message.size() - payloadAt);
  for (int i = 0; i < 4; ++i) message[4 + i] = u8(payloadLength >> (8 * i));
  return SendAll(message);
}

int CRemoteFileSystem::DecideSource(const CFileIdNS& file) {
  const CFileId id = file.GetFileId();
  THashValue<4> server, local;
  if (mState == eIdle)
    if (const TFileInfo* info = Listed(id)) server = info->mHash;
  if (mCache && !mCache->GetFileHash(id, &local)) local = THashValue<4>();
  const THashValue<4> zero;
  if (local == server) return server == zero ? -1 : 0;
  const bool fetch = mSettings.mPreferServerInformation ? server != zero : local == zero;
  if (!fetch) {
    if (mSettings.mUpload && mState == eIdle && mCache) {
      u32 size = 0;
      void* stored = nullptr;
      u32 storedSize = 0;
      bool raw = false;
      if (mCache->GetFileSize(id, &size) && mCache->ReadFileData(id, &stored, &storedSize, &raw)) {
        Upload(file, stored, storedSize, size, local, raw);
        mem::Free(stored, nullptr);
      }
    }
    return 0;
  }
  if (!mSettings.mCacheWrites || !mCache) return 1;
  std::vector<u8> payload;
  u32 plain = 0;
  if (!SendGet(file, &payload, &plain) || !WaitForReply() || mGetFailed) return -1;
  THashValue<4> hash = server;
  return mCache->WriteFileData(id, payload.data(), u32(payload.size()), plain, &hash, false) ? 0 : 1;
}

// ---- the file system ----

IInputStream* CRemoteFileSystem::OpenRead(const CFileId& id) {
  if (mHasOpenFile) {
    // One file at a time: the open one is forgotten.
    mHasOpenFile = false;
    mReadMode = -1;
    return nullptr;
  }
  mOpenFile = CFileIdNS(id);
  mHasOpenFile = true;
  const int source = DecideSource(mOpenFile);
  if (source == 0 && mCache) {
    IInputStream* in = mCache->OpenRead(id);
    if (in) {
      mReadMode = 0;
      return in;
    }
  } else if (source == 1) {
    u32 plain = 0;
    if (SendGet(mOpenFile, &mReadPayload, &plain) && WaitForReply() && !mGetFailed) {
      mReadSource.Set(mReadPayload.data(), u32(mReadPayload.size()));
      mReadDecompressor.SetSource(&mReadSource);
      mReadMode = 1;
      return &mReadDecompressor;
    }
  }
  mHasOpenFile = false;
  mReadMode = -1;
  return nullptr;
}

bool CRemoteFileSystem::CloseRead(IInputStream* stream) {
  bool result = false;
  if (mReadMode == 1) {
    if (stream == &mReadDecompressor) {
      mReadDecompressor.SetSource(nullptr);
      mReadPayload = std::vector<u8>();
      mReadSource.Set(nullptr, 0);
      result = true;
    }
  } else if (mReadMode == 0 && mCache) {
    result = mCache->CloseRead(stream);
  }
  mHasOpenFile = false;
  mReadMode = -1;
  return result;
}

IOutputStream* CRemoteFileSystem::OpenWrite(const CFileId& id, int mode) {
  if (mode == kOpenWriteAppend || mHasOpenFile) return nullptr;
  mOpenFile = CFileIdNS(id);
  mHasOpenFile = true;
  mReadMode = -1;
  mWriteBuffer.mSize = 0;
  return &mWriteBuffer;
}

bool CRemoteFileSystem::CloseWrite(IOutputStream* stream) {
  if (stream != &mWriteBuffer) return false;
  if (!mHasOpenFile) return true;
  const CFileId id = mOpenFile.GetFileId();
  THashValue<4> hash;
  bool result = true;
  bool cached = false;
  if (mCache && mSettings.mCacheWrites) {
    result = mCache->WriteFileData(id, mWriteBuffer.mData, mWriteBuffer.mSize, mWriteBuffer.mSize, &hash, true);
    cached = result;
  }
  if (mState == eIdle && mSettings.mUpload) {
    const u32 plain = mWriteBuffer.mSize;
    if (hash == THashValue<4>()) {
      result = Upload(mOpenFile, mWriteBuffer.mData, plain, plain, hash, true) && result;
    } else if (cached) {
      // What the cache stored goes up as it is. Bytes that do not compress are stored larger than
      // they were written, so they are read into a block of their own size, not the write buffer.
      void* stored = nullptr;
      u32 storedSize = 0;
      bool raw = false;
      result = mCache->ReadFileData(id, &stored, &storedSize, &raw) &&
               Upload(mOpenFile, stored, storedSize, plain, hash, raw);
      if (stored) mem::Free(stored, nullptr);
    } else {
      result = false;
    }
  }
  mHasOpenFile = false;
  return result;
}

bool CRemoteFileSystem::Exists(const CFileId& id) {
  if (mCache && mCache->Exists(id)) return true;
  if (mState != eIdle) return false;
  const TFileInfo* info = Listed(id);
  return info && info->IsKnown();
}

// With server information preferred the listing answers for a file it knows, else the cache;
// otherwise the cache first, then the listing.
template <class T, class Field, class Ask>
bool CRemoteFileSystem::Answer(const CFileId& id, T* out, Field field, Ask askCache) {
  const TFileInfo* info = mState == eIdle ? Listed(id) : nullptr;
  const bool known = info && info->IsKnown();
  if (mSettings.mPreferServerInformation) {
    if (known) return *out = info->*field, true;
    return mCache && askCache(out);
  }
  if (mCache && askCache(out)) return true;
  return known ? (*out = info->*field, true) : false;
}

bool CRemoteFileSystem::GetFileHash(const CFileId& id, THashValue<4>* out) {
  return Answer(id, out, &TFileInfo::mHash, [&](THashValue<4>* o) { return mCache->GetFileHash(id, o); });
}

bool CRemoteFileSystem::GetFileDate(const CFileId& id, TDateTime* out) {
  return Answer(id, out, &TFileInfo::mDate, [&](TDateTime* o) { return mCache->GetFileDate(id, o); });
}

bool CRemoteFileSystem::GetFileSize(const CFileId& id, u32* out) {
  return Answer(id, out, &TFileInfo::mSize, [&](u32* o) { return mCache->GetFileSize(id, o); });
}

bool CRemoteFileSystem::Flush() { return mCache ? mCache->Flush() : true; }

bool CRemoteFileSystem::WriteFileData(const CFileId& id, const void* data, u32 dataSize, u32 plainSize,
                                      THashValue<4>* hash, bool raw) {
  bool result = mCache && mSettings.mCacheWrites ? mCache->WriteFileData(id, data, dataSize, plainSize, hash, raw) : true;
  if (mState == eIdle && mSettings.mUpload)
    result = result && Upload(CFileIdNS(id), data, dataSize, plainSize, hash ? *hash : THashValue<4>(), raw);
  return result;
}

bool CRemoteFileSystem::ReadFileData(const CFileId& id, void** buffer, u32* size, bool* raw) {
  const CFileIdNS file(id);
  const int source = DecideSource(file);
  if (source == 0) return mCache && mCache->ReadFileData(id, buffer, size, raw);
  if (source != 1) return false;
  if (raw) *raw = false;
  std::vector<u8> payload;
  u32 plain = 0;
  if (!SendGet(file, &payload, &plain)) return false;
  if (!WaitForReply() || mGetFailed) return false;
  const u32 length = u32(payload.size());
  if (!*buffer || *size < length) {
    void* grown = mem::Realloc(*buffer, length ? length : 1, 0, nullptr);
    if (!grown) return false;
    *buffer = grown;
  }
  if (length) std::memcpy(*buffer, payload.data(), length);
  *size = length;
  return true;
}

}  // namespace qoz::qot::io
