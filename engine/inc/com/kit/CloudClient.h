#pragma once
// The kit's cloud client: posts rows to, releases them from and reads them from a cloud server
// (CloudServer.h; wire in CloudCommon.h), and asks a server for its balance configuration. Answers
// reach the application as packets (116, 133, 141, 142) that it reads with OnGetResponse and the
// cloud helpers. A request to the peer's own GUID goes to the cloud server set with SetLocalServer,
// whose answer comes back through the peer's input as a packet from the own GUID.
#include "com/kit/CloudServer.h"

namespace qoz::com::kit {

class CloudClient : public PluginInterface2 {
 public:
  static constexpr const char* kName = "CloudClient";

  const char* GetName() const { return kName; }
  void SetLocalServer(CloudServer* server) { mLocal = server; }

  // False when nothing was sent (not attached, not connected, a key or row past the bounds).
  bool Post(const CloudKey& key, const u8* data, u32 length, RakNetGUID target);
  bool Release(const std::vector<CloudKey>& keys, RakNetGUID target);
  bool Get(const CloudQuery& query, RakNetGUID target);
  // 132, high priority, reliable ordered on channel 0.
  bool SendBalanceConfigRequest(RakNetGUID target);
  // Reads a get answer; false (the result empty) for another packet or a malformed one.
  bool OnGetResponse(CloudQueryResult* result, Packet* packet);
  // Gives back what a result holds.
  void DeallocateWithDefaultAllocator(CloudQueryResult* result);

 private:
  bool IsLocal(RakNetGUID target) const;
  bool SendStream(const BitStream& bs, RakNetGUID target, PacketPriority priority);

  CloudServer* mLocal = nullptr;
};

}  // namespace qoz::com::kit
