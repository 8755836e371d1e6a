#include "Social/url/CWebPageLoader.h"

#include <cstdio>

#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/http/qotHttpRequest.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "sal/crt.h"
#include "sal/native_views.h"

namespace qoz::social::url {

namespace {

struct TLoad {
  sal::CWebView* mView = nullptr;
  u32 mSerial = 0;
  dtl::string mAddress;
  qotNetConnectionHttp mConnection;
};

class CLoads {
 public:
  ~CLoads() { CancelAll(); }

  bool Start(sal::CWebView* view, const char* address) {
    Cancel(view);
    if (!address || sal::StrLen(address) > CWebPageLoader::kMaxAddress) return false;
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) return false;
    qot::THttpRequestDesc desc;
    desc.mTimeOut = 15000;
    desc.mUserAgent = "Quillbrawler";
    qotHttpRequest request;
    if (!qot::StartHttpRequest(request, address, desc)) return false;
    TLoad* load = cfg::CreateObject<TLoad>(0);
    if (!load) return false;
    load->mView = view;
    load->mSerial = ++mSerial;
    load->mAddress = address;
    mLoads.push_back(load);
    const u32 serial = load->mSerial;
    if (!load->mConnection.Request(request, qotNetConnectionHttp::TResultDelegate(this, &CLoads::OnHttp), 0, &serial,
                                   sizeof serial)) {
      mLoads.pop_back();
      cfg::DestroyObject(0, load);
      return false;
    }
    return true;
  }

  void Cancel(sal::CWebView* view) {
    for (u32 i = mLoads.size(); i-- > 0;)
      if (mLoads[i]->mView == view) Drop(i);
  }

  void CancelAll() {
    while (!mLoads.empty()) Drop(mLoads.size() - 1);
  }

  u32 Count() const { return mLoads.size(); }

 private:
  static bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
      if (!*text || sal::ToLower(u8(*text)) != sal::ToLower(u8(*prefix))) return false;
    return true;
  }

  void Drop(u32 i) {
    TLoad* load = mLoads[i];
    mLoads.erase(mLoads.begin() + i);
    load->mConnection.Reset();
    cfg::DestroyObject(0, load);
  }

  s32 Find(u32 serial) const {
    for (u32 i = 0; i < mLoads.size(); ++i)
      if (mLoads[i]->mSerial == serial) return s32(i);
    return -1;
  }

  void OnHttp(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer,
              void* user) {
    u32 serial = 0;
    if (user) sal::MemCopy(&serial, user, sizeof serial);
    const s32 at = Find(serial);
    if (at < 0) return;
    TLoad* load = mLoads[u32(at)];
    switch (result) {
      case qotNetConnectionHttp::eResult_Connected:
        connection.Start();
        return;
      case qotNetConnectionHttp::eResult_MoreData:
        if (answer && u32(answer->GetReceived()) > CWebPageLoader::kMaxPageBytes) Fail(u32(at), "the page is too large");
        return;
      // The client reports any status but 200 as a bad response, with the header read: a
      // redirect's is all the loader needs.
      case qotNetConnectionHttp::eResult_BadResponse:
      case qotNetConnectionHttp::eResult_Complete: {
        u32 headerSize = 0;
        const u8* header = answer ? answer->GetHeader(headerSize) : nullptr;
        const s32 status = CWebPageLoader::ReadStatus(header, headerSize);
        if (status >= 300 && status < 400) {
          const dtl::string next = CWebPageLoader::ResolveLocation(reinterpret_cast<const char*>(header), headerSize,
                                                                   load->mAddress.c_str());
          if (next.empty()) return Fail(u32(at), "a redirect to no address");
          sal::CWebView* view = load->mView;
          Drop(u32(at));
          sal::WebViewRedirect(view, next.c_str());
          return;
        }
        if (status >= 200 && status < 300 && result == qotNetConnectionHttp::eResult_Complete) {
          std::fprintf(stderr, "web view: %s loaded\n", load->mAddress.c_str());
          u32 bodySize = 0;
          const u8* body = answer ? answer->GetBody(bodySize) : nullptr;
          sal::CWebView* view = load->mView;
          Drop(u32(at));
          sal::WebViewLoaded(view, body ? reinterpret_cast<const char*>(body) : "", body ? bodySize : 0);
          return;
        }
        char why[48];
        sal::SPrintf(why, s32(sizeof why), "status %d", status);
        return Fail(u32(at), why);
      }
      case qotNetConnectionHttp::eResult_TimeOut:
        return Fail(u32(at), "no answer");
      default:
        return Fail(u32(at), "the connection failed");
    }
  }

  void Fail(u32 at, const char* why) {
    TLoad* load = mLoads[at];
    std::fprintf(stderr, "web view: %s: %s\n", load->mAddress.c_str(), why);
    sal::CWebView* view = load->mView;
    Drop(at);
    sal::WebViewFailed(view);
  }

  dtl::vector<TLoad*> mLoads;
  u32 mSerial = 0;
};

CLoads* gLoads = nullptr;

bool LoadPage(void* context, sal::CWebView* view, const char* url) {
  (void)context;
  return gLoads && gLoads->Start(view, url);
}

void CancelPage(void* context, sal::CWebView* view) {
  (void)context;
  if (gLoads) gLoads->Cancel(view);
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void CWebPageLoader::Install() {
  if (!gLoads) gLoads = cfg::CreateObject<CLoads>(0);
  sal::TWebPageLoader loader;
  loader.mLoad = &LoadPage;
  loader.mCancel = &CancelPage;
  sal::SetWebPageLoader(&loader);
}

void CWebPageLoader::Remove() {
  if (!gLoads) return;
  sal::SetWebPageLoader(nullptr);
  CLoads* loads = gLoads;
  gLoads = nullptr;
  cfg::DestroyObject(0, loads);
}

bool CWebPageLoader::IsInstalled() { return gLoads != nullptr; }

u32 CWebPageLoader::GetLoadCount() { return gLoads ? gLoads->Count() : 0; }

s32 CWebPageLoader::ReadStatus(const u8* header, u32 size) {
  if (!header || size < 12 || sal::MemCmp(header, "HTTP/", 5) != 0) return -1;
  for (u32 i = 5; i + 3 < size && i < 16; ++i)
    if (header[i] == ' ') {
      s32 status = 0;
      for (u32 k = 1; k <= 3; ++k) {
        if (header[i + k] < '0' || header[i + k] > '9') return -1;
        status = status * 10 + (header[i + k] - '0');
      }
      return status;
    }
  return -1;
}

dtl::string CWebPageLoader::ResolveLocation(const char* header, u32 headerSize, const char* pageAddress) {
  if (!header || !pageAddress) return dtl::string();
  // The lines of the header, each up to its CR LF (or LF).
  u32 at = 0;
  while (at < headerSize) {
    u32 end = at;
    while (end < headerSize && header[end] != '\n') ++end;
    u32 stop = end;
    if (stop > at && header[stop - 1] == '\r') --stop;
    static const char kName[] = "location:";
    const u32 nameLength = sizeof kName - 1;
    bool named = stop - at >= nameLength;
    for (u32 k = 0; named && k < nameLength; ++k)
      if (sal::ToLower(u8(header[at + k])) != u8(kName[k])) named = false;
    if (named) {
      u32 from = at + nameLength;
      while (from < stop && IsSpace(header[from])) ++from;
      while (stop > from && IsSpace(header[stop - 1])) --stop;
      const u32 length = stop - from;
      if (length == 0 || length > kMaxAddress) return dtl::string();
      for (u32 k = from; k < stop; ++k)
        if (u8(header[k]) < 0x20 || u8(header[k]) == 0x7F) return dtl::string();
      const dtl::string value(header + from, length);
      // A scheme of its own ("http:", "qoz:"): the address as it is.
      u32 colon = 0;
      while (colon < length && value[colon] != ':' && value[colon] != '/' && value[colon] != '?' && value[colon] != '#')
        ++colon;
      if (colon > 0 && colon < length && value[colon] == ':') return value;
      // The page's scheme and host.
      const char* page = pageAddress;
      const char* scheme = sal::StrStr(page, "://");
      if (!scheme) return dtl::string();
      const u32 schemeLength = u32(scheme - page) + 3;
      u32 hostEnd = schemeLength;
      while (page[hostEnd] && page[hostEnd] != '/' && page[hostEnd] != '?' && page[hostEnd] != '#') ++hostEnd;
      dtl::string out;
      if (length >= 2 && value[0] == '/' && value[1] == '/') out = dtl::string(page, u32(scheme - page) + 1) + value;
      else if (value[0] == '/') out = dtl::string(page, hostEnd) + value;
      else return dtl::string();
      return out.size() > kMaxAddress ? dtl::string() : out;
    }
    at = end + 1;
  }
  return dtl::string();
}

}  // namespace qoz::social::url
