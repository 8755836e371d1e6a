// The Twitter and mail publishers: configuration, the tweet window's navigation rules, the escaping
// of the tweet page's and the "mailto:" address's values, the composer and window paths, the queue's
// Twitter and Mail services (shortening, user-id wait, completions), and the web page loader's
// reading of redirects.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SocialAppTest.h"
#include "Social/CPriorityQueues.h"
#include "Social/CTwitterMailService.h"
#include "Social/mail/CMail.h"
#include "Social/twitter/CTwitter.h"
#include "Social/url/CURLLinkServices.h"
#include "Social/url/CWebPageLoader.h"
#include "gut/CGameModuleManager.h"
#include "qot/net/NetUpdate.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/tick/Tick.h"
#include "res/FormatConvert.h"
#include "sal/clock.h"
#include "sal/native_views.h"
#include "sal/open_url.h"
#include "support/SampleDocument.h"
#include "support/ScriptedHttpServer.h"

namespace qoz::test {
namespace {

using namespace qoz::social;
using NS = qot::HashStringNS;
using Q = CPriorityQueues;
using twitter::CTweeterView;
using twitter::CTwitter;
using twitter::CTwitterPublisher;

const twitter::THosts kHosts = twitter::HostsFromBase("http://127.0.0.1:8310/social");

struct TComposer final : twitter::ITweetComposer {
  bool can = true;
  bool image = false;
  bool account = false;
  std::vector<std::string> presented;
  std::vector<u32> imageSizes;
  bool CanSendTweet() override { return can; }
  void Present(const char* text, const u8* bytes, u32 size) override {
    (void)bytes;
    presented.push_back(text);
    imageSizes.push_back(size);
  }
  bool LoadImage(const char* address, dtl::vector<u8>& out) override {
    (void)address;
    if (!image) return false;
    for (int i = 0; i < 16; ++i) out.push_back(1);
    return true;
  }
  bool GetUserId(twitter::TText& out) override {
    if (!account) return false;
    out = "4242";
    return true;
  }
};

struct TMailComposer final : mail::IMailComposer {
  std::vector<std::pair<std::string, std::string>> presented;
  TDone done;
  bool CanSendMail() override { return true; }
  void Present(const char* subject, const char* body, const TDone& d) override {
    presented.emplace_back(subject, body);
    done = d;
  }
};

std::vector<std::string> gOpened;
void RecordOpened(const char* url) { gOpened.push_back(url); }

class TwitterMailTest : public SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    setenv("QOZ_SOCIAL_URL", "http://127.0.0.1:8310/social", 1);
    gOpened.clear();
    sal::SetOpenURLHandler(&RecordOpened);
  }
  void TearDown() override {
    CPriorityQueues::Shutdown();
    CTwitterMailService::Shutdown();
    twitter::SetTweetComposer(nullptr);
    mail::SetMailComposer(nullptr);
    sal::SetOpenURLHandler(nullptr);
    unsetenv("QOZ_SOCIAL_URL");
    SocialAppTest::TearDown();
  }
  // A queue with the Twitter, Mail and URLShortener services, the shortener a stand-in that
  // finishes at once.
  Q* Queue(const char* extra = "") {
    Q* queue = Q::GetInstance();
    queue->SetService(Q::kTwitter, &service);
    queue->SetService(Q::kMail, &service);
    queue->SetService(Q::kURLShortener, &shortener);
    queue->SetNetworkProbe(dtl::delegate<bool()>(this, &TwitterMailTest::Online));
    // What the community manager's action filter does: the queue sees every action raised.
    if (!mForwarding) states->AddActionFilter(CGameStates::TFilter(&Forward));
    mForwarding = true;
    TSampleDoc doc(std::string("{ .PriorityQueue [ [ Twitter 0 ] [ Mail 0 ] [ URLShortener 0 ] ] ") + extra + " }");
    EXPECT_TRUE(doc.ok);
    queue->ReadConfiguration(doc.Lock());
    return queue;
  }
  bool Online() { return true; }
  static bool Forward(const NS& action) { return Q::Exists() && Q::GetInstance()->OnAction(action); }
  bool mForwarding = false;

  struct TShortener final : IRequestService {
    std::vector<std::string> addresses;
    void Execute(CPriorityQueues& queue, u32 s) override {
      const auto* record = static_cast<const queue::TURLShortener*>(queue.GetList(s).front());
      addresses.push_back(record->mAddress.c_str());
      queue.BeginRequest(s);
      queue.FinishRequest();
    }
    ECompletion OnCompletion(CPriorityQueues&, const NS&, const NS&) override { return kNoMatch; }
  };

  CTwitterMailService service;
  TShortener shortener;
};

TEST_F(TwitterMailTest, TheNavigationRules) {
  struct TCase {
    const char* url;
    bool load;
    s32 finish;
  } cases[] = {
      {"qoz:close", false, twitter::kFinishFailure},
      {"http://127.0.0.1:8310/social/intent/tweet/complete", true, twitter::kFinishSuccess},
      {"https://127.0.0.1:8310/social/intent/tweet/complete", true, twitter::kFinishSuccess},
      {"http://127.0.0.1:8310/social/intent/tweet/update", true, twitter::kFinishNone},
      {"https://127.0.0.1:8310/social/signup?x=1", false, twitter::kFinishFailure},
      // Only the secure sign-up page is named: the plain one is any other address.
      {"http://127.0.0.1:8310/social/signup", false, twitter::kFinishFailure},
      {"http://127.0.0.1:8310/social/intent/session?a=b", true, twitter::kFinishNone},
      {"http://127.0.0.1:8310/social/intent/tweet?source=webclient&text=hi", true, twitter::kFinishNone},
      {"https://127.0.0.1:8310/social/", false, twitter::kFinishFailure},
      {"http://mobile.127.0.0.1:8310/", true, twitter::kFinishNone},
      {"https://mobile.127.0.0.1:8310/#!/", true, twitter::kFinishNone},
      {"https://mobile.127.0.0.1:8310/", true, twitter::kFinishNone},
      {"http://www.127.0.0.1:8310", true, twitter::kFinishNone},
      {"https://www.127.0.0.1:8310", false, twitter::kFinishFailure},
      {"http://evil.example/intent/tweet/complete", false, twitter::kFinishFailure},
      // The path belongs to the configured prefix, not to any page of the host.
      {"http://127.0.0.1:8310/intent/tweet/complete", false, twitter::kFinishFailure},
      {"qoz://_on_finish", false, twitter::kFinishFailure},
      {"", false, twitter::kFinishFailure},
  };
  for (const TCase& c : cases) {
    const twitter::TNavigation n = twitter::TwitterNavigate(c.url, kHosts);
    EXPECT_EQ(n.mLoad, c.load) << c.url;
    EXPECT_EQ(n.mFinish, c.finish) << c.url;
  }
  EXPECT_FALSE(twitter::TwitterNavigate(nullptr, kHosts).mLoad);
  // An address past the bound is refused whole, even on an allowed page.
  const std::string huge = "http://127.0.0.1:8310/social/intent/tweet?text=" + std::string(5000, 'a');
  EXPECT_FALSE(twitter::TwitterNavigate(huge.c_str(), kHosts).mLoad);
}

TEST_F(TwitterMailTest, EachValueIsEscapedAsOneQueryValue) {
  EXPECT_EQ(std::string(twitter::EscapeQueryValue("a&b=c#d+e f~g.h_i-j/é").c_str()),
            "a%26b%3Dc%23d%2Be%20f~g.h_i-j%2F%C3%A9");
  EXPECT_EQ(std::string(twitter::TweetPageAddress(kHosts, "Rock & roll #1", nullptr).c_str()),
            "http://127.0.0.1:8310/social/intent/tweet?source=webclient&text=Rock%20%26%20roll%20%231");
  EXPECT_EQ(std::string(twitter::TweetPageAddress(kHosts, "look", "http://x.y/p.png?a=1&b=2").c_str()),
            "http://127.0.0.1:8310/social/intent/tweet?source=webclient&text=look%20http%3A%2F%2Fx.y%2Fp.png%3Fa%3D1%26b%3D2");
  // A subject holding "&body=" stays the subject; an empty subject leaves nothing after "subject=".
  EXPECT_EQ(std::string(mail::MailToAddress("Win & more&body=spam", "Real body").c_str()),
            "mailto:?subject=Win%20%26%20more%26body%3Dspam&body=Real%20body");
  EXPECT_EQ(std::string(mail::MailToAddress("", "b").c_str()), "mailto:?subject=&body=b");
  // Long texts are cut at a character's start.
  const std::string longText = "é" + std::string(twitter::kMaxTweetBytes, 'x');
  const std::string address = twitter::TweetPageAddress(kHosts, longText.c_str(), nullptr).c_str();
  EXPECT_EQ(address.find("%C3%A9"), address.find("text=") + 5);
  EXPECT_EQ(twitter::HostsFromBase("ftp://x").mMain.size(), 0u);
  EXPECT_EQ(std::string(twitter::HostsFromBase("https://h:1/").mBasePath.c_str()), "");
}

TEST_F(TwitterMailTest, ConfigurationDefaultsAndKeys) {
  CTwitter twitter;
  EXPECT_EQ(std::string(twitter.mCloseImage.c_str()), "webview_close_pressed.png");
  TSampleDoc doc(R"({ .TwitterConfiguration { .WindowMargin 12 .WindowRoundedCorners { .Enabled 2 }
      .WindowBorder { .Color [ 0.5 1 ] } .WhenToCallPopUp Sometimes .SecondsToWaitForUserID 3
      .Actions { .ActionWhenID TwId .ActionWhenTimeOut TwLate } } })");
  ASSERT_TRUE(doc.ok);
  twitter.mPopUpTiming = CTwitter::kPopUpWhenQueued;
  twitter.LoadConfiguration(doc.Lock());
  EXPECT_EQ(twitter.mWindowMargin, 12u);
  EXPECT_FALSE(twitter.mRoundedCorners);
  EXPECT_EQ(twitter.mCornerRadius, 10u);
  EXPECT_FLOAT_EQ(twitter.mBorderColor[0], 0.5f);
  EXPECT_FLOAT_EQ(twitter.mBorderColor[1], 1.0f);
  EXPECT_FLOAT_EQ(twitter.mBorderColor[2], 0.26f);
  // No "WindowCloseButton" / "Image": empty, not the constructor's image.
  EXPECT_TRUE(twitter.mCloseImage.IsEmpty());
  EXPECT_EQ(twitter.mPopUpTiming, s32(CTwitter::kPopUpWhenQueued));
  EXPECT_EQ(twitter.mUserIdWaitLimit, 3000u);
  EXPECT_EQ(std::string(twitter.mIdAction.c_str()), "TwId");

  mail::CMail mailLook;
  TSampleDoc mailDoc(R"({ .MailConfiguration { .WhenToCallPopUp WhenExecuted .InternalMail 1 } })");
  mailLook.LoadConfiguration(mailDoc.Lock());
  EXPECT_EQ(mailLook.mPopUpTiming, s32(mail::CMail::kPopUpWhenExecuted));
  EXPECT_TRUE(mailLook.mInternalMail);
  mail::CMail untouched;
  untouched.LoadConfiguration(resLock());
  EXPECT_EQ(untouched.mPopUpTiming, s32(mail::CMail::kPopUpNever));
}

TEST_F(TwitterMailTest, TheSystemComposerTakesTheTextAndTheRequestIsDoneAtOnce) {
  TComposer composer;
  twitter::SetTweetComposer(&composer);
  CTwitterPublisher::GetInstance()->Publish("exactly this");
  EXPECT_EQ(Count("TwitterPublish_Ok"), 1u);
  ASSERT_EQ(composer.presented.size(), 1u);
  EXPECT_EQ(composer.presented[0], "exactly this");
  // An image address that gives no image joins the text after one space; one that does goes as the image.
  CTwitterPublisher::GetInstance()->Publish("pic", "http://x.y/a.png");
  EXPECT_EQ(composer.presented[1], "pic http://x.y/a.png");
  composer.image = true;
  CTwitterPublisher::GetInstance()->Publish("pic", "http://x.y/a.png");
  EXPECT_EQ(composer.presented[2], "pic");
  EXPECT_EQ(composer.imageSizes[2], 16u);
  // The user id: the id action only with an account; the request is done in both cases.
  CTwitter::GetInstance()->mIdAction = NS("TwId");
  CTwitterPublisher::GetInstance()->RequestUserID();
  EXPECT_EQ(Count("TwId"), 0u);
  composer.account = true;
  CTwitterPublisher::GetInstance()->RequestUserID();
  EXPECT_EQ(Count("TwId"), 1u);
  EXPECT_EQ(Count("TwitterPublish_Ok"), 5u);
  EXPECT_FALSE(CTweeterView::Get()->HasWebView());
}

TEST_F(TwitterMailTest, TheWindowEndsOnItsPages) {
  // Reaching the complete page: Ok; "qoz:close": Ko, not loaded; the close button: Ko.
  CTwitterPublisher::GetInstance()->Publish("hello");
  CTweeterView* view = CTweeterView::Get();
  ASSERT_TRUE(view->HasWebView());
  EXPECT_TRUE(CTweeterView::IsWindowShown());
  EXPECT_EQ(view->ShouldStartLoad("http://127.0.0.1:8310/social/intent/tweet?source=webclient&text=hello"),
            sal_enums::kURLLoad);
  EXPECT_EQ(Count("TwitterPublish_Ok") + Count("TwitterPublish_Ko"), 0u);
  EXPECT_EQ(view->ShouldStartLoad("http://127.0.0.1:8310/social/intent/tweet/complete"), sal_enums::kURLLoad);
  EXPECT_EQ(Count("TwitterPublish_Ok"), 1u);
  EXPECT_FALSE(view->HasWebView());
  EXPECT_FALSE(CTweeterView::IsWindowShown());

  CTwitterPublisher::GetInstance()->Publish("again");
  EXPECT_EQ(view->ShouldStartLoad("qoz:close"), sal_enums::kURLDontLoad);
  EXPECT_EQ(Count("TwitterPublish_Ko"), 1u);
  EXPECT_FALSE(view->HasWebView());

  CTwitterPublisher::GetInstance()->Publish("and again");
  view->CloseWebView();
  EXPECT_EQ(Count("TwitterPublish_Ko"), 2u);

  // Without a composer the user id is Ok at once; the window opens with nothing loaded.
  CTwitterPublisher::GetInstance()->RequestUserID();
  EXPECT_EQ(Count("TwitterPublish_Ok"), 2u);
  EXPECT_FALSE(view->HasWebView());
  EXPECT_TRUE(CTweeterView::IsWindowShown());
  view->CloseWebView();
  EXPECT_EQ(Count("TwitterPublish_Ko"), 3u);
}

TEST_F(TwitterMailTest, WithoutALoaderTheWindowEndsThroughItsClosePath) {
  ASSERT_FALSE(sal::HasWebPageLoader());
  CTwitterPublisher::GetInstance()->Publish("hello");
  sal::DeliverNativeViewEvents();
  EXPECT_EQ(Count("TwitterPublish_Ko"), 1u);
  EXPECT_FALSE(CTweeterView::Get()->HasWebView());
}

TEST_F(TwitterMailTest, MailGoesToTheMailProgramWithItsTextsAsGiven) {
  // An earlier text equal but for its letter case must not change the subject's letters.
  const NS earlier("hello THERE");
  (void)earlier;
  mail::CMailPublisher::GetInstance()->Publish("Hello there", "A & B");
  EXPECT_EQ(Count("MailPublish_Ok"), 1u);
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0], "mailto:?subject=Hello%20there&body=A%20%26%20B");
  // With a composer, Ok only once the player closes it.
  TMailComposer composer;
  mail::SetMailComposer(&composer);
  mail::CMailPublisher::GetInstance()->Publish("", "body");
  EXPECT_EQ(Count("MailPublish_Ok"), 1u);
  ASSERT_EQ(composer.presented.size(), 1u);
  EXPECT_EQ(composer.presented[0].first, "");
  composer.done();
  EXPECT_EQ(Count("MailPublish_Ok"), 2u);
  EXPECT_EQ(gOpened.size(), 1u);
  // The platform hands on only mail addresses.
  EXPECT_TRUE(sal::IsMailURL("mailto:?subject=&body="));
  EXPECT_FALSE(sal::IsMailURL("https://x/"));
  EXPECT_FALSE(sal::IsMailURL("mailto:\n"));
}

// The screen waiting for the mail hears whether the mail window opened: the composer presented or
// the mail program started is "MailHanded"; an opener that cannot be started, or no desktop, is
// "MailNotHanded". The request ends as done in every case.
TEST_F(TwitterMailTest, WhetherTheMailWindowOpenedIsRaisedBesideTheRequestsEnd) {
  TMailComposer composer;
  const struct {
    const char* name;
    bool recorder;        // the test's handler sees the address (the desktop took it)
    const char* opener;   // else QOZ_URL_OPENER, "" for none
    const char* display;  // DISPLAY while it runs, "" for none
    bool composer;
    bool handed;
  } cases[] = {
      {"handed to the desktop", true, "", "", false, true},
      {"an opener that cannot be started", false, "/nonexistent/opener", ":99", false, false},
      {"no desktop at all", false, "", "", false, false},
      {"the platform's composer", false, "", "", true, true},
  };
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string keptDisplay = display ? display : "", keptWayland = wayland ? wayland : "";
  for (const auto& c : cases) {
    Raised().clear();
    sal::SetOpenURLHandler(c.recorder ? &RecordOpened : nullptr);
    if (c.opener[0]) setenv("QOZ_URL_OPENER", c.opener, 1);
    else unsetenv("QOZ_URL_OPENER");
    if (c.display[0]) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY"), unsetenv("WAYLAND_DISPLAY");
    mail::SetMailComposer(c.composer ? &composer : nullptr);
    mail::CMailPublisher::GetInstance()->Publish("Subject", "Body");
    EXPECT_EQ(Count("MailHanded"), c.handed ? 1u : 0u) << c.name;
    EXPECT_EQ(Count("MailNotHanded"), c.handed ? 0u : 1u) << c.name;
    if (c.composer) composer.done();
    EXPECT_EQ(Count("MailPublish_Ok"), 1u) << c.name;
  }
  mail::SetMailComposer(nullptr);
  unsetenv("QOZ_URL_OPENER");
  if (!keptDisplay.empty()) setenv("DISPLAY", keptDisplay.c_str(), 1);
  else unsetenv("DISPLAY");
  if (!keptWayland.empty()) setenv("WAYLAND_DISPLAY", keptWayland.c_str(), 1);
}

TEST_F(TwitterMailTest, TheQueueEndsMailAndTweetsOnTheirActions) {
  Q* queue = Queue();
  queue->SendMail("Subject", "Body", "", "", "", "");
  queue->Update(16);
  EXPECT_EQ(Count("MailPublish_Ok"), 1u);
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0], "mailto:?subject=Subject&body=Body");
  queue->Update(16);
  EXPECT_EQ(queue->GetList(Q::kMail).size(), 0u);

  queue->Tweet("from the queue");
  queue->Update(16);
  EXPECT_EQ(queue->GetState(), u32(Q::kInFlight));
  EXPECT_TRUE(CTweeterView::Get()->HasWebView());
  CTweeterView::Get()->ShouldStartLoad("http://127.0.0.1:8310/social/intent/tweet/complete");
  EXPECT_EQ(queue->GetState(), u32(Q::kFinished));
  queue->Update(16);
  EXPECT_EQ(queue->GetList(Q::kTwitter).size(), 0u);
}

TEST_F(TwitterMailTest, ALongTweetWithAnAddressIsHeldOnceForTheShortener) {
  Q* queue = Queue();
  const std::string exact(140, 'a');
  queue->Tweet((exact.substr(0, 130) + " www.x.org").c_str());
  queue->Update(16);
  EXPECT_TRUE(shortener.addresses.empty());
  CTweeterView::Get()->CloseWebView();
  queue->Update(16);

  const std::string longText = std::string(131, 'b') + " www.x.org";
  ASSERT_EQ(longText.size(), 141u);
  queue->Tweet(longText.c_str());
  queue->Update(16);
  // Held back: the shortener's request is queued and the tweet waits, not in flight.
  ASSERT_EQ(shortener.addresses.size(), 1u);
  EXPECT_EQ(shortener.addresses[0], "www.x.org");
  EXPECT_FALSE(CTweeterView::Get()->HasWebView());
  for (int i = 0; i < 4 && !CTweeterView::Get()->HasWebView(); ++i) queue->Update(16);
  // The shortening gave nothing: the tweet goes with its address unchanged, and only once held.
  EXPECT_EQ(shortener.addresses.size(), 1u);
  ASSERT_TRUE(CTweeterView::Get()->HasWebView());

  // A long text without an address word goes at once.
  CTweeterView::Get()->CloseWebView();
  queue->Update(16);
  queue->Tweet(std::string(200, 'c').c_str());
  queue->Update(16);
  EXPECT_EQ(shortener.addresses.size(), 1u);
  EXPECT_TRUE(CTweeterView::Get()->HasWebView());
}

unsigned short gShortenerPort = 0;
void ShortenerSettings(url::TLinkServiceSettings& out) {
  out.mHost = "127.0.0.1";
  out.mPort = gShortenerPort;
  out.mBasePath = "/shortener";
  out.mLogin = "tester";
  out.mApiKey = "k3y";
}

// The held tweet goes with the URL shortener module's short address when its last exchange shortened
// that address, and with its own long address when that exchange failed, even though the module still
// holds the short link of an earlier address.
TEST_F(TwitterMailTest, AHeldTweetTakesTheShortAddressOnlyFromASuccessfulShortening) {
  std::optional<qot::CUtilTypes> types;
  if (!qot::CUtilTypes::GetCurrent()) qot::FillFormatConverters(types.emplace());
  ScriptedHttpServer server;
  server.Add({{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"data\":{\"url\":\"http://127.0.0.1/s/q1\"}}"}});
  gShortenerPort = server.Port();
  url::SetLinkServiceSource(&ShortenerSettings);
  CGameModuleManager* modules = app->GetModuleManager();
  auto* module = cfg::CreateObject<url::CURLShortener>(0, cfg::TMemoryMonitorInfo(), states);
  const u32 index = modules->AddModule(module);
  ASSERT_EQ(modules->EnableModule(index), 1);
  CSettings* settings = app->GetService<CSettings>();
  const auto shorten = [&](const char* address) {
    settings->SetString(NS("URLAddress"), address);
    module->ShortenURL();
    module->Update(0);
    for (int i = 0; i < 3000 && !module->IsDone(); ++i) {
      qot::NetUpdate();
      qot::UpdateTasks();
      module->Update(16);
      if (!module->IsDone()) sal::SleepMs(1);
    }
    return module->IsDone();
  };
  TComposer composer;
  twitter::SetTweetComposer(&composer);
  Q* queue = Queue();
  const auto tweet = [&](const std::string& text) {
    composer.presented.clear();
    // One tweet at a time: the one before leaves the list at the next update.
    queue->Update(16);
    queue->Tweet(text.c_str());
    for (int i = 0; i < 20 && composer.presented.empty(); ++i) queue->Update(16);
    return composer.presented.empty() ? std::string("(not sent)") : composer.presented[0];
  };
  const std::string head(130, 'a');

  // The queue's shortening request (a stand-in here) leaves the module's last exchange as it is.
  ASSERT_TRUE(shorten("www.x.org"));
  ASSERT_FALSE(module->IsError());
  EXPECT_EQ(tweet(head + " www.x.org and more"), head + " http://127.0.0.1/s/q1 and more");
  // No service to ask: the shortening of another address fails, its result still the first's.
  url::SetLinkServiceSource(nullptr);
  ASSERT_TRUE(shorten("www.y.org"));
  ASSERT_TRUE(module->IsError());
  EXPECT_EQ(tweet(head + " www.y.org and more"), head + " www.y.org and more");
  EXPECT_EQ(shortener.addresses, (std::vector<std::string>{"www.x.org", "www.y.org"}));

  modules->RemoveModule(index);
  cfg::DestroyObject(0, module);
}

TEST_F(TwitterMailTest, FindURLTakesTheFirstAddressWord) {
  struct TCase {
    const char* text;
    bool found;
    u32 start, end;
  } cases[] = {
      {"", false, 0, 0},
      {"no address here", false, 0, 0},
      {"see WWW.x.org now", true, 4, 13},
      {"a https://b http://c", true, 2, 11},
      {"http:/", false, 0, 0},
      {"x  www.y", true, 3, 8},
  };
  for (const TCase& c : cases) {
    u32 start = 99, end = 99;
    EXPECT_EQ(CTwitterMailService::FindURL(c.text, start, end), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(start, c.start) << c.text;
      EXPECT_EQ(end, c.end) << c.text;
    }
  }
}

TEST_F(TwitterMailTest, TheUserIdWaitEndsInTheTimeOutAction) {
  Q* queue = Queue(R"(.TwitterConfiguration { .SecondsToWaitForUserID 1 .Actions { .ActionWhenID TwId .ActionWhenTimeOut TwLate } })");
  queue->AskTwitterUserID();
  queue->Update(16);
  EXPECT_TRUE(CTwitterMailService::IsWaitingForUserId());
  EXPECT_EQ(Count("TwitterPublish_Ok"), 1u);
  for (int i = 0; i < 12; ++i) queue->Update(100);
  EXPECT_EQ(Count("TwLate"), 1u);
  EXPECT_FALSE(CTwitterMailService::IsWaitingForUserId());
  // The id action ends the wait without a time-out.
  CTweeterView::Get()->CloseWebView();
  queue->Update(16);
  queue->AskTwitterUserID();
  queue->Update(16);
  queue->OnAction(NS("TwId"));
  for (int i = 0; i < 12; ++i) queue->Update(100);
  EXPECT_EQ(Count("TwLate"), 1u);
}

TEST_F(TwitterMailTest, RedirectsAreReadFromTheHeader) {
  struct TCase {
    const char* header;
    const char* page;
    const char* next;
  } cases[] = {
      {"HTTP/1.1 302 Found\r\nLocation: /social/intent/tweet/complete\r\n\r\n", "http://127.0.0.1:8310/social/intent/tweet?x",
       "http://127.0.0.1:8310/social/intent/tweet/complete"},
      {"HTTP/1.1 302 Found\r\nlocation:   qoz:close  \r\n\r\n", "http://h/", "qoz:close"},
      {"HTTP/1.1 301 Moved\r\nLOCATION: https://other/x\r\n", "http://h/a", "https://other/x"},
      {"HTTP/1.1 302 Found\r\nLocation: //cdn.h/y\r\n", "https://h/a", "https://cdn.h/y"},
      {"HTTP/1.1 302 Found\r\nLocation: relative/path\r\n", "http://h/a", ""},
      {"HTTP/1.1 302 Found\r\nLocation: \r\n", "http://h/a", ""},
      {"HTTP/1.1 302 Found\r\nX-Location: /a\r\n", "http://h/a", ""},
      {"HTTP/1.1 302 Found\r\nLocation: /a\x01" "b\r\n", "http://h/a", ""},
  };
  for (const TCase& c : cases) {
    const std::string h = c.header;
    EXPECT_EQ(std::string(url::CWebPageLoader::ResolveLocation(h.data(), u32(h.size()), c.page).c_str()), c.next)
        << c.header;
  }
  const std::string status = "HTTP/1.1 204 No Content\r\n";
  EXPECT_EQ(url::CWebPageLoader::ReadStatus(reinterpret_cast<const u8*>(status.data()), u32(status.size())), 204);
  EXPECT_EQ(url::CWebPageLoader::ReadStatus(reinterpret_cast<const u8*>("garbage here"), 12), -1);
}

}  // namespace
}  // namespace qoz::test
