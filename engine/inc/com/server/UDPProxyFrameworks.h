#pragma once
// The UDP proxy and NAT frameworks of the room-server host, each wrapping a connectivity plug-in of
// the kit on the host's peer: the UDP proxy coordinator ("UDP_PROXY_COORDINATOR") and the UDP proxy
// server ("UDP_PROXY_SERVER"), the NAT punch-through server ("NAT_PUNCHTHROUGH_SERVER"), and the NAT
// type detection server and client ("NAT_TYPE_DETECTION_SERVER", "NAT_TYPE_DETECTION_CLIENT").
//
// Proxy servers log into coordinators with the coordinator secret: the file named by the host's
// "ProxyCoordinatorSecretFile", which only its owner may read (a text built into every server would
// let anyone register a proxy and see the traffic it forwards). The host does not start a coordinator
// or a proxy server without it.
#include <string>
#include <vector>

#include "com/kit/CDNCloudClientPlugin.h"
#include "com/kit/NatPunchthrough.h"
#include "com/kit/NatTypeDetection.h"
#include "com/kit/UDPProxyClient.h"
#include "com/server/SampleFramework.h"
#include "qot/net/Net.h"

namespace qoz::gut {

// Bits of the statistics row's "servertype" column.
constexpr u32 kServerTypeProxyServer = 1;
constexpr u32 kServerTypeProxyCoordinator = 2;
constexpr u32 kServerTypeNatTypeDetection = 16;

class UDPProxyCoordinatorFramework : public SampleFramework, public com::kit::UDPProxyCoordinator::IListener {
 public:
  const char* QueryName() override { return "UDPProxyCoordinator"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override { return "Coordinates the UDP proxy servers."; }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  void OnServersChanged() override;
  // The proxy servers logged in; 0 without plug-in.
  u32 GetServerCount() const { return mPlugin ? mPlugin->GetServerCount() : 0; }
  com::kit::UDPProxyCoordinator* GetPlugin() const { return mPlugin; }

 private:
  com::kit::UDPProxyCoordinator* mPlugin = nullptr;
};

class NatPunchthroughServerFramework : public SampleFramework {
 public:
  const char* QueryName() override { return "NatPunchthroughServerFramework"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override { return "Opens the way between two systems behind routers."; }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;

 private:
  com::kit::NatPunchthroughServer* mPlugin = nullptr;
};

class NatTypeDetectionServerFramework : public SampleFramework {
 public:
  const char* QueryName() override { return "NatTypeDetectionServer"; }
  const char* QueryRequirements() override { return "Two local addresses."; }
  const char* QueryFunction() override { return "Tells a client the kind of router in front of it."; }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  com::kit::NatTypeDetectionServer* GetPlugin() const { return mPlugin; }

 private:
  com::kit::NatTypeDetectionServer* mPlugin = nullptr;
};

class NatTypeDetectionClientFramework : public SampleFramework {
 public:
  enum EState : u32 { kIdle = 0, kNextServer = 1, kAllDone = 2, kConnecting = 3, kDetecting = 4 };
  static constexpr u32 kTargetCount = 5;
  static constexpr u16 kTargetPort = 4600;

  const char* QueryName() override { return "NatTypeDetectionServer"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override { return "Asks the detection servers in turn for the kind of router here."; }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  void ProcessPacket(com::kit::RakPeer* peer, com::kit::Packet* packet) override;
  void Update(com::kit::RakPeer* peer) override;

  u32 mState = kIdle;
  com::kit::SystemAddress mTarget;
  std::vector<com::kit::SystemAddress> mTargets;
  u32 mNext = 0;

 private:
  com::kit::NatTypeDetectionClient* mPlugin = nullptr;
};

class UDPProxyServerFramework : public SampleFramework,
                                public com::kit::UDPProxyServer::ILoginHandler,
                                public com::kit::ICDNCloudClientListener {
 public:
  const char* QueryName() override { return "UDPProxyServer"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override { return "Forwards game traffic for players who cannot reach each other."; }
  void Init(com::kit::RakPeer* peer, CRakNetServerModule* host) override;
  void Shutdown(com::kit::RakPeer* peer) override;
  void Update(com::kit::RakPeer* peer) override;
  void ProcessCommand(const char* text) override;
  bool CanClose() override;
  const char* ConsoleCommands() const override { return "lock unlock"; }
  void DescribeWait(char* out, u32 size) const override;
  void OnCoordinatorLogin(const com::kit::RakNetGUID& coordinator, bool accepted) override;
  void OnCloudConnResults(com::kit::CDNCloudClientPlugin* plugin,
                          const std::vector<com::kit::TCloudConnResult>& rows) override;

  u32 mState = 0;
  com::kit::UDPProxyServer* GetPlugin() const { return mPlugin; }
  const std::vector<com::kit::CDNCloudClientPlugin*>& GetCdnClients() const { return mCdnClients; }

 private:
  void PublishPlayers();
  com::kit::UDPProxyServer* mPlugin = nullptr;
  qot::TTimeOut mStatistics;
  std::vector<com::kit::CDNCloudClientPlugin*> mCdnClients;
  std::string mSecret;
};

}  // namespace qoz::gut
