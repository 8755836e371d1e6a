#include "com/kit/NatTypeDetection.h"

#include <algorithm>
#include <cstdio>

#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"

namespace qoz::com::kit {

const char* NATTypeDetectionResultToString(u8 type) {
  static const char* const kNames[NAT_TYPE_COUNT] = {"None", "Full cone", "Address restricted", "Port restricted", "Symmetric",
                                                     "Unknown"};
  return type < NAT_TYPE_COUNT ? kNames[type] : "Unknown";
}

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& server) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !peer->IsConnected(AddressOrGUID(server))) return false;
  mServer = server;
  BitStream bs;
  bs.Write(u8(ID_NAT_TYPE_DETECTION_REQUEST));
  bs.Write(peer->GetMyBoundAddress(0));
  return peer->Send(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(server), false) != 0;
}

PluginReceiveResult NatTypeDetectionClient::OnReceive(Packet* packet) {
  if (!packet || !packet->length || packet->data[0] != ID_NAT_TYPE_DETECTION_RESULT || packet->wasGeneratedLocally)
    return RR_CONTINUE_PROCESSING;
  // Only the server asked answers, with one known type.
  if (!mServer.IsAssigned() || packet->systemAddress != mServer || packet->length != 2 || packet->data[1] >= NAT_TYPE_COUNT)
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  return RR_CONTINUE_PROCESSING;
}

NatTypeDetectionServer::NatTypeDetectionServer(const char* bindAddress) {
  std::snprintf(mBind, sizeof(mBind), "%s", bindAddress ? bindAddress : "127.0.0.1");
}

NatTypeDetectionServer::~NatTypeDetectionServer() {
  if (mProbe) mProbe->Shutdown(0);
}

bool NatTypeDetectionServer::StartProbe() {
  if (mProbe) return true;
  auto probe = std::make_unique<RakPeer>();
  SocketDescriptor d(0, mBind);
  if (probe->Startup(1, &d, 1) != RAKNET_STARTED) {
    std::fprintf(stderr, "NatTypeDetectionServer: cannot open the probe's port on %s\n", mBind);
    return false;
  }
  mProbe = std::move(probe);
  return true;
}

void NatTypeDetectionServer::Answer(const RakNetGUID& guid, u8 type) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer) return;
  const u8 bytes[2] = {ID_NAT_TYPE_DETECTION_RESULT, type};
  peer->Send(reinterpret_cast<const char*>(bytes), 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(guid), false);
}

PluginReceiveResult NatTypeDetectionServer::OnReceive(Packet* packet) {
  RakPeer* peer = GetRakPeerInterface();
  if (!peer || !packet || !packet->length || packet->data[0] != ID_NAT_TYPE_DETECTION_REQUEST || packet->wasGeneratedLocally)
    return RR_CONTINUE_PROCESSING;
  if (!peer->IsConnected(AddressOrGUID(packet->guid))) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  BitStream in(packet->data, packet->length, false);
  u8 id = 0;
  SystemAddress bound;
  if (!in.Read(id) || !in.Read(bound)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  // One test a system at a time, a bounded number in all.
  if (std::any_of(mTests.begin(), mTests.end(), [&](const TTest& t) { return t.guid == packet->guid; })) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (mTests.size() >= kMaxTests || !StartProbe()) {
    Answer(packet->guid, NAT_TYPE_UNKNOWN);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  TTest t;
  t.guid = packet->guid;
  t.seen = packet->systemAddress;
  // A bound address of 0.0.0.0 is compared by its port alone.
  t.translated = bound.port != t.seen.port || (bound.address != 0 && bound.address != t.seen.address);
  t.started = GetTime();
  t.lastPing = t.started - kPingIntervalMs;
  mTests.push_back(t);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void NatTypeDetectionServer::Update() {
  if (!mProbe) return;
  const u64 now = GetTime();
  while (Packet* p = mProbe->Receive()) {
    if (p->length && p->data[0] == ID_UNCONNECTED_PONG) {
      for (size_t k = 0; k < mTests.size(); ++k)
        if (mTests[k].seen == p->systemAddress) {
          Answer(mTests[k].guid, mTests[k].translated ? NAT_TYPE_FULL_CONE : NAT_TYPE_NONE);
          mTests.erase(mTests.begin() + std::ptrdiff_t(k));
          break;
        }
    }
    mProbe->DeallocatePacket(p);
  }
  for (size_t k = 0; k < mTests.size();) {
    TTest& t = mTests[k];
    if (now - t.started >= kTestMs) {
      Answer(t.guid, NAT_TYPE_PORT_RESTRICTED);
      mTests.erase(mTests.begin() + std::ptrdiff_t(k));
      continue;
    }
    if (now - t.lastPing >= kPingIntervalMs) {
      char host[32];
      t.seen.ToString(false, host, sizeof(host));
      mProbe->Ping(host, t.seen.port, false, 0);
      t.lastPing = now;
    }
    ++k;
  }
}

void NatTypeDetectionServer::OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) {
  mTests.erase(std::remove_if(mTests.begin(), mTests.end(), [&](const TTest& t) { return t.guid == guid; }), mTests.end());
}

}  // namespace qoz::com::kit
