// The views Linux cannot show: each says so and ends through its own end path, later, on delivery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sal/native_views.h"

namespace qoz::sal {
namespace {

std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

sal_enums::EURLNavigationResponse Navigation(void* context, const char* url) {
  Heard().push_back(std::string(static_cast<const char*>(context)) + " " + url);
  return sal_enums::kURLLoad;
}
void VideoEnded() { Heard().push_back("video"); }
void TweetClosed() { Heard().push_back("tweet"); }

CVideoPlayer* gVictim = nullptr;
void VideoEndedDestroyingAnother() {
  Heard().push_back("video destroys");
  DestroyVideo(gVictim);
  gVictim = nullptr;
}

// Ends one movie, as a game-state change would: the screen goes, taking the waiting view with it, and
// the next screen starts its own movie.
CVideoPlayer* gNext = nullptr;
void VideoEndedStartingTheNextScreen() {
  Heard().push_back("next screen");
  DestroyVideo(gVictim);
  gVictim = nullptr;
  gNext = PlayVideoModal("next.mp4", &VideoEnded);
}

class NativeViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { Heard().clear(); }
  void TearDown() override { EXPECT_EQ(GetPendingNativeViewEvents(), 0u); }
};

TEST_F(NativeViewsTest, EachViewSaysItIsNotAvailableAndEndsThroughItsOwnPath) {
  testing::internal::CaptureStderr();
  salHandle web;
  EXPECT_FALSE(OpenWebView(web, "https://shop.example/offer", 0, 0, 100, 100, &Navigation, const_cast<char*>("page")));
  AddWebViewCloseButton(web, kDefaultCloseImage, 0, 0, 64, 64);
  CVideoPlayer* framed = PlayVideoInFrame("intro.mp4", 0, 0, 100, 100, &VideoEnded);
  CVideoPlayer* modal = PlayVideoModal("outro.mp4", nullptr);
  CTwitterView* tweet = OpenTwitterView("hello", 0, 0, 100, 100, &TweetClosed);
  EXPECT_EQ(CreateAdBanner(), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* line : {"web view \"https://shop.example/offer\": not available on this platform",
                           "video \"intro.mp4\": not available on this platform",
                           "tweet view \"\": not available on this platform",
                           "ad banner \"\": not available on this platform"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  // Nothing ends inside the call that opened it: the endings come with the next delivery, in order.
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(GetPendingNativeViewEvents(), 4u);
  DeliverNativeViewEvents();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"page qoz://_on_finish", "video", "tweet"}));
  Heard().clear();
  DeliverNativeViewEvents();
  EXPECT_TRUE(Heard().empty());
  CloseWebView(web);
  EXPECT_TRUE(web.IsEmpty());
  DestroyVideo(framed);
  DestroyVideo(modal);
  DestroyTwitterView(tweet);
}

TEST_F(NativeViewsTest, AViewClosedOrDestroyedBeforeTheDeliveryHearsNothing) {
  testing::internal::CaptureStderr();
  salHandle web;
  OpenWebView(web, "https://a.example", 0, 0, 1, 1, &Navigation, const_cast<char*>("page"));
  CVideoPlayer* video = PlayVideoFullScreen("a.mp4", &VideoEnded);
  CTwitterView* tweet = OpenTwitterView("t", 0, 0, 1, 1, &TweetClosed);
  CloseWebView(web);
  DestroyVideo(video);
  DestroyTwitterView(tweet);
  // One ending destroys a view whose ending waits behind it.
  CVideoPlayer* first = PlayVideoModal("b.mp4", &VideoEndedDestroyingAnother);
  gVictim = PlayVideoModal("c.mp4", &VideoEnded);
  testing::internal::GetCapturedStderr();
  DeliverNativeViewEvents();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"video destroys"}));
  DestroyVideo(first);
  DestroyVideo(nullptr);
  CloseWebView(web);  // twice: nothing
}

TEST_F(NativeViewsTest, AViewOpenedByAnEndingEndsAtTheNextDeliveryEvenWhenOthersWereDropped) {
  testing::internal::CaptureStderr();
  CVideoPlayer* first = PlayVideoModal("a.mp4", &VideoEndedStartingTheNextScreen);
  gVictim = PlayVideoModal("b.mp4", &VideoEnded);
  DeliverNativeViewEvents();
  testing::internal::GetCapturedStderr();
  // The new screen's movie has not ended inside the delivery that started it.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"next screen"}));
  EXPECT_EQ(GetPendingNativeViewEvents(), 1u);
  DeliverNativeViewEvents();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"next screen", "video"}));
  DestroyVideo(first);
  DestroyVideo(gNext);
  gNext = nullptr;
}

TEST_F(NativeViewsTest, TheActivityIndicatorSpinsAndTheProgressBarTakesOnlyZeroToOne) {
  testing::internal::CaptureStderr();
  CActivityIndicator* spinner = CreateActivityIndicator(10, 20, 40, 40);
  CProgressView* bar = CreateProgressView(0, 0, 200, 10);
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* line : {"activity indicator \"\": not available on this platform",
                           "progress view \"\": not available on this platform"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  ASSERT_NE(spinner, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsActivityIndicatorAnimating(spinner));
  EXPECT_EQ(GetProgress(bar), 0.0f);
  const struct {
    float set;
    float expected;
  } cases[] = {{0.5f, 0.5f}, {1.2f, 0.5f}, {1.0f, 1.0f}, {-0.1f, 1.0f}, {std::nanf(""), 1.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    SetProgress(bar, c.set);
    EXPECT_EQ(GetProgress(bar), c.expected) << c.set;
  }
  // Nothing ends by itself, and nothing waits for a delivery.
  EXPECT_EQ(GetPendingNativeViewEvents(), 0u);
  DestroyActivityIndicator(spinner);
  DestroyProgressView(bar);
  SetProgress(nullptr, 0.5f);
  EXPECT_FALSE(IsActivityIndicatorAnimating(nullptr));
  DestroyActivityIndicator(nullptr);
  DestroyProgressView(nullptr);
}

// A page loader that records what it is asked to load and cancel.
std::vector<std::string> gLoads;
bool RecordLoad(void*, CWebView*, const char* url) {
  gLoads.push_back(std::string("load ") + url);
  return true;
}
void RecordCancel(void*, CWebView*) { gLoads.push_back("cancel"); }

salHandle gClosing;
sal_enums::EURLNavigationResponse CloseOnNavigation(void*, const char* url) {
  Heard().push_back(std::string("closing ") + url);
  CloseWebView(gClosing);
  return sal_enums::kURLLoad;
}

TEST_F(NativeViewsTest, WithAPageLoaderEveryAddressGoesToTheCallbackThenToTheLoader) {
  gLoads.clear();
  TWebPageLoader loader;
  loader.mLoad = &RecordLoad;
  loader.mCancel = &RecordCancel;
  SetWebPageLoader(&loader);
  salHandle handle;
  char name[] = "page";
  EXPECT_TRUE(OpenWebView(handle, "http://h/a", 0, 0, 10, 10, &Navigation, name));
  // Nothing before the delivery: the owner has its handle first.
  EXPECT_TRUE(Heard().empty());
  DeliverNativeViewEvents();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"page http://h/a"}));
  EXPECT_EQ(std::string(GetWebViewAddress(handle)), "http://h/a");
  WebViewRedirect(handle.Get<CWebView*>(), "http://h/b");
  DeliverNativeViewEvents();
  EXPECT_EQ(gLoads, (std::vector<std::string>{"load http://h/a", "load http://h/b"}));
  // A page that cannot be had: the close path.
  WebViewFailed(handle.Get<CWebView*>());
  DeliverNativeViewEvents();
  EXPECT_EQ(Heard().back(), "page qoz://_on_finish");
  // A redirect loop stops at the bound and ends the view.
  Heard().clear();
  for (u32 i = 0; i < kMaxWebViewNavigations + 5; ++i) {
    WebViewRedirect(handle.Get<CWebView*>(), "http://h/loop");
    DeliverNativeViewEvents();
  }
  EXPECT_EQ(Heard().back(), "page qoz://_on_finish");
  const auto followed = std::count(Heard().begin(), Heard().end(), std::string("page http://h/loop"));
  EXPECT_EQ(size_t(followed), size_t(kMaxWebViewNavigations) - 2);
  CloseWebView(handle);
  EXPECT_EQ(gLoads.back(), "cancel");
  // A callback that closes its own view: nothing is loaded for it afterwards.
  gLoads.clear();
  OpenWebView(gClosing, "http://h/c", 0, 0, 10, 10, &CloseOnNavigation, nullptr);
  DeliverNativeViewEvents();
  EXPECT_EQ(gLoads, (std::vector<std::string>{"cancel"}));
  EXPECT_FALSE(gClosing.Is<CWebView>());
  SetWebPageLoader(nullptr);
  EXPECT_FALSE(HasWebPageLoader());
}

TEST_F(NativeViewsTest, TheViewKeepsThePageItLoadedUpToItsBound) {
  TWebPageLoader loader;
  loader.mLoad = &RecordLoad;
  loader.mCancel = &RecordCancel;
  SetWebPageLoader(&loader);
  salHandle handle;
  char name[] = "page";
  OpenWebView(handle, "http://h/a", 0, 0, 10, 10, &Navigation, name);
  DeliverNativeViewEvents();
  u32 size = 1;
  EXPECT_STREQ(GetWebViewPage(handle, size), "");
  EXPECT_EQ(size, 0u);
  // The text is kept byte for byte, a NUL inside included.
  const std::string page("<body>a\0b</body>", 16);
  WebViewLoaded(handle.Get<CWebView*>(), page.data(), u32(page.size()));
  const char* kept = GetWebViewPage(handle, size);
  EXPECT_EQ(std::string(kept, size), page);
  // The largest page is kept; a larger one is not, and the last one goes with it.
  const std::string largest(kMaxWebViewPageBytes, 'x');
  WebViewLoaded(handle.Get<CWebView*>(), largest.data(), u32(largest.size()));
  GetWebViewPage(handle, size);
  EXPECT_EQ(size, kMaxWebViewPageBytes);
  const std::string larger(kMaxWebViewPageBytes + 1, 'x');
  WebViewLoaded(handle.Get<CWebView*>(), larger.data(), u32(larger.size()));
  GetWebViewPage(handle, size);
  EXPECT_EQ(size, 0u);
  // The next address forgets the page until its own arrives.
  WebViewLoaded(handle.Get<CWebView*>(), page.data(), u32(page.size()));
  WebViewRedirect(handle.Get<CWebView*>(), "http://h/b");
  DeliverNativeViewEvents();
  GetWebViewPage(handle, size);
  EXPECT_EQ(size, 0u);
  // A view that is gone keeps nothing and answers the empty text.
  CWebView* gone = handle.Get<CWebView*>();
  CloseWebView(handle);
  WebViewLoaded(gone, page.data(), u32(page.size()));
  EXPECT_STREQ(GetWebViewPage(handle, size), "");
  EXPECT_EQ(size, 0u);
  SetWebPageLoader(nullptr);
}

}  // namespace
}  // namespace qoz::sal
