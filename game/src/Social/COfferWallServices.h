#pragma once
// The executors of the Tapjoy and Playheaven services of the request queue, and the script
// functions of the offer wall.
//
// Tapjoy: the login sequence's step (a TTapjoy record) connects the offer-wall facade and raises
// "TapJoy_Done", which ends the request (the states see it too); "TARVOCK_ReConnectToTapJoy" queues
// the step again. Playheaven: its step (TPlayheaven) starts the placement facade and raises
// "Playheaven_Done" the same way.
//
// Script functions while the community manager runs: "TARVOCK_ShowTapJoyScreen" opens the offer
// wall and "TARVOCK_ShowTapJoyFullScreenAd" a full-screen ad when the community has its Tapjoy
// service; without it they say so once and raise "TapjoyDismissed", as the facade would before its
// view, then "OfferWallFailed", so that no flow waits on a view that never comes.
#include "Social/CPriorityQueues.h"

namespace qoz {
class CGameStates;
}

namespace qoz::social {

class COfferWallServices final : public IRequestService {
 public:
  static constexpr const char* kTapjoyDone = "TapJoy_Done";
  static constexpr const char* kPlayheavenDone = "Playheaven_Done";

  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;

  static void RegisterTriggers(CGameStates& states);
  static void UnregisterTriggers(CGameStates& states);
};

}  // namespace qoz::social
