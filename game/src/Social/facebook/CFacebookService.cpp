#include "Social/facebook/CFacebookService.h"

#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/SocialSdk.h"

namespace qoz::social::facebook {

namespace {

using NS = qot::HashStringNS;
using namespace queue;

const qot::HashStringConst kPublishOk("FacebookPublish_Ok");
const qot::HashStringConst kPublishError("FacebookPublish_Error");

bool gWaitingId = false;
bool gWaitingFriends = false;

template <class T>
const T* As(const TFacebook& record) {
  return record.GetSubType() == T::SubTypeName() ? static_cast<const T*>(&record) : nullptr;
}

// The post's link (none when its name is empty) and properties (none when there are none).
// The three post texts are the name, the link and the recipient; the extra text (a message) has no
// place in the post's parameters and is not sent.
void Post(CFacebookPublisher* publisher, const CFacebookPublisher::TAttachment& attachment, const TFacebook& record,
          const TText& extra) {
  (void)extra;
  const TTextPair* link = record.mLink.first.empty() ? nullptr : &record.mLink;
  const TTextPairs* properties = record.mProperties.empty() ? nullptr : &record.mProperties;
  publisher->Publish(&attachment, record.mFirst.c_str(), record.mSecond.c_str(), true, record.mThird.c_str(),
                     properties, link);
}

}  // namespace

void CFacebookService::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty() || list.front()->GetType() != TFacebook::TypeName()) return;
  const auto& record = static_cast<const TFacebook&>(*list.front());
  queue.BeginRequest(service);
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  if (publisher->mPopUpTiming == CFacebookPublisher::kPopUpWhenExecuted && !As<TFacebookDisconnect>(record))
    publisher->OpenPopUp();
  if (auto* post = As<TFacebookWithNoAttachment>(record)) {
    Post(publisher, CFacebookPublisher::TAttachmentNone(post->mA.c_str(), post->mB.c_str()), record, post->mExtra);
  } else if (auto* image = As<TFacebookWithImage>(record)) {
    Post(publisher, CFacebookPublisher::TAttachmentImage(image->mA.c_str(), image->mB.c_str(), image->mC.c_str()),
         record, image->mExtra);
  } else if (auto* sound = As<TFacebookWithMP3>(record)) {
    Post(publisher, CFacebookPublisher::TAttachmentMP3(sound->mA.c_str(), sound->mB.c_str(), sound->mC.c_str()),
         record, sound->mExtra);
  } else if (auto* movie = As<TFacebookWithSWF>(record)) {
    Post(publisher,
         CFacebookPublisher::TAttachmentSWF(movie->mA.c_str(), movie->mB.c_str(), movie->mC.c_str(), movie->mD.c_str()),
         record, movie->mExtra);
  } else if (As<TFacebookAskForUserID>(record)) {
    publisher->RequestUserCredentials();
    publisher->mUserIdWaitElapsed = 0;
    gWaitingId = true;
  } else if (auto* friends = As<TFacebookAskForUserFriends>(record)) {
    publisher->RequestFriends(friends->mOnlineStatus != 0, friends->mProfilePicture != 0);
    publisher->mFriendsWaitElapsed = 0;
    gWaitingFriends = true;
  } else if (As<TFacebookConnect>(record)) {
    publisher->Connect();
  } else if (As<TFacebookDisconnect>(record)) {
    publisher->Disconnect();
  } else if (auto* invite = As<TFacebookInvite>(record)) {
    publisher->Invite(invite->mWindowTitle.c_str(), invite->mMessage.c_str());
  }
}

IRequestService::ECompletion CFacebookService::OnCompletion(CPriorityQueues& queue, const NS& action,
                                                            const NS& request) {
  (void)queue;
  if (request != TFacebook::TypeName()) return kNoMatch;
  const bool ok = action == kPublishOk.Get();
  if (!ok && action != kPublishError.Get()) return kNoMatch;
  if (CFacebookPublisher::Exists()) CFacebookPublisher::GetInstance()->ClosePopUp();
  return ok ? kConsumed : kPassed;
}

void CFacebookService::UpdateWaits(u32 elapsed) {
  if (!CFacebookPublisher::Exists()) return;
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  const auto step = [&](bool& waiting, u32& counter, u32 limit) {
    if (!waiting) return;
    if (counter < limit) {
      counter = elapsed >= limit - counter ? limit : counter + elapsed;
      return;
    }
    waiting = false;
    publisher->RaiseAction(publisher->mTimeOutAction);
  };
  step(gWaitingId, publisher->mUserIdWaitElapsed, publisher->mUserIdWaitLimit);
  step(gWaitingFriends, publisher->mFriendsWaitElapsed, publisher->mFriendsWaitLimit);
}

void CFacebookService::OnAction(const NS& action) {
  if (!CFacebookPublisher::Exists() || action.IsEmpty()) return;
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  if (action == publisher->mIdAction) gWaitingId = false;
  if (action == publisher->mFriendsAction) gWaitingFriends = false;
}

bool CFacebookService::IsWaitingForUserId() { return gWaitingId; }
bool CFacebookService::IsWaitingForFriends() { return gWaitingFriends; }

void CFacebookService::Shutdown() {
  gWaitingId = gWaitingFriends = false;
  CFacebookPublisher::DestroyInstance();
  sdk::CSdk::Shutdown();
}

}  // namespace qoz::social::facebook
