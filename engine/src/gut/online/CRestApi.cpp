#include "gut/online/CRestApi.h"

#include "qot/net/http/qotHttpRequest.h"
#include "res/EType.h"
#include "res/FormatConvert.h"

namespace qoz {

namespace {

constexpr const char* kUserAgent = "QVA-Qozavia";
constexpr const char* kContentType = "application/json";

qot::THttpRequestDesc Describe(u16 port) {
  qot::THttpRequestDesc desc;
  desc.mPort = port;
  desc.mProtocol = "HTTP/1.1";
  desc.mUserAgent = kUserAgent;
  desc.mMaxAttempts = 3;
  desc.mSpare = 1000;
  desc.mTimeOut = 15000;
  desc.mContentType = kContentType;
  desc.mSecure = 0;
  return desc;
}

// The deepest nesting of the JSON text's arrays and objects, counting outside strings; stops
// counting past the limit.
u32 JsonDepth(const u8* text, u32 size, u32 limit) {
  u32 depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (u32 i = 0; i < size; ++i) {
    const u8 c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

CRestApi::CRestApi() : mBody(1024), mErrorKey("SERVER_ERROR") {}

CRestApi::~CRestApi() {
  mConnection.Reset();
}

const char* CRestApi::GetBodyText() const {
  return mBody.mSize ? reinterpret_cast<const char*>(mBody.mData) : "";
}

bool CRestApi::ReadAnswer(const u8* body, u32 size, res::EditRes& response) {
  response.Clear(0);
  if (!body || !size || size > kMaxAnswerBytes || JsonDepth(body, size, kMaxAnswerDepth) > kMaxAnswerDepth) return false;
  // The body carries no NUL of its own.
  const dtl::string text(reinterpret_cast<const char*>(body), size);
  if (qot::JSONToEditRes(&response, text.c_str()) == 1) return true;
  response.Clear(0);
  return false;
}

void CRestApi::PrepareGet(const char* url, u16 port, s32 timeOut, s32 tag, const THandler& handler) {
  mUrl = url ? url : "";
  mPort = port;
  mTimeOut = timeOut;
  mTag = tag;
  mHandler = handler;
  mMethod = eMethod_GET;
  mState = eState_Ready;
}

void CRestApi::PreparePost(const char* url, u16 port, s32 timeOut, s32 tag, const THandler& handler,
                           const res::CEditResRef& body) {
  PrepareGet(url, port, timeOut, tag, handler);
  mBody.mSize = 0;
  qot::EditResToJSON(&mBody, body, false);
  if (!mBody.mSize) mBody.Write("{}", 3);
  mMethod = eMethod_POST;
}

void CRestApi::Start() {
  qot::THttpRequestDesc desc = Describe(mPort);
  desc.mBearer = mBearer.c_str();
  qotHttpRequest request;
  const bool made = mMethod == eMethod_POST ? qot::StartHttpPOSTRequest(request, mUrl.c_str(), mBody, desc)
                                            : qot::StartHttpRequest(request, mUrl.c_str(), desc);
  // A request that cannot be made sends nothing and ends by the time-out.
  if (made)
    mConnection.RequestJSON(request, qotNetConnectionHttp::TResultDelegate(this, &CRestApi::OnConnection), 0,
                            nullptr, 0);
  mElapsed = 0;
  mState = eState_Waiting;
  mUrl.clear();
  mBearer.clear();
}

void CRestApi::OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result,
                            qotHttpResult* answer, void*) {
  if (mState != eState_Waiting) return;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected:
      connection.Start();
      return;
    case qotNetConnectionHttp::eResult_BadResponse:
      // A status other than 200 keeps the connection reading its body; a refused response ends
      // it, and then the request ends by the time-out.
      mStatusError = true;
      return;
    case qotNetConnectionHttp::eResult_MoreData:
      if (answer && u32(answer->GetReceived()) > mMaxAnswerBytes) {
        mConnection.Reset();
        mState = eState_Failed;
      }
      return;
    case qotNetConnectionHttp::eResult_Complete: {
      u32 size = 0;
      const u8* body = answer ? answer->GetBody(size) : nullptr;
      if (size > mMaxAnswerBytes) {
        mState = eState_Failed;
        return;
      }
      // An empty body, or one that is not JSON, is no answer the caller can read.
      if (!ReadAnswer(body, size, mResponse)) mStatusError = true;
      mState = eState_Answered;
      return;
    }
    default:
      return;
  }
}

bool CRestApi::Poll(u32 ms) {
  switch (mState) {
    case eState_Ready:
      Start();
      return true;
    case eState_Waiting:
      mElapsed += s32(ms);
      if (mElapsed > mTimeOut) {
        mConnection.Reset();
        mState = eState_TimedOut;
      }
      return true;
    case eState_Answered: {
      mState = eState_Finished;
      mConnection.Reset();
      res::CEditResRef root = mResponse.GetRoot();
      const bool error = mStatusError || !root.Find(mErrorKey).IsEmpty();
      if (!mHandler.is_null()) mHandler(root, error, mTag);
      return true;
    }
    case eState_Failed:
    case eState_TimedOut: {
      mState = eState_FinishedFailed;
      mFailed = 1;
      mConnection.Reset();
      mResponse.Clear(0);
      res::CEditResRef root = mResponse.GetRoot();
      if (!mHandler.is_null()) mHandler(root, true, mTag);
      return true;
    }
    case eState_Finished:
    case eState_FinishedFailed:
      return false;
    default:
      return true;
  }
}

}  // namespace qoz
