#pragma once
// HTTP requests: what the HTTP connection needs to write one (method, host, port, path, query,
// protocol text, headers, time-out and attempts), built from a URL and a request description by
// the three start operations below.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/string.h"
#include "qot/types.h"

namespace qoz::qot {

class CDynamicMemOutputStream;

// Filled by the caller and read once when the request is made. The GET start reads the fields up
// to mBearer; POST also reads its four headers, M-SEARCH its three fields.
struct THttpRequestDesc {
  u16 mPort = 0;  // 0: the scheme's default
  const char* mProtocol = "HTTP/1.1";
  const char* mUserAgent = nullptr;
  s32 mMaxAttempts = 1;
  s32 mSpare = 0;
  s32 mTimeOut = 10000;  // ms of silence allowed while waiting for the response
  const char* mContentType = nullptr;
  u8 mSecure = 0;
  // The credential sent as "Authorization: Bearer <text>" with a GET or a POST; none when null or
  // empty.
  const char* mBearer = nullptr;
  const char* mSOAPAction = nullptr;
  const char* mConnection = nullptr;
  const char* mCacheControl = nullptr;
  const char* mPragma = nullptr;
  const char* mST = nullptr;
  const char* mMAN = nullptr;
  s32 mMX = 0;
};

enum EHttpMethod : s32 { eHttp_GET = 0, eHttp_POST = 1, eHttp_MSEARCH = 2 };

class CHttpRequest : public dtl::CRefCount {
 public:
  ~CHttpRequest() override = default;
  virtual void FreeTexts() {}
  virtual const u8* GetBody(u32& size) const {
    size = 0;
    return nullptr;
  }
  virtual const char* GetSOAPAction() const { return nullptr; }
  virtual const char* GetConnection() const { return nullptr; }
  virtual const char* GetCacheControl() const { return nullptr; }
  virtual const char* GetPragma() const { return nullptr; }
  virtual const char* GetST() const { return nullptr; }
  virtual const char* GetMAN() const { return nullptr; }
  virtual s32 GetMX() const { return 0; }

  // Description and URL as the start operations take them. Never fails.
  void Parse(const char* url, const THttpRequestDesc& desc);

  s32 mMethod = eHttp_GET;
  dtl::string mHost;
  u16 mPort = 0;
  dtl::string mProtocol;
  dtl::string mContentType;
  dtl::string mUserAgent;
  dtl::string mBearer;
  s32 mTimeOut = 0;
  s32 mSpare = 0;
  s32 mMaxAttempts = 0;
  dtl::string mPath;
  dtl::string mQuery;
  bool mSecure = false;
};

class CHttpMCASTRequest : public CHttpRequest {
 public:
  ~CHttpMCASTRequest() override { FreeTexts(); }
  void FreeTexts() override;
  const char* GetST() const override { return mST; }
  const char* GetMAN() const override { return mMAN; }
  s32 GetMX() const override { return mMX; }

  char* mST = nullptr;
  char* mMAN = nullptr;
  s32 mMX = 0;
};

class CHttpPOSTRequest : public CHttpRequest {
 public:
  ~CHttpPOSTRequest() override { FreeTexts(); }
  void FreeTexts() override;
  const u8* GetBody(u32& size) const override {
    size = mBody.size();
    return reinterpret_cast<const u8*>(mBody.c_str());
  }
  const char* GetSOAPAction() const override { return mSOAPAction; }
  const char* GetConnection() const override { return mConnection; }
  const char* GetCacheControl() const override { return mCacheControl; }
  const char* GetPragma() const override { return mPragma; }

  dtl::string mBody;
  char* mSOAPAction = nullptr;
  char* mConnection = nullptr;
  char* mCacheControl = nullptr;
  char* mPragma = nullptr;
};

// True when no header text of the request holds a control character (CR, LF and the rest below
// 32, and DEL): such a character in the path, query, host or a header value would let the text
// end the line and add headers or a second request of its own.
bool IsHttpRequestTextSafe(const CHttpRequest& request);

}  // namespace qoz::qot

namespace qoz {

class qotHttpRequest {
 public:
  qotHttpRequest() = default;
  explicit qotHttpRequest(qot::CHttpRequest* request) : mRequest(request) {}

  bool IsValid() const { return mRequest.get() != nullptr; }
  void Reset() { mRequest.reset(); }
  qot::CHttpRequest* Get() const { return mRequest.get(); }

  s32 GetMethod() const { return mRequest ? mRequest->mMethod : -1; }
  const char* GetHost() const { return mRequest ? mRequest->mHost.c_str() : ""; }
  u16 GetPort() const { return mRequest ? mRequest->mPort : 0; }
  const char* GetPath() const { return mRequest ? mRequest->mPath.c_str() : ""; }
  const char* GetQuery() const { return mRequest ? mRequest->mQuery.c_str() : ""; }
  const char* GetProtocol() const { return mRequest ? mRequest->mProtocol.c_str() : ""; }
  const char* GetContentType() const { return mRequest ? mRequest->mContentType.c_str() : ""; }
  const char* GetUserAgent() const { return mRequest ? mRequest->mUserAgent.c_str() : ""; }
  s32 GetTimeOut() const { return mRequest ? mRequest->mTimeOut : 0; }
  s32 GetMaxAttempts() const { return mRequest ? mRequest->mMaxAttempts : 0; }
  bool IsSecure() const { return mRequest ? mRequest->mSecure : false; }
  const u8* GetBody(u32& size) const {
    size = 0;
    return mRequest ? mRequest->GetBody(size) : nullptr;
  }
  const char* GetSOAPAction() const { return mRequest ? mRequest->GetSOAPAction() : nullptr; }
  const char* GetConnection() const { return mRequest ? mRequest->GetConnection() : nullptr; }
  const char* GetCacheControl() const { return mRequest ? mRequest->GetCacheControl() : nullptr; }
  const char* GetPragma() const { return mRequest ? mRequest->GetPragma() : nullptr; }
  const char* GetST() const { return mRequest ? mRequest->GetST() : nullptr; }
  const char* GetMAN() const { return mRequest ? mRequest->GetMAN() : nullptr; }
  s32 GetMX() const { return mRequest ? mRequest->GetMX() : 0; }

 private:
  dtl::CRefPtr<qot::CHttpRequest> mRequest;
};

}  // namespace qoz

namespace qoz::qot {

// Each empties the handle, makes the request from the URL and the description and stores it in the
// handle; the answer is whether the handle holds it. A URL or description whose texts carry a
// control character (see IsHttpRequestTextSafe) is refused: the handle stays empty.
bool StartHttpRequest(qotHttpRequest& request, const char* url, const THttpRequestDesc& desc);
// The body is the stream's bytes up to their first NUL.
bool StartHttpPOSTRequest(qotHttpRequest& request, const char* url, const CDynamicMemOutputStream& body,
                          const THttpRequestDesc& desc);
bool StartHttpMCASTRequest(qotHttpRequest& request, const char* url, const THttpRequestDesc& desc);

}  // namespace qoz::qot
