#include "WebSockets/CWebSocketManager.h"

#include <cerrno>
#include <cstring>

#include "WebSockets/WebSocketProtocol.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/net/socket.h"
#include "sal/sync.h"
#include "sal/thread.h"

namespace qoz::game {

namespace {

// A client has this long to finish its opening request.
constexpr u32 kHandshakeMs = 5000;
// A frame the client does not take within this long ends its connection.
constexpr u32 kSendMs = 2000;
constexpr int kListenBacklog = 5;

bool SameText(const char* a, const char* b, u32 length) { return sal::StrICmp(a, b, s32(length)) == 0; }

// Compares without stopping at the first difference, so the time taken does not tell how much of
// a guessed token was right.
bool SameSecret(const char* given, const char* expected) {
  const u32 a = sal::StrLen(given);
  const u32 b = sal::StrLen(expected);
  u32 difference = a ^ b;
  for (u32 i = 0; i < b; ++i) difference |= u32(u8(expected[i]) ^ u8(i < a ? given[i] : 0));
  return difference == 0 && b > 0;
}

}  // namespace

bool TWebSocketSettings::AddOrigin(const char* origin) {
  if (!origin || !origin[0] || mOriginCount >= kMaxOrigins) return false;
  if (!sal::StrCopy(mOrigins[mOriginCount], s32(kTextSize), origin)) return false;
  ++mOriginCount;
  return true;
}

bool TWebSocketSettings::IsOriginAllowed(const char* origin) const {
  if (!origin || !origin[0]) return false;
  const u32 length = sal::StrLen(origin);
  for (u32 i = 0; i < mOriginCount && i < kMaxOrigins; ++i) {
    const char* allowed = mOrigins[i];
    const u32 n = sal::StrLen(allowed);
    if (n == 0 || n > length || !SameText(origin, allowed, n)) continue;
    if (n == length) return true;
    // The same origin on another port.
    if (origin[n] != ':' || n + 1 == length) continue;
    bool digits = true;
    for (u32 k = n + 1; k < length; ++k) digits = digits && origin[k] >= '0' && origin[k] <= '9';
    if (digits && length - n - 1 <= 5) return true;
  }
  return false;
}

// What the accept thread and the main loop share. The lock guards the client descriptor, the
// pending texts and the counters; the rest belongs to the accept thread once it runs.
struct CWebSocketManager::TPlatformData {
  int mListen = -1;
  int mClient = -1;
  // Raised once to end the thread, and never cleared.
  int mWake = -1;
  // Raised by the main loop to drop the current client (it stopped taking frames).
  int mKick = -1;
  u16 mPort = 0;
  bool mRunning = false;
  salHandle mLock;
  salHandle mThread;
  TWebSocketSettings mSettings;
  char* mTexts[kMaxPendingTexts] = {};
  u32 mTextCount = 0;
  u32 mServed = 0;
  u32 mRefused = 0;
  CWsFrameReader mReader;
  char mRequest[kWsMaxRequest] = {};
  u8 mRead[4096] = {};

  void Lock() { sal::MutexLock(mLock); }
  void Unlock() { sal::MutexUnlock(mLock); }
  bool Stopping() {
    Lock();
    const bool stopping = !mRunning;
    Unlock();
    return stopping;
  }
};

namespace {

using TPlatform = CWebSocketManager::TPlatformData;

// All the bytes, waiting while the socket's buffer is full; false when the peer is gone, the
// server stops or the peer takes nothing for too long.
bool SendAll(TPlatform& p, int fd, const u8* bytes, u32 count) {
  const u64 deadline = sal::GetTickMs() + kSendMs;
  while (count > 0) {
    const int sent = sal::SockSend(fd, bytes, count > 0x40000000u ? 0x40000000 : int(count));
    if (sent > 0) {
      bytes += sent;
      count -= u32(sent);
      continue;
    }
    if (sent != sal::kSockWouldBlock) return false;
    const u64 now = sal::GetTickMs();
    if (now >= deadline) return false;
    const int fds[2] = {fd, p.mWake};
    if (sal::SockWait(fds, 1, true, int(deadline - now)) != 0) {
      if (sal::SockWait(fds + 1, 1, false, 0) == 0) return false;
    }
  }
  return true;
}

// A frame from the accept thread once the client is published: the main loop may be sending too.
bool SendLocked(TPlatform& p, int fd, const u8* bytes, u32 count) {
  p.Lock();
  const bool sent = SendAll(p, fd, bytes, count);
  p.Unlock();
  return sent;
}

void SendClose(TPlatform& p, int fd, u16 code) {
  u8 frame[4];
  SendLocked(p, fd, frame, ws_close_frame(code, frame));
}

// Hands a text to the main loop, waiting while the main loop has not taken the earlier ones.
bool Deliver(TPlatform& p, const char* text, u32 length) {
  char* copy = static_cast<char*>(sal::Alloc(length + 1));
  if (!copy) return false;
  sal::MemCopy(copy, text, length);
  copy[length] = 0;
  for (;;) {
    p.Lock();
    if (!p.mRunning) {
      p.Unlock();
      sal::Free(copy);
      return false;
    }
    if (p.mTextCount < CWebSocketManager::kMaxPendingTexts) {
      p.mTexts[p.mTextCount++] = copy;
      p.Unlock();
      return true;
    }
    p.Unlock();
    sal::SleepMs(2);
  }
}

// Waits for the client's bytes: the count read, 0 when the connection or the server ends, -1 when
// the time ran out.
int Receive(TPlatform& p, int fd, void* buffer, u32 room, int timeoutMs) {
  for (;;) {
    const int fds[3] = {fd, p.mWake, p.mKick};
    const int ready = sal::SockWait(fds, 3, false, timeoutMs);
    if (ready == sal::kSockWouldBlock) return -1;
    if (ready != 0) return 0;
    const int n = sal::SockRecv(fd, buffer, int(room));
    if (n == sal::kSockWouldBlock) continue;
    return n > 0 ? n : 0;
  }
}

// The opening request and its answer; the count of bytes read past the request, or -1 when the
// client was refused or left.
int Handshake(TPlatform& p, int fd) {
  const u64 deadline = sal::GetTickMs() + kHandshakeMs;
  u32 fill = 0;
  u32 length = 0;
  while (length == 0) {
    if (fill == kWsMaxRequest) {
      SendAll(p, fd, reinterpret_cast<const u8*>(kWsBadRequest), sal::StrLen(kWsBadRequest));
      return -1;
    }
    const u64 now = sal::GetTickMs();
    if (now >= deadline) return -1;
    const int n = Receive(p, fd, p.mRequest + fill, kWsMaxRequest - fill, int(deadline - now));
    if (n <= 0) return -1;
    fill += u32(n);
    length = ws_request_length(p.mRequest, fill);
  }
  TWsHandshake handshake;
  char answer[256];
  u32 size = sizeof answer;
  if (ws_parse_handshake(p.mRequest, length, handshake) != kWsOpeningFrame ||
      ws_get_handshake_answer(handshake, answer, size) != kWsOpeningFrame) {
    SendAll(p, fd, reinterpret_cast<const u8*>(kWsBadRequest), sal::StrLen(kWsBadRequest));
    return -1;
  }
  char token[TWebSocketSettings::kTextSize];
  const bool tokenGiven = ws_query_value(handshake.resource, "token", token, sizeof token);
  if (!p.mSettings.IsOriginAllowed(handshake.origin) || !tokenGiven || !SameSecret(token, p.mSettings.mToken)) {
    SendAll(p, fd, reinterpret_cast<const u8*>(kWsForbidden), sal::StrLen(kWsForbidden));
    return -1;
  }
  if (!SendAll(p, fd, reinterpret_cast<const u8*>(answer), size)) return -1;
  // A client may send its first frames right behind its request.
  sal::MemMove(p.mRequest, p.mRequest + length, fill - length);
  return int(fill - length);
}

// Reads the events of what was fed; false once the connection must end.
bool TakeEvents(TPlatform& p, int fd) {
  for (;;) {
    switch (p.mReader.Next()) {
      case CWsFrameReader::eNeedMore:
        return true;
      case CWsFrameReader::eMessage:
        if (!Deliver(p, p.mReader.GetMessage(), p.mReader.GetMessageLength())) return false;
        break;
      case CWsFrameReader::ePing: {
        u8 pong[2 + 125];
        const u32 header = ws_frame_header(0xA, p.mReader.GetControlLength(), pong);
        sal::MemCopy(pong + header, p.mReader.GetControl(), p.mReader.GetControlLength());
        if (!SendLocked(p, fd, pong, header + p.mReader.GetControlLength())) return false;
        break;
      }
      case CWsFrameReader::eClose:
        SendClose(p, fd, kWsCloseNormal);
        return false;
      case CWsFrameReader::eError:
        SendClose(p, fd, p.mReader.GetCloseCode());
        return false;
    }
  }
}

// Feeds the bytes whole, taking the events as the reader fills.
bool FeedAll(TPlatform& p, int fd, const u8* bytes, u32 count) {
  while (count > 0) {
    const u32 taken = p.mReader.Feed(bytes, count);
    bytes += taken;
    count -= taken;
    if (!TakeEvents(p, fd)) return false;
    if (taken == 0) return false;  // a full reader always gives a frame or an error
  }
  return true;
}

void ServeClient(TPlatform& p, int fd) {
  sal::ClearWakeDescriptor(p.mKick);
  sal::SetNonBlocking(fd, true);
  sal::SetNoDelay(fd, true);
  const int early = Handshake(p, fd);
  if (early < 0) {
    p.Lock();
    ++p.mRefused;
    p.Unlock();
    sal::SockClose(fd);
    return;
  }
  p.Lock();
  p.mClient = fd;
  ++p.mServed;
  p.Unlock();
  p.mReader.Reset();
  bool open = FeedAll(p, fd, reinterpret_cast<const u8*>(p.mRequest), u32(early));
  while (open) {
    const int n = Receive(p, fd, p.mRead, sizeof p.mRead, -1);
    open = n > 0 && FeedAll(p, fd, p.mRead, u32(n));
  }
  p.Lock();
  p.mClient = -1;
  p.Unlock();
  sal::SockClose(fd);
}

void AcceptThread(void* argument) {
  TPlatform& p = *static_cast<TPlatform*>(argument);
  while (!p.Stopping()) {
    const int fds[2] = {p.mListen, p.mWake};
    const int ready = sal::SockWait(fds, 2, false, -1);
    if (ready == 1) break;
    if (ready != 0) {
      sal::SleepMs(10);
      continue;
    }
    const int client = sal::SockAccept(p.mListen);
    // A client that left before it was taken, or a passing shortage of descriptors.
    if (client < 0) {
      sal::SleepMs(1);
      continue;
    }
    ServeClient(p, client);
  }
}

}  // namespace

bool CWebSocketManager::TData::OutgoingMessage(const res::CEditResRef& command) {
  qot::CDynamicMemOutputStream json(256);
  qot::EditResToJSON(&json, command, false);
  // The text's terminator is not sent.
  const u32 length = json.mSize > 0 ? json.mSize - 1 : 0;
  if (length + 10 > kMaxOutgoingFrame) {
    QOZ_ASSERT_MSG(false, "WebSocket: a command of %u bytes is larger than a frame the server sends; dropped", length);
    return false;
  }
  TOutgoingMessage* message = mOutgoing.emplace_back();
  if (!message) return false;
  message->mText.assign(reinterpret_cast<const char*>(json.mData), length);
  return true;
}

CWebSocketManager::CWebSocketManager() { mData = cfg::CreateObject<TData>(0); }

CWebSocketManager::~CWebSocketManager() { Shutdown(); }

bool CWebSocketManager::Init(CChannel* channel) {
  if (mChannel) mChannel->RemoveAllCallbacks(this);
  mChannel = channel;
  // A manager shut down earlier starts again with new data.
  if (!mData) mData = cfg::CreateObject<TData>(0);
  if (!channel || !mData) return false;
  if (!mPlatform && !StartServer()) QOZ_ASSERT_MSG(false, "WebSocket server: %s; the game goes on without it", mStartError);
  channel->RegisterCallback<TMsgWebSocketSendCommand>(this, &CWebSocketManager::OnSendCommand);
  return true;
}

bool CWebSocketManager::StartServer() {
  mStartError[0] = 0;
  u32 address = 0;
  if (!sal::ParseIPv4(mSettings.mBind, &address)) {
    sal::SPrintf(mStartError, s32(sizeof mStartError), "ERROR on binding: \"%s\" is not an IPv4 address", mSettings.mBind);
    return false;
  }
  TPlatformData* p = cfg::CreateObject<TPlatformData>(0);
  if (!p) {
    sal::SPrintf(mStartError, s32(sizeof mStartError), "ERROR opening socket: out of memory");
    return false;
  }
  p->mSettings = mSettings;
  auto fail = [&](const char* what) {
    sal::SPrintf(mStartError, s32(sizeof mStartError), "%s: %s", what, std::strerror(errno));
    if (p->mListen >= 0) sal::SockClose(p->mListen);
    if (p->mWake >= 0) sal::SockClose(p->mWake);
    if (p->mKick >= 0) sal::SockClose(p->mKick);
    if (!p->mLock.IsEmpty()) sal::MutexDestroy(p->mLock);
    cfg::DestroyObject(0, p);
    return false;
  };
  p->mListen = sal::SockOpen(sal::SOCKET_KIND_TCP);
  if (p->mListen < 0) return fail("ERROR opening socket");
  sal::SetReuseAddress(p->mListen, true);
  if (!sal::SockBind(p->mListen, address, sal::HostToNet16(mSettings.mPort))) return fail("ERROR on binding");
  if (!sal::SockListen(p->mListen, kListenBacklog)) return fail("ERROR on listening");
  sal::SetNonBlocking(p->mListen, true);
  p->mPort = sal::SockLocalPort(p->mListen);
  p->mWake = sal::OpenWakeDescriptor();
  p->mKick = sal::OpenWakeDescriptor();
  if (p->mWake < 0 || p->mKick < 0) return fail("ERROR opening socket");
  if (!sal::MutexCreate(p->mLock, "WebSocket")) return fail("ERROR creating the lock");
  p->mRunning = true;
  if (!sal::ThreadStart(p->mThread, &AcceptThread, p)) return fail("ERROR starting the accept thread");
  mPlatform = p;
  return true;
}

void CWebSocketManager::StopServer() {
  TPlatformData* p = mPlatform;
  if (!p) return;
  mPlatform = nullptr;
  p->Lock();
  p->mRunning = false;
  p->Unlock();
  sal::RaiseWakeDescriptor(p->mWake);
  sal::ThreadJoin(p->mThread);
  sal::SockClose(p->mListen);
  sal::SockClose(p->mWake);
  sal::SockClose(p->mKick);
  for (u32 i = 0; i < p->mTextCount; ++i) sal::Free(p->mTexts[i]);
  sal::MutexDestroy(p->mLock);
  cfg::DestroyObject(0, p);
}

u16 CWebSocketManager::GetPort() const { return mPlatform ? mPlatform->mPort : 0; }

u32 CWebSocketManager::GetClientsServed() const {
  if (!mPlatform) return 0;
  mPlatform->Lock();
  const u32 n = mPlatform->mServed;
  mPlatform->Unlock();
  return n;
}

u32 CWebSocketManager::GetRefusedCount() const {
  if (!mPlatform) return 0;
  mPlatform->Lock();
  const u32 n = mPlatform->mRefused;
  mPlatform->Unlock();
  return n;
}

void CWebSocketManager::OnSendCommand(const TMsgWebSocketSendCommand* message) {
  if (mData && message && message->mCommand) mData->OutgoingMessage(*message->mCommand);
}

void CWebSocketManager::Update(u32) {
  if (!mData) return;
  if (mPlatform) {
    mPlatform->Lock();
    for (u32 i = 0; i < mPlatform->mTextCount; ++i) mData->mIncoming.push_back(mPlatform->mTexts[i]);
    mPlatform->mTextCount = 0;
    mPlatform->Unlock();
  }
  // Taken out first: a handler may shut the manager down, or queue a reply.
  dtl::vector<char*> texts;
  texts.swap(mData->mIncoming);
  for (u32 i = 0; i < texts.size(); ++i) {
    if (!mData || !mChannel) {
      sal::Free(texts[i]);
      continue;
    }
    res::EditRes command;
    qot::JSONToEditRes(&command, texts[i]);
    sal::Free(texts[i]);
    texts[i] = nullptr;
    const res::CEditResRef root = command.GetRoot();
    TMsgWebSocketCommandReceived received;
    received.mCommand = &root;
    mChannel->SendMessage(received);
  }
  if (mData) SendQueued();
}

void CWebSocketManager::SendQueued() {
  TPlatformData* p = mPlatform;
  if (p) p->Lock();
  const int fd = p ? p->mClient : -1;
  bool alive = fd >= 0;
  for (const TData::TOutgoingMessage& message : mData->mOutgoing) {
    if (!alive) break;
    auto sendFrame = [&](u8 opcode, const u8* bytes, u32 length) {
      u8 header[10];
      const u32 headerLength = ws_frame_header(opcode, length, header);
      mFrame.clear();
      if (!mFrame.insert(mFrame.end(), header, header + headerLength) && headerLength) return false;
      if (length && !mFrame.insert(mFrame.end(), bytes, bytes + length)) return false;
      return SendAll(*p, fd, mFrame.begin(), mFrame.size());
    };
    if (message.mAttachment && message.mAttachmentLength)
      alive = sendFrame(0x2, message.mAttachment, message.mAttachmentLength);
    if (alive)
      alive = sendFrame(0x1, reinterpret_cast<const u8*>(message.mText.c_str()), message.mText.size());
  }
  // A client that stopped taking frames is let go; the next one may connect.
  if (fd >= 0 && !alive) sal::RaiseWakeDescriptor(p->mKick);
  if (p) p->Unlock();
  mData->mOutgoing.clear();
}

void CWebSocketManager::Shutdown() {
  if (!mData) return;
  if (mChannel) mChannel->RemoveAllCallbacks(this);
  StopServer();
  for (char* text : mData->mIncoming) sal::Free(text);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
  mChannel = nullptr;
}

}  // namespace qoz::game
