#include "Social/url/CURLLinkServices.h"

#include <cstdio>

#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/resLock.h"

namespace qoz::social::url {

namespace {

using TText = CURLService::TText;

const qot::HashStringConst kURLAddress("URLAddress");
const qot::HashStringConst kError("URL_Service_Error");
const qot::HashStringConst kErrorMsg("HTTPGet_ErrorMsg");
const qot::HashStringConst kErrorTxt("HTTPGet_ErrorTxt");
const qot::HashStringConst kExpanderName("URLExpander");
const qot::HashStringConst kShortenerName("URLShortener");
const qot::HashStringConst kDoExpandURL("DoExpandURL");
const qot::HashStringConst kDoShortenURL("DoShortenURL");
constexpr const char* kManaging = "Error managing the string";

TLinkServiceSource gSource = nullptr;

CSettings* Settings() { return CURLService::GetSettings(); }

TText SourceURL() {
  CSettings* settings = Settings();
  const char* text = settings ? settings->GetString(kURLAddress.Get()) : nullptr;
  return TText(text ? text : "");
}

bool HasLineBreak(const TText& text) {
  for (char c : text)
    if (c == '\r' || c == '\n' || c == ' ') return true;
  return false;
}

}  // namespace

void SetLinkServiceSource(TLinkServiceSource source) { gSource = source; }

bool CURLLinkService::PrepareStart() {
  mSettings = TLinkServiceSettings();
  if (gSource) gSource(mSettings);
  // The pieces of the settings go into the request line and header: a line break would end them.
  const bool usable = !mSettings.mHost.empty() && mSettings.mPort != 0 && !HasLineBreak(mSettings.mHost) &&
                      !HasLineBreak(mSettings.mBasePath) && !HasLineBreak(mSettings.mLogin) &&
                      !HasLineBreak(mSettings.mApiKey);
  if (usable) return true;
  if (CSettings* settings = Settings()) {
    settings->SetString(kErrorMsg.Get(), "Can't connect to server");
    settings->SetString(kErrorTxt.Get(), "no URL-shortening service is configured");
  }
  std::fprintf(stderr, "URL services: no URL-shortening service is configured\n");
  mDone = true;
  mError = true;
  RaiseAction(kError.Get());
  return false;
}

void CURLLinkService::SetupHost() {
  mHost = mSettings.mHost;
  mPort = mSettings.mPort;
}

void CURLLinkService::BuildRequest(dtl::vector<TText>& pieces) const {
  pieces.clear();
  TText line("GET ");
  line.append(mSettings.mBasePath);
  line.append(mTarget);
  line.append(EncodeURL(mSourceURL.c_str()));
  line.append("&login=");
  line.append(EncodeURL(mSettings.mLogin.c_str()));
  line.append("&apiKey=");
  line.append(EncodeURL(mSettings.mApiKey.c_str()));
  line.append("&format=json HTTP/1.1\r\n");
  pieces.push_back(line);
  pieces.push_back(TText("User-Agent: Qozavia\r\n"));
  TText host("Host: ");
  host.append(HostField(mSettings.mHost.c_str(), mSettings.mPort));
  host.append("\r\n");
  pieces.push_back(host);
  pieces.push_back(TText("\r\n"));
}

bool CURLLinkService::SendRequest() {
  dtl::vector<TText> pieces;
  BuildRequest(pieces);
  return SendPieces(pieces);
}

bool CURLLinkService::FindInJson(const u8* body, u32 size, const char* key, TText& out) {
  out = "";
  if (!body || size > CHttpAnswer::kMaxJsonBytes) return false;
  // The reader takes text: the body ends at its first NUL.
  dtl::basic_string<char> text(reinterpret_cast<const char*>(body), size);
  res::EditRes tree;
  res::CRes flat;
  if (qot::JSONToEditRes(&tree, text.c_str()) != 1 || !res::EditRes::ToRes(tree, flat)) return false;
  return FindKey(resLock(&flat), key, out) && !out.empty();
}

bool CURLLinkService::ReadAnswer(const char* key, TText& out) {
  return FindInJson(mResponse.data(), mResponse.size(), key, out);
}

// ---- expander ----

int CURLExpander::Init() {
  mState = kIdle;
  AddTrigger(kDoExpandURL.Get(), dtl::delegate<void()>(this, &CURLExpander::OnDoExpandURL));
  return 1;
}

TTypeKey CURLExpander::GetTypeId() { return dtl::TypeId<CURLExpander>::Id(); }
qot::HashStringNS CURLExpander::GetName() { return kExpanderName.Get(); }

void CURLExpander::OnDoExpandURL() {
  mSourceURL = SourceURL();
  if (!PrepareStart()) return;
  Begin();
}

void CURLExpander::OnResponseComplete() {
  if (!ReadAnswer("long_url", mResult)) {
    mResult = "";
    ReportError(kManaging, "");
    return;
  }
  ReportSuccess();
}

// ---- shortener ----

int CURLShortener::Init() {
  mState = kIdle;
  AddTrigger(kDoShortenURL.Get(), dtl::delegate<void()>(this, &CURLShortener::OnDoShortenURL));
  return 1;
}

TTypeKey CURLShortener::GetTypeId() { return dtl::TypeId<CURLShortener>::Id(); }
qot::HashStringNS CURLShortener::GetName() { return kShortenerName.Get(); }

void CURLShortener::OnDoShortenURL() {
  mSourceURL = SourceURL();
  if (!PrepareStart()) return;
  Begin();
  if (!mCallback) mCallback = TCallback(this, &CURLShortener::OnShortened);
}

void CURLShortener::ShortenURL() {
  mCallback = TCallback();
  OnDoShortenURL();
}

void CURLShortener::OnResponseComplete() {
  TText text;
  const bool found = ReadAnswer("url", text);
  const TCallback callback = mCallback;
  mCallback = TCallback();
  if (callback) {
    callback(found, found ? text.c_str() : "");
  } else {
    // Nobody waits for the answer: the exchange still ends, as a success of nothing.
    ReportSuccess();
  }
}

void CURLShortener::OnShortened(bool found, const char* text) {
  if (!found) {
    ReportError(kManaging, "");
    return;
  }
  mResult = text;
  ReportSuccess();
}

}  // namespace qoz::social::url
