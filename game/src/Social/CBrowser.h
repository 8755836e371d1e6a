#pragma once
// The in-game browser: a web page in a framed view over the game, with a close button, reporting
// through game actions when the page loaded and when the player closed it.
//
// CBrowser holds the look ("BrowserConfiguration" of the community document) and the optional GUI
// pop-up shown while a browse request is pending; CURLBrowser opens a page and raises "URLBrowse_Ko"
// when it is closed. The view itself is the platform's web view (sal/native_views.h): this desktop
// has none, so a page asked for is said to be unavailable and ends at once through the close path
// (the action when closed, then "URLBrowse_Ko"), never as loaded.
//
// The frames and the navigation filter are pure functions, so that what the view would show and
// which addresses it would follow are known without a view.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::social::url {

using TText = dtl::basic_string<char>;
using TTexts = dtl::vector<TText>;

class CBrowser {
 public:
  using TName = qot::HashStringNS;
  enum EWhenToCallPopUp : u32 { kPopUpNever = 0, kPopUpWhenQueued = 1, kPopUpWhenExecuted = 2 };

  static CBrowser* GetInstance();
  static void Release();
  static bool Exists();

  // "data/qzb/<file>", or a loaded document's root.
  void LoadConfiguration(const char* fileName);
  void LoadConfiguration(const resLock& root);
  void OpenPopUp();
  void ClosePopUp();

  u32 mWindowMargin = 30;
  bool mRoundedCorners = true;
  u32 mCornerRadius = 10;
  float mBorderColor[4] = {0.43f, 0.66f, 0.26f, 1.0f};
  float mBorderWidth = 2.75f;
  u32 mCloseButtonWidth = 24;
  u32 mCloseButtonHeight = 24;
  // The normal state's default is the "_pressed" file, the highlighted state's the other one.
  TName mCloseImage = TName("webview_close_pressed.png");
  TName mCloseImagePressed = TName("webview_close.png");
  TName mPopUpLayout;
  TName mActionWhenLoaded;
  TName mActionWhenClosed;
  u32 mWhenToCallPopUp = kPopUpNever;
  bool mPopUpShown = false;

  u32 GetWhenToCallPopUp() const { return mWhenToCallPopUp; }
};

// What the view would be: frames in points of a game view of W x H.
struct TBrowserFrames {
  s32 mFullView[4] = {};     // x, y, width, height
  s32 mWebView[4] = {};
  bool mRounded = false;     // corners, and with them the border
  u32 mCornerRadius = 0;
  float mBorderColor[4] = {};
  float mBorderWidth = 0.0f;
  s64 mButton[4] = {};       // x, y, width, height; y is worked in unsigned 32 bits, as the view does
  u32 mImageInsets[4] = {};  // top, left, bottom, right
  const char* mNormalImage = "";
  const char* mHighlightedImage = "";
};
TBrowserFrames ComputeBrowserFrames(const CBrowser& browser, s32 width, s32 height);

// What the view does with an address a page asks for.
enum ENavigation : u32 {
  kNavigationLoad = 0,
  kNavigationRefuse = 1,
  // Refused in the view and handed to the system browser.
  kNavigationOpenOutside = 2,
};
// Addresses longer than this are refused whole; lists longer than kMaxBlockEntries are read up to it.
constexpr u32 kMaxNavigationURL = 4096;
constexpr u32 kMaxBlockEntries = 256;
ENavigation FilterNavigation(const char* url, const TTexts& prefixBlockList, const TTexts& fullBlockList,
                             bool openBlockedInSystemBrowser);

class CURLBrowser {
 public:
  static CURLBrowser* GetInstance();
  // Closes a page still open, without raising anything, then destroys the service.
  static void Release();
  static bool Exists();

  void Browse(const char* url, const TTexts& prefixBlockList, const TTexts& fullBlockList,
              bool openBlockedInSystemBrowser);
  void OnBrowseOk();
  void OnBrowseKo();
  // The script's result in the page open; empty when none is open. The view runs no scripts:
  // "document.body.innerHTML" is answered from the page's text (what lies inside its body tag, the
  // whole text when it has none), any other script stays empty.
  void RetrieveFromJavascript(const char* script, TText& output);
  bool IsBusy() const { return mBusy; }
  // Whether a page is open (the view exists).
  static bool IsViewOpen();

 private:
  bool mBusy = false;
};

}  // namespace qoz::social::url
