#pragma once
// The Twitter publisher: tweets a text (optionally with an image address) and asks for the player's
// Twitter user id, for the request queue's Twitter service, which ends the request on
// "TwitterPublish_Ok" or "TwitterPublish_Ko".
//
// Where the platform has a tweet composer (ITweetComposer, installed by the platform glue or a test;
// this desktop has none) the composer takes the text and the request counts as done at once.
// Otherwise the publisher's own window opens over the game: a web view loading the network's tweet
// page, "/intent/tweet?source=webclient&text=..." on the social network's host (the application's
// "SocialNetwork"/"BaseURL", QOZ_SOCIAL_URL winning; its path goes before "/intent/tweet"), and the
// page's navigation says whether the tweet went (TwitterNavigate). On this desktop the web view draws
// nothing; with the page loader installed it follows the pages and their redirects.
//
// CTwitter holds the configuration ("TwitterConfiguration" of the community document) and the
// pop-up, CTwitterPublisher the requests, CTweeterView the window. One instance each; main thread.
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"
#include "sal/Handle.h"
#include "sal/native_views.h"

namespace qoz {
class resLock;
}

namespace qoz::social::twitter {

using TText = dtl::basic_string<char>;
using TName = qot::HashStringNS;

// The platform's tweet composer and account store (none on this desktop).
class ITweetComposer {
 public:
  virtual ~ITweetComposer() = default;
  virtual bool CanSendTweet() = 0;
  // Presents the composer with its initial text and, when the image could be had, the image.
  virtual void Present(const char* text, const u8* image, u32 imageSize) = 0;
  // Downloads an image address synchronously; false when it gives no image.
  virtual bool LoadImage(const char* address, dtl::vector<u8>& out) = 0;
  // The first Twitter account's "user_id"; false when access is refused or there is no account.
  virtual bool GetUserId(TText& out) = 0;
};
void SetTweetComposer(ITweetComposer* composer);
ITweetComposer* GetTweetComposer();

class CTwitter {
 public:
  enum EPopUpTiming : s32 { kPopUpNever = 0, kPopUpWhenQueued = 1, kPopUpWhenExecuted = 2 };

  static CTwitter* GetInstance();
  static bool Exists();
  static void DestroyInstance();

  // "data/qzb/<file>", or a loaded document's root; a missing file or section changes nothing.
  void LoadConfiguration(const char* fileName);
  void LoadConfiguration(const resLock& root);
  bool CanSendTweet() const;
  void OpenPopUp();
  void ClosePopUp();
  // Raised at once on the game states; nothing for an empty name.
  void RaiseAction(const TName& action) const;

  u32 mWindowMargin = 30;
  bool mRoundedCorners = true;
  u32 mCornerRadius = 10;
  float mBorderColor[4] = {0.43f, 0.66f, 0.26f, 1.0f};
  float mBorderWidth = 2.75f;
  u32 mCloseButtonWidth = 24;
  u32 mCloseButtonHeight = 24;
  TName mCloseImage = TName("webview_close_pressed.png");
  TName mCloseImagePressed = TName("webview_close.png");
  TName mPopUpLayout;
  s32 mPopUpTiming = kPopUpNever;
  bool mPopUpOpen = false;
  TName mLoginAction, mPostAction, mLogoutAction, mIdAction, mTimeOutAction;
  u32 mUserIdWaitLimit = 0;
  u32 mUserIdWaitElapsed = 0;
};

class CTwitterPublisher {
 public:
  static CTwitterPublisher* GetInstance();
  static bool Exists();
  // Takes the window down when a request may have left it up, then destroys the instance.
  static void DestroyInstance();

  void Publish(const char* text);
  void Publish(const char* text, const char* imageAddress);
  void RequestUserID();

  bool mActive = false;

 private:
  void Begin();
  void OnOk();
  void OnKo();
};

// ---- the window ----

// The network's hosts as the window's rules name them: the main web host (with its port), its path
// (what goes before "/intent/..."), the mobile host and the main host's www form.
struct THosts {
  TText mMain;
  TText mBasePath;
  TText mMobile;
  TText mWww;
};
// From a base address "http[s]://host[:port][/path]"; empty hosts for anything else.
THosts HostsFromBase(const char* base);
// The application's: QOZ_SOCIAL_URL, else "SocialNetwork"/"BaseURL" of the application's configuration.
THosts GetHosts();

// What the window does with an address a page asks for: load it or not, and whether the request
// ends (success or failure) or goes on.
enum EFinish : s32 { kFinishNone = -1, kFinishFailure = 0, kFinishSuccess = 1 };
struct TNavigation {
  bool mLoad = false;
  s32 mFinish = kFinishFailure;
};
// Addresses longer than this are refused and end the request.
constexpr u32 kMaxNavigationAddress = 4096;
TNavigation TwitterNavigate(const char* url, const THosts& hosts);

// Each byte of the value that is not A-Z, a-z, 0-9, "-", "_", "." or "~" as %XX: the value stays one
// query value whatever it holds ("&", "=", "#", "+").
TText EscapeQueryValue(const char* value);
// The tweet page's address for the text (and the image address after one space).
TText TweetPageAddress(const THosts& hosts, const char* text, const char* imageAddress);
// A tweet's text is cut to this many bytes (at a character's start) before it is escaped.
constexpr u32 kMaxTweetBytes = 1024;

class CTweeterView {
 public:
  using TCallback = dtl::delegate<void()>;
  static CTweeterView* Get();
  static bool Exists();
  static void Destroy();
  static bool IsWindowShown();

  void Setup(const CTwitter& look, const TCallback& ok, const TCallback& ko);
  void Tweet(const char* text, const char* imageAddress);
  void GetUserID();
  void LoadView();
  // The close button.
  void CloseWebView();
  void Finish(bool success);
  void Cleanup();
  // The navigation rules applied to an address of the view.
  sal_enums::EURLNavigationResponse ShouldStartLoad(const char* url);
  bool HasWebView() const { return !mWebView.IsEmpty(); }
  const TText& GetLastAddress() const { return mLastAddress; }

  TCallback mCallbackOk, mCallbackKo;
  u32 mWinMargin = 0;
  bool mUsingRoundedCorners = false;
  u32 mRoundedCornersRadius = 0;
  float mBorderColor[4] = {};
  float mBorderWinWidth = 0.0f;
  u32 mCloseButtonWidth = 0;
  u32 mCloseButtonHeight = 0;
  TName mImageForUnpressed, mImageForPressed;

 private:
  salHandle mWebView;
  TText mLastAddress;
  bool mViewBuilt = false;
};

}  // namespace qoz::social::twitter
