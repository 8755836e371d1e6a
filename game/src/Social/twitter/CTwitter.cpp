#include "Social/twitter/CTwitter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "Social/SocialConfig.h"
#include "gut/CGameApp.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "res/CRes.h"
#include "res/resFileId.h"
#include "sal/crt.h"

namespace qoz::social::twitter {

namespace {

CTwitter* gTwitter = nullptr;
CTwitterPublisher* gPublisher = nullptr;
CTweeterView* gView = nullptr;
bool gWindowShown = false;
ITweetComposer* gComposer = nullptr;

const qot::HashStringConst kPublishOk("TwitterPublish_Ok");
const qot::HashStringConst kPublishKo("TwitterPublish_Ko");

void Raise(const TName& action) {
  if (action.IsEmpty()) return;
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

// A number cell (whole or float) as a float; a non-finite value is no value.
bool ReadFloat(const resLock& cell, float& out) {
  float value = 0.0f;
  if (cell.GetType() == res::TYPE_FLOAT) value = cell.GetFloat();
  else if (cell.GetType() == res::TYPE_UINT) value = float(cell.GetUInt());
  else if (cell.GetType() == res::TYPE_INT) value = float(cell.GetInt());
  else return false;
  if (!std::isfinite(value)) return false;
  out = value;
  return true;
}

u32 Unsigned(const resLock& cell, u32 def) {
  u32 value = def;
  return config::ReadUnsigned(cell, value) ? value : def;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || sal::ToLower(u8(*text)) != sal::ToLower(u8(*prefix))) return false;
  return true;
}

TText Cut(const char* text, u32 room) { return config::CutText(text, room); }

}  // namespace

void SetTweetComposer(ITweetComposer* composer) { gComposer = composer; }
ITweetComposer* GetTweetComposer() { return gComposer; }

// ---- CTwitter ----

CTwitter* CTwitter::GetInstance() {
  if (!gTwitter) gTwitter = cfg::CreateObject<CTwitter>(0);
  return gTwitter;
}

bool CTwitter::Exists() { return gTwitter != nullptr; }

void CTwitter::DestroyInstance() {
  CTwitter* twitter = gTwitter;
  gTwitter = nullptr;
  cfg::DestroyObject(0, twitter);
}

void CTwitter::LoadConfiguration(const char* fileName) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (n < 0 || n >= s32(sizeof path) || !CHelper::LoadResFile(resFileId(path), document)) return;
  LoadConfiguration(resLock(&document));
}

void CTwitter::LoadConfiguration(const resLock& root) {
  const resLock section = config::Dict(root, "TwitterConfiguration");
  if (!section.IsValid()) return;
  mWindowMargin = Unsigned(section.DictFind("WindowMargin"), 30);
  const resLock corners = config::Dict(section, "WindowRoundedCorners");
  mRoundedCorners = Unsigned(corners.DictFind("Enabled"), 1) == 1;
  mCornerRadius = Unsigned(corners.DictFind("Radius"), 10);
  const resLock border = config::Dict(section, "WindowBorder");
  mBorderWidth = 2.75f;
  ReadFloat(border.DictFind("Width"), mBorderWidth);
  const float defaults[4] = {0.43f, 0.66f, 0.26f, 1.0f};
  const resLock color = border.DictFind("Color");
  for (u32 i = 0; i < 4; ++i) {
    mBorderColor[i] = defaults[i];
    if (color.GetType() == res::TYPE_ARRAY && color.GetElemSize() == 0 && i < color.GetSize())
      ReadFloat(color.Item(i), mBorderColor[i]);
  }
  const resLock button = config::Dict(section, "WindowCloseButton");
  mCloseButtonWidth = Unsigned(button.DictFind("Width"), 24);
  mCloseButtonHeight = Unsigned(button.DictFind("Height"), 24);
  mCloseImage = config::ReadId(button.DictFind("Image"));
  mCloseImagePressed = config::ReadId(button.DictFind("Image_Pressed"));
  mPopUpLayout = config::ReadId(section.DictFind("PopUpUI"));
  mPopUpTiming = config::ReadPopUpTiming(section.DictFind("WhenToCallPopUp"), mPopUpTiming);
  const resLock actions = config::Dict(section, "Actions");
  if (actions.IsValid()) {
    mLoginAction = config::ReadId(actions.DictFind("ActionWhenLogin"));
    mPostAction = config::ReadId(actions.DictFind("ActionWhenPost"));
    mLogoutAction = config::ReadId(actions.DictFind("ActionWhenLogout"));
    mIdAction = config::ReadId(actions.DictFind("ActionWhenID"));
    mTimeOutAction = config::ReadId(actions.DictFind("ActionWhenTimeOut"));
  }
  mUserIdWaitLimit = config::SecondsToMs(Unsigned(section.DictFind("SecondsToWaitForUserID"), 0));
}

bool CTwitter::CanSendTweet() const { return gComposer && gComposer->CanSendTweet(); }

void CTwitter::OpenPopUp() { config::OpenPopUp(mPopUpLayout, mPopUpOpen); }

void CTwitter::ClosePopUp() { config::ClosePopUp(mPopUpLayout, mPopUpOpen); }

void CTwitter::RaiseAction(const TName& action) const { Raise(action); }

// ---- CTwitterPublisher ----

CTwitterPublisher* CTwitterPublisher::GetInstance() {
  if (!gPublisher) gPublisher = cfg::CreateObject<CTwitterPublisher>(0);
  return gPublisher;
}

bool CTwitterPublisher::Exists() { return gPublisher != nullptr; }

void CTwitterPublisher::DestroyInstance() {
  CTwitterPublisher* publisher = gPublisher;
  if (!publisher) return;
  // The window (and its page load) would call back into a publisher that is gone.
  if (publisher->mActive) CTweeterView::Destroy();
  gPublisher = nullptr;
  cfg::DestroyObject(0, publisher);
}

void CTwitterPublisher::Begin() {
  mActive = true;
  const bool existed = CTweeterView::Exists();
  CTweeterView* view = CTweeterView::Get();
  if (existed) view->LoadView();
  const CTwitter* look = CTwitter::GetInstance();
  view->Setup(*look, CTweeterView::TCallback(this, &CTwitterPublisher::OnOk),
              CTweeterView::TCallback(this, &CTwitterPublisher::OnKo));
}

void CTwitterPublisher::Publish(const char* text) {
  Begin();
  CTweeterView::Get()->Tweet(text, nullptr);
}

void CTwitterPublisher::Publish(const char* text, const char* imageAddress) {
  Begin();
  CTweeterView::Get()->Tweet(text, imageAddress);
}

void CTwitterPublisher::RequestUserID() {
  Begin();
  CTweeterView::Get()->GetUserID();
}

void CTwitterPublisher::OnOk() { Raise(kPublishOk.Get()); }
void CTwitterPublisher::OnKo() { Raise(kPublishKo.Get()); }

// ---- addresses and rules ----

THosts HostsFromBase(const char* base) {
  THosts hosts;
  const char* text = base ? base : "";
  const char* rest = StartsWithNoCase(text, "https://") ? text + 8 : StartsWithNoCase(text, "http://") ? text + 7 : nullptr;
  if (!rest || !rest[0] || rest[0] == '/') return hosts;
  u32 end = 0;
  while (rest[end] && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
  hosts.mMain = TText(rest, end);
  hosts.mBasePath = TText(rest + end);
  while (!hosts.mBasePath.empty() && hosts.mBasePath[hosts.mBasePath.size() - 1] == '/') hosts.mBasePath.pop_back();
  hosts.mMobile = "mobile." + hosts.mMain;
  hosts.mWww = "www." + hosts.mMain;
  return hosts;
}

THosts GetHosts() {
  if (const char* env = std::getenv("QOZ_SOCIAL_URL")) return HostsFromBase(env);
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return THosts();
  const resLock cell = app->GetConfigRoot().DictFind("SocialNetwork").DictFind("BaseURL");
  return HostsFromBase(cell.GetType() == res::TYPE_STRING ? cell.AsString("") : "");
}

TText EscapeQueryValue(const char* value) {
  static const char kHex[] = "0123456789ABCDEF";
  TText out;
  for (const char* p = value ? value : ""; *p; ++p) {
    const u8 c = u8(*p);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

TText TweetPageAddress(const THosts& hosts, const char* text, const char* imageAddress) {
  TText message = Cut(text, kMaxTweetBytes);
  if (imageAddress) message += " " + Cut(imageAddress, kMaxTweetBytes);
  return "http://" + hosts.mMain + hosts.mBasePath + "/intent/tweet?source=webclient&text=" +
         EscapeQueryValue(message.c_str());
}

TNavigation TwitterNavigate(const char* url, const THosts& hosts) {
  const TNavigation refuse{false, kFinishFailure};
  if (!url) return refuse;
  const u32 length = u32(sal::StrLen(url));
  if (length > kMaxNavigationAddress) return refuse;
  if (sal::StrCmp(url, "qoz:close") == 0) return refuse;
  const bool secure = StartsWithNoCase(url, "https://");
  if (!secure && !StartsWithNoCase(url, "http://")) return refuse;
  const char* rest = url + (secure ? 8 : 7);
  u32 end = 0;
  while (rest[end] && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
  const TText host(rest, end);
  const TText path(rest + end);
  const auto sameHost = [&](const TText& name) { return !name.empty() && sal::StrICmp(host.c_str(), name.c_str()) == 0; };
  const auto under = [&](const char* suffix) { return hosts.mBasePath + suffix; };
  const auto starts = [&](const TText& prefix) {
    return path.size() >= prefix.size() && sal::MemCmp(path.c_str(), prefix.c_str(), prefix.size()) == 0;
  };
  if (sameHost(hosts.mMain)) {
    if (path == under("/intent/tweet/complete")) return TNavigation{true, kFinishSuccess};
    if (path == under("/intent/tweet/update")) return TNavigation{true, kFinishNone};
    if (secure && starts(under("/signup"))) return refuse;
    if (starts(under("/intent/session"))) return TNavigation{true, kFinishNone};
    if (starts(under("/intent/tweet"))) return TNavigation{true, kFinishNone};
    if (secure && path == under("/")) return refuse;
  }
  if (sameHost(hosts.mMobile)) {
    if (!secure && path == "/") return TNavigation{true, kFinishNone};
    if (secure && (path == "/#!/" || path == "/")) return TNavigation{true, kFinishNone};
  }
  if (!secure && sameHost(hosts.mWww) && path.empty()) return TNavigation{true, kFinishNone};
  return refuse;
}

// ---- CTweeterView ----

namespace {

sal_enums::EURLNavigationResponse OnNavigation(void* context, const char* url) {
  if (!gView || context != gView) return sal_enums::kURLDontLoad;
  return gView->ShouldStartLoad(url);
}

}  // namespace

CTweeterView* CTweeterView::Get() {
  if (!gView) gView = cfg::CreateObject<CTweeterView>(0);
  return gView;
}

bool CTweeterView::Exists() { return gView != nullptr; }

bool CTweeterView::IsWindowShown() { return gWindowShown; }

void CTweeterView::Destroy() {
  CTweeterView* view = gView;
  if (!view) return;
  sal::CloseWebView(view->mWebView);
  gView = nullptr;
  gWindowShown = false;
  cfg::DestroyObject(0, view);
}

void CTweeterView::Setup(const CTwitter& look, const TCallback& ok, const TCallback& ko) {
  if (!look.CanSendTweet() && !gWindowShown) {
    mWinMargin = look.mWindowMargin;
    mUsingRoundedCorners = look.mRoundedCorners;
    mRoundedCornersRadius = look.mCornerRadius;
    for (u32 i = 0; i < 4; ++i) mBorderColor[i] = look.mBorderColor[i];
    mBorderWinWidth = look.mBorderWidth;
    mCloseButtonWidth = look.mCloseButtonWidth;
    mCloseButtonHeight = look.mCloseButtonHeight;
    mImageForUnpressed = look.mCloseImage;
    mImageForPressed = look.mCloseImagePressed;
    LoadView();
  }
  gWindowShown = true;
  mCallbackOk = ok;
  mCallbackKo = ko;
}

void CTweeterView::LoadView() {
  if (gWindowShown || mViewBuilt) return;
  // The window: the view's frame inside the margin, the close button at its top right. What the
  // phone drew is only said here; the page loads all the same.
  const s32 w = qot::GetScreenWidth(), h = qot::GetScreenHeight();
  const s32 m = s32(mWinMargin);
  std::fprintf(stderr, "tweet window: (%d, %d, %d, %d)%s\n", m, m, w - 2 * m, h - 2 * m,
               mUsingRoundedCorners ? " with rounded corners" : "");
  mViewBuilt = true;
}

void CTweeterView::Tweet(const char* text, const char* imageAddress) {
  if (CTwitter::GetInstance()->CanSendTweet()) {
    // The composer's own result is not observed: the request is done once the composer has the text.
    if (mCallbackOk) mCallbackOk();
    dtl::vector<u8> image;
    if (imageAddress && gComposer->LoadImage(imageAddress, image)) {
      gComposer->Present(text ? text : "", image.data(), image.size());
    } else if (imageAddress) {
      const TText joined = TText(text ? text : "") + " " + imageAddress;
      gComposer->Present(joined.c_str(), nullptr, 0);
    } else {
      gComposer->Present(text ? text : "", nullptr, 0);
    }
    return;
  }
  const THosts hosts = GetHosts();
  if (hosts.mMain.empty()) {
    std::fprintf(stderr, "tweet window: no social network is configured (SocialNetwork/BaseURL)\n");
    return Finish(false);
  }
  const TText address = TweetPageAddress(hosts, text, imageAddress);
  const s32 m = s32(mWinMargin);
  sal::OpenWebView(mWebView, address.c_str(), m, m, qot::GetScreenWidth() - 2 * m, qot::GetScreenHeight() - 2 * m,
                   &OnNavigation, this);
  sal::AddWebViewCloseButton(mWebView, mImageForUnpressed.c_str() ? mImageForUnpressed.c_str() : "", 0, 0,
                             s32(mCloseButtonWidth) * 2, s32(mCloseButtonHeight) * 2);
}

void CTweeterView::GetUserID() {
  if (CTwitter::GetInstance()->CanSendTweet()) {
    TText id;
    if (gComposer->GetUserId(id)) {
      std::fprintf(stderr, "Twitter ID: %s\n", id.c_str());
      CTwitter::GetInstance()->RaiseAction(CTwitter::GetInstance()->mIdAction);
    }
  }
  if (mCallbackOk) mCallbackOk();
}

sal_enums::EURLNavigationResponse CTweeterView::ShouldStartLoad(const char* url) {
  const TNavigation rule = TwitterNavigate(url, GetHosts());
  if (rule.mLoad) mLastAddress = url;
  if (rule.mFinish != kFinishNone) Finish(rule.mFinish == kFinishSuccess);
  return rule.mLoad ? sal_enums::kURLLoad : sal_enums::kURLDontLoad;
}

void CTweeterView::Finish(bool success) {
  const TCallback callback = success ? mCallbackOk : mCallbackKo;
  if (callback) callback();
  Cleanup();
}

void CTweeterView::CloseWebView() {
  if (mCallbackKo) mCallbackKo();
  Cleanup();
}

void CTweeterView::Cleanup() {
  sal::CloseWebView(mWebView);
  mViewBuilt = false;
  gWindowShown = false;
}

}  // namespace qoz::social::twitter
