// A small program on the content-delivery client and the cloud plug-ins, started several times by
// the cloud discovery program test. It says what it saw, one line at a time.
//   cloud_discovery_probe server ZONE MAX PLAYERS PROXIES
//     a kit peer on 127.0.0.1 with the cloud server plug-in (balancing on), its own "CloudConnCount"
//     row posted with those values; prints "server 127.0.0.1|PORT"; runs until SIGTERM.
//   cloud_discovery_probe upload DIR_URL FILE ADDRESS...
//     uploads the server list of those addresses ("a.b.c.d|port") as FILE; prints "uploaded FILE"
//     or "upload failed".
//   cloud_discovery_probe fetch DIR_URL FILE
//     downloads FILE and prints "list N: ADDRESS ..." or "fetch failed".
//   cloud_discovery_probe client DIR_URL FILE
//     the cloud discovery plug-in on a client peer: prints "connected ADDRESS" when it has a server
//     and "rows from ADDRESS: ..." at each report; runs until SIGTERM.
// Every run ends by itself within 90 seconds (exit 1 when it did not get what it waited for).
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "com/kit/CDNCloudClientPlugin.h"
#include "com/kit/CDN_Http.h"
#include "com/kit/CloudServer.h"
#include "com/kit/RakPeer.h"
#include "com/kit/TDataCDN.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "res/ResModule.h"

using namespace qoz;
using namespace qoz::com::kit;

namespace {

std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

bool Expired(const std::chrono::steady_clock::time_point& end) { return std::chrono::steady_clock::now() > end; }

void Step() {
  qot::NetUpdate();
  qot::CQueueManager::Update(qot::GetQueueManager());
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool StartPeer(RakPeer& peer) {
  SocketDescriptor d(0, "127.0.0.1");
  if (peer.Startup(8, &d, 1) == RAKNET_STARTED) return true;
  Say("start-up failed");
  return false;
}

CDN_Http::TConfigCDN Config(const char* dirUrl) {
  CDN_Http::TConfigCDN c;
  c.mDirUrl = dirUrl;
  c.mIpUrl = dirUrl;
  return c;
}

int Server(u32 zone, u32 maxPlayers, u32 players, u32 proxies) {
  RakPeer peer;
  if (!StartPeer(peer)) return 1;
  peer.SetMaximumIncomingConnections(8);
  CloudServer cloud;
  peer.AttachPlugin(&cloud);
  cloud.SetOwnAddress(peer.GetMyBoundAddress());
  cloud.SetBalancing(true);
  BitStream row;
  row.Write(zone), row.Write(maxPlayers), row.Write(players), row.Write(proxies), row.Write(u32(0));
  if (!cloud.PostLocal(CloudKey{CDNCloudClientPlugin::kRowsKey, 0}, row.GetData(), row.GetNumberOfBytesUsed())) {
    Say("post failed");
    return 1;
  }
  Say("server " + std::string(peer.GetMyBoundAddress().ToString(true, '|')));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!gStop && !Expired(end)) {
    while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  peer.DetachPlugin(&cloud);
  // The clients hear the closing at once.
  peer.Shutdown(300);
  return 0;
}

// The first result of the client's queries, or null once the time is up.
CDN_Http::TResultCDN* Wait(CDN_Http& cdn) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Expired(end)) {
    Step();
    if (CDN_Http::TResultCDN* r = cdn.GetFirstResult()) return r;
  }
  return nullptr;
}

int Upload(const char* dirUrl, const char* file, int count, char** addresses) {
  TDataCDN list;
  for (int i = 0; i < count; ++i) {
    SystemAddress a;
    if (!a.FromString(addresses[i], '|')) {
      Say(std::string("not an address: ") + addresses[i]);
      return 1;
    }
    list.mAddresses.push_back(a);
  }
  std::vector<u8> bytes(TDataCDN::kHeaderBytes + TDataCDN::kEntryBytes * list.mAddresses.size() + 1);
  const u32 n = list.Serialize(bytes.data(), u32(bytes.size()));
  CDN_Http cdn;
  cdn.SetConfig(Config(dirUrl));
  cdn.Upload(file, bytes.data(), n);
  CDN_Http::TResultCDN* r = Wait(cdn);
  const bool ok = r && r->mStatus == CDN_Http::eStatus_UploadOk;
  Say(ok ? std::string("uploaded ") + file : "upload failed");
  return ok ? 0 : 1;
}

int Fetch(const char* dirUrl, const char* file) {
  CDN_Http cdn;
  cdn.SetConfig(Config(dirUrl));
  cdn.Download(file);
  CDN_Http::TResultCDN* r = Wait(cdn);
  if (!r || r->mStatus != CDN_Http::eStatus_DownloadOk) {
    Say("fetch failed");
    return 1;
  }
  TDataCDN list;
  list.Deserialize(r->mData, r->mLength);
  std::string line = "list " + std::to_string(list.mAddresses.size()) + ":";
  for (const SystemAddress& a : list.mAddresses) line += std::string(" ") + a.ToString(true, '|');
  Say(line);
  return 0;
}

class TPrinter : public ICDNCloudClientListener {
 public:
  void OnCloudConnResults(CDNCloudClientPlugin* plugin, const std::vector<TCloudConnResult>& rows) override {
    std::string line = std::string("rows from ") + plugin->GetTargetAddress().ToString(true, '|') + ":";
    for (const TCloudConnResult& r : rows)
      line += std::string(" ") + r.address.ToString(true, '|') + " zone " + std::to_string(r.zone) + " max " +
              std::to_string(r.maxPlayers) + " players " + std::to_string(r.players) + " proxies " +
              std::to_string(r.proxyServers) + ";";
    Say(line);
  }
};

int Client(const char* dirUrl, const char* file) {
  RakPeer peer;
  if (!StartPeer(peer)) return 1;
  TPrinter printer;
  CDNCloudClientPlugin discovery;
  peer.AttachPlugin(&discovery);
  discovery.Configure(file, "", CDNCloudClientPlugin::kNoPort, Config(dirUrl), DynDNS::TConfigDynDNS(), &printer);
  discovery.Start(false, false);
  RakNetGUID target;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!gStop && !Expired(end)) {
    while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
    // A server in hand has its GUID once the connection is accepted.
    if (discovery.GetTargetGuid() != target) {
      target = discovery.GetTargetGuid();
      if (target.IsAssigned()) Say(std::string("connected ") + discovery.GetTargetAddress().ToString(true, '|'));
    }
    Step();
  }
  peer.DetachPlugin(&discovery);
  peer.Shutdown(100);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "server" && argc == 6)
    return Server(u32(std::atoi(argv[2])), u32(std::atoi(argv[3])), u32(std::atoi(argv[4])), u32(std::atoi(argv[5])));
  qot::GetRuntimeModule();
  res::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res") != 0) {
    Say("the runtime did not start");
    return 1;
  }
  int status = 2;
  if (mode == "upload" && argc >= 4) status = Upload(argv[2], argv[3], argc - 4, argv + 4);
  else if (mode == "fetch" && argc == 4) status = Fetch(argv[2], argv[3]);
  else if (mode == "client" && argc == 4) status = Client(argv[2], argv[3]);
  else std::fprintf(stderr, "usage: cloud_discovery_probe server|upload|fetch|client ...\n");
  qot::UnloadAllModules();
  return status;
}
