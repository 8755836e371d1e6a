#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/http/qotHttpRequest.h"
#include "qot/net/http/qotHttpResult.h"
#include "qot/streams/CDynamicMemOutputStream.h"

namespace qoz::qot {

namespace {

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(mem::Alloc(u32(n + 1), 0, nullptr));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

void FreeText(char*& text) {
  if (text) mem::Free(text, nullptr);
  text = nullptr;
}

bool IsSafeText(const char* text, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) return false;
  }
  return true;
}
bool IsSafeText(const char* text) { return !text || IsSafeText(text, u32(std::strlen(text))); }
bool IsSafeText(const dtl::string& text) { return IsSafeText(text.c_str(), text.size()); }

THttpResultFactory gResultFactory = nullptr;

}  // namespace

void CHttpRequest::Parse(const char* url, const THttpRequestDesc& desc) {
  mPort = desc.mPort ? desc.mPort : 80;
  mTimeOut = desc.mTimeOut;
  mSpare = desc.mSpare;
  mMaxAttempts = desc.mMaxAttempts;
  mContentType = desc.mContentType ? desc.mContentType : "";
  mUserAgent = desc.mUserAgent ? desc.mUserAgent : "";
  mBearer = desc.mBearer ? desc.mBearer : "";
  mProtocol = desc.mProtocol ? desc.mProtocol : "";
  mSecure = desc.mSecure != 0;

  dtl::string text(url ? url : "");
  const u32 question = text.find('?');
  if (question != dtl::string::npos) {
    mQuery = text.substr(question + 1);
    text = text.substr(0, question);
  }
  dtl::string lower(text);
  for (u32 i = 0; i < lower.size(); ++i)
    if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = char(lower[i] - 'A' + 'a');

  u32 start = 0;
  const u32 secure = lower.find("https://");
  const u32 plain = lower.find("http://");
  if (secure != dtl::string::npos) {
    mPort = desc.mPort ? desc.mPort : 443;
    mSecure = true;
    start = secure + 8;
  } else if (plain != dtl::string::npos) {
    mSecure = false;
    mPort = desc.mPort ? desc.mPort : 80;
    start = plain + 7;
  }

  bool hostTaken = false;
  u32 from = start;
  const u32 colon = text.find(':', start);
  if (colon != dtl::string::npos) {
    mHost = text.substr(start, colon - start);
    hostTaken = true;
    u32 port = 0;
    u32 i = colon + 1;
    // A number past 65535 names no port: 0, which no connection reaches.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      if (port <= 0xFFFF) port = port * 10 + u32(text[i] - '0');
    mPort = port <= 0xFFFF ? u16(port) : 0;
    from = colon;
  }
  const u32 slash = text.find('/', from);
  if (slash != dtl::string::npos) {
    if (!hostTaken) {
      mHost = text.substr(start, slash - start);
      hostTaken = true;
    }
    if (slash + 1 < text.size()) mPath = text.substr(slash);
  } else if (!hostTaken) {
    mHost = text.substr(start);
  }
}

void CHttpMCASTRequest::FreeTexts() {
  FreeText(mST);
  FreeText(mMAN);
}

void CHttpPOSTRequest::FreeTexts() {
  FreeText(mSOAPAction);
  FreeText(mConnection);
  FreeText(mCacheControl);
  FreeText(mPragma);
}

bool IsHttpRequestTextSafe(const CHttpRequest& request) {
  return IsSafeText(request.mHost) && IsSafeText(request.mPath) && IsSafeText(request.mQuery) &&
         IsSafeText(request.mProtocol) && IsSafeText(request.mContentType) && IsSafeText(request.mUserAgent) &&
         IsSafeText(request.mBearer) &&
         IsSafeText(request.GetSOAPAction()) && IsSafeText(request.GetConnection()) &&
         IsSafeText(request.GetCacheControl()) && IsSafeText(request.GetPragma()) && IsSafeText(request.GetST()) &&
         IsSafeText(request.GetMAN());
}

namespace {

bool Store(qotHttpRequest& handle, CHttpRequest* request) {
  qotHttpRequest held(request);
  if (!IsHttpRequestTextSafe(*request)) return false;
  handle = held;
  return handle.IsValid();
}

}  // namespace

bool StartHttpRequest(qotHttpRequest& handle, const char* url, const THttpRequestDesc& desc) {
  handle.Reset();
  CHttpRequest* request = cfg::CreateObject<CHttpRequest>(0);
  if (!request) return false;
  request->mMethod = eHttp_GET;
  request->Parse(url, desc);
  return Store(handle, request);
}

bool StartHttpPOSTRequest(qotHttpRequest& handle, const char* url, const CDynamicMemOutputStream& body,
                          const THttpRequestDesc& desc) {
  handle.Reset();
  CHttpPOSTRequest* request = cfg::CreateObject<CHttpPOSTRequest>(0);
  if (!request) return false;
  request->mMethod = eHttp_POST;
  request->Parse(url, desc);
  const char* bytes = reinterpret_cast<const char*>(body.mData);
  u32 n = 0;
  while (bytes && n < body.mSize && bytes[n]) ++n;
  if (n) request->mBody.assign(bytes, n);
  request->mSOAPAction = CopyText(desc.mSOAPAction);
  request->mConnection = CopyText(desc.mConnection);
  request->mCacheControl = CopyText(desc.mCacheControl);
  request->mPragma = CopyText(desc.mPragma);
  return Store(handle, request);
}

bool StartHttpMCASTRequest(qotHttpRequest& handle, const char* url, const THttpRequestDesc& desc) {
  handle.Reset();
  CHttpMCASTRequest* request = cfg::CreateObject<CHttpMCASTRequest>(0);
  if (!request) return false;
  request->mMethod = eHttp_MSEARCH;
  request->Parse(url, desc);
  request->mST = CopyText(desc.mST);
  request->mMAN = CopyText(desc.mMAN);
  request->mMX = desc.mMX;
  return Store(handle, request);
}

// ---------------------------------------------------------------------------------------------
// Results

void SetHttpResultFactory(THttpResultFactory factory) { gResultFactory = factory; }

CHttpResult* CreateHttpResult(s32 kind) {
  if (gResultFactory && kind != eHttpResult_Plain)
    if (CHttpResult* result = gResultFactory(kind)) return result;
  return cfg::CreateObject<CHttpResult>(0);
}

}  // namespace qoz::qot

namespace qoz {

bool qotHttpResult::Create() {
  mResult.reset(cfg::CreateObject<qot::CHttpResult>(0));
  return IsValid();
}

void qotHttpResult::AppendHeader(const void* bytes, u32 n) {
  if (!mResult || !bytes || !n) return;
  const u8* b = static_cast<const u8*>(bytes);
  mResult->mHeader.insert(mResult->mHeader.end(), b, b + n);
}

void qotHttpResult::AppendBody(const void* bytes, u32 n) {
  if (!mResult || !bytes || !n) return;
  const u8* b = static_cast<const u8*>(bytes);
  mResult->mBody.insert(mResult->mBody.end(), b, b + n);
  mResult->mReceived += s32(n);
}

void qotHttpResult::SetError(const char* text) {
  if (mResult && text && text[0]) mResult->mError = text;
}

void qotHttpResult::SetContentLength(s32 n) {
  if (mResult) mResult->mExpected = n;
}

const u8* qotHttpResult::GetHeader(u32& size) const {
  size = mResult ? mResult->mHeader.size() : 0;
  return size ? mResult->mHeader.data() : nullptr;
}

const u8* qotHttpResult::GetBody(u32& size) const {
  size = mResult ? mResult->mBody.size() : 0;
  return size ? mResult->mBody.data() : nullptr;
}

void qotHttpResult::ClearBody() {
  if (mResult) mResult->mBody.clear();
}

}  // namespace qoz
