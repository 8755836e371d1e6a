#pragma once
// NAT punch-through on the kit peer: a facilitator that both peers are connected to tells each the
// other's address as it sees it, and both send datagrams to each other at once, which opens the
// way through each one's router. The side that asked hears ID_NAT_PUNCHTHROUGH_SUCCEEDED with a
// payload byte of 1, the other side with 0; the packet's address and GUID are the other peer's.
// Failures come as ID_NAT_TARGET_NOT_CONNECTED, ID_NAT_ALREADY_IN_PROGRESS or
// ID_NAT_PUNCHTHROUGH_FAILED followed by the other peer's 64-bit GUID.
//
// Wire (bit streams of the kit):
//   client -> facilitator  [u8 ID_NAT_PUNCHTHROUGH_REQUEST][u64 target GUID]
//   facilitator -> client  [u8 ID_NAT_CONNECT_AT_TIME][u64 other GUID][address other][u8 asked]
//   facilitator -> client  [u8 failure id][u64 target GUID]
//   client -> facilitator  [u8 ID_NAT_CONFIGURATION_PARALLEL]
#include <vector>

#include "com/kit/PluginInterface2.h"

namespace qoz::com::kit {

class NatPunchthroughClient : public PluginInterface2 {
 public:
  // How long both sides send before giving up, and how often.
  static constexpr u32 kPunchMs = 3000;
  static constexpr u32 kPunchIntervalMs = 100;
  // How long a request waits for the facilitator's answer.
  static constexpr u32 kRequestMs = 10000;
  // Punches at once at most: a facilitator cannot make a client send to everyone.
  static constexpr u32 kMaxPunches = 32;

  explicit NatPunchthroughClient(bool parallel = false) : mParallel(parallel) {}
  const char* GetName() const { return "NatPunchthroughClient"; }

  // Asks the facilitator (a connected system) to open the way to target; false when the
  // facilitator is not connected or the target is this peer.
  bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);
  // Only this system's orders are followed.
  void SetFacilitator(const SystemAddress& facilitator) { mFacilitator = facilitator; }
  // Sends ID_NAT_CONFIGURATION_PARALLEL to the facilitator when it is connected.
  bool SendConfigurationParallel();
  bool IsParallel() const { return mParallel; }
  u32 GetPunchCount() const { return u32(mPunches.size()); }

  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnRakPeerShutdown() override;

 private:
  struct TPunch {
    RakNetGUID guid;
    SystemAddress address;
    bool asked = false;
    bool answered = false;
    u64 started = 0;
    u64 lastSent = 0;
  };
  struct TRequest {
    RakNetGUID target;
    u64 sent = 0;
  };
  void Push(u8 id, const RakNetGUID& guid, const SystemAddress& address, bool withGuid, u8 flag);
  bool mParallel;
  SystemAddress mFacilitator;
  std::vector<TPunch> mPunches;
  std::vector<TRequest> mRequests;
};

// The facilitator: acts only for systems connected to it, between two of them.
class NatPunchthroughServer : public PluginInterface2 {
 public:
  // Punches it stands behind at once, and how long one is held as in progress.
  static constexpr u32 kMaxInProgress = 1024;
  static constexpr u32 kInProgressMs = NatPunchthroughClient::kPunchMs + 2000;
  // Of those, what the systems of one address may ask: in all, and towards one target. One address
  // cannot take every place, nor fill a target's own table of punches (kMaxPunches) so that others
  // cannot reach it.
  static constexpr u32 kMaxInProgressPerAddress = 64;
  static constexpr u32 kMaxInProgressPerAddressAndTarget = 4;
  const char* GetName() const { return "NatPunchthroughServer"; }
  PluginReceiveResult OnReceive(Packet* packet) override;
  // Systems that asked for the parallel configuration.
  bool IsParallel(const RakNetGUID& guid) const;

 private:
  struct TInProgress {
    u64 a = 0, b = 0;
    u64 until = 0;
    // The asker's address and the target.
    u32 askerAddress = 0;
    u64 target = 0;
  };
  std::vector<TInProgress> mInProgress;
  std::vector<u64> mParallel;
};

}  // namespace qoz::com::kit
