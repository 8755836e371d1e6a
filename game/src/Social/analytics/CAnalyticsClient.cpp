#include "Social/analytics/CAnalyticsClient.h"

#include <cstdio>

#include "gut/CGameApp.h"
#include "gut/online/CRestApi.h"
#include "qot/net/http/qotHttpRequest.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::social::analytics {
namespace {

TText& ServiceUrl() {
  static TText url;
  return url;
}

// The application's "Analytics"/"Url", when the application has one.
TText ConfiguredUrl() {
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return TText();
  const char* url = app->GetConfigRoot().DictFind("Analytics").DictFind("Url").AsString("");
  return TText(url ? url : "");
}

void AppendNumber(TText& out, double value) {
  char text[64];
  // JSON has no infinities or NaN: a location the platform could not fix is 0.
  if (!(value == value) || value > 1e300 || value < -1e300) value = 0.0;
  sal::SPrintf(text, s32(sizeof(text)), "%.6f", value);
  out += text;
}

}  // namespace

CAnalyticsClient::CAnalyticsClient(const char* kit) : mKit(kit ? kit : "") {}

CAnalyticsClient::~CAnalyticsClient() { mConnection.Reset(); }

void CAnalyticsClient::SetServiceUrl(const char* url) { ServiceUrl() = url ? url : ""; }

const TText& CAnalyticsClient::GetServiceUrl() { return ServiceUrl(); }

TText CAnalyticsClient::Cut(const char* text) {
  if (!text) return TText();
  const u32 length = sal::StrLen(text);
  return TText(text, length > kMaxText ? kMaxText : length);
}

void CAnalyticsClient::Start(const char* apiKey, const char* userId, bool debug) {
  mApiKey = Cut(apiKey);
  if (userId && *userId) mUserId = Cut(userId);
  mDebug = debug;
  mStarted = true;
}

void CAnalyticsClient::SetUserId(const char* userId) { mUserId = Cut(userId); }

void CAnalyticsClient::AppendJsonString(TText& out, const char* text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  const u32 length = text ? sal::StrLen(text) : 0;
  for (u32 i = 0; i < length && i < kMaxText; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7f) {
      const char escape[7] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], 0};
      out += escape;
    } else {
      out += char(c);
    }
  }
  out += '"';
}

void CAnalyticsClient::Push(TText record) {
  // A service that stays away must not make the game hold every event of the session.
  if (mPending.size() >= kMaxPending) {
    if (mInFlight > 0) {
      // The batch in flight keeps its events: the oldest one waiting behind it goes.
      if (mPending.size() > mInFlight) mPending.erase(mPending.begin() + mInFlight);
      else return;
    } else {
      mPending.erase(mPending.begin());
    }
    ++mDropped;
  }
  mPending.push_back(static_cast<TText&&>(record));
  if (mDebug) std::fprintf(stderr, "analytics %s: %s\n", mKit.c_str(), mPending.back().c_str());
}

void CAnalyticsClient::LogEvent(const char* name, bool timed, const char* paramsJson, const double* location) {
  TText record = "{\"name\":";
  AppendJsonString(record, name);
  record += timed ? ",\"timed\":true" : ",\"timed\":false";
  record += ",\"params\":";
  record += paramsJson && *paramsJson ? paramsJson : "{}";
  if (location) {
    record += ",\"location\":[";
    for (u32 i = 0; i < 4; ++i) {
      if (i) record += ',';
      AppendNumber(record, location[i]);
    }
    record += ']';
  }
  record += ",\"time\":";
  AppendNumber(record, double(sal::GetUnixTime()));
  record += '}';
  Push(static_cast<TText&&>(record));
  Pump(0);
}

void CAnalyticsClient::LogError(const char* name, const char* message) {
  TText record = "{\"error\":";
  AppendJsonString(record, name);
  record += ",\"message\":";
  AppendJsonString(record, message);
  record += '}';
  Push(static_cast<TText&&>(record));
}

TText CAnalyticsClient::BuildBody(u32 count) const {
  TText body = "{\"api_key\":";
  AppendJsonString(body, mApiKey.c_str());
  body += ",\"user_id\":";
  AppendJsonString(body, mUserId.c_str());
  body += ",\"device\":";
  AppendJsonString(body, mDevice.c_str());
  body += ",\"events\":[";
  for (u32 i = 0; i < count && i < mPending.size(); ++i) {
    if (i) body += ',';
    body += mPending[i];
  }
  body += "]}";
  return body;
}

bool CAnalyticsClient::ReadAnswer(const u8* body, u32 size, u32 sent, u32& accepted) {
  if (!body || size == 0 || size > kMaxAnswerBytes) return false;
  res::EditRes answer;
  if (!CRestApi::ReadAnswer(body, size, answer)) return false;
  const res::CEditResRef root = answer.GetRoot();
  if (root.GetType() != res::TYPE_DICT) return false;
  const res::CEditResRef value = root.Find("accepted").ResolveRef();
  if (value.IsEmpty()) return false;
  s64 n = -1;
  if (value.GetType() == res::TYPE_UINT) n = s64(value.AsUInt(0));
  else if (value.GetType() == res::TYPE_INT) n = s64(value.AsInt(-1));
  if (n < 0 || n > s64(sent)) return false;
  accepted = u32(n);
  return true;
}

void CAnalyticsClient::Pump(u32 elapsedMs) {
  if (mInFlight > 0) {
    // The connection reports its own time-out; this bound only covers a peer that never answers.
    mPostMs += elapsedMs;
    if (mPostMs > kTimeOutMs * 2) EndPost(false, 0);
    return;
  }
  if (mWaitMs > elapsedMs) {
    mWaitMs -= elapsedMs;
    return;
  }
  mWaitMs = 0;
  if (!mStarted || mPending.empty()) return;
  Post();
}

void CAnalyticsClient::Post() {
  if (ServiceUrl().empty()) ServiceUrl() = ConfiguredUrl();
  if (ServiceUrl().empty()) {
    if (!mSaidNoUrl)
      std::fprintf(stderr, "analytics %s: no service address (the configuration's \"Analytics\"/\"Url\"): events are kept\n",
                   mKit.c_str());
    mSaidNoUrl = true;
    mWaitMs = kRetryMs;
    return;
  }
  const u32 count = mPending.size() < kMaxBatch ? mPending.size() : kMaxBatch;
  const TText body = BuildBody(count);
  qot::CDynamicMemOutputStream stream(body.size() + 1);
  stream.Write(body.c_str(), body.size() + 1);
  TText url = ServiceUrl();
  if (url.empty() || url[url.size() - 1] != '/') url += '/';
  url += mKit;
  url += "/events";
  qot::THttpRequestDesc desc;
  desc.mContentType = "application/json";
  desc.mUserAgent = "Quillbrawler";
  desc.mTimeOut = s32(kTimeOutMs);
  qotHttpRequest request;
  mInFlight = count;
  mPostMs = 0;
  if (!qot::StartHttpPOSTRequest(request, url.c_str(), stream, desc) ||
      !mConnection.Request(request, qotNetConnectionHttp::TResultDelegate(this, &CAnalyticsClient::OnConnection), 0,
                           nullptr, 0)) {
    std::fprintf(stderr, "analytics %s: the post to %s could not be made\n", mKit.c_str(), url.c_str());
    EndPost(false, 0);
  }
}

void CAnalyticsClient::OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result,
                                    qotHttpResult* answer, void*) {
  if (mInFlight == 0) return;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected:
      connection.Start();
      return;
    case qotNetConnectionHttp::eResult_MoreData:
      if (answer && u32(answer->GetReceived()) > kMaxAnswerBytes) EndPost(false, 0);
      return;
    case qotNetConnectionHttp::eResult_Complete: {
      u32 size = 0;
      const u8* body = answer ? answer->GetBody(size) : nullptr;
      u32 accepted = 0;
      if (ReadAnswer(body, size, mInFlight, accepted)) EndPost(true, accepted);
      else EndPost(false, 0);
      return;
    }
    default:
      EndPost(false, 0);
      return;
  }
}

void CAnalyticsClient::EndPost(bool ok, u32 accepted) {
  const u32 sent = mInFlight;
  mInFlight = 0;
  if (ok) {
    mPending.erase(mPending.begin(), mPending.begin() + (accepted < sent ? accepted : sent));
    std::fprintf(stderr, "analytics %s: %u of %u events accepted\n", mKit.c_str(), accepted, sent);
    // What the service refused of the batch is not offered again: it would refuse it again.
    if (accepted < sent) {
      const u32 rest = sent - accepted < mPending.size() ? sent - accepted : mPending.size();
      mPending.erase(mPending.begin(), mPending.begin() + rest);
      mDropped += rest;
    }
  } else {
    std::fprintf(stderr, "analytics %s: the post failed; %u events wait\n", mKit.c_str(), mPending.size());
    mWaitMs = kRetryMs;
  }
  // The connection is not let go here: this may run inside its own report.
}

}  // namespace qoz::social::analytics
