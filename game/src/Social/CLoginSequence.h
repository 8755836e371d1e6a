#pragma once
// The login sequence: the Login service of the request queue logs the player in to Game Center and
// GlenwickLite as a chain of records, each step's completion appending or inserting the next and
// setting the communities' login states in the social helper. The steps that only the gut community
// module can take (configuring, logging in, creating an account, logging out) end at once as
// failures while it is missing, so the chain ends with the community unavailable (state 3) instead
// of waiting for an answer nobody gives.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CLoginSequence final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
  bool OnRequestError(CPriorityQueues& queue, const char* text, const char* type) override;

 private:
  // Gives the login record in flight up: the community's state and, for a second-community login
  // refused for want of an account, the account creation.
  void GiveUp(CPriorityQueues& queue, const char* text, const char* type);
  void LoggedIn(CPriorityQueues& queue, s32 community, bool requestLeaderboards, bool requestAchievements);
};

}  // namespace qoz::social
