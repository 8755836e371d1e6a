#pragma once
// The kit's cloud server: a plug-in that keeps the rows its clients post under keys and answers
// gets by key (wire in CloudCommon.h). A client's rows go with its connection. The server's own rows
// (PostLocal) carry the address given with SetOwnAddress, and a cloud client on the same peer reaches
// them without the network (CloudClient::SetLocalServer). It also answers the balance-configuration
// request: 133 with the configuration while balancing is on, 141 before.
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

  std::map<CloudKey, TRows> mRows;
  std::map<u64, u32> mRowsPerClient;
  u32 mRowCount = 0;
  std::vector<CloudServerQueryFilter*> mFilters;
  SystemAddress mOwnAddress;
  bool mBalancing = false;
  bool mReady = true;
  u64 mMinFill = cloud::kDefaultMinFill;
  u32 mServersPerZone = cloud::kDefaultServersPerZone;
  u32 mPingsPerServer = cloud::kDefaultPingsPerServer;
};

}  // namespace qoz::com::kit
