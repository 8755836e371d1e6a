#pragma once
// qoz::CRestApi: one REST request (a GET, or a POST with a JSON body) over the engine's HTTP
// connection, with its own small state machine that the owning module polls every update. The
// result handler is called exactly once, from a poll, with the parsed JSON answer, an error flag
// and the caller's tag.
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz {

class CRestApi {
 public:
  using THandler = dtl::delegate<void(res::CEditResRef& response, bool error, s32 tag)>;

  enum EState : s32 {
    eState_Created = 0,
    eState_Ready = 1,
    eState_Waiting = 2,
    eState_Answered = 3,
    eState_Failed = 4,
    eState_TimedOut = 5,
    eState_Finished = 6,
    eState_FinishedFailed = 7,
  };
  enum EMethod : s32 { eMethod_None = 0, eMethod_GET = 1, eMethod_POST = 2 };

  static constexpr s32 kDefaultTimeOut = 7000;
  // An answer is read whole into memory and parsed: a bigger one, or one nesting deeper, is a
  // failed request.
  static constexpr u32 kMaxAnswerBytes = 4u << 20;
  static constexpr u32 kMaxAnswerDepth = 64;

  CRestApi();
  ~CRestApi();
  CRestApi(const CRestApi&) = delete;
  CRestApi& operator=(const CRestApi&) = delete;

  void PrepareGet(const char* url, u16 port, s32 timeOut, s32 tag, const THandler& handler);
  // The body is written as JSON text now; an empty or unconvertible body writes "{}".
  void PreparePost(const char* url, u16 port, s32 timeOut, s32 tag, const THandler& handler,
                   const res::CEditResRef& body);
  // The credential the request carries as "Authorization: Bearer <text>" (none when empty).
  void SetBearer(const char* text) { mBearer = text ? text : ""; }
  // A smaller bound of this request's answer (never above kMaxAnswerBytes); a bigger answer fails.
  void SetMaxAnswerBytes(u32 bytes) { mMaxAnswerBytes = bytes < kMaxAnswerBytes ? bytes : kMaxAnswerBytes; }
  // One step with the milliseconds since the last; false once the request is finished.
  bool Poll(u32 ms);
  // An answer's body into the response: false (response emptied) for a body that is too big, nests
  // too deep or is not JSON.
  static bool ReadAnswer(const u8* body, u32 size, res::EditRes& response);

  s32 GetState() const { return mState; }
  s32 GetMethod() const { return mMethod; }
  s32 GetTimeOut() const { return mTimeOut; }
  s32 GetTag() const { return mTag; }
  u16 GetPort() const { return mPort; }
  bool HasFailed() const { return mFailed != 0; }
  // The URL until the request starts (it is cleared then).
  const char* GetUrl() const { return mUrl.c_str(); }
  // The credential the request carries ("" when none).
  const char* GetBearer() const { return mBearer.c_str(); }
  // The JSON text of a POST body, NUL-terminated.
  const char* GetBodyText() const;

 private:
  void OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer,
                    void* user);
  void Start();

  s32 mState = eState_Created;
  s32 mMethod = eMethod_None;
  s32 mElapsed = 0;
  s32 mTimeOut = kDefaultTimeOut;
  u8 mFailed = 0;
  qotNetConnectionHttp mConnection;
  dtl::string mUrl;
  dtl::string mBearer;
  u16 mPort = 0;
  qot::CDynamicMemOutputStream mBody;
  res::EditRes mResponse;
  s32 mTag = 0;
  THandler mHandler;
  qot::HashStringNS mErrorKey;
  // The server answered with a status other than 200: the answer, when it comes, is a failure.
  bool mStatusError = false;
  u32 mMaxAnswerBytes = kMaxAnswerBytes;
};

}  // namespace qoz
