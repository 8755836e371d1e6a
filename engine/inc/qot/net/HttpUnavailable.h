#pragma once
// HTTP requests while the engine has no HTTP client: the request handle stays empty and every
// start answers false, so no caller mistakes a request that was never made for one under way.
// This header and its source are the whole stand-in; the HTTP client replaces both.
#include "qot/types.h"

namespace qoz {

// The counted request handle; always empty here.
class qotHttpRequest {
 public:
  bool IsValid() const { return false; }
  void Release() {}
};

}  // namespace qoz

namespace qoz::qot {

class CDynamicMemOutputStream;

// What a caller fills in to start a request (the GET start reads the fields up to the secure flag).
struct THttpRequestDesc {
  u16 mPort = 0;  // 0: the scheme's default (80 for http)
  const char* mProtocol = nullptr;
  const char* mUserAgent = nullptr;
  s32 mMaxAttempts = 0;
  s32 mSpare = 0;
  s32 mTimeOutMs = 0;
  const char* mContentType = nullptr;
  u8 mSecure = 0;
  const char* mSOAPAction = nullptr;
  const char* mConnection = nullptr;
  const char* mCacheControl = nullptr;
  const char* mPragma = nullptr;
  const char* mST = nullptr;
  const char* mMAN = nullptr;
  s32 mMX = 0;
};

// The text callers show when a request cannot be made: "HTTP is not available".
const char* GetHttpUnavailableText();
// False: this build has no HTTP client.
bool IsHttpAvailable();

// Each empties the handle and answers false.
bool StartHttpRequest(qotHttpRequest& out, const char* url, const THttpRequestDesc& desc);
bool StartHttpPOSTRequest(qotHttpRequest& out, const char* url, const CDynamicMemOutputStream& body,
                          const THttpRequestDesc& desc);
bool StartHttpMCASTRequest(qotHttpRequest& out, const char* url, const THttpRequestDesc& desc);

}  // namespace qoz::qot
