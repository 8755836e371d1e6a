#pragma once
// NAT type detection: a client asks a server it is connected to what kind of router stands in front
// of it. The server compares the address it sees with the one the client bound, and sends pings
// from a port of its own that the client never spoke to: a client that answers lets strangers in.
// The client hears ID_NAT_TYPE_DETECTION_RESULT followed by one byte, the type.
//
// With one address the server cannot tell a router that filters by address from one that filters
// by address and port, nor see a symmetric router's second mapping: a client that does not answer
// reads NAT_TYPE_PORT_RESTRICTED, the stricter of what it may be.
//
// Wire: client -> server [u8 ID_NAT_TYPE_DETECTION_REQUEST][address bound]
//       server -> client [u8 ID_NAT_TYPE_DETECTION_RESULT][u8 type]
#include <memory>
#include <vector>

#include "com/kit/PluginInterface2.h"

namespace qoz::com::kit {

class RakPeer;

enum NATTypeDetectionResult : u8 {
  NAT_TYPE_NONE = 0,
  NAT_TYPE_FULL_CONE = 1,
  NAT_TYPE_ADDRESS_RESTRICTED = 2,
  NAT_TYPE_PORT_RESTRICTED = 3,
  NAT_TYPE_SYMMETRIC = 4,
  NAT_TYPE_UNKNOWN = 5,
  NAT_TYPE_COUNT = 6,
};

const char* NATTypeDetectionResultToString(u8 type);

class NatTypeDetectionClient : public PluginInterface2 {
 public:
  const char* GetName() const { return "NatTypeDetectionClient"; }
  // False when the server is not connected.
  bool DetectNATType(const SystemAddress& server);
  PluginReceiveResult OnReceive(Packet* packet) override;

 private:
  SystemAddress mServer;
};

class NatTypeDetectionServer : public PluginInterface2 {
 public:
  static constexpr u32 kTestMs = 1500;
  static constexpr u32 kPingIntervalMs = 100;
  static constexpr u32 kMaxTests = 256;
  // bindAddress: the address of the port the pings leave from, 127.0.0.1 unless configured.
  explicit NatTypeDetectionServer(const char* bindAddress = "127.0.0.1");
  ~NatTypeDetectionServer() override;
  const char* GetName() const { return "NatTypeDetectionServer"; }
  PluginReceiveResult OnReceive(Packet* packet) override;
  void Update() override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;
  u32 GetTestCount() const { return u32(mTests.size()); }

 private:
  struct TTest {
    RakNetGUID guid;
    SystemAddress seen;
    bool translated = false;
    u64 started = 0, lastPing = 0;
  };
  bool StartProbe();
  void Answer(const RakNetGUID& guid, u8 type);
  char mBind[32];
  std::unique_ptr<RakPeer> mProbe;
  std::vector<TTest> mTests;
};

}  // namespace qoz::com::kit
