#include "Social/CBrowser.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/dtl/delegate.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/Handle.h"
#include "sal/crt.h"
#include "sal/native_views.h"
#include "sal/open_url.h"

namespace qoz::social::url {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kBrowseOk("URLBrowse_Ok");
const qot::HashStringConst kBrowseKo("URLBrowse_Ko");
constexpr const char* kCloseAddress = "qoz:close";
constexpr const char* kPlatformFinish = "qoz://_on_finish";
constexpr u32 kMaxName = 256;

CBrowser* gBrowser = nullptr;
CURLBrowser* gURLBrowser = nullptr;

void Raise(const NS& action) {
  if (action.IsEmpty()) return;
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

NS ReadName(const resLock& cell) {
  const char* text = cell.GetType() == res::TYPE_STRING ? cell.AsString(nullptr)
                     : cell.GetType() == res::TYPE_ID   ? cell.AsId(NS()).c_str()
                                                        : nullptr;
  return text && sal::StrLen(text) <= kMaxName ? NS(text) : NS();
}

bool ReadUnsigned(const resLock& cell, u32& out) {
  if (cell.GetType() == res::TYPE_UINT || (cell.GetType() == res::TYPE_INT && cell.GetInt() >= 0)) {
    out = cell.GetUInt();
    return true;
  }
  return false;
}

// A float cell, or a number; a non-finite value is no value.
bool ReadFloat(const resLock& cell, float& out) {
  float value = 0.0f;
  switch (cell.GetType()) {
    case res::TYPE_FLOAT: value = cell.GetFloat(); break;
    case res::TYPE_UINT: value = float(cell.GetUInt()); break;
    case res::TYPE_INT: value = float(cell.GetInt()); break;
    default: return false;
  }
  if (!(value == value) || value > 3.0e38f || value < -3.0e38f) return false;
  out = value;
  return true;
}

resLock Dict(const resLock& parent, const char* key) {
  const resLock cell = parent.DictFind(key);
  return cell.GetType() == res::TYPE_DICT ? cell : resLock();
}

bool StartsWith(const char* text, const char* prefix, u32 prefixLength) {
  return sal::StrCmp(text, prefix, s32(prefixLength)) == 0;
}

// The platform side of the browser: the view, its configuration and the completion callbacks. One at
// a time.
struct TURLView {
  dtl::delegate<void()> mCallbackOk, mCallbackKo;
  TTexts mPrefixURLToBlock, mFullURLToBlock;
  bool mOpenBlockedURLsInSafari = false;
  TBrowserFrames mFrames;
  NS mActionToLaunchWhenClosed, mActionToLaunchWhenDownloaded;
  salHandle mWebView;
};
TURLView* gView = nullptr;

void CleanUp(TURLView& view) {
  sal::CloseWebView(view.mWebView);
  view.mPrefixURLToBlock.clear();
  view.mFullURLToBlock.clear();
}

// The close button's path: the action when closed, the view torn down, then the KO callback.
void CloseView(TURLView& view) {
  Raise(view.mActionToLaunchWhenClosed);
  CleanUp(view);
  dtl::delegate<void()> ko = view.mCallbackKo;
  if (ko) ko();
}

void ReleaseURLView() {
  TURLView* view = gView;
  gView = nullptr;
  if (view) {
    sal::CloseWebView(view->mWebView);
    cfg::DestroyObject(0, view);
  }
}

u32 Clip(u32 value) { return value > 0x7FFFFFFFu ? 0x7FFFFFFFu : value; }

}  // namespace

// ---- CBrowser ----

CBrowser* CBrowser::GetInstance() {
  if (!gBrowser) gBrowser = cfg::CreateObject<CBrowser>(0);
  return gBrowser;
}

void CBrowser::Release() {
  cfg::DestroyObject(0, gBrowser);
  gBrowser = nullptr;
}

bool CBrowser::Exists() { return gBrowser != nullptr; }

void CBrowser::LoadConfiguration(const char* fileName) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 written = sal::SPrintf(path, s32(sizeof(path)), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (written < 0 || written >= s32(sizeof(path)) || !CHelper::LoadResFile(resFileId(path), document)) return;
  LoadConfiguration(resLock(&document));
}

void CBrowser::LoadConfiguration(const resLock& root) {
  const resLock section = Dict(root, "BrowserConfiguration");
  if (!section.IsValid()) return;
  mWindowMargin = 30;
  ReadUnsigned(section.DictFind("WindowMargin"), mWindowMargin);
  const resLock corners = Dict(section, "WindowRoundedCorners");
  u32 enabled = 1;
  ReadUnsigned(corners.DictFind("Enabled"), enabled);
  mRoundedCorners = enabled == 1;
  mCornerRadius = 10;
  ReadUnsigned(corners.DictFind("Radius"), mCornerRadius);
  const resLock border = Dict(section, "WindowBorder");
  static constexpr float kColor[4] = {0.43f, 0.66f, 0.26f, 1.0f};
  const resLock color = border.DictFind("Color");
  for (u32 i = 0; i < 4; ++i) {
    mBorderColor[i] = kColor[i];
    if (color.GetType() == res::TYPE_ARRAY && i < color.GetSize()) ReadFloat(color.Item(i), mBorderColor[i]);
  }
  mBorderWidth = 2.75f;
  ReadFloat(border.DictFind("Width"), mBorderWidth);
  const resLock button = Dict(section, "WindowCloseButton");
  mCloseButtonWidth = 24;
  mCloseButtonHeight = 24;
  ReadUnsigned(button.DictFind("Width"), mCloseButtonWidth);
  ReadUnsigned(button.DictFind("Height"), mCloseButtonHeight);
  mCloseImage = ReadName(button.DictFind("Image"));
  mCloseImagePressed = ReadName(button.DictFind("Image_Pressed"));
  mPopUpLayout = ReadName(section.DictFind("PopUpUI"));
  const NS when = ReadName(section.DictFind("WhenToCallPopUp"));
  if (when == NS("Never")) mWhenToCallPopUp = kPopUpNever;
  else if (when == NS("WhenQueued")) mWhenToCallPopUp = kPopUpWhenQueued;
  else if (when == NS("WhenExecuted")) mWhenToCallPopUp = kPopUpWhenExecuted;
  mActionWhenLoaded = ReadName(section.DictFind("LaunchActionWhenLoaded"));
  mActionWhenClosed = ReadName(section.DictFind("LaunchActionWhenClosed"));
}

void CBrowser::OpenPopUp() {
  if (mPopUpShown || mPopUpLayout.IsEmpty()) return;
  const qot::io::CFileId file(mPopUpLayout.c_str());
  if (!qot::io::FileExists(file)) return;
  gut::popups::OpenPopup(file);
  mPopUpShown = true;
}

void CBrowser::ClosePopUp() {
  if (!mPopUpShown) return;
  gut::popups::ClosePopup(qot::io::CFileId(mPopUpLayout.c_str()));
  mPopUpShown = false;
}

// ---- the frames and the filter ----

TBrowserFrames ComputeBrowserFrames(const CBrowser& browser, s32 width, s32 height) {
  TBrowserFrames frames;
  const s64 w = width > 0 ? width : 0, h = height > 0 ? height : 0, m = browser.mWindowMargin;
  const u32 bw = browser.mCloseButtonWidth, bh = browser.mCloseButtonHeight;
  frames.mFullView[2] = s32(w), frames.mFullView[3] = s32(h);
  frames.mWebView[0] = frames.mWebView[1] = s32(Clip(browser.mWindowMargin));
  frames.mWebView[2] = s32(w - 2 * m < 0 ? 0 : w - 2 * m);
  frames.mWebView[3] = s32(h - 2 * m < 0 ? 0 : h - 2 * m);
  frames.mRounded = browser.mRoundedCorners;
  if (frames.mRounded) {
    frames.mCornerRadius = browser.mCornerRadius;
    for (u32 i = 0; i < 4; ++i) frames.mBorderColor[i] = browser.mBorderColor[i];
    frames.mBorderWidth = browser.mBorderWidth;
  }
  frames.mButton[0] = w - 2 * m + 5;
  // Worked in unsigned 32 bits as the view does: a height below 10 places the button out of sight.
  frames.mButton[1] = s64(u32(bh / 2 - 5));
  frames.mButton[2] = s64(bw) * 2;
  frames.mButton[3] = s64(bh) * 2;
  frames.mImageInsets[0] = bh, frames.mImageInsets[3] = bw;
  frames.mNormalImage = browser.mCloseImage.c_str() ? browser.mCloseImage.c_str() : "";
  frames.mHighlightedImage = browser.mCloseImagePressed.c_str() ? browser.mCloseImagePressed.c_str() : "";
  return frames;
}

ENavigation FilterNavigation(const char* url, const TTexts& prefixBlockList, const TTexts& fullBlockList,
                             bool openBlockedInSystemBrowser) {
  if (!url) return kNavigationRefuse;
  const u32 length = u32(sal::StrLen(url));
  // Nothing a page asks for is followed unchecked: an address beyond the bound is no address.
  if (length > kMaxNavigationURL) return kNavigationRefuse;
  if (sal::StrCmp(url, kCloseAddress) == 0) return kNavigationRefuse;
  const ENavigation blocked = openBlockedInSystemBrowser ? kNavigationOpenOutside : kNavigationRefuse;
  const u32 fullCount = fullBlockList.size() < kMaxBlockEntries ? fullBlockList.size() : kMaxBlockEntries;
  for (u32 i = 0; i < fullCount; ++i)
    if (fullBlockList[i].size() == length && sal::StrCmp(url, fullBlockList[i].c_str()) == 0) return blocked;
  const u32 prefixCount = prefixBlockList.size() < kMaxBlockEntries ? prefixBlockList.size() : kMaxBlockEntries;
  for (u32 i = 0; i < prefixCount; ++i) {
    const TText& prefix = prefixBlockList[i];
    if (prefix.size() <= length && StartsWith(url, prefix.c_str(), u32(prefix.size()))) return blocked;
  }
  return kNavigationLoad;
}

// ---- CURLBrowser ----

CURLBrowser* CURLBrowser::GetInstance() {
  if (!gURLBrowser) gURLBrowser = cfg::CreateObject<CURLBrowser>(0);
  return gURLBrowser;
}

void CURLBrowser::Release() {
  // A page still open goes with the service: its close would call back into the service destroyed
  // here, and its names and lists would outlive the queue. Nothing is raised: the queue is going.
  if (gURLBrowser && gView) ReleaseURLView();
  cfg::DestroyObject(0, gURLBrowser);
  gURLBrowser = nullptr;
}

bool CURLBrowser::Exists() { return gURLBrowser != nullptr; }

bool CURLBrowser::IsViewOpen() { return gView != nullptr; }

namespace {

// The platform view's navigation callback (its context is the view): the platform's finish address
// closes the page; any other goes through the filter.
sal_enums::EURLNavigationResponse OnNavigation(void* context, const char* url) {
  TURLView* view = static_cast<TURLView*>(context);
  if (!view || view != gView) return sal_enums::kURLDontLoad;
  if (url && sal::StrCmp(url, kPlatformFinish) == 0) {
    CloseView(*view);
    return sal_enums::kURLCloseWebView;
  }
  switch (FilterNavigation(url, view->mPrefixURLToBlock, view->mFullURLToBlock, view->mOpenBlockedURLsInSafari)) {
    case kNavigationLoad: return sal_enums::kURLLoad;
    case kNavigationOpenOutside: sal::OpenURL(url); return sal_enums::kURLDontLoad;
    default: return sal_enums::kURLDontLoad;
  }
}

}  // namespace

void CURLBrowser::Browse(const char* url, const TTexts& prefixBlockList, const TTexts& fullBlockList,
                         bool openBlockedInSystemBrowser) {
  mBusy = true;
  // One page at a time: a second one asked for while a page is open is not opened.
  if (gView) return;
  const CBrowser* browser = CBrowser::GetInstance();
  TURLView* view = cfg::CreateObject<TURLView>(0);
  if (!view) return;
  gView = view;
  view->mCallbackOk = dtl::delegate<void()>(this, &CURLBrowser::OnBrowseOk);
  view->mCallbackKo = dtl::delegate<void()>(this, &CURLBrowser::OnBrowseKo);
  const u32 prefixCount = prefixBlockList.size() < kMaxBlockEntries ? prefixBlockList.size() : kMaxBlockEntries;
  const u32 fullCount = fullBlockList.size() < kMaxBlockEntries ? fullBlockList.size() : kMaxBlockEntries;
  for (u32 i = 0; i < prefixCount; ++i) view->mPrefixURLToBlock.push_back(prefixBlockList[i]);
  for (u32 i = 0; i < fullCount; ++i) view->mFullURLToBlock.push_back(fullBlockList[i]);
  view->mOpenBlockedURLsInSafari = openBlockedInSystemBrowser;
  view->mActionToLaunchWhenClosed = browser->mActionWhenClosed;
  view->mActionToLaunchWhenDownloaded = browser->mActionWhenLoaded;
  view->mFrames = ComputeBrowserFrames(*browser, qot::GetScreenWidth(), qot::GetScreenHeight());
  const s32* frame = view->mFrames.mWebView;
  std::fprintf(stderr, "in-game browser: %s in (%d, %d, %d, %d)\n", url ? url : "", frame[0], frame[1], frame[2], frame[3]);
  // This desktop has no web view: the platform says so and the view ends through its close path.
  sal::OpenWebView(view->mWebView, url ? url : "", frame[0], frame[1], frame[2], frame[3],
                   &OnNavigation, view);
  sal::AddWebViewCloseButton(view->mWebView, view->mFrames.mNormalImage, s32(view->mFrames.mButton[0]),
                             s32(view->mFrames.mButton[1]), s32(view->mFrames.mButton[2]), s32(view->mFrames.mButton[3]));
}


void CURLBrowser::OnBrowseOk() {
  Raise(kBrowseOk.Get());
  ReleaseURLView();
  mBusy = false;
}

void CURLBrowser::OnBrowseKo() {
  std::fprintf(stderr, "in-game browser: closed\n");
  Raise(kBrowseKo.Get());
  ReleaseURLView();
  mBusy = false;
}

namespace {

// The first place at or after `from` where the tag name opens ("<body", "</body"), letters in any case.
u32 FindTag(const char* text, u32 size, u32 from, const char* tag) {
  const u32 length = u32(sal::StrLen(tag));
  for (u32 i = from; i + length <= size; ++i) {
    u32 k = 0;
    while (k < length && sal::ToLower(u8(text[i + k])) == u8(tag[k])) ++k;
    if (k == length) return i;
  }
  return size;
}

}  // namespace

void CURLBrowser::RetrieveFromJavascript(const char* script, TText& output) {
  output.clear();
  if (!gView) return;
  // This desktop's view runs no scripts: what a page's script is asked for most, its body's mark-up,
  // is read from the page's text; anything else stays empty.
  if (!script || sal::StrCmp(script, "document.body.innerHTML") != 0) {
    std::fprintf(stderr, "in-game browser: the script \"%s\" cannot run in this view\n", script ? script : "");
    return;
  }
  u32 size = 0;
  const char* page = sal::GetWebViewPage(gView->mWebView, size);
  u32 begin = FindTag(page, size, 0, "<body");
  u32 end = size;
  if (begin < size) {
    while (begin < size && page[begin] != '>') ++begin;
    begin = begin < size ? begin + 1 : size;
    end = FindTag(page, size, begin, "</body");
  } else {
    begin = 0;
  }
  output.append(page + begin, end - begin);
}

}  // namespace qoz::social::url
