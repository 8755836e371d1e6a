#include "com/kit/CMasterUploader.h"

#include "qot/dtl/string.h"
#include "qot/net/http/qotHttpRequest.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz {

namespace {

constexpr const char* kUserAgent = "QVA-Qozavia";
constexpr const char* kContentType = "application/x-www-form-urlencoded";

qot::THttpRequestDesc Describe() {
  qot::THttpRequestDesc desc;
  desc.mPort = 0;
  desc.mProtocol = "HTTP/1.1";
  desc.mUserAgent = kUserAgent;
  desc.mMaxAttempts = 3;
  desc.mSpare = 1000;
  desc.mTimeOut = 15000;
  desc.mContentType = kContentType;
  return desc;
}

bool IsLoopbackHost(const char* host) {
  if (sal::StrICmp(host, "localhost") == 0) return true;
  // A dotted address whose first number is 127.
  if (sal::StrICmp(host, "127.", 4) != 0) return false;
  u32 dots = 0;
  for (const char* c = host; *c; ++c) {
    if (*c == '.') ++dots;
    else if (*c < '0' || *c > '9') return false;
  }
  return dots == 3;
}

bool Allowed(const qotHttpRequest& request) { return request.IsSecure() || IsLoopbackHost(request.GetHost()); }

}  // namespace

struct CMasterUploader::TData {
  qotNetConnectionHttp mConnection;
  qotHttpRequest mRequest;
  TUploadAnswer mUpload;
  TTreeAnswer mDownload;
  TTreeAnswer mIp;
  dtl::string mUrl;
  CMasterUploader* mOwner = nullptr;
  s32 mLogLevel = 0;

  void ResetHttp() {
    mConnection.Reset();
    mRequest.Reset();
    mUpload.reset();
    mDownload.reset();
    mIp.reset();
  }

  // Calls each answer target that is set, once: the targets are taken out first, so that a target
  // that starts a new exchange on this uploader keeps its new target.
  void Fail() {
    const TUploadAnswer upload = mUpload;
    const TTreeAnswer download = mDownload, ip = mIp;
    ResetHttp();
    res::EditRes empty;
    const res::CEditResRef root = empty.GetRoot();
    if (!ip.is_null()) ip(false, root, mOwner);
    if (!download.is_null()) download(false, root, mOwner);
    if (!upload.is_null()) upload(false, mOwner);
  }

  void Answer(qotHttpResult* answer) {
    u32 size = 0;
    const u8* body = answer ? answer->GetBody(size) : nullptr;
    if (size > kMaxAnswerBytes) {
      Fail();
      return;
    }
    const TUploadAnswer upload = mUpload;
    const TTreeAnswer download = mDownload, ip = mIp;
    ResetHttp();
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    if (!ip.is_null()) {
      if (!body || !size) {
        ip(false, root, mOwner);
        return;
      }
      const u32 n = size < kMaxIpText ? size : kMaxIpText;
      const dtl::string text(reinterpret_cast<const char*>(body), n);
      root.AddPair(qot::HashStringNS("ip"), res::StrData(text.c_str(), u32(sal::StrLen(text.c_str()))));
      ip(true, root, mOwner);
      return;
    }
    bool ok = false;
    if (body && size) {
      const dtl::string text(reinterpret_cast<const char*>(body), size);
      if (qot::JSONToEditRes(&tree, text.c_str()) == 1) {
        root = tree.GetRoot();
        const res::CEditResRef status = root.Find("status");
        ok = !status.IsEmpty() && status.AsInt(-1) == 0;
      } else {
        tree.Clear(0);
        root = tree.GetRoot();
      }
    }
    if (!download.is_null()) download(ok, root, mOwner);
    if (!upload.is_null()) upload(ok, mOwner);
  }

  void OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer,
                    void*) {
    // A connection that is no longer the current one reports nothing.
    if (connection.Get() != mConnection.Get()) return;
    switch (result) {
      case qotNetConnectionHttp::eResult_Connected:
        connection.Start();
        return;
      case qotNetConnectionHttp::eResult_MoreData:
        if (answer && u32(answer->GetReceived()) > kMaxAnswerBytes) Fail();
        return;
      case qotNetConnectionHttp::eResult_Complete:
        Answer(answer);
        return;
      default:
        Fail();
        return;
    }
  }

  bool Start(const char* url, const qot::CDynamicMemOutputStream* body) {
    ResetHttp();
    const qot::THttpRequestDesc desc = Describe();
    const bool made = body ? qot::StartHttpPOSTRequest(mRequest, url, *body, desc)
                           : qot::StartHttpRequest(mRequest, url, desc);
    if (!made || !Allowed(mRequest)) {
      mRequest.Reset();
      return false;
    }
    if (!mConnection.RequestJSON(mRequest, qotNetConnectionHttp::TResultDelegate(this, &TData::OnConnection), mLogLevel,
                                 nullptr, 0)) {
      ResetHttp();
      return false;
    }
    return true;
  }
};

CMasterUploader::CMasterUploader() : mData(new TData) { mData->mOwner = this; }

CMasterUploader::~CMasterUploader() {
  mData->ResetHttp();
  delete mData;
}

void CMasterUploader::SetUrl(const char* url) { mData->mUrl = url ? url : ""; }
const char* CMasterUploader::GetUrl() const { return mData->mUrl.c_str(); }
void CMasterUploader::SetLogLevel(s32 level) { mData->mLogLevel = level; }
s32 CMasterUploader::GetLogLevel() const { return mData->mLogLevel; }
bool CMasterUploader::IsBusy() const { return mData->mConnection.IsValid(); }

s32 CMasterUploader::Upload(const res::CEditResRef& tree, const TUploadAnswer& answer) {
  qot::CDynamicMemOutputStream body(1024);
  qot::EditResToJSON(&body, tree, false);
  if (!body.mSize) body.Write("{}", 3);
  if (!mData->Start(mData->mUrl.c_str(), &body)) return 0;
  mData->mUpload = answer;
  return 1;
}

s32 CMasterUploader::Post(const res::CEditResRef& tree, const TTreeAnswer& answer) {
  qot::CDynamicMemOutputStream body(1024);
  qot::EditResToJSON(&body, tree, false);
  if (!body.mSize) body.Write("{}", 3);
  if (!mData->Start(mData->mUrl.c_str(), &body)) return 0;
  mData->mDownload = answer;
  return 1;
}

s32 CMasterUploader::Download(const char* resource, const TTreeAnswer& answer) {
  dtl::string url = mData->mUrl;
  url.append("?resource=");
  // The name goes into the query as it stands, with what would end or split the query escaped.
  static const char* kHex = "0123456789ABCDEF";
  for (const char* c = resource ? resource : ""; *c; ++c) {
    const u8 b = u8(*c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '_' || b == '.' || b == '~' || b == '$';
    if (plain) {
      const char ch = char(b);
      url.append(&ch, 1);
    } else {
      const char escape[3] = {'%', kHex[b >> 4], kHex[b & 15]};
      url.append(escape, 3);
    }
  }
  if (!mData->Start(url.c_str(), nullptr)) return 0;
  mData->mDownload = answer;
  return 1;
}

s32 CMasterUploader::GetIp(const TTreeAnswer& answer) {
  if (!mData->Start(mData->mUrl.c_str(), nullptr)) return 0;
  mData->mIp = answer;
  return 1;
}

bool CMasterUploader::IsUrlAllowed(const char* url) {
  qotHttpRequest request;
  return qot::StartHttpRequest(request, url, Describe()) && Allowed(request);
}

}  // namespace qoz
