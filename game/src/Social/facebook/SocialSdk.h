#pragma once
// The game's own client of the social network: sessions with their token cache, Graph requests and
// the feed and requests dialogs, spoken over HTTP(S) to the base URL of the application's
// configuration ("SocialNetwork"/"BaseURL"; the environment's QOZ_SOCIAL_URL wins). Plain HTTP goes
// only to this machine; any other host is reached over TLS, checked by the socket layer.
//
// Everything runs on the main thread: a request's answer comes through the engine's HTTP
// connection in the network update, and its handler is called there. Answers are outside data: a
// body is bounded before it is parsed, and the readers below bound rows, texts and pictures.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/net/http/qotNetConnectionHttp.h"

namespace qoz::social::sdk {

using TText = dtl::basic_string<char>;
using TTexts = dtl::vector<TText>;
using TParams = dtl::vector<dtl::pair<TText, TText>>;

// Bounds of what the network may send.
constexpr u32 kMaxAnswerBytes = 4u << 20;
constexpr u32 kMaxPictureBytes = 1u << 20;
constexpr u32 kMaxRows = 10000;
constexpr u32 kMaxNameBytes = 256;
constexpr u32 kMaxIdBytes = 32;
constexpr u32 kMaxTokenBytes = 512;
constexpr u32 kMaxPermissions = 16;
// Pictures downloading at once; the rest wait their turn.
constexpr u32 kMaxPicturesInFlight = 4;

// The session's states, as the back ends tell them apart.
enum ESessionState : s32 {
  kCreated = 0,
  kCreatedTokenLoaded = 1,
  kOpening = 2,
  kOpen = 3,
  kOpenTokenExtended = 4,
  kClosedLoginFailed = 5,
  kClosed = 6,
};

// A failed request or dialog: null pointers mean no error.
struct TError {
  s32 mCode = 0;
  TText mMessage;
  // The login was refused because the system's settings forbid the application.
  bool mAppDisabledBySettings = false;
};

// Dialog results.
enum EDialogResult : s32 { kDialogCompleted = 0, kDialogNotCompleted = 1 };

// ---- readers of the answers (outside data; also the fuzz target's) ----
struct TFriendRow {
  TText mId;
  TText mName;
  TText mPresence;  // empty when absent or null
};
// The rows of the "frienddetails" result set of an FQL answer, at most kMaxRows; a row without a
// usable "uid" is skipped, names are cut to kMaxNameBytes at a character boundary. false when the
// answer is not a JSON object; found tells whether a "frienddetails" element was there.
bool ReadFriendRows(const u8* body, u32 size, dtl::vector<TFriendRow>& out, bool& found);
// "id" and "name" of /me; false without an id.
bool ReadUser(const u8* body, u32 size, TText& id, TText& name);
// The login's "access_token", "expires" (seconds from now) and "permissions"; false without a token.
bool ReadToken(const u8* body, u32 size, TText& token, s64& expiresIn, TTexts& permissions);
// A dialog's answer: completed with "post_id" or "request", not completed with "cancelled"; -1 else.
s32 ReadDialogResult(const u8* body, u32 size);
// The answer's "error" object: its code, message and whether it names the settings refusal.
void ReadError(const u8* body, u32 size, TError& out);
// A text that is one whole id: 1 to kMaxIdBytes digits.
bool IsDigitsId(const char* id);
// The token cache file's text: false (outputs untouched) unless it is well formed.
bool ReadTokenCache(const char* text, u32 size, TText& appId, TText& token, s64& expiry, TTexts& permissions);

class CSession;
using TSessionPtr = dtl::CRefPtr<CSession>;

// Called for every state change the session reports while opening and afterwards.
using TSessionHandler = dtl::delegate<void(CSession*, s32 state, const TError* error)>;

class CSession : public dtl::CRefCount {
 public:
  // A session for the application with the permissions; takes the cached token when the cache holds
  // one of the same application that has not expired.
  CSession(const char* appId, const TTexts& permissions);
  ~CSession() override;

  s32 GetState() const { return mState; }
  const TText& GetAppId() const { return mAppId; }
  const TText& GetAccessToken() const { return mToken; }
  s64 GetExpiry() const { return mExpiry; }
  const TTexts& GetPermissions() const { return mPermissions; }
  bool IsOpen() const { return mState == kOpen || mState == kOpenTokenExtended; }

  // Opens the session: from the cached token, else through the login (the player the network's
  // login page shows). loginBehaviour is kept for the caller's record.
  void Open(s32 loginBehaviour, const TSessionHandler& handler);
  // Adds permissions to an open session; the handler gets kOpenTokenExtended or the error.
  void RequestNewPublishPermissions(const TTexts& permissions, s32 audience, const TSessionHandler& handler);
  // Closes the session and forgets its token, in memory and in the cache file. Says nothing to the
  // handler: the closing side knows.
  void CloseAndClearTokenInformation();
  void Close();

  // Test and SDK use: the session as a cached session of the file would be.
  void SetState(s32 state) { mState = state; }

 private:
  friend class CSdk;
  void OnLogin(s32 status, const u8* body, u32 size);
  void OnPermissions(s32 status, const u8* body, u32 size);
  // Takes the token of a login or permissions answer (and caches it); false with the error.
  bool TakeToken(s32 status, const u8* body, u32 size, TError& error);
  void Report(s32 state, const TError* error, const TSessionHandler& handler);

  TText mAppId;
  TTexts mPermissions;
  TText mToken;
  s64 mExpiry = 0;
  s32 mState = kCreated;
  TSessionHandler mHandler;
  TSessionHandler mPermissionsHandler;
};

// One answer: the HTTP status (-1 when none came) and the body.
struct TAnswer {
  s32 mStatus = -1;
  const u8* mBody = nullptr;
  u32 mSize = 0;
  const char* mFailure = "";
};
using TAnswerHandler = dtl::delegate<void(const TAnswer&, void* user)>;

class CSdk {
 public:
  static CSdk* Get();
  static bool Exists();
  static void Shutdown();

  CSdk();
  ~CSdk();
  CSdk(const CSdk&) = delete;
  CSdk& operator=(const CSdk&) = delete;

  // The network's base URL ("http://127.0.0.1:8310/social"); read from the configuration on first
  // use when not set.
  void SetBaseURL(const char* url);
  const TText& GetBaseURL();

  // The session the dialogs and requests use; a session of the cache file when none was set and
  // the cache holds one (the permissions it was granted).
  CSession* GetActiveSession();
  void SetActiveSession(CSession* session);
  // The cache file's path (the save folder's "SocialSession.txt").
  static bool CachePath(char* out, u32 size);
  static void ClearCache();
  static bool LoadCache(TText& appId, TText& token, s64& expiry, TTexts& permissions);
  static void WriteCache(const CSession& session);

  // GET base + path ("?" query of the parameters and the active session's token); POST sends them
  // form-encoded. The owner's handlers are forgotten by Cancel(owner). false when nothing started.
  bool Get(const char* path, const TParams& params, bool withToken, const void* owner, const TAnswerHandler& done,
           void* user, u32 maxBytes = kMaxAnswerBytes);
  bool Post(const char* path, const TParams& params, bool withToken, const void* owner, const TAnswerHandler& done,
            void* user, u32 maxBytes = kMaxAnswerBytes);
  // A picture download: waits its turn behind kMaxPicturesInFlight others.
  void GetPicture(const char* id, const void* owner, const TAnswerHandler& done, void* user);
  void Cancel(const void* owner);
  u32 GetRequestsInFlight() const { return mCalls.size(); }
  u32 GetPicturesWaiting() const { return mPictureQueue.size() - mPictureHead; }

  static TText Encode(const char* text);

 private:
  struct TCall;
  struct TWaitingPicture {
    TText mId;
    const void* mOwner;
    TAnswerHandler mDone;
    void* mUser;
  };
  bool Start(bool post, const char* path, const TParams& params, bool withToken, const void* owner,
             const TAnswerHandler& done, void* user, u32 maxBytes, bool picture);
  void OnHttp(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer, void* user);
  void Finish(TCall* call, const TAnswer& answer);
  void StartWaitingPictures();

  TText mBaseURL;
  bool mBaseRead = false;
  bool mCacheTried = false;
  TSessionPtr mActive;
  dtl::vector<TCall*> mCalls;
  dtl::vector<TWaitingPicture> mPictureQueue;
  u32 mPictureHead = 0;  // the first picture of mPictureQueue still waiting
  u32 mPicturesInFlight = 0;
};

}  // namespace qoz::social::sdk
