#include "Social/COfferWallServices.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/playheaven/CPlayheaven.h"
#include "Social/tapjoy/CTapjoy.h"
#include "gut/CGameStates.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kShowOffers("TARVOCK_ShowTapJoyScreen");
const qot::HashStringConst kShowFullScreenAd("TARVOCK_ShowTapJoyFullScreenAd");
const qot::HashStringConst kReConnect("TARVOCK_ReConnectToTapJoy");

void Raise(const char* action) {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(NS(action));
}

// The offer wall's facade when the community has its Tapjoy service; else null, said once.
tapjoy::CTapjoy* OfferWall() {
  CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  if (queue && queue->IsServiceSetUp(CPriorityQueues::kTapjoy)) return tapjoy::CTapjoy::GetInstance();
  static bool sReported = false;
  if (!sReported) std::printf("community manager: the community has no Tapjoy service: no offer wall\n");
  sReported = true;
  Raise(tapjoy::CTapjoy::kDismissedAction);
  tapjoy::CTapjoy::NotifyShowFailed();
  return nullptr;
}

void ShowOffers() {
  if (tapjoy::CTapjoy* facade = OfferWall()) facade->ShowOffers();
}

void ShowFullScreenAd() {
  if (tapjoy::CTapjoy* facade = OfferWall()) facade->ShowFullScreenAd();
}

void ReConnect() {
  if (CPriorityQueues::Exists()) CPriorityQueues::GetInstance()->RequestTapjoy();
}

}  // namespace

void COfferWallServices::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty()) return;
  const NS type = list.front()->GetType();
  if (service == CPriorityQueues::kTapjoy && type == queue::TTapjoy::TypeName()) {
    queue.BeginRequest(service);
    tapjoy::CTapjoy::GetInstance()->Connect();
    Raise(kTapjoyDone);
  } else if (service == CPriorityQueues::kPlayheaven && type == queue::TPlayheaven::TypeName()) {
    queue.BeginRequest(service);
    playheaven::CPlayheaven::GetInstance()->Start();
    Raise(kPlayheavenDone);
  } else {
    // A record of another kind has no place in these lists.
    queue.RemoveFirst(service);
  }
}

IRequestService::ECompletion COfferWallServices::OnCompletion(CPriorityQueues&, const NS& action, const NS& request) {
  if (action == NS(kTapjoyDone) && request == queue::TTapjoy::TypeName()) return kPassed;
  if (action == NS(kPlayheavenDone) && request == queue::TPlayheaven::TypeName()) return kPassed;
  return kNoMatch;
}

void COfferWallServices::RegisterTriggers(CGameStates& states) {
  states.RegisterTrigger(kShowOffers.Get(), gut::TTriggerCallback(&ShowOffers));
  states.RegisterTrigger(kShowFullScreenAd.Get(), gut::TTriggerCallback(&ShowFullScreenAd));
  states.RegisterTrigger(kReConnect.Get(), gut::TTriggerCallback(&ReConnect));
}

void COfferWallServices::UnregisterTriggers(CGameStates& states) {
  states.UnregisterTrigger(kShowOffers.Get());
  states.UnregisterTrigger(kShowFullScreenAd.Get());
  states.UnregisterTrigger(kReConnect.Get());
}

}  // namespace qoz::social
