#include "Social/CTwitterMailService.h"

#include <cstdio>

#include "Social/mail/CMail.h"
#include "Social/twitter/CTwitter.h"
#include "Social/url/CURLLinkServices.h"
#include "Social/url/CWebPageLoader.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using namespace queue;

const qot::HashStringConst kMailOk("MailPublish_Ok");
const qot::HashStringConst kTwitterOk("TwitterPublish_Ok");
const qot::HashStringConst kTwitterKo("TwitterPublish_Ko");

bool gWaitingId = false;

url::CURLShortener* Shortener() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<url::CURLShortener>() : nullptr;
}

bool StartsWithNoCase(const char* text, u32 length, const char* prefix) {
  const u32 n = u32(sal::StrLen(prefix));
  if (length < n) return false;
  for (u32 i = 0; i < n; ++i)
    if (sal::ToLower(u8(text[i])) != u8(prefix[i])) return false;
  return true;
}

// The pop-up opens "WhenExecuted" only where the window will be shown.
void OpenTwitterPopUpWhenExecuted() {
  twitter::CTwitter* look = twitter::CTwitter::GetInstance();
  if (look->mPopUpTiming == twitter::CTwitter::kPopUpWhenExecuted && !look->CanSendTweet()) look->OpenPopUp();
}

// The shortening step of a long tweet: true when the record is held back for the shortener.
bool HoldForShortening(CPriorityQueues& queue, TText& text, u8& shortened, TText& address, bool imageAddress,
                       u32 length) {
  if (!queue.IsServiceSetUp(CPriorityQueues::kURLShortener) || !queue.CanShortenURL()) return false;
  if (length <= CTwitterMailService::kTweetBytes) return false;
  u32 start = 0, end = 0;
  TText found;
  if (imageAddress) {
    if (address.empty()) return false;
    found = address;
  } else {
    if (!CTwitterMailService::FindURL(text.c_str(), start, end)) return false;
    found = TText(text.c_str() + start, end - start);
  }
  if (!shortened) {
    queue.ShortenURL(found.c_str());
    shortened = 1;
    return true;
  }
  // The short address only when the shortener's last exchange, for this very address, gave one: after
  // a failure it still holds the result of an earlier exchange, another address's short link.
  const url::CURLShortener* shortener = Shortener();
  const bool done = shortener && shortener->IsDone() && !shortener->IsError() && !shortener->GetResult().empty() &&
                    shortener->GetSourceURL() == found;
  const TText replacement = done ? shortener->GetResult() : found;
  if (imageAddress) address = replacement;
  else text = TText(text.c_str(), start) + replacement + TText(text.c_str() + end);
  return false;
}

}  // namespace

bool CTwitterMailService::FindURL(const char* text, u32& start, u32& end) {
  if (!text || !text[0]) return false;
  const u32 length = u32(sal::StrLen(text));
  u32 at = 0;
  while (at <= length) {
    u32 stop = at;
    while (stop < length && text[stop] != ' ') ++stop;
    const u32 size = stop - at;
    if (StartsWithNoCase(text + at, size, "http://") || StartsWithNoCase(text + at, size, "https://") ||
        StartsWithNoCase(text + at, size, "www.")) {
      start = at, end = stop;
      return true;
    }
    at = stop + 1;
  }
  return false;
}

void CTwitterMailService::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty()) return;
  TObject* first = list.front();
  if (service == CPriorityQueues::kMail) {
    if (first->GetType() != TMailMessage::TypeName()) return;
    auto& record = static_cast<TMailMessage&>(*first);
    queue.BeginRequest(service);
    mail::CMail* look = mail::CMail::GetInstance();
    if (look->mPopUpTiming == mail::CMail::kPopUpWhenExecuted) look->OpenPopUp();
    mail::CMailPublisher::GetInstance()->Publish(record.mTexts[0].c_str(), record.mTexts[1].c_str());
    return;
  }
  if (service != CPriorityQueues::kTwitter) return;
  const NS type = first->GetType();
  if (type == TTwitterMessage::TypeName()) {
    auto& record = static_cast<TTwitterMessage&>(*first);
    queue.BeginRequest(service);
    TText none;
    if (HoldForShortening(queue, record.mText, record.mShortened, none, false, u32(record.mText.size()))) {
      // Dispatched again once the shortener's request has run.
      queue.ReturnToIdle();
      return;
    }
    OpenTwitterPopUpWhenExecuted();
    twitter::CTwitterPublisher::GetInstance()->Publish(record.mText.c_str());
  } else if (type == TTwitterMessageWithImageURL::TypeName()) {
    auto& record = static_cast<TTwitterMessageWithImageURL&>(*first);
    queue.BeginRequest(service);
    if (HoldForShortening(queue, record.mText, record.mShortened, record.mImageAddress, true,
                          u32(record.mText.size() + record.mImageAddress.size()))) {
      queue.ReturnToIdle();
      return;
    }
    OpenTwitterPopUpWhenExecuted();
    twitter::CTwitterPublisher::GetInstance()->Publish(record.mText.c_str(), record.mImageAddress.c_str());
  } else if (type == TTwitterGetUserID::TypeName()) {
    queue.BeginRequest(service);
    OpenTwitterPopUpWhenExecuted();
    twitter::CTwitter::GetInstance()->mUserIdWaitElapsed = 0;
    gWaitingId = true;
    twitter::CTwitterPublisher::GetInstance()->RequestUserID();
  }
}

IRequestService::ECompletion CTwitterMailService::OnCompletion(CPriorityQueues& queue, const NS& action,
                                                               const NS& request) {
  (void)queue;
  if (request == TMailMessage::TypeName() && action == kMailOk.Get()) {
    // The completion is the queue's own (the states do not see it): said, for whoever follows the run.
    std::fprintf(stderr, "social queue: the mail request ended: %s\n", action.c_str());
    if (mail::CMail::Exists()) mail::CMail::GetInstance()->ClosePopUp();
    return kConsumed;
  }
  const bool tweet = request == TTwitterMessage::TypeName() || request == TTwitterMessageWithImageURL::TypeName() ||
                     request == TTwitterGetUserID::TypeName();
  if (tweet && (action == kTwitterOk.Get() || action == kTwitterKo.Get())) {
    std::fprintf(stderr, "social queue: the Twitter request ended: %s\n", action.c_str());
    if (twitter::CTwitter::Exists()) twitter::CTwitter::GetInstance()->ClosePopUp();
    return kConsumed;
  }
  return kNoMatch;
}

void CTwitterMailService::LoadConfiguration(const resLock& root, bool mail, bool twitter) {
  if (mail) mail::CMail::GetInstance()->LoadConfiguration(root);
  if (twitter) {
    twitter::CTwitter::GetInstance()->LoadConfiguration(root);
    // The tweet window follows its pages with the engine's HTTP client on this desktop.
    url::CWebPageLoader::Install();
  }
}

void CTwitterMailService::OnQueued(u32 service) {
  if (service == CPriorityQueues::kMail) {
    mail::CMail* look = mail::CMail::GetInstance();
    if (look->mPopUpTiming == mail::CMail::kPopUpWhenQueued) look->OpenPopUp();
  } else if (service == CPriorityQueues::kTwitter) {
    twitter::CTwitter* look = twitter::CTwitter::GetInstance();
    if (look->mPopUpTiming == twitter::CTwitter::kPopUpWhenQueued && !look->CanSendTweet()) look->OpenPopUp();
  }
}

void CTwitterMailService::UpdateWaits(u32 elapsed) {
  if (!gWaitingId || !twitter::CTwitter::Exists()) return;
  twitter::CTwitter* look = twitter::CTwitter::GetInstance();
  u32& counter = look->mUserIdWaitElapsed;
  const u32 limit = look->mUserIdWaitLimit;
  if (counter < limit) {
    counter = elapsed >= limit - counter ? limit : counter + elapsed;
    return;
  }
  gWaitingId = false;
  look->RaiseAction(look->mTimeOutAction);
}

void CTwitterMailService::OnAction(const NS& action) {
  if (!gWaitingId || !twitter::CTwitter::Exists() || action.IsEmpty()) return;
  if (action == twitter::CTwitter::GetInstance()->mIdAction) gWaitingId = false;
}

bool CTwitterMailService::IsWaitingForUserId() { return gWaitingId; }

void CTwitterMailService::Shutdown() {
  gWaitingId = false;
  twitter::CTwitterPublisher::DestroyInstance();
  twitter::CTweeterView::Destroy();
  twitter::CTwitter::DestroyInstance();
  mail::CMailPublisher::DestroyInstance();
  mail::CMail::DestroyInstance();
  url::CWebPageLoader::Remove();
}

}  // namespace qoz::social
