// Linux has no web, movie, tweet or banner view to lay over the game: each view is a record that
// says so in the platform log and ends at once, its ending delivered on the main thread later. With
// a page loader installed, a web view instead follows its addresses (nothing is drawn).
#include "sal/native_views.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sal/gpu_device.h"

namespace qoz::sal {

struct CWebView {
  TWebCallback mCallback = nullptr;
  void* mContext = nullptr;
  bool mHasCloseButton = false;
  std::string mAddress;
  // The text of the page at mAddress once it arrived; empty while it loads.
  std::string mPage;
  u32 mNavigations = 0;
};

struct CVideoPlayer {
  TVideoFinished mFinished = nullptr;
};

struct CTwitterView {
  int mUnused = 0;
};

struct CAdBanner {
  int mUnused = 0;
};

// Nothing is placed, so only the state a stand-in would draw is kept.
struct CActivityIndicator {
  int mUnused = 0;
};

struct CProgressView {
  float mProgress = 0.0f;
};

namespace {

enum EKind { kWeb, kVideo, kTwitter, kWebNavigate };

struct TEnding {
  EKind mKind;
  const void* mView;
  u64 mSequence;
  std::string mUrl = {};
};

bool gHasLoader = false;
TWebPageLoader gLoader;
// The web views not closed yet: a callback may close its own view.
std::vector<const CWebView*> gLiveViews;

bool IsLive(const CWebView* view) {
  for (const CWebView* v : gLiveViews)
    if (v == view) return true;
  return false;
}

std::vector<TEnding> gEndings;
u64 gNextSequence = 0;
TTwitterClosed gTwitterClosed = nullptr;

void Unavailable(const char* what, const char* name) {
  GpuLog("%s \"%s\": not available on this platform", what, name ? name : "");
}

void QueueEnding(EKind kind, const void* view) {
  if (view) gEndings.push_back(TEnding{kind, view, gNextSequence++});
}

// An address for the view's callback; past the bound of one open, a loop, which ends the view as a
// page that cannot be shown does.
void QueueNavigation(CWebView* view, const char* url) {
  if (++view->mNavigations > kMaxWebViewNavigations) {
    GpuLog("web view: more than %u addresses from one page: stopped", kMaxWebViewNavigations);
    if (gHasLoader && gLoader.mCancel) gLoader.mCancel(gLoader.mContext, view);
    QueueEnding(kWeb, view);
    return;
  }
  gEndings.push_back(TEnding{kWebNavigate, view, gNextSequence++, std::string(url ? url : "")});
}

void DropEndings(const void* view) {
  for (size_t i = 0; i < gEndings.size();) {
    if (gEndings[i].mView == view) gEndings.erase(gEndings.begin() + long(i));
    else ++i;
  }
}

CWebView* WebOf(const salHandle& handle) { return handle.Is<CWebView>() ? handle.Get<CWebView*>() : nullptr; }

CVideoPlayer* StartVideo(const char* file, TVideoFinished finished) {
  Unavailable("video", file);
  CVideoPlayer* player = new (std::nothrow) CVideoPlayer();
  if (!player) return nullptr;
  player->mFinished = finished;
  QueueEnding(kVideo, player);
  return player;
}

}  // namespace

bool OpenWebView(salHandle& handle, const char* url, s32 x, s32 y, s32 width, s32 height, TWebCallback callback,
                 void* context) {
  (void)x, (void)y, (void)width, (void)height;
  CloseWebView(handle);
  if (!gHasLoader) Unavailable("web view", url);
  CWebView* view = new (std::nothrow) CWebView();
  if (!view) return false;
  view->mCallback = callback;
  view->mContext = context;
  handle.Set<CWebView>(view);
  gLiveViews.push_back(view);
  if (!gHasLoader) {
    QueueEnding(kWeb, view);
    return false;
  }
  // The first address is asked about like any other, later: the owner has its handle by then.
  QueueNavigation(view, url);
  return true;
}

void SetWebViewFrame(salHandle& handle, s32 x, s32 y, s32 width, s32 height, bool scale) {
  (void)handle, (void)x, (void)y, (void)width, (void)height, (void)scale;
}

void AddWebViewCloseButton(salHandle& handle, const char* image, s32 x, s32 y, s32 width, s32 height) {
  (void)image, (void)x, (void)y, (void)width, (void)height;
  if (CWebView* view = WebOf(handle)) view->mHasCloseButton = true;
}

void WebViewHook(salHandle& handle, bool flag) { (void)handle, (void)flag; }

void CloseWebView(salHandle& handle) {
  CWebView* view = WebOf(handle);
  if (!view) return;
  DropEndings(view);
  if (gHasLoader && gLoader.mCancel) gLoader.mCancel(gLoader.mContext, view);
  for (size_t i = 0; i < gLiveViews.size(); ++i)
    if (gLiveViews[i] == view) {
      gLiveViews.erase(gLiveViews.begin() + long(i));
      break;
    }
  delete view;
  handle.Clear();
}

void SetWebPageLoader(const TWebPageLoader* loader) {
  gHasLoader = loader != nullptr;
  gLoader = loader ? *loader : TWebPageLoader();
}

bool HasWebPageLoader() { return gHasLoader; }

void WebViewRedirect(CWebView* view, const char* url) {
  if (view && IsLive(view)) QueueNavigation(view, url);
}

void WebViewFailed(CWebView* view) {
  if (view && IsLive(view)) QueueEnding(kWeb, view);
}

void WebViewLoaded(CWebView* view, const char* text, u32 size) {
  if (!view || !IsLive(view)) return;
  if (!text || size > kMaxWebViewPageBytes) {
    view->mPage.clear();
    return;
  }
  view->mPage.assign(text, size);
}

const char* GetWebViewPage(const salHandle& handle, u32& size) {
  const CWebView* view = WebOf(handle);
  size = view ? u32(view->mPage.size()) : 0;
  return view ? view->mPage.c_str() : "";
}

const char* GetWebViewAddress(const salHandle& handle) {
  const CWebView* view = WebOf(handle);
  return view ? view->mAddress.c_str() : "";
}

CVideoPlayer* PlayVideoInFrame(const char* file, s32 x, s32 y, s32 width, s32 height, TVideoFinished finished) {
  (void)x, (void)y, (void)width, (void)height;
  return StartVideo(file, finished);
}

CVideoPlayer* PlayVideoFullScreen(const char* file, TVideoFinished finished) { return StartVideo(file, finished); }

CVideoPlayer* PlayVideoModal(const char* file, TVideoFinished finished) { return StartVideo(file, finished); }

// The movie has already ended: stopping adds nothing.
void StopVideo(CVideoPlayer* player) { (void)player; }

void DestroyVideo(CVideoPlayer* player) {
  if (!player) return;
  DropEndings(player);
  delete player;
}

CTwitterView* OpenTwitterView(const char* text, s32 x, s32 y, s32 width, s32 height, TTwitterClosed closed) {
  (void)text, (void)x, (void)y, (void)width, (void)height;
  gTwitterClosed = closed;
  Unavailable("tweet view", "");
  CTwitterView* view = new (std::nothrow) CTwitterView();
  QueueEnding(kTwitter, view);
  return view;
}

void DestroyTwitterView(CTwitterView* view) {
  if (!view) return;
  DropEndings(view);
  delete view;
}

CAdBanner* CreateAdBanner() {
  Unavailable("ad banner", "");
  return nullptr;
}

void DestroyAdBanner(CAdBanner* banner) { delete banner; }

CActivityIndicator* CreateActivityIndicator(s32 x, s32 y, s32 width, s32 height) {
  (void)x, (void)y, (void)width, (void)height;
  Unavailable("activity indicator", "");
  return new (std::nothrow) CActivityIndicator();
}

bool IsActivityIndicatorAnimating(const CActivityIndicator* indicator) { return indicator != nullptr; }

void DestroyActivityIndicator(CActivityIndicator* indicator) { delete indicator; }

CProgressView* CreateProgressView(s32 x, s32 y, s32 width, s32 height) {
  (void)x, (void)y, (void)width, (void)height;
  Unavailable("progress view", "");
  return new (std::nothrow) CProgressView();
}

void SetProgress(CProgressView* view, float progress) {
  if (view && progress >= 0.0f && progress <= 1.0f) view->mProgress = progress;
}

float GetProgress(const CProgressView* view) { return view ? view->mProgress : 0.0f; }

void DestroyProgressView(CProgressView* view) { delete view; }

void DeliverNativeViewEvents() {
  // Endings queued by the callbacks themselves wait for the next delivery: a counted pass would take
  // them once a callback had dropped others. Each is taken off the list before its callback runs, so a
  // callback that destroys views only drops their later endings.
  const u64 end = gNextSequence;
  while (!gEndings.empty() && gEndings.front().mSequence < end) {
    const TEnding ending = gEndings.front();
    gEndings.erase(gEndings.begin());
    switch (ending.mKind) {
      case kWeb: {
        const CWebView* view = static_cast<const CWebView*>(ending.mView);
        // The web view's close path: its callback hears the finish address, whatever it answers.
        if (view->mCallback) view->mCallback(view->mContext, "qoz://_on_finish");
        break;
      }
      case kVideo: {
        const CVideoPlayer* player = static_cast<const CVideoPlayer*>(ending.mView);
        if (player->mFinished) player->mFinished();
        break;
      }
      case kTwitter:
        if (gTwitterClosed) gTwitterClosed();
        break;
      case kWebNavigate: {
        CWebView* view = static_cast<CWebView*>(const_cast<void*>(ending.mView));
        // The callback may close the view: nothing of it is touched after a close.
        const sal_enums::EURLNavigationResponse answer =
            view->mCallback ? view->mCallback(view->mContext, ending.mUrl.c_str()) : sal_enums::kURLLoad;
        if (!IsLive(view) || answer != sal_enums::kURLLoad) break;
        view->mAddress = ending.mUrl;
        view->mPage.clear();
        if (!gHasLoader || !gLoader.mLoad || !gLoader.mLoad(gLoader.mContext, view, ending.mUrl.c_str()))
          GpuLog("web view \"%s\": the page could not be asked for", ending.mUrl.c_str());
        break;
      }
    }
  }
}

u32 GetPendingNativeViewEvents() { return u32(gEndings.size()); }

}  // namespace qoz::sal
