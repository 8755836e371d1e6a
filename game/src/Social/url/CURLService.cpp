#include "Social/url/CURLService.h"

#include <cstdio>

#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::social::url {

namespace {

const qot::HashStringConst kOk("URL_Service_OK");
const qot::HashStringConst kError("URL_Service_Error");
const qot::HashStringConst kErrorMsg("HTTPGet_ErrorMsg");
const qot::HashStringConst kErrorTxt("HTTPGet_ErrorTxt");

// The four services are updated one after the other on the main thread: one buffer serves them all.
u8 gReceiveBuffer[64u * 1024u];
// A streamed body is written in pieces of this size: few writes, a small buffer.
constexpr u32 kStreamPiece = 64u * 1024u;

// The characters a URL service always escapes, in the order of their codes.
bool IsEscaped(u8 c) {
  switch (c) {
    case '\n': case ' ': case '!': case '"': case '#': case '$': case '%': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case '-': case '.': case '/': case ':':
    case ';': case '<': case '=': case '>': case '?': case '@': case '[': case '\\': case ']':
    case '^': case '_': case '`': case '{': case '|': case '~':
      return true;
    default:
      return false;
  }
}

constexpr u32 kMaxKeyDepth = 64;

bool FindKeyAt(const resLock& dictionary, const char* key, CURLService::TText& out, u32 depth) {
  if (depth > kMaxKeyDepth) return false;
  // The shortening service answers its expansions as a list of objects: the objects in a list
  // are searched too, in order.
  if (dictionary.GetType() == res::TYPE_ARRAY && dictionary.GetElemSize() == 0) {
    const u32 items = dictionary.GetSize();
    for (u32 i = 0; i < items; ++i)
      if (FindKeyAt(dictionary.Item(i), key, out, depth + 1)) return true;
    return false;
  }
  if (dictionary.GetType() != res::TYPE_DICT) return false;
  const resLock value = dictionary.DictFind(key);
  if (value.IsValid()) {
    if (value.GetType() == res::TYPE_STRING) {
      out = value.AsString("");
      return true;
    }
    if (value.GetType() == res::TYPE_ID) {
      out = value.AsId(qot::HashStringNS()).c_str();
      return true;
    }
  }
  const u32 count = dictionary.GetSize();
  for (u32 i = 0; i < count; ++i)
    if (FindKeyAt(dictionary.DictVal(i), key, out, depth + 1)) return true;
  return false;
}

}  // namespace

CURLService::CURLService(CGameStates* states) : mGameStates(states) {}

CSettings* CURLService::GetSettings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

CURLService::~CURLService() { CloseSocket(); }

bool CURLService::IsLoopback(const char* host) {
  if (!host) return false;
  if (sal::StrICmp(host, "localhost") == 0) return true;
  // 127.0.0.0/8 written as a dotted address.
  if (sal::StrICmp(host, "127.", 4) != 0) return false;
  for (const char* p = host + 4; *p; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
  return true;
}

CURLService::TText CURLService::HostField(const char* host, u16 port) {
  TText out(host ? host : "");
  if (port != (IsLoopback(host) ? 80 : 443)) out.append_format(":%u", unsigned(port));
  return out;
}

CURLService::TText CURLService::EncodeURL(const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  TText out;
  for (const char* p = text ? text : ""; *p; ++p) {
    const u8 c = u8(*p);
    if (IsEscaped(c)) {
      const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.append(escaped, 3);
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

bool CURLService::FindKey(const resLock& dictionary, const char* key, TText& out) {
  return key && FindKeyAt(dictionary, key, out, 0);
}

void CURLService::AddTrigger(const NS& name, const dtl::delegate<void()>& callback) {
  if (mGameStates) mGameStates->RegisterTrigger(name, gut::TTriggerCallback(callback));
  mTriggerNames.push_back(name);
}

void CURLService::End() {
  for (const NS& name : mTriggerNames)
    if (mGameStates) mGameStates->UnregisterTrigger(name);
  mTriggerNames.clear();
  CloseSocket();
  mState = kIdle;
  ReleaseResponse();
  if (mBodyOpen) DropBody();
  mBodyOpen = false;
}

void CURLService::RaiseAction(const NS& name) {
  if (mGameStates) mGameStates->RaiseAction(name);
}

void CURLService::ReleaseResponse() {
  dtl::vector<u8>().swap(mResponse);
  mAnswer.Release();
}

void CURLService::CloseSocket() {
  if (mSocket.IsValid()) mSocket.Disconnect();
  mSocket.Reset();
}

void CURLService::ReportSuccess() {
  mBodyOpen = false;
  ReleaseResponse();
  CloseSocket();
  mState = kIdle;
  mDone = true;
  RaiseAction(kOk.Get());
}

void CURLService::ReportError(const char* message, const char* text) {
  if (mBodyOpen) DropBody();
  mBodyOpen = false;
  ReleaseResponse();
  CloseSocket();
  mState = kIdle;
  mDone = true;
  mError = true;
  if (CSettings* settings = GetSettings()) {
    settings->SetString(kErrorMsg.Get(), message ? message : "");
    settings->SetString(kErrorTxt.Get(), text ? text : "");
  }
  RaiseAction(kError.Get());
}

void CURLService::ConnectionError(const char* message) {
  mLastError = NS(message);
  ReportError(message, "");
}

void CURLService::HeaderError(const char* text) {
  mLastError = NS("Error processing header");
  ReportError("Error processing header", text);
}

bool CURLService::SendPiece(const TText& piece) {
  const s32 length = s32(piece.size());
  return mSocket.Send(piece.data(), length, 0) == length;
}

bool CURLService::SendPieces(const dtl::vector<TText>& pieces) {
  for (const TText& piece : pieces)
    if (!SendPiece(piece)) return false;
  return true;
}

void CURLService::Update(u32 elapsed) {
  switch (mState) {
    case kStart:
      // Starting only sets the exchange up: the connection is asked for in the same frame.
      StepStart();
      if (mState == kConnect) StepConnect();
      break;
    case kConnect: StepConnect(); break;
    case kSend:
      mSilentMs += elapsed;
      StepSend();
      break;
    case kReceive:
      mSilentMs += elapsed;
      HoldBody(true);
      StepReceive();
      HoldBody(false);
      // A streamed body is already handed on: what is left (closing it, the rename) ends this frame
      // when its last pieces are stored, else a later one.
      if (mState == kComplete && StreamsBody()) CompleteStreamed();
      break;
    case kComplete:
      if (StreamsBody()) {
        mSilentMs += elapsed;
        if (mSilentMs >= kSilenceMs) {
          BodyWriteError();
          break;
        }
        CompleteStreamed();
        break;
      }
      OnResponseComplete();
      // A completion may start the next exchange at once; that one keeps its state.
      if (mState == kComplete) {
        mState = kIdle;
        CloseSocket();
      }
      break;
    default: break;
  }
}

void CURLService::CompleteStreamed() {
  // The answer is whole: the connection is not kept while the body reaches storage.
  CloseSocket();
  OnResponseComplete();
  if (mState == kComplete && !BodyPending()) mState = kIdle;
}

void CURLService::StepStart() {
  mHeaderEnd = -1;
  mError = false;
  mLastError = NS();
  mContentLength = -1;
  mStatus = -1;
  mDone = false;
  mSilentMs = 0;
  mReconnected = false;
  if (mBodyOpen) DropBody();
  mBodyOpen = false;
  mState = kConnect;
  SetupHost();
}

void CURLService::StepConnect() {
  CloseSocket();
  const qotNetSocket::TEventDelegate none;
  const bool made = IsLoopback(mHost.c_str()) ? mSocket.CreateTcp(mHost.c_str(), mPort, 1, none, none, false)
                                              : mSocket.CreateSSL(mHost.c_str(), mPort, 1, none, none, false);
  if (!made || !mSocket.IsValid()) {
    ConnectionError("Can't connect to server");
    return;
  }
  ReleaseResponse();
  mAnswer.Reset(GetMaxBody(), IsHeadRequest());
  mSilentMs = 0;
  mState = kSend;
}

void CURLService::StepSend() {
  const s32 state = mSocket.GetState();
  if (state == qot::eNetSocket_Ready) {
    if (!SendRequest()) {
      mLastError = NS("Can't send a valid request");
      ReportError("Can't send a valid request", "");
      return;
    }
    mSilentMs = 0;
    mState = kReceive;
    return;
  }
  if (state == qot::eNetSocket_Closed || state == qot::eNetSocket_Broken) {
    // The connection ended before the request went out: one new connection, then the error.
    if (mReconnected) {
      ConnectionError("Can't connect to server");
      return;
    }
    mReconnected = true;
    mState = kConnect;
    return;
  }
  if (state == qot::eNetSocket_Error || state == qot::eNetSocket_ConnectFailed || state < 0 ||
      mSilentMs >= kSilenceMs)
    ConnectionError("Can't connect to server");
}

bool CURLService::StreamBody() {
  if (!StreamsBody() || IsHeadRequest() || mAnswer.GetHeaderEnd() < 0) return true;
  if (!mBodyOpen) {
    if (!OpenBody()) {
      BodyWriteError();
      return false;
    }
    mBodyOpen = true;
  }
  const dtl::vector<u8>& body = mAnswer.GetBody();
  if (!body.empty() && !WriteBody(body.data(), body.size())) {
    BodyWriteError();
    return false;
  }
  mAnswer.TakeBody();
  return true;
}

s32 CURLService::ReceiveIntoBody(u32& budget, bool& drained) {
  u8* storage = nullptr;
  u32 room = 0;
  if (!BodyPiece(storage, room)) {
    BodyWriteError();
    return -2;
  }
  if (!storage) return 0;
  if (room > budget) room = budget;
  const s32 n = mSocket.Receive(0, storage, s32(room));
  // A read error is no length: the storage goes back, and the socket's state tells the rest.
  if (n <= 0) {
    TakeBodyPiece(0);
    drained = true;
    return 0;
  }
  budget -= u32(n);
  mSilentMs = 0;
  const s64 kept = mAnswer.TakeDirect(u32(n));
  if (kept < 0) {
    TakeBodyPiece(0);
    return -1;
  }
  if (!TakeBodyPiece(u32(kept))) {
    BodyWriteError();
    return -2;
  }
  return 1;
}

void CURLService::StepReceive() {
  // The bytes a copying read may take: what the streaming service has room for (a body received
  // into the service's own storage is bounded by the storage it lends).
  u32 budget = kReadPerUpdate, copyBudget = kReadPerUpdate;
  if (StreamsBody()) {
    const u32 room = BodyRoom(kStreamPiece);
    if (room < copyBudget) copyBudget = room;
  }
  bool tooLarge = false, drained = false;
  const u64 start = sal::GetTicks();
  const u64 cap = u64(kReadMicroseconds) * sal::GetTicksPerSecond() / 1000000u;
  u64 last = start, longest = 0;
  for (bool first = true; budget > 0; first = false) {
    // No read starts that would, taking as long as the longest before it, pass the frame's share.
    if (!first) {
      const u64 now = sal::GetTicks();
      if (now - last > longest) longest = now - last;
      last = now;
      if (now - start + longest > cap) break;
    }
    // Once a streamed body's file is open, its bytes go from the system straight into the
    // storage that takes them to the disk: one copy.
    if (mBodyOpen && mAnswer.GetStatus() == 200 && mAnswer.TakesBodyDirect()) {
      const s32 read = ReceiveIntoBody(budget, drained);
      if (read == -2) return;
      if (read == -1) tooLarge = true;
      if (read <= 0) break;
      if (mAnswer.Parse(false) != CHttpAnswer::kWaiting) break;
      continue;
    }
    if (copyBudget == 0) break;
    const u32 most = budget < copyBudget ? budget : copyBudget;
    const s32 want = s32(most < sizeof gReceiveBuffer ? most : sizeof gReceiveBuffer);
    const s32 n = mSocket.Receive(0, gReceiveBuffer, want);
    // A read error is no length: what is in stays, and the socket's state tells the rest.
    if (n <= 0) {
      drained = true;
      break;
    }
    budget -= u32(n);
    copyBudget -= u32(n);
    mSilentMs = 0;
    if (!mAnswer.Feed(gReceiveBuffer, u32(n))) {
      tooLarge = true;
      break;
    }
    // Header and chunk framing are read as they come, so neither is held longer than needed (and
    // a body past its announced length is cut before it is handed on).
    const CHttpAnswer::EResult early = mAnswer.Parse(false);
    if (early != CHttpAnswer::kWaiting) break;
    // A streamed body is handed on in pieces, so it is never held whole; its file is asked for as
    // soon as the header is read, so that the bytes after it can be received into its storage.
    if (mAnswer.GetStatus() == 200 && (!mBodyOpen || mAnswer.GetBody().size() >= kStreamPiece) && !StreamBody())
      return;
  }
  // A connection the server has ended may still hold bytes this Update had no room for: it ends
  // the answer only once read to the end.
  const s32 state = mSocket.GetState();
  const bool closed = state != qot::eNetSocket_Ready && drained;
  if (closed && mAnswer.GetReceived() == 0 && !tooLarge) {
    // Lost before any answer: the request goes again once on a new connection.
    if (!mReconnected) {
      mReconnected = true;
      mState = kConnect;
      return;
    }
    ConnectionError("Can't connect to server");
    return;
  }
  const CHttpAnswer::EResult result = tooLarge ? CHttpAnswer::kTooLarge : mAnswer.Parse(closed);
  mStatus = mAnswer.GetStatus();
  mHeaderEnd = mAnswer.GetHeaderEnd();
  const s64 length = mAnswer.GetContentLength();
  mContentLength = length > 0x7fffffff ? 0x7fffffff : s32(length);
  if ((result == CHttpAnswer::kWaiting || result == CHttpAnswer::kComplete) && mStatus == 200 && !StreamBody()) return;
  switch (result) {
    case CHttpAnswer::kWaiting:
      if (mSilentMs >= kSilenceMs) HeaderError("no answer for 15 s");
      return;
    case CHttpAnswer::kTooLarge: {
      char text[96];
      sal::SPrintf(text, s32(sizeof text), "the answer is over %u bytes", GetMaxBody());
      HeaderError(text);
      return;
    }
    case CHttpAnswer::kBadAnswer:
      HeaderError(mAnswer.GetStatusText().empty() ? "not an HTTP answer" : mAnswer.GetStatusText().c_str());
      return;
    default: break;
  }
  if (mStatus == 200) {
    if (ExpectsBody() && !StreamsBody()) mResponse.swap(mAnswer.GetBody());
    mAnswer.Release();
    mState = kComplete;
    return;
  }
  if (mStatus == 304) {
    ReleaseResponse();
    CloseSocket();
    mState = kIdle;
    mDone = true;
    RaiseAction(kOk.Get());
    return;
  }
  const TText text = mAnswer.GetStatusText();
  HeaderError(text.c_str());
}

}  // namespace qoz::social::url
