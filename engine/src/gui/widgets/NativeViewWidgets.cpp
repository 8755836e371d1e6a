#include "gui/widgets/NativeViewWidgets.h"

#include <cstring>

#include "GuiReport.h"
#include "gui/CCanvas.h"
#include "gui/CControlFactory.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/CTextInput.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

constexpr const char kScheme[] = "qoz://";
constexpr u32 kSchemeLength = sizeof kScheme - 1;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the n bytes at a equal the text b, ignoring case.
bool SameName(const char* a, u32 n, const char* b) {
  for (u32 i = 0; i < n; ++i)
    if (!b[i] || Lower(a[i]) != Lower(b[i])) return false;
  return b[n] == 0;
}

}  // namespace

void RegisterPlatformViewWidgets(CControlFactory* factory) {
  if (!factory) return;
  factory->RegisterBuiltInType(NS("web"), &CWeb::Make);
  factory->RegisterBuiltInType(NS("videoclip"), &CVideoClip::Make);
  factory->RegisterBuiltInType(NS("adbanner"), &CNativeAdBanner::Make);
  factory->RegisterBuiltInType(NS("twitter"), &CTwitter::Make);
  factory->RegisterBuiltInType(NS("entrybox"), &CTextEntryBox::Make);
}

void RaiseGameStateAction(const NS& action) {
  CGameApp* app = CGameApp::GetInstance();
  if (CGameStates* states = app ? app->GetService<CGameStates>() : nullptr) states->RaiseAction(action);
}

// ---- CWeb ----

CControl* CWeb::Make() { return cfg::CreateObject<CWeb>(0); }

CWeb::~CWeb() { sal::CloseWebView(mView); }

void CWeb::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kUrl, NS("url"), NS(""), false, kCurveLinear, 1000);
  RegisterProperty(kOnFinished, NS("onfinished"), NS("DONE"), false, kCurveLinear, 1000);
  RegisterProperty(kCloseButton, NS("closebutton"), NS(""), false, kCurveLinear, 1000);
  RegisterProperty(kButtonX, NS("button_x"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kButtonY, NS("button_y"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kButtonWidth, NS("button_width"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kButtonHeight, NS("button_height"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kScale, NS("scale"), false, false, kCurveLinear, 1000);
  RegisterProperty(kEnableBack, NS("enableback"), true, false, kCurveLinear, 1000);
  // The action names the page may fire, separated by spaces or commas.
  RegisterProperty(kActions, NS("actions"), CS(""), false, kCurveLinear, 1000);
}

void CWeb::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  const NS url = GetHashStringProperty(kUrl);
  mPageOrigin = OriginOf(url.c_str());
  float x = 0, y = 0, w = 0, h = 0;
  GetPosition(x, y);
  GetSize(w, h);
  sal::OpenWebView(mView, url.c_str(), TruncatedToS32(x), TruncatedToS32(y), TruncatedToS32(w), TruncatedToS32(h), &CWeb::OnNavigate, this);
  SetBoolProperty(kPropFocusable, true);
  const NS button = GetHashStringProperty(kCloseButton);
  if (!button.IsEmpty())
    sal::AddWebViewCloseButton(mView, button.c_str(), TruncatedToS32(GetFloatProperty(kButtonX)),
                               TruncatedToS32(GetFloatProperty(kButtonY)), TruncatedToS32(GetFloatProperty(kButtonWidth)),
                               TruncatedToS32(GetFloatProperty(kButtonHeight)));
}

sal_enums::EURLNavigationResponse CWeb::OnNavigate(void* context, const char* url) {
  return static_cast<CWeb*>(context)->Navigate(url);
}

dtl::string CWeb::OriginOf(const char* url) {
  dtl::string origin;
  if (!url) return origin;
  const char* colon = std::strchr(url, ':');
  if (!colon) return origin;
  const char* end = colon + 1;
  if (end[0] == '/' && end[1] == '/') {
    end += 2;
    while (*end && *end != '/' && *end != '?' && *end != '#') ++end;
  }
  if (end - url > kMaxOriginLength) return origin;
  for (const char* c = url; c < end; ++c) origin.append(1, Lower(*c));
  // A scheme's own port written out names the same site: "https://shop.example:443" is the site of
  // "https://shop.example".
  const struct {
    const char* scheme;
    const char* port;
  } defaults[] = {{"http://", ":80"}, {"https://", ":443"}};
  for (const auto& d : defaults) {
    const u32 scheme = u32(std::strlen(d.scheme)), port = u32(std::strlen(d.port));
    if (origin.size() > scheme + port && std::strncmp(origin.c_str(), d.scheme, scheme) == 0 &&
        std::strcmp(origin.c_str() + origin.size() - port, d.port) == 0)
      return dtl::string(origin.c_str(), origin.size() - port);
  }
  return origin;
}

const char* CWeb::LinkName(const char* url) {
  if (!url) return nullptr;
  for (u32 i = 0; i < kSchemeLength; ++i)
    if (Lower(url[i]) != kScheme[i]) return nullptr;
  return url + kSchemeLength;
}

bool CWeb::FindAction(const char* list, const char* name, u32& begin, u32& length) {
  for (const char* s = list; *s;) {
    while (*s == ' ' || *s == ',') ++s;
    const char* first = s;
    while (*s && *s != ' ' && *s != ',') ++s;
    if (s > first && SameName(first, u32(s - first), name)) {
      begin = u32(first - list);
      length = u32(s - first);
      return true;
    }
  }
  return false;
}

void CWeb::Queue(const NS& name) {
  if (mQueue.size() >= kMaxQueued) {
    Report("gui: web view \"%s\": more than %u actions waiting; \"%s\" dropped", GetName().c_str(), kMaxQueued,
           name.c_str());
    return;
  }
  mQueue.push_back(name);
}

sal_enums::EURLNavigationResponse CWeb::Navigate(const char* url) {
  if (!url) return sal_enums::kURLDontLoad;
  const char* name = LinkName(url);
  if (!name) {
    mPageOrigin = OriginOf(url);
    return sal_enums::kURLLoad;
  }
  // Names from the page are compared as they stand: interning each would let a page grow the string
  // table without end.
  const u32 length = u32(std::strlen(name));
  if (SameName(name, length, "close")) return sal_enums::kURLCloseWebView;
  if (SameName(name, length, "_on_finish")) {
    Queue(GetHashStringProperty(kOnFinished));
    return sal_enums::kURLDontLoad;
  }
  const NS configured = GetHashStringProperty(kUrl);
  if (mPageOrigin.size() == 0 || !(mPageOrigin == OriginOf(configured.c_str()))) {
    Report("gui: web view \"%s\": action \"%.64s\" refused: the page shown is not from \"%s\"", GetName().c_str(),
           name, configured.c_str());
    return sal_enums::kURLDontLoad;
  }
  const CS list = GetStringProperty(kActions);
  u32 begin = 0, declared = 0;
  if (!FindAction(list.c_str(), name, begin, declared)) {
    Report("gui: web view \"%s\": action \"%.64s\" refused: not one of its actions", GetName().c_str(), name);
    return sal_enums::kURLDontLoad;
  }
  // Fired as the layout spells it.
  Queue(NS(dtl::string(list.c_str() + begin, declared).c_str()));
  return sal_enums::kURLDontLoad;
}

void CWeb::Tick() {
  if (mQueue.empty()) return;
  const NS name = mQueue[0];
  mQueue.erase(mQueue.begin());
  FireAction(name);
}

void CWeb::Draw(CCanvas& canvas) {
  canvas.Clear();
  float x = 0, y = 0, w = 0, h = 0;
  GetPosition(x, y);
  GetSize(w, h);
  sal::SetWebViewFrame(mView, TruncatedToS32(x), TruncatedToS32(y), TruncatedToS32(w), TruncatedToS32(h), GetBoolProperty(kScale));
  sal::WebViewHook(mView, GetBoolProperty(kEnableBack));
}

void CWeb::CollectActions(dtl::vector<NS>& names) {
  names.push_back(GetHashStringProperty(kOnFinished));
  const CS list = GetStringProperty(kActions);
  for (const char* s = list.c_str(); *s;) {
    while (*s == ' ' || *s == ',') ++s;
    const char* first = s;
    while (*s && *s != ' ' && *s != ',') ++s;
    if (s > first) names.push_back(NS(dtl::string(first, u32(s - first)).c_str()));
  }
}

// ---- CVideoClip ----

CControl* CVideoClip::Make() { return cfg::CreateObject<CVideoClip>(0); }

CVideoClip::~CVideoClip() { sal::DestroyVideo(mPlayer); }

void CVideoClip::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kFile, NS("file"), CS(""), false, kCurveLinear, 1000);
  RegisterProperty(kMode, NS("mode"), CS(""), false, kCurveLinear, 1000);
}

void CVideoClip::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  const CS file = GetStringProperty(kFile);
  const char* mode = GetStringProperty(kMode).c_str();
  sal::DestroyVideo(mPlayer);
  if (std::strcmp(mode, "FULLSCREEN") == 0) {
    mPlayer = sal::PlayVideoFullScreen(file.c_str(), &CVideoClip::OnFinished);
  } else if (std::strcmp(mode, "FRAME") == 0) {
    float x = 0, y = 0, w = 0, h = 0;
    GetPosition(x, y);
    GetSize(w, h);
    mPlayer = sal::PlayVideoInFrame(file.c_str(), TruncatedToS32(x), TruncatedToS32(y), TruncatedToS32(w), TruncatedToS32(h),
                                    &CVideoClip::OnFinished);
  } else {
    mPlayer = sal::PlayVideoModal(file.c_str(), &CVideoClip::OnFinished);
  }
}

void CVideoClip::OnFinished() { RaiseGameStateAction(NS("LSK")); }

void CVideoClip::Draw(CCanvas& canvas) { canvas.Clear(); }

bool CVideoClip::OnTap(s32, s32, const void*) {
  sal::StopVideo(mPlayer);
  return true;
}

void CVideoClip::CollectActions(dtl::vector<NS>& names) { names.push_back(NS("DONE")); }

// ---- CNativeAdBanner ----

CControl* CNativeAdBanner::Make() { return cfg::CreateObject<CNativeAdBanner>(0); }

CNativeAdBanner::~CNativeAdBanner() { sal::DestroyAdBanner(mBanner); }

void CNativeAdBanner::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kAdvertiser, NS("Advertiser"), NS("iAd"), false, kCurveLinear, 1000);
}

void CNativeAdBanner::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  const NS advertiser = GetHashStringProperty(kAdvertiser);
  for (const char* known : {"iAd", "inneractive", "admob", "burstly"}) {
    if (advertiser == NS(known)) {
      sal::DestroyAdBanner(mBanner);
      mBanner = sal::CreateAdBanner();
      mAsked = true;
      return;
    }
  }
}

void CNativeAdBanner::Draw(CCanvas& canvas) { canvas.Clear(); }

// ---- CTwitter ----

CControl* CTwitter::Make() { return cfg::CreateObject<CTwitter>(0); }

CTwitter::~CTwitter() { sal::DestroyTwitterView(mView); }

void CTwitter::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kText, NS("text"), CS(""), false, kCurveLinear, 1000);
  RegisterProperty(kOnFinished, NS("onfinished"), NS("DONE"), false, kCurveLinear, 1000);
}

void CTwitter::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  float x = 0, y = 0, w = 0, h = 0;
  GetCurrentPosition(x, y);
  GetCurrentSize(w, h);
  sal::DestroyTwitterView(mView);
  mView = sal::OpenTwitterView(GetStringProperty(kText).c_str(), TruncatedToS32(x), TruncatedToS32(y), TruncatedToS32(w), TruncatedToS32(h),
                               &CTwitter::OnClosed);
}

void CTwitter::OnClosed() { RaiseGameStateAction(NS("TWITTERCLOSED")); }

void CTwitter::Draw(CCanvas& canvas) {
  canvas.Clear();
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  canvas.DrawRect(0, 0, w, h, GColor<float>(1, 0, 0.5f, 1));
}

}  // namespace qoz::gui
