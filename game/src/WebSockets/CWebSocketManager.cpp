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
constexpr int kListenBacklog = 128;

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
  // A connection whose opening request has not been answered yet: unfinished while its bytes come
  // (until its deadline), or finished and let in, waiting while another client is served.
  struct THandshake {
    int mFd = -1;
    u64 mDeadline = 0;
    // Order of arrival: the oldest unfinished one gives way to a newcomer when every place is taken.
    u64 mArrival = 0;
    u32 mFill = 0;
    // The request's length once it is whole and let in; 0 while it is unfinished.
    u32 mLength = 0;
    char mAnswer[256] = {};
    u32 mAnswerSize = 0;
    char mRequest[kWsMaxRequest] = {};
  };

  int mListen = -1;
  int mClient = -1;
  // Raised once to end the thread, and never cleared.
  int mWake = -1;
  // Raised by the main loop to drop the client it names in mKicked (it stopped taking frames).
  int mKick = -1;
  int mKicked = -1;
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
  THandshake mHandshakes[kMaxHandshakes];
  u64 mArrivals = 0;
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
using THandshake = TPlatform::THandshake;
constexpr u32 kMaxHandshakes = CWebSocketManager::kMaxHandshakes;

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

void Refuse(TPlatform& p, THandshake& h, const char* answer) {
  if (answer) SendAll(p, h.mFd, reinterpret_cast<const u8*>(answer), sal::StrLen(answer));
  sal::SockClose(h.mFd);
  h.mFd = -1;
  p.Lock();
  ++p.mRefused;
  p.Unlock();
}

void EndClient(TPlatform& p) {
  p.Lock();
  const int fd = p.mClient;
  p.mClient = -1;
  p.Unlock();
  if (fd >= 0) sal::SockClose(fd);
}

// The bytes of an unfinished request; once it is whole it is answered with a refusal, or let in
// (it then waits for its turn).
void ReadRequest(TPlatform& p, THandshake& h) {
  const int n = sal::SockRecv(h.mFd, h.mRequest + h.mFill, int(kWsMaxRequest - h.mFill));
  if (n == sal::kSockWouldBlock) return;
  if (n <= 0) return Refuse(p, h, nullptr);
  h.mFill += u32(n);
  const u32 length = ws_request_length(h.mRequest, h.mFill);
  if (length == 0) {
    if (h.mFill == kWsMaxRequest) Refuse(p, h, kWsBadRequest);
    return;
  }
  TWsHandshake handshake;
  h.mAnswerSize = sizeof h.mAnswer;
  if (ws_parse_handshake(h.mRequest, length, handshake) != kWsOpeningFrame ||
      ws_get_handshake_answer(handshake, h.mAnswer, h.mAnswerSize) != kWsOpeningFrame)
    return Refuse(p, h, kWsBadRequest);
  char token[TWebSocketSettings::kTextSize];
  const bool tokenGiven = ws_query_value(handshake.resource, "token", token, sizeof token);
  if (!p.mSettings.IsOriginAllowed(handshake.origin) || !tokenGiven || !SameSecret(token, p.mSettings.mToken))
    return Refuse(p, h, kWsForbidden);
  h.mLength = length;
}

// The oldest connection let in becomes the client: its 101 goes out, and the frames it sent right
// behind its request are read.
void TakeNextClient(TPlatform& p) {
  THandshake* next = nullptr;
  for (THandshake& h : p.mHandshakes)
    if (h.mFd >= 0 && h.mLength && (!next || h.mArrival < next->mArrival)) next = &h;
  if (!next) return;
  const int fd = next->mFd;
  next->mFd = -1;
  if (!SendAll(p, fd, reinterpret_cast<const u8*>(next->mAnswer), next->mAnswerSize)) {
    sal::SockClose(fd);
    p.Lock();
    ++p.mRefused;
    p.Unlock();
    return;
  }
  p.Lock();
  p.mClient = fd;
  ++p.mServed;
  p.Unlock();
  p.mReader.Reset();
  if (!FeedAll(p, fd, reinterpret_cast<const u8*>(next->mRequest + next->mLength), next->mFill - next->mLength))
    EndClient(p);
}

// Takes the connections that wait in the listener. When every place is held, the oldest unfinished
// handshake gives way: whoever opens connections and sends nothing cannot keep a client out.
void AcceptWaiting(TPlatform& p, u64 now) {
  for (u32 taken = 0; taken < 4 * kMaxHandshakes; ++taken) {
    const int fd = sal::SockAccept(p.mListen);
    // None left, a client that left before it was taken, or a passing shortage of descriptors.
    if (fd < 0) return;
    THandshake* place = nullptr;
    THandshake* oldest = nullptr;
    for (THandshake& h : p.mHandshakes) {
      if (h.mFd < 0) {
        place = &h;
        break;
      }
      if (!h.mLength && (!oldest || h.mArrival < oldest->mArrival)) oldest = &h;
    }
    if (!place && oldest) {
      Refuse(p, *oldest, nullptr);
      place = oldest;
    }
    // Every place holds a client let in and waiting its turn.
    if (!place) {
      sal::SockClose(fd);
      p.Lock();
      ++p.mRefused;
      p.Unlock();
      continue;
    }
    sal::SetNonBlocking(fd, true);
    sal::SetNoDelay(fd, true);
    place->mFd = fd;
    place->mDeadline = now + kHandshakeMs;
    place->mArrival = ++p.mArrivals;
    place->mFill = 0;
    place->mLength = 0;
  }
}

// One thread serves the client and every handshake side by side: a connection that is slow to send
// its request, or never does, holds only its own place, and only until its deadline.
void AcceptThread(void* argument) {
  TPlatform& p = *static_cast<TPlatform*>(argument);
  // The listener, the two wake descriptors, the client, then the handshakes.
  constexpr int kFixed = 4;
  sal::TSockReadiness entries[kFixed + kMaxHandshakes];
  while (!p.Stopping()) {
    const u64 before = sal::GetTickMs();
    int timeout = -1;
    entries[0] = {p.mListen, 0};
    entries[1] = {p.mWake, 0};
    entries[2] = {p.mKick, 0};
    entries[3] = {p.mClient, 0};
    for (u32 i = 0; i < kMaxHandshakes; ++i) {
      const THandshake& h = p.mHandshakes[i];
      // One let in and waiting its turn is not read until its turn comes.
      entries[kFixed + i] = {h.mLength ? -1 : h.mFd, 0};
      if (h.mFd >= 0 && !h.mLength) {
        const int left = h.mDeadline > before ? int(h.mDeadline - before) : 0;
        if (timeout < 0 || left < timeout) timeout = left;
      }
    }
    const int ready = sal::SockWaitReadable(entries, kFixed + int(kMaxHandshakes), timeout);
    if (ready == sal::kSockError) {
      sal::SleepMs(10);
      continue;
    }
    if (entries[1].ready) break;
    const u64 now = sal::GetTickMs();
    if (entries[2].ready) {
      sal::ClearWakeDescriptor(p.mKick);
      p.Lock();
      const bool kicked = p.mClient >= 0 && p.mKicked == p.mClient;
      p.mKicked = -1;
      p.Unlock();
      if (kicked) EndClient(p);
    }
    if (entries[3].ready && p.mClient >= 0 && entries[3].fd == p.mClient) {
      const int n = sal::SockRecv(p.mClient, p.mRead, int(sizeof p.mRead));
      if (n != sal::kSockWouldBlock && (n <= 0 || !FeedAll(p, p.mClient, p.mRead, u32(n)))) EndClient(p);
    }
    for (u32 i = 0; i < kMaxHandshakes; ++i) {
      THandshake& h = p.mHandshakes[i];
      if (h.mFd < 0 || h.mLength) continue;
      if (entries[kFixed + i].ready) ReadRequest(p, h);
      if (h.mFd >= 0 && !h.mLength && now >= h.mDeadline) Refuse(p, h, nullptr);
    }
    if (entries[0].ready) AcceptWaiting(p, now);
    if (p.mClient < 0) TakeNextClient(p);
  }
  EndClient(p);
  for (THandshake& h : p.mHandshakes)
    if (h.mFd >= 0) {
      sal::SockClose(h.mFd);
      h.mFd = -1;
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
  if (fd >= 0 && !alive) {
    p->mKicked = fd;
    sal::RaiseWakeDescriptor(p->mKick);
  }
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
