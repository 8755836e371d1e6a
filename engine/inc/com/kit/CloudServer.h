#pragma once
// The kit's cloud server: a plug-in that keeps the rows its clients post under keys and answers
// gets by key (wire in CloudCommon.h). A client's rows go with its connection. The server's own rows
// (PostLocal) carry the address given with SetOwnAddress, and a cloud client on the same peer reaches
// them without the network (CloudClient::SetLocalServer). It also answers the balance-configuration
// request: 133 with the configuration while balancing is on, 141 before.
//
// Servers added with AddServer (systems the application has authenticated) form a mesh of cloud
// servers: each sends its own rows to the others (ID_CLOUD_SERVER_TO_SERVER_COMMAND, at once and every kResendMs, sub-command 1:
// [u8 118][u8 1][address of the owner][u16 rows][per row: key, u32 bytes, bytes], the owner's whole
// set each time), so a get on any of them answers every server's rows. Such a command is taken only
// from an added server; one that does not read counts against that server.
//
// What one client may make the server hold is bounded (kMaxRowsPerClient rows of kMaxRowBytes), and
// so is what its clients hold in all (kMaxRows): past them a post is dropped. The server's own rows
// count toward the whole but are not refused by it. A filter may refuse requests.
#include <map>

#include "com/kit/CloudCommon.h"
#include "com/kit/RakPeer.h"

namespace qoz::com::kit {

class CloudServerQueryFilter {
 public:
  virtual ~CloudServerQueryFilter() = default;
  virtual bool OnPostRequest(RakNetGUID clientGuid, SystemAddress clientAddress, const CloudKey& key, u32 dataLength,
                             const u8* data) = 0;
  virtual bool OnReleaseRequest(RakNetGUID clientGuid, SystemAddress clientAddress, const CloudKey& key) {
    (void)clientGuid, (void)clientAddress, (void)key;
    return true;
  }
  virtual bool OnGetRequest(RakNetGUID clientGuid, SystemAddress clientAddress, const CloudQuery& query) {
    (void)clientGuid, (void)clientAddress, (void)query;
    return true;
  }
};

class CloudServer : public PluginInterface2 {
 public:
  static constexpr const char* kName = "CloudServer";

  CloudServer() = default;
  const char* GetName() const { return kName; }

  PluginReceiveResult OnReceive(Packet* packet) override;
  void Update() override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;
  void OnRakPeerShutdown() override { Clear(); }

  // Filters asked in turn; not owned. A filter added twice is kept once.
  void AddQueryFilter(CloudServerQueryFilter* filter);
  void RemoveQueryFilter(CloudServerQueryFilter* filter);

  void SetOwnAddress(const SystemAddress& address) { mOwnAddress = address; }
  const SystemAddress& GetOwnAddress() const { return mOwnAddress; }
  // The server's own row under the key (replacing its earlier one); false when refused or full.
  bool PostLocal(const CloudKey& key, const u8* data, u32 length);
  void ReleaseLocal(const CloudKey& key);
  // The answer to a get as it goes on the wire (116 included), for the peer's own client.
  void WriteGetResponse(const CloudQuery& query, BitStream* bs) const;

  void SetBalancing(bool on) { mBalancing = on; }
  bool IsBalancing() const { return mBalancing; }
  void SetBalanceConfig(u64 minFill, u32 serversPerZone, u32 pingsPerServer);
  // While not ready, gets are answered 142.
  void SetReady(bool ready) { mReady = ready; }
  u32 GetRowCount() const { return mRowCount; }
  void Clear();

  struct TRemoteServer {
    RakNetGUID guid;
    SystemAddress address;
    // Server-to-server commands from it that did not read.
    u32 counter = 0;
  };
  static constexpr u32 kMaxServers = 256;
  // The own rows go to every server again this often: a server that took this one into its mesh a
  // moment after this one sent them has them at the next round.
  static constexpr u32 kResendMs = 2000;
  // False when the GUID is this peer's or the list is full; an added server is sent the own rows.
  bool AddServer(const SystemAddress& address, const RakNetGUID& guid);
  void RemoveServer(const RakNetGUID& guid);
  void RemoveAllServers();
  u32 GetServerCount() const { return u32(mServers.size()); }
  const TRemoteServer* FindServer(const RakNetGUID& guid) const;
  const std::vector<TRemoteServer>& GetServers() const { return mServers; }

 private:
  struct TRow {
    SystemAddress clientAddress;
    std::vector<u8> data;
  };
  // Per key, per client GUID (its 64-bit value).
  using TRows = std::map<u64, TRow>;

  bool Store(RakNetGUID guid, const SystemAddress& address, const CloudKey& key, const u8* data, u32 length,
             bool own);
  void Release(RakNetGUID guid, const CloudKey& key);
  void Answer(Packet* packet, u8 id);
  void SendOwnRows(const RakNetGUID& target);
  void SendOwnRowsToAll();
  void ReadServerRows(Packet* packet, BitStream& bs);
  void DropRowsOf(u64 guid);

  std::map<CloudKey, TRows> mRows;
  std::map<u64, u32> mRowsPerClient;
  u32 mRowCount = 0;
  std::vector<CloudServerQueryFilter*> mFilters;
  std::vector<TRemoteServer> mServers;
  u64 mLastResend = 0;
  SystemAddress mOwnAddress;
  bool mBalancing = false;
  bool mReady = true;
  u64 mMinFill = cloud::kDefaultMinFill;
  u32 mServersPerZone = cloud::kDefaultServersPerZone;
  u32 mPingsPerServer = cloud::kDefaultPingsPerServer;
};

}  // namespace qoz::com::kit
