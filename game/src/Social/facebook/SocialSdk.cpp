#include "Social/facebook/SocialSdk.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Social/url/CURLService.h"
#include "gut/CGameApp.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::social::sdk {

namespace {

CSdk* gSdk = nullptr;
u32 gSerial = 0;

constexpr const char* kCacheName = "SocialSession.txt";
constexpr u32 kMaxCacheBytes = 4096;

struct TJson {
  cJSON* mRoot = nullptr;
  TJson(const u8* body, u32 size) {
    if (body && size > 0 && size <= kMaxAnswerBytes)
      mRoot = cJSON_ParseWithLength(reinterpret_cast<const char*>(body), size);
  }
  ~TJson() { cJSON_Delete(mRoot); }
  TJson(const TJson&) = delete;
  TJson& operator=(const TJson&) = delete;
  bool IsObject() const { return cJSON_IsObject(mRoot); }
};

// The text cut to the bound at a character boundary (a UTF-8 continuation byte is never first).
TText Bounded(const char* text, u32 bound) {
  if (!text) return TText();
  u32 length = sal::StrLen(text);
  if (length > bound) {
    length = bound;
    while (length > 0 && (u8(text[length]) & 0xC0) == 0x80) --length;
  }
  return TText(text, length);
}

// An id as text: a string of at most kMaxIdBytes, or a whole number below 2^53 written in digits.
bool IdText(const cJSON* item, TText& out) {
  if (cJSON_IsString(item) && item->valuestring) {
    const u32 n = sal::StrLen(item->valuestring);
    if (n == 0 || n > kMaxIdBytes) return false;
    out = item->valuestring;
    return true;
  }
  if (!cJSON_IsNumber(item)) return false;
  const double v = item->valuedouble;
  if (!std::isfinite(v) || v < 0 || v >= 9007199254740992.0 || v != std::floor(v)) return false;
  char digits[32];
  sal::SPrintf(digits, s32(sizeof digits), "%llu", static_cast<unsigned long long>(v));
  out = digits;
  return true;
}

const char* StringOf(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : nullptr;
}

// The text begins with the prefix, letters in any case.
bool HasPrefix(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || sal::ToLower(u8(*text)) != sal::ToLower(u8(*prefix))) return false;
  return true;
}

bool IsLoopbackURL(const TText& url, bool& secure) {
  const char* text = url.c_str();
  secure = HasPrefix(text, "https://");
  if (!secure && !HasPrefix(text, "http://")) return false;
  const char* host = text + (secure ? 8 : 7);
  char name[256];
  u32 n = 0;
  while (host[n] && host[n] != '/' && host[n] != ':' && n + 1 < sizeof name) name[n] = host[n], ++n;
  name[n] = 0;
  return url::CURLService::IsLoopback(name);
}

}  // namespace

// ---- readers ----

bool IsDigitsId(const char* id) {
  if (!id || !id[0]) return false;
  u32 n = 0;
  for (; id[n]; ++n)
    if (id[n] < '0' || id[n] > '9' || n >= kMaxIdBytes) return false;
  return true;
}

bool ReadFriendRows(const u8* body, u32 size, dtl::vector<TFriendRow>& out, bool& found) {
  out.clear();
  found = false;
  TJson json(body, size);
  if (!json.IsObject()) return false;
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(json.mRoot, "data");
  const cJSON* element = nullptr;
  const cJSON* elements = cJSON_IsArray(data) ? data : nullptr;
  cJSON_ArrayForEach(element, elements) {
    const char* name = StringOf(element, "name");
    if (!name || sal::StrCmp(name, "frienddetails") != 0) continue;
    found = true;
    const cJSON* rows = cJSON_GetObjectItemCaseSensitive(element, "fql_result_set");
    const cJSON* row = nullptr;
    const cJSON* rowList = cJSON_IsArray(rows) ? rows : nullptr;
    cJSON_ArrayForEach(row, rowList) {
      if (out.size() >= kMaxRows) break;
      TFriendRow friendRow;
      if (!cJSON_IsObject(row) || !IdText(cJSON_GetObjectItemCaseSensitive(row, "uid"), friendRow.mId)) continue;
      friendRow.mName = Bounded(StringOf(row, "name"), kMaxNameBytes);
      friendRow.mPresence = Bounded(StringOf(row, "online_presence"), kMaxNameBytes);
      out.push_back(friendRow);
    }
    break;
  }
  return true;
}

bool ReadUser(const u8* body, u32 size, TText& id, TText& name) {
  TJson json(body, size);
  TText readId;
  if (!json.IsObject() || !IdText(cJSON_GetObjectItemCaseSensitive(json.mRoot, "id"), readId)) return false;
  id = readId;
  name = Bounded(StringOf(json.mRoot, "name"), kMaxNameBytes);
  return true;
}

bool ReadToken(const u8* body, u32 size, TText& token, s64& expiresIn, TTexts& permissions) {
  TJson json(body, size);
  if (!json.IsObject()) return false;
  const char* readToken = StringOf(json.mRoot, "access_token");
  if (!readToken || !readToken[0] || sal::StrLen(readToken) > kMaxTokenBytes) return false;
  token = readToken;
  const cJSON* expires = cJSON_GetObjectItemCaseSensitive(json.mRoot, "expires");
  // A token without a usable lifetime lasts the hour a login page gives one.
  expiresIn = cJSON_IsNumber(expires) && std::isfinite(expires->valuedouble) && expires->valuedouble > 0 &&
                      expires->valuedouble < 1e9
                  ? s64(expires->valuedouble)
                  : 3600;
  permissions.clear();
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(json.mRoot, "permissions");
  const cJSON* item = nullptr;
  const cJSON* items = cJSON_IsArray(list) ? list : nullptr;
  cJSON_ArrayForEach(item, items) {
    if (permissions.size() >= kMaxPermissions) break;
    if (cJSON_IsString(item) && item->valuestring[0]) permissions.push_back(Bounded(item->valuestring, 64));
  }
  return true;
}

s32 ReadDialogResult(const u8* body, u32 size) {
  TJson json(body, size);
  if (!json.IsObject()) return -1;
  if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(json.mRoot, "cancelled"))) return kDialogNotCompleted;
  if (cJSON_GetObjectItemCaseSensitive(json.mRoot, "post_id") || cJSON_GetObjectItemCaseSensitive(json.mRoot, "request"))
    return kDialogCompleted;
  return -1;
}

void ReadError(const u8* body, u32 size, TError& out) {
  TJson json(body, size);
  const cJSON* error = json.IsObject() ? cJSON_GetObjectItemCaseSensitive(json.mRoot, "error") : nullptr;
  if (!cJSON_IsObject(error)) return;
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(error, "code");
  if (cJSON_IsNumber(code) && std::isfinite(code->valuedouble) && std::fabs(code->valuedouble) < 1e9)
    out.mCode = s32(code->valuedouble);
  out.mMessage = Bounded(StringOf(error, "message"), kMaxNameBytes);
  const char* reason = StringOf(error, "reason");
  out.mAppDisabledBySettings = reason && sal::StrCmp(reason, "system_settings_disallow_app") == 0;
}

bool ReadTokenCache(const char* text, u32 size, TText& appId, TText& token, s64& expiry, TTexts& permissions) {
  if (!text || size == 0 || size > kMaxCacheBytes) return false;
  // Four lines: application, token, expiry (seconds since 1970), permissions separated by commas.
  TText lines[4];
  u32 line = 0;
  for (u32 i = 0; i < size; ++i) {
    if (text[i] == '\n') {
      if (++line >= 4) break;
      continue;
    }
    if (u8(text[i]) < 32 || text[i] == 127) return false;
    lines[line].push_back(text[i]);
  }
  if (line < 3 || lines[0].empty() || lines[1].empty() || lines[1].size() > kMaxTokenBytes || lines[2].empty() ||
      lines[2].size() > 18)
    return false;
  s64 readExpiry = 0;
  for (char c : lines[2]) {
    if (c < '0' || c > '9') return false;
    readExpiry = readExpiry * 10 + (c - '0');
  }
  TTexts readPermissions;
  TText current;
  for (u32 i = 0; i <= lines[3].size(); ++i) {
    const char c = i < lines[3].size() ? lines[3][i] : ',';
    if (c != ',') {
      current.push_back(c);
      continue;
    }
    if (!current.empty() && readPermissions.size() < kMaxPermissions) readPermissions.push_back(current);
    current.clear();
  }
  appId = lines[0];
  token = lines[1];
  expiry = readExpiry;
  permissions = readPermissions;
  return true;
}

// ---- the session ----

CSession::CSession(const char* appId, const TTexts& permissions) : mAppId(appId ? appId : ""), mPermissions(permissions) {
  TText cachedApp, token;
  s64 expiry = 0;
  TTexts cachedPermissions;
  if (!CSdk::LoadCache(cachedApp, token, expiry, cachedPermissions)) return;
  if (cachedApp != mAppId || expiry <= s64(std::time(nullptr))) return;
  mToken = token;
  mExpiry = expiry;
  mPermissions = cachedPermissions;
  mState = kCreatedTokenLoaded;
}

CSession::~CSession() {
  if (CSdk::Exists()) CSdk::Get()->Cancel(this);
}

void CSession::Report(s32 state, const TError* error, const TSessionHandler& handler) {
  mState = state;
  // The handler may let the session go: it is held until the call returns.
  TSessionPtr hold(this);
  if (handler) handler(this, state, error);
}

void CSession::Open(s32 loginBehaviour, const TSessionHandler& handler) {
  (void)loginBehaviour;
  mHandler = handler;
  if (mState == kCreatedTokenLoaded) {
    Report(kOpen, nullptr, mHandler);
    return;
  }
  if (mState != kCreated) return;
  mState = kOpening;
  TText scope;
  for (u32 i = 0; i < mPermissions.size(); ++i) scope += (i ? "," : "") + mPermissions[i];
  TParams params;
  params.push_back({TText("client_id"), mAppId});
  params.push_back({TText("scope"), scope});
  if (!CSdk::Get()->Post("/oauth/access_token", params, false, this,
                         TAnswerHandler([](const TAnswer& answer, void* user) {
                           static_cast<CSession*>(user)->OnLogin(answer.mStatus, answer.mBody, answer.mSize);
                         }),
                         this)) {
    TError error;
    error.mMessage = "the social network is not configured";
    Report(kClosedLoginFailed, &error, mHandler);
  }
}

bool CSession::TakeToken(s32 status, const u8* body, u32 size, TError& error) {
  TText token;
  s64 expiresIn = 0;
  TTexts granted;
  if (status == 200 && ReadToken(body, size, token, expiresIn, granted)) {
    mToken = token;
    mExpiry = s64(std::time(nullptr)) + expiresIn;
    if (!granted.empty()) mPermissions = granted;
    CSdk::WriteCache(*this);
    return true;
  }
  error.mCode = status;
  ReadError(body, size, error);
  if (error.mMessage.empty()) error.mMessage = status < 0 ? "no answer from the social network" : "the login failed";
  return false;
}

void CSession::OnLogin(s32 status, const u8* body, u32 size) {
  TError error;
  if (TakeToken(status, body, size, error)) Report(kOpen, nullptr, mHandler);
  else Report(kClosedLoginFailed, &error, mHandler);
}

void CSession::RequestNewPublishPermissions(const TTexts& permissions, s32 audience, const TSessionHandler& handler) {
  (void)audience;
  mPermissionsHandler = handler;
  TText scope;
  for (u32 i = 0; i < permissions.size(); ++i) scope += (i ? "," : "") + permissions[i];
  TParams params;
  params.push_back({TText("scope"), scope});
  if (!IsOpen() || !CSdk::Get()->Post("/oauth/permissions", params, true, this,
                                      TAnswerHandler([](const TAnswer& answer, void* user) {
                                        static_cast<CSession*>(user)->OnPermissions(answer.mStatus, answer.mBody,
                                                                                     answer.mSize);
                                      }),
                                      this)) {
    TError error;
    error.mMessage = "the session is not open";
    Report(mState, &error, mPermissionsHandler);
  }
}

void CSession::OnPermissions(s32 status, const u8* body, u32 size) {
  TError error;
  if (TakeToken(status, body, size, error)) Report(kOpenTokenExtended, nullptr, mPermissionsHandler);
  else Report(mState, &error, mPermissionsHandler);
}

void CSession::CloseAndClearTokenInformation() {
  CSdk::ClearCache();
  mToken.clear();
  mExpiry = 0;
  Close();
}

void CSession::Close() {
  if (CSdk::Exists()) CSdk::Get()->Cancel(this);
  mState = kClosed;
}

// ---- the client ----

struct CSdk::TCall {
  u32 mSerial = 0;
  qotNetConnectionHttp mConnection;
  const void* mOwner = nullptr;
  TAnswerHandler mDone;
  void* mUser = nullptr;
  u32 mMaxBytes = 0;
  bool mPicture = false;
};

CSdk* CSdk::Get() {
  if (!gSdk) gSdk = cfg::CreateObject<CSdk>(0);
  return gSdk;
}

bool CSdk::Exists() { return gSdk != nullptr; }

void CSdk::Shutdown() {
  CSdk* sdk = gSdk;
  gSdk = nullptr;
  cfg::DestroyObject(0, sdk);
}

CSdk::CSdk() = default;

CSdk::~CSdk() {
  for (TCall* call : mCalls) cfg::DestroyObject(0, call);
  mCalls.clear();
  mActive.reset();
}

void CSdk::SetBaseURL(const char* url) {
  mBaseURL = url ? url : "";
  while (!mBaseURL.empty() && mBaseURL[mBaseURL.size() - 1] == '/') mBaseURL.pop_back();
  mBaseRead = true;
}

const TText& CSdk::GetBaseURL() {
  if (mBaseRead) return mBaseURL;
  mBaseRead = true;
  if (const char* env = std::getenv("QOZ_SOCIAL_URL")) {
    SetBaseURL(env);
    return mBaseURL;
  }
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return mBaseURL;
  const resLock cell = app->GetConfigRoot().DictFind("SocialNetwork").DictFind("BaseURL");
  if (cell.GetType() == res::TYPE_STRING) SetBaseURL(cell.AsString(""));
  return mBaseURL;
}

CSession* CSdk::GetActiveSession() {
  // At the first ask the cache's session is the active one, as the platform's client keeps it.
  if (!mActive && !mCacheTried) {
    mCacheTried = true;
    TText app, token;
    s64 expiry = 0;
    TTexts permissions;
    if (LoadCache(app, token, expiry, permissions) && expiry > s64(std::time(nullptr))) {
      mActive = TSessionPtr(cfg::CreateObject<CSession>(0, cfg::TMemoryMonitorInfo(), app.c_str(), permissions));
      if (mActive->GetState() != kCreatedTokenLoaded) mActive.reset();
    }
  }
  return mActive.get();
}

bool CSdk::LoadCache(TText& appId, TText& token, s64& expiry, TTexts& permissions) {
  char path[1024];
  if (!CachePath(path, sizeof path)) return false;
  salHandle file;
  if (!sal::FileOpen(file, path, sal::FILE_MODE_READ)) return false;
  char text[kMaxCacheBytes];
  const u32 size = sal::FileGetSize(file);
  const s32 read = size <= kMaxCacheBytes ? sal::FileRead(file, text, s32(size)) : -1;
  sal::FileClose(file);
  return read > 0 && ReadTokenCache(text, u32(read), appId, token, expiry, permissions);
}

void CSdk::SetActiveSession(CSession* session) {
  mActive = TSessionPtr(session);
  mCacheTried = true;
}

bool CSdk::CachePath(char* out, u32 size) {
  const s32 n = sal::SPrintf(out, s32(size), "%s%s", sal::GetSavePath(), kCacheName);
  return n > 0 && u32(n) < size;
}

void CSdk::ClearCache() {
  char path[1024];
  if (CachePath(path, sizeof path)) sal::FileDelete(path);
}

void CSdk::WriteCache(const CSession& session) {
  char path[1024];
  if (!CachePath(path, sizeof path)) return;
  TText text = session.GetAppId() + "\n" + session.GetAccessToken() + "\n";
  char expiry[32];
  sal::SPrintf(expiry, s32(sizeof expiry), "%lld\n", static_cast<long long>(session.GetExpiry()));
  text += expiry;
  for (u32 i = 0; i < session.GetPermissions().size(); ++i) text += (i ? "," : "") + session.GetPermissions()[i];
  text += "\n";
  // The token lets whoever reads it act as the player: only the owner may read the file.
  sal::FileWritePrivate(path, text.c_str(), s32(text.size()));
}

TText CSdk::Encode(const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  TText out;
  for (const char* p = text ? text : ""; *p; ++p) {
    const u8 c = u8(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool CSdk::Get(const char* path, const TParams& params, bool withToken, const void* owner, const TAnswerHandler& done,
               void* user, u32 maxBytes) {
  return Start(false, path, params, withToken, owner, done, user, maxBytes, false);
}

bool CSdk::Post(const char* path, const TParams& params, bool withToken, const void* owner, const TAnswerHandler& done,
                void* user, u32 maxBytes) {
  return Start(true, path, params, withToken, owner, done, user, maxBytes, false);
}

void CSdk::GetPicture(const char* id, const void* owner, const TAnswerHandler& done, void* user) {
  mPictureQueue.push_back({TText(id ? id : ""), owner, done, user});
  StartWaitingPictures();
}

void CSdk::StartWaitingPictures() {
  while (mPicturesInFlight < kMaxPicturesInFlight && mPictureHead < mPictureQueue.size()) {
    // Taken from a moving head, the queue compacted once half of it is spent: a long friend list
    // costs each picture a constant share, not a shift of everything behind it.
    const TWaitingPicture next = mPictureQueue[mPictureHead++];
    if (mPictureHead == mPictureQueue.size()) {
      mPictureQueue.clear();
      mPictureHead = 0;
    } else if (mPictureHead * 2 > mPictureQueue.size()) {
      mPictureQueue.erase(mPictureQueue.begin(), mPictureQueue.begin() + mPictureHead);
      mPictureHead = 0;
    }
    TText path = "/" + Encode(next.mId.c_str()) + "/picture";
    if (Start(false, path.c_str(), TParams(), false, next.mOwner, next.mDone, next.mUser, kMaxPictureBytes, true)) {
      ++mPicturesInFlight;
    } else if (next.mDone) {
      TAnswer failed;
      failed.mFailure = "the picture request could not be made";
      next.mDone(failed, next.mUser);
    }
  }
}

bool CSdk::Start(bool post, const char* path, const TParams& params, bool withToken, const void* owner,
                 const TAnswerHandler& done, void* user, u32 maxBytes, bool picture) {
  const TText& base = GetBaseURL();
  // A path that is a whole address (a post's link) is asked as it is, without the token.
  const bool absolute = path && (HasPrefix(path, "http://") || HasPrefix(path, "https://"));
  bool secure = false;
  // Plain HTTP only to this machine: a token or a post in the clear elsewhere would be read on the way.
  const TText& target = absolute ? TText(path) : base;
  if (target.empty() || (!IsLoopbackURL(target, secure) && !secure)) return false;
  if (absolute) withToken = false;
  TText query;
  for (const auto& param : params) query += (query.empty() ? "" : "&") + Encode(param.first.c_str()) + "=" + Encode(param.second.c_str());
  if (withToken && mActive && !mActive->GetAccessToken().empty())
    query += (query.empty() ? "" : "&") + TText("access_token=") + Encode(mActive->GetAccessToken().c_str());
  TText url = absolute ? TText(path) : base + (path ? path : "");
  if (!post && !query.empty()) url += "?" + query;
  qot::THttpRequestDesc desc;
  desc.mTimeOut = 15000;
  desc.mUserAgent = "Quillbrawler";
  desc.mContentType = post ? "application/x-www-form-urlencoded" : nullptr;
  qotHttpRequest request;
  bool made = false;
  if (post) {
    qot::CDynamicMemOutputStream body;
    body.Write(query.c_str(), query.size());
    made = qot::StartHttpPOSTRequest(request, url.c_str(), body, desc);
  } else {
    made = qot::StartHttpRequest(request, url.c_str(), desc);
  }
  if (!made) return false;
  TCall* call = cfg::CreateObject<TCall>(0);
  call->mSerial = ++gSerial;
  call->mOwner = owner;
  call->mDone = done;
  call->mUser = user;
  call->mMaxBytes = maxBytes;
  call->mPicture = picture;
  mCalls.push_back(call);
  const u32 serial = call->mSerial;
  if (!call->mConnection.Request(request, qotNetConnectionHttp::TResultDelegate(this, &CSdk::OnHttp), 0, &serial,
                                 sizeof serial)) {
    mCalls.pop_back();
    cfg::DestroyObject(0, call);
    return false;
  }
  return true;
}

void CSdk::OnHttp(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer,
                  void* user) {
  u32 serial = 0;
  if (user) sal::MemCopy(&serial, user, sizeof serial);
  TCall* call = nullptr;
  for (TCall* c : mCalls)
    if (c->mSerial == serial) call = c;
  if (!call) return;
  TAnswer out;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected:
      connection.Start();
      return;
    case qotNetConnectionHttp::eResult_MoreData:
      // Bounded before the whole body is in: a server that sends without end is cut off.
      if (answer && u32(answer->GetReceived()) > call->mMaxBytes) {
        out.mFailure = "the answer is too large";
        Finish(call, out);
      }
      return;
    case qotNetConnectionHttp::eResult_Complete: {
      u32 headerSize = 0, bodySize = 0;
      const u8* header = answer ? answer->GetHeader(headerSize) : nullptr;
      const u8* body = answer ? answer->GetBody(bodySize) : nullptr;
      // "HTTP/1.x NNN": the status after the first space.
      s32 status = -1;
      for (u32 i = 0; header && i + 4 <= headerSize && i < 16; ++i)
        if (header[i] == ' ') {
          if (header[i + 1] >= '0' && header[i + 1] <= '9' && header[i + 2] >= '0' && header[i + 2] <= '9' &&
              header[i + 3] >= '0' && header[i + 3] <= '9')
            status = (header[i + 1] - '0') * 100 + (header[i + 2] - '0') * 10 + (header[i + 3] - '0');
          break;
        }
      if (bodySize > call->mMaxBytes) {
        out.mFailure = "the answer is too large";
      } else {
        out.mStatus = status;
        out.mBody = body;
        out.mSize = bodySize;
      }
      Finish(call, out);
      return;
    }
    case qotNetConnectionHttp::eResult_TimeOut:
      out.mFailure = "no answer";
      Finish(call, out);
      return;
    default:
      out.mFailure = "the connection failed";
      Finish(call, out);
      return;
  }
}

void CSdk::Finish(TCall* call, const TAnswer& answer) {
  for (u32 i = 0; i < mCalls.size(); ++i)
    if (mCalls[i] == call) {
      mCalls.erase(mCalls.begin() + i);
      break;
    }
  if (call->mPicture && mPicturesInFlight > 0) --mPicturesInFlight;
  // The body lives in the connection's result: the call is destroyed after its handler.
  if (call->mDone) call->mDone(answer, call->mUser);
  cfg::DestroyObject(0, call);
  StartWaitingPictures();
}

void CSdk::Cancel(const void* owner) {
  for (u32 i = mCalls.size(); i-- > 0;) {
    TCall* call = mCalls[i];
    if (call->mOwner != owner) continue;
    mCalls.erase(mCalls.begin() + i);
    if (call->mPicture && mPicturesInFlight > 0) --mPicturesInFlight;
    cfg::DestroyObject(0, call);
  }
  u32 kept = 0;
  for (u32 i = mPictureHead; i < mPictureQueue.size(); ++i)
    if (mPictureQueue[i].mOwner != owner) mPictureQueue[kept++] = mPictureQueue[i];
  mPictureQueue.resize(kept);
  mPictureHead = 0;
}

}  // namespace qoz::social::sdk
