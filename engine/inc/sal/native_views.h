#pragma once
// Native views laid over the game: an embedded web page whose navigation the engine watches, a movie
// player (in a rectangle, full screen or modal), the social network's tweet view and an advertising
// banner. Positions are in the engine's virtual coordinates.
//
// Linux has none of these views. Each one asked for says "not available on this platform" in the
// platform log and ends through its own end path, never passing for shown: the web view closes
// (its callback hears "qoz://_on_finish"), the movie finishes (its finish callback), the tweet view
// closes (the close callback) and no banner is made. Endings are delivered, as the phone's
// notifications were, later on the main thread: by DeliverNativeViewEvents, which the shell's OS-event
// timer calls. A view closed or destroyed before that hears nothing.
//
// The web view can load pages without drawing them: once a higher module installs a page loader
// (SetWebPageLoader; this layer has no HTTP of its own), a web view no longer ends at once. Every
// address it is asked to open, redirects included, goes to its navigation callback first (on the
// main thread, at the next delivery); an address answered kURLLoad is handed to the loader.
#include "sal/Handle.h"
#include "sal/types.h"

namespace qoz::sal_enums {

// What the web view does with an address it is about to open.
enum EURLNavigationResponse : s32 {
  kURLDontLoad = 0,
  kURLLoad = 1,
  kURLCloseWebView = 2,
};

}  // namespace qoz::sal_enums

namespace qoz::sal {

struct CWebView;
struct CVideoPlayer;
struct CTwitterView;
struct CAdBanner;
struct CActivityIndicator;
struct CProgressView;

// The web view's navigation callback, bound to its owner through the context.
using TWebCallback = sal_enums::EURLNavigationResponse (*)(void* context, const char* url);
using TVideoFinished = void (*)();
using TTwitterClosed = void (*)();

// The close button the views attach, when no other image is named.
constexpr const char* kDefaultCloseImage = "webview_close.png";

// ---- web view (the handle holds a CWebView) ----
// False when the platform cannot show it (the handle still holds the view, so that it is closed).
bool OpenWebView(salHandle& handle, const char* url, s32 x, s32 y, s32 width, s32 height, TWebCallback callback,
                 void* context);
void SetWebViewFrame(salHandle& handle, s32 x, s32 y, s32 width, s32 height, bool scale);
void AddWebViewCloseButton(salHandle& handle, const char* image, s32 x, s32 y, s32 width, s32 height);
// The "enable back" flag: nothing on this platform.
void WebViewHook(salHandle& handle, bool flag);
// Removes the view and its close button without calling the callback; the handle is cleared.
void CloseWebView(salHandle& handle);

// ---- video ----
CVideoPlayer* PlayVideoInFrame(const char* file, s32 x, s32 y, s32 width, s32 height, TVideoFinished finished);
CVideoPlayer* PlayVideoFullScreen(const char* file, TVideoFinished finished);
CVideoPlayer* PlayVideoModal(const char* file, TVideoFinished finished);
void StopVideo(CVideoPlayer* player);
// Removes and frees the player; a finish not delivered yet is dropped.
void DestroyVideo(CVideoPlayer* player);

// ---- tweet view ----
// The close callback is process-wide: the last view opened sets it.
CTwitterView* OpenTwitterView(const char* text, s32 x, s32 y, s32 width, s32 height, TTwitterClosed closed);
// Removes and frees the view; a close not delivered yet is dropped.
void DestroyTwitterView(CTwitterView* view);

// ---- advertising banner ----
// Null on Linux: no banner is made.
CAdBanner* CreateAdBanner();
void DestroyAdBanner(CAdBanner* banner);

// ---- activity indicator and progress bar ----
// Linux shows neither: each is a record of what the phone's would show (whether it spins, how full it
// is), said "not available on this platform" when created, for whatever draws it in its place. The
// caller owns it until its destroy function.
CActivityIndicator* CreateActivityIndicator(s32 x, s32 y, s32 width, s32 height);
// Spinning from its creation on.
bool IsActivityIndicatorAnimating(const CActivityIndicator* indicator);
void DestroyActivityIndicator(CActivityIndicator* indicator);
// Empty (0) when created.
CProgressView* CreateProgressView(s32 x, s32 y, s32 width, s32 height);
// Only 0 to 1 is a progress: anything else (NaN included) leaves the bar as it was.
void SetProgress(CProgressView* view, float progress);
float GetProgress(const CProgressView* view);
void DestroyProgressView(CProgressView* view);

// ---- web page loader ----
// What a higher module lends the web view. Load starts fetching the address for the view (false when
// it cannot: nothing is loaded); Cancel drops whatever it holds for the view (called when the view is
// closed, before it is freed).
struct TWebPageLoader {
  void* mContext = nullptr;
  bool (*mLoad)(void* context, CWebView* view, const char* url) = nullptr;
  void (*mCancel)(void* context, CWebView* view) = nullptr;
};
// Null removes the loader: web views end at once again. Views open keep their loads until closed.
void SetWebPageLoader(const TWebPageLoader* loader);
bool HasWebPageLoader();
// The loader's report: the page at the view's address sends it on (a redirect): the new address goes
// to the navigation callback at the next delivery, as if the page had asked for it.
void WebViewRedirect(CWebView* view, const char* url);
// The loader's report: the page cannot be had (no answer, an error status, too large): the view
// ends through its close path, as a view that cannot show anything does.
void WebViewFailed(CWebView* view);
// The loader's report: the page at the view's address arrived. Its text (at most
// kMaxWebViewPageBytes; a larger one is not kept) is what the owner's page scripts read.
inline constexpr u32 kMaxWebViewPageBytes = 1024 * 1024;
void WebViewLoaded(CWebView* view, const char* text, u32 size);
// The text of the page the view shows: empty while it loads and for a view that is gone.
const char* GetWebViewPage(const salHandle& handle, u32& size);
// The address the view opened last (the one loaded or being loaded); empty for a view that is gone.
const char* GetWebViewAddress(const salHandle& handle);
// How many addresses a view follows from one open before it stops (a redirect loop).
inline constexpr u32 kMaxWebViewNavigations = 20;

// Runs the end callbacks of the views that ended since the last call, in the order they ended.
void DeliverNativeViewEvents();
// How many endings wait for DeliverNativeViewEvents.
u32 GetPendingNativeViewEvents();

}  // namespace qoz::sal
