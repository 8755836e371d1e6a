#pragma once
// The common base of the URL services (file downloader and checker, URL shortener and expander):
// a game module that makes one HTTP exchange at a time over an engine socket and reports its
// outcome to the game states as "URL_Service_OK" or "URL_Service_Error" (the texts of an error in
// the settings under "HTTPGet_ErrorMsg" and "HTTPGet_ErrorTxt"). Everything runs in Update on the
// main thread and never waits: each step reads what the socket has ready. The server is outside
// the game: its answer is bounded (CHttpAnswer), and an exchange silent for 15 s ends as an error.
// Plain HTTP goes only to this machine; any other host is reached over TLS, its certificate and
// name checked by the socket layer.
#include "Social/url/CHttpAnswer.h"
#include "gut/IGameModule.h"
#include "qot/dtl/delegate.h"
#include "qot/net/qotNetSocket.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CGameStates;
class CSettings;
class resLock;
}  // namespace qoz

namespace qoz::social::url {

class CURLService : public IGameModule {
 public:
  using TText = dtl::basic_string<char>;
  using NS = qot::HashStringNS;

  enum EState : u32 { kIdle = 0, kConnect = 1, kSend = 2, kStart = 3, kReceive = 4, kComplete = 5 };
  // An exchange with no progress for this long ends as an error.
  static constexpr u32 kSilenceMs = 15000;
  // How much one Update reads at most, so that a fast server never stalls a frame: at most this
  // many bytes (at 60 Hz over 90 MB/s), and no read that would, taking as long as the longest one
  // before it, end past kReadMicroseconds of the frame (a slow or busy machine reads less a frame
  // instead of taking longer). A streamed body is only handed on within the same budget: its file
  // is written by a thread of its own.
  static constexpr u32 kReadPerUpdate = 1536u * 1024u;
  static constexpr u32 kReadMicroseconds = 900;

  explicit CURLService(CGameStates* states);
  ~CURLService() override;

  void End() override;
  void Update(u32 elapsed) override;

  // Read by the queue's executors.
  bool IsDone() const { return mDone; }
  bool IsError() const { return mError; }
  u32 GetState() const { return mState; }
  s32 GetStatus() const { return mStatus; }
  s32 GetContentLength() const { return mContentLength; }
  const NS& GetLastError() const { return mLastError; }
  const TText& GetHost() const { return mHost; }
  u16 GetPort() const { return mPort; }

  // The "Host" header's value: the host, with the port when it is not the scheme's own (80 for
  // plain HTTP, 443 over TLS), as HTTP/1.1 asks.
  static TText HostField(const char* host, u16 port);
  // The application's settings table the services read their parameters from and write their
  // errors to; null without an application.
  static CSettings* GetSettings();
  // Plain HTTP is used only towards these: "localhost" and 127.x.x.x.
  static bool IsLoopback(const char* host);
  // The 33 characters of the table become %XX (upper-case hex); every other byte passes unchanged.
  static TText EncodeURL(const char* text);
  // The text of the key in the dictionary, else in its nested dictionaries (and the dictionaries
  // in its lists) in member order, the first found; false when none holds it as a string or id.
  static bool FindKey(const resLock& dictionary, const char* key, TText& out);

 protected:
  // Writes the whole request; false when a piece was not sent whole.
  virtual bool SendRequest() = 0;
  // Consumes the body (mResponse) and reports the outcome.
  virtual void OnResponseComplete() = 0;
  virtual void SetupHost() = 0;
  // A 200 answer must carry a body.
  virtual bool ExpectsBody() = 0;
  // The bound of the body this service takes.
  virtual u32 GetMaxBody() const = 0;
  // The exchange is a HEAD (its answer has no body).
  virtual bool IsHeadRequest() const { return false; }
  // A service that streams takes the body of a 200 answer as it arrives (OpenBody once, then
  // WriteBody per piece, false on failure) instead of in mResponse; DropBody ends an unfinished
  // one (an error or a new exchange) leaving nothing behind.
  virtual bool StreamsBody() const { return false; }
  virtual bool OpenBody() { return true; }
  virtual bool WriteBody(const u8* data, u32 n) {
    (void)data;
    (void)n;
    return true;
  }
  virtual void DropBody() {}
  // A streaming service may lend its own storage for the body's next bytes, so they are received
  // straight where they are kept: BodyPiece lends room bytes (null: no room now, the bytes stay in
  // the socket; false: the body cannot be stored), TakeBodyPiece takes the first n of them as the
  // next piece (0 gives the storage back; false on failure).
  virtual bool BodyPiece(u8*& storage, u32& room) {
    storage = nullptr;
    room = 0;
    return true;
  }
  virtual bool TakeBodyPiece(u32 n) { return n == 0; }
  // Brackets a frame's reading: what a streaming service hands on meanwhile may wait for its end.
  virtual void HoldBody(bool hold) { (void)hold; }
  // The body bytes a streaming service takes now (what it cannot take stays in the socket), handed
  // in pieces of at least minPiece bytes but the last of an Update.
  virtual u32 BodyRoom(u32 minPiece) const {
    (void)minPiece;
    return kReadPerUpdate;
  }
  // A streamed body whose last pieces are still on their way to storage: the outcome waits for them
  // (OnResponseComplete is asked again at the next Update, for at most kSilenceMs).
  virtual bool BodyPending() const { return false; }
  // Called by a streaming service when its body cannot be stored.
  virtual void BodyWriteError() { ReportError("Can't write the file", ""); }

  void AddTrigger(const NS& name, const dtl::delegate<void()>& callback);
  void RaiseAction(const NS& name);
  void ReportSuccess();
  void ReportError(const char* message, const char* text);
  // One piece of the request, sent whole or not at all; the pieces in order, until one is not.
  bool SendPiece(const TText& piece);
  bool SendPieces(const dtl::vector<TText>& pieces);
  // A start handler's last step: the exchange (re)starts at the next Update.
  void Begin() { mState = kStart; }
  void ReleaseResponse();

  // The fields in the order the service keeps them.
  TText mHost;
  u16 mPort = 0;
  bool mError = false;
  NS mLastError;
  s32 mContentLength = -1;
  s32 mStatus = -1;
  bool mDone = false;
  qotNetSocket mSocket;
  u32 mState = kIdle;
  dtl::vector<u8> mResponse;
  dtl::vector<NS> mTriggerNames;
  CGameStates* mGameStates = nullptr;
  s32 mHeaderEnd = -1;

 private:
  void StepStart();
  void StepConnect();
  void StepSend();
  void StepReceive();
  // The connection could not be made or was lost before an answer: the error, once.
  void ConnectionError(const char* message);
  // The answer failed its checks or the status is not one the service takes.
  void HeaderError(const char* text);
  void CloseSocket();
  // Hands the body received so far to a streaming service; false once it failed (reported).
  bool StreamBody();
  // One read straight into the streaming service's storage: 1 read, 0 nothing read (drained: the
  // socket had nothing; full: the service had no room), -1 the answer passed its bound, -2 failed
  // (reported).
  s32 ReceiveIntoBody(u32& budget, bool& drained);
  // The outcome of a streamed answer that is whole, unless its body is still being stored.
  void CompleteStreamed();

  CHttpAnswer mAnswer;
  bool mBodyOpen = false;
  u32 mSilentMs = 0;
  bool mReconnected = false;
};

}  // namespace qoz::social::url
