#pragma once
// A plug-in of the kit peer: it sees every packet before the application, hears of new and closed
// connections and sends on the peer it is attached to. All of its hooks run on the main thread,
// inside the peer's Receive (Update once per Receive call, then OnReceive per packet) and inside
// CloseConnection (OnClosedConnection for a connection closed here).
//
// A plug-in whose UsesReliabilityLayer answers true also hears of the traffic itself, from the
// peer's network thread: raw datagrams, the messages sent and received, acknowledgements and the
// peer's own errors. Those hooks must not call the peer. A plug-in detached returns only once no
// such hook runs, and none runs after.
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

// One message as the network thread sends or receives it.
struct InternalPacket {
  const u8* data = nullptr;
  u32 dataBitLength = 0;
  // The bytes on the wire with the link's headers; 0 when not known.
  u32 headerBytes = 0;
  PacketReliability reliability = UNRELIABLE;
  // Numbered per connection, every message: acknowledgements name the same numbers.
  u32 messageNumber = 0;
  // The link splits and orders messages itself: -1 where the kit does not know.
  s32 splitPacketId = -1;
  s32 splitPacketIndex = -1;
  s32 splitPacketCount = -1;
  s32 orderingIndex = -1;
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

  // Hooks of the network thread (see above).
  virtual bool UsesReliabilityLayer() const { return false; }
  virtual void OnDirectSocketSend(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) {
    (void)data, (void)bitsUsed, (void)remote, (void)local;
  }
  virtual void OnDirectSocketReceive(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) {
    (void)data, (void)bitsUsed, (void)remote, (void)local;
  }
  virtual void OnReliabilityLayerNotification(const char* message, u32 bitsUsed, const SystemAddress& remote,
                                              const SystemAddress& local, bool isError) {
    (void)message, (void)bitsUsed, (void)remote, (void)local, (void)isError;
  }
  virtual void OnInternalPacket(const InternalPacket& packet, u32 frameNumber, const SystemAddress& remote,
                                const SystemAddress& local, Time time, bool isSend) {
    (void)packet, (void)frameNumber, (void)remote, (void)local, (void)time, (void)isSend;
  }
  virtual void OnAck(u32 messageNumber, const SystemAddress& remote, const SystemAddress& local, Time time) {
    (void)messageNumber, (void)remote, (void)local, (void)time;
  }
  virtual void OnPushBackPacket(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) {
    (void)data, (void)bitsUsed, (void)remote, (void)local;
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
