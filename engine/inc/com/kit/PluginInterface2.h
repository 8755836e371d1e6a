#pragma once
// A plug-in of the kit peer: it sees every packet before the application, hears of new and closed
// connections and sends on the peer it is attached to. All of its hooks run on the main thread,
// inside the peer's Receive (Update once per Receive call, then OnReceive per packet) and inside
// CloseConnection (OnClosedConnection for a connection closed here).
#include "com/kit/KitTypes.h"

namespace qoz::com::kit {

class BitStream;
class RakPeer;

enum PluginReceiveResult : s32 {
  // The plug-in took the packet: the peer frees it and nobody else sees it.
  RR_STOP_PROCESSING_AND_DEALLOCATE = 0,
  RR_CONTINUE_PROCESSING = 1,
  // The plug-in took the packet and will give it back with DeallocatePacket itself.
  RR_STOP_PROCESSING = 2,
};

enum PI2_LostConnectionReason : s32 {
  LCR_CLOSED_BY_USER = 0,
  LCR_DISCONNECTION_NOTIFICATION = 1,
  LCR_CONNECTION_LOST = 2,
};

enum PI2_FailedConnectionAttemptReason : s32 {
  FCAR_CONNECTION_ATTEMPT_FAILED = 0,
  FCAR_ALREADY_CONNECTED = 1,
  FCAR_NO_FREE_INCOMING_CONNECTIONS = 2,
  FCAR_INCOMPATIBLE_PROTOCOL_VERSION = 3,
  FCAR_OTHER_REFUSAL = 4,
};

class PluginInterface2 {
 public:
  virtual ~PluginInterface2();
  virtual void OnAttach() {}
  virtual void OnDetach() {}
  virtual void Update() {}
  virtual PluginReceiveResult OnReceive(Packet* packet) {
    (void)packet;
    return RR_CONTINUE_PROCESSING;
  }
  virtual void OnRakPeerStartup() {}
  virtual void OnRakPeerShutdown() {}
  virtual void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) {
    (void)address, (void)guid, (void)reason;
  }
  virtual void OnNewConnection(const SystemAddress& address, RakNetGUID guid, bool isIncoming) {
    (void)address, (void)guid, (void)isIncoming;
  }
  virtual void OnFailedConnectionAttempt(Packet* packet, PI2_FailedConnectionAttemptReason reason) {
    (void)packet, (void)reason;
  }

  RakPeer* GetRakPeerInterface() const { return mPeer; }

 protected:
  // The plug-in's own send, through the peer it is attached to; 0 when it is not attached or the
  // peer refuses the send.
  u32 SendUnified(const BitStream* bs, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const AddressOrGUID& target, bool broadcast);
  u32 SendUnified(const char* data, u32 length, PacketPriority priority, PacketReliability reliability, char orderingChannel,
                  const AddressOrGUID& target, bool broadcast);

 private:
  friend class RakPeer;
  RakPeer* mPeer = nullptr;
};

}  // namespace qoz::com::kit
