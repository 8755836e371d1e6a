#pragma once
// The engine's HTTP client: opens a TCP, TLS or plain multicast socket to the request's host, writes
// the request text itself, reads the response into a result and reports to result delegates.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/net/http/qotHttpRequest.h"
#include "qot/net/http/qotHttpResult.h"
#include "qot/net/qotNetSocket.h"
#include "qot/tasks/CTask.h"

namespace qoz::qot {
class CNetConnectionHttp;
}

namespace qoz {

class qotNetConnectionHttp {
 public:
  enum EResult : s32 {
    eResult_Connected = 0,
    eResult_Failed = 1,
    eResult_TimeOut = 3,
    eResult_MoreData = 4,
    eResult_Complete = 5,
    eResult_BadResponse = 6,
  };
  using TResultDelegate = dtl::delegate<void(qotNetConnectionHttp&, EResult, qotHttpResult*, void*)>;

  qotNetConnectionHttp() = default;
  explicit qotNetConnectionHttp(qot::CNetConnectionHttp* connection);

  // Each releases what the handle held and makes a connection of its kind: plain, JSON, XML or
  // multicast result. False only when memory is short.
  bool Request(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace, const void* user, u32 size);
  bool RequestJSON(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace, const void* user,
                   u32 size);
  bool RequestXML(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace, const void* user,
                  u32 size);
  // The headers collected from each multicast answer, by name.
  bool RequestMCAST(const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace, const void* user,
                    u32 size, const dtl::vector<qot::HashStringNS>& names);
  // Writes the request once the socket is ready; the owner calls it on result 0.
  void Start() const;

  bool IsValid() const { return mConnection.get() != nullptr; }
  void Reset() { mConnection.reset(); }
  qot::CNetConnectionHttp* Get() const { return mConnection.get(); }

 private:
  bool Make(s32 kind, const qotHttpRequest& request, const TResultDelegate& delegate, s32 trace, const void* user,
            u32 size);

  dtl::CRefPtr<qot::CNetConnectionHttp> mConnection;
};

}  // namespace qoz

namespace qoz::qot {

enum EHttpConnectionState : s32 {
  eHttpState_Created = 0,
  eHttpState_Complete = 1,
  eHttpState_Started = 2,
  eHttpState_Written = 3,
  eHttpState_Failed = 4,
};

// Bounds on what a server may send. A header or body beyond them fails the request (result 6);
// an announced length beyond the body's bound fails it before any body byte is kept.
// mMaxReadBytesPerUpdate bounds what one connection takes from its socket in one update, so that a
// peer sending without end costs a frame no more than that; the rest waits for the next update.
struct THttpLimits {
  u32 mMaxHeaderBytes = 64 * 1024;
  u32 mMaxBodyBytes = 64 * 1024 * 1024;
  u32 mMaxReadBytesPerUpdate = 256 * 1024;
};
void SetHttpLimits(const THttpLimits& limits);
const THttpLimits& GetHttpLimits();

class CNetConnectionHttp : public dtl::CRefCount {
 public:
  using TResultDelegate = qotNetConnectionHttp::TResultDelegate;
  static constexpr u32 kReceiveBufferSize = 32768;
  static constexpr u64 kMCastWindowMs = 5000;

  ~CNetConnectionHttp() override;

  virtual void Close();
  virtual s32 GetZero() const { return 0; }
  virtual HashStringNS GetEmptyName() const { return HashStringNS(); }
  virtual void HandleDatagram(const u8* bytes, u32 size) { (void)bytes, (void)size; }
  virtual bool CreateResult(qotHttpResult& result);

  void Init(s32 kind, const qotHttpRequest& request, const void* user, u32 size, const TResultDelegate& delegate,
            s32 trace);
  void Start();
  // One piece of response bytes, as the reader takes them from the socket; true when it completed
  // the response. Public for the fuzz target.
  bool ProcessPiece(const u8* bytes, u32 size);
  // The request text as it goes out, all writes together; false for a request that cannot be
  // written (none, or unsafe texts).
  bool BuildRequestText(dtl::vector<u8>& out) const;

  qotHttpResult mResult;
  s32 mKind = eHttpResult_Plain;
  bool mOpen = false;
  qotHttpRequest mRequest;
  qotNetSocket mSocket;
  dtl::vector<u8> mReceiveBuffer;
  u64 mActivity = 0;
  u64 mMCastSent = 0;
  dtl::vector<u8> mUserData;
  s32 mAttempts = 0;
  // What the socket said about the last failed attempt (a refused certificate), for the result.
  dtl::string mSocketError;
  bool mChunked = false;
  u32 mChunkLeft = 0;
  bool mSizeLinePending = false;
  bool mSkipLineEnd = false;
  u32 mSkipLeft = 0;
  dtl::string mSizeLine;
  bool mHeaderComplete = false;
  bool mHeaderParsed = false;
  s32 mState = eHttpState_Created;
  qotTask mTask;
  TResultDelegate mOwner;
  dtl::vector<TResultDelegate> mDelegates;
  s32 mTrace = 0;

 protected:
  void Report(qotNetConnectionHttp::EResult result);
  // Fails the response as bad (result 6) with the error text; the connection stops reading.
  void Refuse(const char* error);

 private:
  int Update(int run, qotTask task, dtl::any_ptr& parameter);
  void Connect();
  void WriteRequest();
  // Forgets all of an earlier attempt's response: a request written again reads a new one.
  void ResetResponse();
  // True when the response completed or the connection stopped reading. Reads at most the update's
  // budget, or, with drain, all the socket still holds (a closed socket holds a bounded rest).
  bool Read(bool drain = false);
  // Keeps the connection alive while its own code runs. Counted, so that the connection can tell
  // when nobody else holds it any more: its owner let it go, and nothing more is read.
  struct TSelfHold {
    explicit TSelfHold(CNetConnectionHttp* connection);
    ~TSelfHold();
    CNetConnectionHttp* mConnection;
  };
  bool Released() const { return GetRefCount() <= s32(mSelfHolds); }
  // Ends a connection its owner let go: the socket is closed at once.
  void StopReading();
  void OnSocket(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  bool ParseHeader();
  // Decodes chunked body bytes; true once the last chunk's size line was read.
  bool DecodeChunked(const u8* bytes, u32 size);
  void Complete();

  bool mDone = false;
  u32 mSelfHolds = 0;
};

class CNetConnectionHttpMCAST : public CNetConnectionHttp {
 public:
  void Close() override;
  void HandleDatagram(const u8* bytes, u32 size) override;

  dtl::vector<HashStringNS> mNames;
};

}  // namespace qoz::qot
