#pragma once
// The client side of forwarding through a UDP proxy that a coordinator (a connected server) hands
// out: asks for a forwarding to another peer of the coordinator, cancels one or all, and tells its
// result handler what came of it.
#include "com/kit/PluginInterface2.h"

namespace qoz::com::kit {

// What came of a forwarding, in this order of slots.
class UDPProxyClientResultHandler {
 public:
  virtual ~UDPProxyClientResultHandler() = default;
  // 1: the coordinator took the request.
  virtual void OnForwardingRequested(const RakNetGUID& target) = 0;
  // 2: the proxy forwards: proxy's address, this side's port at the proxy, the other side's port.
  virtual void OnForwardingSuccess(const RakNetGUID& target, const SystemAddress& proxy, u16 sourcePort, u16 targetPort) = 0;
  // 3: the proxy was lost; the forwarding should be asked again.
  virtual void OnForwardingRestart(const RakNetGUID& target) = 0;
  // 4: another peer had a forwarding made to this one.
  virtual void OnForwardingNotification(const RakNetGUID& source, const SystemAddress& proxy, u16 sourcePort, u16 targetPort) = 0;
  // 5 to 7: failures.
  virtual void OnNoServersOnline(const RakNetGUID& target) = 0;
  virtual void OnRecipientNotConnected(const RakNetGUID& target) = 0;
  virtual void OnAllServersBusy(const RakNetGUID& target) = 0;
  // 8: the coordinator was already making one; it should be asked again.
  virtual void OnForwardingInProgress(const RakNetGUID& target) = 0;
};

class UDPProxyClient : public PluginInterface2 {
 public:
  const char* GetName() const { return "UDPProxyClient"; }
  void SetResultHandler(UDPProxyClientResultHandler* handler) { mHandler = handler; }
  // Asks the coordinator for a forwarding from this peer's socket to target, dropped after
  // idleMs without traffic; false when it cannot be asked.
  bool RequestForwarding(const SystemAddress& coordinator, const RakNetGUID& target, u32 idleMs, u32 socketIndex, u16 port);
  bool CancelForwarding(const SystemAddress& coordinator, const RakNetGUID& target, u16 sourcePort, u16 targetPort);
  bool CancelAllForwardings(const SystemAddress& coordinator);

 private:
  UDPProxyClientResultHandler* mHandler = nullptr;
};

}  // namespace qoz::com::kit
