#pragma once
// Controls that only place a platform view over the game: the web page ("web"), the movie
// ("videoclip"), the advertising banner ("adbanner") and the tweet view ("twitter"). The views are
// the platform layer's (sal/native_views.h); on Linux none exists and each ends at once through its
// own end path, which these controls answer as they would on the phone.
#include "gui/CControl.h"
#include "qot/dtl/string.h"
#include "sal/native_views.h"

namespace qoz::gui {

class CControlFactory;

// Gives the factory's "web", "videoclip", "adbanner", "twitter" and "entrybox" their creators.
void RegisterPlatformViewWidgets(CControlFactory* factory);

// A web page in a native view. Addresses beginning with "qoz://" become actions, fired one per GUI
// step in the order the page opened them. Only "close" and "_on_finish" (the view's own ending) are
// taken from any page; any other name must be listed in "actions" and come while the view shows a
// page of the configured address's origin, so that a page reached by a link cannot drive the game.
class CWeb : public CControl {
 public:
  enum : u32 {
    kUrl = 10, kOnFinished, kCloseButton, kButtonX, kButtonY, kButtonWidth, kButtonHeight, kScale, kEnableBack,
    kActions
  };
  ~CWeb() override;
  const char* GetClassName() const override { return "CWeb"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  static CControl* Make();

  // Names a page may leave waiting; more are dropped (a page cannot make the control hold without end).
  static constexpr u32 kMaxQueued = 64;
  // Longer origins are no origin: they match nothing.
  static constexpr s32 kMaxOriginLength = 1024;

  // Scheme and authority, lower-cased ("https://shop.example:8443"; the scheme's own port is dropped);
  // for an address without "//" (such as "about:blank") the scheme and its colon; empty without a scheme.
  static dtl::string OriginOf(const char* url);
  // The name after "qoz://" (the scheme in any case), or null for any other address.
  static const char* LinkName(const char* url);
  // Where the name (compared ignoring case) stands in a list of names separated by spaces or commas.
  static bool FindAction(const char* list, const char* name, u32& begin, u32& length);

  // The navigation callback's answer for an address the view is about to open.
  sal_enums::EURLNavigationResponse Navigate(const char* url);
  u32 GetQueuedCount() const { return mQueue.size(); }
  const salHandle& GetView() const { return mView; }

 private:
  static sal_enums::EURLNavigationResponse OnNavigate(void* context, const char* url);
  void Queue(const qot::HashStringNS& name);

  dtl::vector<qot::HashStringNS> mQueue;
  salHandle mView;
  dtl::string mPageOrigin;  // the origin of the page shown
};

// A movie played through the platform's player from the layout's load on; "LSK" goes to the game
// states when it finishes.
class CVideoClip : public CControl {
 public:
  enum : u32 { kFile = 10, kMode };
  ~CVideoClip() override;
  const char* GetClassName() const override { return "CVideoClip"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  static CControl* Make();
  sal::CVideoPlayer* GetPlayer() const { return mPlayer; }
  // The player's finish callback.
  static void OnFinished();

 private:
  sal::CVideoPlayer* mPlayer = nullptr;
};

class CNativeAdBanner : public CControl {
 public:
  enum : u32 { kAdvertiser = 10 };
  ~CNativeAdBanner() override;
  const char* GetClassName() const override { return "CNativeAdBanner"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  static CControl* Make();
  sal::CAdBanner* GetBanner() const { return mBanner; }
  // Whether the control asked the platform for a banner (it names a known advertiser).
  bool AskedForBanner() const { return mAsked; }

 private:
  sal::CAdBanner* mBanner = nullptr;
  bool mAsked = false;
};

// The platform's tweet view with a prepared text; "TWITTERCLOSED" goes to the game states when the
// player closes it.
class CTwitter : public CControl {
 public:
  enum : u32 { kText = 10, kOnFinished };
  ~CTwitter() override;
  const char* GetClassName() const override { return "CTwitter"; }
  void RegisterProperties() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  static CControl* Make();
  sal::CTwitterView* GetView() const { return mView; }
  // The view's close callback.
  static void OnClosed();

 private:
  sal::CTwitterView* mView = nullptr;
};

// Raises the action in the game states of the running application; nothing without one.
void RaiseGameStateAction(const qot::HashStringNS& action);

}  // namespace qoz::gui
