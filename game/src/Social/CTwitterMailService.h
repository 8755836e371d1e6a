#pragma once
// The request queue's Twitter and Mail services. A TMailMessage's first two texts go to the mail
// publisher (subject, body), ended by "MailPublish_Ok". A tweet goes to the Twitter publisher,
// ended by "TwitterPublish_Ok" or "TwitterPublish_Ko"; a tweet over 140 bytes holding an address is
// held back once while the URL shortener shortens the address, and goes with the short address
// (the long one when the shortening failed). A user-id request starts the Twitter user-id wait:
// past the configured limit without the id action, the time-out action is raised.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CTwitterMailService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;

  // The queue read the document with these services set up: their publishers read their sections.
  static void LoadConfiguration(const resLock& root, bool mail, bool twitter);
  // At queuing: a "WhenQueued" pop-up opens (Twitter's only where the system composer cannot send).
  static void OnQueued(u32 service);
  // Once a frame with the queue's update, and every action the queue sees.
  static void UpdateWaits(u32 elapsed);
  static void OnAction(const qot::HashStringNS& action);
  static bool IsWaitingForUserId();
  // The queue is going: the publishers and their window go.
  static void Shutdown();

  // The first word of the text (words split at single spaces) beginning with "http://", "https://"
  // or "www." in any case: its start and end (the space after it or the text's end); false for none.
  static bool FindURL(const char* text, u32& start, u32& end);
  // A tweet is held for shortening past this many bytes.
  static constexpr u32 kTweetBytes = 140;
};

}  // namespace qoz::social
