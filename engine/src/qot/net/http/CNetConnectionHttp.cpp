#include <cstdio>
#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/net/sockets/ISocket.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace qoz {

using qot::CNetConnectionHttp;

qotNetConnectionHttp::qotNetConnectionHttp(CNetConnectionHttp* connection) : mConnection(connection) {}

bool qotNetConnectionHttp::Make(s32 kind, const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace,
                                const void* user, u32 size) {
  mConnection.reset();
  CNetConnectionHttp* connection = kind == qot::eHttpResult_MCAST
                                       ? cfg::CreateObject<qot::CNetConnectionHttpMCAST>(0)
                                       : cfg::CreateObject<CNetConnectionHttp>(0);
  if (!connection) return false;
  mConnection.reset(connection);
  connection->Init(kind, request, user, size, delegate, trace);
  return true;
}

bool qotNetConnectionHttp::Request(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace,
                                   const void* user, u32 size) {
  return Make(qot::eHttpResult_Plain, request, delegate, trace, user, size);
}
bool qotNetConnectionHttp::RequestJSON(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace,
                                       const void* user, u32 size) {
  return Make(qot::eHttpResult_JSON, request, delegate, trace, user, size);
}
bool qotNetConnectionHttp::RequestXML(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace,
                                      const void* user, u32 size) {
  return Make(qot::eHttpResult_XML, request, delegate, trace, user, size);
}
bool qotNetConnectionHttp::RequestMCAST(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace,
                                        const void* user, u32 size, const dtl::vector<qot::HashStringNS>& names) {
  if (!Make(qot::eHttpResult_MCAST, request, delegate, trace, user, size)) return false;
  static_cast<qot::CNetConnectionHttpMCAST*>(mConnection.get())->mNames = names;
  return true;
}

void qotNetConnectionHttp::Start() const {
  if (mConnection) mConnection->Start();
}

}  // namespace qoz

namespace qoz::qot {

namespace {

// Task names are interned when a task starts, never during static initialisation (the string
// table may not be up yet, and a static handle would outlive its shutdown).
constexpr const char* kTaskName = "CNetConnectionHttp Update";
const char kNoHeaderEnd[] = "Error inesperado. No encuentro la cabecera del mensaje";

THttpLimits gLimits;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void Append(dtl::vector<u8>& out, const char* text, u32 n) {
  out.insert(out.end(), reinterpret_cast<const u8*>(text), reinterpret_cast<const u8*>(text) + n);
}
void Append(dtl::vector<u8>& out, const char* text) { Append(out, text, u32(std::strlen(text))); }
void Append(dtl::vector<u8>& out, const dtl::string& text) { Append(out, text.c_str(), text.size()); }
void AppendNumber(dtl::vector<u8>& out, s64 n) {
  char digits[24];
  std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(n));
  Append(out, digits);
}

s32 HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void SetHttpLimits(const THttpLimits& limits) { gLimits = limits; }
const THttpLimits& GetHttpLimits() { return gLimits; }

CNetConnectionHttp::~CNetConnectionHttp() { Close(); }

void CNetConnectionHttp::Init(s32 kind, const qotHttpRequest& request, const void* user, u32 size,
                              const TResultDelegate& delegate, s32 trace) {
  Close();
  mState = eHttpState_Created;
  mAttempts = 0;
  mSocketError.clear();
  mDone = false;
  ResetResponse();
  mKind = kind;
  mOpen = true;
  mReceiveBuffer.resize(kReceiveBufferSize);
  mRequest = request;
  if (user && size) {
    const u8* b = static_cast<const u8*>(user);
    mUserData.assign(b, b + size);
  }
  if (!delegate.is_null()) {
    mDelegates.push_back(delegate);
    mOwner = delegate;
  }
  mTrace = trace;
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetConnectionHttp::Update), dtl::any_ptr(), HashStringNS(kTaskName));
  mActivity = sal::GetTickMs();
}

void CNetConnectionHttp::Close() {
  if (!mOpen) return;
  mDelegates.clear();
  mOwner.reset();
  RemoveTask(mTask);
  mTask.Reset();
  mResult.Reset();
  mSocket.RemoveListener(qotNetSocket::TEventDelegate(this, &CNetConnectionHttp::OnSocket));
  mSocket.Reset();
  mRequest.Reset();
  mUserData.clear();
  mOpen = false;
}

void CNetConnectionHttpMCAST::Close() {
  if (mOpen) CNetConnectionHttp::Close();
}

bool CNetConnectionHttp::CreateResult(qotHttpResult& result) {
  result = qotHttpResult(CreateHttpResult(mKind));
  return result.IsValid();
}

void CNetConnectionHttp::Start() {
  mActivity = sal::GetTickMs();
  mState = eHttpState_Started;
}

void CNetConnectionHttp::Report(qotNetConnectionHttp::EResult result) {
  // Each delegate present when the report starts is called once; the connection stays alive for
  // the whole walk even when one of them drops the last handle.
  qotNetConnectionHttp self(this);
  const dtl::vector<TResultDelegate> delegates = mDelegates;
  void* user = mUserData.empty() ? nullptr : mUserData.data();
  for (const TResultDelegate& d : delegates) d(self, result, &mResult, user);
}

void CNetConnectionHttp::Refuse(const char* error) {
  mResult.SetError(error);
  mActivity = sal::GetTickMs();
  mState = eHttpState_Failed;
  mDone = true;
  // Nothing more is read from a server that sent this.
  mSocket.RemoveListener(qotNetSocket::TEventDelegate(this, &CNetConnectionHttp::OnSocket));
  mSocket.Reset();
  Report(qotNetConnectionHttp::eResult_BadResponse);
}

void CNetConnectionHttp::Complete() {
  mActivity = sal::GetTickMs();
  mState = eHttpState_Complete;
  mDone = true;
  Report(qotNetConnectionHttp::eResult_Complete);
}

CNetConnectionHttp::TSelfHold::TSelfHold(CNetConnectionHttp* connection) : mConnection(connection) {
  mConnection->AddRef();
  ++mConnection->mSelfHolds;
}
CNetConnectionHttp::TSelfHold::~TSelfHold() {
  --mConnection->mSelfHolds;
  mConnection->Release();
}

void CNetConnectionHttp::StopReading() {
  mDone = true;
  mSocket.RemoveListener(qotNetSocket::TEventDelegate(this, &CNetConnectionHttp::OnSocket));
  mSocket.Reset();
}

int CNetConnectionHttp::Update(int, qotTask, dtl::any_ptr&) {
  const TSelfHold hold(this);
  if (mOpen && !mDone) {
    if (mState == eHttpState_Written) {
      const CHttpRequest* request = mRequest.Get();
      const u64 now = sal::GetTickMs();
      if (request && now - mActivity > u64(request->mTimeOut < 0 ? 0 : request->mTimeOut)) {
        mActivity = now;
        mState = eHttpState_Failed;
        mDone = true;
        Report(qotNetConnectionHttp::eResult_TimeOut);
      } else if (!Read()) {
        Connect();
      }
    } else {
      if (mState == eHttpState_Started && mSocket.GetState() == eNetSocket_Ready) WriteRequest();
      Connect();
    }
  }
  return (!mOpen || mDone || Released()) ? ETaskState_Finished : ETaskState_Running;
}

void CNetConnectionHttp::Connect() {
  if (mDone || !mOpen) return;
  const CHttpRequest* request = mRequest.Get();
  if (!request || request->mHost.empty()) return;
  if (mSocket.IsValid()) {
    const s32 s = mSocket.GetState();
    if (s != eNetSocket_Closed && s != eNetSocket_ConnectFailed && s != eNetSocket_Error) return;
  }
  // The attempt past the limit is not made: the connection fails once and stops.
  if (++mAttempts > request->mMaxAttempts) {
    mActivity = sal::GetTickMs();
    mState = eHttpState_Failed;
    mDone = true;
    if (!mSocketError.empty() && (mResult.IsValid() || CreateResult(mResult))) mResult.SetError(mSocketError.c_str());
    Report(qotNetConnectionHttp::eResult_Failed);
    return;
  }
  const qotNetSocket::TEventDelegate handler(this, &CNetConnectionHttp::OnSocket);
  mSocket.RemoveListener(handler);
  const char* host = request->mHost.c_str();
  bool made;
  if (request->mMethod == eHttp_MSEARCH)
    made = mSocket.CreateSimpleMCast(host, request->mPort, sal::SOCKET_ROLE_MULTICAST, handler, {}, false);
  else if (request->mPort == 443 || request->mSecure)
    made = mSocket.CreateSSL(host, request->mPort, sal::SOCKET_ROLE_TALKER, handler, {}, false);
  else
    made = mSocket.CreateTcp(host, request->mPort, sal::SOCKET_ROLE_TALKER, handler, {}, false);
  if (!made) mState = eHttpState_Failed;
}

void CNetConnectionHttp::OnSocket(qotNetSocket&, qotNetSocket&, qotNetSocket::EResult result, unsigned) {
  if (mDone) return;
  if (result == qotNetSocket::eResult_Ready) {
    Report(qotNetConnectionHttp::eResult_Connected);
    return;
  }
  if (result < qotNetSocket::eResult_Closed || result > qotNetSocket::eResult_ConnectFailed) return;
  if (INetSocket* socket = mSocket.Get(); socket && socket->GetKind() == 1)
    if (const sal::ISocket* platform = static_cast<CNetSocketTcpUdp*>(socket)->GetPlatformSocket())
      if (platform->GetLastError()[0]) mSocketError = platform->GetLastError();
  // A body without a length or chunking ends where the server closes the connection: what is
  // still unread is taken first.
  if (result == qotNetSocket::eResult_Closed && mState == eHttpState_Written) {
    const TSelfHold hold(this);
    if (Read(true) || mDone) return;
    if (mHeaderParsed && !mChunked && mResult.GetContentLength() < 0) {
      Complete();
      return;
    }
  }
  mActivity = sal::GetTickMs();
  mState = eHttpState_Failed;
}

bool CNetConnectionHttp::BuildRequestText(dtl::vector<u8>& out) const {
  out.clear();
  const CHttpRequest* request = mRequest.Get();
  if (!request || !IsHttpRequestTextSafe(*request)) return false;
  const s32 method = request->mMethod;
  Append(out, method == eHttp_GET ? "GET " : method == eHttp_POST ? "POST " : "M-SEARCH *");
  // "http://host" and "http://host/" name the root: a request line needs its target.
  if (method != eHttp_MSEARCH && request->mPath.empty()) Append(out, "/");
  Append(out, request->mPath);
  if (!request->mQuery.empty()) {
    Append(out, "?");
    Append(out, request->mQuery);
  }
  Append(out, " ");
  Append(out, request->mProtocol);
  Append(out, "\r\nHost: ");
  Append(out, request->mHost);
  Append(out, ":");
  AppendNumber(out, request->mPort);
  Append(out, "\r\n");
  if (!request->mUserAgent.empty()) {
    Append(out, "User-Agent: ");
    Append(out, request->mUserAgent);
    Append(out, "\r\n");
  }
  if (method != eHttp_MSEARCH && !request->mBearer.empty()) {
    Append(out, "Authorization: Bearer ");
    Append(out, request->mBearer);
    Append(out, "\r\n");
  }
  if (method == eHttp_GET) {
    Append(out, "\r\n");
  } else if (method == eHttp_MSEARCH) {
    Append(out, "ST: ");
    Append(out, request->GetST() ? request->GetST() : "");
    Append(out, "\r\n");
    if (const char* man = request->GetMAN()) {
      Append(out, "MAN: \"");
      Append(out, man);
      Append(out, "\"\r\n");
    }
    Append(out, "MX: ");
    AppendNumber(out, request->GetMX());
    Append(out, "\r\n\r\n");
  } else {
    Append(out, "Content-type: ");
    Append(out, request->mContentType);
    Append(out, "\r\n");
    if (const char* v = request->GetSOAPAction()) {
      Append(out, "SOAPAction: \"");
      Append(out, v);
      Append(out, "\"\r\n");
    }
    const char* names[] = {"Connection: ", "Cache-Control: ", "Pragma: "};
    const char* values[] = {request->GetConnection(), request->GetCacheControl(), request->GetPragma()};
    for (int i = 0; i < 3; ++i)
      if (values[i]) {
        Append(out, names[i]);
        Append(out, values[i]);
        Append(out, "\r\n");
      }
    u32 size = 0;
    const u8* body = request->GetBody(size);
    Append(out, "Content-Length: ");
    AppendNumber(out, size);
    Append(out, "\r\n\r\n");
    if (size) out.insert(out.end(), body, body + size);
    Append(out, "\r\n");
  }
  return true;
}

void CNetConnectionHttp::ResetResponse() {
  mChunked = mSizeLinePending = mSkipLineEnd = mHeaderComplete = mHeaderParsed = false;
  mChunkLeft = mSkipLeft = 0;
  mSizeLine.clear();
  // A fresh result, not a cleared one: what a delegate kept of the cut response stays as it was.
  mResult.Reset();
}

void CNetConnectionHttp::WriteRequest() {
  ResetResponse();
  dtl::vector<u8> text;
  const bool built = BuildRequestText(text);
  mState = eHttpState_Written;
  mActivity = sal::GetTickMs();
  if (!built) {
    mResult.SetError("unsafe request text");
    mState = eHttpState_Failed;
    mDone = true;
    Report(qotNetConnectionHttp::eResult_Failed);
    return;
  }
  mSocket.Send(text.data(), s32(text.size()), 0);
  if (mRequest.GetMethod() == eHttp_MSEARCH) mMCastSent = sal::GetTickMs();
}

bool CNetConnectionHttp::Read(bool drain) {
  if (Released()) {
    StopReading();
    return true;
  }
  if (mSocket.GetPending(0) > 0) mActivity = sal::GetTickMs();
  u32 budget = drain ? u32(-1) : gLimits.mMaxReadBytesPerUpdate;
  while (mSocket.IsValid() && !mDone && budget > 0) {
    mReceiveBuffer.resize(kReceiveBufferSize);
    const u32 want = budget < kReceiveBufferSize ? budget : kReceiveBufferSize;
    const s32 n = mSocket.Receive(0, mReceiveBuffer.data(), s32(want));
    if (n == 0) break;
    if (n < 0) {
      mActivity = sal::GetTickMs();
      mState = eHttpState_Failed;
      Report(qotNetConnectionHttp::eResult_Failed);
      return false;
    }
    budget -= u32(n) < budget ? u32(n) : budget;
    if (ProcessPiece(mReceiveBuffer.data(), u32(n))) return true;
    // The owner may have let the connection go while it heard of these bytes.
    if (Released()) {
      StopReading();
      return true;
    }
    if (mSocket.GetPending(0) <= 0) break;
  }
  if (!mDone && mRequest.GetMethod() == eHttp_MSEARCH && mState == eHttpState_Written &&
      sal::GetTickMs() - mMCastSent > kMCastWindowMs) {
    Complete();
    return true;
  }
  return false;
}

bool CNetConnectionHttp::ProcessPiece(const u8* bytes, u32 size) {
  if (mDone || !size) return false;
  if (!mResult.IsValid() && !CreateResult(mResult)) return false;
  if (mRequest.GetMethod() == eHttp_MSEARCH) {
    HandleDatagram(bytes, size);
    return false;
  }
  CHttpResult* result = mResult.Get();
  dtl::vector<u8> tail;
  const u8* body = bytes;
  u32 bodySize = size;
  if (!mHeaderComplete) {
    // The blank line may be split across pieces: the search starts three bytes before the new ones.
    const u32 old = result->mHeader.size();
    const u32 room = gLimits.mMaxHeaderBytes + 4 > old ? gLimits.mMaxHeaderBytes + 4 - old : 0;
    const u32 take = size < room ? size : room;
    mResult.AppendHeader(bytes, take);
    const dtl::vector<u8>& header = result->mHeader;
    u32 end = u32(-1);
    for (u32 i = old >= 3 ? old - 3 : 0; i + 4 <= header.size(); ++i)
      if (header[i] == '\r' && header[i + 1] == '\n' && header[i + 2] == '\r' && header[i + 3] == '\n') {
        end = i;
        break;
      }
    if (end == u32(-1) || end > gLimits.mMaxHeaderBytes) {
      if (header.size() > gLimits.mMaxHeaderBytes) Refuse("response header too large");
      return false;
    }
    // Body bytes that came in this piece: those copied past the blank line and those not copied.
    tail.assign(header.begin() + end + 4, header.end());
    tail.insert(tail.end(), bytes + take, bytes + size);
    result->mHeader.resize(end);
    mHeaderComplete = true;
    body = tail.data();
    bodySize = tail.size();
    if (!ParseHeader()) return false;
    mHeaderParsed = true;
  }
  bool complete;
  if (mChunked) {
    complete = DecodeChunked(body, bodySize);
    if (mDone) return false;
  } else {
    const s32 expected = result->mExpected;
    if (expected >= 0) {
      // Bytes past the announced length are not part of this response.
      const u32 want = u32(expected) - u32(result->mReceived);
      mResult.AppendBody(body, bodySize < want ? bodySize : want);
      complete = result->mReceived >= expected;
    } else {
      if (u64(result->mReceived) + bodySize > gLimits.mMaxBodyBytes) {
        Refuse("response body too large");
        return false;
      }
      mResult.AppendBody(body, bodySize);
      complete = mKind == eHttpResult_XML && result->Parse(nullptr);
    }
  }
  if (complete) {
    Complete();
    return true;
  }
  Report(qotNetConnectionHttp::eResult_MoreData);
  return false;
}

bool CNetConnectionHttp::ParseHeader() {
  CHttpResult* result = mResult.Get();
  // The status line's own end is part of the blank line that ended the header, so it is put back.
  dtl::string lower(reinterpret_cast<const char*>(result->mHeader.data()), result->mHeader.size());
  lower.append("\r\n");
  for (u32 i = 0; i < lower.size(); ++i) lower[i] = Lower(lower[i]);
  const u32 n = mRequest.Get() ? mRequest.Get()->mProtocol.size() + 1 : 1;
  const u32 lineEnd = n <= lower.size() ? lower.find("\r\n", n) : dtl::string::npos;
  if (lineEnd == dtl::string::npos) {
    Refuse(kNoHeaderEnd);
    return false;
  }
  u32 blank = lower.find(' ', n);
  if (blank == dtl::string::npos || blank > lineEnd) blank = lineEnd;
  const dtl::string code = lower.substr(n, blank - n);
  if (code != "200") {
    const dtl::string status = lower.substr(n, lineEnd - n);
    mResult.SetError(status.c_str());
    Report(qotNetConnectionHttp::eResult_BadResponse);
    if (mDone || !mOpen) return false;
  }
  if (lower.find("chunked") != dtl::string::npos) {
    mChunked = true;
    result->mExpected = 0;
    return true;
  }
  const u32 length = lower.find("content-length: ");
  if (length == dtl::string::npos) {
    result->mExpected = -1;
    return true;
  }
  u64 value = 0;
  for (u32 i = length + 16; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i) {
    value = value * 10 + u64(lower[i] - '0');
    if (value > gLimits.mMaxBodyBytes) {
      Refuse("response body too large");
      return false;
    }
  }
  result->mExpected = s32(value);
  return true;
}

bool CNetConnectionHttp::DecodeChunked(const u8* bytes, u32 size) {
  CHttpResult* result = mResult.Get();
  u32 i = 0;
  while (i < size) {
    if (mSkipLeft) {
      --mSkipLeft;
      ++i;
      continue;
    }
    if (mChunkLeft) {
      const u32 take = size - i < mChunkLeft ? size - i : mChunkLeft;
      mResult.AppendBody(bytes + i, take);
      i += take;
      mChunkLeft -= take;
      if (!mChunkLeft) mSkipLeft = 2;
      continue;
    }
    // A size line, perhaps begun in an earlier piece.
    while (i < size && bytes[i] != '\r' && bytes[i] != '\n') {
      if (mSizeLine.size() >= 256) {
        Refuse("bad chunk size");
        return false;
      }
      mSizeLine.push_back(char(bytes[i++]));
    }
    if (i == size) {
      mSizeLinePending = true;
      return false;
    }
    mSizeLinePending = false;
    // The chunk's bytes begin two characters after the line's end.
    mSkipLeft = bytes[i] == '\r' ? 2 : 1;
    // Extensions after ';' and blanks around the number carry no size.
    u32 end = mSizeLine.find(';');
    if (end == dtl::string::npos) end = mSizeLine.size();
    while (end > 0 && (mSizeLine[end - 1] == ' ' || mSizeLine[end - 1] == '\t')) --end;
    u32 begin = 0;
    while (begin < end && (mSizeLine[begin] == ' ' || mSizeLine[begin] == '\t')) ++begin;
    u64 value = 0;
    bool digits = begin < end;
    for (u32 k = begin; k < end && digits; ++k) {
      char c = mSizeLine[k];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      const s32 h = HexValue(c);
      if (h < 0) digits = false;
      else value = (value << 4) | u64(h);
      if (value > gLimits.mMaxBodyBytes) digits = false;
    }
    mSizeLine.clear();
    if (!digits) {
      Refuse("bad chunk size");
      return false;
    }
    if (value == 0) return true;
    if (u64(result->mReceived) + value > gLimits.mMaxBodyBytes) {
      Refuse("response body too large");
      return false;
    }
    mChunkLeft = u32(value);
  }
  return false;
}

void CNetConnectionHttpMCAST::HandleDatagram(const u8* bytes, u32 size) {
  if (mNames.empty() || !mResult.IsValid()) return;
  if (mResult.Get()->RecordAnswer(mNames, bytes, size)) Report(qotNetConnectionHttp::eResult_MoreData);
}

}  // namespace qoz::qot
